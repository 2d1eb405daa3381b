#include "services/statistiques/statistiques_service.h"

#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/base/lecture_longue.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The statistics logs share their tag.
constexpr const char* source = "[Stats] StatistiquesService";

// The day text of a date, and of the day after.
QString jourTexte(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString jourSuivant(const QDate& d) { return jourTexte(d.addDays(1)); }

// The period's bounds: `:debut` and `:finExclue`.
ParametresSql periode(const QDate& debut, const QDate& fin)
{
    if (!debut.isValid() || !fin.isValid() || fin < debut)
        throw Erreur(QStringLiteral("Période invalide."));
    return {{QStringLiteral("debut"), jourTexte(debut)}, {QStringLiteral("finExclue"), jourSuivant(fin)}};
}

// The folios that count: those of the period that are not cancelled.
const QString foliosPeriode =
    QStringLiteral("f.created_at >= :debut AND f.created_at < :finExclue AND f.statut <> 'annule'");

// A sum of DECIMAL values read as text, kept exact in millionths (the columns keep at most
// four decimals; the profit's shares, which have more, are taken to the millionth): the
// figures of a period read in slices add up to what one statement over the whole period gives.
class Somme {
public:
    void ajouter(const LectureLigne& l, const QString& cle) { millioniemes_ += lireMillioniemes(l.texte(cle)); }
    qint64 millioniemes() const { return millioniemes_; }
    double valeur() const { return double(millioniemes_) / 1e6; }

private:
    static qint64 lireMillioniemes(const QString& texte)
    {
        const QString t = texte.trimmed();
        if (t.isEmpty()) return 0;
        const bool negatif = t.startsWith(QLatin1Char('-'));
        const QStringView corps = QStringView(t).mid(negatif || t.startsWith(QLatin1Char('+')) ? 1 : 0);
        const qsizetype point = corps.indexOf(QLatin1Char('.'));
        const QStringView entiere = point < 0 ? corps : corps.left(point);
        const QStringView fraction = point < 0 ? QStringView() : corps.mid(point + 1);
        bool lisible = !entiere.isEmpty();
        const qint64 unites = lisible ? entiere.toLongLong(&lisible) : 0;
        for (const QChar c : fraction) lisible = lisible && c.isDigit();
        if (!lisible) return qRound64(t.toDouble() * 1e6); // not a DECIMAL's text
        qint64 v = unites;
        for (int i = 0; i < 6; ++i) v = v * 10 + (i < fraction.size() ? fraction[i].digitValue() : 0);
        if (fraction.size() > 6 && fraction[6].digitValue() >= 5) ++v;
        return negatif ? -v : v;
    }

    qint64 millioniemes_ = 0;
};

// How long one statement of a read may hold the connection: a sale of this station waits
// for the statement under way (one connection, one lock), so a read of a long period runs
// as several short statements and a sale passes between two of them.
constexpr qint64 dureeViseeMs = 100;

// The period's days in consecutive slices, oldest first: `lire(debutTranche, finTranche)` for
// each, one statement or a few. A slice starts at a week; each next one is sized so that its
// statement takes about the aim, from the time a day took (half the last slice's, half the
// estimate before it: one statement slowed by the machine does not shrink the next ones to a
// day), at most twice the last one's days (a quiet stretch says little of the next days) and
// from one day to a year: each statement stays short whatever the shop's traffic, and a read
// takes few of them (each costs its own round trip, planning and range look-up, and each of
// the best products' sends every product sold in its slice). The period is checked first.
// `verifier` runs before each slice (the caller's stop).
template <class Verifier, class Lire>
void parTranches(const QDate& debut, const QDate& fin, Verifier&& verifier, Lire&& lire)
{
    periode(debut, fin);
    qint64 jours = 7;
    double msParJour = -1; // none yet
    for (QDate d = debut; d <= fin;) {
        verifier();
        const QDate f = std::min(fin, d.addDays(jours - 1));
        QElapsedTimer chrono;
        chrono.start();
        lire(d, f);
        const qint64 lus = d.daysTo(f) + 1;
        const double mesure = double(std::max<qint64>(1, chrono.elapsed())) / double(lus);
        msParJour = msParJour < 0 ? mesure : (msParJour + mesure) / 2;
        jours = std::clamp<qint64>(qint64(double(dureeViseeMs) / msParJour), 1, std::min<qint64>(2 * lus, 366));
        d = f.addDays(1);
    }
}

// The frame the long reads share, given to each read's own part: its statements over the
// folios sent slice by slice (parTranches), the caller's stop checked before each.
class Tranches {
public:
    Tranches(DatabaseService& db, std::function<void()> verifier) : db_(db), verifier_(std::move(verifier)) {}

    // The caller's stop, for the statements a read sends on its own.
    void verifier() const { verifier_(); }

    // `sql` (bounds `:debut` and `:finExclue`) over each slice of the period, oldest first:
    // every row it gives handed to `ajouter`.
    template <class Ajouter>
    void lignes(const QDate& debut, const QDate& fin, const QString& sql, Ajouter&& ajouter) const
    {
        parTranches(debut, fin, verifier_, [&](const QDate& d, const QDate& f) {
            for (const LigneSql& ligne : db_.query(sql, periode(d, f)).rows) ajouter(LectureLigne(ligne));
        });
    }

    // The same for a statement of sums without grouping: one row per slice, none is a failure.
    template <class Ajouter>
    void uneLigne(const QDate& debut, const QDate& fin, const QString& sql, Ajouter&& ajouter) const
    {
        parTranches(debut, fin, verifier_, [&](const QDate& d, const QDate& f) {
            const ResultatSql r = db_.query(sql, periode(d, f));
            if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Aucune ligne de résultat."));
            ajouter(LectureLigne(r.rows.first()));
        });
    }

private:
    DatabaseService& db_;
    std::function<void()> verifier_;
};

// A long read: under its name (AidesDonnees::lire: a failure logged, then thrown), the
// station's data layer marked busy for its length (LectureLongue), `lecture` given the
// slices' frame.
template <class Lecture>
auto lireLongue(DatabaseService& db, const char* nom, std::function<void()> verifier, Lecture&& lecture)
{
    return AidesDonnees::lire(source, nom, [&] {
        const LectureLongue longue(db);
        const Tranches tranches(db, std::move(verifier));
        return lecture(tranches);
    });
}

} // namespace

StatistiquesService::StatistiquesService(DatabaseService& db, Arret arret) : db_(db), arret_(std::move(arret)) {}

void StatistiquesService::verifierArret() const
{
    if (arret_ && arret_->load()) throw LectureInterrompue();
}

QString StatistiquesService::normaliserMode(const std::optional<QString>& mode)
{
    if (!mode || *mode == QLatin1String("cash")) return QStringLiteral("especes");
    if (*mode == QLatin1String("mobile_money")) return QStringLiteral("mobile");
    return *mode;
}

// The change given back beyond the net due stayed in nobody's till: a sale's payment rows
// leave it out (VenteService::repartitionNette), and the net due is its total less the account
// credit used (EcritureFolio::netDu). With both, a sale's total is what it took in, what it
// left owing and the account credit it used.
QString StatistiquesService::sqlEncaisse()
{
    return QStringLiteral("GREATEST(LEAST(f.montant_paye, f.montant_total - f.solde_utilise), 0)");
}

QString StatistiquesService::sqlCreditAccorde()
{
    return QStringLiteral("GREATEST(f.montant_total - f.montant_paye - f.solde_utilise, 0)");
}

StatKpis StatistiquesService::getKpis(const QDate& debut, const QDate& fin)
{
    return lireLongue(db_, "getKpis", [this] { verifierArret(); }, [&](const Tranches& tranches) {
        // The folios' figures and the profit (every line of the period: the heavy part), slice
        // by slice; then the previous period's, as many whole days ending where this one
        // starts; then the other tables' sums and the balances, small reads, in one statement.
        Somme caTtc, caPaye, versCompte, benefice, creditAccorde, caTtcPrec;
        qint64 nbVentes = 0, nbVentesPrec = 0;
        tranches.uneLigne(
            debut, fin,
            QStringLiteral(
                // Profit: what was charged after the sale's discount, less the cost at
                // today's purchase prices. A discounted sale's lines (their amounts before
                // it, which add up to its total plus its discount) each bear their part of
                // the discount, in proportion to their amounts: a sale whose every line has
                // a cost adds its total less their costs. A line whose product is gone, or
                // has no purchase price (0), adds nothing.
                "SELECT v.ca_ttc, v.ca_paye, v.nb_ventes, v.vers_compte, "
                "(SELECT COALESCE(SUM(IF(t.prix_achat > 0, IF(f.remise > 0, "
                "   fl.montant * f.montant_total / (f.montant_total + f.remise), fl.montant) "
                "   - COALESCE(fl.quantite, 0) * t.prix_achat, 0)), 0) "
                " FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id JOIN tarifs t ON t.id = fl.boisson_id "
                " WHERE %1) AS benefice, v.credit_accorde "
                "FROM (SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc, "
                "      COALESCE(SUM(%2), 0) AS ca_paye, COUNT(*) AS nb_ventes, "
                "      COALESCE(SUM(f.vers_compte), 0) AS vers_compte, "
                "      COALESCE(SUM(%3), 0) AS credit_accorde FROM folios f WHERE %1) v")
                .arg(foliosPeriode, sqlEncaisse(), sqlCreditAccorde()),
            [&](const LectureLigne& l) {
                caTtc.ajouter(l, QStringLiteral("ca_ttc"));
                caPaye.ajouter(l, QStringLiteral("ca_paye"));
                versCompte.ajouter(l, QStringLiteral("vers_compte"));
                benefice.ajouter(l, QStringLiteral("benefice"));
                creditAccorde.ajouter(l, QStringLiteral("credit_accorde"));
                nbVentes += l.entier(QStringLiteral("nb_ventes"));
            });
        const qint64 jours = debut.daysTo(fin) + 1;
        tranches.uneLigne(debut.addDays(-jours), debut.addDays(-1),
                          QStringLiteral("SELECT COALESCE(SUM(f.montant_total), 0) AS ca_ttc, COUNT(*) AS nb_ventes "
                                         "FROM folios f WHERE %1")
                              .arg(foliosPeriode),
                          [&](const LectureLigne& l) {
                              caTtcPrec.ajouter(l, QStringLiteral("ca_ttc"));
                              nbVentesPrec += l.entier(QStringLiteral("nb_ventes"));
                          });
        tranches.verifier();
        const ResultatSql r = db_.query(
            QStringLiteral(
                "SELECT d.depenses_caisse, d.depenses_comptables, "
                "(SELECT COALESCE(SUM(montant), 0) FROM retour_produit "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS retours, "
                // Refunded in cash, as the till's closing counts them: a return credited to
                // a client's account gave no money back. The mode is read from the returns'
                // rows (few per day).
                "(SELECT COALESCE(SUM(montant), 0) FROM retour_produit "
                " WHERE created_at >= :debut AND created_at < :finExclue AND mode_remboursement = 'especes') "
                " AS retours_especes, "
                "(SELECT COALESCE(SUM(montant), 0) FROM versements_client "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS versements_client, "
                "(SELECT COALESCE(SUM(montant), 0) FROM avoirs "
                " WHERE created_at >= :debut AND created_at < :finExclue "
                " AND NOT EXISTS (SELECT 1 FROM folios fa WHERE fa.id = avoirs.folio_id AND fa.statut = 'annule')) "
                " AS avoirs_crees, "
                "(SELECT COALESCE(SUM(montant), 0) FROM avoirs_paiements "
                " WHERE created_at >= :debut AND created_at < :finExclue) AS avoirs_payes, "
                "(SELECT COALESCE(SUM(solde), 0) FROM clients WHERE solde > 0) "
                " + (SELECT COALESCE(SUM(solde), 0) FROM clients_affinite WHERE solde > 0) AS creances "
                "FROM (SELECT COALESCE(SUM(IF(type = 'caisse', montant, 0)), 0) AS depenses_caisse, "
                "      COALESCE(SUM(IF(type = 'comptable', montant, 0)), 0) AS depenses_comptables FROM depenses "
                "      WHERE created_at >= :debut AND created_at < :finExclue) d"),
            periode(debut, fin));
        if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Aucune ligne de résultat."));
        const LectureLigne l(r.rows.first());
        auto x = [&](const char* nom) { return l.decimal(QLatin1String(nom)); };
        return StatKpis(caPaye.valeur(), x("versements_client"), x("depenses_caisse"), x("depenses_comptables"),
                        x("retours"), x("avoirs_payes"), x("avoirs_crees"), versCompte.valeur(), caTtc.valeur(),
                        int(nbVentes), caTtcPrec.valeur(), int(nbVentesPrec), x("creances"), benefice.valeur(),
                        x("retours_especes"), creditAccorde.valeur());
    });
}

QList<StatCaveJour> StatistiquesService::getVentesParJour(const QDate& debut, const QDate& fin)
{
    return lireLongue(db_, "getVentesParJour", [this] { verifierArret(); }, [&](const Tranches& tranches) {
        // A slice holds whole days: each day comes from one statement.
        QList<StatCaveJour> jours;
        tranches.lignes(debut, fin,
                        QStringLiteral("SELECT DATE(f.created_at) AS jour, COUNT(*) AS nb, SUM(f.montant_total) AS ca_ttc, "
                                       "SUM(%2) AS ca_paye, SUM(%3) AS credit_accorde FROM folios f WHERE %1 "
                                       "GROUP BY DATE(f.created_at) ORDER BY jour")
                            .arg(foliosPeriode, sqlEncaisse(), sqlCreditAccorde()),
                        [&](const LectureLigne& l) {
                            QDate jour = QDate::fromString(l.texte(QStringLiteral("jour")), QStringLiteral("yyyy-MM-dd"));
                            if (!jour.isValid()) jour = debut;
                            jours.append(StatCaveJour(jour, l.entier(QStringLiteral("nb")),
                                                      l.decimal(QStringLiteral("ca_ttc")),
                                                      l.decimal(QStringLiteral("ca_paye")),
                                                      l.decimal(QStringLiteral("credit_accorde"))));
                        });
        return jours;
    });
}

QList<StatProduit> StatistiquesService::getTopProduits(const QDate& debut, const QDate& fin)
{
    return lireLongue(db_, "getTopProduits", [this] { verifierArret(); }, [&](const Tranches& tranches) {
        // Summed per product id slice by slice (the grouping stays on a small key) and added
        // up here; then the best ones are read with their names, a few at a time: a line whose
        // product is gone drops out there, and the next one takes its place.
        struct Vendu {
            int id = 0;
            Somme qte, ca;
        };
        QHash<int, qsizetype> rangs;
        std::vector<Vendu> vendus;
        tranches.lignes(debut, fin,
                        QStringLiteral("SELECT fl.boisson_id, SUM(fl.quantite) AS qte, SUM(fl.montant) AS ca "
                                       "FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id WHERE %1 "
                                       "GROUP BY fl.boisson_id")
                            .arg(foliosPeriode),
                        [&](const LectureLigne& l) {
                            const std::optional<int> id = l.entierOptionnel(QStringLiteral("boisson_id"));
                            if (!id) return;
                            auto rang = rangs.find(*id);
                            if (rang == rangs.end()) {
                                rang = rangs.insert(*id, qsizetype(vendus.size()));
                                vendus.push_back(Vendu{*id, {}, {}});
                            }
                            vendus[size_t(*rang)].qte.ajouter(l, QStringLiteral("qte"));
                            vendus[size_t(*rang)].ca.ajouter(l, QStringLiteral("ca"));
                        });
        std::sort(vendus.begin(), vendus.end(), [](const Vendu& a, const Vendu& b) {
            if (a.ca.millioniemes() != b.ca.millioniemes()) return a.ca.millioniemes() > b.ca.millioniemes();
            return a.id < b.id;
        });
        constexpr qsizetype meilleurs = 10;
        constexpr qsizetype parLecture = 20;
        QList<StatProduit> produits;
        for (qsizetype i = 0; i < qsizetype(vendus.size()) && produits.size() < meilleurs; i += parLecture) {
            tranches.verifier();
            const qsizetype bout = std::min(qsizetype(vendus.size()), i + parLecture);
            QList<int> ids;
            for (qsizetype k = i; k < bout; ++k) ids.append(vendus[size_t(k)].id);
            ParametresSql p;
            const ResultatSql r = db_.query(
                QStringLiteral("SELECT id, nom, COALESCE(categorie, '') AS categorie FROM tarifs WHERE id IN (%1)")
                    .arg(AidesDonnees::marques(ids, p)),
                p);
            QHash<int, LigneSql> noms;
            for (const LigneSql& ligne : r.rows) noms.insert(LectureLigne(ligne).entier(QStringLiteral("id")), ligne);
            for (qsizetype k = i; k < bout && produits.size() < meilleurs; ++k) {
                const Vendu& v = vendus[size_t(k)];
                const auto nom = noms.constFind(v.id);
                if (nom == noms.cend()) continue;
                const LectureLigne l(*nom);
                produits.append(StatProduit(l.texte(QStringLiteral("nom")), l.texte(QStringLiteral("categorie")),
                                            v.qte.valeur(), v.ca.valeur()));
            }
        }
        return produits;
    });
}

QList<StatModePaiement> StatistiquesService::getModesPaiement(const QDate& debut, const QDate& fin)
{
    return lireLongue(db_, "getModesPaiement", [this] { verifierArret(); }, [&](const Tranches& tranches) {
        // Each slice's rows added up per mode as the rows name it, then taken highest amount
        // first, as one statement over the period would give them.
        struct Part {
            std::optional<QString> mode;
            Somme montant;
            qint64 nb = 0;
        };
        QList<Part> parts;
        tranches.lignes(
            debut, fin,
            QStringLiteral(
                "SELECT p.mode_reglement AS mode, COUNT(DISTINCT p.folio_id) AS nb, SUM(p.montant_paye) AS montant "
                "FROM folios f JOIN paiements p ON p.folio_id = f.id WHERE %1 GROUP BY p.mode_reglement "
                "UNION ALL "
                // What the credit sales left owing, as "Crédit accordé" counts it: always
                // one row, 0 and 0 without any.
                "SELECT 'credit', COUNT(*), COALESCE(SUM(%2), 0) FROM folios f "
                "WHERE %1 AND f.mode_paiement = 'credit' AND %2 > 0 "
                "UNION ALL "
                "SELECT COALESCE(mode_paiement, 'especes'), COUNT(*), SUM(montant) FROM versements_client "
                "WHERE created_at >= :debut AND created_at < :finExclue GROUP BY COALESCE(mode_paiement, 'especes')")
                .arg(foliosPeriode, sqlCreditAccorde()),
            [&](const LectureLigne& l) {
                const ValeurTexte mode = l.valeur(QStringLiteral("mode"));
                auto part = std::find_if(parts.begin(), parts.end(), [&](const Part& x) { return x.mode == mode; });
                if (part == parts.end()) part = parts.insert(parts.end(), Part{mode, {}, 0});
                part->montant.ajouter(l, QStringLiteral("montant"));
                part->nb += l.entier(QStringLiteral("nb"));
            });
        std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
            return a.montant.millioniemes() > b.montant.millioniemes();
        });
        // Merged by normalised mode, in the order of first appearance.
        QList<StatModePaiement> modes;
        for (const Part& part : parts) {
            const QString mode = normaliserMode(part.mode);
            const double montant = part.montant.valeur();
            const int nb = int(part.nb);
            const auto deja = std::find_if(modes.begin(), modes.end(),
                                           [&](const StatModePaiement& m) { return m.mode() == mode; });
            if (deja == modes.end()) modes.append(StatModePaiement(mode, montant, nb));
            else *deja = StatModePaiement(mode, deja->montant() + montant, deja->nb() + nb);
        }
        std::stable_sort(modes.begin(), modes.end(), [](const StatModePaiement& a, const StatModePaiement& b) {
            return a.montant() > b.montant();
        });
        return modes;
    });
}
