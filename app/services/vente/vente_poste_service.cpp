/*
 * Sends the sales of a sales post as folios that wait for a desk, and lets the post list, take
 * back, resend or cancel them. A folio starts as "en_attente", becomes "renvoyee" when taken back,
 * returns to "en_attente" when resent, and ends here as "annule". Delivered goods leave the stock
 * at the send, so a resend or a cancellation first reads what was delivered and gives it back.
 * Each write runs in one transaction, and its status test sits in the UPDATE itself, so that two
 * computers cannot both win the same change. Sends and resends carry an operation token that makes
 * a retry harmless.
 */
#include "services/vente/vente_poste_service.h"

#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/base/jeton_operation.h"
#include "services/vente/vente_service.h"

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;
using AidesDonnees::IssueInconnue;
using AidesDonnees::proteger;
// An empty text is stored as NULL.
using AidesDonnees::texteOuNul;

constexpr const char* source = "VentePosteService";

// Reasons written on the stock movements. A resend uses two of them: its returns carry the
// modification reason, its new outputs the ordinary sale reason.
const QString motifVente = QStringLiteral("Vente (poste, en attente)");
const QString motifModification = QStringLiteral("Modification vente (poste)");
const QString motifAnnulation = QStringLiteral("Annulation vente (poste)");

QString messageStockPoste(const QString& nom)
{
    return QStringLiteral("Stock insuffisant pour \"%1\" — un autre poste vient peut-être de vendre le reste. "
                          "Veuillez réessayer.").arg(nom);
}

// The delivered quantities of a folio's lines, in line order, read locked: a delivery
// recorded meanwhile on another computer is counted, never given back from an older view.
QList<EcritureFolio::VariationStock> quantitesLivrees(ConnexionSql& c, int folioId)
{
    // In each entry the third value is the quantity to give back and the fourth the quantity to
    // take; here only the former is filled. Undelivered lines are left out by the query, so an
    // undelivered folio gives an empty list.
    QList<EcritureFolio::VariationStock> rendus;
    const ResultatSql r = c.execute(QStringLiteral("SELECT boisson_id, description, qte_livree FROM folio_lignes "
                                                   "WHERE folio_id = :id AND qte_livree > 0 ORDER BY id FOR UPDATE"),
                                    {{QStringLiteral("id"), folioId}});
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        rendus.append({l.entier(QStringLiteral("boisson_id")), l.texte(QStringLiteral("description")),
                       l.decimal(QStringLiteral("qte_livree")), 0});
    }
    return rendus;
}

// The folio's status as last committed; empty when it does not exist.
QString statutFolio(ConnexionSql& c, int folioId)
{
    const ResultatSql r =
        c.execute(QStringLiteral("SELECT statut FROM folios WHERE id = :id"), {{QStringLiteral("id"), folioId}});
    // An empty text equals none of the statuses the callers compare with, so a missing folio is
    // treated as not done rather than as already done.
    return r.rows.isEmpty() ? QString() : LectureLigne(r.rows.first()).texte(QStringLiteral("statut"));
}

// Checked before any write because the code further on only tests for "livre": a misspelt status
// would otherwise pass as undelivered and take nothing from the stock.
bool statutLivraisonValide(const QString& statut)
{
    return statut == QStringLiteral("livre") || statut == QStringLiteral("non_livre");
}

// Why a cart cannot be sent, or none.
std::optional<QString> refusPanier(const QList<LigneVente>& lignes, const QString& statutLivraison)
{
    // The text returned is for the log. Callers turn away an empty cart before coming here,
    // without logging it.
    if (const auto refus = EcritureFolio::refusLignes(lignes)) return refus;
    if (!statutLivraisonValide(statutLivraison))
        return QStringLiteral("statut de livraison inconnu : %1").arg(statutLivraison);
    return std::nullopt;
}

} // namespace

VentePosteService::VentePosteService(DatabaseService& db) : db_(db) {}

QList<StockProduit> VentePosteService::getProduits() { return VenteService(db_).getProduits(); }

// Shared by the first send, which has nothing to give back, and the resend, which passes the
// quantities delivered before. It must run inside the caller's transaction: an exception from one
// of its steps has to undo the others, along with the folio header.
void VentePosteService::_inserationLignesEtStock(ConnexionSql& c, int folioId, const QList<LigneVente>& lignes,
                                                 const QString& statutLivraison,
                                                 const QList<EcritureFolio::VariationStock>& rendus)
{
    const bool livre = statutLivraison == QStringLiteral("livre");
    // Returns and outputs go to the stock in a single call. A product delivered as 5 and resent as
    // 3 appears twice, 5 to give back and 3 to take, a net gain of 2.
    QList<EcritureFolio::VariationStock> variations = rendus;
    // Only the outputs depend on the delivery status. A folio resent as "non_livre" after a
    // delivery still gives its old quantities back and takes none.
    if (livre)
        for (const LigneVente& l : lignes) variations.append({l.produit.id, l.produit.nom, 0, l.quantite});
    EcritureFolio::appliquerStock(c, variations, messageStockPoste);

    // The same flag that decided the stock outputs goes with the lines, so that the lines and the
    // stock agree when `quantitesLivrees` is asked for them later.
    EcritureFolio::insererLignes(c, folioId, lignes, livre);

    QList<EcritureFolio::Mouvement> mouvements;
    const QString reference = EcritureFolio::reference(folioId);
    // Movements keep the full quantities, not the difference: 5 given back and 3 taken make an
    // entry of 5 and an output of 3, under the same folio reference.
    for (const EcritureFolio::VariationStock& r : rendus)
        mouvements.append({r.boissonId, QStringLiteral("entree"), r.rendre, motifModification, reference});
    if (livre)
        for (const LigneVente& l : lignes)
            mouvements.append({l.produit.id, QStringLiteral("sortie"), l.quantite, motifVente, reference});
    EcritureFolio::insererMouvements(c, mouvements);
}

// Answers the folio's id, or none when the cart or token is refused or the write failed without a
// message meant for the user. A stock shortage and errors that do carry such a message are thrown,
// so callers must handle both ways.
std::optional<int> VentePosteService::creerVenteEnAttente(const DonneesVenteEnAttente& v)
{
    if (v.lignes.isEmpty()) return std::nullopt;
    if (const auto refus = refusPanier(v.lignes, v.statutLivraison)) {
        journaliser(source, "creerVenteEnAttente", *refus);
        return std::nullopt;
    }
    const std::optional<QString> jeton = JetonOperation::pour(v.jeton, "creerVenteEnAttente");
    // A refused token stops the send before the database is touched.
    if (!jeton) return std::nullopt;
    // Computed from the lines being sent, so the header total and the rows inserted come from the
    // same cart.
    const double total = EcritureFolio::totalBrut(v.lignes);
    try {
        return db_.transaction([&](ConnexionSql& c) -> int {
            // A retry of a send already recorded gets its folio back, whatever the stock says now.
            if (const std::optional<int> dejaEnvoyee = JetonOperation::reserver(c, *jeton, jetonEnvoi))
                return *dejaEnvoyee;
            // The client's name and phone are copied into the folio beside the id. The list of
            // waiting sales falls back on that name when the client row can no longer be joined.
            const ResultatSql folio = c.execute(
                QStringLiteral("INSERT INTO folios (client_id, client_nom_cache, client_tel_cache, cree_par, poste_id, "
                               "caisse_cible_id, statut, montant_total, statut_livraison) "
                               "VALUES (:client, :nom, :tel, :user, :poste, :cible, 'en_attente', :total, :livraison)"),
                {{QStringLiteral("client"), entierOuNul(v.clientId)},
                 {QStringLiteral("nom"), texteOuNul(v.clientNom)},
                 {QStringLiteral("tel"), texteOuNul(v.clientTel)},
                 {QStringLiteral("user"), entierOuNul(v.utilisateurId)},
                 {QStringLiteral("poste"), v.posteId},
                 {QStringLiteral("cible"), entierOuNul(v.caisseCibleId)},
                 {QStringLiteral("total"), total},
                 {QStringLiteral("livraison"), v.statutLivraison}});
            const int id = int(folio.lastInsertID);
            // Without a generated key the lines would have no folio to belong to. Throwing, rather
            // than returning, also undoes the token reservation, so the same token can be tried
            // again.
            if (id == 0) throw Erreur(QStringLiteral("Folio non créé"));
            _inserationLignesEtStock(c, id, v.lignes, v.statutLivraison);
            // The client the folio names is held to the commit (a deletion waits, or fails the send).
            if (v.clientId) JetonOperation::enregistrerPourClient(c, *jeton, id, *v.clientId);
            else JetonOperation::enregistrer(c, *jeton, id);
            return id;
        });
    } catch (const StockInsuffisantException& e) {
        journaliser(source, "creerVenteEnAttente", e.message());
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, "creerVenteEnAttente", e.message());
        // Other database errors end here in the log and the method answers none, like the general
        // failures below.
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "creerVenteEnAttente", messageErreur(e));
    }
    return std::nullopt;
}

QList<VenteEnAttente> VentePosteService::getVentesEnAttentePoste(int posteId)
{
    return AidesDonnees::lire(source, "getVentesEnAttentePoste", [&] {
        // The name shown is the client's current one, then the copy kept in the folio, then
        // "Client de passage". The LEFT JOIN keeps sales without a client in the list, and
        // counting lines in a subquery keeps one row per folio. The id settles the order of folios
        // created at the same time.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT f.id, f.created_at, f.montant_total, f.statut, f.statut_livraison, "
                           "COALESCE(c.nom, f.client_nom_cache, 'Client de passage') AS client_nom, "
                           "(SELECT COUNT(*) FROM folio_lignes l WHERE l.folio_id = f.id) AS nb_lignes "
                           "FROM folios f LEFT JOIN clients c ON c.id = f.client_id "
                           "WHERE f.poste_id = :poste AND f.statut IN ('en_attente', 'renvoyee') "
                           "ORDER BY f.created_at DESC, f.id DESC"),
            {{QStringLiteral("poste"), posteId}});
        QList<VenteEnAttente> ventes;
        for (const LigneSql& ligne : r.rows) ventes.append(VenteEnAttente::fromJson(ligne));
        return ventes;
    });
}

// None means that the folio does not exist. The status is not tested, so a folio already cancelled
// can be read as well.
std::optional<VenteEnAttenteDetail> VentePosteService::getDetailVente(int folioId)
{
    return AidesDonnees::lire(source, "getDetailVente", [&]() -> std::optional<VenteEnAttenteDetail> {
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT client_id, client_nom_cache, client_tel_cache, statut_livraison "
                           "FROM folios WHERE id = :id"),
            {{QStringLiteral("id"), folioId}});
        if (r.rows.isEmpty()) return std::nullopt;
        const LectureLigne l(r.rows.first());
        VenteEnAttenteDetail detail;
        detail.id = folioId;
        // Kept optional so that a sale without a client is not mistaken for one whose client has
        // id 0.
        detail.client_id = l.entierOptionnel(QStringLiteral("client_id"));
        detail.client_nom_cache = l.texte(QStringLiteral("client_nom_cache"));
        detail.client_tel_cache = l.texte(QStringLiteral("client_tel_cache"));
        detail.statut_livraison = l.texte(QStringLiteral("statut_livraison"), QStringLiteral("livre"));
        detail.lignes = getLignesVente(folioId);
        return detail;
    });
}

QList<LigneVente> VentePosteService::getLignesVente(int folioId)
{
    return AidesDonnees::lire(source, "getLignesVente", [&] {
        // The line's columns get the "ligne_" prefix because `t.*` brings the product's own
        // columns into the same row, and equal names would hide one another. The LEFT JOIN keeps
        // lines whose product no longer exists; ordering by line id restores the cart order.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT l.boisson_id AS ligne_boisson_id, l.description AS ligne_description, "
                           "l.quantite AS ligne_quantite, l.prix_unitaire AS ligne_prix_unitaire, l.montant AS ligne_montant, "
                           "l.vente_en_lot AS ligne_vente_en_lot, t.* "
                           "FROM folio_lignes l LEFT JOIN tarifs t ON t.id = l.boisson_id "
                           "WHERE l.folio_id = :id ORDER BY l.id"),
            {{QStringLiteral("id"), folioId}});
        QList<LigneVente> lignes;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            LigneVente lv;
            lv.produit = StockProduit::fromJson(ligne);
            // When the join found no product, its columns are NULL, the id included. The id and
            // description saved with the line then stand in, so the cart still shows what was
            // sold.
            if (ligne.estNul(QStringLiteral("id"))) { // the product row was deleted
                lv.produit.id = l.entier(QStringLiteral("ligne_boisson_id"));
                lv.produit.nom = l.texte(QStringLiteral("ligne_description"));
            }
            lv.quantite = l.decimal(QStringLiteral("ligne_quantite"));
            // Taken from the folio line, not from the product: an article sold at 500 and now
            // listed at 600 comes back into the cart at 500.
            lv.prixUnitaire = l.decimal(QStringLiteral("ligne_prix_unitaire"));
            lv.venteEnLot = l.drapeau(QStringLiteral("ligne_vente_en_lot"));
            // Hands over the amount saved with the line, so that it does not have to be recomputed
            // from quantity and price.
            lv.retenirMontantStocke(l.decimal(QStringLiteral("ligne_montant")));
            lignes.append(lv);
        }
        return lignes;
    });
}

// A change of a folio's content or status raises its version (`folios.version`), which a
// desk's collection compares under the folio's lock: a desk never collects a folio other
// than the one it shows.
// Status changes find the folio by its key (FORCE INDEX): through the status index the
// server would lock the index entries of every folio in that status first, and a resend
// and a cancellation of the same folio would then wait on each other crosswise.
bool VentePosteService::reprendreVente(int folioId)
{
    // Marks a waiting sale as taken back so that its cart can be edited; its lines and stock stay
    // untouched until `modifierEtRenvoyer` replaces them. Abandoning the edit therefore leaves the
    // delivered quantities out of the stock unless the folio is cancelled.
    return proteger(source, "reprendreVente", false, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            const ParametresSql id{{QStringLiteral("id"), folioId}};
            // The status in the WHERE clause makes the test and the change one step: of two
            // computers taking back the same folio, one changes the row and the other finds 0 rows
            // and goes on to the check below.
            if (c.execute(QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) "
                                         "SET statut = 'renvoyee', version = version + 1 "
                                         "WHERE id = :id AND statut = 'en_attente'"),
                          id)
                    .affectedRows
                > 0)
                return true;
            // Taken back already (a retry after a lost answer, or the desk sent it back): done.
            if (statutFolio(c, folioId) != QStringLiteral("renvoyee")) return false;
            qDebug().noquote() << QStringLiteral("reprendreVente : vente %1 déjà reprise").arg(folioId);
            return true;
        });
    }, IssueInconnue::transmettre);
}

// Replaces the content of a folio taken back earlier and puts it in the queue again under the same
// id. The steps depend on their order: token, header with its status test, old delivered
// quantities, deletion of the old lines, then new stock and lines. Answers and exceptions follow
// the rules of `creerVenteEnAttente`.
std::optional<int> VentePosteService::modifierEtRenvoyer(const DonneesRenvoi& v)
{
    if (v.lignes.isEmpty()) return std::nullopt;
    if (const auto refus = refusPanier(v.lignes, v.statutLivraison)) {
        journaliser(source, "modifierEtRenvoyer", *refus);
        return std::nullopt;
    }
    const std::optional<QString> jeton = JetonOperation::pour(v.jeton, "modifierEtRenvoyer");
    if (!jeton) return std::nullopt;
    try {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<int> {
            // A retry of a resend already recorded gets its folio back: the folio is
            // "en_attente" again by now, so the status test alone would refuse it.
            if (const std::optional<int> dejaRenvoyee = JetonOperation::reserver(c, *jeton, jetonRenvoi))
                return *dejaRenvoyee;
            // The status test and the rewrite of the header are one statement: a desk that
            // cancels the folio at the same moment either comes first (and this changes
            // nothing) or waits for this transaction and cancels the resent folio.
            const ResultatSql entete = c.execute(
                QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) "
                               "SET statut = 'en_attente', client_id = :client, client_nom_cache = :nom, "
                               "client_tel_cache = :tel, montant_total = :total, statut_livraison = :livraison, "
                               "version = version + 1 WHERE id = :id AND statut = 'renvoyee'"),
                {{QStringLiteral("client"), entierOuNul(v.clientId)},
                 {QStringLiteral("nom"), texteOuNul(v.clientNom)},
                 {QStringLiteral("tel"), texteOuNul(v.clientTel)},
                 {QStringLiteral("total"), EcritureFolio::totalBrut(v.lignes)},
                 {QStringLiteral("livraison"), v.statutLivraison},
                 {QStringLiteral("id"), v.folioId}});
            // Not returned any more: the transaction is rolled back, token included.
            if (entete.affectedRows == 0) throw RienAEnregistrer();

            // Has to come before the DELETE, since the delivered quantities exist only in the
            // lines about to go. Reversed, the list would be empty and the old goods would never
            // return to the stock.
            const QList<EcritureFolio::VariationStock> rendus = quantitesLivrees(c, v.folioId);
            c.execute(QStringLiteral("DELETE FROM folio_lignes WHERE folio_id = :id"),
                      {{QStringLiteral("id"), v.folioId}});
            // The old lines are not matched with the new ones: a folio delivered with 6 and resent
            // with 6 still gives back 6 and takes 6, leaving the stock level unchanged but two
            // movements on record.
            _inserationLignesEtStock(c, v.folioId, v.lignes, v.statutLivraison, rendus);
            if (v.clientId) JetonOperation::enregistrerPourClient(c, *jeton, v.folioId, *v.clientId);
            else JetonOperation::enregistrer(c, *jeton, v.folioId);
            return v.folioId;
        });
    } catch (const StockInsuffisantException& e) {
        journaliser(source, "modifierEtRenvoyer", e.message());
        throw;
    } catch (const RienAEnregistrer&) {
        // A folio in another status, or one that does not exist, is an ordinary refusal: it is
        // logged and answered with none, not thrown.
        journaliser(source, "modifierEtRenvoyer", QStringLiteral("folio %1 non renvoyé").arg(v.folioId));
    } catch (const ErreurBd& e) {
        journaliser(source, "modifierEtRenvoyer", e.message());
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "modifierEtRenvoyer", messageErreur(e));
    }
    return std::nullopt;
}

// Ends a sale that is waiting or taken back and returns its delivered goods. It needs no token,
// because the "annule" status itself tells a retry that the work is done.
bool VentePosteService::annulerVenteEnAttente(int folioId)
{
    return proteger(source, "annulerVenteEnAttente", false, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            // Runs before the stock is read, since the changed row stays locked until the commit.
            // A resend at the same moment waits and then no longer finds the folio "renvoyee"; a
            // second cancellation finds no row to change.
            const ResultatSql statut = c.execute(
                QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) SET statut = 'annule' "
                               "WHERE id = :id AND statut IN ('en_attente', 'renvoyee')"),
                {{QStringLiteral("id"), folioId}});
            if (statut.affectedRows == 0) {
                // Cancelled already (a retry after a lost answer, or another computer): done,
                // and its stock came back then.
                if (statutFolio(c, folioId) != QStringLiteral("annule"))
                    throw RienAEnregistrer(QStringLiteral("Vente introuvable ou déjà traitée"));
                qDebug().noquote() << QStringLiteral("annulerVenteEnAttente : vente %1 déjà annulée").arg(folioId);
                // Leaves before the stock steps, otherwise a repeated cancellation would give the
                // same goods back twice.
                return true;
            }

            // The lines themselves stay with the cancelled folio; only their quantities return.
            // For an undelivered sale the list is empty, so there is no quantity to give back and
            // no movement to write.
            const QList<EcritureFolio::VariationStock> rendus = quantitesLivrees(c, folioId);
            EcritureFolio::appliquerStock(c, rendus, messageStockPoste);
            QList<EcritureFolio::Mouvement> mouvements;
            // The prefix sets these entries apart from those of a resend, which also return goods
            // but carry the plain folio reference.
            const QString reference = QStringLiteral("ANNUL-") + EcritureFolio::reference(folioId);
            for (const EcritureFolio::VariationStock& r : rendus)
                mouvements.append({r.boissonId, QStringLiteral("entree"), r.rendre, motifAnnulation, reference});
            EcritureFolio::insererMouvements(c, mouvements);
            return true;
        });
    }, IssueInconnue::transmettre);
}
