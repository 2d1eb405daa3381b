#pragma once

class QDialog;

// A dialog that the window manager frames keeps the size it opens at (its content's, or the
// one its code gave it) and grows when its content needs more room (a message shown under a
// field), but the user cannot drag its edges: a window manager draws resize handles along a
// window it may resize (openbox a strip with two grips under the bottom edge), and a dialog of
// a few fields has nothing to gain from them. A dialog holding a list, a table or a text area
// (a file chooser, a history, a note) stays resizable, as do frameless ones (the veiled
// dialogs, drawn over their window) and pop-ups. Installed once on the application
// (`AppTheme::appliquer` does it); the later calls do nothing.
void installerTailleDialogues();

// Whether `dialogue` is one that the user may resize (a list, a table or a text area of its own,
// the calendar's days and a combo box's pop-up aside).
bool dialogueRedimensionnable(const QDialog& dialogue);
