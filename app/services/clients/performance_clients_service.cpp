/*
 * Ranks clients by their closed sales over a period, with one grouped query that does the sums and
 * the ordering. The loop then only numbers the rows and works out the average sale.
 */
#include "services/clients/performance_clients_service.h"

#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"

namespace {

constexpr const char* source = "PerformanceClientsService";

} // namespace

PerformanceClientsService::PerformanceClientsService(DatabaseService& db) : db_(db) {}

QList<PerformanceClient> PerformanceClientsService::getPerformances(const QDate& debut, const QDate& fin)
{
    return AidesDonnees::lire(source, "getPerformances", [&] {
        // The LEFT JOIN keeps sales without a client, which form a single group shown as 'Client
        // de passage'. MAX only picks the one value a group has, since its rows share the same
        // client. The upper bound is the day after `fin`, excluded, so sales made at any hour of
        // the last day count.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT COALESCE(MAX(c.nom), 'Client de passage') AS nom, COALESCE(MAX(c.telephone), '') AS telephone, "
                           "COALESCE(MAX(c.solde), 0) AS solde, COUNT(*) AS nb, COALESCE(SUM(f.montant_total), 0) AS total, "
                           "COALESCE(SUM(LEAST(f.montant_paye, f.montant_total)), 0) AS paye "
                           "FROM folios f LEFT JOIN clients c ON c.id = f.client_id "
                           "WHERE f.statut = 'ferme' AND f.created_at >= :debut "
                           "AND f.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) "
                           "GROUP BY f.client_id ORDER BY total DESC, f.client_id"),
            {{QStringLiteral("debut"), debut.toString(QStringLiteral("yyyy-MM-dd"))},
             {QStringLiteral("fin"), fin.toString(QStringLiteral("yyyy-MM-dd"))}});
        QList<PerformanceClient> lignes;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            PerformanceClient p;
            // The size before the append gives 1 to the first row; equal totals still get distinct
            // ranks, in client id order.
            p.rang = int(lignes.size()) + 1;
            p.nom = l.texte(QStringLiteral("nom"));
            p.telephone = l.texte(QStringLiteral("telephone"));
            p.nbVentes = l.entier(QStringLiteral("nb"));
            p.totalVentes = l.decimal(QStringLiteral("total"));
            p.totalPaye = l.decimal(QStringLiteral("paye"));
            p.solde = l.decimal(QStringLiteral("solde"));
            // 3 sales totalling 45000 give 15000.
            p.panierMoyen = p.nbVentes >= 1 ? p.totalVentes / p.nbVentes : 0;
            lignes.append(p);
        }
        return lignes;
    });
}
