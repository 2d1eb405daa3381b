#include "core/utils/montant.h"
#include "support/base_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Rounding to the centime: half away from zero on the decimal value typed or computed, not on
// the binary double (100.005 and 1.005 sit just below their half in binary).
TEST(Montant, ArrondiAuCentime)
{
    const struct {
        const char* nom;
        double valeur;
        qint64 centimes;
    } cas[] = {
        {"100.005", 100.005, 10001},
        {"1.005", 1.005, 101},
        {"2.675", 2.675, 268},
        {"-0.125", -0.125, -13},
        {"0.3333 × 1001", 0.3333 * 1001, 33363},
        {"1.115 × 3", 1.115 * 3, 335},
        {"0.1 + 0.2", 0.1 + 0.2, 30},
        {"0.004", 0.004, 0},
        // Typed with more decimals than the millionth: rounded once, not to 100.005 first.
        {"100.0049999", 100.0049999, 10000},
        {"-2.3449999", -2.3449999, -234},
        {"0.0050001", 0.0050001, 1},
        {"-0.004", -0.004, 0},
        {"12 500", 12500, 1250000},
        {"9 999 999 999.99", 9999999999.99, 999999999999},
        {"-9 999 999 999.99", -9999999999.99, -999999999999},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
        {"infini", std::numeric_limits<double>::infinity(), 0},
        {"1e20, tenu à 9e13", 1e20, 9'000'000'000'000'000},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const Montant m(c.valeur);
        EXPECT_EQ(m.centimes(), c.centimes);
        // Read back from its double, the amount is the same: what is bound is what is kept.
        EXPECT_EQ(Montant(m.valeur()), m);
        EXPECT_EQ(auCentime(c.valeur), m.valeur());
        EXPECT_FALSE(std::signbit(m.valeur()) && m.estNul());
    }
}

// Sums of rounded amounts are exact, where a sum of doubles rounded at the end is not the sum
// of what was stored.
TEST(Montant, SommesEtComparaisonsExactes)
{
    const Montant ligne(0.3333 * 1001);
    Montant total;
    for (int i = 0; i < 3; ++i) total += ligne;
    EXPECT_EQ(total, Montant::enCentimes(100089));
    EXPECT_NE(total, Montant(3 * 0.3333 * 1001)); // 1000.8999 → 1000.90: not what the lines hold
    EXPECT_EQ(total - ligne, ligne + ligne);
    EXPECT_EQ(-ligne, Montant(-333.6333));

    EXPECT_LT(Montant(2000.004), Montant(2000.01));
    EXPECT_EQ(Montant(2000.004), Montant(2000));
    EXPECT_GT(Montant(2000.02), Montant(2000) + unCentime);
    EXPECT_FALSE(Montant(2000.01) > Montant(2000) + unCentime);
    EXPECT_TRUE(Montant(0.004).estNul());
}

} // namespace
