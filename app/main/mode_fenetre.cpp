#include "main/mode_fenetre.h"

#include <QCursor>
#include <QMargins>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

// Whether the window covers the usable area of its screen, as a maximised window does.
bool couvreLaZone(const QWidget& fenetre)
{
    const QRect zone = ModeFenetre::zoneEcran();
    const QRect cadre = fenetre.frameGeometry();
    return zone.isEmpty() || (cadre.width() >= zone.width() - 8 && cadre.height() >= zone.height() - 8);
}

// The window manager may miss the maximised state asked while the window's size limits and
// buttons change (the toolkit then believes it maximised while the window keeps its normal
// size): while the window is in the main mode and does not cover the usable area, the state is
// asked again, from the normal state, a few times as the window manager answers.
void verifierMaximisee(QWidget& fenetre, int essais)
{
    QPointer<QWidget> garde(&fenetre);
    QTimer::singleShot(200, &fenetre, [garde, essais] {
        if (!garde || !garde->isVisible() || garde->maximumSize() == ModeFenetre::tailleLogin) return;
        if (garde->windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen)) return;
        if (couvreLaZone(*garde)) return;
        // Shown again in the main mode: the window manager reads its buttons and limits anew
        // when it maps it.
        garde->hide();
        garde->showMaximized();
        if (essais > 1) verifierMaximisee(*garde, essais - 1);
    });
}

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

void ModeFenetre::appliquer(QWidget& fenetre, bool principal)
{
    const QRect zone = zoneEcran();
    const Qt::WindowFlags boutons = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    if (principal) {
        changerBoutons(fenetre, boutons, true);
        fenetre.setMinimumSize(tailleMinimalePrincipale.boundedTo(zone.isEmpty() ? tailleMinimalePrincipale : zone.size()));
        fenetre.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The normal size within the area, the window manager's frame included (as the login
        // window has it now): the frame centred in the area, the window inside its frame.
        const QRect cadre = fenetre.isVisible() ? fenetre.frameGeometry() : fenetre.geometry();
        const QMargins bords(fenetre.geometry().left() - cadre.left(), fenetre.geometry().top() - cadre.top(),
                             cadre.right() - fenetre.geometry().right(), cadre.bottom() - fenetre.geometry().bottom());
        const QSize tailleCadre = tailleNormalePrincipale.grownBy(bords);
        fenetre.setGeometry(rectangleCentre(tailleCadre, zone, true).marginsRemoved(bords));
        fenetre.showMaximized();
        verifierMaximisee(fenetre, 6);
    } else {
        if (fenetre.isMaximized()) fenetre.showNormal();
        changerBoutons(fenetre, boutons, false);
        fenetre.setMinimumSize(tailleLogin);
        fenetre.setMaximumSize(tailleLogin);
        fenetre.setGeometry(rectangleCentre(tailleLogin, zone, false));
        fenetre.showNormal();
    }
    // The window takes the keyboard again, so that what is typed next (a scanned code on the
    // sale screen) reaches the field that had the focus.
    fenetre.raise();
    fenetre.activateWindow();
}
