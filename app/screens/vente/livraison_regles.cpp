/*
 * Computes the history's start date and turns a field's text into a quantity within the rest.
 */
#include "screens/vente/livraison_regles.h"

#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"

#include <algorithm>

namespace LivraisonRegles {

QDate ilYAUnAn(const QDate& aujourdhui)
{
    // The year before a leap year has no 29 February, so the plain subtraction would give an
    // invalid date.
    if (aujourdhui.month() == 2 && aujourdhui.day() == 29) return QDate(aujourdhui.year() - 1, 3, 1);
    return QDate(aujourdhui.year() - 1, aujourdhui.month(), aujourdhui.day());
}

QString texteReste(double reste) { return Formatters::quantiteExacte(reste); }

double quantiteALivrer(const QString& texte, double reste)
{
    if (texte == texteReste(reste)) return std::max(0.0, reste);
    const MontantLu lu = lireMontant(texte);
    const double valeur = lu.estNombre() ? lu.valeur : 0;
    // With a rest of 5, "8" gives 5. The inner max keeps the upper bound at 0 or more, as
    // std::clamp requires.
    return std::clamp(valeur, 0.0, std::max(0.0, reste));
}

} // namespace LivraisonRegles
