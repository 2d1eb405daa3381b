/*
 * Turns one cart and its payment into a closed folio. `saveVente` first refuses what it can judge
 * from its input alone, then does every write in a single transaction: token, till and client,
 * folio, stock, lines, movements, balance, payments, credit note. The id produced by the folio's
 * insert is what the later rows refer to, so that insert comes before them. An exception thrown
 * inside the transaction leaves through the catch blocks at the end, which decide whether the
 * caller sees it or gets none.
 */
#include "services/vente/vente_service.h"

#include "services/base/aides_donnees.h"
#include "services/vente/avoirs_service.h"
#include "services/caisse/caisse_service.h"
#include "services/clients/clients_service.h"
#include "services/clients/ecriture_solde.h"
#include "services/base/jeton_operation.h"

#include <algorithm>
#include <stdexcept>

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;

constexpr const char* source = "VenteService";

// `valeur` held within [0, haut]; a negative upper bound is not a range.
double borner(double valeur, double haut)
{
    // Tested before the clamp because `std::clamp` has undefined behaviour when its upper bound is
    // below its lower one.
    if (haut < 0) throw std::invalid_argument("Montant négatif dans la répartition du paiement.");
    return std::clamp(valeur, 0.0, haut);
}

// The sale's folio; with `caisseTestee`, inserted only while that till is free (its lock
// tested as CaisseService::exigerCaisseLibre does, in the same statement).
int insererFolio(ConnexionSql& c, const ParametresSql& valeurs, std::optional<int> caisseTestee)
{
    // Both forms of the insert share this column list and the values below, so a column added here
    // needs its value at the same position there.
    const QString colonnes = QStringLiteral(
        "INSERT INTO folios (client_id, client_affinite_id, client_nom_cache, client_tel_cache, cree_par, caisse_id, "
        "statut, montant_total, remise, montant_paye, mode_paiement, statut_livraison, vers_compte, solde_utilise, "
        "date_fermeture) ");
    // The three NULLs fill `client_affinite_id`, `client_nom_cache` and `client_tel_cache`: a sale
    // recorded here names its client by id or not at all.
    const QString ligne = QStringLiteral(":client, NULL, NULL, NULL, :user, :caisse, 'ferme', :total, :remise, :paye, "
                                         ":mode, :livraison, :vers, :utilise, NOW()");
    if (caisseTestee) {
        // INSERT … SELECT lets a condition follow the values, so a till that does not meet it
        // yields zero rows instead of an error. The same parameters serve the values and the
        // condition.
        const ResultatSql r = c.execute(colonnes + QStringLiteral("SELECT ") + ligne + CaisseService::siCaisseLibre(),
                                        valeurs);
        if (r.affectedRows > 0) return int(r.lastInsertID);
        // Nothing written: the till is locked (refused here), or its row is gone (the sale
        // is recorded as before, with the till's id).
        CaisseService::exigerCaisseLibre(c, caisseTestee);
    }
    // Reached without a till to test, or when the test above found no lock to refuse.
    const ResultatSql r = c.execute(colonnes + QStringLiteral("VALUES (") + ligne + QStringLiteral(")"), valeurs);
    // An id of 0 would attach the lines and payments to no folio; throwing abandons the whole
    // transaction.
    if (r.lastInsertID == 0) throw Erreur(QStringLiteral("Folio non créé"));
    return int(r.lastInsertID);
}

} // namespace

VenteService::VenteService(DatabaseService& db) : db_(db) {}

QList<StockProduit> VenteService::getProduits()
{
    return AidesDonnees::lire(source, "getProduits", [&] {
        QList<StockProduit> produits;
        for (const LigneSql& ligne :
             db_.query(QStringLiteral("SELECT * FROM tarifs WHERE actif = 1 ORDER BY nom")).rows)
            produits.append(StockProduit::fromJson(ligne));
        return produits;
    });
}

QString VenteService::motifTropPercu(int folioId)
{
    return QStringLiteral("Trop perçu — vente N°%1").arg(folioId);
}

// Example: card 50, cash 5, mobile 20, received 75 for 60 due. The change is 15: cash gives its 5,
// mobile the remaining 10, card nothing. Kept: card 50, cash 0, mobile 10, which add up to the 60
// due.
RepartitionNette VenteService::repartitionNette(double carte, double especes, double mobile,
                                                double recu, double netDu)
{
    if (carte < 0 || especes < 0 || mobile < 0)
        throw std::invalid_argument("Montant négatif dans la répartition du paiement.");
    // An amount received without any breakdown counts as cash: 100 received for 80 due becomes
    // cash 100, of which 80 is kept.
    if (carte == 0 && especes == 0 && mobile == 0) especes = recu;
    // An underpayment gives no change: 30 received for 50 due would otherwise be -20, and the
    // shares must stay as they were paid.
    const double monnaie = std::max(recu - netDu, 0.0);
    // Each mode gives back at most what it brought in, so no share can end below zero; what it
    // cannot cover passes to the next mode.
    const double surEspeces = borner(monnaie, especes);
    const double surMobile = borner(monnaie - surEspeces, mobile);
    const double surCarte = borner(monnaie - surEspeces - surMobile, carte);
    return RepartitionNette{carte - surCarte, especes - surEspeces, mobile - surMobile};
}

std::optional<int> VenteService::saveVente(const DonneesVente& v)
{
    if (v.lignes.isEmpty()) return std::nullopt;
    if (const auto refus = EcritureFolio::refusLignes(v.lignes)) {
        journaliser(source, "saveVente", *refus);
        return std::nullopt;
    }
    // An unknown status must stop here: with `livre` false it would pass for an undelivered sale,
    // and no stock would leave.
    const bool livre = v.statutLivraison == QStringLiteral("livre");
    if (!livre && v.statutLivraison != QStringLiteral("non_livre")) {
        journaliser(source, "saveVente", QStringLiteral("statut de livraison inconnu : %1").arg(v.statutLivraison));
        return std::nullopt;
    }
    // Tested ahead of the arithmetic because comparisons with a NaN are false, so tests such as
    // `montantRecu > 0` would silently take the wrong branch.
    if (const auto refus = AidesDonnees::refusMontants({{QStringLiteral("carte"), v.montantCarte},
                                                         {QStringLiteral("espèces"), v.montantEspeces},
                                                         {QStringLiteral("mobile"), v.montantMobile},
                                                         {QStringLiteral("montant reçu"), v.montantRecu},
                                                         {QStringLiteral("remise"), v.remise},
                                                         {QStringLiteral("solde utilisé"), v.soldeUtilise},
                                                         {QStringLiteral("versement sur compte"), v.versCompte},
                                                         {QStringLiteral("avoir"), v.avoirTropPercu}})) {
        journaliser(source, "saveVente", *refus);
        return std::nullopt;
    }
    // A name that names nobody would gather every such sale on one shared account.
    if (v.clientPassage && Client::nomPassageAnonyme(v.clientPassage->nom)) {
        journaliser(source, "saveVente", QStringLiteral("client de passage sans nom refusé"));
        return std::nullopt;
    }
    const std::optional<QString> jeton = JetonOperation::pour(v.jeton, "saveVente");
    if (!jeton) return std::nullopt;

    const double total = EcritureFolio::totalApresRemise(EcritureFolio::totalBrut(v.lignes), v.remise);
    // The money as the screen sends it, refused before anything is read or written when the
    // sale cannot account for it. A walk-in customer named here gets an account.
    const bool avecClient = v.clientId || v.clientPassage;
    // The overpayment to account for depends on the customer: what goes on the account when there
    // is one, otherwise the credit note. `avecClient` already counts a walk-in customer whose
    // account is only found or created later, in the transaction.
    if (const std::optional<QString> refus = EcritureFolio::refusReglement(
            {total, v.soldeUtilise, v.montantRecu, v.montantCarte, v.montantEspeces, v.montantMobile,
             avecClient ? v.versCompte : v.avoirTropPercu, v.modeEcran == QStringLiteral("credit"), avecClient})) {
        journaliser(source, "saveVente", *refus);
        // Stands outside the try below, so the refusal reaches the caller directly and is logged
        // once.
        AidesDonnees::exiger(refus);
    }
    const double netDu = EcritureFolio::netDu(total, v.soldeUtilise);
    const QString mode = EcritureFolio::modePaiementStocke(v.modeEcran, v.montantCarte, v.montantEspeces,
                                                           v.montantMobile);
    try {
        return db_.transaction([&](ConnexionSql& c) -> int {
            // A retry of a sale already recorded gets its folio back, whatever the till
            // and the stock say now.
            if (const std::optional<int> dejaEnregistree = JetonOperation::reserver(c, *jeton, JetonOperation::vente))
                return *dejaEnregistree;
            // A walk-in client found or created is locked after the till: the till is tested
            // first then. Otherwise the test rides on the folio's insert.
            const bool clientACreer = !v.clientId && v.clientPassage;
            if (clientACreer) CaisseService::exigerCaisseLibre(c, v.caisseId);
            // From here on `clientId`, not `v.clientId`, tells whether the sale has an account,
            // since it also covers the walk-in client just found or created.
            std::optional<int> clientId = v.clientId;
            if (clientACreer)
                clientId = ClientsService::trouverOuCreerClient(c, v.clientPassage->nom, v.clientPassage->telephone).id;
            // Checked before anything is written.
            const std::optional<RepartitionNette> parts =
                v.montantRecu > 0 ? std::optional(repartitionNette(v.montantCarte, v.montantEspeces,
                                                                   v.montantMobile, v.montantRecu, netDu))
                                  : std::nullopt;

            // `paye` is the gross amount received, change included, whereas the payment rows hold
            // net shares: 70 in cash for 60 due stores 70 here and 60 there. Without a client,
            // both account amounts are stored as 0.
            const ParametresSql valeurs{{QStringLiteral("client"), entierOuNul(clientId)},
                                        {QStringLiteral("user"), entierOuNul(v.utilisateurId)},
                                        {QStringLiteral("caisse"), entierOuNul(v.caisseId)},
                                        {QStringLiteral("total"), total},
                                        {QStringLiteral("remise"), v.remise},
                                        {QStringLiteral("paye"), v.montantRecu},
                                        {QStringLiteral("mode"), mode},
                                        {QStringLiteral("livraison"), v.statutLivraison},
                                        {QStringLiteral("vers"), clientId ? v.versCompte : 0.0},
                                        {QStringLiteral("utilise"), clientId ? v.soldeUtilise : 0.0}};
            // No till is passed when the walk-in branch has tested it already; the folio then goes
            // in by the plain insert.
            const int id = insererFolio(c, valeurs, v.caisseId && !clientACreer ? v.caisseId : std::nullopt);

            if (livre) {
                QList<EcritureFolio::VariationStock> sorties;
                for (const LigneVente& l : v.lignes) sorties.append({l.produit.id, l.produit.nom, 0, l.quantite});
                // Too little stock throws here, which also undoes the folio inserted just above.
                // The function supplies the message for the product that falls short.
                EcritureFolio::appliquerStock(c, sorties, [](const QString& nom) {
                    return QStringLiteral("Stock insuffisant pour \"%1\" — un autre utilisateur vient peut-être de "
                                          "vendre le reste. Veuillez rafraîchir et réessayer.").arg(nom);
                });
            }
            // Lines are written for undelivered sales too; the flag tells the two cases apart,
            // while stock and movements are touched for delivered ones only.
            EcritureFolio::insererLignes(c, id, v.lignes, livre);
            if (livre) {
                QList<EcritureFolio::Mouvement> mouvements;
                for (const LigneVente& l : v.lignes)
                    mouvements.append({l.produit.id, QStringLiteral("sortie"), l.quantite, QStringLiteral("Vente"),
                                       EcritureFolio::reference(id)});
                EcritureFolio::insererMouvements(c, mouvements);
            }
            if (clientId) {
                const double variation = EcritureFolio::variationSolde(v.modeEcran, netDu, v.montantRecu,
                                                                       v.soldeUtilise, v.versCompte);
                // The credit used is the credit the account holds now, else nothing is kept.
                EcritureSolde::ajusterSolde(c, EcritureSolde::CompteSolde::client(*clientId), variation,
                                            v.soldeUtilise);
            }
            // `parts` is empty when no money was received, as in a sale wholly on credit, and no
            // payment row is written then.
            if (parts) EcritureFolio::insererPaiements(c, id, total, *parts);
            // The note needs the folio's id for its reason and its link, hence its place after the
            // insert. A failed note throws, so the sale is undone with it.
            if (!clientId && v.avoirTropPercu > 0 &&
                !AvoirsService::insererAvoir(c, v.caisseId, v.avoirClientNom, v.utilisateurId, motifTropPercu(id),
                                             v.avoirTropPercu, {}, id))
                throw Erreur(QStringLiteral("Avoir de trop perçu non créé"));
            // The last statement holds the account the folio names until the commit: a
            // deletion of that client waits for the sale, or came first and fails it.
            if (clientId) JetonOperation::enregistrerPourClient(c, *jeton, id, *clientId);
            else JetonOperation::enregistrer(c, *jeton, id);
            // The caller gets this id only once the transaction has committed.
            return id;
        });
    } catch (const CaisseVerrouilleeException&) {
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, "saveVente", e.message());
        // An error without wording for the user falls through to the final return, so the caller
        // gets none and the cause is only in the log.
        if (e.messagePourUtilisateur()) throw;
    } catch (const StockInsuffisantException& e) {
        journaliser(source, "saveVente", e.message());
        throw;
    } catch (const std::exception& e) {
        journaliser(source, "saveVente", messageErreur(e));
    }
    return std::nullopt;
}
