/*
 * Decides whether a sale line keeps an amount of its own, and whether it prints by pack or by
 * unit.
 */
#include "models/ligne_vente.h"

#include <cmath>

void LigneVente::retenirMontantStocke(double montantStocke)
{
    if (Montant(montantStocke) == Montant(quantite * prixUnitaire)) montantFixe.reset();
    else montantFixe = auCentime(montantStocke);
}

LigneVente::Imprimee LigneVente::imprimee() const
{
    const double parColis = produit.qte_par_colis;
    if (venteEnLot && parColis > 0) {
        const double colis = std::round(quantite / parColis * 1e4) / 1e4;
        const double prixColis = auCentime(prixUnitaire * parColis);
        // 10 units by 3 at 100 give 3.3333 packs at 300, so 999.99 against 1000: printed by unit.
        if (Montant(colis * prixColis) == Montant(montant())) return {colis, prixColis, parColis};
    }
    return {quantite, prixUnitaire, std::nullopt};
}
