#include "core/utils/montant_formatter.h"
#include "core/utils/telephone_input_formatter.h"
#include "support/base_test.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Types `touches` into an empty field as a user would, one key at a time at the caret
// ('<' is backspace), each change going through `formateur`; gives the final content.
EtatSaisie taper(const FormateurSaisie& formateur, const QString& touches, EtatSaisie etat = {})
{
    for (QChar touche : touches) {
        EtatSaisie nouveau = etat;
        if (touche == QLatin1Char('<')) {
            if (nouveau.curseur == 0) continue;
            nouveau.texte.remove(--nouveau.curseur, 1);
        } else {
            nouveau.texte.insert(nouveau.curseur++, touche);
        }
        etat = formateur.formater(etat, nouveau);
    }
    return etat;
}

constexpr const char* maximum = "9 223 372 036 854 775 807";

TEST(MontantFormatter, SequencesDeFrappe)
{
    const MontantFormatter formateur;
    const struct {
        const char* touches;
        const char* attendu;
    } cas[] = {
        {"12a3", "123"},
        {"1234567", "1 234 567"},
        {"1500000", "1 500 000"},
        {"5<", ""}, // the last digit deleted leaves an empty field, not a zero
        {"1234<<<<", ""},
        {"1234<", "123"},
        {"12,50", "1 250"}, // the decimal separator is dropped
        {"-45", "45"},
        {"0", "0"},
        {"007", "7"},
        {"abc", ""},
        {"9223372036854775807", maximum},
        {"92233720368547758079", maximum}, // one digit too many: refused
        {"9999999999999999999", "999 999 999 999 999 999"}, // 19 nines exceed 64 bits
    };
    for (const auto& c : cas) {
        const EtatSaisie etat = taper(formateur, QString::fromUtf8(c.touches));
        EXPECT_EQ(etat.texte, QString::fromUtf8(c.attendu)) << c.touches;
        EXPECT_EQ(etat.curseur, etat.texte.size()) << c.touches;
    }
}

TEST(MontantFormatter, CollageEtRefusGardentLAncienContenu)
{
    const MontantFormatter formateur;
    // A pasted amount with its unit and no-break spaces.
    EXPECT_EQ(formateur.formater({}, {QStringLiteral("1\u00A0500\u202F000 FCFA"), 14}),
              (EtatSaisie{QStringLiteral("1 500 000"), 9}));
    // A refused keystroke gives back the content before it, caret included.
    const EtatSaisie ancien{QString::fromUtf8(maximum), 3};
    EXPECT_EQ(formateur.formater(ancien, {QStringLiteral("9 2123 372 036 854 775 807"), 4}), ancien);
}

TEST(MontantFormatter, ParseLitLesChiffres)
{
    const struct {
        QString texte;
        double attendu;
    } cas[] = {
        {QStringLiteral("1 500 000"), 1500000},
        {QStringLiteral(""), 0},
        {QString(), 0},
        {QStringLiteral("1,50"), 150},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("12 500 FCFA"), 12500},
        {QStringLiteral("-300"), 300},
        {QStringLiteral("1\u00A0500\u202F000"), 1500000},
        {QString(400, QLatin1Char('9')), 0}, // beyond a double: unreadable
    };
    for (const auto& c : cas) EXPECT_DOUBLE_EQ(MontantFormatter::parse(c.texte), c.attendu) << c.texte.toStdString();
    // It reads back what the field shows.
    const MontantFormatter formateur;
    EXPECT_DOUBLE_EQ(MontantFormatter::parse(taper(formateur, QStringLiteral("987654321")).texte), 987654321);
}

TEST(TelephoneInputFormatter, SequencesDeFrappe)
{
    const PaysInfo burkina = *trouverPays(QStringLiteral("Burkina Faso"));
    const PaysInfo ivoire = *trouverPays(QStringLiteral("Côte d'Ivoire"));
    const PaysInfo comores = *trouverPays(QStringLiteral("Comores"));
    const struct {
        std::optional<PaysInfo> pays;
        const char* touches;
        const char* attendu;
    } cas[] = {
        {burkina, "70123456", "70 12 34 56"},
        {burkina, "701234569", "70 12 34 56"}, // a ninth digit has no effect
        {burkina, "70-12.34/56", "70 12 34 56"},
        {burkina, "7012<", "70 1"},
        {burkina, "7<", ""},
        {ivoire, "07010203045", "07 01 02 03 04"},
        {comores, "12345678", "12 34 56 7"},
        {std::nullopt, "7012345678901", "70 12 34 56 78 90 1"}, // no country: every digit stays
        {std::nullopt, "+22670123456", "22 67 01 23 45 6"},
    };
    for (const auto& c : cas) {
        const TelephoneInputFormatter formateur(c.pays);
        const EtatSaisie etat = taper(formateur, QString::fromUtf8(c.touches));
        EXPECT_EQ(etat.texte, QString::fromUtf8(c.attendu)) << c.touches;
        EXPECT_EQ(etat.curseur, etat.texte.size()) << c.touches;
    }
    // A pasted number is cut to the national length, from the left.
    const TelephoneInputFormatter formateur(burkina);
    EXPECT_EQ(formateur.formater({}, {QStringLiteral("+226 70 12 34 56"), 16}).texte, QStringLiteral("22 67 01 23"));
}

TEST(TelephoneInputFormatter, AffichageDUnNumeroEnregistre)
{
    EXPECT_EQ(formatTelephoneAffichage(QStringLiteral("+226 70 12 34 56")), QStringLiteral("22 67 01 23 45 6"));
    EXPECT_EQ(formatTelephoneAffichage(QStringLiteral("70123456")), QStringLiteral("70 12 34 56"));
    EXPECT_EQ(formatTelephoneAffichage(QStringLiteral("1234567")), QStringLiteral("12 34 56 7"));
    EXPECT_EQ(formatTelephoneAffichage(QStringLiteral("néant")), QString());
    EXPECT_EQ(formatTelephoneAffichage(QString()), QString());
}

} // namespace

// Each text is read where a sign is allowed (the expected state and value) and where it is
// not: there a text that starts with "-" is invalid, every other reads the same.
TEST(LireMontant, TableDeSaisies)
{
    struct Cas {
        QString texte;
        MontantLu::Etat etat;
        double valeur;
    };
    using E = MontantLu::Etat;
    const QList<Cas> cas{
        {"", E::vide, 0},
        {"   ", E::vide, 0},
        {QString(QChar(0x00A0)), E::vide, 0},
        {"1500", E::nombre, 1500},
        {"1 000", E::nombre, 1000},
        {"1 000,5", E::nombre, 1000.5},
        {"12,5", E::nombre, 12.5},
        {"12.5", E::nombre, 12.5},
        {"  12,5  ", E::nombre, 12.5},
        {"\t1 000\t", E::nombre, 1000},
        {"1 500 000", E::nombre, 1500000},
        {"1 000 000", E::nombre, 1000000},
        {QStringLiteral("1\u00A0500\u202F000"), E::nombre, 1500000},
        {QStringLiteral("\u202F1\u00A0000,25\u00A0"), E::nombre, 1000.25},
        {"1 500,50", E::nombre, 1500.5},
        {"1500.5", E::nombre, 1500.5},
        {"100,005", E::nombre, 100.005},
        {",5", E::nombre, 0.5},
        {"5,", E::nombre, 5},
        {"-250", E::nombre, -250},
        {"-5", E::nombre, -5},
        {" -1 000,5", E::nombre, -1000.5},
        {"- 250", E::nombre, -250},
        {"-0", E::nombre, 0},
        {"0", E::nombre, 0},
        {"abc", E::invalide, 0},
        {"12a", E::invalide, 0},
        {"1,2,3", E::invalide, 0},
        {"1.2,3", E::invalide, 0},
        {"--5", E::invalide, 0},
        {"5-", E::invalide, 0},
        {"-", E::invalide, 0},
        {",", E::invalide, 0},
        {"1e5", E::invalide, 0},
        {"+5", E::invalide, 0},
        {QStringLiteral("\u0665"), E::invalide, 0}, // an Arabic-Indic digit
        {QString(400, u'9'), E::invalide, 0},       // beyond a double
    };
    for (const Cas& c : cas) {
        for (const SigneSaisi signe : {SigneSaisi::permis, SigneSaisi::refuse}) {
            const bool signeRefuse = signe == SigneSaisi::refuse && c.texte.trimmed().startsWith(u'-');
            const E etat = signeRefuse ? E::invalide : c.etat;
            const double valeur = signeRefuse ? 0 : c.valeur;
            const MontantLu lu = lireMontant(c.texte, signe);
            const std::string trace = c.texte.toStdString() + (signe == SigneSaisi::refuse ? " (sans signe)" : "");
            EXPECT_EQ(lu.etat, etat) << trace;
            EXPECT_DOUBLE_EQ(lu.valeur, valeur) << trace;
            if (lu.valeur == 0) {
                EXPECT_FALSE(std::signbit(lu.valeur)) << "negative zero: " << trace;
            }
        }
    }
}

// A quantity is read to the four decimals the columns keep and a price to the centime, half
// away from zero on the digits typed: the binary double of "1,00005" (1.000049999…) or of
// "1,005" (1.00499…) would round down, and "0,333349" must not round twice (to 0.33335, then
// 0.3334). Each value is the exact double of its decimals, so that the stored column reads
// back equal. Empty and invalid texts read as lireMontant reads them; a sign is refused.
TEST(LireMontant, QuantiteEtPrixCommeLesColonnesLesGardent)
{
    using E = MontantLu::Etat;
    struct Cas {
        QString texte;
        E etat;
        double quantite; // lireQuantiteStockee
        double prix;     // lirePrixStocke
    };
    const QList<Cas> cas{
        {"0,33333", E::nombre, 0.3333, 0.33},
        {"0,33335", E::nombre, 0.3334, 0.33},
        {"0,333349", E::nombre, 0.3333, 0.33},
        {"1,00005", E::nombre, 1.0001, 1},
        {"1,005", E::nombre, 1.005, 1.01},
        {"333,335", E::nombre, 333.335, 333.34},
        {"333,334999", E::nombre, 333.335, 333.33},
        {"1 000,125", E::nombre, 1000.125, 1000.13},
        {"150 000", E::nombre, 150000, 150000},
        {"2,5", E::nombre, 2.5, 2.5},
        {"0,00004", E::nombre, 0, 0},
        {"0,00005", E::nombre, 0.0001, 0},
        {"0,004", E::nombre, 0.004, 0},
        {"0,005", E::nombre, 0.005, 0.01},
        {"9,99995", E::nombre, 10, 10},
        {",99999", E::nombre, 1, 1},
        {"99,995", E::nombre, 99.995, 100},
        {"9999,99995", E::nombre, 10000, 10000},
        {"", E::vide, 0, 0},
        {"  ", E::vide, 0, 0},
        {"-0,5", E::invalide, 0, 0},
        {"abc", E::invalide, 0, 0},
        {"1,2,3", E::invalide, 0, 0},
        {QString(400, u'9') + QStringLiteral(",5"), E::invalide, 0, 0},
    };
    for (const Cas& c : cas) {
        const std::string trace = c.texte.toStdString();
        const MontantLu q = lireQuantiteStockee(c.texte);
        EXPECT_EQ(q.etat, c.etat) << trace;
        EXPECT_EQ(q.valeur, c.quantite) << trace;
        EXPECT_FALSE(std::signbit(q.valeur)) << trace;
        const MontantLu p = lirePrixStocke(c.texte);
        EXPECT_EQ(p.etat, c.etat) << trace;
        EXPECT_EQ(p.valeur, c.prix) << trace;
    }
    // Where a quantity may be negative (a reception's, told by its own message), the sign is
    // read and rounded away from zero like the rest.
    EXPECT_EQ(lireQuantiteStockee("-0,33335", SigneSaisi::permis).valeur, -0.3334);
    EXPECT_EQ(lireQuantiteStockee("-9,99995", SigneSaisi::permis).valeur, -10);
    EXPECT_EQ(lireQuantiteStockee("-0,00001", SigneSaisi::permis).valeur, 0);
    EXPECT_FALSE(std::signbit(lireQuantiteStockee("-0,00001", SigneSaisi::permis).valeur));
}
