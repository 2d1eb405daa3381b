/*
 * Checks the table returned by paysAfrique and the lookup trouverPays built over it. The table is
 * pinned by its size and a few whole rows, then each row is looked up by its own name. A second
 * test covers the tolerance of the lookup, which gives an empty optional when no name matches.
 */
#include "core/data/pays_afrique.h"
#include "support/base_test.h"

#include <gtest/gtest.h>

namespace {

TEST(PaysAfrique, TableDansLOrdreDeLaListe)
{
    const QList<PaysInfo>& table = paysAfrique();
    ASSERT_EQ(table.size(), 22);
    // The first, last and two inner rows fix the order: a row moved or inserted ahead of them
    // shifts at least one.
    EXPECT_EQ(table.first(), (PaysInfo{QStringLiteral("Bénin"), QStringLiteral("+229"), 8, QStringLiteral("FCFA")}));
    EXPECT_EQ(table[2], (PaysInfo{QStringLiteral("Côte d'Ivoire"), QStringLiteral("+225"), 10, QStringLiteral("FCFA")}));
    EXPECT_EQ(table[11], (PaysInfo{QStringLiteral("Congo-Kinshasa (RDC)"), QStringLiteral("+243"), 9, QStringLiteral("CDF")}));
    EXPECT_EQ(table.last(), (PaysInfo{QStringLiteral("Seychelles"), QStringLiteral("+248"), 7, QStringLiteral("SCR")}));
    // Every row is found by its own name, and by no other.
    for (const PaysInfo& pays : table) {
        const auto trouve = trouverPays(pays.nom);
        ASSERT_TRUE(trouve.has_value()) << pays.nom.toStdString();
        EXPECT_EQ(*trouve, pays);
    }
}

TEST(PaysAfrique, TrouverPaysIgnoreCasseEtEspacesSansCorrespondancePartielle)
{
    // Case and outer spaces are ignored, accents are not: "Cote" finds nothing. "guinée" must give
    // Guinée and not Guinée équatoriale, which begins the same way.
    const struct {
        QString nom;
        const char* attendu; // nullptr: no country
    } cas[] = {
        {QStringLiteral("  côte d'ivoire  "), "Côte d'Ivoire"},
        {QStringLiteral("CÔTE D'IVOIRE"), "Côte d'Ivoire"},
        {QStringLiteral("GUINÉE ÉQUATORIALE"), "Guinée équatoriale"},
        {QStringLiteral("congo-kinshasa (rdc)"), "Congo-Kinshasa (RDC)"},
        {QStringLiteral("guinée"), "Guinée"},
        {QStringLiteral("Cote d'Ivoire"), nullptr},
        {QStringLiteral("RDC"), nullptr},
        {QStringLiteral("Burkina"), nullptr},
        {QStringLiteral("France"), nullptr},
        {QStringLiteral(""), nullptr},
        {QStringLiteral("   "), nullptr},
        {QString(), nullptr},
    };
    for (const auto& c : cas) {
        const auto trouve = trouverPays(c.nom);
        if (c.attendu) {
            ASSERT_TRUE(trouve.has_value()) << c.nom.toStdString();
            // The name comes back as the table writes it, not as it was typed.
            EXPECT_EQ(trouve->nom, QString::fromUtf8(c.attendu));
        } else {
            EXPECT_FALSE(trouve.has_value()) << c.nom.toStdString();
        }
    }
}

} // namespace
