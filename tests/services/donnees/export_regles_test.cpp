/*
 * Checks the static text rules of ExportService directly, without a database connection. Each
 * value read from a column goes through the text, number, date and flag rules, then a row of
 * finished fields goes through the CSV quoting.
 */
#include "services/donnees/export_service.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

using Valeur = std::optional<QString>;

// The value rules of the reports on the texts the database may give, NULL included.
TEST(ExportRegles, ValeursSelonLeurRegle)
{
    struct Cas {
        const char* nom;
        Valeur valeur;
        QString texte, nombre, date, drapeau;
    };
    // Every value meets all four rules, even those not meant for it. Text is trimmed first, then
    // gets a leading apostrophe if it starts like a formula: " =A1 " becomes "'=A1". Numbers drop
    // a zero fraction or keep two decimals, and give nothing when unreadable. Dates that do not
    // parse come back untouched, spaces included. Only an exact "1" is "Oui".
    const QList<Cas> cas{
        {"NULL", std::nullopt, "", "", "", "Non"},
        {"vide", QString(""), "", "", "", "Non"},
        {"un", QString("1"), "1", "1", "1", "Oui"},
        {"un et espace", QString(" 1"), "1", "1", " 1", "Non"},
        {"zéro", QString("0"), "0", "0", "0", "Non"},
        {"montant entier", QString("1500.00"), "1500.00", "1500", "1500.00", "Non"},
        {"demi", QString("1500.5"), "1500.5", "1500.50", "1500.5", "Non"},
        {"moins zéro", QString("-0.00"), "'-0.00", "0", "-0.00", "Non"},
        {"négatif", QString("-7.25"), "'-7.25", "-7.25", "-7.25", "Non"},
        {"tiers", QString("0.3330"), "0.3330", "0.33", "0.3330", "Non"},
        {"grand", QString("123456789012.00"), "123456789012.00", "123456789012", "123456789012.00", "Non"},
        {"pas un nombre", QString("abc"), "abc", "", "abc", "Non"},
        {"nombre groupé", QString("1 500"), "1 500", "", "1 500", "Non"},
        {"jour", QString("2024-03-05"), "2024-03-05", "", "05/03/2024", "Non"},
        {"date et heure", QString("2024-03-05 14:32:10"), "2024-03-05 14:32:10", "", "05/03/2024 14:32", "Non"},
        {"date impossible", QString("2024-02-30"), "2024-02-30", "", "2024-02-30", "Non"},
        {"date nulle", QString("0000-00-00 00:00:00"), "0000-00-00 00:00:00", "", "0000-00-00 00:00:00", "Non"},
        {"texte à garder", QString("  hier "), "hier", "", "  hier ", "Non"},
        {"formule", QString(" =A1 "), "'=A1", "", " =A1 ", "Non"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(ExportService::texte(c.valeur), c.texte);
        EXPECT_EQ(ExportService::nombre(c.valeur), c.nombre);
        EXPECT_EQ(ExportService::date(c.valeur), c.date);
        EXPECT_EQ(ExportService::drapeau(c.valeur), c.drapeau);
    }
}

// Quotes only around ";", a double quote or a line feed; a carriage return alone is left bare.
TEST(ExportRegles, GuillemetsDUneLigne)
{
    // Inner quotes are doubled inside the added pair, and an empty field is written as nothing
    // between two separators.
    EXPECT_EQ(ExportService::ligneCsv({"a;b", "Dit \"x\"", "1\n2", "\r", "", "simple"}),
              "\"a;b\";\"Dit \"\"x\"\"\";\"1\n2\";\r;;simple\n");
    EXPECT_EQ(ExportService::ligneCsv({""}), "\n");
}

} // namespace
