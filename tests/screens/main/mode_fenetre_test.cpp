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

#include <signal.h>

#include <cstdlib>

namespace {

// Long enough for the window manager's answers to settle however slow it is: the whole follow
// of the window and some.
constexpr int attenteModeMs = ModeFenetre::dureeSuiviMs + 5000;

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

// The frame of the window manager counts in both modes: on a 600-px area the main mode's least
// height and the login window leave room for the title bar, the login window's frame
// centred inside the area; with room enough, the sizes stay as they are.
TEST(ModeFenetre, LimitesAvecLeCadre)
{
    struct Cas {
        QRect zone;
        QMargins cadre;
        QSize minimum;
        QRect login;
    };
    const Cas cas[] = {
        {{0, 0, 1366, 800}, {1, 20, 1, 1}, {900, 600}, {443, 109, 480, 600}},
        {{0, 0, 1024, 600}, {1, 20, 1, 1}, {900, 579}, {272, 20, 480, 579}},
        {{0, 0, 1024, 600}, {}, {900, 600}, {272, 0, 480, 600}},
        {{0, 32, 1024, 568}, {4, 24, 4, 4}, {900, 540}, {272, 56, 480, 540}}, // a bar at the top
        {{0, 0, 800, 480}, {1, 20, 1, 1}, {798, 459}, {160, 20, 480, 459}},
        {{}, {1, 20, 1, 1}, {900, 600}, {0, 0, 480, 600}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.zone.width()).arg(c.zone.height()).toStdString());
        EXPECT_EQ(ModeFenetre::tailleMinimale(c.zone, c.cadre), c.minimum);
        const QRect login = ModeFenetre::rectangleLogin(c.zone, c.cadre);
        EXPECT_EQ(login, c.login);
        if (!c.zone.isEmpty()) {
            EXPECT_TRUE(c.zone.contains(login.marginsAdded(c.cadre)));
        }
    }
}

// The window in the usable area, its frame included (a few pixels of rounding either way).
bool cadreDansLaZone(const QWidget& fenetre, const QRect& zone)
{
    return zone.adjusted(-2, -2, 2, 2).contains(fenetre.frameGeometry());
}

std::string decrire(const QWidget& fenetre, const QRect& zone)
{
    const QRect g = fenetre.geometry(), f = fenetre.frameGeometry();
    return QStringLiteral("état %1, fenêtre %2,%3 %4x%5, cadre %6,%7 %8x%9, zone %10x%11")
        .arg(int(fenetre.windowState())).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
        .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).arg(zone.width()).arg(zone.height())
        .toStdString();
}

// The main mode as the window manager left it: maximised, over the whole usable area, the
// frame no larger than it (a 1024 × 600 screen would otherwise leave its bottom off the
// screen).
bool principalEnPlace(const QWidget& fenetre, const QRect& zone)
{
    const QSize cadre = fenetre.frameGeometry().size();
    return fenetre.isVisible() && fenetre.isMaximized() && std::abs(cadre.width() - zone.width()) <= 8
        && std::abs(cadre.height() - zone.height()) <= 8;
}

// The login mode: not maximised, its fixed size from its frame, the frame inside the area.
bool loginEnPlace(const QWidget& fenetre, const QRect& zone)
{
    const QSize taille = ModeFenetre::rectangleLogin(zone, ModeFenetre::cadre(fenetre)).size();
    return !fenetre.isMaximized() && fenetre.isVisible() && fenetre.size() == taille
        && fenetre.maximumSize() == taille && cadreDansLaZone(fenetre, zone);
}

// The login window as the program shows it.
class FenetreModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        fenetre.setCentralWidget(new QLabel(QStringLiteral("TARMELON"), &fenetre));
        fenetre.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        fenetre.setFixedSize(ModeFenetre::tailleLogin);
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        zone = ModeFenetre::zoneEcran();
        ASSERT_FALSE(zone.isEmpty());
    }

    QMainWindow fenetre;
    QRect zone;
};

// Logins and logouts in a row, as a cashier's day goes: each main mode ends maximised within
// the usable area of the screen, its frame inside it, each login mode at 480 × 600 or less,
// its title bar on the screen. Under a window manager (tests/support/sous_gestionnaire_fenetres.sh,
// on a 1366 × 800 and a 1024 × 600 screen) the window manager says what it did.
TEST_F(FenetreModes, MaximiseeAChaqueConnexion)
{
    int maximisees = 0;
    const int connexions = 24;
    for (int i = 0; i < connexions; ++i) {
        SCOPED_TRACE(i);
        ModeFenetre::appliquer(fenetre, true);
        const bool ok = QTest::qWaitFor([&] { return principalEnPlace(fenetre, zone); }, attenteModeMs);
        if (ok) ++maximisees;
        EXPECT_TRUE(ok) << "connexion " << i << " : " << decrire(fenetre, zone);
        // Without a window manager nothing stands between the request and the state.
        if (qEnvironmentVariableIsEmpty("TARMELON_PID_GESTIONNAIRE_FENETRES")) {
            EXPECT_TRUE(fenetre.isMaximized());
        }
        EXPECT_LE(fenetre.normalGeometry().height(), zone.height());
        EXPECT_LE(fenetre.normalGeometry().width(), zone.width());
        EXPECT_EQ(fenetre.minimumSize(), ModeFenetre::tailleMinimale(zone, ModeFenetre::cadre(fenetre)));
        EXPECT_TRUE(fenetre.windowFlags() & Qt::WindowMaximizeButtonHint);
        if (i == 0) {
            QTest::qWait(100);
            capturer(&fenetre, QStringLiteral("mode_fenetre_principal_%1").arg(zone.height()));
        }

        ModeFenetre::appliquer(fenetre, false);
        const bool login = QTest::qWaitFor([&] { return loginEnPlace(fenetre, zone); }, attenteModeMs);
        EXPECT_TRUE(login) << "déconnexion " << i << " : " << decrire(fenetre, zone);
        // Under a window manager the login window has its title bar, counted in its size.
        if (!qEnvironmentVariableIsEmpty("TARMELON_PID_GESTIONNAIRE_FENETRES")) {
            EXPECT_GT(ModeFenetre::cadre(fenetre).top(), 0) << decrire(fenetre, zone);
        }
        EXPECT_FALSE(fenetre.windowFlags() & Qt::WindowMaximizeButtonHint);
        if (i == 0) capturer(&fenetre, QStringLiteral("mode_fenetre_login_%1").arg(zone.height()));
    }
    EXPECT_EQ(maximisees, connexions);
}

// The window manager stopped for a few seconds while the mode changes, as a loaded machine
// makes it: the window waits for its answers and ends maximised all the same, then back in
// the login mode. Only under the wrapper, which names the window manager's process.
TEST_F(FenetreModes, MaximiseeQuandLeGestionnaireRepondTard)
{
    const QByteArray pid = qgetenv("TARMELON_PID_GESTIONNAIRE_FENETRES");
    if (pid.isEmpty()) GTEST_SKIP() << "sans gestionnaire de fenêtres";
    const pid_t gestionnaire = pid_t(pid.toLongLong());
    // The window manager runs again whatever the test does.
    struct Reprise {
        pid_t p;
        ~Reprise() { ::kill(p, SIGCONT); }
    } reprise{gestionnaire};
    for (const bool principal : {true, false}) {
        SCOPED_TRACE(principal ? "principal" : "login");
        ASSERT_EQ(::kill(gestionnaire, SIGSTOP), 0);
        ModeFenetre::appliquer(fenetre, principal);
        QTest::qWait(3000);
        ASSERT_EQ(::kill(gestionnaire, SIGCONT), 0);
        const bool ok = QTest::qWaitFor(
            [&] { return principal ? principalEnPlace(fenetre, zone) : loginEnPlace(fenetre, zone); }, attenteModeMs);
        EXPECT_TRUE(ok) << decrire(fenetre, zone);
    }
}

} // namespace
