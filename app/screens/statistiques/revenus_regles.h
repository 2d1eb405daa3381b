#pragma once

#include "models/statistiques.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The figures that the "Revenus" and "Top produits" tabs derive from the page's lists, without
// a window: weekly buckets, bar widths, label steps, scales, shares and category colours.
namespace RevenusRegles {

// Whole days since 1 January of the day's year, divided by 7: 1-7 January are week 0.
int numeroSemaine(const QDate& jour);
// "S" and the week number of the day: "S0" for 1 January.
QString libelleSemaine(const QDate& jour);

// Days added up by week, keyed by year and week number so that the weeks of two years stay
// apart. A bucket is dated by its first day in list order; buckets follow the order in which
// each week first occurs.
QList<StatCaveJour> seauxHebdomadaires(const QList<StatCaveJour>& jours);

// More than 30 days of sales are drawn by week.
bool modeHebdomadaire(int nombreJours);
// What the bar chart draws: the days, or their weekly buckets.
QList<StatCaveJour> barres(const QList<StatCaveJour>& jours);

// Width of a bar in pixels for n bars: 20 up to 10, 10 up to 30, 6 above.
int largeurBarre(int n);
// One label every max(1, ⌈n / 6⌉) bars, starting with the first.
int pasLibelles(int n);
// The label under bar `index` of `barres` ("d/M", or "S<n>" by week), empty between two steps.
QString libelleBarre(const QList<StatCaveJour>& barres, int index, bool hebdomadaire);

// Top of the vertical scale: 1.25 × the largest amount, 1 when none is above 0.
double hautEchelle(const QList<StatCaveJour>& barres);
// Spacing of the horizontal grid lines: a quarter of the largest amount, 1 when none is above 0.
double pasGrille(const QList<StatCaveJour>& barres);

// Sum of the modes' amounts, and of their counts (a sale paid in two modes counts twice).
double total(const QList<StatModePaiement>& modes);
int nombreVentes(const QList<StatModePaiement>& modes);
// What the modes received: the sum of the nets above 0. A mode whose refunds exceed what it
// took in has a net below 0 and takes no share of it.
double totalRecu(const QList<StatModePaiement>& modes);
// Each mode's share of what was received, between 0 and 1: its net when above 0 over
// `totalRecu`; 0 for a net of 0 or less, and for every mode when nothing was received. The
// shares of the modes that received something add up to 1.
QList<double> parts(const QList<StatModePaiement>& modes);
// Shares of at least 8 % carry their text in the ring.
bool partEtiquetee(double part);

// A category's series in the palette (`serieCouleur`): its text in lower case compared exactly,
// no trimming; none otherwise, for the screen to take the theme's primary for text
// (`primaireTexte`).
std::optional<int> serieCategorie(const QString& categorie);

// What the top products' table derives from its list, in list order.
struct DerivesTop {
    double meilleur = 0;     // amount of the first product
    double totalListe = 0;   // sum of the listed amounts
    QList<double> fractions; // bar fill: amount ÷ best, 0 when the best is not above 0
    QList<double> partsPct;  // amount ÷ listed total × 100, 0 when that total is not above 0
};
DerivesTop derivesTop(const QList<StatProduit>& produits);

} // namespace RevenusRegles
