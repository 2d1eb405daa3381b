/*
 * Tests the rules behind the supplier transaction list: which entries pass the date, supplier and
 * type filters, which texts are shown and what the totals come to. Both tests build their
 * transactions in memory and run through a table of cases, each with a name that a failure prints.
 * The second test chains filtering, extraction and totals, so a wrong position also shows up in
 * the sums.
 */
#include "screens/fournisseur/onglets/versements_regles.h"

#include <gtest/gtest.h>

namespace {

// The type is read as Latin-1, so it must stay plain ASCII: an accented letter in a UTF-8 source
// would become two characters.
FournisseurTransaction entree(int fournisseur, const char* type, double montant, const QDateTime& quand,
                              const QString& nom = QStringLiteral("Brasserie"))
{
    FournisseurTransaction t;
    t.fournisseur_id = fournisseur;
    t.fournisseur_nom = nom;
    t.type = QString::fromLatin1(type);
    t.montant = montant;
    t.created_at = quand;
    return t;
}

// Takes day, month, year as the case names write them, while QDate wants year, month, day.
QDateTime le(int j, int m, int a, int h, int mi, int s) { return QDateTime(QDate(a, m, j), QTime(h, mi, s)); }

// The bounds of the days: the start day from its midnight, the end day up to 23:59:59.
TEST(VersementsRegles, BornesDesJours)
{
    const QDate quinze(2024, 3, 15);
    struct Cas {
        const char* nom;
        QDateTime quand;
        QDate du;
        QDate au;
        bool retenue;
    };
    // An empty date leaves its side open, so most cases test one bound alone. The half-second case
    // pins the end at 23:59:59 exactly: 23:59:59.5 is still the 15th, yet it is left out. With the
    // start on the 16th and the end on the 15th, noon on the 15th is refused, which shows that the
    // bounds are not swapped.
    const Cas cas[] = {
        {"fin : 15/03 23:59:59 retenue", le(15, 3, 2024, 23, 59, 59), {}, quinze, true},
        {"fin : 16/03 00:00:00 écartée", le(16, 3, 2024, 0, 0, 0), {}, quinze, false},
        {"fin : 15/03 23:59:59,5 écartée", le(15, 3, 2024, 23, 59, 59).addMSecs(500), {}, quinze, false},
        {"début : 14/03 23:59:59 écartée", le(14, 3, 2024, 23, 59, 59), quinze, {}, false},
        {"début : 15/03 00:00:00 retenue", le(15, 3, 2024, 0, 0, 0), quinze, {}, true},
        {"un seul jour", le(15, 3, 2024, 12, 0, 0), quinze, quinze, true},
        {"début après la fin", le(15, 3, 2024, 12, 0, 0), quinze.addDays(1), quinze, false},
    };
    for (const Cas& c : cas) {
        FiltresVersements f;
        f.du = c.du;
        f.au = c.au;
        EXPECT_EQ(VersementsRegles::retenue(entree(1, "debit", 100, c.quand), f), c.retenue) << c.nom;
    }
}

// An "annulation" reads "Annulation", passes only while no type is chosen and lowers the
// balance left owing like a payment; the supplier filter; the counter beside the reset button.
TEST(VersementsRegles, TypesFournisseurEtTotaux)
{
    const QDateTime t0 = le(1, 3, 2024, 10, 0, 0);
    // Newest first; the expected positions below are indexes into this list, so inserting or
    // moving an entry changes them. The entry of supplier 2 has no name, for the fallback label.
    const QList<FournisseurTransaction> liste{
        entree(1, "annulation", 5000, t0.addSecs(30)),
        entree(1, "paiement", 20000, t0.addSecs(20)),
        entree(2, "debit", 1000, t0.addSecs(10), QString()),
        entree(1, "debit", 50000, t0),
    };
    EXPECT_EQ(VersementsRegles::libelleType(QStringLiteral("annulation")), "Annulation");
    EXPECT_EQ(VersementsRegles::libelleType(QStringLiteral("debit")), "Débit");
    EXPECT_EQ(VersementsRegles::libelleType(QStringLiteral("paiement")), "Paiement");
    EXPECT_EQ(VersementsRegles::nomAffiche(liste[2].fournisseur_nom), "Fournisseur inconnu");
    EXPECT_EQ(VersementsRegles::motifAffiche(QString()), "—");

    struct Cas {
        const char* nom;
        FiltresVersements filtres;
        QList<int> positions;
        double debits;
        double paiements;
        double annulations;
        double solde;
        double restantDu; // the active suppliers' balances, the chosen one alone
        bool deuxSoldes;
    };
    // Supplier 1 is active and owes what its entries leave; supplier 2 is not counted
    // (deactivated): its entries are listed but its balance is in no total.
    Fournisseur actif;
    actif.id = 1;
    // What supplier 1's entries leave: 50000 - 20000 - 5000. It is set by hand and must follow the
    // list above.
    actif.solde_credit = 25000;
    // The balance is debits less payments less cancellations: 51000 - 20000 - 5000 = 26000 without
    // a filter, 1000 more than the 25000 owed because of supplier 2's debit. The last column is
    // true where these two amounts differ.
    const Cas cas[] = {
        {"aucun filtre", {}, {0, 1, 2, 3}, 51000, 20000, 5000, 26000, 25000, true},
        {"Débit", {{}, {}, std::nullopt, QStringLiteral("debit")}, {2, 3}, 51000, 0, 0, 51000, 25000, true},
        {"Paiement", {{}, {}, std::nullopt, QStringLiteral("paiement")}, {1}, 0, 20000, 0, -20000, 25000, true},
        {"fournisseur 1", {{}, {}, 1, {}}, {0, 1, 3}, 50000, 20000, 5000, 25000, 25000, false},
        {"fournisseur 1, Débit", {{}, {}, 1, QStringLiteral("debit")}, {3}, 50000, 0, 0, 50000, 25000, true},
        {"fournisseur absent", {{}, {}, 7, {}}, {}, 0, 0, 0, 0, 0, false},
    };
    for (const Cas& c : cas) {
        const QList<int> p = VersementsRegles::filtrer(liste, c.filtres);
        EXPECT_EQ(p, c.positions) << c.nom;
        const TotauxVersements t = totauxVersements(VersementsRegles::extraire(liste, p), {actif}, c.filtres.fournisseurId);
        EXPECT_EQ(t.debits, c.debits) << c.nom;
        EXPECT_EQ(t.paiements, c.paiements) << c.nom;
        EXPECT_EQ(t.annulations, c.annulations) << c.nom;
        EXPECT_EQ(t.solde(), c.solde) << c.nom;
        EXPECT_EQ(t.restantDu, c.restantDu) << c.nom;
        EXPECT_EQ(t.deuxSoldes(), c.deuxSoldes) << c.nom;
    }
    EXPECT_FALSE(FiltresVersements{}.actif());
    // The extra parentheses keep the macro from splitting the braces at their commas. One date is
    // enough to make the filters active.
    EXPECT_TRUE((FiltresVersements{{}, QDate(2024, 3, 1), std::nullopt, {}}).actif());
    EXPECT_EQ(VersementsRegles::compteur(0, 12), "0 / 12");
    EXPECT_EQ(VersementsRegles::listeVide(false), "Aucune transaction enregistrée");
    EXPECT_EQ(VersementsRegles::listeVide(true), "Aucune transaction pour ces critères");
    EXPECT_EQ(VersementsRegles::contenuChoix(3), "3 transaction(s)");
}

} // namespace
