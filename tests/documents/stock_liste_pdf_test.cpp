/*
 * Checks the stock list PDF at two levels: the functions that plan pages, choose columns and
 * format margin rates are called directly, then whole documents are generated and read back as
 * text and page data. The hidden columns decide the layout: hiding the category gives a flat list,
 * hiding the designation gives one row per category, and hiding neither groups products under
 * their category. `produit` and `serie` build the input, and `rendre` turns it into a saved PDF
 * with its text, which the document tests then search.
 */
#include "documents/stock_liste_pdf.h"

#include "core/utils/formatters.h"

#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

// Purchase price comes before sale price, and the warehouse stock is last because few cases need
// it. The shop and warehouse quantities are separate fields that the document adds together.
StockProduit produit(const QString& nom, const QString& categorie, double boutique, double pa, double pv,
                     double magasin = 0)
{
    StockProduit p;
    p.nom = nom;
    p.categorie = categorie;
    p.stock_actuel = boutique;
    p.stock_magasin = magasin;
    p.prix_achat = pa;
    p.pv_standard = pv;
    return p;
}

QList<StockProduit> serie(int n, const QString& categorie = QStringLiteral("Bières"))
{
    QList<StockProduit> l;
    // The number is padded to three digits, so alphabetical order equals numeric order ("Produit
    // 002" before "Produit 010") and the prefix "Produit 0" matches each name of a series shorter
    // than 100.
    for (int i = 0; i < n; ++i) l << produit(QStringLiteral("Produit %1").arg(i + 1, 3, 10, QLatin1Char('0')), categorie, 2, 400, 500);
    return l;
}

struct Rendu {
    QString chemin;
    pdf_outils::Infos infos;
    QString texte;
};

// Generates once and keeps the path with the extracted data, so a test can still read a single
// page or render it.
Rendu rendre(const StockPdfArgs& args, const QString& nom)
{
    const QByteArray pdf = genererStockPdfBytesV2(args);
    // A non-fatal check, since the fatal ASSERT macros can only be used in functions returning
    // void.
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    Rendu r;
    r.chemin = pdf_outils::sauver(pdf, nom);
    r.infos = pdf_outils::infos(r.chemin);
    r.texte = pdf_outils::texte(r.chemin);
    return r;
}

TEST(StockListePdf, LignesParPage)
{
    // First page by the number of identity lines, A4 then A5; later pages 34 and 23.
    EXPECT_EQ(planStockPdf(false, 0, 0).lignesPremierePage, 30);
    EXPECT_EQ(planStockPdf(false, 1, 0).lignesPremierePage, 30);
    EXPECT_EQ(planStockPdf(false, 2, 0).lignesPremierePage, 29);
    EXPECT_EQ(planStockPdf(false, 3, 0).lignesPremierePage, 28);
    EXPECT_EQ(planStockPdf(false, 0, 0).lignesPageSuivante, 34);
    EXPECT_EQ(planStockPdf(true, 0, 0).lignesPremierePage, 19);
    EXPECT_EQ(planStockPdf(true, 2, 0).lignesPremierePage, 18);
    EXPECT_EQ(planStockPdf(true, 3, 0).lignesPremierePage, 17);
    EXPECT_EQ(planStockPdf(true, 0, 0).lignesPageSuivante, 23);
    struct Cas {
        bool a5;
        int lignes;
        int pages;
        // Rows placed on the page that carries the summary; 0 means the summary stands there
        // without any product row.
        int surDerniere;
    };
    // The summary needs room below the last row. An A4 first page holds 30 rows, but just 26
    // together with the summary, so the 27th pushes the summary to page 2 while the 27 rows stay
    // on page 1. With 31 rows, one follows it there. On A5 the same limits are 19 and 16.
    for (const Cas& c : std::vector<Cas>{{false, 26, 1, 26}, {false, 27, 2, 0}, {false, 30, 2, 0}, {false, 31, 2, 1},
                                         {true, 16, 1, 16}, {true, 17, 2, 0}}) {
        const PlanStockPdf plan = planStockPdf(c.a5, 0, c.lignes);
        EXPECT_EQ(plan.pages, c.pages) << c.lignes;
        EXPECT_EQ(plan.lignesPageResume, c.surDerniere) << c.lignes;
    }
}

TEST(StockListePdf, ColonnesSelonLeMode)
{
    // Reduces the columns to their keys, so that one comparison checks both which columns remain
    // and their order.
    auto cles = [](const QStringList& masquees, bool magasin) {
        QStringList c;
        for (const ColonneStockPdf& col : colonnesStockPdf(masquees, magasin)) c << col.cle;
        return c;
    };
    // The two category totals are present only while the category column is. Hiding that column,
    // as in the next case, drops them too, and an active warehouse adds "mag" and "stock_total"
    // after "bout".
    EXPECT_EQ(cles({}, false), (QStringList{"categorie", "designation", "qte_colis", "conditionnement", "bout", "pa", "pv",
                                            "valo_pa", "valo_pv", "mt_total_pa_cat", "mt_total_pv_cat", "marge", "taux_marge"}));
    EXPECT_EQ(cles({"categorie"}, true), (QStringList{"designation", "qte_colis", "conditionnement", "bout", "mag",
                                                      "stock_total", "pa", "pv", "valo_pa", "valo_pv", "marge", "taux_marge"}));
    // Per category: the product columns go whatever their keys say; "Stock T." stays.
    EXPECT_EQ(cles({"designation"}, false),
              (QStringList{"categorie", "stock_total", "valo_pa", "valo_pv", "marge", "taux_marge"}));
    // Index 4 is "bout", whose heading is plain "Stock" when there is no warehouse to tell it
    // apart from.
    EXPECT_EQ(colonnesStockPdf({}, false).at(4).entete, "Stock");
    EXPECT_DOUBLE_EQ(colonnesStockPdf({}, false).at(4).poids, 0.08);
}

TEST(StockListePdf, PagesDuModePlat)
{
    StockPdfArgs a;
    a.config = ConfigCave::vide();
    // With no shop name the heading prints a fixed fallback, which the loop looks for.
    a.config.nom.clear();
    a.colonnesMasquees = {"categorie"};
    a.libelleFiltre = "Tous les produits";
    struct Cas {
        int produits;
        int pages;
    };
    // Same thresholds as the plan, this time on real pages: 26 rows share page 1 with the summary,
    // while 27 to 31 need a second page.
    for (const Cas& c : std::vector<Cas>{{26, 1}, {27, 2}, {30, 2}, {31, 2}}) {
        a.produits = serie(c.produits);
        const Rendu r = rendre(a, QStringLiteral("stock_plat_%1").arg(c.produits));
        EXPECT_EQ(r.infos.pages, c.pages) << c.produits;
        EXPECT_TRUE(r.texte.contains(QStringLiteral("Page 1/%1").arg(c.pages))) << c.produits;
        EXPECT_TRUE(r.texte.contains("TARMELON"));
        EXPECT_TRUE(r.texte.contains(QStringLiteral("%1 produit(s)").arg(c.produits)));
    }
    a.produits = serie(27);
    const Rendu r = rendre(a, "stock_plat_27");
    // `-f 2 -l 2` limits the extraction to page 2 and the final `-` sends the text to standard
    // output.
    const QString page2 = pdf_outils::lancer("pdftotext", {"-f", "2", "-l", "2", r.chemin, "-"});
    EXPECT_FALSE(page2.contains("Produit 0")); // page 2 holds the head row and the summary only
    EXPECT_TRUE(page2.contains("Désignation"));
    EXPECT_TRUE(page2.contains("Valeur totale du stock au PA"));
    EXPECT_NEAR(r.infos.largeur, 595.28, 1);
}

TEST(StockListePdf, GroupesSurDeuxPagesEtResume)
{
    StockPdfArgs a;
    a.config = ConfigCave::vide();
    a.config.nom = "Cave du Port";
    a.config.adresse = "Rue 12";
    a.config.ville = "Cotonou";
    a.libelleFiltre = "Catégorie : Bières | Recherche : \"pro\" | Alertes seules";
    // 41 products in two categories, one of them empty. The larger category cannot fit on one
    // page, which is what brings out the continuation marks checked below.
    a.produits = serie(40) + QList<StockProduit>{produit("Sans catégorie", "", 1, 100, 125)};
    const Rendu r = rendre(a, "stock_groupe");
    EXPECT_EQ(r.infos.pages, 2);
    // The shop name is printed in capitals, and the address and town are joined by a dash.
    EXPECT_TRUE(r.texte.contains("CAVE DU PORT"));
    EXPECT_TRUE(r.texte.contains("Rue 12 - Cotonou"));
    EXPECT_TRUE(r.texte.contains("Catégorie : Bières | Recherche : \"pro\" | Alertes seules"));
    EXPECT_TRUE(r.texte.contains("(Suite)"));
    EXPECT_TRUE(r.texte.contains("(rappel)"));
    EXPECT_TRUE(r.texte.contains("Page 2/2"));
    // "—" (the empty category) sorts first; a quarter of the price as margin reads 25.0 %.
    EXPECT_LT(r.texte.indexOf("Sans catégorie"), r.texte.indexOf("Produit 001"));
    EXPECT_TRUE(r.texte.contains("25.0 %"));
    // 40 × 2 × 400 + 100 at purchase price, 40 × 2 × 500 + 125 at sale price.
    EXPECT_TRUE(r.texte.contains("Valeur totale du stock au PA : 32 100 FCFA"));
    EXPECT_TRUE(r.texte.contains("Valeur totale du stock au PV : 40 125 FCFA"));
    // The margin is 40 125 - 32 100 = 8 025, and the rate is taken over the purchase value: 8 025
    // / 32 100 = 25.0 %.
    EXPECT_TRUE(r.texte.contains("Marge bénéficiaire : 8 025 FCFA (25.0 %)"));
    const QImage image = pdf_outils::rendre(r.chemin, 2, 72);
    EXPECT_FALSE(image.isNull());
}

TEST(StockListePdf, ParCategorieEnA5AvecMagasin)
{
    StockPdfArgs a;
    a.config = ConfigCave::vide();
    // The invoice format of the shop also sets the paper of this list: A5 is about 419.5 pt wide,
    // against 595.28 for A4.
    a.config.formatFacture = "A5";
    a.magasinActif = true;
    a.colonnesMasquees = {"designation"};
    a.produits = {produit("Castel", "Bières", 2, 400, 500, 3), produit("Flag", "Bières", -1, 400, 500),
                  produit("Youki", "Sodas", 4, 0, 300)};
    const Rendu r = rendre(a, "stock_par_categorie_a5");
    EXPECT_NEAR(r.infos.largeur, 419.5, 1);
    EXPECT_EQ(r.infos.pages, 1);
    // One line per category; the negative stock lowers the values: (2 + 3 − 1) × 400.
    EXPECT_TRUE(r.texte.contains("Bières"));
    EXPECT_TRUE(r.texte.contains("1 600"));
    EXPECT_FALSE(r.texte.contains("Castel"));
    // The count is of products, not of printed rows: three products make two category rows here.
    EXPECT_TRUE(r.texte.contains("3 produit(s)"));
    EXPECT_TRUE(r.texte.contains("—")); // Youki's category bought at 0: no rate
}

// The margin rates print as the documents write percentages (`Formatters::pourcentageFixe`):
// 667 over 2000 is 33.35 %, held a hair below it in binary, and reads 33.4 %, where a rounding
// of the binary value by hand read 33.3 %. The same in the summary's rate.
TEST(StockListePdf, TauxDeMargeCommeLesPourcentages)
{
    struct Cas {
        double pa, pv;
        const char* attendu;
    };
    // The cases cover a half rounded up (255 / 400 = 63.75 gives 63.8), the same half below zero,
    // which rounds away from zero to -63.8, a whole rate that keeps its decimal, and a purchase
    // price of 0, which has no rate and prints a dash.
    const Cas cas[] = {{2000, 2667, "33.4 %"}, {400, 655, "63.8 %"}, {400, 145, "-63.8 %"},
                       {800, 1000, "25.0 %"},  {0, 300, "—"}};
    StockPdfArgs a;
    a.config = ConfigCave::vide();
    a.colonnesMasquees = {"categorie"};
    int i = 0;
    for (const Cas& c : cas) {
        const double marge = c.pv - c.pa;
        EXPECT_EQ(tauxMargeStock(marge, c.pa), QString::fromUtf8(c.attendu)) << c.pa << " " << c.pv;
        // The comparison divides by the purchase price, so the zero case is left out of it.
        if (c.pa > 0) {
            EXPECT_EQ(tauxMargeStock(marge, c.pa), Formatters::pourcentageFixe(marge / c.pa * 100) + QStringLiteral(" %"));
        }
        a.produits << produit(QStringLiteral("Taux %1").arg(++i), "Bières", 1, c.pa, c.pv);
    }
    const Rendu r = rendre(a, "stock_taux_marge");
    for (const Cas& c : cas) EXPECT_TRUE(r.texte.contains(QString::fromUtf8(c.attendu))) << c.attendu;
    EXPECT_FALSE(r.texte.contains("33.3 %"));

    // A single product, so that the summary's rate is its own 667 / 2000. The document above sums
    // five products, 1 167 over 3 600 or about 32.4 %, and would not show this rounding.
    a.produits = {produit("Seul", "Bières", 1, 2000, 2667)};
    EXPECT_TRUE(rendre(a, "stock_taux_resume").texte.contains("Marge bénéficiaire : 667 FCFA (33.4 %)"));
}

} // namespace
