/*
 * Fills a receipt's data in one go and derives the discount percentage from it. The amounts are
 * stored as given, with no check that they agree with each other or with the lines.
 */
#include "models/recu_vente_data.h"

#include <utility>

// Nine of the parameters are doubles, six of them in a row, so the compiler accepts swapped
// amounts: callers must follow this order exactly.
RecuVenteData::RecuVenteData(int folioId, QString clientNom, QString clientTel, QDateTime date,
                             QList<LigneVente> lignes, QString modePaiement, double netAPayer, double remiseMontant,
                             double montantPaye, double montantRendu, double versCompte, double soldeUtilise,
                             bool clientPassage, double especes, double mobile, double carte, ConfigCave config,
                             QString caissier)
    : folioId(folioId), clientNom(std::move(clientNom)), clientTel(std::move(clientTel)), date(std::move(date)),
      lignes(std::move(lignes)), modePaiement(std::move(modePaiement)), netAPayer(netAPayer),
      remiseMontant(remiseMontant), montantPaye(montantPaye), montantRendu(montantRendu), versCompte(versCompte),
      soldeUtilise(soldeUtilise), clientPassage(clientPassage), especes(especes), mobile(mobile), carte(carte),
      config(std::move(config)), caissier(std::move(caissier))
{
}

double RecuVenteData::remisePct() const
{
    // A net of 9000 with a discount of 1000 gives 10000 before discount, hence 10 %.
    const double avantRemise = netAPayer + remiseMontant;
    return avantRemise > 0 ? remiseMontant / avantRemise * 100 : 0;
}
