#pragma once

// The customer display on a serial port. No port is opened in this version, so there is
// none to close when the main window asks to close.
namespace AfficheurClient {
inline void fermerPortAfficheur() {}
} // namespace AfficheurClient
