#pragma once

// Return and Enter press the push button that has the keyboard focus, as Space does, on every
// window of the program (a button that is not its dialog's default one included: the focused
// button is the one pressed). A held key presses it once; the Enter that ends a code a barcode reader typed
// into the button (a burst of keys a few milliseconds apart) presses nothing. Installed once on the application
// (`AppTheme::appliquer` does it); the later calls do nothing.
void installerToucheEntree();
