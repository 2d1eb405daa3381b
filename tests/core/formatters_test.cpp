#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "support/base_test.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Expected texts are written with '_' where a no-break space (U+00A0) must stand.
QString nbsp(const char* texte)
{
    return QString::fromUtf8(texte).replace(QLatin1Char('_'), QChar(0x00A0));
}

TEST(Formatters, MontantArronditGroupeEtAjouteFcfa)
{
    const struct {
        double montant;
        const char* attendu;
    } cas[] = {
        {0, "0_FCFA"},
        {12500, "12_500_FCFA"},
        {1500000, "1_500_000_FCFA"},
        {-12500.4, "-12_500_FCFA"},
        {-0.4, "0_FCFA"}, // never "-0"
        {2.5, "3_FCFA"},
        {-2.5, "-3_FCFA"},
        {999.5, "1_000_FCFA"},
        {0.49, "0_FCFA"},
        {1e12, "1_000_000_000_000_FCFA"},
        {9007199254740992.0, "9_007_199_254_740_992_FCFA"},
        {std::numeric_limits<double>::quiet_NaN(), "0_FCFA"},
        {std::numeric_limits<double>::infinity(), "0_FCFA"},
    };
    for (const auto& c : cas) {
        const QString texte = Formatters::montant(c.montant);
        EXPECT_EQ(texte, nbsp(c.attendu)) << c.montant;
        EXPECT_FALSE(texte.contains(QChar(0x202F))) << c.montant;
    }
    EXPECT_EQ(Formatters::nombre(1500000), nbsp("1_500_000"));
    EXPECT_EQ(Formatters::nombre(-999.5), nbsp("-1_000"));
    EXPECT_EQ(Formatters::entier(std::numeric_limits<qint64>::max()), nbsp("9_223_372_036_854_775_807"));
    EXPECT_EQ(Formatters::entier(-1234), nbsp("-1_234"));
}

// Tickets are printed in code page 1252: an amount must encode without loss.
TEST(Formatters, MontantSEncodeEnCp1252)
{
    QStringEncoder cp1252("windows-1252");
    ASSERT_TRUE(cp1252.isValid());
    const QByteArray octets = cp1252.encode(Formatters::montant(-1500000));
    EXPECT_FALSE(cp1252.hasError());
    EXPECT_EQ(octets, QByteArray("-1\xA0" "500\xA0" "000\xA0" "FCFA"));
}

TEST(Formatters, QuantiteADeuxDecimalesAuPlus)
{
    EXPECT_EQ(Formatters::quantite(1234.5), nbsp("1_234,5"));
    EXPECT_EQ(Formatters::quantite(2), QStringLiteral("2"));
    EXPECT_EQ(Formatters::quantite(0.125), QStringLiteral("0,13"));
    EXPECT_EQ(Formatters::quantite(1.999), QStringLiteral("2"));
    EXPECT_EQ(Formatters::quantite(-0.004), QStringLiteral("0"));
    EXPECT_EQ(Formatters::quantite(-3.25), QStringLiteral("-3,25"));
}

// A field's quantity reads back as the four decimals the columns keep.
TEST(Formatters, QuantiteExacteAQuatreDecimales)
{
    EXPECT_EQ(Formatters::quantiteExacte(4.0 / 3.0), QStringLiteral("1,3333"));
    EXPECT_EQ(Formatters::quantiteExacte(1.234), QStringLiteral("1,234"));
    EXPECT_EQ(Formatters::quantiteExacte(1234.5), nbsp("1_234,5"));
    EXPECT_EQ(Formatters::quantiteExacte(-0.00004), QStringLiteral("0"));
    for (double q : {1.3333, 0.0033, 2500.6001, 1200.0})
        EXPECT_DOUBLE_EQ(lireMontant(Formatters::quantiteExacte(q)).valeur, q) << q;
}

// The shortest text with a point that reads back as the very number: no grouping, no
// exponent, never "-0".
TEST(Formatters, NombreExactRelitLeMemeNombre)
{
    const std::pair<double, const char*> cas[] = {
        {1.25, "1.25"}, {0.0, "0"}, {-0.0, "0"}, {1500, "1500"}, {1e6, "1000000"}, {2.74, "2.74"}, {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& [valeur, texte] : cas) {
        EXPECT_EQ(Formatters::nombreExact(valeur), QString::fromLatin1(texte)) << texte;
        EXPECT_EQ(lireMontant(Formatters::nombreExact(valeur)).valeur, valeur) << texte;
    }
}

// Rounded to the tenth before the whole test: 9.96 is "10", never "10.0" nor "9.96".
TEST(Formatters, PourcentageAuDixiemePuisSansDecimaleQuandEntier)
{
    const struct {
        double valeur;
        const char* attendu;
    } cas[] = {
        {9.96, "10"},
        {996.0 / 10000 * 100, "10"},
        {10.04, "10"},
        {1004.0 / 10000 * 100, "10"},
        {33.35, "33.4"},
        {667.0 / 2000 * 100, "33.4"},
        {100.0 / 300 * 100, "33.3"},
        {12.5, "12.5"},
        {99.95, "100"},
        {10, "10"},
        {0, "0"},
        {-0.04, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cas) EXPECT_EQ(Formatters::pourcentage(c.valeur), QString::fromLatin1(c.attendu)) << c.valeur;
}

TEST(Formatters, PourcentageEtQuantiteDesStatistiques)
{
    struct Cas {
        double valeur;
        const char* attendu;
    };
    const Cas pourcentages[] = {
        {12.25, "12.3"}, {12.5, "12.5"}, {12, "12.0"}, {-3, "-3.0"}, {-0.04, "-0.0"}, {0, "0.0"},
        {33.33333, "33.3"}, {-100, "-100.0"}, {100.0 * 667 / 2000, "33.4"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"},
    };
    for (const auto& c : pourcentages)
        EXPECT_EQ(Formatters::pourcentageFixe(c.valeur), QString::fromLatin1(c.attendu)) << c.valeur;
    const Cas quantites[] = {{3.0, "3"}, {3.5, "3.5"}, {2.96, "3"}, {0.25, "0.3"}, {12, "12"}, {1500, "1500"}};
    for (const auto& c : quantites)
        EXPECT_EQ(Formatters::quantiteUneDecimale(c.valeur), QString::fromLatin1(c.attendu)) << c.valeur;
}

// The two forms with a point (stock tables, inventory sheets, ticket lines) never print "nan",
// "inf" or "-0", never group digits, and write a value whole once rounded as its integer.
TEST(Formatters, QuantitesAuPointSansGroupeNiValeurIllisible)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double valeur;
        const char* uneDecimale;
        const char* deuxDecimales;
    } cas[] = {
        {nan, "0", "0"},         {inf, "0", "0"},           {-inf, "0", "0"},
        {-0.0, "0", "0"},        {1234567, "1234567", "1234567"}, {1234.5, "1234.5", "1234.50"},
        {-0.25, "-0.3", "-0.25"}, {10.5, "10.5", "10.50"},   {1e15 + 0.5, "1000000000000000.5", "1000000000000000.50"},
        // Rounded to whole: no decimals; rounded to nothing: no sign.
        {2.96, "3", "2.96"},     {2.999, "3", "3"},         {-2.96, "-3", "-2.96"},
        {9.96, "10", "9.96"},    {-0.04, "0", "-0.04"},     {-0.001, "0", "0"},
        {0.04, "0", "0.04"},     {-0.05, "-0.1", "-0.05"},  {0.995, "1", "0.99"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(Formatters::quantiteUneDecimale(c.valeur), QString::fromLatin1(c.uneDecimale)) << c.valeur;
        EXPECT_EQ(Formatters::quantiteDeuxDecimales(c.valeur), QString::fromLatin1(c.deuxDecimales)) << c.valeur;
    }
}

// A balance never reads as settled while it is not: below one franc either way it keeps its
// centimes; any other keeps the amount's form.
TEST(Formatters, SoldeSousLeFrancGardeSesCentimes)
{
    const struct {
        double solde;
        const char* attendu;
    } cas[] = {
        {0.4, "0,40_FCFA"},   {-0.4, "-0,40_FCFA"}, {0.01, "0,01_FCFA"}, {-0.05, "-0,05_FCFA"},
        {0.49, "0,49_FCFA"},  {0.5, "1_FCFA"},      {-0.5, "-1_FCFA"},   {0, "0_FCFA"},
        {0.004, "0_FCFA"}, // no centime: settled, as its column stores it
        {12.4, "12_FCFA"},    {-1500.6, "-1_501_FCFA"},
        {std::numeric_limits<double>::quiet_NaN(), "0_FCFA"},
    };
    for (const auto& c : cas) EXPECT_EQ(Formatters::solde(c.solde), nbsp(c.attendu)) << c.solde;
}

// An amount printed as stored: its centimes when it has any, at the centime as `Montant`
// rounds (once), whole francs as "#,##0"; or always two decimals.
TEST(Formatters, NombreAuCentime)
{
    using C = Formatters::Centimes;
    const struct {
        double valeur;
        const char* siPresents;
        const char* toujours;
    } cas[] = {
        {21731.65, "21_731,65", "21_731,65"},
        {617.25, "617,25", "617,25"},
        {999999.99, "999_999,99", "999_999,99"},
        {1234.5, "1_234,50", "1_234,50"},
        {150000, "150_000", "150_000,00"},
        {0.3333 * 150000, "49_995", "49_995,00"},
        {100.005, "100,01", "100,01"},
        {100.0049999, "100", "100,00"},
        {-0.4, "-0,40", "-0,40"},
        {-0.004, "0", "0,00"},
        {0, "0", "0,00"},
        {std::numeric_limits<double>::quiet_NaN(), "0", "0,00"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(Formatters::nombre(c.valeur, C::siPresents), nbsp(c.siPresents)) << c.valeur;
        EXPECT_EQ(Formatters::nombre(c.valeur, C::toujours), nbsp(c.toujours)) << c.valeur;
    }
    EXPECT_EQ(Formatters::montantDocument(21731.65, QStringLiteral("KMF")), nbsp("21_731,65") + QStringLiteral(" KMF"));
    EXPECT_EQ(Formatters::montantDocument(12500), nbsp("12_500") + QStringLiteral(" FCFA"));
    // A gap at the centime takes the sign of the number written.
    EXPECT_FALSE(Formatters::ecartPositif(-0.4, C::siPresents));
    EXPECT_TRUE(Formatters::ecartPositif(-0.004, C::siPresents));
    EXPECT_EQ(Formatters::signeEcart(0.4, C::siPresents) + Formatters::nombre(0.4, C::siPresents),
              QStringLiteral("+0,40"));
}

// A gap's sign is that of the whole francs written: -0.4 is "+0" and counts as 0 or more.
TEST(Formatters, SigneDUnEcartSelonSonArrondi)
{
    const struct {
        double ecart;
        bool positif;
    } cas[] = {{0, true},      {-0.4, true},  {-0.49, true}, {0.4, true},         {-0.5, false},
               {-1, false},    {12.6, true},  {-1500.5, false}, {std::numeric_limits<double>::quiet_NaN(), true}};
    for (const auto& c : cas) {
        EXPECT_EQ(Formatters::ecartPositif(c.ecart), c.positif) << c.ecart;
        EXPECT_EQ(Formatters::signeEcart(c.ecart), c.positif ? QStringLiteral("+") : QString()) << c.ecart;
        // The sign and the number never contradict each other: "+" never before "-".
        EXPECT_FALSE((Formatters::signeEcart(c.ecart) + Formatters::nombre(c.ecart)).startsWith(QStringLiteral("+-")));
    }
}

TEST(Formatters, DatesDEcran)
{
    const QDateTime moment(QDate(2026, 3, 5), QTime(9, 7, 3));
    EXPECT_EQ(Formatters::date(QDate(2026, 3, 5)), QStringLiteral("05/03/2026"));
    EXPECT_EQ(Formatters::date(moment), QStringLiteral("05/03/2026"));
    EXPECT_EQ(Formatters::heure(moment), QStringLiteral("09:07"));
    EXPECT_EQ(Formatters::dateHeure(moment), QStringLiteral("05/03/2026 09:07"));
    EXPECT_EQ(Formatters::dateHeure(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("31/12/2026 23:59"));

    EXPECT_TRUE(Formatters::date(QDate()).isEmpty());
    EXPECT_TRUE(Formatters::date(QDateTime()).isEmpty());
    EXPECT_TRUE(Formatters::heure(QDateTime()).isEmpty());
    EXPECT_TRUE(Formatters::dateHeure(QDateTime()).isEmpty());
}

} // namespace
