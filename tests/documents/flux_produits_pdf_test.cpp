/*
 * Checks the product flow report at two levels: the layout and pagination computations on their
 * own, then the text of generated PDFs. The fixtures build products, group them in categories
 * whose totals are summed from those products, and wrap them in arguments with fixed dates. Layout
 * tests need only the arguments, since columns, orientation, font size and page capacity are read
 * without any category. The document tests fill in the categories, generate the bytes, save them
 * and read the pages back one at a time. Their expected page breaks rest on the capacities and
 * total placement checked by the earlier tests.
 */
#include "documents/flux_produits_pdf.h"

#include "core/utils/formatters.h"

#include "core/pdf/mise_en_page.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

// Prices are fixed at 1000 for sale and 700 for purchase, and the expected values below depend on
// them: the defective value uses the first, the average cost without a reception the second.
ProduitSortiProduit produit(int id, const QString& nom, QList<ProduitSortiLignePrix> ventes,
                            QList<ProduitSortiLigneAchat> achats = {}, double defect = 0)
{
    ProduitSortiProduit p;
    p.id = id;
    p.nom = nom;
    p.pvStandard = 1000;
    p.prixAchat = 700;
    // A product given no sale still gets one sale line, all zeros, so its list of sale lines is
    // not empty.
    p.lignesVente = ventes.isEmpty() ? QList<ProduitSortiLignePrix>{{0, 0, 0}} : ventes;
    p.lignesAchat = std::move(achats);
    p.qteDefectueuse = defect;
    return p;
}

// Totals are computed from the products, so a test cannot give a category figures that disagree
// with its rows.
ProduitSortiCategorie categorie(const QString& nom, QList<ProduitSortiProduit> produits)
{
    ProduitSortiCategorie c;
    c.categorie = nom;
    c.produits = std::move(produits);
    // Reads the products from the category, because the parameter was moved from just above.
    for (const ProduitSortiProduit& p : c.produits) {
        for (const auto& v : p.lignesVente) c.totalVendu += v.montant;
        for (const auto& a : p.lignesAchat) c.totalAchete += a.montant;
        // Defective units are valued at the standard sale price, not at cost: 2 units at 1000
        // count for 2000.
        c.valeurDefectueux += p.qteDefectueuse * p.pvStandard;
    }
    return c;
}

// The three booleans choose the flows shown, and the set holds the keys of hidden columns; hiding
// "produit" switches the report to one row per category. Categories are left for the caller to
// fill. The dates are fixed because the period and the edition time are printed and compared.
FluxPdfArgs args(bool ventes, bool defectueux, bool entrees, QSet<QString> masquees = {},
                 const QString& format = QStringLiteral("A4"))
{
    FluxPdfArgs a;
    a.config = ConfigCave::vide();
    a.config.nom = QStringLiteral("Cave du Plateau");
    a.config.adresse = QStringLiteral("Rue 12, Plateau");
    a.config.formatFacture = format;
    a.ventes = ventes;
    a.defectueux = defectueux;
    a.entrees = entrees;
    a.colonnesMasquees = std::move(masquees);
    a.debut = QDate(2026, 3, 1);
    a.fin = QDate(2026, 3, 31);
    a.edition = QDateTime(QDate(2026, 4, 2), QTime(10, 15));
    return a;
}

// Extracts a single page, numbered from 1, by giving the same number as first and last. The
// -layout option keeps the cells of a row on one text line, and the final dash sends the result to
// standard output.
QString page(const QString& chemin, int n)
{
    return pdf_outils::lancer(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                           QString::number(n), QStringLiteral("-layout"), chemin,
                                                           QStringLiteral("-")});
}

TEST(FluxProduitsPdf, ColonnesOrientationEtTaille)
{
    struct Cas {
        const char* nom;
        FluxPdfArgs a;
        int colonnes;
        bool paysage;
        qreal taille;
    };
    const QSet<QString> sansProduit{QStringLiteral("produit")};
    // The number of columns drives the rest: 15 columns turn the page to landscape and shrink the
    // text, more so on A5, while 8 stay in portrait at size 10. Hiding the product column brings
    // three flows down to 6 columns, so that case returns to portrait at size 11.
    const Cas cas[] = {
        {"ventes seules A4", args(true, false, false), 8, false, 10},
        {"ventes seules A5", args(true, false, false, {}, QStringLiteral("A5")), 8, false, 10},
        {"trois flux A4", args(true, true, true), 15, true, 7},
        {"trois flux A5", args(true, true, true, {}, QStringLiteral("A5")), 15, true, 6},
        {"par catégorie", args(true, true, true, sansProduit), 6, false, 11},
        {"sans ventes ni marge", args(false, true, false), 5, false, 11},
    };
    for (const Cas& c : cas) {
        const MiseEnPageFlux l = miseEnPageFlux(c.a);
        EXPECT_EQ(l.colonnes.size(), c.colonnes) << c.nom;
        EXPECT_EQ(l.paysage, c.paysage) << c.nom;
        EXPECT_EQ(l.taille, c.taille) << c.nom;
    }
    const MiseEnPageFlux parCat = miseEnPageFlux(args(true, true, true, sansProduit));
    QStringList titres;
    for (const ColonneFluxPdf& c : parCat.colonnes) titres << c.titre;
    // List equality checks the order as well as the titles. The line break in the last one is part
    // of the title.
    EXPECT_EQ(titres, (QStringList{"Catégorie", "Montant Entrée", "Montant Vendu", "Montant Defect.", "Marge", "Taux de\nmarge"}));
}

TEST(FluxProduitsPdf, CapacitesDesPages)
{
    struct Cas {
        const char* nom;
        FluxPdfArgs a;
        int c1, c2;
    };
    // Capacities are in row positions. In these four layouts a following page holds one more than
    // the first.
    const Cas cas[] = {
        {"A4 portrait", args(true, false, false), 31, 32},
        {"A4 paysage", args(true, true, true), 20, 21},
        {"A5 portrait", args(true, false, false, {}, QStringLiteral("A5")), 20, 21},
        {"A5 paysage", args(true, true, true, {}, QStringLiteral("A5")), 12, 13},
    };
    for (const Cas& c : cas) {
        const MiseEnPageFlux l = miseEnPageFlux(c.a);
        EXPECT_EQ(l.capacitePremiere, c.c1) << c.nom;
        EXPECT_EQ(l.capaciteSuivante, c.c2) << c.nom;
    }
}

TEST(FluxProduitsPdf, PlaceDuTotalGeneral)
{
    // Free positions after the last row: two or more keep the total there, one or none send it
    // to a page of its own.
    struct Cas {
        int lignes, pages, pageTotal, rangTotal;
    };
    // Pages and ranks of the total count from 0, while the number of pages is a plain count. With
    // 31 then 32 positions, 29 rows leave two free and the total takes rank 29; 30 rows leave one,
    // so it opens the next page. With 32 rows, one row spills over and the total follows it at
    // rank 1. With 62, the second page holds 31 rows and has one position left, hence a third
    // page.
    const Cas cas[] = {{0, 1, 0, 0}, {29, 1, 0, 29}, {30, 2, 1, 0}, {31, 2, 1, 0}, {32, 2, 1, 1}, {62, 3, 2, 0}};
    for (const Cas& c : cas) {
        const PlanFlux p = planFlux(31, 32, c.lignes);
        EXPECT_EQ(p.pages, c.pages) << c.lignes;
        EXPECT_EQ(p.pageTotal, c.pageTotal) << c.lignes;
        EXPECT_EQ(p.rangTotal, c.rangTotal) << c.lignes;
    }
}

TEST(FluxProduitsPdf, PrixMoyenEtTaux)
{
    const ProduitSortiProduit p = produit(1, QStringLiteral("Castel"), {}, {{1000, 10, 10000}, {1200, 10, 12000}});
    // Two receptions, 10,000 + 12,000 = 22,000 for 20 units, give 1100 each.
    EXPECT_DOUBLE_EQ(paMoyenProduit(p), 1100);
    EXPECT_DOUBLE_EQ(paMoyenProduit(produit(2, QStringLiteral("Flag"), {})), 700); // no reception: current price
    EXPECT_EQ(tauxMargeFlux(125, 1000), QStringLiteral("12.5 %"));
    // A zero base has no rate at all, which is distinct from a rate of 0 %, so the result is
    // empty.
    EXPECT_EQ(tauxMargeFlux(125, 0), std::nullopt);
    // Rates as the documents write percentages, where rounding the binary value by hand
    // differed: 33.35 % is held a hair below it, and so on.
    const std::tuple<double, double, const char*> taux[] = {
        {667, 2000, "33.4 %"}, {255, 400, "63.8 %"}, {-255, 400, "-63.8 %"}, {29, 200, "14.5 %"}};
    for (const auto& [marge, base, attendu] : taux) {
        EXPECT_EQ(tauxMargeFlux(marge, base), QString::fromUtf8(attendu)) << marge << " / " << base;
        // Ties the rate to the shared formatter, so the two cannot drift apart even if the
        // expected texts above were changed.
        EXPECT_EQ(tauxMargeFlux(marge, base), Formatters::pourcentageFixe(marge / base * 100) + QStringLiteral(" %"));
    }
}

TEST(FluxProduitsPdf, TexteSurUneLigne)
{
    // A CR LF pair becomes one space, not two, and a lone CR or LF one space each. Blanks at the
    // ends are dropped, so a text made of a line break alone ends up empty.
    const std::pair<const char*, const char*> cas[] = {{"  Vin\r\nrouge ", "Vin rouge"},
                                                       {"a\rb\nc", "a b c"},
                                                       {"\n", ""},
                                                       {"Castel", "Castel"}};
    for (const auto& [entree, attendu] : cas) EXPECT_EQ(MiseEnPage::pdfSafe(QString::fromUtf8(entree)), QString::fromUtf8(attendu));
}

TEST(FluxProduitsPdf, CategorieCoupeeEtTotalSeulEnFin)
{
    // 40 + 22 rows on A4 portrait (31 then 32 a page): the second page keeps one free
    // position, so the grand total goes alone to a third page.
    QList<ProduitSortiProduit> bieres, vins;
    // Each product has a single sale line and so takes one row. The first 31 beers fill page one;
    // the other 9 and the 22 wines make 31 rows on page two, out of 32 positions.
    for (int i = 0; i < 40; ++i)
        bieres << produit(i + 1, QStringLiteral("Bière %1").arg(i, 2, 10, QLatin1Char('0')), {{600, 2, 1200}});
    for (int i = 0; i < 22; ++i) vins << produit(100 + i, QStringLiteral("Vin %1").arg(i), {{5000, 1, 5000}});
    FluxPdfArgs a = args(true, false, false);
    a.categories = {categorie(QStringLiteral("Bières\nlocales"), bieres), categorie(QStringLiteral("Vins"), vins)};
    // The row counts above hold only for the portrait layout with 8 columns, so the test stops
    // here if the layout changes.
    ASSERT_EQ(miseEnPageFlux(a).colonnes.size(), 8);
    const QByteArray pdf = genererFluxPdfBytesV2(a);
    ASSERT_FALSE(pdf.isEmpty());
    const QString chemin = pdf_outils::sauver(pdf, QStringLiteral("flux_produits_trois_pages"));
    // Keeps an image of page two, the one where the split category resumes, for inspection by eye.
    pdf_outils::rendre(chemin, 2, 100).save(pdf_outils::dossier() + QStringLiteral("/flux_produits_page2.png"));
    const pdf_outils::Infos infos = pdf_outils::infos(chemin);
    EXPECT_EQ(infos.pages, 3);
    EXPECT_LT(infos.largeur, infos.hauteur);

    const QString p1 = page(chemin, 1), p2 = page(chemin, 2), p3 = page(chemin, 3);
    EXPECT_TRUE(p1.contains(QStringLiteral("FLUX PRODUITS")));
    EXPECT_TRUE(p1.contains(QStringLiteral("Du 01/03/2026 au 31/03/2026")));
    EXPECT_TRUE(p1.contains(QStringLiteral("Bières locales"))); // line break printed as a space
    EXPECT_TRUE(p1.contains(QStringLiteral("Page 1 / 3")));
    EXPECT_FALSE(p1.contains(QStringLiteral("(Suite)")));
    EXPECT_TRUE(p2.contains(QStringLiteral("(Suite)")));
    // Exactly once, because only the beers are carried over from page one; the wines start on this
    // page.
    EXPECT_EQ(p2.count(QStringLiteral("(rappel)")), 1);
    EXPECT_TRUE(p2.contains(QStringLiteral("Édité le : 02/04/2026 10:15")));
    EXPECT_FALSE(p2.contains(QStringLiteral("FLUX PRODUITS")));
    EXPECT_FALSE(p2.contains(QStringLiteral("TOTAL GÉNÉRAL")));
    EXPECT_TRUE(p3.contains(QStringLiteral("TOTAL GÉNÉRAL")));
    EXPECT_TRUE(p3.contains(QStringLiteral("VENTES"))); // the header block again
    // "Vin 21" is the last row, so its absence shows that no product row followed the total onto
    // this page.
    EXPECT_FALSE(p3.contains(QStringLiteral("Vin 21")));
    EXPECT_TRUE(p3.contains(QStringLiteral("Page 3 / 3")));
    // 40 × 1,200 + 22 × 5,000.
    EXPECT_TRUE(QString(p3).replace(QChar(0xA0), QLatin1Char(' ')).contains(QStringLiteral("158 000")));
}

TEST(FluxProduitsPdf, ParCategorieEtCellulesVides)
{
    // Category mode on A5: one row per category with its totals; a product sold only at 0
    // leaves the total's rate at "-".
    FluxPdfArgs a = args(true, true, false, {QStringLiteral("produit")}, QStringLiteral("A5"));
    // The product has no sale and no reception, only 2 defective units, so the category total sold
    // is 0 and its defective value is 2 x 1000.
    a.categories = {categorie(QStringLiteral("Sodas"), {produit(1, QStringLiteral("Coca"), {}, {}, 2)})};
    const QString chemin = pdf_outils::sauver(genererFluxPdfBytesV2(a), QStringLiteral("flux_produits_categories_a5"));
    const pdf_outils::Infos infos = pdf_outils::infos(chemin);
    EXPECT_EQ(infos.pages, 1);
    EXPECT_NEAR(infos.largeur, 419.53, 1);
    const QString t = page(chemin, 1);
    EXPECT_TRUE(t.contains(QStringLiteral("Sodas")));
    EXPECT_TRUE(QString(t).replace(QChar(0xA0), QLatin1Char(' ')).contains(QStringLiteral("2 000"))); // defective value
    // With the product column hidden, its name must not reach the page, even though its figures
    // are counted in the category.
    EXPECT_FALSE(t.contains(QStringLiteral("Coca")));
    EXPECT_TRUE(t.contains(QStringLiteral("TOTAL GÉNÉRAL")));
    // Nothing was sold, so there is no base for a rate, and a percent sign anywhere on the page
    // would mean that one was printed.
    EXPECT_FALSE(t.contains(QStringLiteral("%")));
}

} // namespace
