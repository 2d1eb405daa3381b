/*
 * Fits dialogs to the room they have: a width capped by the window or screen, and a minimum height
 * that suits wrapped text.
 */
#include "screens/shared/responsive.h"

#include <QLayout>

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
    // A wish of 560 in a window 400 wide gives 352.
    return largeur > disponible ? disponible : largeur;
}

void tenirHauteurPourLargeur(QWidget* dialogue)
{
    dialogue->ensurePolished(); // its fonts and margins as it will show
    QLayout* disposition = dialogue->layout();
    if (!disposition || !disposition->hasHeightForWidth()) return;
    // Uses the present width, so set that first; a larger minimum height already set is kept.
    dialogue->setMinimumHeight(std::max(dialogue->minimumHeight(), disposition->heightForWidth(dialogue->width())));
}
