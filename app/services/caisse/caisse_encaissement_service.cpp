/*
 * Serves the cash desk's queue of pending sales: lists the folios in status 'en_attente', lets one
 * user hold a folio for a while, then collects its payment or hands it back. Two mechanisms work
 * side by side. The soft lock (verrouillee_par, verrouillee_depuis) is taken by selectionner and
 * dropped by deselectionner; the collection does not look at it. What decides a collection is its
 * claim, an UPDATE from 'en_attente' to 'ferme', made in the same transaction as the stock,
 * balance, payment and credit note writes, so that a failure among them leaves the sale pending.
 */
#include "services/caisse/caisse_encaissement_service.h"

#include "core/utils/montant.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/vente/avoirs_service.h"
#include "services/caisse/caisse_service.h"
#include "services/clients/clients_service.h"
#include "services/clients/ecriture_folio.h"
#include "services/base/jeton_operation.h"
#include "services/vente/vente_service.h"

#include <algorithm>

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;
using AidesDonnees::proteger;

constexpr const char* source = "CaisseEncaissementService";

// A folio's soft lock is live while taken less than 10 minutes ago by the server's clock.
const QString verrouVivant =
    QStringLiteral("(f.verrouillee_par IS NOT NULL AND f.verrouillee_depuis IS NOT NULL "
                   "AND f.verrouillee_depuis >= NOW() - INTERVAL %1 MINUTE)")
        .arg(CaisseEncaissementService::dureeVerrouMinutes);

// The refusal shape of selectionner: "success" false with a text for the screen. A success carries
// no "message".
QVariantMap echec(const QString& message)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

const QString messageLivraison = QStringLiteral("Stock insuffisant pour finaliser la livraison de cette vente.");

// Brings the folio's lines to the new delivery status, with their stock and movements.
// The lines are read locked: the correction follows the delivered quantities as they are
// now, not as an earlier statement of the transaction saw them.
void corrigerLivraison(ConnexionSql& c, int folioId, bool versLivre)
{
    const ResultatSql r = c.execute(QStringLiteral("SELECT boisson_id, description, quantite, qte_livree "
                                                   "FROM folio_lignes WHERE folio_id = :id ORDER BY id FOR UPDATE"),
                                    {{QStringLiteral("id"), folioId}});
    QList<EcritureFolio::VariationStock> variations;
    QList<EcritureFolio::Mouvement> mouvements;
    const QString reference = EcritureFolio::reference(folioId);
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        const int produit = l.entier(QStringLiteral("boisson_id"));
        const double quantite = l.decimal(QStringLiteral("quantite"));
        const double livree = l.decimal(QStringLiteral("qte_livree"));
        // Only what is still missing leaves the stock: 5 ordered with 2 delivered gives a "sortie"
        // of 3, and the UPDATE below then sets qte_livree to 5. A line already delivered in full
        // is passed over, or its goods would leave twice.
        if (versLivre && quantite > livree) {
            const double reste = quantite - livree;
            variations.append({produit, l.texte(QStringLiteral("description")), 0, reste});
            mouvements.append({produit, QStringLiteral("sortie"), reste,
                               QStringLiteral("Correction caisse (passage à Livré)"), reference});
        } else if (!versLivre && livree > 0) {
            // The way back returns what was delivered, not what was ordered: 5 ordered with 2
            // delivered gives an "entree" of 2. The two quantities are 2 then 0 here, where the
            // delivery above gives 0 then 3.
            variations.append({produit, l.texte(QStringLiteral("description")), livree, 0});
            mouvements.append({produit, QStringLiteral("entree"), livree,
                               QStringLiteral("Correction caisse (passage à Non livré)"), reference});
        }
    }
    // With no line to correct, neither stock nor lines nor movements are written; the caller still
    // stores the new status on the folio.
    if (variations.isEmpty()) return;
    // The callback ignores its argument, so a shortage gives the same delivery message whichever
    // product is short.
    EcritureFolio::appliquerStock(c, variations, [](const QString&) { return messageLivraison; });
    // Each WHERE repeats the test of the loop above, on rows locked since the read, so the lines
    // changed are those whose stock has just moved.
    c.execute(versLivre ? QStringLiteral("UPDATE folio_lignes SET qte_livree = quantite "
                                         "WHERE folio_id = :id AND quantite > qte_livree")
                        : QStringLiteral("UPDATE folio_lignes SET qte_livree = 0 WHERE folio_id = :id AND qte_livree > 0"),
              {{QStringLiteral("id"), folioId}});
    EcritureFolio::insererMouvements(c, mouvements);
}

} // namespace

CaisseEncaissementService::CaisseEncaissementService(DatabaseService& db) : db_(db), _posteService(db) {}

QList<VenteAEncaisser> CaisseEncaissementService::getVentesEnAttente(std::optional<int> caisseId,
                                                                     const QString& routage)
{
    // A failed read throws out of lire, so an empty list means that no sale is waiting.
    return AidesDonnees::lire(source, "getVentesEnAttente", [&] {
        // Only the routing "choisie" filters by desk; with another value every pending sale is
        // listed. A folio without caisse_cible_id stays visible to every desk, otherwise none
        // would find it. Under "choisie" without a caisseId, the comparison with NULL matches
        // nothing and only those untargeted folios remain.
        const bool choisie = routage == QStringLiteral("choisie");
        // The CASE hides a holder whose lock has run out: the columns may still name someone after
        // 10 minutes, but the list shows the folio as free, just as selectionner treats it.
        const QString sql =
            QStringLiteral("SELECT f.id, f.created_at, f.client_id, f.montant_total, f.statut_livraison, "
                           "COALESCE(c.nom, f.client_nom_cache, 'Client de passage') AS client_nom, "
                           "COALESCE(f.client_tel_cache, '') AS client_tel, p.nom AS poste_nom, "
                           "(SELECT COUNT(*) FROM folio_lignes l WHERE l.folio_id = f.id) AS nb_lignes, "
                           "CASE WHEN %1 THEN f.verrouillee_par END AS verrouillee_par, "
                           "CASE WHEN %1 THEN u.nom END AS verrouillee_par_nom "
                           "FROM folios f "
                           "LEFT JOIN clients c ON c.id = f.client_id "
                           "LEFT JOIN postes_travail p ON p.id = f.poste_id "
                           "LEFT JOIN utilisateurs u ON u.id = f.verrouillee_par "
                           "WHERE f.statut = 'en_attente'%2 "
                           "ORDER BY f.created_at, f.id")
                .arg(verrouVivant,
                     choisie ? QStringLiteral(" AND (f.caisse_cible_id = :caisse OR f.caisse_cible_id IS NULL)")
                             : QString());
        ParametresSql params;
        // Bound only when the text holds :caisse, which the unfiltered query does not.
        if (choisie) params.insert(QStringLiteral("caisse"), entierOuNul(caisseId));
        QList<VenteAEncaisser> ventes;
        for (const LigneSql& ligne : db_.query(sql, params).rows) ventes.append(VenteAEncaisser::fromJson(ligne));
        return ventes;
    });
}

QVariantMap CaisseEncaissementService::selectionner(int folioId, int utilisateurId)
{
    return proteger(source, "selectionner", echec(QStringLiteral("Erreur lors de la sélection.")), [&] {
        const ParametresSql params{{QStringLiteral("id"), folioId}, {QStringLiteral("user"), utilisateurId}};
        // Test and take are one statement, so two users cannot both find the folio free. The
        // holder may select again, which restarts the 10 minutes; anyone else must wait for the
        // lock to run out. NOT works on a folio never locked because the IS NOT NULL tests make
        // the condition false there; a bare date comparison would give NULL, and NOT NULL would
        // match no row.
        const ResultatSql pris = db_.query(
            QStringLiteral("UPDATE folios f FORCE INDEX (PRIMARY) "
                           "SET f.verrouillee_par = :user, f.verrouillee_depuis = NOW() "
                           "WHERE f.id = :id AND f.statut = 'en_attente' "
                           "AND (f.verrouillee_par = :user OR NOT %1)").arg(verrouVivant),
            params);
        if (pris.affectedRows > 0) return QVariantMap{{QStringLiteral("success"), true}};

        // Reached when the take matched nothing; this read only finds the reason. The order of the
        // tests matters: a missing row first, then a status that has moved on, and only for a
        // folio still pending the name of its holder.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT f.statut, (SELECT u.nom FROM utilisateurs u WHERE u.id = f.verrouillee_par) AS nom "
                           "FROM folios f WHERE f.id = :id"),
            {{QStringLiteral("id"), folioId}});
        if (r.rows.isEmpty()) return echec(QStringLiteral("Cette vente n'existe plus."));
        const LigneSql& ligne = r.rows.first();
        if (ligne.texte(QStringLiteral("statut")) != QStringLiteral("en_attente"))
            return echec(QStringLiteral("Cette vente vient d'être traitée (encaissée, renvoyée ou annulée)."));
        return echec(QStringLiteral("Cette vente est en cours de traitement par %1.")
                         .arg(ligne.texte(QStringLiteral("nom"), QStringLiteral("un collègue"))));
    }, AidesDonnees::IssueInconnue::absorber);
}

void CaisseEncaissementService::deselectionner(int folioId, int utilisateurId)
{
    proteger(source, "deselectionner", [&] {
        // The test on verrouillee_par protects a successor: if A's lock ran out and B took the
        // folio, A's late release matches no row and B keeps it.
        db_.query(QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) "
                                 "SET verrouillee_par = NULL, verrouillee_depuis = NULL "
                                 "WHERE id = :id AND verrouillee_par = :user"),
                  {{QStringLiteral("id"), folioId}, {QStringLiteral("user"), utilisateurId}});
    }, AidesDonnees::IssueInconnue::absorber);
}

QList<LigneVente> CaisseEncaissementService::getLignesVente(int folioId)
{
    return _posteService.getLignesVente(folioId);
}

bool CaisseEncaissementService::annuler(int folioId) { return _posteService.annulerVenteEnAttente(folioId); }

bool CaisseEncaissementService::renvoyerAuVendeur(int folioId) { return _posteService.reprendreVente(folioId); }

// The collection for callers that need only the folio id. The credit note is dropped from the
// answer, though it stays recorded, and the exceptions of encaisserAvecAvoir pass through.
std::optional<int> CaisseEncaissementService::encaisser(const DonneesEncaissement& e)
{
    if (const std::optional<ResultatEncaissement> r = encaisserAvecAvoir(e)) return r->folioId;
    return std::nullopt;
}

std::optional<CaisseEncaissementService::ResultatEncaissement>
CaisseEncaissementService::encaisserAvecAvoir(const DonneesEncaissement& e)
{
    // A collection without cash desk would escape the till's figures and its closing lock.
    if (!e.caisseId) {
        journaliser(source, "encaisser", QStringLiteral("encaissement sans caisse refusé"));
        return std::nullopt;
    }
    // An unknown status must stop here: further down, whatever differs from the stored status and
    // is not "livre" is handled as a return to stock, and the text would be written on the folio.
    // No value at all keeps the stored status.
    if (e.statutLivraisonCorrige && *e.statutLivraisonCorrige != QStringLiteral("livre")
        && *e.statutLivraisonCorrige != QStringLiteral("non_livre")) {
        journaliser(source, "encaisser", QStringLiteral("statut de livraison inconnu : %1").arg(*e.statutLivraisonCorrige));
        return std::nullopt;
    }
    // The fields are tested as entered, before the credit mode sets versCompte aside, so a refused
    // versCompte stops a credit sale too.
    if (const auto refus = EcritureFolio::refusMontants({{QStringLiteral("carte"), e.montantCarte},
                                                         {QStringLiteral("espèces"), e.montantEspeces},
                                                         {QStringLiteral("mobile"), e.montantMobile},
                                                         {QStringLiteral("montant reçu"), e.montantRecu},
                                                         {QStringLiteral("remise"), e.remise},
                                                         {QStringLiteral("solde utilisé"), e.soldeUtilise},
                                                         {QStringLiteral("versement sur compte"), e.versCompte}})) {
        journaliser(source, "encaisser", *refus);
        return std::nullopt;
    }
    // A name that names nobody would gather every such sale on one shared account.
    if (e.clientPassage && Client::nomPassageAnonyme(e.clientPassage->nom)) {
        journaliser(source, "encaisser", QStringLiteral("client de passage sans nom refusé"));
        return std::nullopt;
    }
    const bool credit = e.modeEcran == QStringLiteral("credit");
    // In credit mode nothing is put aside, whatever the field held before the mode changed.
    const double versCompte = credit ? 0.0 : e.versCompte;
    // A negative amount would pass the ceiling tested in the transaction, which only looks for too
    // much.
    if (versCompte < 0) {
        journaliser(source, "encaisser", QStringLiteral("montant mis en compte négatif"));
        return std::nullopt;
    }
    // The token is what lets a second call recognise a collection already recorded, so nothing
    // starts without one.
    const std::optional<QString> jeton = JetonOperation::pour(e.jeton, "encaisser");
    if (!jeton) return std::nullopt;
    const QString mode = EcritureFolio::modePaiementStocke(e.modeEcran, e.montantCarte, e.montantEspeces,
                                                           e.montantMobile);
    try {
        std::optional<ResultatEncaissement> resultat =
            db_.transaction([&](ConnexionSql& c) -> std::optional<ResultatEncaissement> {
            // A retry of a collection already recorded gets its folio back, whatever the
            // till and the stock say now, with the credit note it made.
            if (const std::optional<int> dejaEncaisse =
                    JetonOperation::reserver(c, *jeton, JetonOperation::encaissement)) {
                ResultatEncaissement r{*dejaEncaisse, std::nullopt, std::nullopt};
                // The stored result holds only the folio id, so the credit note is found again
                // through its folio_id; the note itself is read after the transaction, as for a
                // first collection.
                const ResultatSql avoir =
                    c.execute(QStringLiteral("SELECT id FROM avoirs WHERE folio_id = :folio ORDER BY id LIMIT 1"),
                              {{QStringLiteral("folio"), *dejaEncaisse}});
                if (!avoir.rows.isEmpty()) r.avoirId = LectureLigne(avoir.rows.first()).entier(QStringLiteral("id"));
                return r;
            }
            CaisseService::exigerCaisseLibre(c, e.caisseId);

            // The claim: of two desks (or a desk and the seller) acting at once, only the
            // first finds the folio pending. By its key, as every status change (see
            // VentePosteService::reprendreVente).
            const ResultatSql claim = c.execute(
                QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) SET statut = 'ferme' "
                               "WHERE id = :id AND statut = 'en_attente'"),
                {{QStringLiteral("id"), e.folioId}});
            // Taken by another desk: nothing is recorded, not even the token.
            if (claim.affectedRows == 0) throw RienAEnregistrer(QStringLiteral("vente déjà encaissée"));

            // The claim's UPDATE holds this row until the transaction ends, so the client, total
            // and delivery status read here cannot change before the final write.
            const ResultatSql lu = c.execute(
                QStringLiteral("SELECT client_id, montant_total, statut_livraison FROM folios WHERE id = :id"),
                {{QStringLiteral("id"), e.folioId}});
            if (lu.rows.isEmpty()) throw Erreur(QStringLiteral("Vente introuvable"));
            const LectureLigne folio(lu.rows.first());
            // The client is chosen in this order: the one on the folio, then e.clientId, then the
            // walk-in found or created by name and phone. With client 12 on the folio and 30 in
            // e.clientId, 12 is used. The walk-in is looked up only when both others are missing,
            // on the transaction's own connection, so a later failure leaves no new client behind.
            std::optional<int> clientChoisi = e.clientId;
            if (!folio.entierOptionnel(QStringLiteral("client_id")) && !clientChoisi && e.clientPassage)
                clientChoisi =
                    ClientsService::trouverOuCreerClient(c, e.clientPassage->nom, e.clientPassage->telephone).id;
            const std::optional<int> client = folio.entierOptionnel(QStringLiteral("client_id")).has_value()
                                                  ? folio.entierOptionnel(QStringLiteral("client_id"))
                                                  : clientChoisi;
            // A debt needs an account to sit on. The throw also undoes the claim, and the caller
            // gets none.
            if (credit && !client) throw Erreur(QStringLiteral("Encaissement à crédit sans compte client refusé"));
            const QString statutStocke = folio.texte(QStringLiteral("statut_livraison"), QStringLiteral("livre"));
            const QString statutNouveau = e.statutLivraisonCorrige.value_or(statutStocke);

            const double total = EcritureFolio::totalApresRemise(folio.decimal(QStringLiteral("montant_total")), e.remise);
            const double netDu = EcritureFolio::netDu(total, e.soldeUtilise);
            // With nothing received there is no split, hence no payment row: a sale left wholly on
            // credit records none.
            const std::optional<RepartitionNette> parts =
                e.montantRecu > 0 ? std::optional(VenteService::repartitionNette(e.montantCarte, e.montantEspeces,
                                                                                 e.montantMobile, e.montantRecu, netDu))
                                  : std::nullopt;
            // What is put aside comes out of the money received beyond the net due.
            const double tropPercu = std::max(0.0, e.montantRecu - netDu);
            // With a net due of 70 and 100 received, the surplus is 30: putting 30 aside passes,
            // 30.01 still passes thanks to the one-cent tolerance, 30.02 is refused. When less
            // than the net due was received the surplus is 0, not negative.
            if (Montant(versCompte) > Montant(tropPercu) + unCentime)
                throw Erreur(QStringLiteral("Le montant mis en compte dépasse le trop-perçu"));

            // Stock moves only when the status really changes; confirming the stored one must not
            // take the goods out again.
            if (statutNouveau != statutStocke)
                corrigerLivraison(c, e.folioId, statutNouveau == QStringLiteral("livre"));
            if (client) {
                const double variation = EcritureFolio::variationSolde(e.modeEcran, netDu, e.montantRecu,
                                                                       e.soldeUtilise, versCompte);
                // The credit used is the credit the account holds now, else nothing is kept.
                EcritureFolio::ajusterSolde(c, EcritureFolio::CompteSolde::client(*client), variation,
                                            e.soldeUtilise);
            }
            if (parts) EcritureFolio::insererPaiements(c, e.folioId, total, *parts);

            // montant_paye keeps the whole sum received, surplus included. COALESCE leaves a
            // client already on the folio in place. Without a client, vers_compte stays 0, since
            // the amount put aside goes to a credit note and not to an account.
            c.execute(QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) "
                                     "SET statut = 'ferme', caisse_id = :caisse, montant_paye = :paye, "
                                     "mode_paiement = :mode, statut_livraison = :livraison, montant_total = :total, "
                                     "remise = :remise, vers_compte = :vers, solde_utilise = :utilise, "
                                     "client_id = COALESCE(client_id, :client), date_fermeture = NOW(), "
                                     "date_encaissement = NOW() WHERE id = :id"),
                      {{QStringLiteral("caisse"), entierOuNul(e.caisseId)},
                       {QStringLiteral("paye"), e.montantRecu},
                       {QStringLiteral("mode"), mode},
                       {QStringLiteral("livraison"), statutNouveau},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("remise"), e.remise},
                       {QStringLiteral("vers"), client ? versCompte : 0.0},
                       {QStringLiteral("utilise"), client ? e.soldeUtilise : 0.0},
                       {QStringLiteral("client"), entierOuNul(clientChoisi)},
                       {QStringLiteral("id"), e.folioId}});
            ResultatEncaissement r{e.folioId, std::nullopt, std::nullopt};
            // A walk-in client's overpayment put aside becomes a credit note, in this very
            // transaction: the collection is never recorded without it.
            if (!client && versCompte > 0)
                r.avoirId = AvoirsService::insererAvoir(c, e.caisseId, e.clientNom, e.createurId,
                                                        VenteService::motifTropPercu(e.folioId), versCompte, {},
                                                        e.folioId);
            // A client the collection writes on the folio is held to the commit (a deletion
            // waits, or fails this); one the folio named already was held by its send.
            if (clientChoisi && !folio.entierOptionnel(QStringLiteral("client_id")))
                JetonOperation::enregistrerPourClient(c, *jeton, e.folioId, *clientChoisi);
            else
                JetonOperation::enregistrer(c, *jeton, e.folioId);
            return r;
        });
        // Done outside the transaction, so a failed read cannot undo the collection. A retry
        // passes here too and gets the same note back.
        if (resultat && resultat->avoirId) {
            // Recorded: a credit note that cannot be read back leaves only its ticket out.
            try {
                resultat->avoir = AvoirsService(db_).getAvoirById(*resultat->avoirId);
            } catch (const std::exception&) {
            }
        }
        // The handlers below split failures in two. A locked till, a stock shortage and a database
        // error worded for the user are thrown on, so that the screen can show them; the others
        // are logged and end in none. The std::exception handler has to stay last, or it would
        // swallow those meant for the caller.
        return resultat;
    } catch (const CaisseVerrouilleeException&) {
        throw;
    } catch (const RienAEnregistrer& ex) {
        journaliser(source, "encaisser", ex.message());
    } catch (const ErreurBd& ex) {
        journaliser(source, "encaisser", ex.message());
        // A database error without a text for the user falls through to the none below, with its
        // message only in the log.
        if (ex.messagePourUtilisateur()) throw;
    } catch (const StockInsuffisantException& ex) {
        journaliser(source, "encaisser", ex.message());
        throw;
    } catch (const std::exception& ex) {
        journaliser(source, "encaisser", messageErreur(ex));
    }
    return std::nullopt;
}
