#pragma once

#include "screens/shared/glyphe.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The glyphs of the bars and of the help screens, drawn like `Glyphe`: plain strokes in one
// colour on a 24 × 24 grid.
enum class GlypheNav {
    soleil,
    lune,
    cloche,
    horloge,
    menu,          // three lines
    chevronGauche,
    chevronDroit,
    flecheBas,
    mallette,
    boite,
    graphique,     // bar chart
    baseDonnees,
    aide,          // question mark in a circle
    info,          // letter i in a circle
    livre,
    loupe,
    croix,
    bulle,         // chat bubble
    enveloppe,
    telephone,
    globe,
    casque,        // support agent
    boutique,      // shop front
    actualiser,
    telechargement,
    coche,         // tick in a circle
    nouveaute,     // star
    erreur,        // exclamation mark in a circle
    argentBarre,   // spending: a coin struck through
    echange,       // moves: two arrows in opposite directions
    devis,         // a priced paper: a page with a coin
    panierAjout,   // a cart with a plus over it
    moinsCercle,   // withdraw: a minus in a circle
    regle,         // corrections: a tick and a cross, each before its line
    document,      // a page with a folded corner and lines of text
    tableau,       // a sheet's grid
    importExport,  // an arrow up beside an arrow down
    balai,         // cleaning: a broom
    puce,          // a small dot: an entry without a glyph of its own
};

void peindreGlypheNav(QPainter& p, GlypheNav glyphe, const QRectF& zone, const QColor& couleur);
QPixmap pixmapGlypheNav(GlypheNav glyphe, int taille, const QColor& couleur);
QIcon iconeGlypheNav(GlypheNav glyphe, const QColor& couleur);

// The icon of a navigation group or entry, from the name that the navigation table gives it
// ("shopping_cart", "settings"…); a small dot for a name without a glyph.
QIcon iconeNavigation(const QString& nom, const QColor& couleur);
