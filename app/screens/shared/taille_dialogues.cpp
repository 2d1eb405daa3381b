#include "screens/shared/taille_dialogues.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLayout>

namespace {

const char* const proprieteFixe = "tailleFixeDialogue";

bool encadre(const QDialog& d)
{
    const Qt::WindowFlags drapeaux = d.windowFlags();
    const Qt::WindowType type = d.windowType();
    return d.isWindow() && !(drapeaux & Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip &&
           type != Qt::SplashScreen;
}

// The room the dialog's content needs at its present width.
QSize tailleNecessaire(const QDialog& d)
{
    const QLayout* disposition = d.layout();
    if (!disposition) return d.size();
    QSize minimum = disposition->totalMinimumSize();
    if (disposition->hasHeightForWidth())
        minimum.setHeight(qMax(minimum.height(), disposition->totalHeightForWidth(d.width())));
    return d.size().expandedTo(minimum);
}

class TailleDialogues : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        const QEvent::Type type = evenement->type();
        if (type != QEvent::Show && type != QEvent::LayoutRequest) return false;
        auto* d = qobject_cast<QDialog*>(objet);
        if (!d) return false;
        if (type == QEvent::Show) {
            // The size the dialog opens at is known once it is shown, before the window
            // manager maps it: its hints then say it cannot be resized.
            if (!encadre(*d) || d->property(proprieteFixe).isValid()) return false;
            const bool fixe = !dialogueRedimensionnable(*d);
            d->setProperty(proprieteFixe, fixe);
            if (fixe) d->setFixedSize(tailleNecessaire(*d));
        } else if (d->property(proprieteFixe).toBool()) {
            // Its content asks for more room than it has: it grows, as a resizable one does.
            const QSize voulue = tailleNecessaire(*d);
            if (voulue != d->size()) d->setFixedSize(voulue);
        }
        return false;
    }
};

} // namespace

bool dialogueRedimensionnable(const QDialog& dialogue)
{
    const QList<QAbstractScrollArea*> zones = dialogue.findChildren<QAbstractScrollArea*>();
    for (const QAbstractScrollArea* zone : zones) {
        bool propre = true;
        for (const QWidget* w = zone->parentWidget(); w && w != &dialogue; w = w->parentWidget()) {
            if (qobject_cast<const QCalendarWidget*>(w) || qobject_cast<const QComboBox*>(w) || w->isWindow()) {
                propre = false;
                break;
            }
        }
        if (propre) return true;
    }
    return false;
}

void installerTailleDialogues()
{
    static TailleDialogues* filtre = nullptr;
    if (filtre || !qApp) return;
    filtre = new TailleDialogues(qApp);
    qApp->installEventFilter(filtre);
}
