#include "main/mode_fenetre.h"

#include "screens/ecrans_support.h"
#include "support/attente.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The main mode's normal size is centred in the usable area and never larger than it; the
// login's keeps its fixed size.
TEST(ModeFenetre, RectangleCentreDansLaZoneUtilisable)
{
    struct Cas {
        QRect zone;
        QSize taille;
        bool borner;
        QRect attendu;
    };
    const Cas cas[] = {
        {{0, 0, 1600, 1000}, {1280, 800}, true, {160, 100, 1280, 800}},
        {{0, 0, 1366, 728}, {1280, 800}, true, {43, 0, 1280, 728}},   // 768 less a 40-px task bar
        {{0, 32, 1024, 568}, {1280, 800}, true, {0, 32, 1024, 568}},  // a bar at the top
        {{1366, 0, 1920, 1040}, {1280, 800}, true, {1686, 120, 1280, 800}}, // the second screen
        {{0, 0, 1366, 728}, {480, 600}, false, {443, 64, 480, 600}},
        {{}, {480, 600}, false, {0, 0, 480, 600}},
    };
    for (const Cas& c : cas) {
        const QRect r = ModeFenetre::rectangleCentre(c.taille, c.zone, c.borner);
        EXPECT_EQ(r, c.attendu) << c.zone.width() << "x" << c.zone.height();
        if (c.borner && !c.zone.isEmpty()) {
            EXPECT_TRUE(c.zone.contains(r));
        }
    }
}

// Logins and logouts in a row, as a cashier's day goes: each main mode ends maximised within
// the usable area of the screen, each login mode at 480 × 600. Under a window manager
// (tests/support/sous_gestionnaire_fenetres.sh) the window manager says what it did.
TEST(ModeFenetre, MaximiseeAChaqueConnexion)
{
    QMainWindow fenetre;
    auto* contenu = new QLabel(QStringLiteral("TARMELON"), &fenetre);
    fenetre.setCentralWidget(contenu);
    fenetre.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    fenetre.setFixedSize(ModeFenetre::tailleLogin);
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    const QRect zone = ModeFenetre::zoneEcran();
    ASSERT_FALSE(zone.isEmpty());
    int maximisees = 0;
    const int connexions = 24;
    for (int i = 0; i < connexions; ++i) {
        SCOPED_TRACE(i);
        ModeFenetre::appliquer(fenetre, true);
        const bool ok = QTest::qWaitFor([&] {
            return fenetre.isMaximized() && fenetre.isVisible() && fenetre.width() >= zone.width() - 16;
        }, 5000);
        if (ok) ++maximisees;
        const auto decrire = [&] {
            const QRect g = fenetre.geometry(), f = fenetre.frameGeometry();
            return QStringLiteral("état %1, fenêtre %2,%3 %4x%5, cadre %6x%7, zone %8x%9")
                .arg(int(fenetre.windowState())).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                .arg(f.width()).arg(f.height()).arg(zone.width()).arg(zone.height()).toStdString();
        };
        EXPECT_TRUE(ok) << "connexion " << i << " : " << decrire();
        EXPECT_TRUE(fenetre.isMaximized()) << "connexion " << i;
        EXPECT_TRUE(fenetre.isVisible());
        EXPECT_LE(fenetre.normalGeometry().height(), zone.height());
        EXPECT_LE(fenetre.normalGeometry().width(), zone.width());
        EXPECT_LE(fenetre.geometry().height(), zone.height()) << decrire();
        EXPECT_EQ(fenetre.minimumSize(), ModeFenetre::tailleMinimalePrincipale.boundedTo(zone.size()));
        EXPECT_TRUE(fenetre.windowFlags() & Qt::WindowMaximizeButtonHint);
        if (i == 0) {
            QTest::qWait(100);
            capturer(&fenetre, QStringLiteral("mode_fenetre_principal"));
        }

        ModeFenetre::appliquer(fenetre, false);
        ATTENDRE_MS(!fenetre.isMaximized() && fenetre.size() == ModeFenetre::tailleLogin, 5000);
        EXPECT_EQ(fenetre.maximumSize(), ModeFenetre::tailleLogin);
        EXPECT_FALSE(fenetre.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(fenetre.isVisible());
    }
    EXPECT_EQ(maximisees, connexions);
}

} // namespace
