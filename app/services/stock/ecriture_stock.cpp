/*
 * Moves product stock and keeps the matching journal. The usual path is verrouillerStocks, then
 * the caller's decision on the locked values, then ecrireStock, which replays the changes in
 * memory, sums them per product, updates `tarifs` and hands the before and after values to
 * ecrireJournal. journaliserStockInitial takes only that last step. The connection passed in must
 * be the same throughout one operation, since the row locks belong to its transaction. Quantities
 * go through quantiteStockee on their way, so memory, table and journal agree to four decimals.
 */
#include "services/stock/ecriture_stock.h"

#include "core/utils/erreur.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Gives the bind name without its colon: cle("av", 3) is "av3", for the marker :av3. The prefixes
// must match the SQL text letter for letter.
QString cle(const char* prefixe, qsizetype i) { return QLatin1String(prefixe) + QString::number(i); }

} // namespace

// 2.34567 becomes 23456.7, then 23457, then 2.3457. NaN and infinity pass through, and a huge
// finite value can overflow to infinity here, so callers test isfinite after rounding, not before.
double EcritureStock::quantiteStockee(double quantite) { return std::round(quantite * 10'000.0) / 10'000.0; }

QHash<int, EcritureStock::EtatStock> EcritureStock::verrouillerStocks(ConnexionSql& c, QList<int> ids)
{
    // std::unique only drops neighbouring duplicates, hence the sort first: {7, 3, 7} becomes {3,
    // 7}. The sort also fixes the order in which rows are locked.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QHash<int, EtatStock> etats;
    // Chunks in increasing id order keep the one locking order of the whole system.
    constexpr qsizetype parLecture = 1000;
    // With 2500 ids this runs three statements, from 0, 1000 and 2000. An empty list runs none and
    // gives an empty hash.
    for (qsizetype debut = 0; debut < ids.size(); debut += parLecture) {
        ParametresSql p;
        const QString marques = AidesDonnees::marques(ids, p, "i", debut, debut + parLecture);
        const ResultatSql r = c.execute(
            QStringLiteral("SELECT id, nom, stock_actuel, stock_magasin FROM tarifs FORCE INDEX (PRIMARY) "
                           "WHERE id IN (%1) ORDER BY id FOR UPDATE").arg(marques),
            p);
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            EtatStock e;
            e.nom = l.valeur(QStringLiteral("nom"));
            e.boutique = l.decimal(QStringLiteral("stock_actuel"));
            e.magasin = l.decimal(QStringLiteral("stock_magasin"));
            etats.insert(l.entier(QStringLiteral("id")), e);
        }
    }
    return etats;
}

namespace {

// The journal rows of `changements`, their before and after in `ecrits` (one statement per
// 500 rows); each row's id goes back into `ecrits`.
void ecrireJournal(ConnexionSql& c, const QList<EcritureStock::ChangementStock>& changements,
                   QList<EcritureStock::ChangementEcrit>& ecrits)
{
    constexpr qsizetype parEnvoi = 500;
    // An absent optional becomes a null QVariant, bound as SQL NULL, which stays distinct from an
    // empty text.
    auto valeur = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    for (qsizetype debut = 0; debut < changements.size(); debut += parEnvoi) {
        QStringList valeurs;
        ParametresSql p;
        for (qsizetype i = debut; i < std::min(debut + parEnvoi, changements.size()); ++i) {
            // `i` indexes the whole lists and `k` the current statement, so marker names restart
            // at 0 for each chunk: change 500 uses :b0 in the second statement.
            const qsizetype k = i - debut;
            const EcritureStock::ChangementStock& ch = changements[i];
            valeurs << QStringLiteral("(:b%1, :t%1, :q%1, :av%1, :ap%1, :mo%1, :o%1, :r%1, :re%1, :u%1, "
                                      "COALESCE(:d%1, CURRENT_TIMESTAMP))").arg(k);
            p.insert(cle("b", k), ch.boissonId);
            p.insert(cle("t", k), ch.type);
            // The journalled quantity has no sign unless the caller gives one: a variation of -2.5
            // is stored as 2.5, and the direction shows in before and after.
            p.insert(cle("q", k), EcritureStock::quantiteStockee(ch.quantite.value_or(std::abs(ch.variation))));
            p.insert(cle("av", k), ecrits[i].avant);
            p.insert(cle("ap", k), ecrits[i].apres);
            p.insert(cle("mo", k), AidesDonnees::texte(ch.motif));
            p.insert(cle("o", k), valeur(ch.origine));
            p.insert(cle("r", k), valeur(ch.reference));
            p.insert(cle("re", k), AidesDonnees::entierOuNul(ch.retraitId));
            p.insert(cle("u", k), AidesDonnees::entierOuNul(ch.createdBy));
            p.insert(cle("d", k), valeur(ch.createdAt));
        }
        const ResultatSql insertion =
            c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, stock_avant, "
                                     "stock_apres, motif, origine_stock, reference, retrait_id, created_by, created_at) "
                                     "VALUES ")
                          + valeurs.join(QStringLiteral(", ")),
                      p);
        // The rows of one insert take consecutive ids from the first one, which the server
        // answers (the default lock mode gives an insert of a known row count one block).
        for (qsizetype i = debut; i < std::min(debut + parEnvoi, changements.size()); ++i)
            ecrits[i].mouvementId = int(insertion.lastInsertID) + int(i - debut);
    }
}

} // namespace

QList<EcritureStock::ChangementEcrit> EcritureStock::ecrireStock(ConnexionSql& c,
                                                                 const QList<ChangementStock>& changements,
                                                                 QHash<int, EtatStock>& etats)
{
    // Net movement of one product over all its changes, for the single relative update.
    struct Delta {
        double boutique = 0;
        double magasin = 0;
    };
    QList<ChangementEcrit> ecrits;
    QHash<int, Delta> deltas;
    // First-seen list of distinct products, because QHash has no stable order to send them in.
    QList<int> ordre;
    for (const ChangementStock& ch : changements) {
        const auto etat = etats.find(ch.boissonId);
        // A throw in this loop comes before any SQL, but `etats` already carries the earlier
        // changes, so it must not be reused afterwards.
        if (etat == etats.end())
            throw Erreur(QStringLiteral("Produit introuvable (%1) : son stock ne peut pas être modifié.").arg(ch.boissonId));
        const double variation = quantiteStockee(ch.variation);
        if (!std::isfinite(variation)) throw Erreur(QStringLiteral("Quantité invalide."));
        ChangementEcrit ecrit;
        ecrit.avant = etat->de(ch.colonne);
        ecrit.apres = quantiteStockee(ecrit.avant + variation);
        etat->de(ch.colonne) = ecrit.apres;
        if (!deltas.contains(ch.boissonId)) ordre.append(ch.boissonId);
        Delta& d = deltas[ch.boissonId];
        (ch.colonne == ColonneStock::magasin ? d.magasin : d.boutique) += variation;
        // A transfer of 2 from a warehouse of 5 to a shop of 10 has variation -2: the warehouse
        // goes to 3, the shop to 12, and the deltas are -2 and +2. The journal row tells only the
        // warehouse side, 5 to 3. The flag has no effect on a change of the shop column.
        if (ch.versBoutique && ch.colonne == ColonneStock::magasin) {
            etat->boutique = quantiteStockee(etat->boutique - variation);
            d.boutique -= variation;
        }
        ecrits.append(ecrit);
    }
    if (changements.isEmpty()) return ecrits;

    constexpr qsizetype parEnvoi = 500;
    // Same increasing id order as verrouillerStocks.
    std::sort(ordre.begin(), ordre.end());
    for (qsizetype debut = 0; debut < ordre.size(); debut += parEnvoi) {
        QStringList lignes;
        ParametresSql p;
        const qsizetype fin = std::min(debut + parEnvoi, ordre.size());
        for (qsizetype i = debut; i < fin; ++i) {
            const qsizetype k = i - debut;
            lignes << QStringLiteral("SELECT CAST(:i%1 AS SIGNED) AS id, CAST(:b%1 AS DECIMAL(14,4)) AS b, "
                                     "CAST(:m%1 AS DECIMAL(14,4)) AS m").arg(k);
            // One row per product is required: a joined UPDATE changes a target row once even if
            // several source rows match it, so two rows for one id would lose a delta.
            const Delta d = deltas.value(ordre[i]);
            p.insert(cle("i", k), ordre[i]);
            p.insert(cle("b", k), quantiteStockee(d.boutique));
            p.insert(cle("m", k), quantiteStockee(d.magasin));
        }
        // STRAIGHT_JOIN makes the server read the derived rows first and reach each product
        // through its primary key.
        const ResultatSql maj = c.execute(
            QStringLiteral("UPDATE (%1) v STRAIGHT_JOIN tarifs t FORCE INDEX (PRIMARY) ON t.id = v.id "
                           "SET t.stock_actuel = t.stock_actuel + v.b, t.stock_magasin = t.stock_magasin + v.m")
                .arg(lignes.join(QStringLiteral(" UNION ALL "))),
            p);
        // Fewer affected rows than products in the chunk stops the write before any journal row is
        // inserted.
        if (maj.affectedRows < quint64(fin - debut))
            throw Erreur(QStringLiteral("Produit introuvable : le stock n'a pas pu être modifié."));
    }

    ecrireJournal(c, changements, ecrits);
    return ecrits;
}

QList<EcritureStock::ChangementEcrit> EcritureStock::journaliserStockInitial(ConnexionSql& c,
                                                                             const QList<ChangementStock>& changements)
{
    QList<ChangementEcrit> ecrits;
    for (const ChangementStock& ch : changements) {
        ChangementEcrit ecrit;
        // `avant` keeps its default of 0, and `tarifs` is not touched: an opening stock of 12 is
        // journalled as 0 to 12.
        ecrit.apres = quantiteStockee(ch.variation);
        if (!std::isfinite(ecrit.apres)) throw Erreur(QStringLiteral("Quantité invalide."));
        ecrits.append(ecrit);
    }
    if (!changements.isEmpty()) ecrireJournal(c, changements, ecrits);
    return ecrits;
}
