/*
 * Reads a client's account history for the movements report and offers the clients to choose from.
 * The ledger is built from up to four tables, each queried over the same client and period and
 * turned into lines that carry a debit and a signed balance change. A final sort by date then
 * merges the groups, which are appended one kind after another. Nothing is written here, and the
 * service keeps no state between calls except its database reference.
 */
#include "services/vente/historique_mouvements_service.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/vente/ecriture_folio.h"

#include <algorithm>

namespace {

constexpr const char* source = "HistoriqueMouvementsService";

// Drops the time of day, so both bounds of the period are plain days and SQL compares them as
// midnight.
QString jour(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// The upper bound is the day after :fin, excluded, so the whole last day counts, including a
// movement stamped in its final fraction of a second. Every ledger query appends this text, so its
// table must have client_id and created_at columns, and its parameters must bind :client, :debut
// and :fin.
const QString periode = QStringLiteral("client_id = :client AND created_at >= :debut "
                                       "AND created_at < DATE_ADD(:fin, INTERVAL 1 DAY)");

} // namespace

HistoriqueMouvementsService::HistoriqueMouvementsService(DatabaseService& db) : db_(db) {}

QString HistoriqueMouvementsService::libelleMode(const std::optional<QString>& mode)
{
    // No stored mode gives an empty label, so the sale's description then ends after the
    // separator.
    if (!mode) return {};
    // Both stored spellings of a cash payment share one label.
    if (*mode == QStringLiteral("cash") || *mode == QStringLiteral("especes")) return QStringLiteral("Especes");
    if (*mode == QStringLiteral("mobile")) return QStringLiteral("Mobile");
    if (*mode == QStringLiteral("carte")) return QStringLiteral("Carte");
    if (*mode == QStringLiteral("virement")) return QStringLiteral("Virement");
    if (*mode == QStringLiteral("credit")) return QStringLiteral("Credit");
    // A mode without a label of its own is shown as stored, so a new one stays visible in the
    // ledger.
    return *mode;
}

QList<ClientSolde> HistoriqueMouvementsService::getClients(const QString& recherche)
{
    return AidesDonnees::lire(source, "getClients", [&] {
        ParametresSql p;
        QString sql = QStringLiteral("SELECT id, nom, telephone, solde FROM clients WHERE actif = 1");
        const QString texte = recherche.trimmed();
        // A search of blanks only counts as no search, and so also hides the settled occasional
        // clients.
        if (!texte.isEmpty()) {
            sql += QStringLiteral(" AND (nom LIKE :motif OR telephone LIKE :motif)");
            p.insert(QStringLiteral("motif"), QStringLiteral("%") + texte + QStringLiteral("%"));
        } else {
            // Settled occasional clients stay on file for their history but crowd the list:
            // a search finds them.
            sql += QStringLiteral(" AND NOT (type_client <=> 'ordinaire' AND solde = 0)");
        }
        // The id settles the order of clients with the same name, so the list comes out the same
        // from one read to the next.
        sql += QStringLiteral(" ORDER BY nom, id");
        QList<ClientSolde> clients;
        for (const LigneSql& ligne : db_.query(sql, p).rows) {
            const LectureLigne l(ligne);
            clients.append({l.identifiant(QStringLiteral("id"), QStringLiteral("le client")), l.texte(QStringLiteral("nom")),
                            l.texte(QStringLiteral("telephone")), l.decimal(QStringLiteral("solde"))});
        }
        return clients;
    });
}

QList<MouvementClient> HistoriqueMouvementsService::getMouvements(int clientId, const QDate& debut, const QDate& fin,
                                                                  const QString& type)
{
    // The filter is checked before any query. "solde" is refused like an unknown word, although it
    // is the type given to balance edits: those come only with "tous".
    const bool tous = type == QStringLiteral("tous");
    if (!tous && type != QStringLiteral("vente") && type != QStringLiteral("versement")
        && type != QStringLiteral("retour"))
        return QList<MouvementClient>();
    return AidesDonnees::lire(source, "getMouvements", [&] {
        const ParametresSql p{{QStringLiteral("client"), clientId},
                              {QStringLiteral("debut"), jour(debut)},
                              {QStringLiteral("fin"), jour(fin)}};
        QList<MouvementClient> mouvements;
        // A row whose date cannot be read is dated now, which puts it near the end of the sorted
        // ledger rather than dropping it.
        auto date = [](const LectureLigne& l) {
            return l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
        };
        if (tous || type == QStringLiteral("vente")) {
            // Sales of every status are read, because the status decides below how a line is
            // worded and whether it carries amounts.
            const ResultatSql r = db_.query(
                QStringLiteral("SELECT id, created_at, montant_total, montant_paye, mode_paiement, statut, "
                               "solde_utilise, vers_compte FROM folios WHERE ")
                    + periode + QStringLiteral(" ORDER BY created_at, id"),
                p);
            for (const LigneSql& ligne : r.rows) {
                const LectureLigne l(ligne);
                // Kept optional so that libelleMode can tell a missing mode from a stored one; the
                // balance computation further down receives an empty string instead.
                const std::optional<QString> mode = l.valeur(QStringLiteral("mode_paiement"));
                QString description =
                    QStringLiteral("Facture %1  |  %2").arg(l.texte(QStringLiteral("id")), libelleMode(mode));
                // A cancelled sale stays in the ledger, owing nothing; a sale not collected yet
                // has not moved the account.
                const QString statut = l.texte(QStringLiteral("statut"));
                // Only "ferme" carries amounts. Any status other than "ferme" and "annule" is
                // worded as waiting, so a new status would appear that way too.
                if (statut != QStringLiteral("ferme")) {
                    description += statut == QStringLiteral("annule") ? QStringLiteral(" (annulée)")
                                                                      : QStringLiteral(" (en attente)");
                    mouvements.append({date(l), QStringLiteral("vente"), description, 0, 0});
                    continue;
                }
                // What the sale moved the balance by, as its cancellation takes it back: the
                // unpaid part of a credit sale, the account credit used, less the change put on
                // the account.
                const double total = l.decimal(QStringLiteral("montant_total"));
                const double soldeUtilise = l.decimal(QStringLiteral("solde_utilise"));
                const double variation = EcritureFolio::variationSolde(
                    mode.value_or(QString()), EcritureFolio::netDu(total, soldeUtilise),
                    l.decimal(QStringLiteral("montant_paye")), soldeUtilise, l.decimal(QStringLiteral("vers_compte")));
                // The debit is the full sale total whatever was paid, while the last value is the
                // balance change alone. The two therefore differ as soon as part of the sale was
                // settled on the spot.
                mouvements.append({date(l), QStringLiteral("vente"), description, total, variation});
            }
        }
        if (tous || type == QStringLiteral("versement")) {
            const ResultatSql r = db_.query(
                QStringLiteral("SELECT created_at, montant FROM versements_client WHERE ") + periode, p);
            // The sign is turned because a payment lowers what the client owes: 5000 stored gives
            // a balance change of -5000, with a debit of 0.
            for (const LigneSql& ligne : r.rows) {
                const LectureLigne l(ligne);
                mouvements.append({date(l), QStringLiteral("versement"), QStringLiteral("Versement"), 0,
                                   -l.decimal(QStringLiteral("montant"))});
            }
        }
        if (tous || type == QStringLiteral("retour")) {
            const ResultatSql r = db_.query(
                QStringLiteral("SELECT created_at, montant, mode_remboursement FROM retour_produit WHERE ") + periode, p);
            for (const LigneSql& ligne : r.rows) {
                const LectureLigne l(ligne);
                // Only a return credited to the account moves its balance; one refunded in
                // cash is listed, crediting nothing.
                if (l.valeur(QStringLiteral("mode_remboursement")) == QStringLiteral("compte"))
                    mouvements.append({date(l), QStringLiteral("retour"), QStringLiteral("Retour produit (au compte)"), 0,
                                       -l.decimal(QStringLiteral("montant"))});
                else
                    mouvements.append(
                        {date(l), QStringLiteral("retour"), QStringLiteral("Retour produit (remboursé)"), 0, 0});
            }
        }
        if (tous) {
            // A balance typed on the client form moved the account by its difference.
            const ResultatSql r = db_.query(
                QStringLiteral("SELECT created_at, montant, motif FROM editions_solde_client WHERE ") + periode
                    + QStringLiteral(" ORDER BY created_at, id"),
                p);
            // The stored amount keeps its sign here, unlike payments and returns: an edit that
            // raised the balance by 2000 adds 2000, one that lowered it by 2000 subtracts it.
            for (const LigneSql& ligne : r.rows) {
                const LectureLigne l(ligne);
                mouvements.append({date(l), QStringLiteral("solde"), l.texte(QStringLiteral("motif")), 0,
                                   l.decimal(QStringLiteral("montant"))});
            }
        }
        // Lines were appended by kind, so they need one common order. The sort must be stable: at
        // equal times, sales stay before payments, then returns, then balance edits, and sales
        // keep the id order of their query.
        std::stable_sort(mouvements.begin(), mouvements.end(),
                         [](const MouvementClient& a, const MouvementClient& b) { return a.date < b.date; });
        return mouvements;
    });
}
