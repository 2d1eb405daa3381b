/*
 * Checks that a dialog gets its wanted width, capped at its window's width less 48 and never below
 * zero.
 */
#include "screens/shared/responsive.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(ResponsiveDialogWidth, LargeurVoulueOuFenetreMoins48)
{
    QWidget fenetre;
    auto* enfant = new QWidget(&fenetre);
    enfant->resize(100, 50);

    // At 548 the cap is exactly 500; at 547 it drops to 499. At 30 the difference is -18, so 0 is
    // expected.
    const struct {
        int fenetre;
        double voulue;
        double attendue;
    } cas[] = {
        {450, 500, 402}, {1280, 500, 500}, {548, 500, 500}, {547, 500, 499}, {400, 380, 352}, {30, 380, 0},
    };
    for (const auto& c : cas) {
        fenetre.resize(c.fenetre, 600);
        // The window holding the widget counts, not the widget itself.
        EXPECT_DOUBLE_EQ(responsiveDialogWidth(enfant, c.voulue), c.attendue) << c.fenetre;
        EXPECT_DOUBLE_EQ(responsiveDialogWidth(&fenetre, c.voulue), c.attendue) << c.fenetre;
    }
}

// The screen's width varies by machine, so only the bounds are checked.
TEST(ResponsiveDialogWidth, SansFenetreLEcranPrincipalDecide)
{
    const double largeur = responsiveDialogWidth(nullptr, 500);
    EXPECT_GE(largeur, 0);
    EXPECT_LE(largeur, 500);
}

} // namespace
