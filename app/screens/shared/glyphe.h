#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The few glyphs that the screens draw themselves (no icon font is installed with the
// program): plain strokes in one colour, sharp at any size.
enum class Glyphe {
    panier,     // shopping cart
    cadenas,    // lock
    chantier,   // construction: a warning triangle
    caisse,     // till
    engrenage,  // gear
    horsReseau, // no network: a crossed circle
    cleBarree,  // key struck through
    oeil,       // show a password (the text is hidden)
    oeilBarre,  // hide a password (the text is shown): the eye struck through
    personne,
    maison,
    plus,       // add
    imageVide,  // no picture: an empty frame with a hill and a sun
    nuageBarre, // no connection to the data: a cloud struck through
    actualiser, // reload: a circular arrow
    imprimante,
    codeBarre,  // scan a barcode: bars between the corners of a viewfinder
    calendrier, // choose a period: a page with its rings and a grid of days
    graphique,  // statistics: three bars on an axis
};

void peindreGlyphe(QPainter& p, Glyphe glyphe, const QRectF& zone, const QColor& couleur);
QPixmap pixmapGlyphe(Glyphe glyphe, int taille, const QColor& couleur);
QIcon iconeGlyphe(Glyphe glyphe, const QColor& couleur);
