/*
 * Fills the database with SQL statements run one after the other on the connection it is given.
 * suite() makes the row numbers, and preparer() derives ids, dates, prices and states from them by
 * arithmetic, with nothing random, so runs give the same figures. The order matters: old rows go
 * first, folios start with zero totals, their lines follow, totals are summed from the lines, and
 * payments are derived from those totals.
 */
#pragma once

// The data set of the statistics and backup benchmarks: two years of a busy shop in the
// database `tarmelon` of a throwaway server (every product, sale, payment, repayment,
// expense, return, credit note and client replaced). See bench_statistiques.cpp for its
// figures.

#include "bench_serveur.h"
#include "core/sql/connexion_mariadb.h"

#include <QElapsedTimer>
#include <QString>

namespace FixtureStatistiques {

// Numbers from 1 to n (at most 1,000,000) as a derived table `s(n)`.
inline QString suite(int n)
{
    const QString chiffres = QStringLiteral("(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 "
                                            "UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL "
                                            "SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9)");
    // Six digits are cross-joined, units in a up to hundred thousands in f, and the added 1 starts
    // the count at 1: 9, 9, 9, 1, 0, 0 gives 2000. HAVING is needed because WHERE cannot see the
    // alias n.
    return QStringLiteral("(SELECT a.d + 10 * b.d + 100 * c.d + 1000 * d.d + 10000 * e.d + 100000 * f.d + 1 AS n "
                          "FROM %1 a, %1 b, %1 c, %1 d, %1 e, %1 f HAVING n <= %2)")
        .arg(chiffres)
        .arg(n);
}

inline void preparer(ConnexionSql& c)
{
    QElapsedTimer t;
    t.start();
    // Tables whose rows carry a folio_id, client_id, avoir_id or boisson_id come before the table
    // they point to. Emptying them also frees the fixed ids inserted below.
    for (const char* table : {"paiements", "folio_lignes", "folios", "versements_client", "depenses", "retour_produit",
                              "avoirs_paiements", "avoirs", "clients_affinite", "clients", "mouvements_stock",
                              "lignes_inventaire", "inventaires", "lignes_approvisionnement", "tarifs"})
        c.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    // Modulos keep a space after the percent sign, since QString::arg would take %37 for a place
    // marker. The purchase price is half the selling price, or 0 for every tenth product: product
    // 7 sells at 1200 and costs 600.
    c.execute(QStringLiteral("INSERT INTO tarifs (id, nom, categorie, unite, pv_standard, prix_achat) "
                             "SELECT s.n, CONCAT('BENCH STAT Produit ', LPAD(s.n, 4, '0')), "
                             "IF(s.n % 37 = 0, NULL, CONCAT('Catégorie ', s.n % 30)), 'unité', 500 + (s.n % 50) * 100, "
                             "IF(s.n % 10 = 0, 0, 250 + (s.n % 50) * 50) FROM %1 s")
                  .arg(suite(2000)));
    // 250,000 folios over two years, one every 252 seconds.
    c.execute(QStringLiteral(
                  "INSERT INTO folios (id, created_at, statut, montant_total, montant_paye, mode_paiement, vers_compte, "
                  "client_id) SELECT s.n, '2024-01-01' + INTERVAL (s.n * 252) SECOND, "
                  "CASE WHEN s.n % 50 = 0 THEN 'annule' WHEN s.n % 33 = 0 THEN 'en_attente' ELSE 'ferme' END, 0, 0, "
                  "CASE WHEN s.n % 8 = 0 THEN 'credit' WHEN s.n % 5 = 0 THEN 'mixte' WHEN s.n % 3 = 0 THEN 'mobile' "
                  "ELSE 'especes' END, IF(s.n % 20 = 0, 500, 0), IF(s.n % 4 = 0, s.n % 5000 + 1, NULL) FROM %1 s")
                  .arg(suite(250000)));
    // Four lines per folio, one million in all. The price repeats the formula of tarifs for the
    // computed product: folio 1 with k = 0 gives 31676 % 2000 + 1 = 1677, priced 500 + 27 * 100 =
    // 3200. When id + k is a multiple of 97, the line points instead to an id from 900000 up,
    // which tarifs does not hold.
    c.execute(QStringLiteral("INSERT INTO folio_lignes (folio_id, boisson_id, description, quantite, qte_livree, "
                             "prix_unitaire, montant) SELECT x.f, x.b, 'article', x.q, x.q, x.p, x.p * x.q "
                             "FROM (SELECT f.id AS f, IF((f.id + k.k) % 97 = 0, 900000 + f.id % 50, "
                             "(f.id * 4 + k.k) * 7919 % 2000 + 1) AS b, 1 + k.k % 3 AS q, "
                             "500 + ((f.id * 4 + k.k) * 7919 % 2000 + 1) % 50 * 100 AS p FROM folios f "
                             "JOIN (SELECT 0 k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) k) x"));
    // Credit is tested first: folio 40, a multiple of both 8 and 20, pays 40 % of its total, while
    // folio 20 pays its total plus 500. Folio 1 adds up to 3200 + 10200 + 6000 + 3900 = 23300 and
    // pays exactly that.
    c.execute(QStringLiteral("UPDATE folios f JOIN (SELECT folio_id, SUM(montant) AS t FROM folio_lignes "
                             "GROUP BY folio_id) l ON l.folio_id = f.id SET f.montant_total = l.t, "
                             "f.montant_paye = CASE WHEN f.mode_paiement = 'credit' THEN ROUND(l.t * 0.4) "
                             "WHEN f.id % 20 = 0 THEN l.t + 500 ELSE l.t END"));
    // Some cash sales of clients (about one folio in thirty) settle a quarter of their total
    // from the client's account credit, the whole total handed over in cash, the change given
    // back.
    c.execute(QStringLiteral("UPDATE folios SET solde_utilise = ROUND(montant_total / 4) "
                             "WHERE id % 16 = 4 AND mode_paiement = 'especes'"));
    // One payment row per paid folio (what it kept, the change taken off), two for the split
    // ones.
    c.execute(QStringLiteral(
        "INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) SELECT f.id, f.montant_total, "
        "IF(f.mode_paiement = 'mixte', ROUND(f.montant_paye / 2), f.montant_paye - f.solde_utilise), "
        "CASE f.mode_paiement WHEN 'mobile' THEN IF(f.id % 2 = 0, 'mobile', 'mobile_money') "
        "WHEN 'mixte' THEN 'carte' ELSE IF(f.id % 7 = 0, 'cash', 'especes') END "
        "FROM folios f WHERE f.montant_paye > 0"));
    // Taking the remainder instead of rounding a second half makes both rows add up to
    // montant_paye. The montant column repeats the folio's total in each row, so summing it would
    // count the folio twice.
    c.execute(QStringLiteral("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) "
                             "SELECT f.id, f.montant_total, f.montant_paye - ROUND(f.montant_paye / 2), 'especes' "
                             "FROM folios f WHERE f.mode_paiement = 'mixte'"));
    // The ids match the client_id already written in folios. Only folios with a multiple of 4 as
    // id have one, so clients 1, 5, 9 up to 4997 share them, 50 each.
    c.execute(QStringLiteral("INSERT INTO clients (id, nom, solde) SELECT s.n, CONCAT('BENCH STAT Client ', s.n), "
                             "(s.n % 21 - 10) * 1000 FROM %1 s").arg(suite(5000)));
    c.execute(QStringLiteral("INSERT INTO clients_affinite (id, nom, solde) SELECT s.n, CONCAT('BENCH STAT Affinité ', s.n), "
                             "(s.n % 11 - 5) * 500 FROM %1 s").arg(suite(1000)));
    // 5000 is a multiple of 4, so a client's four deposits share one mode: client 2 gets rows 1,
    // 5001, 10001 and 15001, all 'especes'.
    c.execute(QStringLiteral("INSERT INTO versements_client (client_id, montant, mode_paiement, created_at) "
                             "SELECT s.n % 5000 + 1, 1000 + s.n % 50 * 100, "
                             "CASE s.n % 4 WHEN 0 THEN NULL WHEN 1 THEN 'especes' WHEN 2 THEN 'mobile_money' ELSE 'carte' END, "
                             "'2024-01-01' + INTERVAL (s.n * 3153) SECOND FROM %1 s").arg(suite(20000)));
    c.execute(QStringLiteral("INSERT INTO depenses (date, type, montant, created_at) "
                             "SELECT DATE('2024-01-01' + INTERVAL (s.n * 6307) SECOND), "
                             "IF(s.n % 3 = 0, 'comptable', 'caisse'), 500 + s.n % 90 * 250, "
                             "'2024-01-01' + INTERVAL (s.n * 6307) SECOND FROM %1 s").arg(suite(10000)));
    c.execute(QStringLiteral("INSERT INTO retour_produit (boisson_id, quantite, montant, created_at) "
                             "SELECT s.n % 2000 + 1, 1, 700 + s.n % 30 * 100, '2024-01-01' + INTERVAL (s.n * 12614) SECOND "
                             "FROM %1 s").arg(suite(5000)));
    c.execute(QStringLiteral("INSERT INTO avoirs (id, client_nom, montant, created_at) SELECT s.n, 'BENCH STAT', "
                             "2000 + s.n % 40 * 100, '2024-01-01' + INTERVAL (s.n * 12614) SECOND FROM %1 s")
                  .arg(suite(5000)));
    // Remainders 0, 1 and 2 settle three credit notes in five, in full. The last payments fall in
    // January 2026, after the final sale.
    c.execute(QStringLiteral("INSERT INTO avoirs_paiements (avoir_id, montant, created_at) SELECT a.id, a.montant, "
                             "a.created_at + INTERVAL 3 DAY FROM avoirs a WHERE a.id % 5 < 3"));
    // After so many deletes and inserts the optimiser could still plan with old row counts, which
    // would distort the measured times.
    c.execute(QStringLiteral("ANALYZE TABLE tarifs, folios, folio_lignes, paiements, versements_client, depenses, "
                             "retour_produit, avoirs, avoirs_paiements, clients, clients_affinite"));
    ecrireBench(QStringLiteral("Jeu de données prêt en %1 s").arg(double(t.elapsed()) / 1000.0, 0, 'f', 1));
}

} // namespace FixtureStatistiques
