#include "screens/shared/dialogue_voile.h"

#include "screens/shared/app_theme.h"
#include "screens/ecrans_support.h"
#include "screens/shared/impression_support.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts the pictures a veil draws.
class CompteurPeintures : public QObject {
public:
    explicit CompteurPeintures(QWidget* w) { w->installEventFilter(this); }
    int n = 0;

protected:
    bool eventFilter(QObject* objet, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++n;
        return QObject::eventFilter(objet, e);
    }
};

// The colour at `p` of what the veil shows.
QColor couleurVue(QWidget* voile, QPoint p) { return voile->grab().toImage().pixelColor(p); }

// A window whose coloured patch changes on a timer of its own, as the header clock does,
// while a veiled dialog is open over it.
TEST(DialogueVoileFenetre, LaFenetreResteVivanteSousLeVoile)
{
    AppTheme::appliquer(false);
    QWidget fenetre;
    fenetre.resize(640, 420);
    auto* temoin = new QLabel(QStringLiteral("10:41"), &fenetre);
    temoin->setAutoFillBackground(true);
    temoin->setGeometry(20, 20, 120, 40);
    QPalette rouge = temoin->palette();
    rouge.setColor(QPalette::Window, Qt::red);
    temoin->setPalette(rouge);
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));

    QPointer<DialogueVoile> d = new DialogueVoile(&fenetre);
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* colonne = new QVBoxLayout(d->boite());
    colonne->addWidget(new QLabel(QStringLiteral("Réception de la commande"), d->boite()));
    d->boite()->setAutoFillBackground(true);
    d->open();
    ASSERT_TRUE(attendre([&] { return d->isVisible(); }));
    EXPECT_EQ(d->geometry(), QRect(fenetre.mapToGlobal(QPoint(0, 0)), fenetre.size()));
    EXPECT_TRUE(d->isModal());
    const QPoint p = temoin->geometry().center();
    ASSERT_FALSE(d->boite()->geometry().contains(p));

    // Dimmed: the patch shows darker than in the window itself.
    ASSERT_TRUE(attendre([&] { return couleurVue(d, p).red() > 100; }));
    const QColor avant = couleurVue(d, p);
    EXPECT_LT(avant.red(), 230);
    EXPECT_EQ(avant.blue(), 0);

    // A still window: the veil stops drawing once it has drawn it.
    CompteurPeintures peintures(d);
    auto calme = [&] {
        for (int i = 0; i < 20; ++i) {
            const int n = peintures.n;
            QTest::qWait(300);
            if (peintures.n == n) return true;
        }
        return false;
    };
    EXPECT_TRUE(calme()) << "the veil keeps drawing a window that does not change";

    // The window's own timer turns the patch blue and its text on: the veil shows it.
    QTimer::singleShot(20, temoin, [temoin] {
        QPalette bleu = temoin->palette();
        bleu.setColor(QPalette::Window, Qt::blue);
        temoin->setPalette(bleu);
        temoin->setText(QStringLiteral("10:42"));
    });
    EXPECT_TRUE(attendre([&] {
        const QColor c = couleurVue(d, p);
        return c.blue() > 100 && c.red() == 0;
    })) << "the veil still shows the window as it was";
    const QImage vue = d->grab().toImage();
    const QImage fenetreVue = fenetre.grab().toImage();
    EXPECT_LT(vue.pixelColor(p).blue(), fenetreVue.pixelColor(p).blue()) << "no longer dimmed";
    capturer(d, QStringLiteral("voile_fenetre_vivante"));
    EXPECT_TRUE(calme());

    // Still over the window, at its new size, and a click on the veil closes it.
    fenetre.resize(560, 380);
    EXPECT_TRUE(attendre([&] { return d->size() == fenetre.size(); }));
    EXPECT_TRUE(d->rect().adjusted(16, 16, -16, -16).contains(d->boite()->geometry()));
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(attendre([&] { return d.isNull(); }));
}

} // namespace
