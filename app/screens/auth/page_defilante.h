#pragma once

class QWidget;

// Fills `ecran` edge to edge with a frameless area that scrolls a page when the window is too
// short, and gives that page back; the sign-in screens centre their content in it.
QWidget* pageDefilante(QWidget* ecran);
