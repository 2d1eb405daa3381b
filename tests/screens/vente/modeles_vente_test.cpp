/*
 * Checks two Qt item models that present a sale, one listing products and one listing the cart.
 * The tests fill an EtatVente with products, reservations and settings, build a model on it, then
 * read cells and roles as a view would. The product model is refreshed by hand after the state
 * changes under it, while the cart model announces changes through its own row signals. Expected
 * texts carry the French decimal comma and no-break spaces.
 */
#include "screens/vente/etat_vente.h"
#include "screens/vente/modele_panier.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/couleurs_vente.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using M = ModeleProduitsVente;

// A pack size of 0 means the product has none, so it stays priced and counted by the unit even in
// pack mode.
StockProduit produit(int id, const QString& nom, double stock, double prix, double colis = 0)
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.stock_actuel = stock;
    p.pv_standard = prix;
    p.qte_par_colis = colis;
    return p;
}

// Each case builds a fresh state and model, so no setting leaks into the next. With 30 in stock,
// 12 per pack and a unit price of 500, pack mode shows 500 × 12 = 6 000 and 30 / 12 = 2,5.
TEST(ModeleProduitsVente, PrixStockEtReserveSelonLesReglages)
{
    struct Cas {
        const char* nom;
        QString type;   // affichageStockType
        bool reserveVendable;
        QString mode;   // affichageStockReserve
        bool lot;
        double stock, reserve, colis;
        QString prix, stockMontre, marque, colonne;
    };
    const QString nbsp(QChar(0x00A0));
    // The reserve is subtracted from the displayed stock only for "vendable" when reserved stock
    // may not be sold: 10 - 4 = 6. When it may be sold, the stock stays whole and the reserve
    // appears either as a mark or in its own column, never both.
    const std::vector<Cas> cas{
        {"par lots", "vendable", false, "colonne", true, 30, 0, 12, "6" + nbsp + "000", "2,5", "", ""},
        {"sans colis en lot", "vendable", false, "colonne", true, 30, 0, 0, "500", "30", "", ""},
        {"vendable, reserve non vendable", "vendable", false, "exposant", false, 10, 4, 0, "500", "6", "", ""},
        {"physique", "physique", false, "exposant", false, 10, 4, 0, "500", "10", "", ""},
        {"exposant", "vendable", true, "exposant", false, 10, 1.5, 0, "500", "10", "¹·⁵", ""},
        {"mode inconnu comme exposant", "vendable", true, "autre", false, 10, 2, 0, "500", "10", "²", ""},
        {"indice", "vendable", true, "indice", false, 10, 2, 0, "500", "10", "₂", ""},
        {"point", "vendable", true, "point", false, 10, 2, 0, "500", "10", "2", ""},
        {"colonne", "vendable", true, "colonne", false, 10, 2, 0, "500", "10", "", "2"},
        {"colonne sans reserve", "vendable", true, "colonne", false, 10, 0, 0, "500", "10", "", ""},
        {"reserve par lots", "vendable", true, "colonne", true, 24, 6, 12, "6" + nbsp + "000", "2", "", "0,5"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EtatVente etat;
        ReglagesVente r;
        r.affichageStockType = c.type;
        r.autoriserVenteStockReserve = c.reserveVendable;
        r.affichageStockReserve = c.mode;
        etat.setReglages(r);
        etat.setVenteEnLot(c.lot);
        etat.setProduits({produit(1, "Castel", c.stock, 500, c.colis)});
        etat.setReservations({{1, c.reserve}});
        M modele(etat);
        // Stops the test before any cell is read from an empty model.
        ASSERT_EQ(modele.rowCount(), 1);
        EXPECT_EQ(modele.index(0, M::colonnePrix).data().toString(), c.prix);
        EXPECT_EQ(modele.index(0, M::colonneStock).data().toString(), c.stockMontre);
        EXPECT_EQ(modele.index(0, 0).data(M::roleReserve).toString(), c.marque);
        EXPECT_EQ(modele.index(0, M::colonneReserve).data().toString(), c.colonne);
    }
}

// Colour follows the sign of the stock: 0 is orange, -2 red, 3 green. Greying needs both the
// "griser" setting and pack mode, and then touches only products without a pack size.
TEST(ModeleProduitsVente, CouleursDuStockEntetesEtProduitsGrises)
{
    EtatVente etat;
    ReglagesVente r;
    r.venteEnLotProduitsSansColis = "griser";
    etat.setReglages(r);
    etat.setProduits({produit(1, "A", 0, 500), produit(2, "B", -2, 500), produit(3, "C", 3, 500, 6)});
    M modele(etat);
    EXPECT_EQ(modele.index(0, 0).data(M::roleCouleurStock).value<QColor>(), CouleursVente::orange());
    EXPECT_EQ(modele.index(1, 0).data(M::roleCouleurStock).value<QColor>(), CouleursVente::rouge());
    EXPECT_EQ(modele.index(2, 0).data(M::roleCouleurStock).value<QColor>(), CouleursVente::vert());
    EXPECT_FALSE(modele.index(0, 0).data(M::roleGrise).toBool());
    EXPECT_EQ(modele.headerData(M::colonnePrix, Qt::Horizontal, Qt::DisplayRole).toString(), "Prix");

    etat.setVenteEnLot(true);
    // The model was built before pack mode was switched on, so it is refreshed before the new
    // greying and headers are read.
    modele.rafraichir();
    EXPECT_TRUE(modele.index(0, 0).data(M::roleGrise).toBool());
    EXPECT_FALSE(modele.index(2, 0).data(M::roleGrise).toBool());
    EXPECT_EQ(modele.headerData(M::colonnePrix, Qt::Horizontal, Qt::DisplayRole).toString(), "Prix/lot");
    EXPECT_EQ(modele.headerData(M::colonneStock, Qt::Horizontal, Qt::DisplayRole).toString(), "Stock (lot)");

    modele.setRecherche(" c ");
    ASSERT_EQ(modele.rowCount(), 1);
    // The row maps to a position in the product list, counted from 0, not to a product id: "C" has
    // id 3 but index 2.
    EXPECT_EQ(modele.indexProduit(0), 2);
}

// Typing narrows the previous rows; erasing or changing the text filters again from all.
TEST(ModeleProduitsVente, RechercheFrappeParFrappe)
{
    EtatVente etat;
    etat.setProduits({produit(1, "Castel 65cl", 1, 1), produit(2, "Cassis", 1, 1), produit(3, "Coca", 1, 1),
                      produit(4, "Beaufort CASTEL", 1, 1), produit(5, "Eau", 1, 1)});
    M modele(etat);
    // The order matters, since each search starts from the rows the previous one left. "cast" then
    // "cas" must bring rows back, "  CAS " differs from "cas" only by case and spaces, and "xo"
    // narrows a list that may already be empty.
    for (const char* frappe : {"c", "ca", "cas", "cast", "cas", "  CAS ", "ca", "", "o", "or", "x", "xo", ""}) {
        SCOPED_TRACE(frappe);
        const QString texte = QString::fromUtf8(frappe);
        modele.setRecherche(texte);
        QList<int> lignes;
        for (int r = 0; r < modele.rowCount(); ++r) lignes.append(modele.indexProduit(r));
        // The direct filter over all products is the reference, and comparing lists checks row
        // order too.
        EXPECT_EQ(lignes, etat.filtrer(texte));
    }
}

TEST(ModelePanier, SuitLePanier)
{
    EtatVente etat;
    ModelePanier modele(etat);
    // The spies are attached before the first addition, otherwise that insertion would go
    // uncounted.
    QSignalSpy insertions(&modele, &QAbstractItemModel::rowsInserted);
    QSignalSpy changements(&modele, &QAbstractItemModel::dataChanged);
    QSignalSpy suppressions(&modele, &QAbstractItemModel::rowsRemoved);
    const StockProduit p = produit(4, "Guinness", 100, 700, 12);

    etat.setVenteEnLot(true);
    ASSERT_TRUE(etat.ajouterSaisie(p, "2", "700").ok());
    ASSERT_TRUE(etat.ajouterSaisie(p, "1", "700").ok());
    // The second addition merges into the existing line, hence one insertion and one change for
    // two entries.
    EXPECT_EQ(insertions.count(), 1);
    EXPECT_EQ(changements.count(), 1);
    EXPECT_EQ(modele.index(0, ModelePanier::colonneConditionnement).data().toString(), "Lot 12");
    EXPECT_EQ(modele.index(0, ModelePanier::colonnePrix).data().toString(), QStringLiteral("8\u00A0400\u00A0FCFA"));
    EXPECT_EQ(modele.index(0, ModelePanier::colonneQuantite).data().toString(), "3");
    EXPECT_EQ(modele.index(0, ModelePanier::colonneMontant).data().toString(),
              QStringLiteral("25\u00A0200\u00A0FCFA"));
    EXPECT_EQ(modele.index(0, 0).data(ModelePanier::roleCle).toString(), "4_lot");

    // Removing straight from the cart, without going through the state, must still reach the
    // model.
    etat.panier().supprimer(0);
    EXPECT_EQ(suppressions.count(), 1);
    EXPECT_EQ(modele.rowCount(), 0);
}

} // namespace
