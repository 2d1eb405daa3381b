// StockService: the purchase orders, their receptions and their corrections.

#include "services/stock/stock_service.h"

#include "core/utils/montant.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "services/base/jeton_operation.h"
#include "services/stock/stock_service_interne.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace StockServiceInterne;

namespace {

// Order 12 gives "APPRO-12" for what a reception writes and "ANNUL-APPRO-12" for what its
// cancellation writes. The two must stay distinct: detteCommande and modifierCommandeRecue tell a
// reception from its reversal by these texts alone.
QString refAppro(int id) { return QStringLiteral("APPRO-%1").arg(id); }
QString refAnnulation(int id) { return QStringLiteral("ANNUL-APPRO-%1").arg(id); }

// A quantity or an amount typed into an order: finite and not below 0.
bool saisieValide(double valeur) { return std::isfinite(valeur) && valeur >= 0; }

// An expiry date of a line: none when absent or empty; a day text otherwise (throws when
// it is not one).
std::optional<QString> peremptionDe(const std::optional<QString>& date)
{
    // A blank date counts as absent, so a form may send an empty field without touching the
    // product's expiry date.
    if (!date || date->trimmed().isEmpty()) return std::nullopt;
    return exigerJour(date->trimmed());
}

// Column names come from this fixed choice, never from text.
QString colonnePeremption(Colonne colonne)
{
    // The name is spliced into the SQL text with arg(), since a column cannot be a bound
    // parameter; that is why it must come from the enum.
    return colonne == Colonne::magasin ? QStringLiteral("date_peremption_magasin")
                                       : QStringLiteral("date_peremption_boutique");
}
// destinationRecue reads this type back from the journal to learn which stock an order went into,
// so the warehouse text here must stay the one it compares with.
QString typeEntree(Colonne colonne)
{
    return colonne == Colonne::magasin ? QStringLiteral("entree_magasin") : QStringLiteral("entree");
}

// The earliest expiry date wins: the column takes the date when it is empty or later.
void appliquerPeremption(ConnexionSql& c, Colonne colonne, int produitId, const QString& jourPeremption)
{
    // The test sits in the statement itself, so no date has to be read first. A stored expiry on
    // the 10th becomes the 5th when a line brings the 5th, and stays on the 10th when a line
    // brings the 20th.
    c.execute(QStringLiteral("UPDATE tarifs SET %1 = :d WHERE id = :id AND (%1 IS NULL OR %1 > :d)")
                  .arg(colonnePeremption(colonne)),
              {{QStringLiteral("d"), jourPeremption}, {QStringLiteral("id"), produitId}});
}

// The purchase prices of products already locked.
QHash<int, double> prixAchatDe(ConnexionSql& c, const QList<int>& ids)
{
    // Without this return an empty list would produce "IN ()", which MySQL rejects as a syntax
    // error.
    QHash<int, double> prix;
    if (ids.isEmpty()) return prix;
    ParametresSql p;
    const ResultatSql r =
        c.execute(QStringLiteral("SELECT id, prix_achat FROM tarifs WHERE id IN (%1)").arg(marques(ids, p)), p);
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        prix.insert(l.entier(QStringLiteral("id")), l.decimal(QStringLiteral("prix_achat")));
    }
    return prix;
}

// Writes each listed product once, in id order, with the price `prix` holds for it at the end,
// however many lines touched it. Every id must have an entry in `prix`: value() answers 0 for a
// missing key, and that 0 would be written as the purchase price.
void ecrirePrix(ConnexionSql& c, const QHash<int, double>& prix, QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const int id : ids)
        c.execute(QStringLiteral("UPDATE tarifs SET prix_achat = :p WHERE id = :id"),
                  {{QStringLiteral("p"), prix.value(id)}, {QStringLiteral("id"), id}});
}

// Locks the supplier's row; throws when it does not exist.
void verrouillerFournisseur(ConnexionSql& c, int fournisseurId)
{
    // The row stays locked until the transaction ends, which keeps the balance still while an
    // entry is added. Callers come here after locking the products' rows; taking the supplier
    // first in one of them could deadlock with the others.
    const ResultatSql r = c.execute(QStringLiteral("SELECT id FROM fournisseurs WHERE id = :id FOR UPDATE"),
                                    {{QStringLiteral("id"), fournisseurId}});
    if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Fournisseur introuvable (%1).").arg(fournisseurId));
}

// A received order's row, locked: none when it is missing or not received.
struct CommandeRecue {
    // None when the order's column is null: the order can still move stock and prices, but no
    // supplier entry is written for it.
    std::optional<int> fournisseurId;
    // The total stored before the operation; modifierCommandeRecue measures the change of the debt
    // from it.
    double total = 0;
};
// The lock is taken by the same statement that reads the status. Of two stations cancelling one
// order, the second waits, then reads 'annule' and gets none, so the goods are not taken back
// twice.
std::optional<CommandeRecue> verrouillerCommandeRecue(ConnexionSql& c, int approId)
{
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT fournisseur_id, montant_total, statut FROM approvisionnements WHERE id = :id FOR UPDATE"),
        {{QStringLiteral("id"), approId}});
    if (r.rows.isEmpty()) return std::nullopt;
    const LectureLigne l(r.rows.first());
    const QString statut = l.texte(QStringLiteral("statut"));
    // 'partiel' counts as received, as it does in recevoirAppro and annulerAppro; the three tests
    // must agree on what received means.
    if (statut != QLatin1String("recu") && statut != QLatin1String("partiel")) return std::nullopt;
    return CommandeRecue{l.entierOptionnel(QStringLiteral("fournisseur_id")), l.decimal(QStringLiteral("montant_total"))};
}

// Where the current reception of an order went: the type of its newest entry movement.
Colonne destinationRecue(ConnexionSql& c, int approId)
{
    // An order received, cancelled, resumed and received again keeps its older entries under the
    // same reference, hence the newest row: shop the first time and warehouse the second answers
    // warehouse. Reversal rows carry the other reference and are not seen here. Without an entry
    // row the answer is the shop.
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT type_mouvement FROM mouvements_stock WHERE reference = :r ORDER BY id DESC LIMIT 1"),
        {{QStringLiteral("r"), refAppro(approId)}});
    return !r.rows.isEmpty() && r.rows.first().texte(QStringLiteral("type_mouvement")) == QLatin1String("entree_magasin")
               ? Colonne::magasin
               : Colonne::boutique;
}

struct LigneRecue {
    // None when the line no longer points to a product; the undo loops then pass over it.
    std::optional<int> produitId;
    double qteRecue = 0;
    // The product's purchase price just before this line replaced it. None when the line recorded
    // no earlier price, and the undo then leaves the product's price alone.
    std::optional<double> paPrecedent;
};
QList<LigneRecue> lignesRecues(ConnexionSql& c, int approId)
{
    // The id order is the order in which the lines were inserted. The callers walk the list
    // backwards to undo prices, so dropping the ORDER BY could restore the wrong one.
    const ResultatSql r = c.execute(QStringLiteral("SELECT boisson_id, qte_recue, pa_precedent FROM "
                                                   "lignes_approvisionnement WHERE appro_id = :id ORDER BY id"),
                                    {{QStringLiteral("id"), approId}});
    QList<LigneRecue> lignes;
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        lignes.append({l.entierOptionnel(QStringLiteral("boisson_id")), l.decimal(QStringLiteral("qte_recue")),
                       l.decimalOptionnel(QStringLiteral("pa_precedent"))});
    }
    return lignes;
}

// What the order still owes its supplier.
double detteCommande(ConnexionSql& c, int approId)
{
    // A debit of 100 and a payment of 30 leave 70. Once the cancellation has written its 70 the
    // sum is 0, so a later reception of the same order, recorded under the same references, starts
    // from a clean account. With no entry at all, COALESCE turns the null sum into 0.
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT COALESCE(SUM(CASE "
                       "WHEN ref_source = :r AND type = 'debit' THEN montant "
                       "WHEN ref_source = :r AND type = 'paiement' THEN -montant "
                       "WHEN ref_source = :a AND type = 'annulation' THEN -montant ELSE 0 END), 0) AS dette "
                       "FROM fournisseur_transactions WHERE ref_source IN (:r, :a)"),
        {{QStringLiteral("r"), refAppro(approId)}, {QStringLiteral("a"), refAnnulation(approId)}});
    return LectureLigne(r.rows.value(0)).decimal(QStringLiteral("dette"));
}

// Writes new received lines of an order on products locked in `etats` (every one must be
// there): the lines with their previous prices, the entries into `colonne`, the prices
// (`prix` follows the lines, and `prixModifies` collects the products whose price is to be
// written) and the expiry dates. Answers the lines' total, the sum of their stored amounts.
Montant ecrireLignesRecues(ConnexionSql& c, int approId, const QList<StockService::LigneCommande>& lignes,
                          Colonne colonne, QHash<int, EcritureStock::EtatStock>& etats, QHash<int, double>& prix,
                          QList<int>& prixModifies, const QString& motif, std::optional<int> auteur)
{
    Montant total;
    QList<Changement> changements;
    for (const StockService::LigneCommande& l : lignes) {
        // A missing product fails the whole operation here, whereas recevoirAppro leaves such a
        // line out and reports it.
        if (!etats.contains(l.produitId)) throw Erreur(QStringLiteral("Produit introuvable (%1).").arg(l.produitId));
        // Quantity and price are brought to their stored form before they are multiplied, so that
        // the line's amount, the stock change and the debt all come from the same figures.
        const double q = EcritureStock::quantiteStockee(l.qteCommandee);
        const double p = auCentime(l.prixUnitaire);
        const Montant montant(q * p);
        // `prix` moves forward line by line, so each line records the price it really replaced.
        // With a product at 10 and two lines at 12 then 15, the first stores 10 and the second 12;
        // undoing them from the last gives 12, then 10, the starting price.
        std::optional<double> precedent;
        if (p > 0) { // an unpriced line leaves the purchase price as it is
            precedent = prix.value(l.produitId);
            prix.insert(l.produitId, p);
            prixModifies.append(l.produitId);
        }
        // One value fills both `quantite` and `qte_recue`, because the goods of these orders are
        // already in. An unpriced line stores a null `pa_precedent`, which tells a later undo that
        // it has no price to put back.
        c.execute(QStringLiteral("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, "
                                 "prix_unitaire, montant, pa_precedent) VALUES (:a, :b, :q, :q, :p, :m, :pa)"),
                  {{QStringLiteral("a"), approId},
                   {QStringLiteral("b"), l.produitId},
                   {QStringLiteral("q"), q},
                   {QStringLiteral("p"), p},
                   {QStringLiteral("m"), montant.valeur()},
                   {QStringLiteral("pa"), precedent ? QVariant(*precedent) : QVariant()}});
        // The stock change is only prepared here. All of them go to ecrireStock in one call after
        // the loop, together with the locked states in `etats`.
        Changement ch;
        ch.boissonId = l.produitId;
        ch.colonne = colonne;
        ch.variation = q;
        ch.type = typeEntree(colonne);
        ch.motif = motif;
        ch.reference = refAppro(approId);
        ch.createdBy = auteur;
        changements.append(ch);
        total += montant;
    }
    EcritureStock::ecrireStock(c, changements, etats);
    // The dates may be applied in any order: appliquerPeremption keeps the earliest, so two lines
    // of one product end on the smaller date.
    for (const StockService::LigneCommande& l : lignes)
        if (const std::optional<QString> d = peremptionDe(l.datePeremption)) appliquerPeremption(c, colonne, l.produitId, *d);
    return total;
}

// Lets a caller refuse bad lines before it opens a transaction. One bad line refuses the whole
// list, while an empty list passes: a caller that needs at least one line must test for it, as
// enregistrerCommandeDirecte does.
bool lignesValides(const QList<StockService::LigneCommande>& lignes)
{
    for (const StockService::LigneCommande& l : lignes) {
        if (!saisieValide(l.qteCommandee) || !saisieValide(l.prixUnitaire)) return false;
        // A blank date is accepted as "unchanged", in step with peremptionDe; only a text that is
        // not a day refuses the list.
        if (l.datePeremption && !l.datePeremption->trimmed().isEmpty() && !jour(l.datePeremption->trimmed())) return false;
    }
    return true;
}

} // namespace

std::optional<int> StockService::saveAppro(const SessionAuth& session, int fournisseurId,
                                           const QList<LigneCommande>& lignes, const QString& notes,
                                           const QString& jeton)
{
    // Either right is enough, the order's or the purchase order form's. This first test on the
    // session avoids opening a transaction for nothing; the one that decides is made again inside
    // it.
    if (!autorise(session, droitCommande) && !autorise(session, droitBonCommande)) return std::nullopt;
    if (!lignesValides(lignes)) return std::nullopt;
    // The token is settled before the transaction, so a malformed one answers none without
    // touching the database.
    const std::optional<QString> j = JetonOperation::pour(jeton, "saveAppro");
    if (!j) return std::nullopt;
    // A failure becomes none, except a commit that got no answer: `transmettre` lets that error
    // reach the caller, who can then retry with the same token instead of believing that nothing
    // was recorded.
    return proteger(source, "saveAppro", std::optional<int>(), [&] {
        return db_.transaction([&](ConnexionSql& c) {
            // This must stay the first step of the transaction. When an earlier attempt with this
            // token was recorded, its order id comes back here, before anything is inserted a
            // second time.
            if (const std::optional<int> fait = JetonOperation::reserver(c, *j, JetonOperation::commandeFournisseur))
                return std::optional<int>(*fait);
            // The rights are tested by hand because exigerDroit takes a single code and either of
            // two will do here. Throwing, rather than returning, keeps the transaction from
            // committing the reserved token.
            const std::optional<SessionAuth> acteur = acteurEnBase(c, session);
            if (!acteur || !(acteur->hasSousAccess(droitCommande) || acteur->hasSousAccess(droitBonCommande)))
                throw Erreur(QStringLiteral("droits %1 et %2 absents").arg(droitCommande).arg(droitBonCommande));
            // The supplier's row is not locked and no entry is written for it: a pending order
            // owes nothing until it is received.
            const ResultatSql r = c.execute(QStringLiteral("INSERT INTO approvisionnements (fournisseur_id, statut, notes) "
                                                           "VALUES (:f, 'en_attente', :n)"),
                                            {{QStringLiteral("f"), fournisseurId}, {QStringLiteral("n"), AidesDonnees::texte(notes)}});
            // Read before the lines are inserted, since those inserts generate ids of their own.
            const int id = int(r.lastInsertID);
            Montant total;
            for (const LigneCommande& l : lignes) {
                const double q = EcritureStock::quantiteStockee(l.qteCommandee);
                const double p = auCentime(l.prixUnitaire);
                const Montant montant(q * p);
                // Only the ordered quantity is stored; `qte_recue` is filled by recevoirAppro.
                c.execute(QStringLiteral("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, "
                                         "prix_unitaire, montant) VALUES (:a, :b, :q, :p, :m)"),
                          {{QStringLiteral("a"), id},
                           {QStringLiteral("b"), l.produitId},
                           {QStringLiteral("q"), q},
                           {QStringLiteral("p"), p},
                           {QStringLiteral("m"), montant.valeur()}});
                total += montant;
            }
            // The total is the sum of the amounts stored on the lines, not a new computation, so
            // the order and its lines cannot differ by a rounding.
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), total.valeur()}, {QStringLiteral("id"), id}});
            // Recorded in the same transaction as the order: either both exist or neither does,
            // which is what lets a retry trust the token.
            JetonOperation::enregistrer(c, *j, id);
            return std::optional<int>(id);
        });
    }, IssueInconnue::transmettre);
}

// The status change comes first and decides who receives the order; the lines are then checked,
// reset and rewritten, and stock, prices, expiry dates and debt follow. An exception at a later
// step undoes the status change too, leaving the order pending.
StockService::ResultatReception StockService::recevoirAppro(const SessionAuth& session, int approId,
                                                            const QString& dateReception,
                                                            const QList<LigneReception>& lignes, bool magasin)
{
    // Both flags are false and the list is empty, so a refusal is not mistaken for an order that
    // was received already.
    ResultatReception echec;
    if (!autorise(session, droitReception)) return echec;
    for (const LigneReception& l : lignes)
        if (!saisieValide(l.qteRecue) || !saisieValide(l.prixUnitaire)) return echec;
    const Colonne colonne = magasin ? Colonne::magasin : Colonne::boutique;
    return proteger(source, "recevoirAppro", echec, [&] {
        const QString jourReception = exigerJour(dateReception);
        // Called only for its exception: a text that is not a day fails the reception before the
        // transaction starts. The values are read again in the main loop.
        for (const LigneReception& l : lignes) peremptionDe(l.datePeremption);
        return db_.transaction([&](ConnexionSql& c) {
            exigerDroit(c, session, droitReception);
            ResultatReception resultat;
            // Conditional: of two stations receiving one order, only the first changes anything.
            const ResultatSql maj = c.execute(
                QStringLiteral("UPDATE approvisionnements SET statut = 'recu', date_livraison = :d "
                               "WHERE id = :id AND statut = 'en_attente'"),
                {{QStringLiteral("d"), jourReception}, {QStringLiteral("id"), approId}});
            // No row changed, so the order was not pending. The status read next separates one
            // already received, where the goods are in and the caller must not insist, from one
            // that is cancelled, which is a plain failure. Nothing has been written at this point.
            if (maj.affectedRows == 0) {
                const ResultatSql etat = c.execute(
                    QStringLiteral("SELECT statut FROM approvisionnements WHERE id = :id"), {{QStringLiteral("id"), approId}});
                const QString statut = LectureLigne(etat.rows.value(0)).texte(QStringLiteral("statut"));
                resultat.dejaRecue = statut == QLatin1String("recu") || statut == QLatin1String("partiel");
                return resultat;
            }
            // The UPDATE above already holds the lock on the order's row, so this read needs no
            // FOR UPDATE.
            const ResultatSql commande =
                c.execute(QStringLiteral("SELECT fournisseur_id FROM approvisionnements WHERE id = :id"),
                          {{QStringLiteral("id"), approId}});
            const std::optional<int> fournisseur =
                LectureLigne(commande.rows.value(0)).entierOptionnel(QStringLiteral("fournisseur_id"));

            // The order's own lines: a reception line elsewhere fails the whole reception.
            QHash<int, std::optional<int>> produitDeLigne;
            // Maps each line of the order to its product. The product comes from the stored line
            // and not from the caller, who sends only line ids.
            for (const LigneSql& ligne :
                 c.execute(QStringLiteral("SELECT id, boisson_id FROM lignes_approvisionnement WHERE appro_id = :id"),
                           {{QStringLiteral("id"), approId}})
                     .rows) {
                const LectureLigne l(ligne);
                produitDeLigne.insert(l.entier(QStringLiteral("id")), l.entierOptionnel(QStringLiteral("boisson_id")));
            }
            QSet<int> vues;
            QList<int> ids;
            for (const LigneReception& l : lignes) {
                // A line sent twice is refused as well: its quantity would enter the stock twice
                // while its row kept only the last one, and a cancellation would then take back
                // too little.
                if (!produitDeLigne.contains(l.ligneId) || vues.contains(l.ligneId))
                    throw Erreur(QStringLiteral("La ligne %1 n'appartient pas à la commande BC-%2.").arg(l.ligneId).arg(approId));
                vues.insert(l.ligneId);
                // A null or 0 product is not looked up; the line stays in the request and is
                // reported in `lignesSansProduit` below.
                if (const std::optional<int> p = produitDeLigne.value(l.ligneId); p && *p != 0) ids.append(*p);
            }
            // What an earlier reception left on the lines was taken back by its cancellation:
            // this reception starts them afresh, so that a later cancellation takes back only
            // this one and restores no stale price, and a line it leaves out (its product gone)
            // keeps no amount for the reports to count. The unit price stays.
            c.execute(QStringLiteral("UPDATE lignes_approvisionnement SET qte_recue = 0, pa_precedent = NULL, "
                                     "montant = 0 WHERE appro_id = :id"),
                      {{QStringLiteral("id"), approId}});
            // Locks every product in a single call, before any stock is written. A deleted product
            // has no entry in `etats`, which is how the loop below recognises it.
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);

            Montant total;
            QList<Changement> changements;
            QList<QPair<int, QString>> peremptions;
            QHash<int, double> prix;
            QList<int> prixModifies;
            for (const LigneReception& l : lignes) {
                const std::optional<int> produit = produitDeLigne.value(l.ligneId);
                // The line is skipped after the reset above, so it keeps a received quantity and
                // an amount of 0 and adds nothing to the total or to the debt.
                if (!produit || *produit == 0 || !etats.contains(*produit)) {
                    resultat.lignesSansProduit.append(l.ligneId);
                    continue;
                }
                const double q = EcritureStock::quantiteStockee(l.qteRecue);
                const double p = auCentime(l.prixUnitaire);
                const Montant montant(q * p);
                // The price received replaces the ordered one on the line, and the amount is
                // recomputed from it: 10 ordered at 5 but 8 received at 6 stores 48, which is also
                // what the supplier is owed.
                c.execute(QStringLiteral("UPDATE lignes_approvisionnement SET qte_recue = :q, prix_unitaire = :p, "
                                         "montant = :m WHERE id = :id"),
                          {{QStringLiteral("q"), q}, {QStringLiteral("p"), p}, {QStringLiteral("m"), montant.valeur()},
                           {QStringLiteral("id"), l.ligneId}});
                // With several priced lines for one product the last in the request wins: 12 then
                // 15 leaves 15.
                if (p > 0) {
                    prix.insert(*produit, p);
                    prixModifies.append(*produit);
                }
                // Kept aside with the product's id, so that dates are written only after the stock
                // and only for lines that were really received.
                if (const std::optional<QString> d = peremptionDe(l.datePeremption)) peremptions.append({*produit, *d});
                Changement ch;
                ch.boissonId = *produit;
                ch.colonne = colonne;
                ch.variation = q;
                ch.type = typeEntree(colonne);
                ch.motif = magasin ? QStringLiteral("Réception magasin") : QStringLiteral("Réception approvisionnement");
                ch.reference = refAppro(approId);
                ch.createdBy = session.userId;
                changements.append(ch);
                total += montant;
            }
            EcritureStock::ecrireStock(c, changements, etats);
            ecrirePrix(c, prix, prixModifies);
            for (const auto& [produit, d] : peremptions) appliquerPeremption(c, colonne, produit, d);
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), total.valeur()}, {QStringLiteral("id"), approId}});
            // An order without a supplier, or whose total is 0, creates no debt. The supplier is
            // locked last, after the products, as in the other operations on received orders.
            if (fournisseur && total > Montant()) {
                verrouillerFournisseur(c, *fournisseur);
                FournisseurService::ecrireEntree(c, {*fournisseur, QStringLiteral("debit"), total.valeur(),
                                                     QStringLiteral("Réception commande stock"), refAppro(approId),
                                                     session.userId});
            }
            // Left out lines do not prevent a success, so the caller has to look at
            // `lignesSansProduit` to know whether everything came in.
            resultat.success = true;
            return resultat;
        });
    }, IssueInconnue::transmettre);
}

bool StockService::annulerAppro(const SessionAuth& session, int approId)
{
    if (!autorise(session, droitAnnulationCommande)) return false;
    // This passes `absorber` where the operations that move stock pass `transmettre`. Sending the
    // request again sets the same status, so the caller needs neither a token nor a special error.
    return proteger(source, "annulerAppro", false, [&] {
        db_.transaction([&](ConnexionSql& c) {
            exigerDroit(c, session, droitAnnulationCommande);
            // Received orders are kept out by the condition: their stock and debt have to be taken
            // back, which this statement does not do and annulerCommandeRecue does.
            c.execute(QStringLiteral("UPDATE approvisionnements SET statut = 'annule' "
                                     "WHERE id = :id AND statut NOT IN ('recu', 'partiel')"),
                      {{QStringLiteral("id"), approId}});
        });
        return true;
    }, IssueInconnue::absorber);
}

bool StockService::reprendreAppro(const SessionAuth& session, int approId)
{
    if (!autorise(session, droitRepriseCommande)) return false;
    return proteger(source, "reprendreAppro", false, [&] {
        db_.transaction([&](ConnexionSql& c) {
            exigerDroit(c, session, droitRepriseCommande);
            // Only a cancelled order comes back, so a received one cannot be made pending and
            // received twice. Its lines may still hold the figures of a reception that was
            // cancelled; recevoirAppro clears them when the goods come again.
            c.execute(QStringLiteral("UPDATE approvisionnements SET statut = 'en_attente' WHERE id = :id "
                                     "AND statut = 'annule'"),
                      {{QStringLiteral("id"), approId}});
        });
        return true;
    }, IssueInconnue::absorber);
}

std::optional<int> StockService::enregistrerCommandeDirecte(const SessionAuth& session, const QString& dateLivraison,
                                                            int fournisseurId, const QList<LigneCommande>& lignes,
                                                            const QString& modePaiement, double montantPaye,
                                                            const QString& notes, bool magasin,
                                                            const QString& jeton)
{
    if (!autorise(session, droitCommande)) return std::nullopt;
    // Unlike saveAppro, an empty list is refused: the goods are supposed to be there.
    if (lignes.isEmpty() || !lignesValides(lignes) || !saisieValide(montantPaye)) return std::nullopt;
    const std::optional<QString> j = JetonOperation::pour(jeton, "enregistrerCommandeDirecte");
    if (!j) return std::nullopt;
    const Colonne colonne = magasin ? Colonne::magasin : Colonne::boutique;
    return proteger(source, "enregistrerCommandeDirecte", std::optional<int>(), [&] {
        const QString jourLivraison = exigerJour(dateLivraison);
        const Montant paye(montantPaye);
        return db_.transaction([&](ConnexionSql& c) {
            // The order is created as received, so no pending status can stop a second attempt as
            // in recevoirAppro. The token alone prevents a retry from doubling stock and debt.
            if (const std::optional<int> fait = JetonOperation::reserver(c, *j, JetonOperation::commandeDirecte))
                return std::optional<int>(*fait);
            exigerDroit(c, session, droitCommande);
            // The user id is dereferenced without a test and relies on the checks above refusing a
            // session that has no user.
            const ResultatSql r = c.execute(
                QStringLiteral("INSERT INTO approvisionnements (fournisseur_id, statut, notes, date_livraison, cree_par) "
                               "VALUES (:f, 'recu', :n, :d, :u)"),
                {{QStringLiteral("f"), fournisseurId}, {QStringLiteral("n"), AidesDonnees::texte(notes)},
                 {QStringLiteral("d"), jourLivraison}, {QStringLiteral("u"), *session.userId}});
            const int id = int(r.lastInsertID);
            QList<int> ids;
            for (const LigneCommande& l : lignes) ids.append(l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            // Read once the rows are locked, so the previous prices stored on the lines are those
            // in force at the moment they are replaced.
            QHash<int, double> prix = prixAchatDe(c, etats.keys());
            // Taken after the products, in the common lock order, and before the lines are
            // written, so an unknown supplier stops the order early.
            verrouillerFournisseur(c, fournisseurId);
            QList<int> prixModifies;
            const Montant total = ecrireLignesRecues(
                c, id, lignes, colonne, etats, prix, prixModifies,
                magasin ? QStringLiteral("Réception magasin (commande directe)") : QStringLiteral("Réception commande directe"),
                session.userId);
            ecrirePrix(c, prix, prixModifies);
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), total.valeur()}, {QStringLiteral("id"), id}});
            if (total > Montant())
                FournisseurService::ecrireEntree(c, {fournisseurId, QStringLiteral("debit"), total.valeur(),
                                                     QStringLiteral("Commande directe (marchandise reçue)"),
                                                     refAppro(id), session.userId});
            // This can be tested only now, because the total is known once the lines are written.
            // On an order of 100, paying 120 throws and undoes the order, its stock and its
            // prices; paying 100 is accepted and leaves nothing due.
            if (paye > Montant()) {
                if (paye > total) throw Erreur(QStringLiteral("Le montant payé dépasse le montant de la commande."));
                // The payment carries the order's own reference, so detteCommande deducts it: 30
                // paid on 100 leaves 70. `modePaiement` changes only the label, and anything other
                // than "credit" reads as cash.
                FournisseurService::ecrireEntree(
                    c, {fournisseurId, QStringLiteral("paiement"), paye.valeur(),
                        QStringLiteral("Paiement commande directe (%1)")
                            .arg(modePaiement == QLatin1String("credit") ? QStringLiteral("crédit")
                                                                          : QStringLiteral("comptant")),
                        refAppro(id), session.userId});
            }
            JetonOperation::enregistrer(c, *j, id);
            return std::optional<int>(id);
        });
    }, IssueInconnue::transmettre);
}

bool StockService::annulerCommandeRecue(const SessionAuth& session, int approId)
{
    return annulerCommandeRecueSuivie(session, approId) == AnnulationCommande::annulee;
}

// Stock is taken back by new journal rows beside the original entries, and the debt by an entry of
// the opposite effect: nothing of the reception's history is deleted, unlike in
// modifierCommandeRecue. Order, products and supplier are locked in that sequence.
StockService::AnnulationCommande StockService::annulerCommandeRecueSuivie(const SessionAuth& session, int approId)
{
    if (!autorise(session, droitAnnulationCommande)) return AnnulationCommande::echec;
    return proteger(source, "annulerCommandeRecue", AnnulationCommande::echec, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            exigerDroit(c, session, droitAnnulationCommande);
            const std::optional<CommandeRecue> commande = verrouillerCommandeRecue(c, approId);
            if (!commande) {
                // The status guards a retry: an order cancelled holds no reception to take back.
                const ResultatSql r = c.execute(QStringLiteral("SELECT statut FROM approvisionnements WHERE id = :id"),
                                                {{QStringLiteral("id"), approId}});
                return LectureLigne(r.rows.value(0)).texte(QStringLiteral("statut")) == QLatin1String("annule")
                           ? AnnulationCommande::dejaAnnulee
                           : AnnulationCommande::echec;
            }
            // The goods must leave the stock they entered, and the order's row does not say which
            // one that was.
            const Colonne colonne = destinationRecue(c, approId);
            const QList<LigneRecue> lignes = lignesRecues(c, approId);
            QList<int> ids;
            for (const LigneRecue& l : lignes)
                if (l.produitId) ids.append(*l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);

            QList<Changement> changements;
            for (const LigneRecue& l : lignes) {
                // A line that received nothing, or whose product is gone, has no stock to give
                // back. Written as !(x > 0), the test also drops a value that is not a number.
                if (!(l.qteRecue > 0) || !l.produitId || !etats.contains(*l.produitId)) continue;
                Changement ch;
                ch.boissonId = *l.produitId;
                ch.colonne = colonne;
                ch.variation = -l.qteRecue;
                ch.type = QStringLiteral("sortie");
                ch.motif = QStringLiteral("Annulation commande N°%1").arg(approId);
                // Left empty, a warehouse row would read as the shop's.
                if (colonne == Colonne::magasin) ch.origine = QStringLiteral("magasin");
                // Besides naming the order, these rows mark the end of the reception:
                // modifierCommandeRecue takes the highest id under this reference as the limit
                // below which older entries must be left alone.
                ch.reference = refAnnulation(approId);
                changements.append(ch);
            }
            EcritureStock::ecrireStock(c, changements, etats);
            // Prices go back newest line first, so that two lines of one product end on the
            // price before the first.
            QHash<int, double> prix;
            QList<int> prixModifies;
            // insert() overwrites, so the line visited last, the oldest one, gives the price that
            // is written. Lines without a previous price are passed over and do not disturb that
            // result.
            for (auto l = lignes.crbegin(); l != lignes.crend(); ++l) {
                if (!l->paPrecedent || !l->produitId || !etats.contains(*l->produitId)) continue;
                prix.insert(*l->produitId, *l->paPrecedent);
                prixModifies.append(*l->produitId);
            }
            ecrirePrix(c, prix, prixModifies);

            if (commande->fournisseurId) {
                // Only what is still unpaid is cancelled: with a debit of 100 and 30 already paid,
                // the entry is 70 and the payment stays on the supplier's account. An order with
                // nothing left to pay gets no entry.
                const Montant dette(detteCommande(c, approId));
                if (!dette.estNul()) {
                    verrouillerFournisseur(c, *commande->fournisseurId);
                    FournisseurService::ecrireEntree(c, {*commande->fournisseurId, QStringLiteral("annulation"), dette.valeur(),
                                                         QStringLiteral("Annulation commande"), refAnnulation(approId),
                                                         std::nullopt});
                }
            }
            // The status can change last because the order's row has been locked since the start;
            // another station cannot see the reception half undone and act on it.
            c.execute(QStringLiteral("UPDATE approvisionnements SET statut = 'annule' WHERE id = :id"),
                      {{QStringLiteral("id"), approId}});
            return AnnulationCommande::annulee;
        });
    }, IssueInconnue::transmettre);
}

// The current reception is undone in the database and in the working copies `etats` and `prix`,
// then the new lines are written on top as if received for the first time. Both copies must follow
// the undo, or the new lines would start from figures that still contain the old ones.
bool StockService::modifierCommandeRecue(const SessionAuth& session, int approId, const QList<LigneCommande>& lignes)
{
    if (!autorise(session, droitModificationCommande)) return false;
    if (!lignesValides(lignes)) return false;
    return proteger(source, "modifierCommandeRecue", false, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            exigerDroit(c, session, droitModificationCommande);
            const std::optional<CommandeRecue> commande = verrouillerCommandeRecue(c, approId);
            if (!commande) return false;
            // Must be read before the journal rows are deleted below, since they are its only
            // source. The new lines go into the same stock; a modification cannot move an order
            // from the shop to the warehouse.
            const Colonne colonne = destinationRecue(c, approId);
            const QList<LigneRecue> anciennes = lignesRecues(c, approId);
            QList<int> ids;
            for (const LigneRecue& l : anciennes)
                if (l.produitId) ids.append(*l.produitId);
            // Old and new products are locked together in one call. Locking them in two rounds
            // would break the common id order and could deadlock with another operation.
            for (const LigneCommande& l : lignes) ids.append(l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            // A product of the new lines must exist, or nothing is changed. One that only the old
            // lines mention may be gone, and is simply skipped by the undo.
            for (const LigneCommande& l : lignes)
                if (!etats.contains(l.produitId)) throw Erreur(QStringLiteral("Produit introuvable (%1).").arg(l.produitId));
            QHash<int, double> prix = prixAchatDe(c, etats.keys());

            // Undo the current reception: its entries are deleted below, so the undo is not
            // journalled; prices go back newest line first.
            QMap<int, double> retraits;
            QList<int> prixModifies;
            for (auto l = anciennes.crbegin(); l != anciennes.crend(); ++l) {
                if (!l->produitId || !etats.contains(*l->produitId)) continue;
                if (l->qteRecue > 0) retraits[*l->produitId] += l->qteRecue;
                // The price is put back in `prix` so that the new line records the price before
                // the order. With a product at 10, received at 12 and now corrected to 13, the
                // line stores 10 and the product ends at 13; sending the same lines again gives
                // the same result. A product dropped from the order is in `prixModifies` too, and
                // so returns to 10.
                if (l->paPrecedent) {
                    prix.insert(*l->produitId, *l->paPrecedent);
                    prixModifies.append(*l->produitId);
                }
            }
            // The one stock write that does not go through EcritureStock::ecrireStock: it
            // writes no journal row on purpose. The reception is rewritten, not moved: its
            // entry rows are deleted below and the new lines journal the stock they bring,
            // so the journal ends as if the order had been received as modified. The rows
            // are locked above (verrouillerStocks) and `etats` follows the change.
            for (auto r = retraits.cbegin(); r != retraits.cend(); ++r) {
                // With 20 in stock, 8 from the old lines and 5 in the new ones, the column goes to
                // 12 here and to 17 once ecrireLignesRecues has run.
                const double q = EcritureStock::quantiteStockee(r.value());
                c.execute(QStringLiteral("UPDATE tarifs SET %1 = %1 - :q WHERE id = :id").arg(nomColonne(colonne)),
                          {{QStringLiteral("q"), q}, {QStringLiteral("id"), r.key()}});
                // ecrireStock is handed `etats` afterwards, so the copy must show 12 and not 20 by
                // then.
                EcritureStock::EtatStock& etat = etats[r.key()];
                etat.de(colonne) = EcritureStock::quantiteStockee(etat.de(colonne) - q);
            }
            // The new lines get new ids, so line ids read before a modification no longer
            // designate anything. This must come after lignesRecues, which needs the old rows.
            c.execute(QStringLiteral("DELETE FROM lignes_approvisionnement WHERE appro_id = :id"),
                      {{QStringLiteral("id"), approId}});
            // Only the current reception's entries: those of a reception that was cancelled
            // stay beside their reversal.
            const int borne = LectureLigne(c.execute(QStringLiteral("SELECT COALESCE(MAX(id), 0) AS borne FROM "
                                                                    "mouvements_stock WHERE reference = :a"),
                                                     {{QStringLiteral("a"), refAnnulation(approId)}})
                                               .rows.value(0))
                                  .entier(QStringLiteral("borne"));
            // With an entry at id 40, its reversal at 55 and the current entry at 70, the limit is
            // 55 and only row 70 goes. An order never cancelled has a limit of 0, and all its
            // entries are replaced.
            c.execute(QStringLiteral("DELETE FROM mouvements_stock WHERE reference = :r AND id > :b"),
                      {{QStringLiteral("r"), refAppro(approId)}, {QStringLiteral("b"), borne}});

            // No author is passed, so the rewritten journal rows carry none.
            const Montant total = ecrireLignesRecues(
                c, approId, lignes, colonne, etats, prix, prixModifies,
                colonne == Colonne::magasin ? QStringLiteral("Réception magasin (commande modifiée)")
                                            : QStringLiteral("Réception commande modifiée"),
                std::nullopt);
            // One write covers both the prices restored by the undo and those set by the new
            // lines; where a product has both, `prix` already holds the new one.
            ecrirePrix(c, prix, prixModifies);
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), total.valeur()}, {QStringLiteral("id"), approId}});

            if (commande->fournisseurId) {
                const int fournisseur = *commande->fournisseurId;
                // The change, not the new total, moves the debt: from 100 to 80 it is -20.
                // Payments already made are left as they are.
                const Montant ecart = total - Montant(commande->total);
                verrouillerFournisseur(c, fournisseur);
                // The current reception's debit row: the newest one since the last reversal,
                // unless the reception owed nothing and that row belongs to an earlier one.
                const int borneEntrees =
                    LectureLigne(c.execute(QStringLiteral("SELECT COALESCE(MAX(id), 0) AS borne FROM "
                                                          "fournisseur_transactions WHERE ref_source = :a"),
                                           {{QStringLiteral("a"), refAnnulation(approId)}})
                                     .rows.value(0))
                        .entier(QStringLiteral("borne"));
                const ResultatSql debit = c.execute(
                    QStringLiteral("SELECT id, montant FROM fournisseur_transactions WHERE ref_source = :r AND "
                                   "type = 'debit' AND id > :b ORDER BY id DESC LIMIT 1"),
                    {{QStringLiteral("r"), refAppro(approId)}, {QStringLiteral("b"), borneEntrees}});
                // A debit row found with an order total of 0 is ambiguous. If its amount is 0 too,
                // it is the current reception's, brought to 0 by an earlier modification, and is
                // used again. If it holds an amount, it belongs to another reception and must not
                // be altered. With a total above 0, the newest row is the current one.
                const bool courant = !debit.rows.isEmpty()
                                     && (Montant(commande->total) > Montant()
                                         || Montant(LectureLigne(debit.rows.first()).decimal(QStringLiteral("montant")))
                                                .estNul());
                // Passing the row's id makes this an adjustment of the existing entry: a debit of
                // 100 and a change of -20 leave one row of 80, not a second row. When the total is
                // the same there is nothing to write, so repeating a request does not move the
                // balance.
                if (courant) {
                    // The debit row and the balance move by the change of the total.
                    if (!ecart.estNul())
                        FournisseurService::ecrireEntree(
                            c, {fournisseur, QStringLiteral("debit"), ecart.valeur(), QString(), QString(), std::nullopt},
                            LectureLigne(debit.rows.first()).entier(QStringLiteral("id")));
                } else if (total > Montant()) {
                    // The balance moves by what the new debit row records.
                    FournisseurService::ecrireEntree(c, {fournisseur, QStringLiteral("debit"), total.valeur(),
                                                         QStringLiteral("Commande directe (marchandise reçue)"),
                                                         refAppro(approId), std::nullopt});
                }
            }
            return true;
        });
    }, IssueInconnue::transmettre);
}
