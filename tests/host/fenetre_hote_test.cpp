#include "fenetre_hote.h"

#include <gtest/gtest.h>

TEST(FenetreHote, OrigineCentreeSurLEcranPrincipal)
{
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
