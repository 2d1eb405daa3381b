/*
 * Reads the figures of a period of whole days from the database and turns the rows into value
 * objects for display. Each of the four figures has a pair of methods: the `lire` one runs one SQL
 * statement and returns an optional, and the `get` one calls it and puts a default value or an
 * empty list in place of an empty optional. The bounds and the folio filter are shared, so key
 * figures, days, products and payment modes count the same folios. Only the payment modes need
 * more work here, since their rows are merged and sorted again after the read.
 */
#include "services/statistiques_service.h"

#include "models/lecture_ligne.h"
#include "services/aides_donnees.h"

#include <algorithm>

namespace {

using AidesDonnees::proteger;

// The statistics logs share their tag.
constexpr const char* source = "[Stats] StatistiquesService";

// The day text of a date, and of the day after.
QString jourTexte(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// The calendar does the carrying: for 2024-02-28 this gives "2024-02-29", for 2023-12-31
// "2024-01-01".
QString jourSuivant(const QDate& d) { return jourTexte(d.addDays(1)); }

// The period's bounds: `:debut` and `:finExclue`.
ParametresSql periode(const QDate& debut, const QDate& fin)
{
    // A period of one day (`fin` equal to `debut`) is accepted; a reversed one throws. The reads
    // call this inside the function they give to `proteger`, and before their statement is sent.
    if (!debut.isValid() || !fin.isValid() || fin < debut)
        throw Erreur(QStringLiteral("Période invalide."));
    // The end bound is exclusive so that times of day need no care: for 1 to 31 March it is
    // "04-01" of that year, and a folio created on the 31st at 23:59:59 still counts.
    return {{QStringLiteral("debut"), jourTexte(debut)}, {QStringLiteral("finExclue"), jourSuivant(fin)}};
}

// The folios that count: those of the period that are not cancelled.
const QString foliosPeriode =
    QStringLiteral("f.created_at >= :debut AND f.created_at < :finExclue AND f.statut <> 'annule'");

} // namespace

StatistiquesService::StatistiquesService(DatabaseService& db) : db_(db) {}

// The comparison is exact, case included: a mode this function does not know, "credit" among them,
// keeps its own name and so its own group.
QString StatistiquesService::normaliserMode(const std::optional<QString>& mode)
{
    // The test for no value comes first: `*mode` must not be read on an empty optional.
    if (!mode || *mode == QLatin1String("cash")) return QStringLiteral("especes");
    if (*mode == QLatin1String("mobile_money")) return QStringLiteral("mobile");
    return *mode;
}

StatKpis StatistiquesService::getKpis(const QDate& debut, const QDate& fin)
{
    // A caller that must tell an empty optional from a period without sales has to use `lireKpis`:
    // here both can show as default figures.
    return lireKpis(debut, fin).value_or(StatKpis());
}

// The discount is shared out by line within the statement. For example, lines of 60 and 40 with a
// discount of 10 make a total of 90: the first counts for 60 * 90 / 100 = 54 and the second for
// 36, before their costs are taken off.
std::optional<StatKpis> StatistiquesService::lireKpis(const QDate& debut, const QDate& fin)
{
    return proteger(source, "getKpis", std::optional<StatKpis>(), [&] {
        ParametresSql p = periode(debut, fin);
        // The previous period: as many whole days, ending where this one starts.
        const qint64 jours = debut.daysTo(fin) + 1;
        // For 10 to 16 March, `jours` is 7 and the previous period starts on 3 March. Its
        // exclusive end is `:debut` itself, so the two periods neither overlap nor leave a gap.
        // Its filter is written out in the statement because `foliosPeriode` is tied to the
        // current bounds; a change to which statuses count must be made in both.
        p.insert(QStringLiteral("debutPrec"), jourTexte(debut.addDays(-jours)));
        // One statement: each figure keeps its own selection, and all come from one moment.
        const ResultatSql r = db_.query(
            QStringLiteral(
                "SELECT v.ca_ttc, v.ca_paye, v.nb_ventes, v.vers_compte, pr.ca_ttc_prec, pr.nb_ventes_prec, "
                "d.depenses_caisse, d.depenses_comptables, "
                "(SELECT COALESCE(SUM(montant), 0) FROM retour_produit "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS retours, "
                "(SELECT COALESCE(SUM(montant), 0) FROM versements_client "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS versements_client, "
                "(SELECT COALESCE(SUM(montant), 0) FROM avoirs "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS avoirs_crees, "
                "(SELECT COALESCE(SUM(montant), 0) FROM avoirs_paiements "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS avoirs_payes, "
                "(SELECT COALESCE(SUM(solde), 0) FROM clients WHERE solde > 0) "
                " + (SELECT COALESCE(SUM(solde), 0) FROM clients_affinite WHERE solde > 0) AS creances, "
                // Profit: what was charged after the sale's discount, less the cost at today's
                // purchase prices. A discounted sale's lines (their amounts before it, which
                // add up to its total plus its discount) each bear their part of the discount,
                // in proportion to their amounts: a sale whose every line has a cost adds its
                // total less their costs. A line whose product is gone, or has no purchase
                // price (0), adds nothing.
                "(SELECT COALESCE(SUM(IF(t.prix_achat > 0, IF(f.remise > 0, "
                "   fl.montant * f.montant_total / (f.montant_total + f.remise), fl.montant) "
                "   - COALESCE(fl.quantite, 0) * t.prix_achat, 0)), 0) "
                " FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id JOIN tarifs t ON t.id = fl.boisson_id "
                " WHERE %1) AS benefice "
                "FROM (SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc, "
                "      COALESCE(SUM(LEAST(f.montant_paye, f.montant_total)), 0) AS ca_paye, COUNT(*) AS nb_ventes, "
                "      COALESCE(SUM(f.vers_compte), 0) AS vers_compte FROM folios f WHERE %1) v "
                "CROSS JOIN (SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc_prec, COUNT(*) AS nb_ventes_prec "
                "      FROM folios f WHERE f.created_at >= :debutPrec AND f.created_at < :debut "
                "      AND f.statut <> 'annule') pr "
                "CROSS JOIN (SELECT COALESCE(SUM(IF(type = 'caisse', montant, 0)), 0) AS depenses_caisse, "
                "      COALESCE(SUM(IF(type = 'comptable', montant, 0)), 0) AS depenses_comptables FROM depenses "
                "      WHERE created_at >= :debut AND created_at < :finExclue) d")
                .arg(foliosPeriode),
            p);
        // Sums without grouping give one row even when nothing matches, and the joined parts have
        // one row each. An empty period therefore comes back as a row of zeros, and no row at all
        // is treated as a failure.
        if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Aucune ligne de résultat."));
        const LectureLigne l(r.rows.first());
        auto x = [&](const char* nom) { return l.decimal(QLatin1String(nom)); };
        // Arguments go by position and the amounts share one type, so the compiler would not
        // notice two of them swapped. `creances` has no date condition: it is the sum of the
        // positive balances at the time of the read, whatever the period.
        return StatKpis(x("ca_paye"), x("versements_client"), x("depenses_caisse"), x("depenses_comptables"),
                        x("retours"), x("avoirs_payes"), x("avoirs_crees"), x("vers_compte"), x("ca_ttc"),
                        l.entier(QStringLiteral("nb_ventes")), x("ca_ttc_prec"),
                        l.entier(QStringLiteral("nb_ventes_prec")), x("creances"), x("benefice"));
    }, AidesDonnees::IssueInconnue::absorber);
}

QList<StatCaveJour> StatistiquesService::getVentesParJour(const QDate& debut, const QDate& fin)
{
    return lireVentesParJour(debut, fin).value_or(QList<StatCaveJour>());
}

std::optional<QList<StatCaveJour>> StatistiquesService::lireVentesParJour(const QDate& debut, const QDate& fin)
{
    return proteger(source, "getVentesParJour", std::optional<QList<StatCaveJour>>(), [&] {
        // The cap on the amount paid applies to each folio before the sum. Two sales of 100, paid
        // 120 and 60, give 100 + 60 = 160; capping the day's sums instead would give 180, one
        // client's excess hiding another's debt. A day without a counted folio has no row, so the
        // list can skip dates.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT DATE(f.created_at) AS jour, COUNT(*) AS nb, SUM(f.montant_total) AS ca_ttc, "
                           "SUM(LEAST(f.montant_paye, f.montant_total)) AS ca_paye FROM folios f WHERE %1 "
                           "GROUP BY DATE(f.created_at) ORDER BY jour")
                .arg(foliosPeriode),
            periode(debut, fin));
        QList<StatCaveJour> jours;
        jours.reserve(r.rows.size());
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            QDate jour = QDate::fromString(l.texte(QStringLiteral("jour")), QStringLiteral("yyyy-MM-dd"));
            // A day text that cannot be parsed does not lose its row: the amounts are kept under
            // the period's first day.
            if (!jour.isValid()) jour = debut;
            jours.append(StatCaveJour(jour, l.entier(QStringLiteral("nb")), l.decimal(QStringLiteral("ca_ttc")),
                                      l.decimal(QStringLiteral("ca_paye"))));
        }
        return jours;
    }, AidesDonnees::IssueInconnue::absorber);
}

QList<StatProduit> StatistiquesService::getTopProduits(const QDate& debut, const QDate& fin)
{
    return lireTopProduits(debut, fin).value_or(QList<StatProduit>());
}

std::optional<QList<StatProduit>> StatistiquesService::lireTopProduits(const QDate& debut, const QDate& fin)
{
    // The limit applies after the join, so a product that is gone does not use up one of the ten
    // places. The ranking is by amount sold, not by quantity, and the statement sets no order
    // between equal amounts.
    return proteger(source, "getTopProduits", std::optional<QList<StatProduit>>(), [&] {
        // Summed per product id first, then joined to the products: the grouping stays on a
        // small key, and a line whose product is gone drops out with the join.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT t.id, t.nom, COALESCE(t.categorie, '') AS categorie, s.qte, s.ca "
                           "FROM (SELECT fl.boisson_id, SUM(fl.quantite) AS qte, SUM(fl.montant) AS ca "
                           "      FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id WHERE %1 "
                           "      GROUP BY fl.boisson_id) s "
                           "JOIN tarifs t ON t.id = s.boisson_id ORDER BY s.ca DESC LIMIT 10")
                .arg(foliosPeriode),
            periode(debut, fin));
        QList<StatProduit> produits;
        // The rows are already ranked, and appending them in turn keeps that order.
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            produits.append(StatProduit(l.texte(QStringLiteral("nom")), l.texte(QStringLiteral("categorie")),
                                        l.decimal(QStringLiteral("qte")), l.decimal(QStringLiteral("ca"))));
        }
        return produits;
    }, AidesDonnees::IssueInconnue::absorber);
}

QList<StatModePaiement> StatistiquesService::getModesPaiement(const QDate& debut, const QDate& fin)
{
    // A completed read always holds the credit entry, even at 0, so an empty list here does not
    // mean a period without sales.
    return lireModesPaiement(debut, fin).value_or(QList<StatModePaiement>());
}

std::optional<QList<StatModePaiement>> StatistiquesService::lireModesPaiement(const QDate& debut, const QDate& fin)
{
    // `UNION ALL` matters: sales and client payments could both give the row "especes", 3, 100,
    // and a plain `UNION` would drop one of them. A folio paid in two instalments of one mode
    // counts once there, while one split between two modes counts under both.
    return proteger(source, "getModesPaiement", std::optional<QList<StatModePaiement>>(), [&] {
        const ResultatSql r = db_.query(
            QStringLiteral(
                "SELECT mode, nb, montant FROM ("
                "SELECT p.mode_reglement AS mode, COUNT(DISTINCT p.folio_id) AS nb, SUM(p.montant_paye) AS montant "
                "FROM folios f JOIN paiements p ON p.folio_id = f.id WHERE %1 GROUP BY p.mode_reglement "
                "UNION ALL "
                // The unpaid part of credit sales: always one row, 0 and 0 without any.
                "SELECT 'credit', COUNT(*), COALESCE(SUM(f.montant_total - f.montant_paye), 0) FROM folios f "
                "WHERE %1 AND f.mode_paiement = 'credit' AND f.montant_total > f.montant_paye "
                "UNION ALL "
                "SELECT COALESCE(mode_paiement, 'especes'), COUNT(*), SUM(montant) FROM versements_client "
                "WHERE created_at >= :debut AND created_at < :finExclue GROUP BY COALESCE(mode_paiement, 'especes')"
                ") u ORDER BY montant DESC")
                .arg(foliosPeriode),
            periode(debut, fin));
        // Merged by normalised mode, in the order of first appearance.
        QList<StatModePaiement> modes;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            // Normalising comes before the search, so that "cash" and "especes" rows, whichever
            // part of the union they come from, meet in one entry.
            const QString mode = normaliserMode(l.valeur(QStringLiteral("mode")));
            const double montant = l.decimal(QStringLiteral("montant"));
            const int nb = l.entier(QStringLiteral("nb"));
            const auto deja = std::find_if(modes.begin(), modes.end(),
                                           [&](const StatModePaiement& m) { return m.mode() == mode; });
            // With "especes" at 120 for 4 and then "cash" at 50 for 1, the entry is rebuilt in its
            // place as "especes" at 170 for 5.
            if (deja == modes.end()) modes.append(StatModePaiement(mode, montant, nb));
            else *deja = StatModePaiement(mode, deja->montant() + montant, deja->nb() + nb);
        }
        // Merging can upset the server's order: from "carte" 100, "especes" 80 and "cash" 50, the
        // merged "especes" reaches 130 and must move ahead. Equal amounts keep their order of
        // first appearance.
        std::stable_sort(modes.begin(), modes.end(), [](const StatModePaiement& a, const StatModePaiement& b) {
            return a.montant() > b.montant();
        });
        return modes;
    }, AidesDonnees::IssueInconnue::absorber);
}
