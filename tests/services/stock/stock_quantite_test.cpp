/*
 * Checks the text of a stock quantity: at most one decimal, left out when it is zero.
 */
#include "core/utils/formatters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(StockQuantite, UneDecimaleArrondieSurLaValeurExacte)
{
    // 0.75 and 2.25 are exact halves and round away from zero; the double nearest 0.15 lies just
    // below it, so it gives 0.1.
    const QList<QPair<double, QString>> cas{
        {3.0, QStringLiteral("3")},       {12.0, QStringLiteral("12")},   {1500.0, QStringLiteral("1500")},
        {-2.0, QStringLiteral("-2")},     {0.0, QStringLiteral("0")},     {2.5, QStringLiteral("2.5")},
        {0.75, QStringLiteral("0.8")},    {2.25, QStringLiteral("2.3")},  {2.96, QStringLiteral("3")},
        {0.15, QStringLiteral("0.1")},    {-0.5, QStringLiteral("-0.5")}, {-2.25, QStringLiteral("-2.3")},
        {9.96, QStringLiteral("10")},   {99.95, QStringLiteral("100")}, {1234567.04, QStringLiteral("1234567")},
    };
    for (const auto& [valeur, attendu] : cas) EXPECT_EQ(Formatters::quantiteUneDecimale(valeur), attendu) << valeur;
}

} // namespace
