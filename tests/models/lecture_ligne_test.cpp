/*
 * Checks the readers that turn the text columns of a LigneSql into integers, decimals, flags,
 * dates and texts. LectureLigne finds a column by name and LectureColonnes by place, and both must
 * give the same answers. A NULL, absent or unreadable value gives a default or std::nullopt,
 * depending on the method called. The exception is identifiant, which throws Erreur because a
 * record cannot do without its key.
 */
#include "models/lecture_ligne.h"

#include "core/utils/erreur.h"
#include "support/base_test.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const char* const kCol = "valeur";

// Passing std::nullopt gives a row that has the column with NULL in it. An absent column is a
// separate case, tested with an empty LigneSql.
LigneSql ligneAvec(const ValeurTexte& valeur)
{
    return LigneSql::depuis({{QString::fromLatin1(kCol), valeur}});
}

struct CasEntier {
    ValeurTexte texte;
    // std::nullopt means the text cannot be read as an integer; the plain entier() must then give
    // 0.
    std::optional<int> attendu;
};

TEST(LectureLigne, EntiersEtLeursValeursIllisibles)
{
    // Blanks around the number are accepted, but a decimal point or an exponent is not, even when
    // the value is whole, as in "12.0". 3000000000 is above the int maximum of 2147483647 and is
    // refused instead of wrapping to another number.
    const CasEntier cas[] = {
        {QStringLiteral("12"), 12},          {QStringLiteral(" 7 "), 7},
        {QStringLiteral("-3"), -3},          {QStringLiteral("12.0"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt}, {QStringLiteral(""), std::nullopt},
        {QStringLiteral("3000000000"), std::nullopt}, {std::nullopt, std::nullopt},
        // Read past the plain-ASCII path, with the same answers.
        {QStringLiteral("+5"), 5},           {QStringLiteral("007"), 7},
        {QStringLiteral("1e3"), std::nullopt},
    };
    for (const auto& c : cas) {
        const LigneSql ligne = ligneAvec(c.texte);
        const LectureLigne l(ligne);
        SCOPED_TRACE(c.texte.value_or(QStringLiteral("<NULL>")).toStdString());
        EXPECT_EQ(l.entierOptionnel(kCol), c.attendu);
        // Deriving the expected value from the same case keeps the two methods in step: they may
        // differ only where nothing could be read.
        EXPECT_EQ(l.entier(kCol), c.attendu.value_or(0));
    }
    const LigneSql vide;
    EXPECT_EQ(LectureLigne(vide).entier(QStringLiteral("absente")), 0);
    EXPECT_EQ(LectureLigne(vide).entierOptionnel(QStringLiteral("absente")), std::nullopt);
}

struct CasDecimal {
    ValeurTexte texte;
    std::optional<double> attendu;
};

TEST(LectureLigne, DecimauxEtLeursValeursIllisibles)
{
    // The decimal sign is a point, so "1,5" is refused rather than cut to 1. The texts for NaN and
    // infinity are refused too, since they would spoil any sum they enter. "1e400" is beyond the
    // range of a double and gives no value, while "1e3" is fine here although entier refuses it.
    const CasDecimal cas[] = {
        {QStringLiteral("1500.00"), 1500.0},   {QStringLiteral("12500.5"), 12500.5},
        {QStringLiteral("-250.75"), -250.75},  {QStringLiteral("0.0005"), 0.0005},
        {QStringLiteral("1,5"), std::nullopt}, {QStringLiteral("douze"), std::nullopt},
        {QStringLiteral("nan"), std::nullopt}, {QStringLiteral("inf"), std::nullopt},
        {QStringLiteral(""), std::nullopt},    {std::nullopt, std::nullopt},
        // Read past the plain-ASCII path, with the same answers.
        {QStringLiteral(" 2.5 "), 2.5},        {QStringLiteral("+4"), 4.0},
        {QStringLiteral("1e3"), 1000.0},       {QStringLiteral("1e400"), std::nullopt},
        {QStringLiteral("-infinity"), std::nullopt}, {QStringLiteral("1.5x"), std::nullopt},
    };
    for (const auto& c : cas) {
        const LigneSql ligne = ligneAvec(c.texte);
        const LectureLigne l(ligne);
        SCOPED_TRACE(c.texte.value_or(QStringLiteral("<NULL>")).toStdString());
        EXPECT_EQ(l.decimalOptionnel(kCol), c.attendu);
        EXPECT_EQ(l.decimal(kCol), c.attendu.value_or(0.0));
    }
}

// The reader of large results gives what LectureLigne gives, by column place; an absent
// column reads like a NULL one.
TEST(LectureLigne, LectureParPlaceCommeParNom)
{
    const QList<LigneSql> lignes{
        LigneSql::depuis({{QStringLiteral("id"), QStringLiteral("42")}, {QStringLiteral("prix"), QStringLiteral("1500.50")},
                          {QStringLiteral("nom"), QStringLiteral("Eau")}}),
        LigneSql::depuis({{QStringLiteral("id"), QStringLiteral(" 7")}, {QStringLiteral("prix"), std::nullopt},
                          {QStringLiteral("nom"), std::nullopt}}),
    };
    // The place of a column is its position in this list, not in the rows: nom is 0 here although
    // the rows start with id. A name found in no row still takes a place, 3 in this case.
    const LectureColonnes col(lignes, {QStringLiteral("nom"), QStringLiteral("id"), QStringLiteral("prix"),
                                       QStringLiteral("absente")});
    for (const LigneSql& ligne : lignes) {
        const LectureLigne l(ligne);
        EXPECT_EQ(col.texte(ligne, 0, QStringLiteral("?")), l.texte(QStringLiteral("nom"), QStringLiteral("?")));
        EXPECT_EQ(col.entier(ligne, 1), l.entier(QStringLiteral("id")));
        EXPECT_EQ(col.decimal(ligne, 2), l.decimal(QStringLiteral("prix")));
        EXPECT_EQ(col.entier(ligne, 3), 0);
        EXPECT_EQ(col.texte(ligne, 3, QStringLiteral("?")), QStringLiteral("?"));
    }
    // The loop only compares the two readers with each other, so it would pass if both were wrong
    // in the same way. These two lines pin real values.
    EXPECT_EQ(col.entier(lignes[1], 1), 7);
    EXPECT_EQ(col.decimal(lignes[0], 2), 1500.5);
}

TEST(LectureLigne, DrapeauVraiSeulementPourLeTexte1)
{
    // The comparison is with the exact text "1". Unlike entier, it trims nothing, so " 1" is
    // false.
    const ValeurTexte faux[] = {QStringLiteral("0"), QStringLiteral("true"), QStringLiteral("01"),
                                QStringLiteral(" 1"), QStringLiteral(""), std::nullopt};
    for (const auto& t : faux) {
        const LigneSql ligne = ligneAvec(t);
        EXPECT_FALSE(LectureLigne(ligne).drapeau(kCol)) << t.value_or(QStringLiteral("<NULL>")).toStdString();
    }
    const LigneSql un = ligneAvec(QStringLiteral("1"));
    EXPECT_TRUE(LectureLigne(un).drapeau(kCol));
}

struct CasDate {
    const char* texte;
    QDateTime attendu; // invalid: none
};

TEST(LectureLigne, DatesDeLaBaseEnHeureLocale)
{
    // A date alone means the start of that day in local time. The calendar is checked as well as
    // the format: 29 February exists in 2024 but not in 2025.
    const CasDate cas[] = {
        {"2026-03-05 09:07:03", QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3))},
        {"2026-03-05T09:07:03.250", QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3, 250))},
        {"2026-03-05", QDate(2026, 3, 5).startOfDay()},
        {"2024-02-29", QDate(2024, 2, 29).startOfDay()},
        {"2026-12-31 23:59:59", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))},
        {"2026-13-01", QDateTime()},
        {"2025-02-29", QDateTime()},
        {"0000-00-00 00:00:00", QDateTime()},
        {"05/03/2026", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto& c : cas) {
        const auto lu = LectureLigne::lireDateHeure(QString::fromLatin1(c.texte));
        SCOPED_TRACE(c.texte);
        // Must be an ASSERT: when a value is expected but missing, the test stops here instead of
        // skipping the checks below.
        ASSERT_EQ(lu.has_value(), c.attendu.isValid());
        if (lu) {
            EXPECT_EQ(*lu, c.attendu);
            // QDateTime equality compares instants, so on a machine set to UTC a UTC value would
            // pass the line above. The time spec is therefore checked on its own.
            EXPECT_EQ(lu->timeSpec(), Qt::LocalTime);
        }
    }
    const LigneSql nul = ligneAvec(std::nullopt);
    EXPECT_EQ(LectureLigne(nul).dateHeure(kCol), std::nullopt);
}

TEST(LectureLigne, DeuxCles_LaSecondeSeulementQuandLaPremiereEstNulle)
{
    const LigneSql ligne = LigneSql::depuis({{QStringLiteral("a"), std::nullopt},
                                             {QStringLiteral("b"), QStringLiteral("2026-03-05 09:07:03")},
                                             {QStringLiteral("c"), QStringLiteral("x")}});
    const LectureLigne l(ligne);
    // Column a exists but is NULL, so b is used, and only its date part is kept.
    EXPECT_EQ(l.texteDate(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("2026-03-05"));
    EXPECT_EQ(l.texteDate(QStringLiteral("absente"), QStringLiteral("absente2")), QString());
    // A first key that holds something unreadable is still the one taken.
    EXPECT_EQ(l.entier(QStringLiteral("c"), QStringLiteral("b")), 0);
}

TEST(LectureLigne, IdentifiantObligatoire)
{
    const ValeurTexte invalides[] = {std::nullopt, QStringLiteral("abc"), QStringLiteral("12.5"), QStringLiteral("")};
    for (const auto& t : invalides) {
        const LigneSql ligne = LigneSql::depuis({{QStringLiteral("id"), t}});
        // The exception is caught by hand so that its message can be checked: the second argument
        // of identifiant names the record in it.
        try {
            LectureLigne(ligne).identifiant(QStringLiteral("id"), QStringLiteral("le client"));
            ADD_FAILURE() << "accepté : " << t.value_or(QStringLiteral("<NULL>")).toStdString();
        } catch (const Erreur& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Impossible de lire le client"))) << e.message().toStdString();
        }
    }
    EXPECT_THROW(LectureLigne(LigneSql()).identifiant(QStringLiteral("id"), QStringLiteral("le client")), Erreur);
    const LigneSql bonne = LigneSql::depuis({{QStringLiteral("id"), QStringLiteral("42")}});
    EXPECT_EQ(LectureLigne(bonne).identifiant(QStringLiteral("id"), QStringLiteral("le client")), 42);
}

} // namespace
