#pragma once

#include "core/utils/montant.h"
#include "models/stock_produit.h"

#include <optional>

// One line of a cart or of a sale. The quantity is in the product's stock unit, also for a
// line entered by the carton; the unit price is the FCFA price of one unit actually applied.
struct LigneVente {
    StockProduit produit;
    double quantite = 0;
    double prixUnitaire = 0;
    bool venteEnLot = false; // entered in carton mode

    // quantity × unit price at the centime: the amount its row keeps, and prints.
    double montant() const { return auCentime(quantite * prixUnitaire); }

    // What a ticket or an invoice prints of the line: quantity × price = `montant()`.
    struct Imprimee {
        double quantite = 0; // units, or packs
        double prix = 0;     // of a unit, or of a pack
        std::optional<double> parColis; // the pack's size, when printed by the pack
    };
    // By the pack when the line was entered so and its packs, at the four decimals a
    // quantity prints, times the pack's price give its amount (24 units by 12: 2 packs);
    // otherwise, so that the printed product holds, by the unit (7 units by 12, or a pack of
    // size 0).
    Imprimee imprimee() const;
};
