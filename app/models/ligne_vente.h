#pragma once

#include "core/utils/montant.h"
#include "models/stock_produit.h"

#include <optional>
#include <utility>

// One line of a cart or of a sale. The quantity is in the product's stock unit, also for a
// line entered by the carton; the unit price is the FCFA price of one unit actually applied.
struct LigneVente {
    LigneVente() = default;
    LigneVente(StockProduit produitVendu, double qte, double prix, bool enLot = false)
        : produit(std::move(produitVendu)), quantite(qte), prixUnitaire(prix), venteEnLot(enLot)
    {
    }

    StockProduit produit;
    double quantite = 0;
    double prixUnitaire = 0;
    bool venteEnLot = false; // entered in carton mode
    // The line's own amount, when it has one: a weighed-item label's amount (its quantity is
    // then derived from it, for the stock, and never recomputes it). None: quantity × price.
    std::optional<double> montantFixe;

    // The amount its row keeps, and prints, at the centime: its own, else quantity × unit price.
    double montant() const { return auCentime(montantFixe ? *montantFixe : quantite * prixUnitaire); }
    // The line as read back from its row: the stored amount becomes the line's own when
    // quantity × price does not give it (a label's line), so it is charged and printed as stored.
    void retenirMontantStocke(double montantStocke);

    // What a ticket or an invoice prints of the line, beside `montant()`: quantity × price
    // gives it, except for a line with its own amount (a label's quantity is derived from it).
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
