/*
 * Checks the host window's centring arithmetic, its fixed size and title once opened, and the
 * detection of a missing display. Detection is tested twice: on hand-built environments, then by
 * running the real program as a child process.
 */
#include "fenetre_hote.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(FenetreHote, OrigineCentreeSurLEcranPrincipal)
{
    // Half the space left on each axis: (1920 - 480) / 2 = 720 and (1080 - 600) / 2 = 240.
    EXPECT_EQ(FenetreHote::origineCentree({1920, 1080}, {480, 600}), QPoint(720, 240));
    EXPECT_EQ(FenetreHote::origineCentree({1366, 768}, {480, 600}), QPoint(443, 84));
    // Division toward zero on a screen smaller than the window.
    EXPECT_EQ(FenetreHote::origineCentree({479, 599}, {480, 600}), QPoint(0, 0));
}

TEST(FenetreHote, OuvreLaFenetreDeConnexion)
{
    FenetreHote fenetre;
    ASSERT_TRUE(fenetre.ouvrir(QStringLiteral("TARMELON"), {10, 20}, FenetreHote::tailleInitiale));
    EXPECT_EQ(fenetre.windowTitle(), QStringLiteral("TARMELON"));
    EXPECT_EQ(fenetre.size(), QSize(480, 600));
    EXPECT_EQ(fenetre.minimumSize(), fenetre.maximumSize()); // not resizable
    EXPECT_FALSE(fenetre.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(fenetre.windowFlags() & Qt::WindowMinimizeButtonHint);
}

// The toolkit aborts without a display; the program says why and leaves with 1 first.
TEST(FenetreHote, SansAffichageSortieUnEnFrancais)
{
    struct Cas {
        QStringList variables; // NAME=value
        bool disponible;
    };
    // The platform named in QT_QPA_PLATFORM decides which variable counts: xcb with only
    // WAYLAND_DISPLAY set has no display. What follows the colon in "xcb:foo" does not change the
    // answer, and offscreen needs neither variable.
    const QList<Cas> cas{
        {{}, false},
        {{"DISPLAY=:0"}, true},
        {{"WAYLAND_DISPLAY=wayland-0"}, true},
        {{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"}, false},
        {{"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"}, false},
        {{"QT_QPA_PLATFORM=xcb:foo", "DISPLAY=:0"}, true},
        {{"QT_QPA_PLATFORM=offscreen"}, true},
    };
    for (const Cas& c : cas) {
        QProcessEnvironment env;
        // The second section runs from the first '=' to the end, so a value holding '=' stays
        // whole.
        for (const QString& v : c.variables) env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        EXPECT_EQ(!FenetreHote::affichageIndisponible(env).has_value(), c.disponible) << c.variables.join(' ').toStdString();
    }

    QProcess programme;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three go, whatever the test machine sets: an inherited offscreen platform, for one,
    // would count as a display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    programme.setProcessEnvironment(env);
    programme.start(QStringLiteral(TARMELON_PROGRAMME), {});
    ASSERT_TRUE(programme.waitForFinished(20'000));
    // An abort in the toolkit would show here as CrashExit, so the exit code below is the
    // program's own.
    EXPECT_EQ(programme.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programme.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(programme.readAllStandardError()).trimmed(),
              QStringLiteral("tarmelon : aucun affichage disponible (ni DISPLAY ni WAYLAND_DISPLAY) : "
                             "la fenêtre ne peut pas s'ouvrir."));
}
