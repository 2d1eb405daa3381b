/*
 * Checks the sales invoice PDF: page format, margins, header, rows, totals, payment lines, page
 * breaks and logo. Each test starts from factureTest(), changes the fields it is about, and passes
 * the sale to facture(), which generates and saves the PDF and returns its path. The file is then
 * read back as text, as words with their positions, or as an image. Totals and payments are set
 * directly in the sale data, so a test may change them without making the rows agree.
 */
#include "documents/recu_vente_pdf.h"
#include "documents/tickets_support.h"
#include "support/pdf_outils.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace DocumentsPdf;

namespace {

// Sets the fields these tests depend on over the shared sample sale. The logo is off by default,
// so only the logo test draws one.
RecuVenteData factureTest(const QString& format = QStringLiteral("A4"))
{
    RecuVenteData d = venteTest();
    d.config.formatFacture = format;
    d.config.logoSurPdf = false;
    d.config.enteteFacture = QStringLiteral("Vins, bières et boissons fraîches");
    d.config.ville = QStringLiteral("Cotonou");
    d.config.mobile1 = QStringLiteral("97 00 00 09");
    return d;
}

QString facture(const RecuVenteData& d, const QString& nom) { return pdf_outils::sauver(genererRecuPdf(d), nom); }

// Text of page n alone, counted from 1. Non-breaking spaces, as may stand between thousands,
// become plain ones and runs of blanks shrink to one, so expected strings can be typed normally.
// Lines stay separate.
QString page(const QString& chemin, int n)
{
    QString t = pdf_outils::lancer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                                 QString::number(n), QStringLiteral("-l"),
                                                                 QString::number(n), chemin, QStringLiteral("-")});
    t.replace(QChar(0x00A0), QLatin1Char(' '));
    QStringList lignes;
    for (const QString& l : t.split(QLatin1Char('\n'))) lignes << l.simplified();
    return lignes.join(QLatin1Char('\n'));
}

// Builds the image in memory, so the logo test needs no file on disk. The buffer writes straight
// into octets, which is declared first and so outlives it.
QByteArray pngRouge(int cote)
{
    QImage i(cote, cote, QImage::Format_RGB32);
    i.fill(Qt::red);
    QByteArray octets;
    QBuffer b(&octets);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "PNG");
    return octets;
}

} // namespace

TEST(FacturePdf, FormatDePageMargesEtPolices)
{
    // Only the exact text "A5" selects the small page with its 16 pt title. Lower case "a5", an
    // empty format and an unknown one all fall back to A4 and 20 pt.
    const struct {
        QString format;
        double largeur, hauteur, titre;
    } cas[] = {{"A5", 419.53, 595.28, 16}, {"A4", 595.28, 841.89, 20}, {"", 595.28, 841.89, 20},
               {"a5", 595.28, 841.89, 20}, {"Lettre", 595.28, 841.89, 20}};
    double hauteurTitreA4 = 0, hauteurTitreA5 = 0;
    for (const auto& c : cas) {
        const QString chemin = facture(factureTest(c.format), QStringLiteral("facture_format_") + c.format);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1) << c.format.toStdString();
        EXPECT_NEAR(i.largeur, c.largeur, 0.01) << c.format.toStdString();
        EXPECT_NEAR(i.hauteur, c.hauteur, 0.01) << c.format.toStdString();
        const auto m = pdf_outils::mots(chemin);
        const auto* nom = pdf_outils::trouver(m, QStringLiteral("CAVE"));
        const auto* facture = pdf_outils::trouver(m, QStringLiteral("Facture"));
        const auto* boisson = pdf_outils::trouver(m, QStringLiteral("Boisson"));
        const auto* signataire = pdf_outils::trouver(m, QStringLiteral("Awa"));
        // All four pointers are read just below, so a missing word has to end the test here.
        ASSERT_TRUE(nom && facture && boisson && signataire) << c.format.toStdString();
        (c.titre == 16 ? hauteurTitreA5 : hauteurTitreA4) = nom->yMax - nom->yMin;
        // 20 pt margins: the first line at the top, the numbers at the left, the table's
        // cells 4 pt of padding further, the signature at the foot.
        EXPECT_NEAR(nom->yMin, 20, 1.5) << c.format.toStdString();
        EXPECT_NEAR(facture->xMin, 20, 0.8) << c.format.toStdString();
        EXPECT_NEAR(boisson->xMin, 24, 0.8) << c.format.toStdString();
        EXPECT_NEAR(c.hauteur - signataire->yMax, 20, 4) << c.format.toStdString();
        EXPECT_TRUE(pdf_outils::policesIncorporees(chemin)) << c.format.toStdString();
    }
    // Compares the heights of the same word in both formats: 16 / 20 = 0.8, within 0.03. The ratio
    // avoids relying on the font's own box height, which is not equal to its point size.
    EXPECT_NEAR(hauteurTitreA5 / hauteurTitreA4, 16.0 / 20, 0.03);
    for (const char* f : {"A4", "A5"})
        pdf_outils::rendre(pdf_outils::dossier() + QStringLiteral("/facture_format_") + f + QStringLiteral(".pdf"), 1,
                           100);
}

TEST(FacturePdf, EnTeteInformationsEtLignes)
{
    RecuVenteData d = factureTest();
    // The invoice is expected to print FCFA whatever the configured currency, so XOF is set here
    // and must be absent from the text below.
    d.config.devise = QStringLiteral("XOF");
    const QString t = pdf_outils::texte(facture(d, QStringLiteral("facture_texte")));
    // The figures agree with each other: 3 x 500 + 2 x 4 800 = 11 100, and 15 000 - 11 100 = 3 900
    // given back. A sale by lot shows the price of the whole lot.
    for (const char* attendu :
         {"CAVE ÉTOILE", "Vins, bières et boissons fraîches", "Rue des Palmiers, Cotonou - Cotonou",
          "21 00 00 01 - 97 00 00 09", "Facture N° : 1042", "Date : 05/03/2026 09:07", "Client : Hélène Çà",
          "Contact : 97 11 22 33", "Boisson Quantité Conditionnement PVUTTC Montant",
          "Bière Flag 65cl 3 Unité 500,00 1 500,00", "Eau minérale 2 Lot 12 4 800,00 9 600,00",
          "Net à payer : 11 100 FCFA", "Mt Payé : 15 000 FCFA", "Mt Rendu : 3 900 FCFA", "Réglé par : Espèces 15 000",
          "La Caisse", "Awa"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu << "\n" << t.toStdString();
    // "Page " is listed because an invoice of one page carries no page number.
    for (const char* absent : {"97 00 00 02", "96 00 00 03", "XOF", "Solde compte", "Page "})
        EXPECT_FALSE(t.contains(QString::fromUtf8(absent))) << absent;

    // Without a client phone the "Contact" label goes too. With no cashier name, the configured
    // signatory signs in its place.
    d.clientTel.clear();
    d.caissier.clear();
    d.config.signataire = QStringLiteral("Le Gérant");
    // 24 units in lots of 12 print as 2 lots at 12 x 500 = 6 000, for 12 000. Only the rows change
    // here; the totals in d stay those of the sample sale, so they are not checked.
    d.lignes = {ligneTest(QStringLiteral("Casier Flag"), 24, 500, true, 12)};
    const QString sans = pdf_outils::texte(facture(d, QStringLiteral("facture_sans_contact")));
    EXPECT_FALSE(sans.contains(QStringLiteral("Contact")));
    EXPECT_TRUE(sans.contains(QStringLiteral("Casier Flag 2 Lot 12 6 000,00 12 000,00"))) << sans.toStdString();
    EXPECT_TRUE(sans.contains(QStringLiteral("Le Gérant")));
    d.config.signataire.clear();
    const QString anonyme = pdf_outils::texte(facture(d, QStringLiteral("facture_sans_signataire")));
    // With neither cashier nor signatory, nothing may follow the "La Caisse" caption, so it must
    // end the text.
    EXPECT_TRUE(anonyme.trimmed().endsWith(QStringLiteral("La Caisse"))) << anonyme.toStdString();
}

TEST(FacturePdf, TotauxEtReglementSelonLaVente)
{
    // Overrides the amounts only and leaves the sample rows alone, which is why the expected
    // totals below do not match those rows.
    const auto vente = [](double net, double remise, const QString& mode, double paye, double rendu, double vers,
                          bool passage, double especes, double mobile, double carte, double solde = 0) {
        RecuVenteData d = factureTest();
        d.netAPayer = net;
        d.remiseMontant = remise;
        d.modePaiement = mode;
        d.montantPaye = paye;
        d.montantRendu = rendu;
        d.versCompte = vers;
        d.clientPassage = passage;
        d.especes = especes;
        d.mobile = mobile;
        d.carte = carte;
        d.soldeUtilise = solde;
        return d;
    };
    // Total before discount is net plus discount: 4 500 + 500 = 5 000, so 10%; 2 000 + 1 000 = 3
    // 000, so 33.3%. On credit, the rest to pay stops at 0 when 9 000 is advanced on 8 000. The 2
    // 700 left from 10 000 on 7 300 shows as "Mt Rendu" when handed back, as "Vrst cpte" when put
    // on a client's account, and as "Avoir" for a passing client.
    const struct {
        const char* nom;
        RecuVenteData vente;
        QStringList presents, absents;
    } cas[] = {
        {"remise_10", vente(4500, 500, "cash", 4500, 0, 0, false, 4500, 0, 0),
         {"Total produits : 5 000 FCFA", "Remise (10%) : -500 FCFA", "Net à payer : 4 500 FCFA"}, {"Avance"}},
        {"remise_33_3", vente(2000, 1000, "cash", 2000, 0, 0, false, 2000, 0, 0), {"Remise (33.3%) : -1 000 FCFA"}, {}},
        {"sans_remise", vente(2000, 0, "cash", 2000, 0, 0, false, 2000, 0, 0), {}, {"Total produits", "Remise"}},
        {"credit_sans_avance", vente(8000, 0, "credit", 0, 0, 0, false, 0, 0, 0),
         {"Avance payée : 0 FCFA", "Reste à payer : 8 000 FCFA", "Réglé par : -"}, {"Mt Payé", "Mt Rendu"}},
        {"credit_avance", vente(8000, 0, "credit", 9000, 0, 0, false, 9000, 0, 0),
         {"Avance payée : 9 000 FCFA", "Reste à payer : 0 FCFA"}, {}},
        {"rendu", vente(7300, 0, "cash", 10000, 2700, 0, false, 10000, 0, 0), {"Mt Rendu : 2 700 FCFA"},
         {"Vrst cpte", "Avoir :"}},
        {"vers_compte", vente(7300, 0, "cash", 10000, 0, 2700, false, 10000, 0, 0),
         {"Mt Rendu : 0 FCFA", "Vrst cpte : 2 700 FCFA"}, {"Avoir :"}},
        {"avoir_passage", vente(7300, 0, "cash", 10000, 0, 2700, true, 10000, 0, 0), {"Avoir : 2 700 FCFA"},
         {"Vrst cpte"}},
        {"modes", vente(9000, 0, "cash", 9000, 0, 0, false, 4000, 3000, 2000),
         {"Réglé par : Espèces 4 000 + Mobile 3 000 + Carte 2 000"}, {}},
        {"mobile_seul", vente(9000, 0, "cash", 9000, 0, 0, false, 0, 9000, 0), {"Réglé par : Mobile 9 000"},
         {"Espèces"}},
        {"solde_compte", vente(9000, 0, "cash", 4000, 0, 0, false, 4000, 0, 0, 5000),
         {"Solde compte : -5 000 FCFA"}, {}},
    };
    for (const auto& c : cas) {
        const QString t = pdf_outils::texte(facture(c.vente, QStringLiteral("facture_") + c.nom));
        for (const QString& p : c.presents) EXPECT_TRUE(t.contains(p)) << c.nom << ": " << p.toStdString();
        // The absent texts matter as much as the present ones: a line that does not apply has to
        // vanish, not print at zero.
        for (const QString& a : c.absents) EXPECT_FALSE(t.contains(a)) << c.nom << ": " << a.toStdString();
    }
}

TEST(FacturePdf, CentVingtLignesSurPlusieursPagesSousLaLigneDeTete)
{
    RecuVenteData d = factureTest();
    d.lignes.clear();
    // The quantity equals the product number, so each row has a text of its own, such as "Produit7
    // 7 Unité".
    for (int i = 1; i <= 120; ++i) d.lignes.push_back(ligneTest(QStringLiteral("Produit%1").arg(i), i, 100));
    for (const QString& format : {QStringLiteral("A4"), QStringLiteral("A5")}) {
        d.config.formatFacture = format;
        const QString chemin = facture(d, QStringLiteral("facture_longue_") + format);
        const int pages = pdf_outils::infos(chemin).pages;
        // Three pages at least, so that there is a first, a middle and a last page to tell apart
        // below.
        ASSERT_GE(pages, 3) << format.toStdString();
        const QString tout = pdf_outils::texte(chemin);
        // Exactly one match per product shows that no row is lost or repeated at a page break. The
        // number stands twice in the pattern, so 1 cannot match the row of 11.
        for (int i = 1; i <= 120; ++i)
            EXPECT_EQ(tout.count(QRegularExpression(QStringLiteral("\\bProduit%1 %1 Unité").arg(i))), 1) << i;
        for (int n = 1; n <= pages; ++n) {
            const QString p = page(chemin, n);
            EXPECT_TRUE(p.contains(QStringLiteral("Boisson Quantité Conditionnement PVUTTC Montant"))) << n;
            EXPECT_TRUE(p.contains(QStringLiteral("Page %1/%2").arg(n).arg(pages))) << n;
            // Equality with the page test checks both sides: totals and signature on the last page
            // and on no other, the shop name on the first alone.
            EXPECT_EQ(p.contains(QStringLiteral("Net à payer")), n == pages) << n;
            EXPECT_EQ(p.contains(QStringLiteral("La Caisse")), n == pages) << n;
            EXPECT_EQ(p.contains(QStringLiteral("CAVE ÉTOILE")), n == 1) << n;
        }
        // On the last page the signature stands at the foot, above the page number.
        const auto m = pdf_outils::mots(chemin);
        // Keeps the last match in the document, which is the signature caption on the final page.
        const pdf_outils::Mot* caisse = nullptr;
        for (const auto& x : m)
            if (x.texte == QStringLiteral("Caisse")) caisse = &x;
        ASSERT_TRUE(caisse);
        // The caption must start in the bottom 110 pt, the 20 pt margin plus 90: below about 732
        // on A4 and 485 on A5.
        EXPECT_GT(caisse->yMin, pdf_outils::infos(chemin).hauteur - 20 - 90) << format.toStdString();
        pdf_outils::rendre(chemin, 1, 100);
        pdf_outils::rendre(chemin, pages, 100);
    }
}

TEST(FacturePdf, LogoSelonLeReglageDesDocuments)
{
    RecuVenteData d = factureTest();
    // The logo is stored in the configuration as Base64 text of the image file.
    d.config.logoData = QString::fromLatin1(pngRouge(50).toBase64());
    // Strong red with little green picks out the logo: white paper fails on green and black text
    // on red. The fixed coordinates suit the image rendre() gives with its default arguments;
    // another scale would move the box.
    const auto rouge = [](const QImage& i) {
        // The logo's box: 50 pt high under the top margin, at the left of the header.
        for (int x = 20; x < 120; ++x)
            for (int y = 20; y < 70; ++y)
                if (i.pixelColor(x, y).red() > 200 && i.pixelColor(x, y).green() < 60) return true;
        return false;
    };
    d.config.logoSurPdf = true;
    const QString avec = facture(d, QStringLiteral("facture_logo"));
    EXPECT_TRUE(rouge(pdf_outils::rendre(avec)));
    EXPECT_TRUE(pdf_outils::texte(avec).contains(QStringLiteral("CAVE ÉTOILE")));
    // The logo data is still set, so the setting alone has to keep the image off the page.
    d.config.logoSurPdf = false;
    EXPECT_FALSE(rouge(pdf_outils::rendre(facture(d, QStringLiteral("facture_logo_coupe")))));
}
