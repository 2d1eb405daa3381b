#include "core/utils/montant.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this magnitude the millionths fit a double exactly (9e15 < 2^53).
constexpr double limiteMillioniemes = 9e9;
// Beyond this no amount column holds the value; its centimes still fit 64 bits.
constexpr double limite = 9e13;

} // namespace

Montant::Montant(double valeur)
{
    if (!std::isfinite(valeur)) return;
    const double a = std::min(std::fabs(valeur), limite);
    qint64 c = 0;
    if (a < limiteMillioniemes) {
        const qint64 millioniemes = std::llround(a * 1e6);
        c = (millioniemes + 5000) / 10000;
    } else {
        c = std::llround(a * 100);
    }
    centimes_ = valeur < 0 ? -c : c;
}

double auCentime(double valeur) { return Montant(valeur).valeur(); }
