#pragma once

#include "models/statistiques.h"

#include <QList>
#include <QString>

#include <optional>

// The figures that the key-indicators tab derives from what the page hands it, without a
// window: trends and their badge, the points and labels of the daily curve, the recap's texts
// and the payment modes' shares.
namespace KpiRegles {

// A change against the previous period, in percent; rising when it is 0 or more.
struct Tendance {
    double pourcentage = 0;
    bool hausse = true;
};

// (c − p) / p × 100 when the card's condition on the previous value holds, else no badge; a
// change below 0.05 in size counts as 0 (rising), so that the badge never reads "-0.0%".
std::optional<Tendance> tendance(double courant, double precedent, bool condition);
// The three cards that carry a trend: "CA Période" (previous > 0), "Panier moyen" (previous
// basket > 0) and "Nb Ventes" (previous count ≥ 1).
std::optional<Tendance> tendanceCa(const StatKpis& kpis);
std::optional<Tendance> tendancePanier(const StatKpis& kpis);
std::optional<Tendance> tendanceNbVentes(const StatKpis& kpis);

// Sales amount per sale, 0 without a sale.
double panierMoyen(double ca, int nbVentes);

// "+12.5%" when rising, "-3.0%" when falling: one decimal, halves away from zero.
QString texteBadge(const Tendance& tendance);

// The positions of the days that the curve draws: every day under 31 days; from 31 on, every
// (n / 30 + 1)-th day from the first, and the last one always.
QList<int> joursRetenus(int nbJours);
// The points under which a label stands: the first, every k-th with k = max(1, ⌈n / 5⌉), the last.
QList<int> positionsEtiquettes(int nbPoints);
// A label under the curve: "d/M" over 10 points, else the short French weekday.
QString texteEtiquette(const QDate& jour, int nbPoints);
// The top of the curve's scale: 1.2 × the largest amount, 1 when none is above 0.
double hautEchelle(const QList<double>& montants);

// The recap card's values.
QString texteJoursDonnees(int nbJours);                 // "3 jour(s)"
QString texteTauxEncaissement(const StatKpis& kpis);    // "82.4 %" or "–" without sales
QString texteMeilleureJournee(const QList<StatCaveJour>& jours); // "lun. 5 janv. · 12 500 FCFA" or "–"

// The text of a ring's slice: its share in whole percent from 8 % on, else none.
QString texteTranche(double part);
// The legend's share: "45.3%".
QString textePart(double part);

} // namespace KpiRegles
