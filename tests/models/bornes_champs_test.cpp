#include "models/bornes_champs.h"

#include <gtest/gtest.h>

namespace {

const QString nbsp(QChar(0x00A0));

// Characters as the server counts them: an accent or a sign outside the basic plane is one.
TEST(BornesChamps, LongueurEnCaracteres)
{
    const QString trente(30, QLatin1Char('7'));
    EXPECT_EQ(BornesChamps::erreurLongueur(ChampsBoutique::telephone, trente), QString());
    EXPECT_EQ(BornesChamps::erreurLongueur(ChampsBoutique::telephone, trente + "7"), "30 caractères au plus");
    const QString accents = QString(29, QChar(0x00E9)) + QString::fromUtf8("\U0001F37A"); // 30 code points, 31 units
    EXPECT_EQ(accents.size(), 31);
    EXPECT_EQ(BornesChamps::erreurLongueur(ChampsBoutique::telephone, accents), QString());
    EXPECT_EQ(BornesChamps::erreurPlage(ChampsBoutique::remiseDefautPct, 100), QString());
    EXPECT_EQ(BornesChamps::erreurPlage(ChampsBoutique::remiseDefautPct, -10), "0 au moins");
    EXPECT_EQ(BornesChamps::erreurPlage(ChampsBoutique::remiseDefautPct, 1000), "100 au plus");
    EXPECT_EQ(BornesChamps::erreurPlage(ChampsProduit::prixAchat, 1e10), "9" + nbsp + "999" + nbsp + "999" + nbsp + "999 au plus");
}

// The server's texts of the three refusals, both forms of naming the column; other codes,
// other columns and other texts are left to the caller.
TEST(BornesChamps, RefusDuServeurNommeLeChamp)
{
    struct Cas {
        unsigned int code;
        const char* texte;
        std::optional<QString> attendu;
    };
    const Cas cas[] = {
        {1406, "Data too long for column 'telephone' at row 1", QStringLiteral("« Tél. Fixe » : 30 caractères au plus")},
        {1264, "Out of range value for column 'remise_defaut_pct' at row 1",
         QStringLiteral("« Remise par défaut (%) » : valeur hors limites (de 0 à 100)")},
        {1366, "Incorrect decimal value: 'x' for column `tarmelon`.`boutiques`.`seuil_stock_minimum_defaut` at row 1",
         QStringLiteral("« Stock minimum par défaut » : valeur incorrecte")},
        {1406, "Data too long for column 'logo_url' at row 1", std::nullopt},
        {1062, "Duplicate entry 'x' for key 'nom'", std::nullopt},
        {1406, "Data too long", std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(BornesChamps::messageRefus(ChampsBoutique::tous, c.code, QString::fromUtf8(c.texte)), c.attendu);
    }
    // One column, a label per form.
    EXPECT_EQ(BornesChamps::messageRefus(ChampsClient::tous, 1406, "Data too long for column 'telephone' at row 1"),
              QStringLiteral("« Téléphone » : 30 caractères au plus"));
}

// A TEXT column counts bytes (an accented letter takes two): the check says so, and so does a
// refusal, whether the server says the text is too long or that its cut end is no text.
TEST(BornesChamps, TexteLibreCompteEnOctets)
{
    const ChampColonne& notes = ChampsVersementClient::notes;
    const QString auPlus = "65" + nbsp + "535 octets au plus";
    EXPECT_EQ(BornesChamps::erreurLongueur(notes, QString(32'767, QChar(0x00E9)) + "e"), QString()); // 65 535 bytes
    EXPECT_EQ(BornesChamps::erreurLongueur(notes, QString(32'768, QChar(0x00E9))), auPlus);
    const QString attendu = "« Notes (facultatif) » est trop long (" + auPlus + ")";
    for (const auto& [code, texte] : {std::pair{1406u, "Data too long for column 'notes' at row 1"},
                                      std::pair{1366u, "Incorrect string value: '\\xC3' for column "
                                                       "`tarmelon`.`versements_client`.`notes` at row 1"}})
        EXPECT_EQ(BornesChamps::messageRefus(ChampsVersementClient::tous, code, QString::fromUtf8(texte)), attendu)
            << texte;
}

} // namespace
