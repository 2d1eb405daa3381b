#include "main/mode_fenetre.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMargins>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

// Sets or clears `drapeaux` on the window without hiding it when it has a native window.
void changerBoutons(QWidget& fenetre, Qt::WindowFlags drapeaux, bool actifs)
{
    const Qt::WindowFlags avant = fenetre.windowFlags();
    const Qt::WindowFlags apres = actifs ? avant | drapeaux : avant & ~drapeaux;
    if (apres == avant) return;
    if (QWindow* natif = fenetre.windowHandle(); natif && fenetre.isVisible()) {
        fenetre.overrideWindowFlags(apres);
        natif->setFlags(apres);
    } else {
        fenetre.setWindowFlags(apres);
    }
}

// Whether the window fills the usable area of its screen, as a maximised window does, its
// frame no larger than it (give or take a window manager's borders). Only the sizes count:
// the position the toolkit reports of a maximised window may be its normal one.
bool occupeLaZone(const QWidget& fenetre, const QRect& zone)
{
    const QSize cadre = fenetre.frameGeometry().size();
    return zone.isEmpty()
        || (std::abs(cadre.width() - zone.width()) <= 8 && std::abs(cadre.height() - zone.height()) <= 8);
}

constexpr int attentePremiereMs = 250;
constexpr int attenteMaxMs = 4000;
constexpr auto nomSuivi = "suiviModeFenetre";

// Follows the window manager's answers after a change of mode (see the header): every move,
// resize or state change of the window restarts the wait; once the window manager has been
// quiet for it, the window is checked and, when the mode did not take, put right and the
// wait doubled. The follow ends when the mode took, at `dureeSuiviMs`, or when the window is
// hidden, minimised or full screen (the user's doing).
class SuiviFenetre : public QObject {
public:
    explicit SuiviFenetre(QWidget& fenetre) : QObject(&fenetre), fenetre_(fenetre)
    {
        setObjectName(QLatin1String(nomSuivi));
        calme_.setSingleShot(true);
        QObject::connect(&calme_, &QTimer::timeout, this, [this] { verifier(); });
        fenetre.installEventFilter(this);
    }

    static SuiviFenetre& de(QWidget& fenetre)
    {
        QObject* suivi = fenetre.findChild<QObject*>(QLatin1String(nomSuivi), Qt::FindDirectChildrenOnly);
        if (auto* s = dynamic_cast<SuiviFenetre*>(suivi)) return *s;
        return *new SuiviFenetre(fenetre);
    }

    void suivre(bool principal)
    {
        principal_ = principal;
        essais_ = 0;
        attente_ = attentePremiereMs;
        fin_.setRemainingTime(ModeFenetre::dureeSuiviMs);
        actif_ = true;
        calme_.start(attente_);
    }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (actif_ && objet == &fenetre_) {
            switch (evenement->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
            case QEvent::Show:
                calme_.start(attente_);
                break;
            default: break;
            }
        }
        return false;
    }

private:
    void arreter()
    {
        actif_ = false;
        calme_.stop();
    }

    void verifier()
    {
        if (!actif_) return;
        if (fin_.hasExpired() || !fenetre_.isVisible()
            || (fenetre_.windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen))) {
            arreter();
            return;
        }
        const QRect zone = ModeFenetre::zoneEcran();
        const QMargins bords = ModeFenetre::cadre(fenetre_);
        if (principal_ ? verifierPrincipal(zone, bords) : verifierLogin(zone, bords)) {
            arreter();
            return;
        }
        attente_ = std::min(attente_ * 2, attenteMaxMs);
        calme_.start(attente_);
    }

    // The limits from the frame as it is now; the maximised state asked again, from the
    // normal state (the toolkit asks nothing for a state it believes the window has), when
    // the window does not fill the area or is not maximised. A window manager that still
    // leaves the window at its normal size when asked a second time (seen on a loaded
    // machine: the window manager's own state says maximised, the size is the normal one)
    // gets the area itself asked for, the frame inside it, as a maximised window has it;
    // giving a size drops the toolkit's maximised state, which is asked once more after it.
    bool verifierPrincipal(const QRect& zone, const QMargins& bords)
    {
        const QSize minimum = ModeFenetre::tailleMinimale(zone, bords);
        if (fenetre_.minimumSize() != minimum) fenetre_.setMinimumSize(minimum);
        if (occupeLaZone(fenetre_, zone) && fenetre_.isMaximized()) return true;
        fenetre_.setWindowState(fenetre_.windowState() & ~Qt::WindowMaximized);
        fenetre_.setWindowState(fenetre_.windowState() | Qt::WindowMaximized);
        if (++essais_ >= 2 && !zone.isEmpty()) {
            fenetre_.setGeometry(zone.marginsRemoved(bords));
            fenetre_.setWindowState(fenetre_.windowState() | Qt::WindowMaximized);
        }
        return false;
    }

    // The login window's size and place from the frame as it is now; done once the window
    // manager has put a frame around it and that frame is inside the area.
    bool verifierLogin(const QRect& zone, const QMargins& bords)
    {
        const QRect voulu = ModeFenetre::rectangleLogin(zone, bords);
        const bool dedans = zone.isEmpty() || zone.contains(fenetre_.frameGeometry());
        if (fenetre_.size() == voulu.size() && dedans) return !bords.isNull();
        fenetre_.setMinimumSize(voulu.size());
        fenetre_.setMaximumSize(voulu.size());
        fenetre_.setGeometry(voulu);
        return false;
    }

    QWidget& fenetre_;
    QTimer calme_;
    QDeadlineTimer fin_;
    int attente_ = attentePremiereMs;
    int essais_ = 0; // the maximised state asked again since the change of mode
    bool principal_ = false;
    bool actif_ = false;
};

} // namespace

QRect ModeFenetre::zoneEcran()
{
    QScreen* ecran = QGuiApplication::screenAt(QCursor::pos());
    if (!ecran) ecran = QGuiApplication::primaryScreen();
    return ecran ? ecran->availableGeometry() : QRect();
}

QRect ModeFenetre::rectangleCentre(QSize taille, const QRect& zone, bool borner)
{
    if (zone.isEmpty()) return QRect(QPoint(0, 0), taille);
    if (borner) taille = taille.boundedTo(zone.size());
    return QRect(QPoint(zone.x() + (zone.width() - taille.width()) / 2, zone.y() + (zone.height() - taille.height()) / 2),
                 taille);
}

QSize ModeFenetre::tailleMinimale(const QRect& zone, const QMargins& cadre)
{
    if (zone.isEmpty()) return tailleMinimalePrincipale;
    return tailleMinimalePrincipale.boundedTo(zone.size().shrunkBy(cadre));
}

QRect ModeFenetre::rectangleLogin(const QRect& zone, const QMargins& cadre)
{
    if (zone.isEmpty()) return QRect(QPoint(0, 0), tailleLogin);
    return rectangleCentre(tailleLogin.grownBy(cadre), zone, true).marginsRemoved(cadre);
}

QMargins ModeFenetre::cadre(const QWidget& fenetre)
{
    if (!fenetre.isVisible()) return {};
    const QRect g = fenetre.geometry();
    const QRect c = fenetre.frameGeometry();
    return QMargins(g.left() - c.left(), g.top() - c.top(), c.right() - g.right(), c.bottom() - g.bottom());
}

void ModeFenetre::appliquer(QWidget& fenetre, bool principal)
{
    const QRect zone = zoneEcran();
    const QMargins bords = cadre(fenetre);
    const Qt::WindowFlags boutons = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    if (principal) {
        changerBoutons(fenetre, boutons, true);
        fenetre.setMinimumSize(tailleMinimale(zone, bords));
        fenetre.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The normal size within the area, the window manager's frame included (as the login
        // window has it now): the frame centred in the area, the window inside its frame.
        const QSize tailleCadre = tailleNormalePrincipale.grownBy(bords);
        fenetre.setGeometry(rectangleCentre(tailleCadre, zone, true).marginsRemoved(bords));
        fenetre.showMaximized();
    } else {
        if (fenetre.isMaximized()) fenetre.showNormal();
        changerBoutons(fenetre, boutons, false);
        const QRect place = rectangleLogin(zone, bords);
        fenetre.setMinimumSize(place.size());
        fenetre.setMaximumSize(place.size());
        fenetre.setGeometry(place);
        fenetre.showNormal();
    }
    SuiviFenetre::de(fenetre).suivre(principal);
    // The window takes the keyboard again, so that what is typed next (a scanned code on the
    // sale screen) reaches the field that had the focus.
    fenetre.raise();
    fenetre.activateWindow();
}
