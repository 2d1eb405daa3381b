/*
 * Builds small .xlsx archives in memory and checks what LecteurXlsx::lirePremiereFeuille makes of
 * them: rows of text, or an Erreur with an exact message. The helpers of classeur_xlsx write the
 * parts of the workbook, and archive packs them in the order given. A sheet is reached in steps,
 * from the workbook's list to a relation id, then to the target entry, and the refused workbooks
 * break one of these steps, the XML or a size limit.
 */
#include "core/utils/erreur.h"
#include "core/utils/lecteur_xlsx.h"

#include "support/classeur_xlsx.h"

#include <gtest/gtest.h>

using namespace classeur_xlsx;

namespace {

// The message of the refusal, or "lu" when the workbook was read.
QString refus(const QByteArray& octets)
{
    try {
        // The rows are dropped: what counts here is whether the call throws, and with which
        // message.
        LecteurXlsx::lirePremiereFeuille(octets);
        return QStringLiteral("lu");
    } catch (const Erreur& e) {
        return e.message();
    }
}

QByteArray avecFeuille(const QByteArray& lignes, const QByteArray& chaines = {})
{
    return classeurSimple(lignes, chaines);
}

} // namespace

// Two sheets whose first in the workbook's list is the second file of the archive: only that
// one is read, its cells placed by their references, each type turned into its text.
TEST(LecteurXlsx, PremiereFeuilleDeLaListeEtSesCellules)
{
    // The string at index 1 is cut into two runs that must join into "Quantité", without the
    // phonetic reading KANA. The one at index 2 is marked to preserve its spaces, yet the expected
    // row holds "Bière" without them.
    const QByteArray chaines = chainesXml(
        "<si><t>Nom</t></si>"
        "<si><r><t>Qu</t></r><r><rPr><b/></rPr><t>antité</t></r><rPh sb=\"0\" eb=\"1\"><t>KANA</t></rPh></si>"
        "<si><t xml:space=\"preserve\">  Bière  </t></si>");
    // Row 2 is absent and must come back as an empty record, so that row 3 keeps its place. The
    // cell without a reference follows C3 and so takes column D, while the skipped B3 becomes an
    // empty value. The last row has no number: it takes the one after 4, and its references A5 and
    // B5 agree.
    const QByteArray premiere = feuilleXml(
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>Prix</t></is></c><c r="C1" t="s"><v>1</v></c></row>)"
        R"(<row r="3"><c r="A3" t="s"><v>2</v></c><c r="C3"><v>1500</v></c><c><v>12.5</v></c>)"
        R"(<c r="E3" t="b"><v>1</v></c><c r="F3" s="2"/><c r="G3"><f>SUM(C3:D3)</f><v>1512.5</v></c><c r="H3" t="str"><v>=x</v></c></row>)"
        R"(<row r="4"><c r="AA4"><v>1.0E+3</v></c><c r="AB4" t="b"><v>0</v></c><c r="AC4" t="e"><v>#DIV/0!</v></c></row>)"
        R"(<row><c r="A5" t="n"><v>0.1</v></c><c r="B5"><v>-3</v></c></row>)");
    const QByteArray autre = feuilleXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>ailleurs</t></is></c></row>)");
    // The list names rId7 first, and rId7 leads to sheet2.xml, although sheet1.xml comes earlier
    // in the archive and has the lower id. The two targets also cover both ways of writing a path:
    // relative to xl/, and absolute from the root of the archive.
    const QByteArray octets = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId7"), QStringLiteral("rId3")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationsXml({{QStringLiteral("rId3"), QStringLiteral("worksheets/sheet1.xml")},
                       {QStringLiteral("rId7"), QStringLiteral("/xl/worksheets/sheet2.xml")}})},
        {QStringLiteral("xl/worksheets/sheet1.xml"), autre},
        {QStringLiteral("xl/sharedStrings.xml"), chaines},
        {QStringLiteral("xl/worksheets/sheet2.xml"), premiere},
    });

    // AA is the 27th column, so its value sits at index 26 behind 26 empty ones. The list starts
    // with 27 places, and the two values streamed in take indexes 27 and 28, for AB and AC. The
    // number 1.0E+3 is expected in plain form, as 1000.
    QStringList ligne4(27);
    ligne4 << QStringLiteral("FAUX") << QStringLiteral("#DIV/0!");
    ligne4[26] = QStringLiteral("1000");
    const QList<QStringList> attendu{
        {QStringLiteral("Nom"), QStringLiteral("Prix"), QStringLiteral("Quantité")},
        {},
        {QStringLiteral("Bière"), QString(), QStringLiteral("1500"), QStringLiteral("12.5"), QStringLiteral("VRAI"),
         QString(), QStringLiteral("1512.5"), QStringLiteral("=x")},
        ligne4,
        {QStringLiteral("0.1"), QStringLiteral("-3")},
    };
    // Qt holds a null and an empty QString equal, so this does not tell which of the two an empty
    // cell gives.
    EXPECT_EQ(LecteurXlsx::lirePremiereFeuille(octets), attendu);
}

TEST(LecteurXlsx, FeuilleVideEtSansChainesPartagees)
{
    // The archive has no xl/sharedStrings.xml, and the sheet has no row. Both are valid: the
    // result is an empty list, not a refusal.
    const QByteArray octets = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}}, false)},
        {QStringLiteral("xl/worksheets/sheet1.xml"), feuilleXml("")},
    });
    EXPECT_TRUE(LecteurXlsx::lirePremiereFeuille(octets).isEmpty());
}

TEST(LecteurXlsx, ClasseursRefuses)
{
    const QByteArray bon = avecFeuille(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    // The helper's plain workbook must be readable first, otherwise the refusals below could come
    // from the helper and would prove nothing.
    ASSERT_EQ(refus(bon), QStringLiteral("lu"));

    const QByteArray sansFeuille = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml({})},
    });
    // The workbook asks for rId9 while the relations define rId1 alone, so the sheet cannot be
    // found although its file is there.
    const QByteArray relationAbsente = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId9")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}})},
        {QStringLiteral("xl/worksheets/sheet1.xml"), feuilleXml("")},
    });
    // From xl/, two steps up lead above the root of the archive, so no entry can answer to this
    // target.
    const QByteArray horsArchive = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml({{QStringLiteral("rId1"), QStringLiteral("../../etc/passwd")}})},
    });
    Entrees nombreuses{{QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId1")})}};
    // With the workbook's own entry this makes 1001. They hold one byte each, so it is their
    // number, not their weight, that has to bring the refusal.
    for (int i = 0; i < 1000; ++i) nombreuses.append({QStringLiteral("x/%1").arg(i), QByteArray("a")});
    // Stored, not deflated: over the size cap without a suspicious ratio.
    const QByteArray grosse = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}})},
        {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(50 * 1024 * 1024 + 1, ' ')},
    }, true);

    QByteArray dernieresColonnes;
    // XFD is column 16384, so 130 rows ask for 130 × 16384 = 2,129,920 cells. The rows carry no
    // number and are counted from 1, in step with the references XFD1 to XFD130; a mismatch would
    // be refused as damaged instead of too large.
    for (int i = 1; i <= 130; ++i) dernieresColonnes += QStringLiteral(R"(<row><c r="XFD%1"><v>1</v></c></row>)").arg(i).toUtf8();

    const struct {
        const char* cas;
        QByteArray octets;
        QString message;
    } cas[] = {
        {"pas une archive", QByteArray("Nom;Prix\nBière;500\n"), QStringLiteral("classeur endommagé")},
        {"archive coupée", bon.left(bon.size() / 2), QStringLiteral("classeur endommagé")},
        {"vide", QByteArray(), QStringLiteral("classeur endommagé")},
        {"sans workbook.xml", archive({{QStringLiteral("word/document.xml"), QByteArray("<document/>")}}),
         QStringLiteral("ce fichier n'est pas un classeur .xlsx")},
        {"sans feuille", sansFeuille, QStringLiteral("classeur sans feuille")},
        {"relation absente", relationAbsente, QStringLiteral("classeur endommagé")},
        {"cible hors de l'archive", horsArchive, QStringLiteral("classeur endommagé")},
        {"XML mal formé", avecFeuille(R"(<row r="1"><c r="A1"><v>1</v></row>)"), QStringLiteral("classeur endommagé")},
        {"chaîne partagée absente", avecFeuille(R"(<row r="1"><c r="A1" t="s"><v>3</v></c></row>)", "<si><t>a</t></si>"),
         QStringLiteral("classeur endommagé")},
        {"lignes à rebours", avecFeuille(R"(<row r="2"/><row r="1"/>)"), QStringLiteral("classeur endommagé")},
        {"colonne au-delà de XFD", avecFeuille(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"), QStringLiteral("classeur endommagé")},
        {"cellule d'une autre ligne", avecFeuille(R"(<row r="1"><c r="A2"><v>1</v></c></row>)"), QStringLiteral("classeur endommagé")},
        {"trop d'entrées", archive(nombreuses), QStringLiteral("classeur trop volumineux")},
        {"entrée trop grande", grosse, QStringLiteral("classeur trop volumineux")},
        // A few kilobytes asking for the last column of each row: millions of empty cells.
        {"trop de cases", avecFeuille(dernieresColonnes), QStringLiteral("classeur trop volumineux")},
    };
    // The exact message is compared, so a workbook refused for the wrong reason fails as well. One
    // that is read gives "lu", which is none of the expected messages.
    for (const auto& c : cas) EXPECT_EQ(refus(c.octets), c.message) << c.cas;
}

// 40 MB of one byte deflate to some 40 KB: under the size cap, the ratio stops it after a few
// megabytes, long before the whole entry is inflated.
TEST(LecteurXlsx, BombeArreteeTot)
{
    const qint64 taille = 40 * 1024 * 1024;
    const QByteArray octets = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}})},
        {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(taille, ' ')},
    });
    // Guards the setup: were the entry stored instead of deflated, there would be no ratio to
    // test.
    ASSERT_LT(octets.size(), 200 * 1024);
    // The call updates this count as it goes, and the value survives the throw. That is how the
    // test sees how far the inflation went.
    qint64 decompresses = 0;
    QString message = QStringLiteral("lu");
    try {
        LecteurXlsx::lirePremiereFeuille(octets, decompresses);
    } catch (const Erreur& e) {
        message = e.message();
    }
    EXPECT_EQ(message, QStringLiteral("classeur anormalement compressé"));
    // Past the first megabyte, which may compress as well as it likes, and not a quarter of the way.
    EXPECT_GT(decompresses, 1024 * 1024);
    // A quarter of the entry is 10 MiB, so the refusal must fall between 1 and 10 MiB of output.
    EXPECT_LT(decompresses, taille / 4);
}
