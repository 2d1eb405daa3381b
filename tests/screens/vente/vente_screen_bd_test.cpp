#include "screens/vente/vente_screen.h"

#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "services/ventes_support.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using EcranVenteBd = VentesBd;

// The opening load through the real services: the seeded products are listed, and what an
// undelivered folio still owes lowers the stock that may be sold.
TEST_F(EcranVenteBd, ChargeLesProduitsEtRetireLesReservations)
{
    const int castel = produit("Castel", 10, 650);
    const int fanta = produit("Fanta", 5, 400);
    sql("UPDATE tarifs SET code_barre = '6009990001' WHERE id = :id", {{"id", castel}});
    const int folio = inserer("INSERT INTO folios (statut, statut_livraison, montant_total) "
                              "VALUES ('ferme', 'non_livre', 2600)",
                              {});
    inserer("INSERT INTO folio_lignes (folio_id, boisson_id, quantite, qte_livree, prix_unitaire, montant) "
            "VALUES (:f, :p, 4, 1, 650, 2600)",
            {{"f", folio}, {"p", castel}});

    DependancesVente d;
    d.source = SourceVente::services(*db);
    d.caisseId = [] { return std::optional<int>(1); };
    VenteScreen ecran(d);
    QSignalSpy charge(&ecran, &VenteScreen::chargementTermine);
    ecran.resize(1280, 800);
    ecran.show();
    ASSERT_TRUE(charge.wait(10000));

    EXPECT_EQ(ecran.etat().reserve(castel), 3);
    EXPECT_EQ(ecran.etat().reserve(fanta), 0);
    QLineEdit* recherche = ecran.listeProduits()->champRecherche();
    QTest::keyClicks(recherche, "essai vente");
    QAbstractItemModel* modele = ecran.listeProduits()->vue()->model();
    ASSERT_EQ(modele->rowCount(), 2);
    EXPECT_EQ(modele->index(0, ModeleProduitsVente::colonneNom).data().toString(), "ESSAI VENTE Castel");
    EXPECT_EQ(modele->index(0, ModeleProduitsVente::colonneStock).data().toString(), "7");
    EXPECT_EQ(modele->index(1, ModeleProduitsVente::colonneStock).data().toString(), "5");

    // Eight units pass the physical stock but not the sellable one.
    const StockProduit p = ecran.etat().produits().at(modele->index(0, 0).data(ModeleProduitsVente::roleIndexProduit).toInt());
    EXPECT_EQ(ecran.etat().refusStock(p, 8).value_or(QString()), "Le stock restant est réservé");
    EXPECT_FALSE(ecran.etat().refusStock(p, 7).has_value());
    EXPECT_EQ(ecran.etat().rechercherCode("6009990001").indexProduit,
              modele->index(0, 0).data(ModeleProduitsVente::roleIndexProduit).toInt());
}

} // namespace
