#pragma once

#include <QString>

// A product still owed to clients by undelivered sales, with the quantity owed in its unit.
struct ProduitNonLivre {
    QString nom;
    double reste = 0;
};
