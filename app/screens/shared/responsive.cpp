#include "screens/shared/responsive.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

double responsiveDialogWidth(const QWidget* contexte, double largeur)
{
    double fenetre = 0;
    if (contexte) {
        fenetre = contexte->window()->width();
    } else if (const QScreen* ecran = QGuiApplication::primaryScreen()) {
        fenetre = ecran->availableGeometry().width();
    } else {
        return largeur;
    }
    // Never a negative width, whatever the window.
    const double disponible = std::max(0.0, fenetre - 48);
    return largeur > disponible ? disponible : largeur;
}
