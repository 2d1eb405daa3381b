/*
 * Freezes the sale screen's state into a snapshot, derives from it the data to record and the
 * receipt, and holds the checks that come before. verifier() looks at the client, the cart and the
 * amounts; a sale that clientPassageRequis() picks out also needs a usable walk-in name. A
 * customer built by clientACreer() carries the id 0, by which donnees() knows to send a name and
 * phone instead of an id. depuis() leaves the till, the user and the cashier's name unset, so its
 * caller fills them in before using the snapshot.
 */
#include "screens/vente/encaissement_vente.h"

#include "core/utils/formatters.h"
#include "screens/vente/etat_vente.h"

InstantaneVente InstantaneVente::depuis(const EtatVente& etat, const MontantsPaiement& montants, const QString& jeton)
{
    InstantaneVente s;
    s.lignes = etat.panier().lignes();
    s.modeCompte = etat.modeCompte();
    s.client = etat.client();
    s.nomPassage = etat.nomPassage().trimmed();
    s.contactPassage = etat.contactPassage().trimmed();
    s.modePaiement = etat.modePaiement();
    s.statutLivraison = etat.statutLivraison();
    s.jourOperation = etat.jourOperation();
    s.montants = montants;
    // A walk-in without a client record has no account to credit, so the amount put aside becomes
    // a credit note. With 500 put aside, avoirTropPercu is 500 and donnees() sends 0 for
    // versCompte; once a client is attached it is the reverse, and the sum is never counted twice.
    if (!s.modeCompte && !s.client && montants.versCompteVal > 0) s.avoirTropPercu = montants.versCompteVal;
    s.jeton = jeton;
    return s;
}

VenteService::DonneesVente InstantaneVente::donnees() const
{
    VenteService::DonneesVente d;
    d.caisseId = caisseId;
    // An id above 0 names an existing client; otherwise the name and phone travel with the sale.
    // Without a client neither field is set.
    if (client && client->id > 0) d.clientId = client->id;
    else if (client) d.clientPassage = VenteService::DonneesVente::ClientPassage{client->nom, client->telephone};
    d.lignes = lignes;
    d.modeEcran = modePaiement;
    d.statutLivraison = statutLivraison;
    d.montantCarte = montants.carteVal;
    d.montantEspeces = montants.especesVal;
    d.montantMobile = montants.mobileVal;
    d.montantRecu = montants.montantPaye;
    d.remise = montants.remise;
    d.soldeUtilise = montants.soldeUtilise;
    d.utilisateurId = utilisateurId;
    d.versCompte = client ? montants.versCompteVal : 0.0;
    d.jeton = jeton;
    d.avoirTropPercu = avoirTropPercu;
    d.avoirClientNom = nomPassage;
    return d;
}

QString InstantaneVente::clientNomRecu() const
{
    if (modeCompte) return client ? client->nomComplet() : QString();
    // The name was trimmed in depuis(), so a name made of blanks is empty here.
    return nomPassage.isEmpty() ? QStringLiteral("Standard") : nomPassage;
}

RecuVenteData InstantaneVente::recu(int folioId, const QDateTime& enregistreeLe, const ConfigCave& config) const
{
    const MontantsPaiement& m = montants;
    // These zeros remain if the split throws, and the receipt is still built.
    RepartitionNette parts{0, 0, 0};
    try {
        parts = VenteService::repartitionNette(m.carteVal, m.especesVal, m.mobileVal, m.montantPaye, m.netARegler);
    } catch (const std::exception&) {
        // The amounts are never negative here.
    }
    const QString tel = modeCompte ? (client ? client->telephone : QString()) : contactPassage;
    const QDateTime date = jourOperation ? QDateTime(*jourOperation, QTime(0, 0)) : enregistreeLe;
    return RecuVenteData(folioId, clientNomRecu(), tel, date, lignes, modePaiement, m.totalApresRemise, m.remise,
                         m.montantPaye, m.montantRendu, m.versCompteVal, m.soldeUtilise, !modeCompte,
                         parts.especes, parts.mobile, parts.carte, config, caissier);
}

namespace ReglesEncaissement {

// The order decides which message is seen: a missing client comes before an empty cart, and both
// come before the amounts.
std::optional<RefusEncaissement> verifier(const EtatVente& etat, const MontantsPaiement& m)
{
    if (etat.modeCompte() && !etat.client()) return RefusEncaissement{QStringLiteral("Veuillez sélectionner un client")};
    if (etat.panier().estVide()) return RefusEncaissement{QStringLiteral("Aucun produit dans le panier")};
    const std::optional<ReglesPaiement::RefusMontants> refus = ReglesPaiement::refusMontants(m, etat.modeCredit());
    if (!refus) return std::nullopt;
    switch (*refus) {
    case ReglesPaiement::RefusMontants::insuffisant:
        return RefusEncaissement{QStringLiteral("Montant insuffisant. Saisissez un montant ≥ au total (%1) ou passez "
                                                "en mode Crédit.")
                                     .arg(Formatters::montant(m.netARegler))};
    case ReglesPaiement::RefusMontants::avanceComplete:
        // The `true` marks this refusal as information; the others keep the default, an error.
        return RefusEncaissement{QStringLiteral("En mode Crédit, l'avance doit être inférieure au total. Pour un "
                                                "paiement complet, utilisez le mode Cash."),
                                 true};
    case ReglesPaiement::RefusMontants::repartition:
        return RefusEncaissement{ReglesPaiement::refusRepartition(m).value_or(QString())};
    case ReglesPaiement::RefusMontants::misDeCoteExcessif:
        // The message names the field after the client mode: "Vers compte" with an account,
        // "Avoir" for a walk-in.
        return RefusEncaissement{QStringLiteral("Le montant « %1 » ne peut pas dépasser ce que vous lui devez (%2).")
                                     .arg(etat.modeCompte() ? QStringLiteral("Vers compte") : QStringLiteral("Avoir"),
                                          Formatters::montant(m.vousLuiDevez))};
    }
    return std::nullopt;
}

bool clientPassageRequis(const EtatVente& etat)
{
    // A walk-in paying cash and leaving with the goods needs no client; one paying cash for a sale
    // marked "non_livre" does.
    return !etat.modeCompte() && (etat.modeCredit() || etat.statutLivraison() == QStringLiteral("non_livre"));
}

std::optional<QString> refusNomPassage(const EtatVente& etat)
{
    if (!Client::nomPassageAnonyme(etat.nomPassage())) return std::nullopt;
    // A sale both on credit and undelivered gets the credit wording.
    return QStringLiteral("Saisir un nom de client pour ") +
           (etat.modeCredit() ? QStringLiteral("une vente à crédit") : QStringLiteral("une vente non livrée"));
}

Client clientACreer(const QString& nom, const QString& telephone)
{
    Client c;
    // Must stay 0: with a positive id, donnees() would refer to an existing client and drop the
    // name and phone.
    c.id = 0;
    c.nom = nom.trimmed();
    c.telephone = telephone.trimmed();
    c.type_client = QStringLiteral("ordinaire");
    c.solde = 0;
    c.actif = true;
    return c;
}

} // namespace ReglesEncaissement
