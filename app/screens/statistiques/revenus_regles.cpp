/*
 * Derives the figures of the statistics charts from the lists handed in, as free functions that
 * change no shared state. Sales days pass through `barres`, which returns them as they are or
 * grouped by week, and that result then feeds the widths, labels and scales. Payment modes and
 * products become shares in list order, so a result's index is its source's index. Divisions by an
 * amount are guarded, so empty or all-zero lists give 0 or 1 rather than NaN.
 */
#include "screens/statistiques/revenus_regles.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace RevenusRegles {

int numeroSemaine(const QDate& jour)
{
    // Not the ISO week: day 8 of the year gives 7 / 7 = 1, and 31 December (day 365 or 366) falls
    // in week 52, a bucket of one or two days.
    return (jour.dayOfYear() - 1) / 7;
}

QString libelleSemaine(const QDate& jour)
{
    return QStringLiteral("S%1").arg(numeroSemaine(jour));
}

QList<StatCaveJour> seauxHebdomadaires(const QList<StatCaveJour>& jours)
{
    struct Somme {
        QDate premier;
        int nbVentes = 0;
        double caTtc = 0;
        double caPaye = 0;
        double creditAccorde = 0;
    };
    QList<Somme> sommes;
    QHash<qint64, qsizetype> places; // year × 100 + week → place in `sommes`
    for (const StatCaveJour& j : jours) {
        // Week numbers stay below 100, so two years cannot share a key: 8 January 2024 gives
        // 202401.
        const qint64 cle = qint64(j.jour().year()) * 100 + numeroSemaine(j.jour());
        auto trouve = places.constFind(cle);
        if (trouve == places.cend()) {
            // The size before the append is the place the new week is about to take.
            places.insert(cle, sommes.size());
            sommes.append({j.jour(), j.nbVentes(), j.caTtc(), j.caPaye(), j.creditAccorde()});
        } else {
            Somme& s = sommes[*trouve];
            s.nbVentes += j.nbVentes();
            s.caTtc += j.caTtc();
            s.caPaye += j.caPaye();
            s.creditAccorde += j.creditAccorde();
        }
    }
    QList<StatCaveJour> seaux;
    seaux.reserve(sommes.size());
    for (const Somme& s : sommes)
        seaux.append(StatCaveJour(s.premier, s.nbVentes, s.caTtc, s.caPaye, s.creditAccorde));
    return seaux;
}

bool modeHebdomadaire(int nombreJours)
{
    return nombreJours > 30;
}

QList<StatCaveJour> barres(const QList<StatCaveJour>& jours)
{
    // The size counts the entries of the list, not the calendar days between its ends.
    return modeHebdomadaire(int(jours.size())) ? seauxHebdomadaires(jours) : jours;
}

int largeurBarre(int n)
{
    if (n <= 10)
        return 20;
    if (n <= 30)
        return 10;
    return 6;
}

int pasLibelles(int n)
{
    // Adding 5 rounds the integer division up: 14 bars give 19 / 6 = 3. The minimum of 1 keeps the
    // step usable as a divisor when n is 0.
    return std::max(1, (n + 5) / 6);
}

QString libelleBarre(const QList<StatCaveJour>& barres, int index, bool hebdomadaire)
{
    // The bounds are tested first, so an empty list never reaches the modulo. With 14 bars, the
    // bars 0, 3, 6, 9 and 12 are labelled.
    if (index < 0 || index >= barres.size() || index % pasLibelles(int(barres.size())) != 0)
        return {};
    const QDate jour = barres.at(index).jour();
    return hebdomadaire ? libelleSemaine(jour) : QStringLiteral("%1/%2").arg(jour.day()).arg(jour.month());
}

namespace {
double plusGrand(const QList<StatCaveJour>& barres)
{
    // Starting from 0 makes an empty or wholly negative list give 0, which both callers replace
    // with 1.
    double maximum = 0;
    for (const StatCaveJour& b : barres)
        maximum = std::max(maximum, b.caTtc());
    return maximum;
}
} // namespace

double hautEchelle(const QList<StatCaveJour>& barres)
{
    const double maximum = plusGrand(barres);
    // For a largest amount of 1000 the scale stops at 1250 and `pasGrille` gives 250, so a grid
    // line falls on the top edge.
    return maximum > 0 ? maximum * 1.25 : 1.0;
}

double pasGrille(const QList<StatCaveJour>& barres)
{
    const double maximum = plusGrand(barres);
    return maximum > 0 ? maximum / 4 : 1.0;
}

double total(const QList<StatModePaiement>& modes)
{
    double somme = 0;
    for (const StatModePaiement& m : modes)
        somme += m.montant();
    return somme;
}

int nombreVentes(const QList<StatModePaiement>& modes)
{
    int somme = 0;
    for (const StatModePaiement& m : modes)
        somme += m.nb();
    return somme;
}

double totalRecu(const QList<StatModePaiement>& modes)
{
    double somme = 0;
    for (const StatModePaiement& m : modes)
        somme += std::max(0.0, m.montant());
    return somme;
}

QList<double> parts(const QList<StatModePaiement>& modes)
{
    // Nets of 60, 40 and -20 give 100 received, not the 80 of `total`, hence shares of 0.6, 0.4
    // and 0.
    const double recu = totalRecu(modes);
    QList<double> resultat;
    resultat.reserve(modes.size());
    for (const StatModePaiement& m : modes)
        resultat.append(recu > 0 ? std::clamp(std::max(0.0, m.montant()) / recu, 0.0, 1.0) : 0.0);
    return resultat;
}

bool partEtiquetee(double part)
{
    return part >= 0.08;
}

std::optional<int> serieCategorie(const QString& categorie)
{
    // Beer orange, water blue, wine violet, juice green, whisky olive, sweets rose.
    static const QHash<QString, int> series{{QStringLiteral("bière"), 3}, {QStringLiteral("biere"), 3},
                                            {QStringLiteral("eau"), 0},   {QStringLiteral("vin"), 2},
                                            {QStringLiteral("jus"), 4},   {QStringLiteral("whisky"), 6},
                                            {QStringLiteral("sucrerie"), 5}};
    // Lowering the case leaves accents in place, which is why beer has two keys.
    const auto trouve = series.constFind(categorie.toLower());
    if (trouve == series.constEnd()) return std::nullopt;
    return *trouve;
}

DerivesTop derivesTop(const QList<StatProduit>& produits)
{
    DerivesTop d;
    if (!produits.isEmpty())
        d.meilleur = produits.first().caTtc();
    for (const StatProduit& p : produits)
        d.totalListe += p.caTtc();
    // A second pass, since the percentages need the finished total: amounts of 200 then 50 give
    // fractions 1 and 0.25, and percentages 80 and 20.
    for (const StatProduit& p : produits) {
        d.fractions.append(d.meilleur > 0 ? p.caTtc() / d.meilleur : 0.0);
        d.partsPct.append(d.totalListe > 0 ? p.caTtc() / d.totalListe * 100 : 0.0);
    }
    return d;
}

} // namespace RevenusRegles
