/*
 * Shows the main window at a fixed size and place, with two helpers that need no window:
 * origineCentree() computes the place, and affichageIndisponible() reads only environment
 * variables, so it can run before a QApplication exists.
 */
#include "fenetre_hote.h"

#include "screens/auth/logo_boutique.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

FenetreHote::FenetreHote()
{
    setObjectName(QStringLiteral("fenetreHote"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

QPoint FenetreHote::origineCentree(QSize ecran, QSize taille)
{
    // A window of 480 × 600 on a 1920 × 1080 screen gets (720, 240); one larger than the screen
    // gets a negative origin.
    return QPoint((ecran.width() - taille.width()) / 2, (ecran.height() - taille.height()) / 2);
}

bool FenetreHote::ouvrir(const QString& titre, QPoint origine, QSize taille)
{
    if (!QGuiApplication::primaryScreen()) return false;
    setWindowTitle(titre);
    setWindowIcon(QIcon(LogoBoutique::logoParDefaut()));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    setMinimumSize(taille);
    setMaximumSize(taille);
    setGeometry(QRect(origine, taille));
    show();
    activateWindow();
    return windowHandle() != nullptr;
}

std::optional<QString> FenetreHote::affichageIndisponible(const QProcessEnvironment& environnement)
{
    // Only the name before the first colon counts, since platform options may follow it.
    const QString plateforme = environnement.value(QStringLiteral("QT_QPA_PLATFORM")).section(QLatin1Char(':'), 0, 0);
    const bool x11 = !environnement.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environnement.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    bool present = true;
    if (plateforme.isEmpty()) present = x11 || wayland;
    else if (plateforme == QStringLiteral("xcb")) present = x11;
    else if (plateforme.startsWith(QStringLiteral("wayland"))) present = wayland;
    // Any other platform (offscreen, vnc, eglfs…) brings its own output.
    if (present) return std::nullopt;
    return QStringLiteral("tarmelon : aucun affichage disponible (ni DISPLAY ni WAYLAND_DISPLAY) : "
                          "la fenêtre ne peut pas s'ouvrir.");
}
