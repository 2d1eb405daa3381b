/*
 * Builds inventory reports and correction lists from small records made in memory, then checks the
 * finished PDFs from the outside: page size, page count and printed text. The document functions
 * turn the records into PDF bytes, and lire() saves those bytes and reads them back with the PDF
 * tools. Since the text comes back with its spacing collapsed, an expected string is a table row
 * with one space between its cells. The page plan, the summary line and the file name are also
 * checked directly, without a PDF.
 */
#include "documents/inventaire_corrections_pdf.h"
#include "documents/inventaire_rapport_pdf.h"

#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

// The product id repeats the line id, so two inventories that use the same id hold the same
// product and can be paired in the combined report. An empty count stands for a line that was not
// counted, and a price left at 0 prints as a dash.
StockInventaireLigne ligne(int id, const QString& nom, double theorique, std::optional<double> compte, double prix = 0)
{
    StockInventaireLigne l;
    l.id = id;
    l.produit_id = id;
    l.produit_nom = nom;
    l.stock_theorique = theorique;
    l.stock_reel = compte;
    l.prix_achat_moyen = prix;
    return l;
}

StockInventaire inventaire(int id, const QString& origine, QList<StockInventaireLigne> lignes)
{
    StockInventaire i;
    i.id = id;
    i.statut = QStringLiteral("cloture");
    i.origine_stock = origine;
    i.date_debut = QStringLiteral("2024-05-03");
    i.cloture_at = QStringLiteral("2024-05-04 18:30:00");
    i.created_by_nom = QStringLiteral("Awa Diop");
    i.lignes = std::move(lignes);
    return i;
}

ConfigCave format(const QString& f)
{
    ConfigCave c = ConfigCave::vide();
    c.formatFacture = f;
    return c;
}

struct Rendu {
    pdf_outils::Infos infos;
    QStringList pages;
    QString texte;
};

// A wrong header is reported but does not stop the reading. The list has one entry for each page
// that infos() found, so a test has to assert the page count before it indexes pages.
Rendu lire(const QByteArray& pdf, const QString& nom)
{
    EXPECT_TRUE(pdf.startsWith("%PDF")) << nom.toStdString();
    const QString chemin = pdf_outils::sauver(pdf, nom);
    pdf_outils::rendre(chemin); // keeps a PNG of the first page beside the PDF
    Rendu r;
    r.infos = pdf_outils::infos(chemin);
    r.texte = pdf_outils::texte(chemin);
    for (int n = 1; n <= r.infos.pages; ++n) {
        const QString page = pdf_outils::lancer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                 QString::number(n), QStringLiteral("-l"), QString::number(n), chemin,
                                                 QStringLiteral("-")});
        QStringList lignes;
        // Each line is cleaned by itself, because simplified() on the whole page would turn its
        // line breaks into spaces. It shrinks the column padding left by -layout to one space, so
        // a row reads like "Eau 6 — — 12 12 +0".
        for (QString l : page.split(QLatin1Char('\n'))) lignes << l.replace(QChar(0x00A0), QLatin1Char(' ')).simplified();
        r.pages << lignes.join(QLatin1Char('\n'));
    }
    return r;
}

bool portrait(const pdf_outils::Infos& i, double l, double h) { return std::abs(i.largeur - l) < 1 && std::abs(i.hauteur - h) < 1; }

} // namespace

// A5 is expected wider than high for both reports, whereas A4 stands upright for the simple report
// and lies on its side for the combined one. The format must match exactly: "a5" in lower case
// gets the A4 page.
TEST(RapportInventaire, FormatsDePage)
{
    const StockInventaire b = inventaire(5, QStringLiteral("boutique"), {ligne(1, QStringLiteral("Bière"), 10, 9, 500)});
    const StockInventaire m = inventaire(6, QStringLiteral("magasin"), {ligne(1, QStringLiteral("Bière"), 4, 4, 500)});
    const struct {
        QString format;
        bool combine;
        double largeur, hauteur;
    } cas[] = {{QStringLiteral("A4"), false, 595.28, 841.89}, {QStringLiteral("A4"), true, 841.89, 595.28},
               {QStringLiteral("A5"), false, 595.28, 419.53}, {QStringLiteral("A5"), true, 595.28, 419.53},
               {QStringLiteral("a5"), false, 595.28, 841.89}, {QString(), true, 841.89, 595.28}};
    for (const auto& c : cas) {
        const QByteArray pdf = c.combine ? buildInventairePdfCombine(b, m, format(c.format)) : buildInventairePdf(b, format(c.format));
        const Rendu r = lire(pdf, QStringLiteral("inventaire_format_%1_%2").arg(c.format.isEmpty() ? QStringLiteral("vide") : c.format).arg(c.combine));
        EXPECT_TRUE(portrait(r.infos, c.largeur, c.hauteur))
            << c.format.toStdString() << c.combine << " " << r.infos.largeur << "x" << r.infos.hauteur;
    }
}

TEST(RapportInventaire, RapportSimpleSurTroisPagesEtResume)
{
    QList<StockInventaireLigne> lignes;
    // 90 lines: shortages on every counted line, one without price, one equal.
    for (int i = 0; i < 90; ++i)
        lignes << ligne(i + 1, QStringLiteral("Produit %1").arg(i + 1, 3, 10, QLatin1Char('0')), 10, i < 60 ? std::optional<double>(8) : std::nullopt,
                        i == 0 ? 0 : 250);
    // The count goes from 8 to 10, the stock on record, so this line still counts as entered but
    // no longer as a gap: 60 entered, 59 gaps.
    lignes[1].stock_reel = 10; // counted, equal
    StockInventaire inv = inventaire(12, QStringLiteral("magasin"), lignes);
    inv.notes = QStringLiteral("Comptage du soir");
    const Rendu r = lire(buildInventairePdf(inv, format(QStringLiteral("A4"))), QStringLiteral("inventaire_simple"));
    ASSERT_EQ(r.infos.pages, 3);
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Rapport d'inventaire N°12 — Magasin")));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Début : 03/05/2024 00:00 · Clôturé : 04/05/2024 18:30 · Par : Awa Diop")));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Note : Comptage du soir")));
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(r.pages[p].contains(QStringLiteral("Prix unit.")) && r.pages[p].contains(QStringLiteral("Écart montant")))
            << "page " << p + 1;
        EXPECT_TRUE(r.pages[p].contains(QStringLiteral("Page %1/3").arg(p + 1))) << "page " << p + 1;
    }
    // Line 1 has no price: "—" in its price, value and value gap; line 2 equal: "+0" twice.
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Produit 001 unité — — 8 -2 —")));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Produit 002 unité 250 2 500 10 +0 +0")));
    // 89 priced lines × 10 × 250; 58 counted priced lines 2 short × 250.
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Articles : 90 · Saisis : 60 · Écarts : 59 · Val. stock sys. : 222 500 FCFA · "
                                                "Impact écarts : -29 000 FCFA")))
        << r.pages.last().toStdString();
}

// The stock value takes in lines that were not counted: 5 × 100 + 2 × 80 = 660. The second line
// has no count, so it adds neither to the entered lines nor to the gaps.
TEST(RapportInventaire, ImpactNulEtNotesVides)
{
    const StockInventaire inv =
        inventaire(3, QStringLiteral("boutique"), {ligne(1, QStringLiteral("Eau"), 5, 5, 100), ligne(2, QStringLiteral("Jus"), 2, std::nullopt, 80)});
    // The raw summary has two spaces on either side of each dot; the checks on PDF text show one,
    // as the spacing is collapsed there.
    EXPECT_EQ(resumeRapportInventaire(inv),
              QStringLiteral("Articles : 2  ·  Saisis : 1  ·  Écarts : 0  ·  Val. stock sys. : 660 FCFA  ·  Impact écarts : +0 FCFA"));
    const Rendu r = lire(buildInventairePdf(inv, format(QStringLiteral("A4"))), QStringLiteral("inventaire_impact_nul"));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Impact écarts : +0 FCFA")));
    EXPECT_FALSE(r.texte.contains(QStringLiteral("Note :")));
    EXPECT_EQ(nomFichierRapportInventaire(inv), QStringLiteral("inventaire_3_2024-05-03.pdf"));
    // The file name needs a start date of the form 2024-05-03. With month and day not padded it
    // comes back empty, and callers have to expect that.
    StockInventaire court = inv;
    court.date_debut = QStringLiteral("2024-5-3");
    EXPECT_TRUE(nomFichierRapportInventaire(court).isEmpty());
}

// The report is numbered after the shop's inventory, 20 and not 21, and leaves out the author even
// though both records carry one. Water has no count in the shop, so its count and gap there are
// dashes while the warehouse side is still worked out; beer in the warehouse gives 25.5 - 24 =
// +1.50.
TEST(RapportInventaire, RapportCombineParProduitPresentDesDeuxCotes)
{
    const StockInventaire b = inventaire(
        20, QStringLiteral("boutique"),
        {ligne(1, QStringLiteral("Bière"), 10, 9), ligne(2, QStringLiteral("Seulement boutique"), 3, 3), ligne(3, QStringLiteral("Eau"), 6, std::nullopt)});
    StockInventaire m = inventaire(21, QStringLiteral("magasin"), {ligne(1, QStringLiteral("Bière"), 24, 25.5), ligne(3, QStringLiteral("Eau"), 12, 12)});
    m.cloture_at = QStringLiteral("2024-05-04 18:30:00");
    const Rendu r = lire(buildInventairePdfCombine(b, m, format(QStringLiteral("A4"))), QStringLiteral("inventaire_combine"));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Rapport d'inventaire N°20 — Boutique + Magasin")));
    EXPECT_FALSE(r.texte.contains(QStringLiteral("Par :")));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Bière 10 9 -1 24 25.50 +1.50")));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Eau 6 — — 12 12 +0")));
    EXPECT_FALSE(r.texte.contains(QStringLiteral("Seulement boutique")));
    // The product left out still counts among the shop's counted lines.
    EXPECT_TRUE(r.texte.contains(QStringLiteral("Articles : 2 · Saisis Boutique : 2 · Saisis Magasin : 2")));
}

// The grand total needs a row of its own, so the last page takes one line less than it has room
// for. On A4, 31 lines fit on one page, while 32 fill it and send the total to a second. In the
// same way 32 + 33 = 65 lines take three pages, as do 13 + 14 = 27 on A5.
TEST(CorrectionsPdf, LignesParPage)
{
    const struct {
        bool a5;
        int lignes, pages;
    } cas[] = {{false, 0, 1}, {false, 31, 1}, {false, 32, 2}, {false, 33, 2}, {false, 65, 3}, {false, 66, 3},
               {true, 12, 1},  {true, 13, 2},  {true, 14, 2},  {true, 27, 3}};
    EXPECT_EQ(planCorrectionsPdf(false, 0).lignesPremierePage, 32);
    EXPECT_EQ(planCorrectionsPdf(false, 0).lignesPageSuivante, 33);
    EXPECT_EQ(planCorrectionsPdf(true, 0).lignesPremierePage, 13);
    EXPECT_EQ(planCorrectionsPdf(true, 0).lignesPageSuivante, 14);
    for (const auto& c : cas) EXPECT_EQ(planCorrectionsPdf(c.a5, c.lignes).pages, c.pages) << c.a5 << " " << c.lignes;
    // Pages and ranks count from 0: of 33 lines, index 31 is the last on the first page and index
    // 32 opens the second at rank 0.
    const PlanCorrectionsPdf p = planCorrectionsPdf(false, 33);
    EXPECT_EQ(p.pageDeLigne[31], 0);
    EXPECT_EQ(p.pageDeLigne[32], 1);
    EXPECT_EQ(p.rangDeLigne[32], 0);
}

namespace {

// All n products get the same quantities, so they add n × (exces - manque) × prix to the net
// value: 20 products with 2 over at 500 give +20 000, and 20 with 1.5 short at 1000 give -30 000.
CorrectionCategorie categorie(const QString& nom, int n, double manque, double exces, double prix)
{
    CorrectionCategorie c;
    c.categorie = nom;
    for (int i = 0; i < n; ++i) {
        CorrectionProduit p;
        // Padding to two digits keeps one name from being found inside another, as "Eaux 1" would
        // be in "Eaux 10".
        p.nom = QStringLiteral("%1 %2").arg(nom).arg(i + 1, 2, 10, QLatin1Char('0'));
        p.qteManquante = manque;
        p.valeurManquante = manque * prix;
        p.qteExcedent = exces;
        p.valeurExcedent = exces * prix;
        c.produits << p;
        c.valeurNette += p.valeurExcedent - p.valeurManquante;
    }
    return c;
}

CorrectionsPdfArgs args(QList<CorrectionCategorie> categories, const QString& formatFacture = QStringLiteral("A4"))
{
    CorrectionsPdfArgs a;
    a.config = format(formatFacture);
    a.config.nom = QStringLiteral("Cave du Port");
    a.config.adresse = QStringLiteral("Rue 12\nDakar");
    a.categories = std::move(categories);
    a.debut = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
    a.fin = QDateTime(QDate(2024, 5, 31), QTime(9, 0));
    return a;
}

} // namespace

TEST(CorrectionsPdf, CategorieSurDeuxPagesSuiteRappelEtTotal)
{
    // 20 + 20 lines: the second category runs from page 1 onto page 2 and is negative.
    QList<CorrectionCategorie> cats{categorie(QStringLiteral("Bières"), 20, 0, 2, 500), categorie(QStringLiteral("Vins"), 20, 1.5, 0, 1000)};
    // A line break inside a product name must come out as a space, so that the name stays on its
    // row.
    cats[0].produits[0].nom = QStringLiteral("Bière\nblonde");
    const Rendu r = lire(genererCorrectionsPdfBytesV2(args(cats)), QStringLiteral("corrections_deux_pages"));
    ASSERT_EQ(r.infos.pages, 2);
    EXPECT_TRUE(portrait(r.infos, 595.28, 841.89));
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("CORRECTIONS D'INVENTAIRE")));
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("Du 01/05/2024 au 31/05/2024")));
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("Bière blonde")));
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("+20 000")));
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("Page 1 / 2")));
    EXPECT_FALSE(r.pages[0].contains(QStringLiteral("TOTAL GÉNÉRAL")));
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("Édité le :")));
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("(Suite)")));
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("(rappel)")));
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("-30 000")));
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("Page 2 / 2")));
    // Sums: 30 short (30 000), 40 over (20 000), net -10 000.
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("TOTAL GÉNÉRAL 30 30 000 40 20 000 -10 000"))) << r.pages[1].toStdString();
}

// 32 products fill the first A4 page exactly, so the second holds the total without any product
// row. At a price of 0 the 32 missing units still print, the zero value and both surplus cells
// become dashes, and the net value shows as +0.
TEST(CorrectionsPdf, PagePleineSuivieDuTotalSeulEtA5)
{
    const Rendu plein = lire(genererCorrectionsPdfBytesV2(args({categorie(QStringLiteral("Eaux"), 32, 1, 0, 0)})),
                             QStringLiteral("corrections_page_pleine"));
    ASSERT_EQ(plein.infos.pages, 2);
    EXPECT_FALSE(plein.pages[1].contains(QStringLiteral("Eaux 01")));
    EXPECT_TRUE(plein.pages[1].contains(QStringLiteral("TOTAL GÉNÉRAL 32 - - - +0")));
    EXPECT_TRUE(plein.pages[1].contains(QStringLiteral("Total catégorie")));

    const Rendu a5 = lire(genererCorrectionsPdfBytesV2(args({categorie(QStringLiteral("Eaux"), 14, 0, 1, 100)}, QStringLiteral("A5"))),
                          QStringLiteral("corrections_a5"));
    EXPECT_EQ(a5.infos.pages, 2);
    EXPECT_TRUE(portrait(a5.infos, 595.28, 419.53));
}
