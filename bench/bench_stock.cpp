// Benchmark of the stock reads (StockService::getData and getProduitsSortis) against a
// local MariaDB server holding a year of a busy shop.
//
//   bench_stock [--racine DIR] [--tours N] [--garder]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-stock --port auto --neuf
//   build/bench/bench_stock --racine /tmp/bench-stock
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-stock
// The port is read from DIR/mysql/port, the password of tarmelon_user from
// DIR/config/db_creds.json and the certificate authority from DIR/mysql/ssl/ca.pem.
// Without --racine: TARMELON_BD_PORT (default 3307), TARMELON_BD_MOT_DE_PASSE, and
// TARMELON_RACINE for the certificate authority, server at 127.0.0.1.
//
// The fixture replaces every product, sale, order, journal row and inventory of the
// database `tarmelon`: run it against a throwaway server only. --garder keeps an existing
// fixture instead of building it again.
//
// The fixture: 20,000 products; over the year 2025, 200,000 folios of 4 lines (2 % cancelled,
// 3 % pending), each line with its sale movement; 100,000 defective withdrawals under 10,000
// headers; 100 orders (80 received, 10 partly, 10 pending) of 1,000 lines, each received
// line with its reception movement: 1,000,000 journal rows. 20 inventories, two of which
// (a shop and a warehouse count) cover the whole catalogue, the others 100 products each.
//
// It prints, per read, the median and the spread of N timed runs of the service, the
// median of the floor (the same statements written by hand, sent straight through one
// ConnexionMariaDb, every value of every row read) and their ratio; then the EXPLAIN of
// the statements.

#include "bench_serveur.h"
#include "core/sql/connexion_mariadb.h"
#include "models/lecture_ligne.h"
#include "services/base/database_service.h"
#include "services/stock/stock_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Gives main a DatabaseService it can create on its own stack, through the public default
// constructor below. The StockService under test reads through this object, while the fixture and
// the floor go through a separate ConnexionMariaDb.
class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

// What the command line settles before any work starts. Through lireConfiguration, tours stays at
// 1 or more, so each comparison has at least one timed run.
struct Configuration {
    ParametresConnexion connexion;
    int tours = 7;
    bool garder = false;
};

void ecrire(const QString& ligne) { ecrireBench(ligne); }

// Walks the arguments from index 1, since index 0 is the program's name. An option that takes a
// value consumes the next argument with ++i. If it comes last, without its value, it falls through
// to the usage message, as an unknown option does, and the empty result makes main return 2. A
// value of --tours that is not a number reads as 0 and is raised to 1.
std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    QString racine;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) racine = args[++i];
        else if (a == QStringLiteral("--tours") && i + 1 < args.size()) c.tours = std::max(1, args[++i].toInt());
        else if (a == QStringLiteral("--garder")) c.garder = true;
        else {
            ecrire(QStringLiteral("Usage : bench_stock [--racine DOSSIER] [--tours N] [--garder]"));
            return std::nullopt;
        }
    }
    // The server is looked up only once all the arguments are accepted; racine stays empty when
    // --racine is not given.
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return std::nullopt;
    c.connexion = *connexion;
    return c;
}

// Numbers from 1 to n as a derived table `s(n)`, without relying on a server plugin.
QString suite(int n)
{
    // Six tables of the digits 0 to 9 are crossed, one per decimal place, which gives 0 to
    // 999,999, then 1 is added. For example a = 9, b = 9, c = 9 and the rest 0 give 1,000. HAVING
    // is used because n is a column alias, which WHERE cannot see. Asking for more than 1,000,000
    // numbers still yields 1,000,000. The text carries no alias, so the caller must add one, as in
    // "FROM %1 s".
    return QStringLiteral("(SELECT a.d + 10 * b.d + 100 * c.d + 1000 * d.d + 10000 * e.d + 100000 * f.d + 1 AS n "
                          "FROM (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                          "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) a, "
                          "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                          "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) b, "
                          "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                          "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) c, "
                          "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                          "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) d, "
                          "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                          "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) e, "
                          "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                          "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) f "
                          "HAVING n <= %1)")
        .arg(n);
}

// Empties the tables, then fills them in an order that matters: folio lines are built from the
// folios, sale movements from the folio lines, reception movements from the order lines, and
// inventory lines from the products. The data comes from arithmetic on row numbers, with no random
// part, so two runs build the same sales, withdrawals and orders and their timings can be
// compared.
void preparer(ConnexionSql& c)
{
    QElapsedTimer t;
    t.start();
    // Lines and movements are deleted before the headers they point to, and the products last, so
    // that no row refers to a deleted one along the way.
    for (const char* table : {"lignes_inventaire", "inventaires", "paiements", "folio_lignes", "folios",
                              "mouvements_stock", "retraits_defectueux", "lignes_approvisionnement",
                              "approvisionnements", "tarifs"})
        c.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));

    // The ids are set by hand to 1 to 20,000 because the statements below compute product ids with
    // "% 20000 + 1" and need each result to exist. One product in 41 has no category, which
    // exercises the NULL case of the reads. Product 41, for instance, has a NULL category, a price
    // of 500 + 41 × 100 = 4,600 and a purchase price of 250 + 41 × 50 = 2,300.
    c.execute(QStringLiteral("INSERT INTO tarifs (id, nom, categorie, unite, pv_standard, prix_achat, stock_actuel, "
                             "stock_magasin, etage) SELECT s.n, CONCAT('BENCH STOCK Produit ', LPAD(s.n, 5, '0')), "
                             "IF(s.n % 41 = 0, NULL, CONCAT('Catégorie ', s.n % 40)), 'unité', 500 + (s.n % 50) * 100, "
                             "250 + (s.n % 50) * 50, 100 + s.n % 7, 50 + s.n % 5, CONCAT('E', s.n % 12) FROM %1 s")
                  .arg(suite(20000)));
    // A year of sales: 200,000 folios of 4 lines, each line sold at one of two prices.
    c.execute(QStringLiteral("INSERT INTO folios (id, created_at, statut, montant_total) SELECT s.n, "
                             "'2025-01-01' + INTERVAL (s.n * 157) SECOND, "
                             "CASE WHEN s.n % 50 = 0 THEN 'annule' WHEN s.n % 33 = 0 THEN 'en_attente' ELSE 'ferme' END, "
                             "0 FROM %1 s")
                  .arg(suite(200000)));
    // The number f.id * 4 + k.k runs through 800,000 consecutive values, and 7919 shares no factor
    // with 20,000, so the lines scatter over the catalogue and each product gets exactly 40 of
    // them. Folio 1 with k = 0 gives 4 × 7919 = 31,676, then 11,676 after the modulo, so product
    // 11,677; its price is 500 + 27 × 100 = 3,200, the same formula as pv_standard. Folios whose
    // id is a multiple of 5 take 100 off the unit price.
    c.execute(QStringLiteral("INSERT INTO folio_lignes (folio_id, boisson_id, description, quantite, qte_livree, "
                             "prix_unitaire, montant) SELECT x.f, x.b, 'article', x.q, x.q, "
                             "500 + (x.b % 50) * 100 - x.remise, (500 + (x.b % 50) * 100 - x.remise) * x.q "
                             "FROM (SELECT f.id AS f, (f.id * 4 + k.k) * 7919 % 20000 + 1 AS b, 1 + k.k % 3 AS q, "
                             "IF(f.id % 5 = 0, 100, 0) AS remise FROM folios f "
                             "JOIN (SELECT 0 k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) k) x"));
    // One movement per folio line, so 800,000 rows, dated like their folio. The status is not
    // filtered: cancelled and pending folios have their movements too.
    c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, reference, "
                             "created_at) SELECT fl.boisson_id, 'sortie', fl.quantite, 'Vente', CONCAT('F#', f.id), "
                             "f.created_at FROM folio_lignes fl JOIN folios f ON f.id = fl.folio_id"));
    // Defective withdrawals: 10,000 headers of 10 lines.
    c.execute(QStringLiteral("INSERT INTO retraits_defectueux (id, created_at) SELECT s.n, "
                             "'2025-01-01' + INTERVAL (s.n * 3150) SECOND FROM %1 s")
                  .arg(suite(10000)));
    // Each header is crossed with ten values of k, giving 100,000 rows, the first of each ten
    // taken from the 'magasin' stock. The multiplier again shares no factor with 20,000, so each
    // product is withdrawn five times. Header 1 with k = 0 gives 10 × 104,729 = 1,047,290, then
    // 7,290 after the modulo, so product 7,291.
    c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, stock_avant, "
                             "stock_apres, motif, origine_stock, retrait_id, created_at) "
                             "SELECT (r.id * 10 + k.k) * 104729 % 20000 + 1, 'defectueux', 1, 10, 9, 'Cassé', "
                             "IF(k.k = 0, 'magasin', 'boutique'), r.id, r.created_at FROM retraits_defectueux r "
                             "JOIN (SELECT 0 k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL "
                             "SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 "
                             "UNION ALL SELECT 9) k"));
    // 100 orders of 1,000 lines; the received ones with their reception movements.
    c.execute(QStringLiteral("INSERT INTO approvisionnements (id, statut, created_at, date_livraison) SELECT s.n, "
                             "CASE WHEN s.n % 10 = 0 THEN 'en_attente' WHEN s.n % 10 = 5 THEN 'partiel' ELSE 'recu' END, "
                             "'2025-01-01' + INTERVAL (s.n * 3) DAY, "
                             "IF(s.n % 10 = 0 OR s.n % 7 = 0, NULL, '2025-01-03' + INTERVAL (s.n * 3) DAY) FROM %1 s")
                  .arg(suite(100)));
    c.execute(QStringLiteral("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, "
                             "prix_unitaire, montant) SELECT a.id, (a.id * 1000 + s.n) % 20000 + 1, 24, "
                             "IF(a.statut = 'en_attente', 0, 24), 250 + (s.n % 3) * 25, 24 * (250 + (s.n % 3) * 25) "
                             "FROM approvisionnements a JOIN %1 s")
                  .arg(suite(1000)));
    // The 90 orders that are not pending give 90,000 movements. The date falls back to the
    // creation date when there is no delivery date, the same rule as in sqlReceptions, so that
    // journal and orders agree on the day.
    c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, stock_avant, "
                             "stock_apres, motif, reference, created_at) SELECT la.boisson_id, 'entree', la.qte_recue, "
                             "0, la.qte_recue, 'Réception approvisionnement', CONCAT('APPRO-', a.id), "
                             "COALESCE(a.date_livraison, a.created_at) FROM lignes_approvisionnement la "
                             "JOIN approvisionnements a ON a.id = la.appro_id WHERE a.statut <> 'en_attente'"));
    // Pad the journal to 1,000,000 rows with sale movements of the pending orders' period.
    const qint64 n = LectureLigne(c.execute(QStringLiteral("SELECT COUNT(*) AS n FROM mouvements_stock")).rows.value(0))
                         .entier(QStringLiteral("n"));
    // The statements above add 800,000 + 100,000 + 90,000 = 990,000 movements, which leaves 10,000
    // to pad. If their sizes change, the padding follows, and it is skipped once the total is
    // reached. It can never exceed the 1,000,000 numbers that suite can produce.
    if (n < 1'000'000)
        c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, created_at) "
                                 "SELECT s.n % 20000 + 1, 'sortie', 1, 'Vente', '2025-01-01' + INTERVAL (s.n * 31) SECOND "
                                 "FROM %1 s")
                      .arg(suite(int(1'000'000 - n))));
    // 20 inventories: a combined count of the whole catalogue, 18 small ones.
    for (int i = 1; i <= 20; ++i) {
        // The id comes from the server rather than from i, because DELETE does not reset an
        // auto-increment counter and a second run would not start at 1. Inventories are 15 days
        // apart, so the two full counts, 19 and 20, are also the most recent.
        const int id = int(c.execute(QStringLiteral("INSERT INTO inventaires (statut, origine_stock, notes, created_at, "
                                                    "cloture_at) VALUES ('cloture', :o, '', '2025-01-01' + INTERVAL :j DAY, "
                                                    "'2025-01-02' + INTERVAL :j DAY)"),
                                     {{QStringLiteral("o"), i == 20 ? QStringLiteral("magasin") : QStringLiteral("boutique")},
                                      {QStringLiteral("j"), i * 15}})
                               .lastInsertID);
        // For i of 19 or 20, :tout is 1 and every product is counted. Otherwise only ids with id %
        // 200 = i are kept, 100 products: 1, 201, 401 and so on for i = 1. That makes 41,800 lines
        // in all. The gap is 0, -1 or -2 by id, and stock_reel and ecart must keep using the same
        // id % 3 to agree.
        c.execute(QStringLiteral("INSERT INTO lignes_inventaire (inventaire_id, boisson_id, stock_theorique, stock_reel, "
                                 "ecart) SELECT :id, id, stock_actuel, stock_actuel - id % 3, - (id % 3) FROM tarifs "
                                 "WHERE :tout = 1 OR id % 200 = :i"),
                  {{QStringLiteral("id"), id}, {QStringLiteral("tout"), i >= 19 ? 1 : 0}, {QStringLiteral("i"), i}});
    }
    // Refreshes the optimizer's statistics after the bulk inserts. Without it, plans could rest on
    // figures from before the load, which would distort both the timings and the EXPLAIN output.
    c.execute(QStringLiteral("ANALYZE TABLE tarifs, folios, folio_lignes, mouvements_stock, approvisionnements, "
                             "lignes_approvisionnement, inventaires, lignes_inventaire, retraits_defectueux"));
    ecrire(QStringLiteral("Jeu de données prêt en %1 s").arg(double(t.elapsed()) / 1000.0, 0, 'f', 1));
}

// Reads every value of every row, as the floor's reader does.
qint64 toutLire(const ResultatSql& r)
{
    // The total length is returned so that the values read have a use; it ends up in the figure
    // main prints. A NULL counts as an empty string and adds nothing.
    qint64 taille = 0;
    for (const LigneSql& l : r.rows)
        for (int i = 0; i < l.taille(); ++i) taille += l.valeur(i).value_or(QString()).size();
    return taille;
}

// Builds the inside of an IN (...) list from the id column of rows already read. The values go
// through an integer, so they can be placed directly in the SQL text. The caller needs at least
// one row: an empty list would give IN (), which the server rejects.
QString in(const QList<LigneSql>& lignes)
{
    QStringList ids;
    for (const LigneSql& l : lignes) ids << QString::number(LectureLigne(l).entier(QStringLiteral("id")));
    return ids.join(QStringLiteral(", "));
}

// getData written by hand: the same five reads and two line reads.
qint64 getDataPlancher(ConnexionSql& c)
{
    qint64 t = 0;
    t += toutLire(c.execute(QStringLiteral("SELECT * FROM tarifs WHERE actif = 1 ORDER BY categorie, nom")));
    t += toutLire(c.execute(QStringLiteral("SELECT * FROM fournisseurs WHERE actif = 1 ORDER BY nom")));
    // This result is kept in a variable, unlike the two before, because the ids of its rows select
    // the order lines in the next read.
    const ResultatSql appros = c.execute(QStringLiteral(
        "SELECT a.*, COALESCE(f.nom, '') AS fournisseur_nom, "
        "IF(u.id IS NULL, '', CONCAT(COALESCE(u.prenom, ''), ' ', COALESCE(u.nom, ''))) AS cree_par_nom "
        "FROM approvisionnements a LEFT JOIN fournisseurs f ON f.id = a.fournisseur_id "
        "LEFT JOIN utilisateurs u ON u.id = a.cree_par ORDER BY a.created_at DESC, a.id DESC LIMIT 100"));
    t += toutLire(appros);
    // One statement fetches the lines of all the orders at once instead of one per order. With the
    // fixture that is 100 orders of 1,000 lines, so 100,000 rows.
    t += toutLire(c.execute(QStringLiteral("SELECT la.*, COALESCE(t.nom, '') AS produit_nom, "
                                           "COALESCE(t.unite, 'unité') AS produit_unite "
                                           "FROM lignes_approvisionnement la LEFT JOIN tarifs t ON t.id = la.boisson_id "
                                           "WHERE la.appro_id IN (%1)").arg(in(appros.rows))));
    // LEFT JOIN keeps the movements that have no user or no withdrawal. Sorting by id after the
    // date makes the 200 rows well defined, since the four movements of a folio share one
    // created_at.
    t += toutLire(c.execute(QStringLiteral(
        "SELECT m.*, COALESCE(t.nom, '') AS produit_nom, COALESCE(t.unite, 'unité') AS produit_unite, "
        "IF(u.id IS NULL, '', CONCAT(COALESCE(u.prenom, ''), ' ', COALESCE(u.nom, ''))) AS user_nom, "
        "COALESCE(r.agent_texte, '') AS agent_texte FROM mouvements_stock m "
        "LEFT JOIN tarifs t ON t.id = m.boisson_id LEFT JOIN utilisateurs u ON u.id = m.created_by "
        "LEFT JOIN retraits_defectueux r ON r.id = m.retrait_id ORDER BY m.created_at DESC, m.id DESC LIMIT 200")));
    const ResultatSql inventaires =
        c.execute(QStringLiteral("SELECT * FROM inventaires ORDER BY created_at DESC, id DESC LIMIT 20"));
    t += toutLire(inventaires);
    // Covers the 20 inventories, including the two full counts, so 41,800 lines on a fresh
    // fixture. The product columns come from the join, with a default when they are NULL.
    t += toutLire(c.execute(QStringLiteral("SELECT li.*, COALESCE(t.nom, '') AS produit_nom, "
                                           "COALESCE(t.unite, 'unité') AS produit_unite, "
                                           "COALESCE(t.prix_achat, 0) AS prix_achat_moyen, "
                                           "COALESCE(t.categorie, '') AS categorie, COALESCE(t.etage, '') AS etage, "
                                           "COALESCE(t.etage_magasin, '') AS etage_magasin "
                                           "FROM lignes_inventaire li LEFT JOIN tarifs t ON t.id = li.boisson_id "
                                           "WHERE li.inventaire_id IN (%1) ORDER BY t.nom, li.id").arg(in(inventaires.rows))));
    return t;
}

// The product columns shared by the three flow statements, each of which inserts them through %1.
// They require the products table to be joined under the alias t.
const QString produitFlux = QStringLiteral(
    "COALESCE(t.categorie, 'Sans catégorie') AS categorie, t.id AS produit_id, t.nom AS produit_nom, "
    "COALESCE(t.unite, 'unité') AS produit_unite, t.pv_standard AS prix_standard, t.prix_achat AS pa_moyen_actuel");

// Totals the lines by product and price in the derived table v first, then looks up the product,
// so tarifs is read once per group and not once per sale line. STRAIGHT_JOIN forces that order on
// the optimizer. The end date is inclusive: :fin = 2025-03-31 keeps everything before 1 April at
// midnight. Cancelled folios are left out, pending ones count.
QString sqlVentes()
{
    return QStringLiteral("SELECT %1, v.prix_vente, v.qte, v.montant FROM (SELECT fl.boisson_id, fl.prix_unitaire AS "
                          "prix_vente, SUM(fl.quantite) AS qte, SUM(fl.montant) AS montant FROM folios f "
                          "JOIN folio_lignes fl ON fl.folio_id = f.id WHERE f.created_at >= :debut "
                          "AND f.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) AND f.statut <> 'annule' "
                          "GROUP BY fl.boisson_id, fl.prix_unitaire) v STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
        .arg(produitFlux);
}
// Same shape as sqlVentes, but it reads the journal and groups by product alone: a withdrawal has
// no price, so each product gives at most one row.
QString sqlDefectueux()
{
    return QStringLiteral("SELECT %1, v.qte FROM (SELECT m.boisson_id, SUM(m.quantite) AS qte FROM mouvements_stock m "
                          "WHERE m.type_mouvement = 'defectueux' AND m.created_at >= :debut "
                          "AND m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) GROUP BY m.boisson_id) v "
                          "STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
        .arg(produitFlux);
}
// An order counts on its delivery date or, failing that, on its creation date. In the fixture,
// order 1 is created on 4 January and counts on its delivery day, the 6th, while order 7 has no
// delivery date and counts on 22 January, when it was created. Pending orders are excluded by
// their status.
QString sqlReceptions()
{
    return QStringLiteral("SELECT %1, v.prix_achat, v.qte, v.montant FROM (SELECT la.boisson_id, la.prix_unitaire AS "
                          "prix_achat, SUM(la.qte_recue) AS qte, SUM(la.montant) AS montant FROM approvisionnements a "
                          "JOIN lignes_approvisionnement la ON la.appro_id = a.id WHERE a.statut IN ('recu', 'partiel') "
                          "AND COALESCE(a.date_livraison, a.created_at) >= :debut "
                          "AND COALESCE(a.date_livraison, a.created_at) < DATE_ADD(:fin, INTERVAL 1 DAY) "
                          "GROUP BY la.boisson_id, la.prix_unitaire) v STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
        .arg(produitFlux);
}

// Runs the three flows with the same bounds, given as yyyy-MM-dd text. C++ does not fix the order
// in which the operands of + are evaluated; the three reads do not depend on one another, so any
// order will do.
qint64 fluxPlancher(ConnexionSql& c, const QString& debut, const QString& fin)
{
    const ParametresSql p{{QStringLiteral("debut"), debut}, {QStringLiteral("fin"), fin}};
    return toutLire(c.execute(sqlVentes(), p)) + toutLire(c.execute(sqlDefectueux(), p))
           + toutLire(c.execute(sqlReceptions(), p));
}

// The timings of one side of a comparison, in milliseconds, in the order they were taken. Each
// summary returns 0 when nothing was recorded.
struct Mesures {
    std::vector<double> ms;
    double mediane() const
    {
        // Sorts a copy, which leaves the recorded order intact and lets the method be const. With
        // an even number of runs it takes the upper of the two middle values: for 4 runs, the
        // third smallest.
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    // The empty case must be tested first, because min_element would return the end iterator,
    // which cannot be dereferenced.
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Elapsed time of one call, taken in nanoseconds so that fractions of a millisecond survive:
// 1,500,000 ns gives 1.5. An exception from f passes through to main and ends the benchmark.
double chrono(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Times the service and its floor side by side and prints one line. Both must do equivalent reads
// over the same period, or the ratio means nothing.
void comparer(const QString& nom, int tours, const std::function<void()>& service, const std::function<void()>& plancher)
{
    service(); // warm-up of both, then interleaved runs, each first in turn
    plancher();
    Mesures s, p;
    for (int i = 0; i < tours; ++i) {
        // The side that goes first changes at each run, so a cache warmed by the other, or a drift
        // in the machine's load, does not favour one of them throughout. With the default 7 runs,
        // the service goes first in 4.
        if (i % 2 == 0) {
            s.ms.push_back(chrono(service));
            p.ms.push_back(chrono(plancher));
        } else {
            p.ms.push_back(chrono(plancher));
            s.ms.push_back(chrono(service));
        }
    }
    // The name is padded on the right to 34 characters to line the results up. A ratio of 1.20
    // means the service's median is 20 % above the floor's; 0 is printed if the floor's median is
    // not positive, which avoids a division by zero.
    ecrire(QStringLiteral("%1 : service médiane %2 ms (min %3, max %4) ; plancher médiane %5 ms (min %6, max %7) ; "
                          "rapport %8")
               .arg(nom, -34)
               .arg(s.mediane(), 0, 'f', 1)
               .arg(s.min(), 0, 'f', 1)
               .arg(s.max(), 0, 'f', 1)
               .arg(p.mediane(), 0, 'f', 1)
               .arg(p.min(), 0, 'f', 1)
               .arg(p.max(), 0, 'f', 1)
               .arg(p.mediane() > 0 ? s.mediane() / p.mediane() : 0, 0, 'f', 2));
}

// Prints the plan of a statement, one line per table the server reads. The parameters are those of
// the real query, because the range of dates can change the index the optimizer picks.
void expliquer(ConnexionSql& c, const QString& titre, const QString& sql, const ParametresSql& p = {})
{
    ecrire(QStringLiteral("EXPLAIN %1").arg(titre));
    for (const LigneSql& l : c.execute(QStringLiteral("EXPLAIN ") + sql, p).rows) {
        QStringList champs;
        for (const char* col : {"table", "type", "key", "rows", "Extra"})
            champs << QStringLiteral("%1=%2").arg(QLatin1String(col), l.texte(QLatin1String(col), QStringLiteral("NULL")));
        ecrire(QStringLiteral("  ") + champs.join(QStringLiteral("  ")));
    }
}

} // namespace

// Returns 2 when the configuration is refused, 1 when an exception stops the run and 0 otherwise.
// The ratios are only printed: a slow service does not change the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Configuration> config = lireConfiguration(app.arguments());
    if (!config) return 2;
    try {
        // The long time limit is set on a copy and applies to this connection alone. The same
        // connection builds the fixture and then serves as the floor.
        ParametresConnexion longue = config->connexion;
        longue.delaiRequeteSecondes = 600; // the fixture's statements
        auto connecteur = ConnexionMariaDb::ouvrir(longue);
        if (!config->garder) preparer(*connecteur);

        // Declared before the service that is built on it, so it is destroyed after it.
        BaseBench base;
        base.init(config->connexion.motDePasse);
        if (!base.connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
        StockService service(base);

        // The load average puts the timings in context, as a busy machine inflates them. The file
        // exists on Linux; where it cannot be opened, the line is simply left out.
        QFile charge(QStringLiteral("/proc/loadavg"));
        if (charge.open(QIODevice::ReadOnly))
            ecrire(QStringLiteral("Charge de la machine : %1").arg(QString::fromLatin1(charge.readAll()).trimmed()));
        // Collects something from every read, so that none of the results goes unused. The two
        // sides add different things, 1 per successful getData against a count of characters for
        // the floor, so the total is not a measure.
        qint64 puits = 0;
        comparer(QStringLiteral("getData"), config->tours, [&] { puits += service.getData() ? 1 : 0; },
                 [&] { puits += getDataPlancher(*connecteur); });
        const QList<std::pair<QString, std::pair<QString, QString>>> periodes{
            {QStringLiteral("getProduitsSortis mois (3 flux)"), {QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31")}},
            {QStringLiteral("getProduitsSortis année (3 flux)"), {QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")}},
        };
        // The lambdas capture periode, a structured binding, which requires C++20. They run within
        // comparer, before the loop moves on, so capturing by reference is enough.
        for (const auto& [nom, periode] : periodes)
            comparer(nom, config->tours, [&] { puits += service.getProduitsSortis(periode.first, periode.second).size(); },
                     [&] { puits += fluxPlancher(*connecteur, periode.first, periode.second); });

        const ParametresSql annee{{QStringLiteral("debut"), QStringLiteral("2025-01-01")},
                                  {QStringLiteral("fin"), QStringLiteral("2025-12-31")}};
        // These three plans come from the same functions as the floor's statements, so a change to
        // the SQL shows in both the timings and the plans.
        expliquer(*connecteur, QStringLiteral("flux : ventes"), sqlVentes(), annee);
        expliquer(*connecteur, QStringLiteral("flux : retraits défectueux"), sqlDefectueux(), annee);
        expliquer(*connecteur, QStringLiteral("flux : réceptions"), sqlReceptions(), annee);
        expliquer(*connecteur, QStringLiteral("getData : produits"),
                  QStringLiteral("SELECT * FROM tarifs WHERE actif = 1 ORDER BY categorie, nom"));
        // Only the sort and the limit are explained, without the joins of the timed read: what
        // matters is whether the 200 latest rows come from an index or from sorting the whole
        // journal.
        expliquer(*connecteur, QStringLiteral("getData : 200 derniers mouvements"),
                  QStringLiteral("SELECT m.* FROM mouvements_stock m ORDER BY m.created_at DESC, m.id DESC LIMIT 200"));
        // This read is explained but not timed. It combines a date range, a movement type and a
        // sort, so the key column shows which index the server prefers.
        expliquer(*connecteur, QStringLiteral("getMouvements : un mois de retraits"),
                  QStringLiteral("SELECT m.* FROM mouvements_stock m WHERE m.created_at >= :debut "
                                 "AND m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) AND m.type_mouvement = 'defectueux' "
                                 "ORDER BY m.created_at DESC, m.id DESC LIMIT 1000"),
                  {{QStringLiteral("debut"), QStringLiteral("2025-03-01")}, {QStringLiteral("fin"), QStringLiteral("2025-03-31")}});
        // Printing the total gives the accumulated reads a visible use.
        ecrire(QStringLiteral("(contrôle %1)").arg(puits));
        return 0;
    } catch (const std::exception& e) {
        ecrire(QStringLiteral("Échec : %1").arg(messageErreur(e)));
        return 1;
    }
}
