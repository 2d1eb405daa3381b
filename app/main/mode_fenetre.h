#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The program's window in its two modes. Login (and the forced password change): 480 × 600,
// fixed, closable, centred. Main screen: resizable, at least 900 × 600, maximised, its normal
// size 1280 × 800 at most the usable area of the screen (without the task bar), centred on it,
// so that a window manager that leaves it unmaximised still shows it whole.
//
// The window's buttons change in place, on the shown window: hiding and showing it again to
// change them made a race with the window manager, which could map the window again before it
// had taken in that it was withdrawn and then miss the maximised state asked with the map.
// The maximised state is asked again once the window manager answered, when it did not take.
namespace ModeFenetre {

// The usable area of the screen under the mouse pointer, or of the primary screen.
QRect zoneEcran();
// `taille` centred in `zone`, no larger than it (when `borner`).
QRect rectangleCentre(QSize taille, const QRect& zone, bool borner);

void appliquer(QWidget& fenetre, bool principal);

inline constexpr QSize tailleLogin{480, 600};
inline constexpr QSize tailleMinimalePrincipale{900, 600};
inline constexpr QSize tailleNormalePrincipale{1280, 800};

} // namespace ModeFenetre
