#pragma once

#include "models/stock_produit.h"

// One line of a cart or of a sale. The quantity is in the product's stock unit, also for a
// line entered by the carton; the unit price is the FCFA price of one unit actually applied.
struct LigneVente {
    StockProduit produit;
    double quantite = 0;
    double prixUnitaire = 0;
    bool venteEnLot = false; // entered in carton mode

    double montant() const { return quantite * prixUnitaire; }
};
