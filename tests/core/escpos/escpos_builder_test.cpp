/*
 * Checks the bytes an ESC/POS ticket builder produces at two paper widths: 32 characters per line
 * when built with true, 48 with false. Calls on a builder append to one buffer, so their order is
 * the order on paper. The first test compares `octets()` raw; the column tests pass it through
 * `decoderEscPos` and compare each line from its ninth character on. Encoding is also tested
 * alone, through the static `encoder`.
 */
#include "core/escpos/escpos_builder.h"
#include "documents/escpos_decodeur.h"

#include <gtest/gtest.h>

TEST(EscPosBuilder, CommandesEtStyles)
{
    EscPosBuilder b(true);
    b.reinitialiser().tableCp1252();
    b.texte("Titre", {EscPosBuilder::Alignement::Centre, true, 2, 2});
    b.regle().avancer(3).couper();
    // The literals are split because a hex escape takes in every hex digit after it: ESC then "a"
    // must not become one escape. Double width and height give 0x11, each factor less one in its
    // own four bits.
    QByteArray attendu("\x1B@\x1Bt\x10\x1B" "a\x01\x1B" "E\x01\x1D!\x11Titre\n");
    // The explicit 9 keeps the zero bytes, where a plain C string would end.
    attendu += QByteArray("\x1B" "a\x00\x1B" "E\x00\x1D!\x00", 9) + QByteArray(32, '-') + "\n";
    attendu += QByteArray("\x1B" "d\x03\n\n\n\n\n\x1DV0");
    EXPECT_EQ(b.octets(), attendu);
}

TEST(EscPosBuilder, ColonnesSurLaGrilleEtRetourDansLaColonne)
{
    for (const bool p58 : {true, false}) {
        EscPosBuilder b(p58);
        b.ligne({{"Un nom de produit beaucoup trop long", 7, {}},
                 {"= 1 500", 5, {EscPosBuilder::Alignement::Droite, false, 1, 1}}});
        const TicketDecode t = decoderEscPos(b.octets());
        const int n = b.caracteresParLigne();
        // Weights 7 and 5 share the line: 32 * 7 / 12 rounds to 19, and 48 * 7 / 12 is 28.
        const int gauche = p58 ? 19 : 28;
        ASSERT_GE(t.lignes.size(), 2);
        const QString premiere = t.lignes.at(0).mid(8);
        EXPECT_EQ(premiere.size(), n);
        EXPECT_EQ(premiere, QString("Un nom de produit beaucoup trop long").left(gauche) +
                                QString("= 1 500").rightJustified(n - gauche));
        // The cut falls inside words: the next line starts with "eauco" after 19 characters, "rop
        // l" after 28.
        EXPECT_TRUE(t.lignes.at(1).mid(8).startsWith(QString("Un nom de produit beaucoup trop long").mid(gauche, 5)));
    }
}

TEST(EscPosBuilder, EncodageCp1252SansCommandeCachee)
{
    struct Cas {
        QString texte;
        QByteArray octets;
    };
    // Control characters vanish but the printable ones around them stay; a character outside the
    // code page gives one "?", even the wine glass, which takes two QChars.
    const Cas cas[] = {
        {"é à ç Ë", "\xE9 \xE0 \xE7 \xCB"},
        {"œ Œ €", "\x9C \x8C \x80"},
        {"’‘“”…—–", "''\"\"...--"},
        {"A\x1B" "E\x01" "B\x1D!", "AEB!"},
        {QString(QChar(0x85)) + QChar(0x9B) + "x" + QChar(0x7F), "x"},
        {"vin 🍷 rouge", "vin ? rouge"},
        {"Ж中", "??"},
    };
    for (const Cas& c : cas) EXPECT_EQ(EscPosBuilder::encoder(c.texte), c.octets) << c.texte.toStdString();
    EXPECT_EQ(EscPosBuilder::impulsionTiroir(), QByteArray("\x1B\x70\x00\x19\xFA", 5));
}

// A cell is filled on what the paper receives: a name whose ellipsis folds to "..." keeps
// the row at the paper's width and goes on in its own column.
TEST(EscPosBuilder, CellulesMesureesApresEncodage)
{
    const EscPosBuilder::Style centre{EscPosBuilder::Alignement::Centre, false, 1, 1};
    const QString prix = QString("= 1 500").rightJustified(20);
    // The first name has 28 characters but 30 once encoded, so two dots move to the next line.
    const struct {
        const char* nom;
        QString texte;
        EscPosBuilder::Style style;
        QStringList attendu;
    } cas[] = {
        {"ellipse en fin de colonne", QString(27, 'a') + QChar(0x2026), {},
         {QString(27, 'a') + '.' + prix, QString("..").leftJustified(48)}},
        {"ellipse centree", QStringLiteral("Vin…"), centre, {QString(11, ' ') + "Vin..." + QString(11, ' ') + prix}},
        {"commande retiree", "A\x1B" "B", {}, {QString("AB").leftJustified(28) + prix}},
    };
    for (const auto& c : cas) {
        EscPosBuilder b(false);
        b.ligne({{c.texte, 7, c.style}, {"= 1 500", 5, {EscPosBuilder::Alignement::Droite, false, 1, 1}}});
        QStringList lignes;
        for (const QString& l : decoderEscPos(b.octets()).lignes) lignes << l.mid(8);
        EXPECT_EQ(lignes, c.attendu) << c.nom;
    }
}

// A decomposed accent (a letter then U+0301) is composed before encoding: one character of
// the code page, in a plain line and in a cell, and the cell keeps its width.
TEST(EscPosBuilder, TexteComposeAvantEncodage)
{
    const QString amelie = QStringLiteral("Ame\u0301lie");
    EXPECT_EQ(EscPosBuilder::encoder(amelie), QByteArray("Am\xE9lie"));
    EscPosBuilder b(true);
    b.texte(amelie);
    b.ligne({{amelie, 6, {}}, {amelie, 6, {EscPosBuilder::Alignement::Droite, false, 1, 1}}});
    const QStringList lignes = decoderEscPos(b.octets()).lignes;
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes.at(0).mid(8), QStringLiteral("Amélie"));
    EXPECT_EQ(lignes.at(1).mid(8), QStringLiteral("Amélie").leftJustified(16) + QStringLiteral("Amélie").rightJustified(16));
}
