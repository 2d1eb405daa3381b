#pragma once

class QWidget;

// The width to give a dialog that would like `largeur` logical pixels, so that it does not
// overflow a narrow window: the width of the window holding `contexte` less 48 when that
// is smaller, else `largeur`. Without a window (null context), the primary screen's
// available width stands for it.
double responsiveDialogWidth(const QWidget* contexte, double largeur);

// A dialog of fixed width whose layout holds wrapped text: its minimum height becomes what the
// layout needs at that width, so that shrinking it never squeezes its text or its buttons
// (a window's minimum height from its layout ignores the height wrapped text takes).
void tenirHauteurPourLargeur(QWidget* dialogue);
