/*
 * Feeds byte strings to LecteurCsv::lire and compares the records it returns, one QStringList per
 * record. One table holds input that must be read exactly as written, the other input that must be
 * refused whole with an Erreur. Each case runs under SCOPED_TRACE, so a failure names it.
 */
#include "core/utils/lecteur_csv.h"

#include "core/utils/erreur.h"

#include <gtest/gtest.h>

namespace {

using Lignes = QList<QStringList>;

// The input stays raw bytes, so that a case can fix its line endings, byte order mark and encoding
// exactly.
struct CasLu {
    const char* nom;
    QByteArray octets;
    QChar separateur;
    Lignes attendu;
};

TEST(LecteurCsv, LitLesEnregistrementsTelsQuEcrits)
{
    const QByteArray accents = QStringLiteral("Nom;Prénom\nÉlodie;Aïcha\n").toUtf8();
    // A final line break ends the last record without opening another, but an empty line counts as
    // a record of one empty value: "a\n1\n\n" gives three records. The byte order mark is a
    // literal of its own because the hex escape would otherwise take in the letter a after it.
    const QList<CasLu> cas{
        {"LF", "a;b\n1;2\n", u';', {{"a", "b"}, {"1", "2"}}},
        {"CRLF", "a;b\r\n1;2\r\n", u';', {{"a", "b"}, {"1", "2"}}},
        {"BOM", "\xEF\xBB\xBF" "a;b\n1;2", u';', {{"a", "b"}, {"1", "2"}}},
        {"accents UTF-8", accents, u';', {{"Nom", QStringLiteral("Prénom")}, {QStringLiteral("Élodie"), QStringLiteral("Aïcha")}}},
        {"un CR seul reste dans la valeur", "a\rb;c\n", u';', {{"a\rb", "c"}}},
        {"espaces gardés", " a ; b \n", u';', {{" a ", " b "}}},
        {"séparateur entre guillemets", "\"a;b\";c\n", u';', {{"a;b", "c"}}},
        {"guillemets doublés", "\"il dit \"\"oui\"\"\";x\n", u';', {{"il dit \"oui\"", "x"}}},
        {"saut de ligne entre guillemets", "nom;notes\nA;\"ligne 1\r\nligne 2\nligne 3\"\nB;\n", u';',
         {{"nom", "notes"}, {"A", "ligne 1\r\nligne 2\nligne 3"}, {"B", ""}}},
        {"dernière ligne vide", "a\n1\n\n", u';', {{"a"}, {"1"}, {""}}},
        {"sans fin de ligne", "a;b", u';', {{"a", "b"}}},
        {"vide", "", u';', {}},
        {"BOM seul", "\xEF\xBB\xBF", u';', {}},
        {"enregistrements courts et longs", "a;b;c\n1\n1;2;3;4;5\n;;\n", u';',
         {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4", "5"}, {"", "", ""}}},
        {"virgule", "a,b;c,\"d,e\"\n", u',', {{"a", "b;c", "d,e"}}},
        {"point-virgule ignoré avec la virgule", "a;b\n", u',', {{"a;b"}}},
        {"guillemets vides", "\"\";x\n", u';', {{"", "x"}}},
    };
    for (const CasLu& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(LecteurCsv::lire(c.octets, c.separateur), c.attendu);
    }
}

TEST(LecteurCsv, RefuseLeFichierEntier)
{
    // Four cases are malformed UTF-8, two leave a quote open. In a;""" the first quote opens the
    // value, the next two stand for one quote, and nothing closes it.
    const QList<std::pair<const char*, QByteArray>> cas{
        {"page de code à un octet", "Nom;Pr\xE9nom\nA;\xC9lodie\n"},
        {"séquence coupée en fin", "a;b\xC3"},
        {"forme trop longue", "a;\xC0\xAF\n"},
        {"substitut encodé", "a;\xED\xA0\x80\n"},
        {"guillemet ouvert à la fin", "a;\"b\nc;d\n"},
        {"guillemet doublé puis ouvert", "a;\"\"\"\n"},
    };
    for (const auto& [nom, octets] : cas) {
        SCOPED_TRACE(nom);
        try {
            LecteurCsv::lire(octets);
            // Reached when nothing was thrown; ADD_FAILURE notes it and lets the remaining cases
            // run.
            ADD_FAILURE() << "lu sans erreur";
        } catch (const Erreur& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // The same file without accented letters is read.
    EXPECT_EQ(LecteurCsv::lire("Nom;Prenom\nA;Elodie\n"), (Lignes{{"Nom", "Prenom"}, {"A", "Elodie"}}));
}

} // namespace
