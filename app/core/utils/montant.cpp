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
    // A value that is a whole number of millionths but for the binary's error (a quantity of
    // four decimals times a price of two; "100,005" typed) is rounded from those millionths;
    // any other (a discount typed "100,0049999") is rounded once, as it stands, never first to
    // the millionth and again to the centime.
    const double x = a * 1e6;
    const double millioniemes = std::round(x);
    if (a < limiteMillioniemes && std::fabs(x - millioniemes) <= std::max(x, 1.0) * 1e-14) {
        c = (qint64(millioniemes) + 5000) / 10000;
    } else {
        c = std::llround(a * 100);
    }
    centimes_ = valeur < 0 ? -c : c;
}

double auCentime(double valeur) { return Montant(valeur).valeur(); }
