/*
 * Checks the payment rules as plain functions, from typed text to the balance left after a
 * payment, then the payment modes on offer. A positive balance is money the client owes and a
 * negative one is credit, so the sign of the starting balance decides which way an amount counts.
 */
#include "screens/clients/versement_regles.h"

#include <gtest/gtest.h>

using namespace VersementRegles;

namespace {

// Amounts are grouped with no-break spaces; turning them into plain ones lets the expected texts
// be typed normally.
QString lisible(QString texte) { return texte.replace(QChar(0x00A0), QLatin1Char(' ')); }

TEST(VersementRegles, MontantTape)
{
    // Comma and point both mark decimals, so "1.500" is 1.5, not 1500. Centimes are rounded, and
    // unreadable or negative input gives 0, just like an empty field.
    const struct {
        const char* texte;
        double attendu;
    } cas[] = {
        {"1 500,5", 1500.5}, {"1.500", 1.5}, {"5000", 5000}, {" 7 000 ", 7000}, {"100,005", 100.01},
        {"", 0},             {"abc", 0},     {"12a", 0},     {"1,2,3", 0},    {"-500", 0},
    };
    for (const auto& c : cas) EXPECT_DOUBLE_EQ(montantSaisi(QString::fromUtf8(c.texte)), c.attendu) << c.texte;
}

// Each direction moves the balance toward zero; an overshoot crosses it.
TEST(VersementRegles, SoldeApresEtMontantEnvoye)
{
    // The final balance is solde minus signe: -3000 - (-4000) = 1000. The last row expects 1000.4
    // - 1000 because that double differs from 0.4 by more than EXPECT_DOUBLE_EQ tolerates.
    const struct {
        double solde, montant, signe, final;
        const char* ligne;
        bool rouge;
        const char* titre;
    } cas[] = {
        {0, 1000, 1000, -1000, "1 000 FCFA (avoir)", false, "Avoir"},
        {5000, 5000, 5000, 0, "0 FCFA ✓", false, "Doit"},
        {5000, 7000, 7000, -2000, "2 000 FCFA (avoir)", false, "Doit"},
        {5000, 1500.5, 1500.5, 3499.5, "3 500 FCFA (dû)", true, "Doit"},
        {-3000, 1000, -1000, -2000, "2 000 FCFA (avoir)", false, "Avoir"},
        {-3000, 4000, -4000, 1000, "1 000 FCFA (dû)", true, "Avoir"},
        // Centimes left owing never read as settled.
        {1000.4, 1000, 1000, 1000.4 - 1000, "0,40 FCFA (dû)", true, "Doit"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.solde);
        SCOPED_TRACE(c.montant);
        EXPECT_DOUBLE_EQ(montantSigne(c.solde, c.montant), c.signe);
        const double final = soldeFinal(c.solde, c.montant);
        EXPECT_DOUBLE_EQ(final, c.final);
        const LigneSoldeApres l = ligneSoldeApres(final);
        EXPECT_EQ(lisible(l.texte), QString::fromUtf8(c.ligne));
        EXPECT_EQ(l.rouge, c.rouge);
    }
    EXPECT_EQ(statutSolde(0), QStringLiteral("Soldé"));
    EXPECT_EQ(statutSolde(0.4), QStringLiteral("Doit"));
    EXPECT_EQ(statutSolde(-1), QStringLiteral("Avoir"));
    // Zero counts as a payment, so paying on a settled account creates credit.
    EXPECT_FALSE(estRemboursement(0));
    EXPECT_TRUE(estRemboursement(-0.5));
}

TEST(VersementRegles, ModesProposesEtLibelles)
{
    using Modes = QList<std::pair<QString, QString>>;
    // Cash needs no flag; the first flag adds Mobile Money, the second the card.
    EXPECT_EQ(modesProposes(false, false), (Modes{{"Espèces", "especes"}}));
    EXPECT_EQ(modesProposes(true, true),
              (Modes{{"Espèces", "especes"}, {"Mobile Money", "mobile_money"}, {"Carte", "carte"}}));
    EXPECT_EQ(modesProposes(false, true), (Modes{{"Espèces", "especes"}, {"Carte", "carte"}}));
    EXPECT_EQ(libelleMode(QStringLiteral("mobile_money")), QStringLiteral("Mobile Money"));
    EXPECT_EQ(libelleMode(QStringLiteral("carte")), QStringLiteral("Carte"));
    // A code outside the offered modes still gets the cash label.
    EXPECT_EQ(libelleMode(QStringLiteral("cash")), QStringLiteral("Espèces"));
}

} // namespace
