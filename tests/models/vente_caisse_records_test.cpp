/*
 * Checks supplier records, till closings and the amount of a sale line. Supplier rows go through
 * fromJson as SQL texts, while the closings are filled by hand and tested on their arithmetic.
 * CaisseArretData holds the detailed amounts of a period and ArretHistorique the closing with its
 * counted amounts; each is tested alone, then one is copied into the other to show that both
 * expect the same money. A supplier transaction with an unreadable date takes the time of the
 * Horloge clock, so its test fixes the clock and the fixture resets it.
 */
#include "core/utils/horloge.h"
#include "models/arret_historique.h"
#include "models/arret_caisse_ticket_data.h"
#include "models/caisse_arret_data.h"
#include "models/fournisseur.h"
#include "models/fournisseur_transaction.h"
#include "models/ligne_vente.h"
#include "support/base_test.h"

#include <gtest/gtest.h>

namespace {

// Decodes as UTF-8, since texts such as "Recompté" carry accents.
QString s(const char* t)
{
    return QString::fromUtf8(t);
}

// Gives the real clock back even when a check has failed; otherwise later tests would go on
// reading 10 March 2026.
class FournisseurHorloge : public ::testing::Test {
protected:
    void TearDown() override { Horloge::reinitialiser(); }
};

TEST(Fournisseur, SoldeEtTextesParDefaut)
{
    const Fournisseur a = Fournisseur::fromJson(LigneSql::depuis({{s("id"), s("5")}, {s("nom"), s("SABC")},
                                                                  {s("contact"), std::nullopt},
                                                                  {s("solde_credit"), s("12500.50")}}));
    EXPECT_EQ(a.id, 5);
    EXPECT_EQ(a.nom, s("SABC"));
    // A NULL contact reads as an empty text. Qt treats a null and an empty QString as equal, so
    // this does not tell the two apart.
    EXPECT_EQ(a.contact, QString());
    EXPECT_EQ(a.solde_credit, 12500.5);

    // A NULL or unreadable balance gives 0, while a negative one keeps its sign.
    const std::pair<ValeurTexte, double> soldes[] = {{std::nullopt, 0.0}, {s("n/a"), 0.0}, {s("-300.25"), -300.25}};
    for (const auto& [texte, attendu] : soldes)
        EXPECT_EQ(Fournisseur::fromJson(LigneSql::depuis({{s("id"), s("x")}, {s("solde_credit"), texte}})).solde_credit,
                  attendu);
    EXPECT_EQ(Fournisseur::fromJson(LigneSql::depuis({{s("id"), s("x")}})).id, 0);
}

// The clock is fixed first so that the fallback date of an unreadable row can be compared exactly.
TEST_F(FournisseurHorloge, TransactionFournisseur)
{
    const QDateTime lecture(QDate(2026, 3, 10), QTime(10, 0));
    Horloge::fixer(lecture);

    const FournisseurTransaction a = FournisseurTransaction::fromJson(LigneSql::depuis({
        {s("id"), s("77")}, {s("fournisseur_id"), s("5")}, {s("fournisseur_nom"), s("SABC")}, {s("type"), std::nullopt},
        {s("montant"), s("90000.00")}, {s("ref_source"), s("APPRO-31")}, {s("agent_nom"), std::nullopt},
        {s("created_at"), s("2026-03-05 09:07:03")},
    }));
    EXPECT_EQ(a.fournisseur_id, 5);
    // A NULL type reads as a debit.
    EXPECT_EQ(a.type, s("debit"));
    EXPECT_EQ(a.montant, 90000.0);
    EXPECT_EQ(a.ref_source, s("APPRO-31"));
    EXPECT_EQ(a.agent_nom, std::nullopt);
    EXPECT_EQ(a.created_at, QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));

    const FournisseurTransaction b = FournisseurTransaction::fromJson(LigneSql::depuis({
        {s("fournisseur_id"), s("cinq")}, {s("type"), s("paiement")}, {s("agent_nom"), s("")},
        {s("created_at"), s("hier")},
    }));
    EXPECT_EQ(b.fournisseur_id, 0);
    EXPECT_EQ(b.type, s("paiement"));
    // An empty optional never equals a value, so this fails if the name were read as none.
    EXPECT_EQ(b.agent_nom, QString()); // an empty name is kept, not turned into none
    // The text "hier" is no date, so the transaction takes the fixed time; the row without columns
    // below ends the same way.
    EXPECT_EQ(b.created_at, lecture);
    EXPECT_EQ(FournisseurTransaction::fromJson(LigneSql()).created_at, lecture);
}

// A closing whose gaps can be worked out by hand. Cash: 100000 - 5000 - 2000 - 1000 = 92000
// expected, 91500 counted. Mobile: 30000 - 1500 = 28500, as counted. Card: 12000 expected, 12500
// counted.
ArretHistorique arretExemple()
{
    ArretHistorique a;
    a.id = 12;
    a.periode_debut = QDateTime(QDate(2026, 3, 4), QTime(20, 0));
    a.periode_fin = QDateTime(QDate(2026, 3, 5), QTime(20, 0));
    a.created_at = a.periode_fin;
    a.nb_transactions = 48;
    a.sys_especes = 100000;
    a.depenses_caisse = 5000;
    a.avoirs_payes_especes = 2000;
    a.retours_produits_especes = 1000;
    a.cntEspeces = 91500;
    a.sys_mobile = 30000;
    a.avoirs_payes_mobile = 1500;
    a.cntMobile = 28500;
    a.sys_carte = 12000;
    a.avoirs_payes_carte = 0;
    a.cntCarte = 12500;
    a.notes = s("RAS");
    a.agent_nom = s("Mbarga");
    a.caisse_nom = std::nullopt;
    return a;
}

TEST(ArretHistorique, AttenduEtEcarts)
{
    const ArretHistorique a = arretExemple();
    EXPECT_EQ(a.especesAttendues(), 92000.0);
    EXPECT_EQ(a.ecartEspeces(), -500.0); // less counted than expected
    EXPECT_EQ(a.ecartMobile(), 0.0);
    EXPECT_EQ(a.ecartCarte(), 500.0);
    EXPECT_EQ(a.netSystemeGlobal(), 92000.0 + 28500.0 + 12000.0);
    // The gaps are added with their signs, -500 + 0 + 500 = 0, so a total of zero does not mean
    // that each means of payment balances.
    EXPECT_EQ(a.ecartGlobal(), 0.0);

    // Amounts start at zero in a new closing, so its totals can be read before anything is filled
    // in.
    const ArretHistorique vide;
    EXPECT_EQ(vide.ecartGlobal(), 0.0);
    EXPECT_EQ(vide.netSystemeGlobal(), 0.0);
}

// The arguments are the note, then the cash, mobile and card counts. The gaps follow the new
// counts: 92000 - 92000 = 0 for cash and 28000 - 28500 = -500 for mobile.
TEST(ArretHistorique, CopyWithNeChangeQueLesComptagesEtLaNote)
{
    const ArretHistorique a = arretExemple();
    const ArretHistorique b = a.copyWith(s("Recompté"), 92000, 28000, 12000);
    EXPECT_EQ(b.notes, s("Recompté"));
    EXPECT_EQ(b.cntEspeces, 92000.0);
    EXPECT_EQ(b.cntMobile, 28000.0);
    EXPECT_EQ(b.cntCarte, 12000.0);
    EXPECT_EQ(b.ecartEspeces(), 0.0);
    EXPECT_EQ(b.ecartMobile(), -500.0);

    // A recount must not alter what the system recorded. The net total rests on those amounts
    // alone and stays at 132500.
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.periode_debut, a.periode_debut);
    EXPECT_EQ(b.periode_fin, a.periode_fin);
    EXPECT_EQ(b.created_at, a.created_at);
    EXPECT_EQ(b.nb_transactions, a.nb_transactions);
    EXPECT_EQ(b.sys_especes, a.sys_especes);
    EXPECT_EQ(b.sys_mobile, a.sys_mobile);
    EXPECT_EQ(b.sys_carte, a.sys_carte);
    EXPECT_EQ(b.depenses_caisse, a.depenses_caisse);
    EXPECT_EQ(b.agent_nom, a.agent_nom);
    EXPECT_EQ(b.caisse_nom, a.caisse_nom);
    EXPECT_EQ(b.netSystemeGlobal(), a.netSystemeGlobal());
    EXPECT_EQ(a.notes, s("RAS")); // the original is untouched
}

// Cash taken in is 80000 + 15000 + 3000 + 2000 = 100000; the 8000 paid out leaves 92000. Refunds
// by mobile and card come off their own totals, not off the cash.
TEST(CaisseArretData, NetEspecesEtNetGlobal)
{
    CaisseArretData d;
    d.ventesEspeces = 80000;
    d.versementsEspeces = 15000;
    d.avoirsCrees = 3000;
    d.versCompteClient = 2000;
    d.depensesCaisse = 5000;
    d.avoirsPayesEspeces = 2000;
    d.retoursProduitsEspeces = 1000;
    d.totalMobile = 30000;
    d.avoirsPayesMobile = 1500;
    d.totalCarte = 12000;
    d.avoirsPayesCarte = 500;
    EXPECT_EQ(d.especesSysteme(), 100000.0);
    EXPECT_EQ(d.netEspeces(), 92000.0);
    EXPECT_EQ(d.netSystemeGlobal(), 92000.0 + 28500.0 + 11500.0);
}

// EXPECT_EQ compares doubles to the last bit, so both classes must round alike. Reordering a sum
// in one of them alone can make this fail even though the formula stays right on paper.
TEST(CaisseArretData, LArretEnregistreRetrouveLesMemesAttendus)
{
    // Amounts with cents, where the order of the additions shows in the last digits.
    CaisseArretData d;
    d.ventesEspeces = 0.1;
    d.versementsEspeces = 0.2;
    d.avoirsCrees = 0.3;
    d.versCompteClient = 1e6 + 0.7;
    d.depensesCaisse = 0.45;
    d.avoirsPayesEspeces = 0.05;
    d.retoursProduitsEspeces = 1e-3;
    d.totalMobile = 10.3;
    d.avoirsPayesMobile = 0.1;
    d.totalCarte = 7.7;
    d.avoirsPayesCarte = 0.2;

    // The cash taken in is copied as one sum, but the amounts paid out go over one by one because
    // ArretHistorique subtracts them itself. Copying the net cash instead would take them off
    // twice.
    ArretHistorique a;
    a.sys_especes = d.especesSysteme();
    a.depenses_caisse = d.depensesCaisse;
    a.avoirs_payes_especes = d.avoirsPayesEspeces;
    a.retours_produits_especes = d.retoursProduitsEspeces;
    a.sys_mobile = d.totalMobile;
    a.avoirs_payes_mobile = d.avoirsPayesMobile;
    a.sys_carte = d.totalCarte;
    a.avoirs_payes_carte = d.avoirsPayesCarte;
    EXPECT_EQ(a.especesAttendues(), d.netEspeces());
    EXPECT_EQ(a.netSystemeGlobal(), d.netSystemeGlobal());
}

// The last closing as read, and a period's start as shown: the stored placeholder of a start
// unknown (and anything unreadable) is none, written "depuis l'ouverture", never a date.
TEST(CaisseArretData, DebutDePeriode)
{
    const QDateTime soir(QDate(2026, 3, 5), QTime(20, 15));
    EXPECT_EQ(CaisseArretData::lireArret(std::nullopt), std::nullopt);
    EXPECT_EQ(CaisseArretData::lireArret(s("0000-00-00 00:00:00")), std::nullopt);
    EXPECT_EQ(CaisseArretData::lireArret(s("")), std::nullopt);
    EXPECT_EQ(CaisseArretData::lireArret(s("2026-03-05 20:15:00")), soir);
    // The text names no time zone and is taken as local time, like the dates built in these tests.
    EXPECT_EQ(CaisseArretData::lireArret(s("2026-03-05 20:15:00"))->timeSpec(), Qt::LocalTime);
    // Both 2000-01-01 and the last minute of 2009 count as unknown, so the rule is not an equality
    // with one stored date. An invalid QDateTime and an absent one end the same way.
    const struct {
        std::optional<QDateTime> lu;
        std::optional<QDateTime> debut;
        const char* texte;
    } cas[] = {{soir, soir, "05/03/2026 20:15"},
               {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), std::nullopt, "depuis l'ouverture"},
               {QDateTime(QDate(2009, 12, 31), QTime(23, 59)), std::nullopt, "depuis l'ouverture"},
               {QDateTime(), std::nullopt, "depuis l'ouverture"},
               {std::nullopt, std::nullopt, "depuis l'ouverture"}};
    for (const auto& c : cas) {
        EXPECT_EQ(CaisseArretData::debutConnu(c.lu), c.debut) << c.texte;
        EXPECT_EQ(texteDebutPeriode(CaisseArretData::debutConnu(c.lu)), QString::fromUtf8(c.texte));
    }
}

// The amount is worked out at each call: 2.5 x 600 = 1500, then 3 x 600 = 1800 once the quantity
// alone has changed. There is no total to keep in step.
TEST(LigneVente, MontantSansTotalStocke)
{
    LigneVente l{StockProduit{}, 2.5, 600, true};
    l.produit.nom = s("Castel");
    EXPECT_EQ(l.montant(), 1500.0);
    l.quantite = 3;
    EXPECT_EQ(l.montant(), 1800.0);
    // A product built without a row has the same default category as one read from a NULL column.
    EXPECT_EQ(l.produit.categorie, s("autre"));
}

} // namespace
