/*
 * Checks the state behind the sale screen: prices, stock guard, cart lines, scanned codes, expiry
 * marks and the texts of the customer display. Products and settings are put into an EtatVente, an
 * entry path such as ajouterSaisie, ajouterUnite or ajouterEtiquette is called, and the result is
 * read back from its PanierVente. Some tests drive a PanierVente or the ReglesVente functions
 * directly, without the state. Cart quantities are in units even on pack lines, and are kept to
 * four decimals, with prices to the centime. The expiry tests share a fixed clock, which their
 * fixture sets before each one and resets after it.
 */
#include "screens/vente/etat_vente.h"

#include "core/utils/horloge.h"
#include "screens/vente/tickets_attente_vente.h"

#include <gtest/gtest.h>

namespace {

// Builds the least a test needs. The default colis of 0 means a product without a pack size, and
// fields not set here, such as barcodes or reserved prices, are filled in by the test that uses
// them.
StockProduit produit(int id, const QString& nom, double stock, double prix = 1000, double colis = 0)
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.stock_actuel = stock;
    p.pv_standard = prix;
    p.qte_par_colis = colis;
    return p;
}

Client client(const QString& type)
{
    Client c;
    c.id = 7;
    c.nom = QStringLiteral("Traoré");
    c.type_client = type;
    return c;
}

TEST(EtatVente, PrixSelonModeEtTypeDeClient)
{
    struct Cas {
        const char* nom;
        bool compte;
        std::optional<Client> client;
        double special2;
        double attendu;
    };
    // The wholesale price needs three things together: account mode, a client whose type is
    // exactly "grossiste", and a pv_special2 above 0. Missing one falls back to the standard 1000,
    // and the capital in "Grossiste" is enough to miss.
    const std::vector<Cas> cas{
        {"standard, meme grossiste", false, client("grossiste"), 800, 1000},
        {"compte sans client", true, std::nullopt, 800, 1000},
        {"compte grossiste", true, client("grossiste"), 800, 800},
        {"compte grossiste sans prix de gros", true, client("grossiste"), 0, 1000},
        {"compte standard", true, client("standard"), 800, 1000},
        {"type en capitales", true, client("Grossiste"), 800, 1000},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EtatVente etat;
        etat.setModeCompte(c.compte);
        etat.setClient(c.client);
        StockProduit p = produit(1, "Bière", 10);
        p.pv_special2 = c.special2;
        EXPECT_EQ(etat.prixPourType(p), c.attendu);
    }
}

TEST(EtatVente, GardeDeStock)
{
    struct Cas {
        const char* nom;
        double stock;
        double reserve;
        bool reserveVendable;
        bool decouvert;
        double enLots;   // units already in the cart on the pack line (24 per pack)
        double enUnites; // units already in the cart on the unit line
        double demande;
        QString attendu; // empty: accepted
    };
    // What can be sold is the stock less the reserve and less both cart lines of the product: 30 −
    // 24 − 5 leaves 1, so 2 is refused. When only reserved units remain, the message says so
    // instead of giving a number. The last row needs rounding, since 0.3 − 0.1 in doubles falls
    // just under 0.2. Selling without stock skips the guard altogether, reserve included.
    const std::vector<Cas> cas{
        {"reste exactement 0", 10, 0, false, false, 0, 9, 1, ""},
        {"plus rien", 10, 0, false, false, 0, 10, 1, "Stock insuffisant : disponible 0, demandé 1"},
        {"reste reserve", 10, 4, false, false, 0, 6, 1, "Le stock restant est réservé"},
        {"reserve vendable", 10, 4, true, false, 0, 6, 1, ""},
        {"lot et unites comptes ensemble", 30, 0, false, false, 24, 5, 2,
         "Stock insuffisant : disponible 1, demandé 2"},
        {"vente a decouvert", 0, 3, false, true, 0, 5, 100, ""},
        {"au-dela du physique", 10, 4, false, false, 0, 0, 12.5, "Stock insuffisant : disponible 6, demandé 12,5"},
        {"decimales exactes", 0.3, 0, false, false, 0, 0.1, 0.2, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EtatVente etat;
        ReglagesVente r;
        r.autoriserVenteStockReserve = c.reserveVendable;
        etat.setReglages(r);
        StockProduit p = produit(5, "Castel", c.stock, 600, 24);
        p.vente_a_decouvert = c.decouvert;
        // Reservations are keyed by product id, so the 5 here must match the id given to produit
        // above.
        etat.setReservations({{5, c.reserve}});
        // The quantity passed for a pack line is already in units: 24 means one pack, not 24
        // packs.
        if (c.enLots > 0) etat.panier().ajouter(p, c.enLots, 600, true, false);
        if (c.enUnites > 0) etat.panier().ajouter(p, c.enUnites, 600, false, false);
        EXPECT_EQ(etat.refusStock(p, c.demande).value_or(QString()), c.attendu);
    }
}

TEST(EtatVente, SaisieRapideLitQuantiteEtPrix)
{
    struct Cas {
        const char* nom;
        QString qte;
        QString prix;
        bool lot;
        ResultatAjout::Statut statut;
        double quantite;
        double prixUnitaire;
    };
    using S = ResultatAjout::Statut;
    // The quantity is rounded before it is multiplied by the pack size: 0,33333 becomes 0.3333,
    // and × 24 gives 7.9992, where rounding afterwards would give 7.9999. A quantity that rounds
    // to 0 is invalid. The upper bound is tested before the stock, so 10000 reports a quantity too
    // large while 9 999 gets as far as the stock refusal. A price of 0 is accepted, but a blank
    // one is not.
    const std::vector<Cas> cas{
        {"simple", "2", "500", false, S::ajoute, 2, 500},
        {"virgule", "1,5", "500", false, S::ajoute, 1.5, 500},
        {"prix avec espaces", "1", "1 500", false, S::ajoute, 1, 1500},
        {"prix 0 accepte", "1", "0", false, S::ajoute, 1, 0},
        {"lots de 24", "2", "500", true, S::ajoute, 48, 500},
        // Read as the line stores them: four decimals, the centime.
        {"quantite au-dela de quatre decimales", "0,33333", "150000", false, S::ajoute, 0.3333, 150000},
        {"prix au-dela du centime", "3", "333,335", false, S::ajoute, 3, 333.34},
        {"colis a quatre decimales", "0,33333", "500", true, S::ajoute, 7.9992, 500},
        {"quantite sous le dix-millieme", "0,00004", "500", false, S::quantiteInvalide, 0, 0},
        {"quantite 0", "0", "500", false, S::quantiteInvalide, 0, 0},
        {"quantite vide", "", "500", false, S::quantiteInvalide, 0, 0},
        {"quantite abc", "abc", "500", false, S::quantiteInvalide, 0, 0},
        {"quantite groupee (1000, au-dela du stock)", "1 000", "500", false, S::stockRefuse, 0, 0},
        {"quantite negative", "-2", "500", false, S::quantiteInvalide, 0, 0},
        {"prix vide", "1", "", false, S::prixInvalide, 0, 0},
        {"prix illisible", "1", "5,0,0", false, S::prixInvalide, 0, 0},
        {"stock", "101", "500", false, S::stockRefuse, 0, 0},
        {"borne (9 999, au-dela du stock)", "9 999", "500", false, S::stockRefuse, 0, 0},
        {"au-dela de la borne", "10000", "500", false, S::quantiteTropGrande, 0, 0},
        {"un code barre", "6001234567890", "500", false, S::quantiteTropGrande, 0, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EtatVente etat;
        etat.setVenteEnLot(c.lot);
        const StockProduit p = produit(3, "Flag", 100, 500, 24);
        const ResultatAjout r = etat.ajouterSaisie(p, c.qte, c.prix);
        EXPECT_EQ(r.statut, c.statut);
        if (c.statut == S::ajoute) {
            ASSERT_EQ(etat.panier().taille(), 1);
            EXPECT_EQ(etat.panier().ligne(0).quantite, c.quantite);
            EXPECT_EQ(etat.panier().ligne(0).prixUnitaire, c.prixUnitaire);
            EXPECT_EQ(etat.panier().ligne(0).venteEnLot, c.lot);
        } else {
            // A refused entry leaves the cart untouched and carries a message to show.
            EXPECT_TRUE(etat.panier().estVide());
            EXPECT_FALSE(r.message.isEmpty());
        }
    }
}

TEST(EtatVente, FusionDesLignesSelonLeChemin)
{
    EtatVente etat;
    const StockProduit a = produit(1, "Castel", 1000, 600, 12);
    const StockProduit b = produit(2, "Fanta", 1000, 400);

    // Quick entry twice: one line, quantities summed, the second price kept.
    ASSERT_TRUE(etat.ajouterSaisie(a, "2", "600").ok());
    // The quick entry carries a typed price, which replaces the one on the existing line, so all 5
    // units are now at 550.
    ASSERT_TRUE(etat.ajouterSaisie(a, "3", "550").ok());
    // By packs: a line of its own.
    etat.setVenteEnLot(true);
    ASSERT_TRUE(etat.ajouterSaisie(a, "1", "600").ok());
    // One unit and a label add to the unit line without touching its price, whatever the lot flag.
    ASSERT_TRUE(etat.ajouterUnite(a).ok());
    etat.setVenteEnLot(false);
    // A product not yet in the cart gets a new line at its own price, 400; the second call only
    // raises its quantity.
    ASSERT_TRUE(etat.ajouterUnite(b).ok());
    ASSERT_TRUE(etat.ajouterUnite(b).ok());

    const PanierVente& panier = etat.panier();
    ASSERT_EQ(panier.taille(), 3);
    // A line is identified by the product id plus its way of selling, which is why units and packs
    // of one product never merge.
    EXPECT_EQ(PanierVente::cle(panier.ligne(0)), "1_det");
    // 2 + 3 from the quick entries and 1 from ajouterUnite, which went to the unit line although
    // the pack flag was on.
    EXPECT_EQ(panier.ligne(0).quantite, 6);
    EXPECT_EQ(panier.ligne(0).prixUnitaire, 550);
    EXPECT_EQ(PanierVente::cle(panier.ligne(1)), "1_lot");
    EXPECT_EQ(panier.ligne(1).quantite, 12);
    EXPECT_EQ(PanierVente::qteAffichee(panier.ligne(1)), 1);
    EXPECT_EQ(PanierVente::cle(panier.ligne(2)), "2_det");
    EXPECT_EQ(panier.ligne(2).quantite, 2);
    EXPECT_EQ(panier.ligne(2).prixUnitaire, 400);
    // The product's quantity adds its unit and pack lines, 6 + 12.
    EXPECT_EQ(panier.quantiteProduit(1), 18);
    EXPECT_EQ(panier.total(), 6 * 550 + 12 * 600 + 2 * 400);
}

// Whatever reaches the cart (a parked cart or a folio taken back, a sum, a re-pricing), its
// lines hold what the folio rows will store, so the total charged is the stored lines' sum.
TEST(EtatVente, PanierGardeCeQueLesLignesStockent)
{
    const StockProduit a = produit(1, "Whisky", 10, 150000);
    const StockProduit b = produit(2, "Vin", 10, 333);
    PanierVente panier;
    // Replacing the whole cart rounds each line too, so values from outside cannot bring in finer
    // decimals: 0.33333 becomes 0.3333 and 333.335 becomes 333.34.
    panier.remplacer({LigneVente{a, 0.33333, 150000, false}, LigneVente{b, 3, 333.335, false}});
    EXPECT_EQ(panier.ligne(0).quantite, 0.3333);
    EXPECT_EQ(panier.ligne(1).prixUnitaire, 333.34);
    EXPECT_EQ(panier.total(), 50995.02); // 49 995.00 + 1 000.02

    EXPECT_TRUE(panier.definirQuantite(0, 0.66666));
    EXPECT_EQ(panier.ligne(0).quantite, 0.6667);
    panier.ajouter(a, 0.1, 150000, false, false);
    EXPECT_EQ(panier.ligne(0).quantite, 0.7667); // not 0.7667000000000001
    // 0.00004 rounds to 0 at four decimals, so it is refused like a zero and the line keeps its
    // former quantity.
    EXPECT_FALSE(panier.definirQuantite(0, 0.00004));
    EXPECT_EQ(panier.ligne(0).quantite, 0.7667);
    panier.definirPrix(1, 333.334);
    EXPECT_EQ(panier.ligne(1).prixUnitaire, 333.33);
    EXPECT_EQ(panier.total(), 116004.99); // 115 005.00 + 999.99
}

TEST(EtatVente, PasDuCompteur)
{
    struct Cas {
        const char* nom;
        double quantite;
        bool lot;
        std::optional<double> moins;
        double plus;
        double affichee;
    };
    // One step is a unit, or a full pack on a pack line: 24 goes to 12 or 36. The minus step has
    // no value when it would reach 0, as with 1 unit or 1 pack, but 1.5 may go down to 0.5.
    const std::vector<Cas> cas{
        {"unite a 1", 1, false, std::nullopt, 2, 1},
        {"unite a 3", 3, false, 2, 4, 3},
        {"unite a 1,5", 1.5, false, 0.5, 2.5, 1.5},
        {"2 lots de 12", 24, true, 12, 36, 2},
        {"1 lot de 12", 12, true, std::nullopt, 24, 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        PanierVente panier;
        panier.ajouter(produit(1, "Castel", 100, 600, 12), c.quantite, 600, c.lot, false);
        EXPECT_EQ(panier.quantiteApresMoins(0), c.moins);
        EXPECT_EQ(panier.quantiteApresPlus(0), c.plus);
        EXPECT_EQ(PanierVente::qteAffichee(panier.ligne(0)), c.affichee);
    }
    // A pack line whose product has no pack size shows 0 rather than dividing by zero.
    LigneVente sansColis{produit(2, "Vrac", 10), 5, 100, true};
    EXPECT_EQ(PanierVente::qteAffichee(sansColis), 0);

    PanierVente panier;
    panier.ajouter(produit(1, "Castel", 100), 2, 600, false, false);
    EXPECT_FALSE(panier.definirQuantite(0, 0));
    EXPECT_FALSE(panier.definirQuantite(0, -1));
    EXPECT_TRUE(panier.definirQuantite(0, 2.5));
    EXPECT_EQ(panier.ligne(0).quantite, 2.5);
}

TEST(EtatVente, FiltreParNom)
{
    EtatVente etat;
    etat.setProduits({produit(1, "Bière Castel 65cl", 1), produit(2, "Fanta Orange", 1), produit(3, "CASTEL Beer", 1),
                      produit(4, "Eau", 1)});
    // The result holds positions in the product list, not product ids: ids 1 and 3 are found at 0
    // and 2. The search text is trimmed, case is ignored, and a blank text keeps the full list.
    EXPECT_EQ(etat.filtrer("  CaStEl "), (QList<int>{0, 2}));
    EXPECT_EQ(etat.filtrer("   "), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(etat.filtrer("bière"), (QList<int>{0}));
    EXPECT_TRUE(etat.filtrer("whisky").isEmpty());
}

TEST(ReglesVente, ChiffresEnExposantEtIndice)
{
    // Comma and point both become a raised dot; characters without a counterpart, like the x below
    // or a no-break space, pass through unchanged.
    EXPECT_EQ(ReglesVente::enExposant("1,5"), "¹·⁵");
    EXPECT_EQ(ReglesVente::enExposant("1234567890.x"), "¹²³⁴⁵⁶⁷⁸⁹⁰·x");
    EXPECT_EQ(ReglesVente::enIndice(QStringLiteral("1\u00A0000,25")), QStringLiteral("₁\u00A0₀₀₀·₂₅"));
}

class Peremption : public ::testing::Test {
protected:
    void SetUp() override { Horloge::fixer(maintenant); }
    // The clock is shared by the whole program, so without this reset the tests run afterwards
    // would still see the fixed time.
    void TearDown() override { Horloge::reinitialiser(); }
    const QDateTime maintenant{QDate(2026, 3, 10), QTime(10, 0)};
};

TEST_F(Peremption, CouleurEtInfoBulleSelonLesJoursRestants)
{
    struct Cas {
        const char* nom;
        std::optional<int> jours;
        bool active;
        CouleurPeremption couleur;
        QString infoBulle;
    };
    // With a threshold of 7, days 0 to 7 are orange, day 8 has no colour and a date already past
    // is red. Switching the marks off removes the colour but not the tooltip, which depends on the
    // date alone.
    const std::vector<Cas> cas{
        {"dans 7 jours", 7, true, CouleurPeremption::orange, "Périme dans 7 jour(s)"},
        {"dans 8 jours", 8, true, CouleurPeremption::aucune, "Périme dans 8 jour(s)"},
        {"aujourd'hui", 0, true, CouleurPeremption::orange, "Périme dans 0 jour(s)"},
        {"hier", -1, true, CouleurPeremption::rouge, "Périmé depuis 1 jour(s)"},
        {"marques coupees", -1, false, CouleurPeremption::aucune, "Périmé depuis 1 jour(s)"},
        {"sans date", std::nullopt, true, CouleurPeremption::aucune, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        StockProduit p = produit(1, "Yaourt", 5);
        // Without a number of days the date is left unset, which gives neither colour nor tooltip.
        if (c.jours) p.date_peremption_boutique = maintenant.addDays(*c.jours);
        EXPECT_EQ(ReglesVente::couleurPeremption(p, c.active, 7), c.couleur);
        EXPECT_EQ(ReglesVente::infoBullePeremption(p), c.infoBulle);
        EtatVente etat;
        ReglagesVente r;
        r.peremptionActivee = c.active;
        etat.setReglages(r);
        // The state counts a product as expired only where the mark is red, so with marks switched
        // off yesterday's product is not expired for it.
        EXPECT_EQ(etat.estPerime(p), c.couleur == CouleurPeremption::rouge);
    }
}

TEST(EtatVente, EtiquettesDePeseeDesDeuxTypes)
{
    struct Cas {
        const char* nom;
        QString type;
        double prix;
        qint64 valeur;
        ResultatAjout::Statut statut;
        double quantite;
    };
    using S = ResultatAjout::Statut;
    // A weight label holds grams, so 1250 is 1.25 and 50001 is 50.001, just over the stock of 50.
    // An amount label is divided by the product's price: 1250 / 500 is 2.5, and 1000 / 3000 is cut
    // to 0.3333. An amount without a price cannot give a quantity and has its own status.
    const std::vector<Cas> cas{
        {"poids en grammes", "poids", 2000, 1250, S::ajoute, 1.25},
        {"montant au prix du produit", "montant", 500, 1250, S::ajoute, 2.5},
        {"montant arrondi a 4 decimales", "montant", 3000, 1000, S::ajoute, 0.3333},
        {"montant sans prix", "montant", 0, 1250, S::sansPrix, 0},
        {"valeur nulle", "poids", 2000, 0, S::quantiteInvalide, 0},
        {"au-dela du stock", "poids", 2000, 50001, S::stockRefuse, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EtatVente etat;
        TicketPrinterConfig config;
        config.etiquettePeseeType = c.type;
        etat.setConfigImpression(config);
        StockProduit p = produit(9, "Viande", 50, c.prix);
        p.vendu_au_poids = true;
        const ResultatAjout r = etat.ajouterEtiquette(p, c.valeur);
        ASSERT_EQ(r.statut, c.statut);
        if (c.statut == S::ajoute) {
            EXPECT_DOUBLE_EQ(etat.panier().ligne(0).quantite, c.quantite);
            EXPECT_EQ(etat.panier().ligne(0).prixUnitaire, c.prix);
        }
    }
    EtatVente etat;
    TicketPrinterConfig config;
    config.etiquettePeseeType = "montant";
    etat.setConfigImpression(config);
    ASSERT_TRUE(etat.ajouterEtiquette(produit(9, "Viande", 50, 500), 1250).ok());
    EXPECT_EQ(etat.panier().total(), 1250); // the line's amount is the label's
    EXPECT_EQ(etat.ajouterEtiquette(produit(9, "Viande", 50, 500), 0).message, "Quantité invalide");
    EXPECT_EQ(etat.ajouterEtiquette(produit(8, "Fromage", 50, 0), 10).message,
              "Étiquette refusée : ce produit n'a pas de prix.");
}

// A label carrying an amount is charged that amount: the quantity (four decimals, for the
// stock) is derived at the product's price, and quantity × price would be a few centimes off.
TEST(EtatVente, EtiquetteDeMontantFactureLeMontantDeLEtiquette)
{
    struct Cas {
        double prix;
        qint64 montant;
        double quantite;
    };
    // Quantity × price misses in both directions: 0.3333 × 3000 is 999.90 for a label of 1000,
    // while 0.1763 × 7000 is 1234.10 for 1234 and 0.3111 × 25000 is 7777.50 for 7777.
    const Cas cas[] = {{3000, 1000, 0.3333}, {7000, 1234, 0.1763}, {25000, 7777, 0.3111}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.montant);
        EtatVente etat;
        TicketPrinterConfig config;
        config.etiquettePeseeType = "montant";
        etat.setConfigImpression(config);
        StockProduit p = produit(9, "Viande", 50, c.prix);
        p.vendu_au_poids = true;
        ASSERT_TRUE(etat.ajouterEtiquette(p, c.montant).ok());
        const LigneVente& l = etat.panier().ligne(0);
        EXPECT_EQ(l.quantite, c.quantite);
        EXPECT_EQ(l.prixUnitaire, c.prix);
        EXPECT_EQ(l.montant(), c.montant);
        EXPECT_EQ(etat.panier().total(), c.montant);
        // The customer display must announce the same amount as the cart total, not one recomputed
        // from the quantity.
        EXPECT_EQ(etat.afficheurTotal().montant, c.montant);
        // Printed by the unit beside the label's amount (no pack arithmetic on it).
        const LigneVente::Imprimee i = l.imprimee();
        EXPECT_EQ(i.quantite, c.quantite);
        EXPECT_EQ(i.prix, c.prix);
        EXPECT_FALSE(i.parColis.has_value());

        // A second label of the product joins the line: both amounts, both quantities.
        ASSERT_TRUE(etat.ajouterEtiquette(p, c.montant).ok());
        ASSERT_EQ(etat.panier().taille(), 1);
        EXPECT_EQ(etat.panier().ligne(0).quantite, 2 * c.quantite);
        // For the first case this is 2000, where the summed quantity 0.6666 × 3000 would give
        // 1999.80.
        EXPECT_EQ(etat.panier().total(), 2 * c.montant);
    }
}

// A label's line keeps its amount while only labels and units at its price join it, through a
// parked cart and a stored row; a quantity or a price changed by hand charges it quantity ×
// price like any line.
TEST(EtatVente, LigneDEtiquetteApresUneModificationALaMain)
{
    const StockProduit p = produit(9, "Viande", 50, 3000);
    PanierVente panier;
    // The last argument is the label's own amount, kept beside the quantity and the price.
    panier.ajouterEtiquette(p, 0.3333, 3000, 1000);
    panier.ajouter(p, 1, 3000, false, true); // the quick entry, same price
    EXPECT_EQ(panier.ligne(0).quantite, 1.3333);
    EXPECT_EQ(panier.total(), 4000); // 1 000 + 3 000, not 3 999.90

    // Parked and taken back.
    const TicketEnAttente t = ReglesTicketsAttente::ticket(panier, "cash", "", QDateTime(QDate(2026, 3, 5), QTime(9, 5)));
    PanierVente repris;
    // The ticket must carry the fixed amount along with the quantity; rebuilt from 1.3333 × 3000
    // alone, the total would come back as 3999.90.
    repris.remplacer(ReglesTicketsAttente::reprendre(t, {p}).lignes);
    EXPECT_EQ(repris.total(), 4000);

    // The field committing the quantity it shows changes nothing.
    EXPECT_TRUE(panier.definirQuantite(0, 1.3333));
    EXPECT_EQ(panier.total(), 4000);
    // A really different quantity drops the fixed amount, leaving 2 × 3000.
    EXPECT_TRUE(panier.definirQuantite(0, 2));
    EXPECT_EQ(panier.total(), 6000);
    // The line's 6000 is kept and the label's 1000 added, where 2.3333 × 3000 would give 6999.90.
    panier.ajouterEtiquette(p, 0.3333, 3000, 1000); // onto a line charged by quantity
    EXPECT_EQ(panier.total(), 7000);
    panier.definirPrix(0, 2500);
    EXPECT_EQ(panier.total(), 5833.25); // 2.3333 × 2 500
    panier.ajouterEtiquette(p, 0.4, 2500, 1000);
    // The last argument set to true makes the given price replace the line's. As 2000 differs from
    // 2500, the amounts kept so far are dropped and all 3.7333 units are charged again.
    panier.ajouter(p, 1, 2000, false, true); // the quick entry at another price
    EXPECT_EQ(panier.total(), 7466.60);      // 3.7333 at 2 000

    // A row read back: its stored amount is its own only when quantity × price does not give it.
    LigneVente lue{p, 0.3333, 3000};
    // 0.3333 × 3000 is 999.90, not 1000, so the stored amount has to be held as fixed.
    lue.retenirMontantStocke(1000);
    EXPECT_EQ(lue.montantFixe, 1000);
    EXPECT_EQ(lue.montant(), 1000);
    LigneVente ordinaire{p, 0.5, 3000};
    // 0.5 × 3000 is exactly 1500, so nothing is fixed and the line goes on following its quantity
    // and price.
    ordinaire.retenirMontantStocke(1500);
    EXPECT_FALSE(ordinaire.montantFixe.has_value());
}

TEST(EtatVente, CodeScanneEtiquetteDAbordPuisCodeBarre)
{
    EtatVente etat;
    StockProduit poids = produit(1, "Viande", 10);
    poids.vendu_au_poids = true;
    poids.code_balance = "01234";
    StockProduit pasAuPoids = produit(2, "Fromage", 10);
    pasAuPoids.code_balance = "05555";
    StockProduit ordinaire = produit(3, "Castel", 10);
    ordinaire.code_barre = "6001234567890";
    StockProduit doublon = produit(4, "Castel bis", 10);
    doublon.code_barre = "6001234567890";
    StockProduit memeCode = produit(5, "Piège", 10);
    // This barcode is also a readable label for code 05555. It proves that a code read as a label
    // is not searched again among the barcodes, even when its product is refused.
    memeCode.code_barre = "2055550012345";
    etat.setProduits({poids, pasAuPoids, ordinaire, doublon, memeCode});
    TicketPrinterConfig config;
    config.etiquettePeseeActive = true;
    etat.setConfigImpression(config);

    using N = ResultatCode::Nature;
    struct Cas {
        const char* nom;
        QString code;
        N nature;
        int index;
        QString message;
    };
    // Codes are trimmed, then compared in full: a barcode one digit short finds nothing. Two
    // products share 6001234567890 and the first in the list wins, at position 2. The index is a
    // position, −1 when there is no product to use.
    const std::vector<Cas> cas{
        {"vide", "   ", N::vide, -1, ""},
        {"etiquette", " 2012340075034 ", N::etiquette, 0, ""},
        {"etiquette d'un produit pas au poids", "2055550012345", N::etiquetteInconnue, -1,
         "Étiquette de pesée : code produit \"05555\" non reconnu"},
        {"premier code barre", "6001234567890", N::produit, 2, ""},
        {"code inconnu", "ABC", N::inconnu, -1, "Code barre \"ABC\" non reconnu"},
        {"code presque egal", "600123456789", N::inconnu, -1, "Code barre \"600123456789\" non reconnu"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const ResultatCode r = etat.rechercherCode(c.code);
        EXPECT_EQ(r.nature, c.nature);
        EXPECT_EQ(r.indexProduit, c.index);
        EXPECT_EQ(r.message(), c.message);
    }
    // The label also yields its raw value, 750, the kind of number ajouterEtiquette takes and
    // interprets by the configured type.
    EXPECT_EQ(etat.rechercherCode("2012340075034").valeur, 750);
}

TEST(EtatVente, LignesDeLAfficheur)
{
    // 20 characters, suffix " x2 = 3 000" of 11: the name keeps its first 9.
    EtatVente etat;
    const StockProduit p = produit(1, "Heineken Premium 33cl", 100, 1500);
    etat.ajouterSaisie(p, "2", "1500");
    const LignesAfficheur l = etat.afficheurSaisie(0, 20);
    EXPECT_EQ(l.ligne1, QStringLiteral("Heineken  x2 = 3\u00A0000"));
    EXPECT_EQ(l.ligne2, QStringLiteral("TOTAL  3\u00A0000 F"));
    EXPECT_EQ(l.montant, 3000);

    // A name that fits is not padded: 6 characters and a suffix of 9 give a line of 15.
    EXPECT_EQ(ReglesVente::ligneAfficheur("Castel", " x1 = 600", 20), "Castel x1 = 600");
    // The suffix is never cut. At 18 characters it already exceeds the width of 10, so one letter
    // of the name is kept and the line runs over.
    EXPECT_EQ(ReglesVente::ligneAfficheur("Castel", " x100 = 60 000 000", 10), "C x100 = 60 000 000");
    EXPECT_EQ(ReglesVente::ligneAfficheur("", " x1 = 0", 20), " x1 = 0");
    // The short name is cut at 18 characters, as is the one in the quantity display below.
    EXPECT_EQ(ReglesVente::nomAfficheurCourt("Vin rouge de table 75cl"), "Vin rouge de table");
    EXPECT_EQ(etat.afficheurQuantite(0).ligne1, "Heineken Premium 3");
    EXPECT_EQ(etat.afficheurTotal(), (LignesAfficheur{"TOTAL", QStringLiteral("3\u00A0000 F"), false, 3000}));
    // The greeting needs no state, only the name to show; it sets the flag that the total leaves
    // false, and its amount is 0.
    EXPECT_EQ(EtatVente::accueil("Cave"), (LignesAfficheur{"Cave", "BIENVENUE", true, 0}));
}

TEST(ReglesVente, LargeurDeLaListeEtRemiseParDefaut)
{
    // The width never goes under 400, which still holds at 1322; beyond that it grows with the
    // window.
    EXPECT_EQ(ReglesVente::largeurListeProduits(900), 400);
    EXPECT_EQ(ReglesVente::largeurListeProduits(1150), 400);
    EXPECT_EQ(ReglesVente::largeurListeProduits(1322), 400);
    EXPECT_NEAR(ReglesVente::largeurListeProduits(1920), 607.8, 0.1);

    // No default discount leaves the field blank instead of showing 0. Whole percentages have no
    // decimals, others exactly two, so 2.5 is written "2.50".
    EXPECT_EQ(ReglesVente::texteRemiseDefaut(0), "");
    EXPECT_EQ(ReglesVente::texteRemiseDefaut(10), "10");
    EXPECT_EQ(ReglesVente::texteRemiseDefaut(7.25), "7.25");
    EXPECT_EQ(ReglesVente::texteRemiseDefaut(2.5), "2.50");
}

} // namespace
