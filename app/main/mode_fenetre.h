#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The program's window in its two modes. Login (and the forced password change): 480 × 600,
// fixed, closable, centred. Main screen: resizable, at least 900 × 600, maximised, its normal
// size 1280 × 800 at most the usable area of the screen (without the task bar), centred on it,
// so that a window manager that leaves it unmaximised still shows it whole. Every size counts
// the window manager's frame: on a small screen (1024 × 600) the window shrinks below those
// sizes so that its frame, title bar included, stays inside the usable area.
//
// The window's buttons change in place, on the shown window: hiding and showing it again to
// change them made a race with the window manager, which could map the window again before it
// had taken in that it was withdrawn and then miss the maximised state asked with the map.
// After a change the window follows the window manager's answers (its moves, sizes and state
// changes) for a while: once it has been quiet for a moment and the window still does not
// cover the usable area or is not maximised, the maximised state is asked again, more and more
// rarely, until it takes or the follow ends (`dureeSuivi`). The frame, known only once the window manager
// has put one around the window, sets the limits again at each answer.
namespace ModeFenetre {

// The usable area of the screen under the mouse pointer, or of the primary screen.
QRect zoneEcran();
// `taille` centred in `zone`, no larger than it (when `borner`).
QRect rectangleCentre(QSize taille, const QRect& zone, bool borner);
// The main mode's least size: 900 × 600, at most what `zone` leaves inside a frame of `cadre`.
QSize tailleMinimale(const QRect& zone, const QMargins& cadre);
// The login window's place: 480 × 600 at most, its frame `cadre` centred in `zone` and inside it.
QRect rectangleLogin(const QRect& zone, const QMargins& cadre);
// The window manager's frame around the shown window (none before it has one).
QMargins cadre(const QWidget& fenetre);

void appliquer(QWidget& fenetre, bool principal);

inline constexpr QSize tailleLogin{480, 600};
inline constexpr QSize tailleMinimalePrincipale{900, 600};
inline constexpr QSize tailleNormalePrincipale{1280, 800};
// How long the window follows the window manager's answers after a change of mode.
inline constexpr int dureeSuiviMs = 30000;

} // namespace ModeFenetre
