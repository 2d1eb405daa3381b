#pragma once

class QWidget;

// The width to give a dialog that would like `largeur` logical pixels, so that it does not
// overflow a narrow window: the width of the window holding `contexte` less 48 when that
// is smaller, else `largeur`. Without a window (null context), the primary screen's
// available width stands for it.
double responsiveDialogWidth(const QWidget* contexte, double largeur);
