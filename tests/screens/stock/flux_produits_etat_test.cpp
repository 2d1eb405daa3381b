/*
 * Checks the selection state and cell texts of the product flow tab with hand-built data, without
 * opening the tab or a database. Small helpers build products and categories, which the first two
 * tests load into EtatFluxProduits through appliquer before changing the category or product
 * choice and reading back what is left of it. The last test calls the functions of
 * TableFluxProduits directly on single products.
 */
#include "screens/stock/onglets/flux_produits_tab.h"

#include <gtest/gtest.h>

namespace {

// Each line is {unit price, quantity, amount}: vendu 3000 gives {1000, 3, 3000} and achete 1000
// gives {500, 2, 1000}. With vendu 0 the sale line is still there, full of zeros, while achete 0
// leaves no purchase line.
ProduitSortiProduit produit(int id, const QString& nom, double vendu, double achete = 0, double defect = 0)
{
    ProduitSortiProduit p;
    p.id = id;
    p.nom = nom;
    p.pvStandard = 1000;
    p.lignesVente = {{1000, vendu / 1000, vendu}};
    if (achete > 0) p.lignesAchat = {{500, achete / 500, achete}};
    p.qteDefectueuse = defect;
    return p;
}

ProduitSortiCategorie categorie(const QString& nom, QList<ProduitSortiProduit> produits, double vendu, double achete,
                                double defect)
{
    return {nom, std::move(produits), vendu, achete, defect};
}

QList<ProduitSortiCategorie> donnees()
{
    // The totals are written by hand and have to agree with the products: 3000 + 2000 = 5000 sold,
    // 1000 bought for Flag alone, and one defective Flag at its standard price of 1000.
    return {categorie(QStringLiteral("Bières"), {produit(1, QStringLiteral("Flag"), 3000, 1000, 1), produit(2, QStringLiteral("Castel"), 2000)},
                      5000, 1000, 1000),
            categorie(QStringLiteral("Vins"), {produit(3, QStringLiteral("Bordeaux"), 9000)}, 9000, 0, 0)};
}

TEST(FluxProduitsEtat, ChoixLies)
{
    EtatFluxProduits e(QDate(2026, 3, 31));
    EXPECT_EQ(e.debut, QDate(2026, 3, 1));
    e.appliquer(donnees());
    EXPECT_FALSE(e.chargement);

    // A product brings its category; another category drops the product; clearing the
    // category clears the product; clearing the product keeps the category.
    e.choisirProduit(1);
    EXPECT_EQ(e.categorie, QStringLiteral("Bières"));
    e.choisirCategorie(QStringLiteral("Vins"));
    EXPECT_EQ(e.produitId, std::nullopt);
    e.choisirProduit(3);
    e.choisirCategorie(std::nullopt);
    EXPECT_EQ(e.produitId, std::nullopt);
    e.choisirProduit(2);
    e.choisirProduit(std::nullopt);
    EXPECT_EQ(e.categorie, QStringLiteral("Bières"));

    // The product menu: the chosen category's products by name.
    QStringList noms;
    for (const auto& [id, nom] : e.produitsPourFiltre()) noms << nom;
    // Castel comes second in the data, so this order can only come from sorting by name.
    EXPECT_EQ(noms, (QStringList{"Castel", "Flag"}));
    e.choisirCategorie(std::nullopt);
    EXPECT_EQ(e.produitsPourFiltre().size(), 3);
}

TEST(FluxProduitsEtat, NouvelleChargeEtTotauxDuProduitChoisi)
{
    EtatFluxProduits e(QDate(2026, 3, 31));
    e.appliquer(donnees());
    e.choisirProduit(1);
    const QList<ProduitSortiCategorie> seule = e.categoriesAffichees();
    ASSERT_EQ(seule.size(), 1);
    EXPECT_EQ(seule.first().produits.size(), 1);
    // With a product chosen the totals are its own: 3000 rather than the category's 5000.
    EXPECT_DOUBLE_EQ(seule.first().totalVendu, 3000);
    EXPECT_DOUBLE_EQ(seule.first().totalAchete, 1000);
    EXPECT_DOUBLE_EQ(seule.first().valeurDefectueux, 1000);

    // A load without the product keeps the category; one without the category clears both.
    QList<ProduitSortiCategorie> sansFlag = donnees();
    // Only the product goes; the category's totalVendu stays 5000 although Castel alone adds up to
    // 2000. That gap lets the check below tell the given total from a recomputed sum.
    sansFlag[0].produits.removeFirst();
    e.appliquer(sansFlag);
    EXPECT_EQ(e.produitId, std::nullopt);
    EXPECT_EQ(e.categorie, QStringLiteral("Bières"));
    EXPECT_DOUBLE_EQ(e.categoriesAffichees().first().totalVendu, 5000); // the service's totals again
    e.appliquer({donnees().at(1)});
    EXPECT_EQ(e.categorie, std::nullopt);
}

TEST(FluxProduitsTable, LignesEtCellules)
{
    ProduitSortiProduit p = produit(1, QStringLiteral("Flag"), 0, 1000, 2);
    p.lignesVente = {{900, 1, 900}, {1000, 2, 2000}, {1100, 1, 1100}};
    // Three sale prices against one purchase price: the longer list sets the number of lines.
    EXPECT_EQ(TableFluxProduits::lignesProduit(p, true), 3);
    EXPECT_EQ(TableFluxProduits::texteCellule(p, 0, QStringLiteral("pa"), true), QStringLiteral("500"));
    EXPECT_EQ(TableFluxProduits::texteCellule(p, 1, QStringLiteral("pa"), true), QStringLiteral("-"));
    EXPECT_EQ(TableFluxProduits::texteCellule(p, 0, QStringLiteral("qd"), true), QStringLiteral("2"));
    // The defective quantity stands on the product's first line only; later lines are left empty,
    // not dashed.
    EXPECT_EQ(TableFluxProduits::texteCellule(p, 1, QStringLiteral("qd"), true), QString());
    // Thousands are separated by a no-break space (U+00A0), so a plain space here would not match.
    EXPECT_EQ(TableFluxProduits::texteCellule(p, 2, QStringLiteral("pv"), true), QString(QStringLiteral("1")) + QChar(0xA0) + QStringLiteral("100"));
    // Only withdrawn: the line of zeros shows dashes.
    const ProduitSortiProduit d = produit(2, QStringLiteral("Castel"), 0, 0, 1);
    EXPECT_EQ(TableFluxProduits::texteCellule(d, 0, QStringLiteral("qv"), false), QStringLiteral("-"));
    EXPECT_EQ(TableFluxProduits::lignesProduit(d, false), 1);
    EXPECT_EQ(TableFluxProduits::colonnes(true, true, true).size(), 13);
    EXPECT_EQ(TableFluxProduits::colonnes(false, true, false).size(), 5);
}

} // namespace
