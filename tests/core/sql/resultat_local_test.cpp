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

} // namespace
