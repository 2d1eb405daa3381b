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
    trophee,        // a cup on its stand
    graphiqueBarres, // three bars of a chart on an axis
    billets,        // cash: a banknote
    telephone,      // a mobile phone
    carteBancaire,  // a bank card
    banque,         // a bank's building
    horloge,        // pending: a clock face
    argent,         // money: a coin with a sign
    // The statistics: a panel's information and chevrons, the trends, the cards.
    info, chevronBas, chevronHaut, portefeuille, hausse, baisse, courbe, recu,
    camion,     // a supplier: a delivery truck
    lieu,       // an address: a map pin
    calendrier,
    envoi,      // send away: an arrow rising out of a tray
    rejouer,    // start again: an arrow turning back round a small triangle
    crayon,     // edit
    annuler,    // a cross in a circle
    coche,      // a check mark
    doigt,      // touch: a pointing finger over its hand
    immeuble,   // a company: a building with windows
    nuage,      // online storage: a cloud
    nuageTelechargement, // fetch from online storage: a cloud over a falling arrow
    corbeille,  // delete: a bin with its lid
    tablette,   // a tablet held in landscape, its home button on the right
    lienBrise,  // detach: two links of a chain pulled apart
    // The pairing of stations.
    qrCode,        // three finder squares and a few modules
    serveur,       // two stacked server units with their lights
    personneCoche, // a person with a check mark: requests to admit
    historique,    // a clock face with an arrow turning back
    epingle,       // a pushpin: a code to pin to a station
    ordinateur, // a computer: a screen on its foot
    connexion,  // log in: an arrow entering a door frame
    remise,     // a discount: a price tag with a percent sign
    caseVide,   // an empty box: selection mode to enter
    caseCochee, // a ticked box: selection mode to leave
    motDePasseReinitialise, // a password to set again: a key inside a circular arrow
};

void peindreGlyphe(QPainter& p, Glyphe glyphe, const QRectF& zone, const QColor& couleur);
QPixmap pixmapGlyphe(Glyphe glyphe, int taille, const QColor& couleur);
QIcon iconeGlyphe(Glyphe glyphe, const QColor& couleur);
