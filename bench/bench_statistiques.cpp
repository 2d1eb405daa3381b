// Benchmark of the statistics reads (StatistiquesService) against a local MariaDB server
// holding two years of a busy shop.
//
//   bench_statistiques [--racine DIR] [--tours N] [--garder] [--deux-ans]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-stats --port auto --neuf
//   build/bench/bench_statistiques --racine /tmp/bench-stats
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-stats
// (see bench_serveur.h for the other ways of finding the server).
//
// The fixture (fixture_statistiques.h) replaces every product, sale, payment, repayment, expense, return, credit note
// and client of the database `tarmelon`: run it against a throwaway server only. --garder
// keeps an existing fixture instead of building it again.
//
// The fixture: 2,000 products (one in ten without purchase price); over 2024 and 2025,
// 250,000 folios (2 % cancelled, 3 % pending, one in eight on credit, one in twenty
// overpaid, one in thirty partly settled from the client's account credit) of 4 lines
// each, 1,000,000 lines, some of deleted products; one or two payment rows per paid folio
// in every mode; 20,000 client repayments, 10,000 expenses, 5,000
// returns, 5,000 credit notes with 3,000 pay-outs, 5,000 clients and 1,000 affinity clients.
//
// It prints, per operation and period (a day, a month, a year), the median and the spread of
// N timed runs of the service, the median of the floor (the best statements written by hand
// for the same figures, sent straight through one ConnexionMariaDb, every value read) and
// their ratio; then the EXPLAIN of the service's statements for a year. Then the statistics
// page's read over the two years (its four reads, as the page runs them) beside the same four
// reads each sent as one statement over the whole period, as they were before a read was cut
// into slices: each read's median over N tours (each, after one unmeasured run that brings
// its pages back, the mean of two runs in the order sliced, whole, whole, sliced), its
// statements counted by the server, and the ratio. --deux-ans runs that last comparison alone.

#include "bench_serveur.h"
#include "fixture_statistiques.h"
#include "core/sql/connexion_mariadb.h"
#include "models/lecture_ligne.h"
#include "services/base/database_service.h"
#include "services/statistiques/statistiques_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Opens the service's connection with a longer wait on requests. It starts from whatever
// DatabaseService::parametresConnexion gives and changes delaiRequeteSecondes alone, so the
// service and LectureUnBloc, which both read through this object, run under the same settings.
class BaseBench : public DatabaseService {
public:
    BaseBench() = default;

protected:
    // A read of two years in one statement may outlast the program's wait on a loaded machine.
    ParametresConnexion parametresConnexion() const override
    {
        // The base class's parameters are taken first and then adjusted; building a fresh
        // ParametresConnexion here would lose what DatabaseService fills in.
        ParametresConnexion p = DatabaseService::parametresConnexion();
        p.delaiRequeteSecondes = 900;
        return p;
    }
};

// What the command line decides, with its defaults. With 7 rounds, an odd number, the median has
// as many rounds below it as above it.
struct Configuration {
    ParametresConnexion connexion;
    int tours = 7;
    bool garder = false;
    bool deuxAnsSeulement = false;
};

// ecrireBench flushes after each line, so the progress of a long run shows at once even when the
// output goes to a file or a pipe.
void ecrire(const QString& ligne) { ecrireBench(ligne); }

// Reads the options and then looks for the server. An empty result means that a message has
// already been printed, here or by connexionBench, and main then leaves with code 2.
std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    QString racine;
    // Starts at 1 because the first argument is the program's own name.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that takes a value matches only if one follows. A final `--racine` therefore
        // falls through the chain to the usage message instead of reading past the end. `--tours
        // abc` converts to 0 and is raised to 1, so the measuring loops run at least once.
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) racine = args[++i];
        else if (a == QStringLiteral("--tours") && i + 1 < args.size()) c.tours = std::max(1, args[++i].toInt());
        else if (a == QStringLiteral("--garder")) c.garder = true;
        else if (a == QStringLiteral("--deux-ans")) c.deuxAnsSeulement = true;
        else {
            ecrire(QStringLiteral("Usage : bench_statistiques [--racine DOSSIER] [--tours N] [--garder] [--deux-ans]"));
            return std::nullopt;
        }
    }
    // Unlike in the backup benchmark, the root folder is optional: with an empty one,
    // connexionBench takes the port and the password from the environment variables.
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return std::nullopt;
    c.connexion = *connexion;
    return c;
}

// Visits each value of each row and adds up the text lengths, NULL counting as 0. This makes the
// floor pay for reading its result, as the service does when it fills its records; the total has
// no meaning of its own.
qint64 toutLire(const ResultatSql& r)
{
    qint64 taille = 0;
    for (const LigneSql& l : r.rows)
        for (int i = 0; i < l.taille(); ++i) taille += l.valeur(i).value_or(QString()).size();
    return taille;
}

// --- the floor: the same figures written by hand ------------------------------------------

const QString foliosPeriode =
    QStringLiteral("f.created_at >= :debut AND f.created_at < :finExclue AND f.statut <> 'annule'");

// The key figures: the current and previous periods' folios in one pass, and each other
// table's sum.
QString sqlKpisPlancher()
{
    // One pass over folios runs from :debutPrec to :finExclue, and each IF on :debut sends a folio
    // to the current or the previous period. For June 2025 the range is 2025-05-02 to 2025-07-01:
    // a folio of 20 May adds to the previous sums, one of 3 June to the current ones. The outer
    // parentheses make .arg fill %1 and %2 across the whole concatenated text. Sums over no row
    // come back NULL, which toutLire accepts.
    return (QStringLiteral(
        "SELECT SUM(IF(f.created_at >= :debut, f.montant_total, 0)), "
        "SUM(IF(f.created_at >= :debut, %1, 0)), SUM(f.created_at >= :debut), "
        "SUM(IF(f.created_at >= :debut, f.vers_compte, 0)), SUM(IF(f.created_at < :debut, f.montant_total, 0)), "
        "SUM(f.created_at < :debut), SUM(IF(f.created_at >= :debut, %2, 0)), "
        "(SELECT SUM(montant) FROM retour_produit WHERE created_at >= :debut AND created_at < :finExclue "
        " AND mode_remboursement = 'especes'), "
        "(SELECT SUM(montant) FROM retour_produit WHERE created_at >= :debut AND created_at < :finExclue), "
        "(SELECT SUM(montant) FROM versements_client WHERE created_at >= :debut AND created_at < :finExclue), "
        "(SELECT SUM(montant) FROM avoirs WHERE created_at >= :debut AND created_at < :finExclue), "
        "(SELECT SUM(montant) FROM avoirs_paiements WHERE created_at >= :debut AND created_at < :finExclue), "
        "(SELECT SUM(IF(type = 'caisse', montant, 0)) FROM depenses WHERE created_at >= :debut AND created_at < :finExclue), "
        "(SELECT SUM(IF(type = 'comptable', montant, 0)) FROM depenses WHERE created_at >= :debut AND created_at < :finExclue), "
        "(SELECT SUM(solde) FROM clients WHERE solde > 0), (SELECT SUM(solde) FROM clients_affinite WHERE solde > 0), "
        "(SELECT SUM(IF(t.prix_achat > 0, IF(f.remise > 0, fl.montant * f.montant_total / (f.montant_total + f.remise), "
        " fl.montant) - fl.quantite * t.prix_achat, 0)) FROM folios f "
        " JOIN folio_lignes fl ON fl.folio_id = f.id JOIN tarifs t ON t.id = fl.boisson_id WHERE ")
           + foliosPeriode
           + QStringLiteral(") FROM folios f WHERE f.created_at >= :debutPrec AND f.created_at < :finExclue "
                            "AND f.statut <> 'annule'"))
        .arg(StatistiquesService::sqlEncaisse(), StatistiquesService::sqlCreditAccorde());
}
QString sqlJoursPlancher()
{
    // foliosPeriode names the alias f, so a statement that includes it must call the folios table
    // f. Here .arg applies to the first literal alone, where both placeholders stand. A day
    // without sales gets no row.
    return QStringLiteral("SELECT DATE(f.created_at) AS jour, COUNT(*), SUM(f.montant_total), SUM(%1), SUM(%2) "
                          "FROM folios f WHERE ")
               .arg(StatistiquesService::sqlEncaisse(), StatistiquesService::sqlCreditAccorde())
           + foliosPeriode + QStringLiteral(" GROUP BY jour ORDER BY jour");
}
QString sqlTopPlancher()
{
    // The twenty best products are picked by id before tarifs is joined, so the join handles
    // twenty rows at most instead of one per product sold. The join drops lines whose product no
    // longer exists in tarifs; the ten spare rows make up for them, as long as no more than ten of
    // the twenty are gone.
    return QStringLiteral("SELECT t.id, t.nom, t.categorie, s.qte, s.ca FROM (SELECT fl.boisson_id, SUM(fl.quantite) AS qte, "
                          "SUM(fl.montant) AS ca FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id WHERE ")
           + foliosPeriode
           + QStringLiteral(" GROUP BY fl.boisson_id ORDER BY ca DESC LIMIT 20) s JOIN tarifs t ON t.id = s.boisson_id "
                            "ORDER BY s.ca DESC LIMIT 10");
}
QString sqlModesPlancher()
{
    // Three blocks: payments per mode, credit granted, and client repayments per mode.
    // COUNT(DISTINCT) counts a folio once per mode even when two of its payments share that mode.
    // UNION ALL does not merge, so a mode used in both payments and repayments gives two rows. %1
    // appears twice and the single .arg fills both.
    return (QStringLiteral("SELECT p.mode_reglement, COUNT(DISTINCT p.folio_id), SUM(p.montant_paye) FROM folios f "
                           "JOIN paiements p ON p.folio_id = f.id WHERE ")
            + foliosPeriode
            + QStringLiteral(" GROUP BY p.mode_reglement UNION ALL SELECT 'credit', COUNT(*), SUM(%1) FROM folios f WHERE ")
            + foliosPeriode
            + QStringLiteral(" AND f.mode_paiement = 'credit' AND %1 > 0 UNION ALL "
                             "SELECT mode_paiement, COUNT(*), SUM(montant) FROM versements_client "
                             "WHERE created_at >= :debut AND created_at < :finExclue GROUP BY mode_paiement"))
        .arg(StatistiquesService::sqlCreditAccorde());
}

// Timings in milliseconds, in the order they were taken. deuxAns pairs the totals of two Mesures
// by index, so the vector must not be sorted in place.
struct Mesures {
    std::vector<double> ms;
    double mediane() const
    {
        // Sorts a copy, which keeps `ms` in round order.
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        // The element at size / 2 is an actual measurement, not an average: the 4th of 7 sorted
        // values, and with an even count the upper of the two middle ones, so 1, 2, 3, 4 gives 3.
        // An empty list gives 0, which is why callers test the divisor before they compute a
        // ratio.
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Elapsed time of one call in milliseconds: nanoseconds divided by 1e6. An exception from `f`
// passes straight through, so a failed read leaves no timing behind and ends the run in main's
// catch.
double chrono(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Times the service and the floor side by side in the same rounds, so that a change in the
// machine's load weighs on both, then prints their medians, spreads and ratio.
void comparer(const QString& nom, int tours, const std::function<void()>& service, const std::function<void()>& plancher)
{
    // One unmeasured run of each, so that the first round does not pay for bringing the data into
    // memory.
    service();
    plancher();
    Mesures s, p;
    for (int i = 0; i < tours; ++i) {
        // The order switches every round, since the second to run may profit from pages the first
        // has just read. With 7 rounds the service goes first in rounds 0, 2, 4 and 6, the floor
        // in 1, 3 and 5.
        if (i % 2 == 0) {
            s.ms.push_back(chrono(service));
            p.ms.push_back(chrono(plancher));
        } else {
            p.ms.push_back(chrono(plancher));
            s.ms.push_back(chrono(service));
        }
    }
    // Each .arg fills the lowest placeholder still free, so the calls must keep the order %1 to
    // %8. A ratio of 1.20 means that the service took a fifth longer than the floor; it prints 0
    // when the floor's median is 0.
    ecrire(QStringLiteral("%1 : service médiane %2 ms (min %3, max %4) ; plancher médiane %5 ms (min %6, max %7) ; "
                          "rapport %8")
               .arg(nom, -28)
               .arg(s.mediane(), 0, 'f', 1)
               .arg(s.min(), 0, 'f', 1)
               .arg(s.max(), 0, 'f', 1)
               .arg(p.mediane(), 0, 'f', 1)
               .arg(p.min(), 0, 'f', 1)
               .arg(p.max(), 0, 'f', 1)
               .arg(p.mediane() > 0 ? s.mediane() / p.mediane() : 0, 0, 'f', 2));
}

// Prints the server's plan for a statement, one line per table step. The statement keeps its named
// parameters, so the same values are bound as for a real run; the optimizer's choice of index and
// its row estimates depend on the dates.
void expliquer(ConnexionSql& c, const QString& titre, const QString& sql, const ParametresSql& p)
{
    ecrire(QStringLiteral("EXPLAIN %1").arg(titre));
    for (const LigneSql& l : c.execute(QStringLiteral("EXPLAIN ") + sql, p).rows) {
        QStringList champs;
        // These are the column names of MariaDB's EXPLAIN output. A NULL value prints as the word
        // NULL: under `key`, it tells that the step uses no index.
        for (const char* col : {"id", "select_type", "table", "type", "key", "rows", "Extra"})
            champs << QStringLiteral("%1=%2").arg(QLatin1String(col), l.texte(QLatin1String(col), QStringLiteral("NULL")));
        ecrire(QStringLiteral("  ") + champs.join(QStringLiteral("  ")));
    }
}

// The statements of the service, as it sends them (its debug text is not public: the same
// texts are rebuilt here for EXPLAIN only).
QString sqlKpisService()
{
    // Each derived table (v, pr, d) is an aggregate without GROUP BY, so it yields exactly one
    // row, and the CROSS JOIN of the three gives one row too. The two periods of folios are read
    // by separate ranges here, where sqlKpisPlancher covers both in one pass. The scalar
    // subqueries carry no alias because expliquer prints the plan and no figure is read from them.
    return (QStringLiteral(
               "SELECT v.ca_ttc, v.ca_paye, v.credit_accorde, pr.ca_ttc_prec, d.depenses_caisse, "
               "(SELECT COALESCE(SUM(montant), 0) FROM retour_produit WHERE created_at >= :debut AND created_at < :finExclue), "
               "(SELECT COALESCE(SUM(montant), 0) FROM retour_produit WHERE created_at >= :debut AND created_at < :finExclue "
               " AND mode_remboursement = 'especes'), "
               "(SELECT COALESCE(SUM(montant), 0) FROM versements_client WHERE created_at >= :debut AND created_at < :finExclue), "
               "(SELECT COALESCE(SUM(montant), 0) FROM avoirs WHERE created_at >= :debut AND created_at < :finExclue), "
               "(SELECT COALESCE(SUM(montant), 0) FROM avoirs_paiements WHERE created_at >= :debut AND created_at < :finExclue), "
               "(SELECT COALESCE(SUM(solde), 0) FROM clients WHERE solde > 0) "
               " + (SELECT COALESCE(SUM(solde), 0) FROM clients_affinite WHERE solde > 0), "
               "(SELECT COALESCE(SUM(IF(t.prix_achat > 0, IF(f.remise > 0, "
               "   fl.montant * f.montant_total / (f.montant_total + f.remise), fl.montant) "
               "   - COALESCE(fl.quantite, 0) * t.prix_achat, 0)), 0) "
               " FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id JOIN tarifs t ON t.id = fl.boisson_id WHERE ")
           + foliosPeriode
           + QStringLiteral(") FROM (SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc, COALESCE(SUM(%1), 0) AS ca_paye, "
                            "COALESCE(SUM(%2), 0) AS credit_accorde FROM folios f WHERE ")
           + foliosPeriode
           + QStringLiteral(") v CROSS JOIN (SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc_prec FROM folios f "
                            "WHERE f.created_at >= :debutPrec AND f.created_at < :debut AND f.statut <> 'annule') pr "
                            "CROSS JOIN (SELECT COALESCE(SUM(IF(type = 'caisse', montant, 0)), 0) AS depenses_caisse "
                            "FROM depenses WHERE created_at >= :debut AND created_at < :finExclue) d"))
        .arg(StatistiquesService::sqlEncaisse(), StatistiquesService::sqlCreditAccorde());
}

// --- the read before its slices: each of the page's four reads in one statement ----------

// The statements the service sent before a read was cut into slices, their figures as the
// service reads them now, through the same data layer, their rows read into the same records.
class LectureUnBloc {
public:
    // Keeps a reference and does not own the service, so `db` must outlive this object.
    explicit LectureUnBloc(DatabaseService& db) : db_(db) {}

    // Both dates are included. The figures come back as a single row whose columns are read by
    // alias, so renaming one in the statement means renaming it in the StatKpis call below.
    StatKpis kpis(const QDate& debut, const QDate& fin)
    {
        ParametresSql p = parametres(debut, fin);
        // The previous period has the same number of days and ends the day before `debut`. For
        // 2024-01-01 to 2025-12-31, daysTo gives 730, so 731 days are taken off and it starts on
        // 2021-12-31.
        p.insert(QStringLiteral("debutPrec"), debut.addDays(-(debut.daysTo(fin) + 1)).toString(Qt::ISODate));
        // The margin leaves out lines whose product has no purchase price, and spreads a folio's
        // discount over its lines in proportion: with a total of 90 after a discount of 10, a line
        // of 40 counts for 40 × 90 / 100 = 36, less its purchase cost. The three-argument .arg
        // replaces its placeholders in one go, both uses of %1 included.
        const ResultatSql r = db_.query(
            QStringLiteral(
                "SELECT v.ca_ttc, v.ca_paye, v.nb_ventes, v.vers_compte, v.credit_accorde, pr.ca_ttc_prec, "
                "pr.nb_ventes_prec, d.depenses_caisse, d.depenses_comptables, "
                "(SELECT COALESCE(SUM(montant), 0) FROM retour_produit "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS retours, "
                "(SELECT COALESCE(SUM(montant), 0) FROM retour_produit WHERE created_at >= :debut "
                " AND created_at < :finExclue AND mode_remboursement = 'especes') AS retours_especes, "
                "(SELECT COALESCE(SUM(montant), 0) FROM versements_client "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS versements_client, "
                "(SELECT COALESCE(SUM(montant), 0) FROM avoirs "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS avoirs_crees, "
                "(SELECT COALESCE(SUM(montant), 0) FROM avoirs_paiements "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS avoirs_payes, "
                "(SELECT COALESCE(SUM(solde), 0) FROM clients WHERE solde > 0) "
                " + (SELECT COALESCE(SUM(solde), 0) FROM clients_affinite WHERE solde > 0) AS creances, "
                "(SELECT COALESCE(SUM(IF(t.prix_achat > 0, IF(f.remise > 0, "
                "   fl.montant * f.montant_total / (f.montant_total + f.remise), fl.montant) "
                "   - COALESCE(fl.quantite, 0) * t.prix_achat, 0)), 0) "
                " FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id JOIN tarifs t ON t.id = fl.boisson_id "
                " WHERE %1) AS benefice "
                "FROM (SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc, "
                "      COALESCE(SUM(%2), 0) AS ca_paye, COUNT(*) AS nb_ventes, "
                "      COALESCE(SUM(f.vers_compte), 0) AS vers_compte, "
                "      COALESCE(SUM(%3), 0) AS credit_accorde FROM folios f WHERE %1) v "
                "CROSS JOIN (SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc_prec, COUNT(*) AS nb_ventes_prec "
                "      FROM folios f WHERE f.created_at >= :debutPrec AND f.created_at < :debut "
                "      AND f.statut <> 'annule') pr "
                "CROSS JOIN (SELECT COALESCE(SUM(IF(type = 'caisse', montant, 0)), 0) AS depenses_caisse, "
                "      COALESCE(SUM(IF(type = 'comptable', montant, 0)), 0) AS depenses_comptables FROM depenses "
                "      WHERE created_at >= :debut AND created_at < :finExclue) d")
                .arg(foliosPeriode, StatistiquesService::sqlEncaisse(), StatistiquesService::sqlCreditAccorde()),
            p);
        // A row is there even when the period holds no sale: v, pr and d each return one row, with
        // COALESCE turning their empty sums into 0.
        const LectureLigne l(r.rows.first());
        auto x = [&](const char* nom) { return l.decimal(QLatin1String(nom)); };
        // The arguments go by position and most come from the same lambda, so two swapped figures
        // would still compile. Check the order against StatKpis's constructor when a column is
        // added.
        return StatKpis(x("ca_paye"), x("versements_client"), x("depenses_caisse"), x("depenses_comptables"),
                        x("retours"), x("avoirs_payes"), x("avoirs_crees"), x("vers_compte"), x("ca_ttc"),
                        l.entier(QStringLiteral("nb_ventes")), x("ca_ttc_prec"),
                        l.entier(QStringLiteral("nb_ventes_prec")), x("creances"), x("benefice"),
                        x("retours_especes"), x("credit_accorde"));
    }

    // One record per day that had at least one folio not cancelled, in date order. Days without
    // sales are absent, so the list can be shorter than the period.
    QList<StatCaveJour> jours(const QDate& debut, const QDate& fin)
    {
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT DATE(f.created_at) AS jour, COUNT(*) AS nb, SUM(f.montant_total) AS ca_ttc, "
                           "SUM(%2) AS ca_paye, SUM(%3) AS credit_accorde FROM folios f WHERE %1 "
                           "GROUP BY DATE(f.created_at) ORDER BY jour")
                .arg(foliosPeriode, StatistiquesService::sqlEncaisse(), StatistiquesService::sqlCreditAccorde()),
            parametres(debut, fin));
        QList<StatCaveJour> jours;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            // The server writes a DATE as yyyy-MM-dd, the form that Qt::ISODate reads.
            jours.append(StatCaveJour(QDate::fromString(l.texte(QStringLiteral("jour")), Qt::ISODate),
                                      l.entier(QStringLiteral("nb")), l.decimal(QStringLiteral("ca_ttc")),
                                      l.decimal(QStringLiteral("ca_paye")),
                                      l.decimal(QStringLiteral("credit_accorde"))));
        }
        return jours;
    }

    // The ten products with the highest turnover. Unlike sqlTopPlancher, it joins the totals of
    // every product sold to tarifs before the sort and the LIMIT, so lines of deleted products are
    // gone before the ten are chosen.
    QList<StatProduit> produits(const QDate& debut, const QDate& fin)
    {
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT t.id, t.nom, COALESCE(t.categorie, '') AS categorie, s.qte, s.ca "
                           "FROM (SELECT fl.boisson_id, SUM(fl.quantite) AS qte, SUM(fl.montant) AS ca "
                           "      FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id WHERE %1 "
                           "      GROUP BY fl.boisson_id) s "
                           "JOIN tarifs t ON t.id = s.boisson_id ORDER BY s.ca DESC LIMIT 10")
                .arg(foliosPeriode),
            parametres(debut, fin));
        QList<StatProduit> produits;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            produits.append(StatProduit(l.texte(QStringLiteral("nom")), l.texte(QStringLiteral("categorie")),
                                        l.decimal(QStringLiteral("qte")), l.decimal(QStringLiteral("ca"))));
        }
        return produits;
    }

    // The outer SELECT exists to sort the three blocks together by amount. Payments and repayments
    // made in the same mode stay two separate entries. The credit block has no GROUP BY, so it
    // gives one row even without any credit: count 0, amount 0 through COALESCE.
    QList<StatModePaiement> modes(const QDate& debut, const QDate& fin)
    {
        // Repayments without a mode count as 'especes'. The GROUP BY repeats the same COALESCE, so
        // that NULL and 'especes' fall into one row rather than two.
        const ResultatSql r = db_.query(
            QStringLiteral(
                "SELECT mode, nb, montant FROM ("
                "SELECT p.mode_reglement AS mode, COUNT(DISTINCT p.folio_id) AS nb, SUM(p.montant_paye) AS montant "
                "FROM folios f JOIN paiements p ON p.folio_id = f.id WHERE %1 GROUP BY p.mode_reglement "
                "UNION ALL "
                "SELECT 'credit', COUNT(*), COALESCE(SUM(%2), 0) FROM folios f "
                "WHERE %1 AND f.mode_paiement = 'credit' AND %2 > 0 "
                "UNION ALL "
                "SELECT COALESCE(mode_paiement, 'especes'), COUNT(*), SUM(montant) FROM versements_client "
                "WHERE created_at >= :debut AND created_at < :finExclue GROUP BY COALESCE(mode_paiement, 'especes')"
                ") u ORDER BY montant DESC")
                .arg(foliosPeriode, StatistiquesService::sqlCreditAccorde()),
            parametres(debut, fin));
        QList<StatModePaiement> modes;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            // Payment modes arrive as stored, since the first block does not replace NULL; the
            // service's own normaliserMode turns them into the mode that the record holds.
            modes.append(StatModePaiement(StatistiquesService::normaliserMode(l.valeur(QStringLiteral("mode"))),
                                          l.decimal(QStringLiteral("montant")), l.entier(QStringLiteral("nb"))));
        }
        return modes;
    }

private:
    // Turns two included dates into a half-open range: `fin` 2025-12-31 becomes :finExclue
    // 2026-01-01, so a sale at 23:59:59 on the last day still counts. created_at is compared bare,
    // without a function around it, which leaves an index on it usable. kpis adds :debutPrec
    // itself.
    static ParametresSql parametres(const QDate& debut, const QDate& fin)
    {
        return {{QStringLiteral("debut"), debut.toString(Qt::ISODate)},
                {QStringLiteral("finExclue"), fin.addDays(1).toString(Qt::ISODate)}};
    }

    DatabaseService& db_;
};

// The statements the server counted on the connection of `db` so far.
qint64 questions(DatabaseService& db)
{
    // The counter belongs to the session, so two readings can be compared only if they and the
    // reads between them use the same connection. This SHOW is itself counted; deuxAns takes it
    // off.
    const ResultatSql r = db.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"));
    return r.rows.isEmpty() ? 0 : LectureLigne(r.rows.first()).texte(QStringLiteral("Value")).toLongLong();
}

// The page's read over 2024–2025, sliced (the service) and in one statement per read, in one
// run on one connection: each read's median, the statements it sent, and the whole read's.
void deuxAns(DatabaseService& base, int tours)
{
    // Both days are included, 731 in all since 2024 is a leap year. The service and LectureUnBloc
    // share `base`, and thus its connection settings.
    const QDate debut(2024, 1, 1), fin(2025, 12, 31);
    StatistiquesService service(base);
    LectureUnBloc bloc(base);
    // Collects a number from each result and is printed at the end, so that no read's result goes
    // unused.
    qint64 puits = 0;
    // One of the page's reads in its two forms, T for the slices and B for the single statement.
    // `t` and `b` receive one value per round, and the request counts are set once, during the
    // warm-up.
    struct Lecture {
        QString nom;
        std::function<void()> tranches, unBloc;
        Mesures t, b;
        qint64 requetesT = 0, requetesB = 0;
    };
    // The lambdas capture the dates, `service`, `bloc` and `puits` by reference, so the list must
    // not outlive this function.
    QList<Lecture> lectures{
        {QStringLiteral("ventes par jour"), [&] { puits += service.getVentesParJour(debut, fin).size(); },
         [&] { puits += bloc.jours(debut, fin).size(); }, {}, {}},
        {QStringLiteral("chiffres clés"), [&] { puits += service.getKpis(debut, fin).nbVentes(); },
         [&] { puits += bloc.kpis(debut, fin).nbVentes(); }, {}, {}},
        {QStringLiteral("modes de paiement"), [&] { puits += service.getModesPaiement(debut, fin).size(); },
         [&] { puits += bloc.modes(debut, fin).size(); }, {}, {}},
        {QStringLiteral("meilleurs produits"), [&] { puits += service.getTopProduits(debut, fin).size(); },
         [&] { puits += bloc.produits(debut, fin).size(); }, {}, {}},
    };
    // Warm-up, and the statements each sends.
    for (Lecture& l : lectures) {
        // The counter is read before and after each form, outside the timed runs, so that these
        // extra statements weigh on no measurement.
        qint64 avant = questions(base);
        l.tranches();
        // The second SHOW counts itself, hence the - 1: with 12 before and 8 statements sent, it
        // reads 21, and 21 - 12 - 1 = 8.
        l.requetesT = questions(base) - avant - 1;
        avant = questions(base);
        l.unBloc();
        l.requetesB = questions(base) - avant - 1;
    }
    Mesures totalT, totalB;
    for (int i = 0; i < tours; ++i) {
        // Sums of this round's four reads, for the line on the whole read.
        double t = 0, b = 0;
        for (Lecture& l : lectures) {
            // The server's pages of this read brought back first (the reads before it pushed
            // them out of a small buffer pool), unmeasured; then in the order A B B A: the mean
            // of its two runs.
            l.unBloc();
            // The mirrored order cancels a steady drift. If each run took 1 ms more than the one
            // before, the slices would gain 0 and 3 ms, the single statement 1 and 2 ms: 1.5 ms on
            // average for both.
            const double t1 = chrono(l.tranches);
            const double b1 = chrono(l.unBloc);
            const double b2 = chrono(l.unBloc);
            const double t2 = chrono(l.tranches);
            // The mean of the pair is stored as one value, so `ms` holds one entry per round
            // whatever the number of runs inside it.
            l.t.ms.push_back((t1 + t2) / 2);
            l.b.ms.push_back((b1 + b2) / 2);
            t += l.t.ms.back();
            b += l.b.ms.back();
        }
        // Both totals are added in the same round, so entry i of totalT and entry i of totalB were
        // measured close together and can be divided by each other.
        totalT.ms.push_back(t);
        totalB.ms.push_back(b);
    }
    ecrire(QStringLiteral("Lecture de la page sur deux ans (2024–2025), %1 tours de deux passages : par tranches / en une "
                          "requête par lecture")
               .arg(tours));
    // The request count of the slices belongs beside their time: it shows how many round trips to
    // the server the ratio includes.
    for (const Lecture& l : lectures)
        ecrire(QStringLiteral("  %1 : %2 ms (%3 requêtes) / %4 ms (%5 requête) ; rapport %6")
                   .arg(l.nom, -20)
                   .arg(l.t.mediane(), 0, 'f', 1)
                   .arg(l.requetesT)
                   .arg(l.b.mediane(), 0, 'f', 1)
                   .arg(l.requetesB)
                   .arg(l.b.mediane() > 0 ? l.t.mediane() / l.b.mediane() : 0, 0, 'f', 2));
    // The two medians may come from different rounds, so their ratio alone could hide an uneven
    // run. The ratios within each round are sorted to give the lowest and the highest;
    // lireConfiguration's minimum of one round guarantees that front() and back() exist.
    std::vector<double> rapports;
    for (size_t i = 0; i < totalT.ms.size(); ++i) rapports.push_back(totalT.ms[i] / totalB.ms[i]);
    std::sort(rapports.begin(), rapports.end());
    ecrire(QStringLiteral("  lecture entière : %1 ms (min %2, max %3) / %4 ms (min %5, max %6) ; rapport des médianes %7, "
                          "rapports par tour de %8 à %9")
               .arg(totalT.mediane(), 0, 'f', 1)
               .arg(totalT.min(), 0, 'f', 1)
               .arg(totalT.max(), 0, 'f', 1)
               .arg(totalB.mediane(), 0, 'f', 1)
               .arg(totalB.min(), 0, 'f', 1)
               .arg(totalB.max(), 0, 'f', 1)
               .arg(totalB.mediane() > 0 ? totalT.mediane() / totalB.mediane() : 0, 0, 'f', 2)
               .arg(rapports.front(), 0, 'f', 2)
               .arg(rapports.back(), 0, 'f', 2));
    ecrire(QStringLiteral("(contrôle deux ans %1)").arg(puits));
}

} // namespace

// Exit codes: 0 when the run completes, 1 when an exception stops it, 2 when the options or the
// server's settings are missing. The timings do not affect the code; a slow service still returns
// 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Configuration> config = lireConfiguration(app.arguments());
    if (!config) return 2;
    try {
        // A copy with a longer wait, for the direct connection. That connection builds the
        // fixture, then runs the floor and the EXPLAINs, while the service has its own through
        // `base`.
        ParametresConnexion longue = config->connexion;
        longue.delaiRequeteSecondes = 900; // the fixture's statements
        auto connecteur = ConnexionMariaDb::ouvrir(longue);
        // Must come before the first read: it fills the tables that both sides query. With
        // --garder, the tables are taken as they are.
        if (!config->garder) FixtureStatistiques::preparer(*connecteur);

        BaseBench base;
        // Only the password is handed over, not config->connexion with its port and authority
        // file.
        base.init(config->connexion.motDePasse);
        // A connection that failed is turned into an exception here, so the run ends with a
        // message and code 1 before anything is timed.
        if (!base.connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
        StatistiquesService service(base);

        // The machine's load puts the timings in context. /proc/loadavg is specific to Linux;
        // where it cannot be opened, the line is left out.
        QFile charge(QStringLiteral("/proc/loadavg"));
        if (charge.open(QIODevice::ReadOnly))
            ecrire(QStringLiteral("Charge de la machine : %1").arg(QString::fromLatin1(charge.readAll()).trimmed()));
        // Leaves before the comparisons with the floor and the EXPLAINs; the fixture and the
        // connection above are needed in both cases.
        if (config->deuxAnsSeulement) {
            deuxAns(base, config->tours);
            return 0;
        }
        struct Periode {
            QString nom;
            QDate debut, fin;
        };
        // Both ends are included, so the day has the same date twice. All three periods lie in the
        // fixture's second year, which leaves sales in the period before each.
        const QList<Periode> periodes{{QStringLiteral("jour"), QDate(2025, 6, 15), QDate(2025, 6, 15)},
                                      {QStringLiteral("mois"), QDate(2025, 6, 1), QDate(2025, 6, 30)},
                                      {QStringLiteral("année"), QDate(2025, 1, 1), QDate(2025, 12, 31)}};
        qint64 puits = 0;
        for (const Periode& pr : periodes) {
            // The + 1 counts the last day: 1 for the day, 30 for June, 365 for 2025.
            const qint64 jours = pr.debut.daysTo(pr.fin) + 1;
            // The same set serves the four statements, though only the key figures use :debutPrec.
            // June gives 2025-06-01, 2025-07-01 and 2025-05-02: the previous period is the 30 days
            // before, not the calendar month of May.
            const ParametresSql p{{QStringLiteral("debut"), pr.debut.toString(Qt::ISODate)},
                                  {QStringLiteral("finExclue"), pr.fin.addDays(1).toString(Qt::ISODate)},
                                  {QStringLiteral("debutPrec"), pr.debut.addDays(-jours).toString(Qt::ISODate)}};
            // Each pair asks for the same period, the service through `base` and the floor through
            // `connecteur`. The floor's SQL text is built inside the timed call, as part of its
            // cost.
            comparer(QStringLiteral("getKpis ") + pr.nom, config->tours,
                     [&] { puits += service.getKpis(pr.debut, pr.fin).nbVentes(); },
                     [&] { puits += toutLire(connecteur->execute(sqlKpisPlancher(), p)); });
            comparer(QStringLiteral("getVentesParJour ") + pr.nom, config->tours,
                     [&] { puits += service.getVentesParJour(pr.debut, pr.fin).size(); },
                     [&] { puits += toutLire(connecteur->execute(sqlJoursPlancher(), p)); });
            comparer(QStringLiteral("getTopProduits ") + pr.nom, config->tours,
                     [&] { puits += service.getTopProduits(pr.debut, pr.fin).size(); },
                     [&] { puits += toutLire(connecteur->execute(sqlTopPlancher(), p)); });
            comparer(QStringLiteral("getModesPaiement ") + pr.nom, config->tours,
                     [&] { puits += service.getModesPaiement(pr.debut, pr.fin).size(); },
                     [&] { puits += toutLire(connecteur->execute(sqlModesPlancher(), p)); });
        }
        // Written out for 2025, with the previous calendar year from 2024-01-01, where the loop
        // above counts 365 days back to 2024-01-02. These values feed the EXPLAINs alone, no
        // timing.
        const ParametresSql annee{{QStringLiteral("debut"), QStringLiteral("2025-01-01")},
                                  {QStringLiteral("finExclue"), QStringLiteral("2026-01-01")},
                                  {QStringLiteral("debutPrec"), QStringLiteral("2024-01-01")}};
        expliquer(*connecteur, QStringLiteral("getKpis (année)"), sqlKpisService(), annee);
        expliquer(*connecteur, QStringLiteral("getVentesParJour (année)"), sqlJoursPlancher(), annee);
        // This text joins and sorts the totals of all products, without the inner LIMIT 20 of
        // sqlTopPlancher, so the plan shows the join at its full size, as in
        // LectureUnBloc::produits.
        expliquer(*connecteur, QStringLiteral("getTopProduits (année)"),
                  QStringLiteral("SELECT t.id, t.nom, s.qte, s.ca FROM (SELECT fl.boisson_id, SUM(fl.quantite) AS qte, "
                                 "SUM(fl.montant) AS ca FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id WHERE ")
                      + foliosPeriode
                      + QStringLiteral(" GROUP BY fl.boisson_id) s JOIN tarifs t ON t.id = s.boisson_id "
                                       "ORDER BY s.ca DESC LIMIT 10"),
                  annee);
        expliquer(*connecteur, QStringLiteral("getModesPaiement (année)"), sqlModesPlancher(), annee);
        // Printing the sum uses the results of the timed reads. It also grows with the number of
        // rounds, so two runs compare only with the same --tours.
        ecrire(QStringLiteral("(contrôle %1)").arg(puits));
        deuxAns(base, config->tours);
        return 0;
    } catch (const std::exception& e) {
        // Failures of the fixture, of the connection and of the reads all end here when they
        // derive from std::exception; lines printed before then stay valid, since each was
        // flushed.
        ecrire(QStringLiteral("Échec : %1").arg(messageErreur(e)));
        return 1;
    }
}
