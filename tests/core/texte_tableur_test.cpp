#include "core/utils/texte_tableur.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// What is protected, and that the import's removal gives every text back whole, including
// texts that already begin with "'" (a lone "'" before a harmless text is left to the text).
TEST(TexteTableur, ProtectionEtRetourALIdentique)
{
    struct Cas {
        QString texte;
        QString ecrit;
    };
    const QList<Cas> cas{
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+226 70 00 00 00", "'+226 70 00 00 00"},
        {"-250", "'-250"},
        {"@Dist", "'@Dist"},
        {"\tNom", "'\tNom"},
        {"\rNom", "'\rNom"},
        {"'=x", "''=x"},
        {"''+1", "'''+1"},
        {"Brakina", "Brakina"},
        {"A=B", "A=B"},
        {"'abc", "'abc"},
        {"'", "'"},
        {"", ""},
        {" =x", " =x"}, // the export trims before protecting
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        EXPECT_EQ(TexteTableur::proteger(c.texte), c.ecrit);
        EXPECT_EQ(TexteTableur::retirerProtection(c.ecrit), c.texte);
    }
    // Texts typed in a spreadsheet keep a "'" that protects nothing.
    EXPECT_EQ(TexteTableur::retirerProtection("'Awa"), "'Awa");
    EXPECT_EQ(TexteTableur::retirerProtection("'"), "'");
}

} // namespace
