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
    return QPoint((ecran.width() - taille.width()) / 2, (ecran.height() - taille.height()) / 2);
}

bool FenetreHote::ouvrir(const QString& titre, QPoint origine, QSize taille)
{
    if (!QGuiApplication::primaryScreen()) return false;
    setWindowTitle(titre);
    setWindowIcon(QIcon(LogoBoutique::logoParDefaut()));
    setMinimumSize(taille);
    setMaximumSize(taille);
    setGeometry(QRect(origine, taille));
    show();
    activateWindow();
    return windowHandle() != nullptr;
}
