/*
 * Computes the key indicators' figures and texts as plain functions with no state. The three card
 * trends choose their own condition and share `tendance`, whose result `texteBadge` turns into
 * text. Empty lists and zero totals give an empty result, a dash or a neutral value, never a
 * division by zero.
 */
#include "screens/statistiques/kpi_regles.h"

#include "core/utils/formatters.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace KpiRegles {

std::optional<Tendance> tendance(double courant, double precedent, bool condition)
{
    // The zero test guards the division whatever condition the caller passes. For 90 against 80
    // the result is 10 / 80 × 100 = 12.5, rising.
    if (!condition || precedent == 0) return std::nullopt;
    double variation = (courant - precedent) / precedent * 100.0;
    // A change that the badge's one decimal rounds to nothing is no change: "+0.0%", never
    // "-0.0%" on a falling badge.
    if (std::abs(variation) < 0.05) variation = 0.0;
    return Tendance{variation, variation >= 0};
}

double panierMoyen(double ca, int nbVentes) { return nbVentes < 1 ? 0.0 : ca / nbVentes; }

std::optional<Tendance> tendanceCa(const StatKpis& k)
{
    return tendance(k.caTtc(), k.caTtcPrecedent(), k.caTtcPrecedent() > 0);
}

std::optional<Tendance> tendancePanier(const StatKpis& k)
{
    // Without a previous sale the basket is 0, so the condition below fails and no badge shows.
    const double precedent = panierMoyen(k.caTtcPrecedent(), k.nbVentesPrecedent());
    return tendance(panierMoyen(k.caTtc(), k.nbVentes()), precedent, precedent > 0);
}

std::optional<Tendance> tendanceNbVentes(const StatKpis& k)
{
    return tendance(k.nbVentes(), k.nbVentesPrecedent(), k.nbVentesPrecedent() >= 1);
}

QString texteBadge(const Tendance& t)
{
    // Only the plus is added here; a falling value brings its own minus.
    return (t.hausse ? QStringLiteral("+") : QString()) + Formatters::pourcentageFixe(t.pourcentage)
           + QLatin1Char('%');
}

QList<int> joursRetenus(int nbJours)
{
    QList<int> retenus;
    if (nbJours <= 0) return retenus;
    // With 60 days the step is 60 / 30 + 1 = 3: positions 0, 3 … 57, then 59 is appended, 21
    // points in all.
    const int pas = nbJours >= 31 ? nbJours / 30 + 1 : 1;
    for (int i = 0; i < nbJours; i += pas) retenus.append(i);
    if (retenus.last() != nbJours - 1) retenus.append(nbJours - 1);
    return retenus;
}

QList<int> positionsEtiquettes(int nbPoints)
{
    QList<int> positions;
    if (nbPoints <= 0) return positions;
    // The integer form of ⌈n / 5⌉: 12 points give 16 / 5 = 3, hence 0, 3, 6, 9, then 11.
    const int k = std::max(1, (nbPoints + 4) / 5);
    for (int i = 0; i < nbPoints; i += k) positions.append(i);
    if (positions.last() != nbPoints - 1) positions.append(nbPoints - 1);
    return positions;
}

QString texteEtiquette(const QDate& jour, int nbPoints)
{
    if (nbPoints > 10) return QStringLiteral("%1/%2").arg(jour.day()).arg(jour.month());
    return QLocale(QLocale::French, QLocale::France).toString(jour, QStringLiteral("ddd"));
}

double hautEchelle(const QList<double>& montants)
{
    double max = 0;
    for (double m : montants) max = std::max(max, m);
    return max > 0 ? 1.2 * max : 1.0;
}

QString texteJoursDonnees(int nbJours) { return QStringLiteral("%1 jour(s)").arg(nbJours); }

QString texteTauxEncaissement(const StatKpis& k)
{
    if (!(k.caTtc() > 0)) return QStringLiteral("–");
    return Formatters::pourcentageFixe(k.caPaye() / k.caTtc() * 100.0) + QStringLiteral(" %");
}

QString texteMeilleureJournee(const QList<StatCaveJour>& jours)
{
    if (jours.isEmpty()) return QStringLiteral("–");
    const StatCaveJour* meilleur = &jours.first();
    for (const StatCaveJour& j : jours) {
        const bool plusHaut = j.caTtc() > meilleur->caTtc();
        // On equal amounts the later date wins, whatever the list's order.
        const bool egalPlusTard = j.caTtc() == meilleur->caTtc() && j.jour() > meilleur->jour();
        if (plusHaut || egalPlusTard) meilleur = &j;
    }
    return QLocale(QLocale::French, QLocale::France).toString(meilleur->jour(), QStringLiteral("ddd d MMM"))
           + QStringLiteral(" · ") + Formatters::montant(meilleur->caTtc());
}

QString texteTranche(double p)
{
    // Written as a negation so that NaN gives no text either.
    if (!(p >= 0.08)) return {};
    return QString::number(std::round(p * 100.0), 'f', 0) + QLatin1Char('%');
}

QString textePart(double p) { return Formatters::pourcentageFixe(p * 100.0) + QLatin1Char('%'); }

} // namespace KpiRegles
