#include "screens/shared/touche_entree.h"

#include "screens/shared/detecteur_scanner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

class ToucheEntree : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() != QEvent::KeyPress) return false;
        // Keys go to the widget that has the focus: the button that receives one is the focused one.
        auto* bouton = qobject_cast<QPushButton*>(objet);
        if (!bouton) return false;
        const auto* touche = static_cast<QKeyEvent*>(evenement);
        if (touche->key() != Qt::Key_Return && touche->key() != Qt::Key_Enter) {
            const QString texte = touche->text();
            if (texte.size() == 1 && texte.at(0).isPrint() && !texte.at(0).isSpace()) {
                rafale_ = bouton;
                derniere_ = touche->timestamp();
            }
            return false;
        }
        if (touche->modifiers() & ~Qt::KeypadModifier) return false;
        if (!bouton->isEnabled() || !bouton->isVisible()) return false;
        // A barcode reader's Enter that ends the code it typed into the button is not the
        // cashier's: a scan never presses "Encaisser".
        const bool finDeCode = rafale_ == bouton && derniere_ != 0 && touche->timestamp() >= derniere_ &&
                               touche->timestamp() - derniere_ <= quint64(DetecteurScanner::ecartMaxMs);
        rafale_ = nullptr;
        if (!finDeCode && !touche->isAutoRepeat()) bouton->click();
        return true;
    }

private:
    QPointer<QPushButton> rafale_; // the button that received the last printable key
    quint64 derniere_ = 0;         // that key's timestamp
};

} // namespace

void installerToucheEntree()
{
    static ToucheEntree* filtre = nullptr;
    if (filtre || !qApp) return;
    filtre = new ToucheEntree(qApp);
    qApp->installEventFilter(filtre);
}
