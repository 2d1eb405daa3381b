#include "core/sql/resultat_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ResultatLocal, ValeursEnTexteCommeLeServeur)
{
    const struct {
        QVariant valeur;
        ValeurTexte texte;
    } cas[] = {
        {QVariant(), std::nullopt},
        {QVariant::fromValue(nullptr), std::nullopt},
        {QStringLiteral("Bière"), QStringLiteral("Bière")},
        {3, QStringLiteral("3")},
        {-12LL, QStringLiteral("-12")},
        {3.0, QStringLiteral("3")},
        {-0.0, QStringLiteral("0")},
        {3.5, QStringLiteral("3.5")},
        {0.30000000000000004, QStringLiteral("0.3")},
        {1000000.0000004, QStringLiteral("1000000.0")},
        {1e15, QStringLiteral("1000000000000000.0")},
        {1e21, QStringLiteral("1e+21")},
        {2.0000004, QStringLiteral("2.0")},
        {-7.25, QStringLiteral("-7.25")},
        {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("NaN")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("Infinity")},
        {-std::numeric_limits<double>::infinity(), QStringLiteral("-Infinity")},
        {true, QStringLiteral("true")},
        {QByteArray("caf\xc3\xa9 \xff"), QStringLiteral("café \uFFFD")},
    };
    for (const auto& c : cas) EXPECT_EQ(valeurEnTexte(c.valeur), c.texte) << c.valeur.toString().toStdString();
}

TEST(ResultatLocal, LignesDansLOrdreDesColonnes)
{
    const ResultatSql r = resultatLocal({{{QStringLiteral("z"), 7}, {QStringLiteral("a"), 1500.0},
                                          {QStringLiteral("m"), QStringLiteral("texte")}, {QStringLiteral("n"), QVariant()}}});
    ASSERT_EQ(r.rows.size(), 1);
    const LigneSql& l = r.rows.first();
    EXPECT_EQ(l.colonnes(), (QStringList{"z", "a", "m", "n"}));
    EXPECT_EQ(l.assoc(), (QList<QPair<QString, ValeurTexte>>{{"z", QStringLiteral("7")}, {"a", QStringLiteral("1500")},
                                                            {"m", QStringLiteral("texte")}, {"n", std::nullopt}}));
    EXPECT_EQ(r.affectedRows, 0u);
    EXPECT_EQ(r.lastInsertID, 0u);
    const ResultatSql ecriture = resultatLocal(2, 41);
    EXPECT_TRUE(ecriture.rows.isEmpty());
    EXPECT_EQ(ecriture.affectedRows, 2u);
    EXPECT_EQ(ecriture.lastInsertID, 41u);
}

// Reals past 10^15: rounding to 6 decimals never cuts their digits (from 2^53 a double has no
// fraction left); small fractions round to 6 decimals.
TEST(ResultatLocal, GrandsReelsEtPetitesFractions)
{
    const struct {
        double valeur;
        const char* texte;
    } cas[] = {
        {1e300, "1e+300"},
        {-1e300, "-1e+300"},
        {1e63, "1e+63"},
        {1e64, "1e+64"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {9007199254740992.0, "9007199254740992.0"},   // 2^53
        {9007199254740994.0, "9007199254740994.0"},   // 2^53 + 2
        {-9007199254740994.0, "-9007199254740994.0"},
        {2251799813685248.5, "2251799813685248.5"},   // 2^51 + 0.5: a fraction that stays
        {1e20, "100000000000000000000.0"},
        {-1e20, "-100000000000000000000.0"},
        {0.1, "0.1"},
        {0.000001, "0.000001"},
        {0.0000015, "0.000002"},
        {0.0000004, "0.0"},
        {-0.0000004, "0.0"},
        {123.4567894, "123.456789"},
        {5e-324, "0.0"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(valeurEnTexte(c.valeur), QString::fromLatin1(c.texte)) << c.texte;
}

} // namespace
