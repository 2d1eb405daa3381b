#pragma once

#include "screens/shared/app_theme.h"

#include <QColor>

// What a colour says, whatever screen shows it: screens ask for a role, never a hue. Each role
// has its values in both themes, chosen so that every pair reads (4.5:1): `surPlein` on
// `plein`, `texte` on the cards (`surface`), on the page (`fond`) and on `pale`.
enum class RoleCouleur {
    succes,      // done, paid, in stock; a confirming button
    danger,      // an error, a debt, a deletion, out of stock
    attention,   // a warning, a partial state, what waits
    information, // a neutral fact worth seeing
    neutre,      // what says nothing particular: a plain kind, an unknown state
    marque,      // the brand: the primary button, an avatar
    accent,      // a third accent: packs, a supplier's order
    clientOrdinaire,
    clientStandard,
    clientGrossiste,
    especes, // the payment modes
    mobile,
    carte,
    cheque,
    virement,
    credit,
    badge,  // a count on a tab or a button
    entete, // the head of a list or a table
    snack,  // a message of the snack bar that is neither a success nor an error
    medailleOr, // the first three ranks of a ranking
    medailleArgent,
    medailleBronze,
};
inline constexpr int nombreRolesCouleur = int(RoleCouleur::medailleBronze) + 1;

struct TeinteRole {
    QColor plein;    // a fill: a button, a badge, a snack bar, an avatar
    QColor surPlein; // text and glyphs on `plein`
    QColor texte;    // the role written on the cards and the page
    QColor pale;     // a faint fill under `texte`: a pill, a counter, an information box
};

// The colours of `role` in `theme`.
const TeinteRole& roleCouleur(const AppTheme& theme, RoleCouleur role);
// The same in the theme in force.
inline const TeinteRole& roleCouleur(RoleCouleur role) { return roleCouleur(AppTheme::courant(), role); }

// The series of a chart or the kinds of a breakdown that say nothing but "another one": hues
// told apart from each other in each theme (darker on the light cards, lighter on the dark
// ones), with the same four colours as a role. `serie` counts from 0 and wraps round after
// `nombreSeriesCouleur`.
inline constexpr int nombreSeriesCouleur = 8;
const TeinteRole& serieCouleur(const AppTheme& theme, int serie);
inline const TeinteRole& serieCouleur(int serie) { return serieCouleur(AppTheme::courant(), serie); }
