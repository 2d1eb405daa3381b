// StockService: the stock journal, defective withdrawals and the warehouse-to-shop transfer.

#include "services/stock/stock_service.h"

#include "services/base/jeton_operation.h"
#include "services/stock/stock_service_interne.h"

#include <QHash>
#include <QLocale>

#include <cmath>

using namespace StockServiceInterne;

namespace {

// A quantity that moves stock: finite, and above 0 once taken at the columns' four decimals.
bool quantitePositive(double quantite)
{
    // Finiteness is tested first so that NaN and infinities never reach the conversion. A quantity
    // such as 0.00001 is above 0 as typed but vanishes at four decimals, so it is refused.
    return std::isfinite(quantite) && EcritureStock::quantiteStockee(quantite) > 0;
}

// A number as the transfer warnings write it: shortest form, at least one decimal.
QString nombreCourt(double valeur)
{
    // Examples: 3 gives "3", then "3.0"; 2.5 stays as it is; a value written with an exponent is
    // left alone, since ".0" after it would not be a number.
    QString t = QString::number(valeur, 'g', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

// Left joins keep a journal row whose product, user or withdrawal is missing, with empty text in
// place of the names. The user test avoids a lone space as a name. Conditions added later must use
// the alias m.
const QString sqlMouvements = QStringLiteral(
    "SELECT m.*, COALESCE(t.nom, '') AS produit_nom, COALESCE(t.unite, 'unité') AS produit_unite, "
    "IF(u.id IS NULL, '', CONCAT(COALESCE(u.prenom, ''), ' ', COALESCE(u.nom, ''))) AS user_nom, "
    "COALESCE(r.agent_texte, '') AS agent_texte "
    "FROM mouvements_stock m "
    "LEFT JOIN tarifs t ON t.id = m.boisson_id "
    "LEFT JOIN utilisateurs u ON u.id = m.created_by "
    "LEFT JOIN retraits_defectueux r ON r.id = m.retrait_id");

} // namespace

// Reads the journal, newest first. A filter left out adds no condition, and those given must all
// hold.
QList<LigneSql> StockService::getMouvements(const std::optional<QString>& type, const std::optional<QString>& debut,
                                            const std::optional<QString>& fin, std::optional<int> produitId, int limite)
{
    return AidesDonnees::lire(source, "getMouvements", [&] {
        // Each condition is added together with its parameter, so the query binds just the
        // placeholders it contains.
        QStringList conditions;
        ParametresSql p;
        // The bounds are on created_at itself, so that its index serves them.
        if (debut) {
            conditions << QStringLiteral("m.created_at >= :debut");
            p.insert(QStringLiteral("debut"), exigerJour(*debut));
        }
        if (fin) {
            conditions << QStringLiteral("m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY)");
            p.insert(QStringLiteral("fin"), exigerJour(*fin));
        }
        if (produitId) {
            conditions << QStringLiteral("m.boisson_id = :pid");
            p.insert(QStringLiteral("pid"), *produitId);
        }
        if (type) {
            conditions << QStringLiteral("m.type_mouvement = :type");
            p.insert(QStringLiteral("type"), *type);
        }
        QString sql = sqlMouvements;
        if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        // The id settles ties on `created_at`, which are common: the moves of one withdrawal or
        // transfer all carry the day given by the user. A negative limit becomes 0 and returns no
        // row, where LIMIT -1 would be an SQL error.
        sql += QStringLiteral(" ORDER BY m.created_at DESC, m.id DESC LIMIT %1").arg(std::max(limite, 0));
        return db_.query(sql, p).rows;
    });
}

// Takes one product out of the shop stock as defective and returns the stock left. Bad input gives
// no value before any statement runs; a retry with the same token moves nothing and gives the
// stock left by the first attempt.
std::optional<double> StockService::saveMouvement(const SessionAuth& session, const QString& motif, int produitId,
                                                  double quantite, const QString& jeton)
{
    if (!autorise(session, droitRetraits) || !quantitePositive(quantite)) return std::nullopt;
    const std::optional<QString> j = JetonOperation::pour(jeton, "saveMouvement");
    if (!j) return std::nullopt;
    const double q = EcritureStock::quantiteStockee(quantite);
    return proteger(source, "saveMouvement", std::optional<double>(), [&]() -> std::optional<double> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<double> {
            // The token comes before the right and the stock: a move already recorded is answered
            // from its journal row, even if the account has lost the right or the stock has run
            // out since.
            if (const std::optional<int> fait = JetonOperation::reserver(c, *j, JetonOperation::retraitRapide))
                return stockApres(c, *fait);
            exigerDroit(c, session, droitRetraits);
            // Locked before it is compared, so no other operation can take the same units between
            // the check and the write.
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, {produitId});
            // For an unknown product this is the value of a default state; the `contains` test on
            // the next line is what refuses it.
            const double avant = etats.value(produitId).boutique;
            // The 1e-9 margin absorbs the rounding of doubles and is far below the fourth decimal,
            // so it hides no real shortage. The throw also undoes the token's reservation, leaving
            // it free for another try.
            if (!etats.contains(produitId) || avant < q - 1e-9) throw Erreur(QStringLiteral("Stock insuffisant pour ce retrait."));
            Changement ch;
            ch.boissonId = produitId;
            ch.colonne = Colonne::boutique;
            ch.variation = -q;
            ch.type = QStringLiteral("defectueux");
            ch.motif = motif;
            ch.createdBy = session.userId;
            return ecrireSousJeton(c, *j, ch, etats);
        });
    }, IssueInconnue::transmettre);
}

// Records a withdrawal of several lines, from either stock, under one header. It is all or
// nothing: one line short of stock cancels the lot.
bool StockService::validerRetraitDefectueux(const SessionAuth& session, const QString& date,
                                            const QList<LigneRetrait>& lignes, const QString& jeton)
{
    if (lignes.isEmpty() || !autorise(session, droitRetraits)) return false;
    for (const LigneRetrait& l : lignes)
        if (!quantitePositive(l.quantite)) return false;
    const std::optional<QString> j = JetonOperation::pour(jeton, "validerRetraitDefectueux");
    if (!j) return false;
    return proteger(source, "validerRetraitDefectueux", false, [&] {
        // Checked before the transaction opens, so an invalid day reserves no token and locks
        // nothing.
        const QString jourRetrait = exigerJour(date);
        db_.transaction([&](ConnexionSql& c) {
            // This only leaves the lambda; the method then returns true, as the withdrawal was
            // recorded by an earlier call.
            if (JetonOperation::reserver(c, *j, JetonOperation::retraitDefectueux)) return;
            exigerDroit(c, session, droitRetraits);
            const ResultatSql entete =
                c.execute(QStringLiteral("INSERT INTO retraits_defectueux (created_by, created_at) VALUES (:u, :d)"),
                          {{QStringLiteral("u"), *session.userId}, {QStringLiteral("d"), jourRetrait}});
            // The header is inserted first because each journal row carries its id, which is also
            // what the token records.
            const int retraitId = int(entete.lastInsertID);
            QList<int> ids;
            for (const LigneRetrait& l : lignes) ids.append(l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            // The guard follows the lines in order: two lines of one product see each other.
            QHash<int, EcritureStock::EtatStock> restant = etats;
            QList<Changement> changements;
            for (const LigneRetrait& l : lignes) {
                const Colonne colonne = l.depuisMagasin ? Colonne::magasin : Colonne::boutique;
                const double q = EcritureStock::quantiteStockee(l.quantite);
                const auto etat = restant.find(l.produitId);
                // With 5 in stock and two lines of 3 for one product, the first leaves 2 and the
                // second throws, which also removes the header just inserted.
                if (etat == restant.end() || etat->de(colonne) < q - 1e-9)
                    throw Erreur(QStringLiteral("Stock insuffisant pour %1.").arg(l.produitId));
                etat->de(colonne) -= q;
                Changement ch;
                ch.boissonId = l.produitId;
                ch.colonne = colonne;
                ch.variation = -q;
                ch.type = QStringLiteral("defectueux");
                ch.motif = l.motif;
                ch.origine = origineDe(colonne);
                ch.retraitId = retraitId;
                ch.createdBy = session.userId;
                // The moves are dated with the day of the withdrawal, not the time of entry.
                ch.createdAt = jourRetrait;
                changements.append(ch);
            }
            // The writer gets `etats`, still as locked; `restant` has already been reduced by the
            // guard and would not show the real starting stock.
            EcritureStock::ecrireStock(c, changements, etats);
            JetonOperation::enregistrer(c, *j, retraitId);
        });
        return true;
    }, IssueInconnue::transmettre);
}

// Moves goods from the warehouse stock to the shop stock. Unlike a withdrawal, a line that asks
// too much is left out with a warning while the others go through, so success does not mean that
// everything moved.
StockService::ResultatTransfert StockService::transfererVersBoutique(const SessionAuth& session, const QString& date,
                                                                     const QList<LigneTransfert>& lignes,
                                                                     const QString& jeton)
{
    ResultatTransfert resultat;
    if (!autorise(session, droitTransfert)) return resultat;
    // A quantity that is not finite refuses the whole call; one that is zero or negative only
    // drops its own line, further down.
    for (const LigneTransfert& l : lignes)
        if (!std::isfinite(l.quantite)) return resultat;
    const std::optional<QString> j = JetonOperation::pour(jeton, "transfererVersBoutique");
    if (!j) return resultat;
    try {
        const QString jourTransfert = exigerJour(date);
        // Expiry dates are checked before anything is written, which is why `jour` can be
        // dereferenced without a test when they are stored.
        for (const LigneTransfert& l : lignes)
            if (l.datePeremption) exigerJour(*l.datePeremption);
        db_.transaction([&](ConnexionSql& c) {
            // Recorded by an earlier attempt: done, without the warnings of that attempt.
            if (JetonOperation::reserver(c, *j, JetonOperation::transfertMagasin)) return;
            exigerDroit(c, session, droitTransfert);
            QList<int> ids;
            // Only products of lines with something to move are locked; the loop below skips the
            // same lines by the same test.
            for (const LigneTransfert& l : lignes)
                if (EcritureStock::quantiteStockee(l.quantite) > 0) ids.append(l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            QHash<int, EcritureStock::EtatStock> restant = etats;
            QList<Changement> changements;
            QList<const LigneTransfert*> faites;
            for (const LigneTransfert& l : lignes) {
                const double q = EcritureStock::quantiteStockee(l.quantite);
                if (q <= 0) continue;
                const auto etat = restant.find(l.produitId);
                if (etat == restant.end()) continue;
                const double stock = etat->magasin;
                // `stock` is what the earlier lines left. With 10 in the warehouse and lines of 6,
                // 5 and 4, the first leaves 4, the second is left out, and the third still passes.
                if (q > stock + 1e-9) {
                    const QString nom = etat->nom.value_or(QStringLiteral("Produit N°%1").arg(l.produitId));
                    // `resultat` lives outside the transaction, so the warnings remain even when
                    // it is rolled back.
                    resultat.avertissements
                        << (stock > 0 ? QStringLiteral("%1 : %2 demandé, seulement %3 encore disponible au moment du "
                                                       "transfert — ignoré.")
                                            .arg(nom, nombreCourt(q), nombreCourt(stock))
                                      : QStringLiteral("%1 : plus aucun stock magasin disponible — ignoré.").arg(nom));
                    continue;
                }
                // Reduced only once the line is accepted, so a refused line takes nothing from
                // those after it.
                etat->magasin -= q;
                Changement ch;
                ch.boissonId = l.produitId;
                ch.colonne = Colonne::magasin;
                ch.variation = -q;
                // No second change is built for the shop: this flag on the warehouse change stands
                // for the other half of the transfer.
                ch.versBoutique = true;
                ch.type = QStringLiteral("transfert_magasin");
                ch.motif = QStringLiteral("Transfert magasin → boutique");
                ch.createdBy = session.userId;
                ch.createdAt = jourTransfert;
                changements.append(ch);
                // Keeps the address of the caller's line, which outlives the transaction; only
                // lines that really move may touch the expiry dates.
                faites.append(&l);
            }
            // Every line left out: nothing moves, and the token goes with the rollback.
            if (changements.isEmpty()) throw RienAEnregistrer();
            const QList<EcritureStock::ChangementEcrit> ecrits = EcritureStock::ecrireStock(c, changements, etats);
            // The shop keeps the earlier expiry date, or takes the one the goods carry.
            for (const LigneTransfert* l : faites) {
                // A date on the line replaces the shop's date outright. Without one, the warehouse
                // date is copied only if it exists and the shop has none or a later one: a shop
                // date of the 10th stays against the 20th, and gives way to the 5th.
                if (l->datePeremption)
                    c.execute(QStringLiteral("UPDATE tarifs SET date_peremption_boutique = :d WHERE id = :id"),
                              {{QStringLiteral("d"), *jour(*l->datePeremption)}, {QStringLiteral("id"), l->produitId}});
                else
                    c.execute(QStringLiteral("UPDATE tarifs SET date_peremption_boutique = date_peremption_magasin "
                                             "WHERE id = :id AND date_peremption_magasin IS NOT NULL AND "
                                             "(date_peremption_boutique IS NULL OR "
                                             "date_peremption_boutique > date_peremption_magasin)"),
                              {{QStringLiteral("id"), l->produitId}});
            }
            // There is at least one written change here, since an empty list has already thrown.
            // One row's id is enough, as a retry only asks whether the token was recorded.
            JetonOperation::enregistrer(c, *j, ecrits.first().mouvementId);
        });
        // Set only once the transaction has returned, so a failed commit cannot be reported as a
        // success.
        resultat.success = true;
    } catch (const RienAEnregistrer&) {
        resultat.success = true; // the warnings tell which lines were left out
    } catch (const ErreurBd& e) {
        AidesDonnees::journaliser(source, "transfererVersBoutique", e.message());
        // Errors with a message for the user go on to the caller after being logged; the others
        // end as a result whose `success` was not set.
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        AidesDonnees::journaliser(source, "transfererVersBoutique", messageErreur(e));
        resultat.success = false;
    }
    return resultat;
}
