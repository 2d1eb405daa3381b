/*
 * Checks how stock records are built from SQL rows of texts and what they compute afterwards.
 * Tests write a row as pairs of column name and optional text, turn it into a LigneSql through
 * ligne(), hand it to a record's fromJson and compare the fields, which fixes the fallbacks for
 * absent, NULL and unreadable columns. Derived values, such as the alert, the days before expiry
 * and the value of an inventory gap, are then read from records built that way or filled by hand.
 * No database is involved; the shared state is the Horloge clock, fixed by the expiry test and
 * given back by its fixture.
 */
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "models/stock_appro.h"
#include "models/stock_inventaire.h"
#include "models/stock_mouvement.h"
#include "models/stock_produit.h"
#include "support/base_test.h"

#include <gtest/gtest.h>

namespace {

using Paires = QList<QPair<QString, ValeurTexte>>;

// A std::nullopt value stands for SQL NULL, which the tests keep apart from an absent column and
// from a text that cannot be read.
LigneSql ligne(const Paires& paires)
{
    return LigneSql::depuis(paires);
}

// Decodes as UTF-8 because the compared texts carry accents, such as "Bières" or "unité".
QString s(const char* t)
{
    return QString::fromUtf8(t);
}

// TearDown runs after a failed assertion too, so a time fixed by one test does not leak into the
// tests that follow.
class StockProduitHorloge : public ::testing::Test {
protected:
    void TearDown() override { Horloge::reinitialiser(); }
};

// The ordinary case: numbers arrive as decimal texts, flags as "0" or "1", dates as
// year-month-day, and each lands in a typed field.
TEST(StockProduit, LitUneLigneDeTarifs)
{
    const StockProduit p = StockProduit::fromJson(ligne({
        {s("id"), s("17")}, {s("nom"), s("Castel 65cl")}, {s("code_barre"), s("6001234")},
        {s("reference"), s("CAS65")}, {s("categorie"), s("Bières")}, {s("unite"), s("bouteille")},
        {s("conditionnement"), s("casier")}, {s("qte_par_colis"), s("12.0000")}, {s("prix_achat"), s("450.00")},
        {s("stock_actuel"), s("-3.5000")}, {s("stock_magasin"), s("240.0000")}, {s("stock_minimum"), s("24.0000")},
        {s("pv_standard"), s("600.00")}, {s("pv_special2"), s("550.00")}, {s("fournisseur_id"), s("4")},
        {s("origine"), s("Cameroun")}, {s("vente_a_decouvert"), s("1")}, {s("vendu_au_poids"), s("0")},
        {s("code_balance"), s("0042")}, {s("date_peremption_boutique"), s("2026-06-30")},
        {s("date_peremption_magasin"), std::nullopt}, {s("etage"), s("A2")}, {s("etage_magasin"), s("R1")},
    }));
    EXPECT_EQ(p.id, 17);
    EXPECT_EQ(p.nom, s("Castel 65cl"));
    EXPECT_EQ(p.code_barre, s("6001234"));
    EXPECT_EQ(p.reference, s("CAS65"));
    EXPECT_EQ(p.categorie, s("Bières"));
    EXPECT_EQ(p.unite, s("bouteille"));
    EXPECT_EQ(p.conditionnement, s("casier"));
    EXPECT_EQ(p.qte_par_colis, 12.0);
    EXPECT_EQ(p.prix_achat, 450.0);
    // A negative stock is kept, not raised to zero. The value -3.5 is held exactly by a double, so
    // a plain equality is enough here.
    EXPECT_EQ(p.stock_actuel, -3.5);
    EXPECT_EQ(p.stock_magasin, 240.0);
    EXPECT_EQ(p.stock_minimum, 24.0);
    EXPECT_EQ(p.pv_standard, 600.0);
    EXPECT_EQ(p.pv_special2, 550.0);
    EXPECT_EQ(p.fournisseur_id, 4);
    EXPECT_EQ(p.origine, s("Cameroun"));
    EXPECT_TRUE(p.vente_a_decouvert);
    EXPECT_FALSE(p.vendu_au_poids);
    EXPECT_EQ(p.code_balance, s("0042"));
    // A date without a time becomes the start of that day in local time; the NULL one below stays
    // none instead of becoming an invalid date.
    EXPECT_EQ(p.date_peremption_boutique, QDate(2026, 6, 30).startOfDay());
    EXPECT_EQ(p.date_peremption_magasin, std::nullopt);
    EXPECT_EQ(p.etage, s("A2"));
    EXPECT_EQ(p.etage_magasin, s("R1"));
}

// Nothing here throws: each bad value falls back on its own and the readable columns beside it,
// such as the name and the price, are still read.
TEST(StockProduit, LigneIncompleteOuIllisible)
{
    const StockProduit p = StockProduit::fromJson(ligne({
        {s("id"), std::nullopt}, {s("nom"), s("Eau 1,5L")}, {s("categorie"), std::nullopt}, {s("unite"), std::nullopt},
        {s("qte_par_colis"), s("six")}, {s("pv_standard"), s("350.00")}, {s("fournisseur_id"), s("Brasseries")},
        {s("date_peremption_boutique"), s("2026-13-01")}, {s("date_peremption_magasin"), s("2026-02-30")},
    }));
    EXPECT_EQ(p.id, 0);
    EXPECT_EQ(p.nom, s("Eau 1,5L"));
    EXPECT_EQ(p.categorie, s("autre"));
    EXPECT_EQ(p.unite, s("unité"));
    // A plain number that cannot be read, here "six", falls to 0.
    EXPECT_EQ(p.qte_par_colis, 0.0);
    EXPECT_EQ(p.pv_standard, 350.0);
    // This id is optional, so the text "Brasseries" gives none rather than 0, which would look
    // like the id of a supplier.
    EXPECT_EQ(p.fournisseur_id, std::nullopt);
    // Month 13 and 30 February have the shape of a date but are not in the calendar; both give
    // none and neither rolls over to a neighbouring day.
    EXPECT_EQ(p.date_peremption_boutique, std::nullopt);
    EXPECT_EQ(p.date_peremption_magasin, std::nullopt);
    // Columns the statement did not select read as NULL.
    EXPECT_EQ(p.code_barre, QString());
    EXPECT_EQ(p.stock_actuel, 0.0);
    EXPECT_FALSE(p.vendu_au_poids);
}

// The flag is compared with the text "1", not read as a general truth value: "true" leaves it off,
// as do "0" and NULL.
TEST(StockProduit, VenteADecouvertSeulementPour1)
{
    const std::pair<ValeurTexte, bool> cas[] = {
        {s("1"), true}, {s("0"), false}, {s("true"), false}, {std::nullopt, false}};
    for (const auto& [texte, attendu] : cas)
        EXPECT_EQ(StockProduit::fromJson(ligne({{s("vente_a_decouvert"), texte}})).vente_a_decouvert, attendu)
            << texte.value_or(s("<NULL>")).toStdString();
}

// The shop stock against the product's own threshold when it has one, else the shop's
// default; at the threshold is in alert, the warehouse stock never counts.
TEST(StockProduit, EnAlerteSelonSonSeuilOuCeluiDeLaBoutique)
{
    // A seuilPropre of zero or less counts as no threshold. With -2 and a shop default of 5, a
    // stock of 5 is compared with 5 and is in alert; with an own threshold of 4 the same stock is
    // not, although it lies below the shop's 10.
    const struct {
        const char* nom;
        double stock, magasin, seuilPropre, seuilBoutique;
        bool alerte;
    } cas[] = {
        {"sous son seuil", 3, 0, 4, 10, true},
        {"à son seuil", 4, 0, 4, 10, true},
        {"au-dessus de son seuil, sous celui de la boutique", 5, 0, 4, 10, false},
        {"sans seuil propre: celui de la boutique", 5, 0, 0, 5, true},
        {"sans seuil propre, au-dessus", 6, 0, 0, 5, false},
        {"seuil propre négatif: celui de la boutique", 5, 0, -2, 5, true},
        {"le magasin ne compte pas", 1, 500, 4, 10, true},
        {"stock négatif", -2, 0, 0, 0, true},
        {"seuil décimal", 2.5, 0, 2.49, 10, false},
    };
    for (const auto& c : cas) {
        StockProduit p;
        p.stock_actuel = c.stock;
        p.stock_magasin = c.magasin;
        p.stock_minimum = c.seuilPropre;
        EXPECT_EQ(produitEnAlerte(p, c.seuilBoutique), c.alerte) << c.nom;
    }
}

// Counts whole spans of 24 hours between the fixed clock and the expiry, not calendar days. From
// 10:00 on 10 March to midnight on the 12th there are 38 h, or 1.58 days, which gives 1.
// Yesterday's midnight lies 34 h back, or -1.42 days, which gives -1 where rounding down would
// give -2. A result of 0 therefore covers both today and tomorrow.
TEST_F(StockProduitHorloge, JoursAvantPeremptionTronquesVersZero)
{
    Horloge::fixer(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    const std::pair<ValeurTexte, std::optional<int>> cas[] = {
        {s("2026-03-12"), 1},  // after-tomorrow midnight: 38 h
        {s("2026-03-11"), 0},  // tomorrow: 14 h
        {s("2026-03-10"), 0},  // today: −10 h
        {s("2026-03-09"), -1}, // yesterday: −34 h
        {s("2026-03-08"), -2},
        {s("2026-03-11 10:00:00"), 1}, // exactly one day
        {s("2026-04-09"), 29},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [date, jours] : cas) {
        // The same date fills both columns, so one expected number checks the shop's and the
        // warehouse's count.
        const StockProduit p = StockProduit::fromJson(
            ligne({{s("date_peremption_boutique"), date}, {s("date_peremption_magasin"), date}}));
        SCOPED_TRACE(date.value_or(s("<NULL>")).toStdString());
        EXPECT_EQ(p.joursAvantPeremptionBoutique(), jours);
        EXPECT_EQ(p.joursAvantPeremptionMagasin(), jours);
    }
}

// Some fields have a main column and a spare one. In the first row both are filled and the main
// one wins: boisson_id 3 over produit_id 8, type_mouvement over type, reference over ref_source.
TEST(StockMouvement, ClesDeSecoursEtValeursOptionnelles)
{
    const StockMouvement a = StockMouvement::fromJson(ligne({
        {s("id"), s("9")}, {s("boisson_id"), s("3")}, {s("produit_id"), s("8")}, {s("type_mouvement"), s("sortie")},
        {s("type"), s("autre")}, {s("quantite"), s("2.5000")}, {s("stock_avant"), s("10.0000")},
        {s("stock_apres"), s("7.5000")}, {s("origine_stock"), std::nullopt}, {s("retrait_id"), s("5")},
        {s("prix_unitaire_retrait"), s("250.50")}, {s("reference"), s("F#12")}, {s("ref_source"), s("APPRO-1")},
        {s("created_at"), s("2026-03-05 09:07:03")},
    }));
    EXPECT_EQ(a.produit_id, 3);
    EXPECT_EQ(a.type, s("sortie"));
    EXPECT_EQ(a.quantite, 2.5);
    EXPECT_EQ(a.stock_apres, 7.5);
    // A NULL origin means the shop; the warehouse has to be named, as in the second row.
    EXPECT_EQ(a.origine_stock, s("boutique"));
    EXPECT_EQ(a.retrait_id, 5);
    EXPECT_EQ(a.prix_unitaire_retrait, 250.5);
    EXPECT_EQ(a.reference, s("F#12"));
    EXPECT_EQ(a.created_at, s("2026-03-05 09:07:03"));
    EXPECT_EQ(a.produit_unite, s("unité"));

    // With the main columns NULL the spare ones take over, so the product is now 8, the type
    // "entree" and the reference "APPRO-1".
    const StockMouvement b = StockMouvement::fromJson(ligne({
        {s("boisson_id"), std::nullopt}, {s("produit_id"), s("8")}, {s("type_mouvement"), std::nullopt},
        {s("type"), s("entree")}, {s("origine_stock"), s("magasin")}, {s("retrait_id"), std::nullopt},
        {s("prix_unitaire_retrait"), s("gratuit")}, {s("reference"), std::nullopt}, {s("ref_source"), s("APPRO-1")},
    }));
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(b.produit_id, 8);
    EXPECT_EQ(b.type, s("entree"));
    EXPECT_EQ(b.origine_stock, s("magasin"));
    EXPECT_EQ(b.retrait_id, std::nullopt);
    // A price that is no number gives none, not 0, which keeps an unknown price apart from a price
    // of zero.
    EXPECT_EQ(b.prix_unitaire_retrait, std::nullopt);
    EXPECT_EQ(b.reference, s("APPRO-1"));
    EXPECT_EQ(b.created_at, QString());

    // A NULL price gives the same none as an unreadable one, while the product id, with both of
    // its columns absent, falls to 0.
    const StockMouvement c = StockMouvement::fromJson(ligne({{s("prix_unitaire_retrait"), std::nullopt}}));
    EXPECT_EQ(c.prix_unitaire_retrait, std::nullopt);
    EXPECT_EQ(c.produit_id, 0);
}

// Five types have a label of their own. Another type comes back as it is, so "transfert_magasin"
// is shown raw and an empty type stays empty.
TEST(StockMouvement, LibelleDuType)
{
    const std::pair<const char*, const char*> cas[] = {
        {"entree", "Entrée"},         {"sortie", "Sortie"},       {"defectueux", "Défectueux"},
        {"inventaire", "Inventaire"}, {"ajustement", "Ajustement"}, {"entree_magasin", "entree_magasin"},
        {"transfert_magasin", "transfert_magasin"}, {"Sortie", "Sortie"}, {"", ""},
    };
    for (const auto& [type, libelle] : cas) {
        StockMouvement m;
        m.type = s(type);
        EXPECT_EQ(m.typeLabel(), s(libelle)) << type;
    }
}

// The value of a gap is (counted - expected) x average purchase price: (8 - 10) x 500 = -1000 for
// the first line and (7.5 - 5) x 200 = 500 for the second. A loss is therefore negative.
TEST(StockInventaire, LignesCompteesEtNonComptees)
{
    const QList<LigneSql> lignes = {
        // counted below the expected stock
        ligne({{s("id"), s("1")}, {s("boisson_id"), s("3")}, {s("stock_theorique"), s("10.0000")},
               {s("stock_reel"), s("8.0000")}, {s("prix_achat_moyen"), s("500")}}),
        // counted through the other key
        ligne({{s("id"), s("2")}, {s("produit_id"), s("4")}, {s("qte_systeme"), s("5")}, {s("stock_reel"), std::nullopt},
               {s("qte_comptee"), s("7.5")}, {s("prix_achat_moyen"), s("200")}}),
        // not counted
        ligne({{s("id"), s("3")}, {s("stock_theorique"), s("4")}, {s("stock_reel"), std::nullopt},
               {s("qte_comptee"), std::nullopt}, {s("prix_achat_moyen"), s("900")}}),
        // unreadable count: not counted, and the second key is not consulted
        ligne({{s("id"), s("4")}, {s("stock_theorique"), s("4")}, {s("stock_reel"), s("beaucoup")},
               {s("qte_comptee"), s("2")}, {s("prix_achat_moyen"), s("900")}}),
    };
    const StockInventaire inv = StockInventaire::fromJson(
        ligne({{s("id"), s("6")}, {s("statut"), std::nullopt}, {s("created_at"), s("2026-03-05 09:07:03")},
               {s("cloture_at"), std::nullopt}, {s("groupe_id"), s("2")}}),
        lignes);

    // ASSERT rather than EXPECT, because the checks below index the list and must not run when
    // lines are missing.
    ASSERT_EQ(inv.lignes.size(), 4);
    EXPECT_EQ(inv.lignes[0].stock_reel, 8.0);
    EXPECT_EQ(inv.lignes[0].valeurEcart(), -1000.0);
    EXPECT_EQ(inv.lignes[1].produit_id, 4);
    EXPECT_EQ(inv.lignes[1].stock_theorique, 5.0);
    EXPECT_EQ(inv.lignes[1].stock_reel, 7.5);
    EXPECT_EQ(inv.lignes[1].valeurEcart(), 500.0);
    EXPECT_EQ(inv.lignes[2].stock_reel, std::nullopt);
    // A line without a count has a gap of 0. Taking the missing count as zero would give (0 - 4) x
    // 900 = -3600, a loss nobody has found.
    EXPECT_EQ(inv.lignes[2].valeurEcart(), 0.0);
    EXPECT_EQ(inv.lignes[3].stock_reel, std::nullopt);
    // The NULL count and the unreadable one are both left out, hence 2 lines out of 4.
    EXPECT_EQ(inv.nbLignesSaisies(), 2);

    EXPECT_EQ(inv.id, 6);
    // A NULL status reads as an inventory still open.
    EXPECT_TRUE(inv.estEnCours());
    EXPECT_EQ(inv.origine_stock, s("boutique"));
    // The header has no date_debut column, so the date part of created_at is used and its time is
    // dropped.
    EXPECT_EQ(inv.date_debut, s("2026-03-05"));
    EXPECT_EQ(inv.cloture_at, std::nullopt);
    EXPECT_EQ(inv.groupe_id, 2);
}

// Without a second argument the record has no lines, and counting them gives 0. The start date
// comes from the date_debut column here because created_at is NULL.
TEST(StockInventaire, EnTeteSeul)
{
    const StockInventaire inv = StockInventaire::fromJson(ligne({{s("statut"), s("cloture")},
                                                                 {s("created_at"), std::nullopt},
                                                                 {s("date_debut"), s("2026-01-31")},
                                                                 {s("cloture_at"), s("2026-02-01 18:00:00")}}));
    EXPECT_FALSE(inv.estEnCours());
    EXPECT_TRUE(inv.lignes.isEmpty());
    EXPECT_EQ(inv.nbLignesSaisies(), 0);
    EXPECT_EQ(inv.date_debut, s("2026-01-31"));
    EXPECT_EQ(inv.cloture_at, s("2026-02-01 18:00:00"));
    EXPECT_EQ(inv.groupe_id, std::nullopt);
}

// Lines are passed as the second argument. Text in a "lignes" column is refused with an Erreur,
// for inventories and supply orders alike, so a caller that passes them the wrong way finds out at
// once instead of getting a record without lines.
TEST(StockInventaire, DesLignesEnTexteSontUneFauteDeLAppelant)
{
    const LigneSql avecTexte = ligne({{s("id"), s("1")}, {s("lignes"), s("[{\"id\":1}]")}});
    EXPECT_THROW(StockInventaire::fromJson(avecTexte), Erreur);
    EXPECT_THROW(StockAppro::fromJson(avecTexte), Erreur);
    // A NULL in that column carries no lines to lose, so it is accepted and gives an empty list.
    const LigneSql lignesNulles = ligne({{s("id"), s("1")}, {s("lignes"), std::nullopt}});
    EXPECT_TRUE(StockInventaire::fromJson(lignesNulles).lignes.isEmpty());
    EXPECT_TRUE(StockAppro::fromJson(lignesNulles).lignes.isEmpty());
}

// Shows the order in which paired columns are consulted: a NULL montant_total gives way to
// total_ht, and a NULL quantite to qte_commandee.
TEST(StockAppro, CommandeEtSesLignes)
{
    const StockAppro a = StockAppro::fromJson(
        ligne({{s("id"), s("31")}, {s("fournisseur_id"), std::nullopt}, {s("fournisseur_nom"), s("SABC")},
               {s("created_at"), s("2026-03-05 09:07:03")}, {s("date_commande"), s("2020-01-01")},
               {s("statut"), std::nullopt}, {s("montant_total"), std::nullopt}, {s("total_ht"), s("125000.50")}}),
        {ligne({{s("id"), s("1")}, {s("boisson_id"), s("3")}, {s("quantite"), std::nullopt},
                {s("qte_commandee"), s("24")}, {s("qte_recue"), std::nullopt}, {s("prix_unitaire"), s("450.00")}})});
    EXPECT_EQ(a.id, 31);
    EXPECT_EQ(a.fournisseur_id, std::nullopt);
    EXPECT_EQ(a.fournisseur_nom, s("SABC"));
    // The creation date wins over date_commande, whose 2020-01-01 is ignored because created_at
    // can be read.
    EXPECT_EQ(a.date_commande, s("2026-03-05"));
    EXPECT_EQ(a.statut, s("en_attente"));
    EXPECT_EQ(a.montant_total, 125000.5);
    ASSERT_EQ(a.lignes.size(), 1);
    EXPECT_EQ(a.lignes[0].produit_id, 3);
    EXPECT_EQ(a.lignes[0].quantite, 24.0);
    // A NULL received quantity is 0; it does not take over the 24 ordered.
    EXPECT_EQ(a.lignes[0].qte_recue, 0.0);
    EXPECT_EQ(a.lignes[0].prix_unitaire, 450.0);
    EXPECT_EQ(a.lignes[0].produit_unite, s("unité"));
}

// A partial delivery already counts as received. The comparison minds the case, so "ANNULE" and
// "RECU" set neither flag, just like an order still waiting.
TEST(StockAppro, Statuts)
{
    struct Cas {
        const char* statut;
        bool annule;
        bool receptionne;
    };
    const Cas cas[] = {{"en_attente", false, false}, {"recu", false, true}, {"partiel", false, true},
                       {"annule", true, false},      {"ANNULE", false, false}, {"RECU", false, false}};
    for (const Cas& c : cas) {
        const StockAppro a = StockAppro::fromJson(ligne({{s("statut"), s(c.statut)}}));
        EXPECT_EQ(a.estAnnule(), c.annule) << c.statut;
        EXPECT_EQ(a.estReceptionne(), c.receptionne) << c.statut;
    }
}

} // namespace
