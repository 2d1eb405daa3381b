/*
 * Builds sale receipts as PDFs and checks them by reading the saved result back. The receipts
 * start from the shared sale fixture with a few fields changed, go through the generator with
 * printer settings, and are saved; the returned path is then used to measure words, text, page
 * size or pixels. The logo is switched off except where it is the subject, because it makes the
 * ticket taller and moves what follows. One test calls the width estimate directly, part of
 * another calls the logo loader, and the last reaches the generator through the table returned by
 * `ticketsPdf()`.
 */
#include "core/pdf/mise_en_page.h"
#include "documents/logo_document.h"
#include "documents/recu_vente_ticket_pdf.h"
#include "documents/tickets_pdf.h"
#include "documents/tickets_support.h"
#include "support/pdf_outils.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DocumentsPdf;

namespace {

// Generates, saves and returns the path, so a test can run several readers on the same PDF. The
// defaults describe an 80 mm ticket at base size 8 with a footer; a test overrides just what it is
// about. `nom` differs from call to call to keep the saved tickets apart.
QString ticket(const RecuVenteData& d, const QString& nom, const QString& papier = QStringLiteral("80"),
               double taille = 8, const QString& pied = QStringLiteral("Merci de votre visite"))
{
    // Designated initialisers must follow the declaration order of the struct, and fields left out
    // keep their default. The currency is one of those, which matters to the test that empties the
    // shop's own currency.
    const TicketPrinterConfig reglages{.formatPapier = papier, .pdfPolice = QStringLiteral("arial"), .pdfTaille = taille,
                                       .pdfMargeMm = 5, .pdfMargeDroiteMm = 3, .piedTicket = pied};
    return pdf_outils::sauver(genererVenteTicketPdf(d, reglages), nom);
}

// Takes the sale by value, so the caller's sale keeps its logo setting and can still be printed
// with the logo afterwards.
RecuVenteData sansLogo(RecuVenteData d)
{
    d.config.logoSurTickets = false;
    return d;
}

// Encodes a plain red square in memory. When Qt has no writer for `format`, nothing is written and
// the array comes back empty; the WebP check relies on that to report a missing image plugin.
QByteArray imageRouge(int cote, const char* format)
{
    QImage i(cote, cote, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill is what makes the colour predictable.
    i.fill(Qt::red);
    QByteArray octets;
    QBuffer b(&octets);
    b.open(QIODevice::WriteOnly);
    i.save(&b, format);
    return octets;
}

QByteArray pngRouge(int cote = 8) { return imageRouge(cote, "PNG"); }

} // namespace

// Paper width converts at 72 points per 25.4 mm: 58 mm gives 58 × 72 / 25.4 = 164.41 pt and 80 mm
// gives 226.77 pt. An empty or unknown format must fall back to 80 mm.
TEST(VenteTicketPdf, LargeurDuPapierEtMarges)
{
    const struct {
        QString papier;
        double largeur;
    } cas[] = {{"58", 164.41}, {"80", 226.77}, {"", 226.77}, {"A4", 226.77}};
    for (const auto& c : cas) {
        const QString chemin = ticket(sansLogo(venteTest()), QStringLiteral("vente_papier_") + c.papier, c.papier);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1) << c.papier.toStdString();
        EXPECT_NEAR(i.largeur, c.largeur, 0.01) << c.papier.toStdString();
    }
    // Margins 5 mm (top, bottom, left) and 3 mm on the right.
    const QString chemin = ticket(sansLogo(venteTest()), QStringLiteral("vente_marges"), QStringLiteral("58"));
    const auto m = pdf_outils::mots(chemin);
    // First word of the "Reçu N° :" line, which sits flush with the left margin: 5 mm = 14.17 pt.
    const auto* recu = pdf_outils::trouver(m, QStringLiteral("Reçu"));
    // The row reads "500 x 3" and then "1 500", so occurrence 0 is the unit price and index 1
    // picks the amount in the right-hand column.
    const auto* montant = pdf_outils::trouver(m, QStringLiteral("500"), 1); // of "1 500", the line amount
    ASSERT_TRUE(recu);
    EXPECT_NEAR(recu->xMin, 14.17, 0.8);
    // Both extremes start out of range so that the first word replaces them. Vertical positions
    // grow downwards: the smallest `yMin` gives the top margin, and the page height minus the
    // largest `yMax` gives the bottom one.
    double haut = 1e9, bas = 0;
    for (const auto& x : m) {
        haut = std::min(haut, x.yMin);
        bas = std::max(bas, x.yMax);
    }
    const pdf_outils::Infos i = pdf_outils::infos(chemin);
    EXPECT_NEAR(haut, 14.17, 1.5);
    EXPECT_NEAR(i.hauteur - bas, 14.17, 3.0);
    // Amounts keep 3 mm free inside the right margin of 8.50 pt.
    ASSERT_TRUE(montant);
    // 164.41 less the 8.50 pt margin and the 8.50 pt kept free gives a right edge at 147.41 pt.
    EXPECT_NEAR(montant->xMax, 164.41 - 8.50 - 8.50, 1.2);
    EXPECT_TRUE(pdf_outils::policesIncorporees(chemin));
    pdf_outils::rendre(chemin, 1, 150);
    pdf_outils::rendre(ticket(sansLogo(venteTest()), QStringLiteral("vente_80"), QStringLiteral("80")), 1, 150);
}

TEST(VenteTicketPdf, TexteDuTicketCompletEtVenteEnLot)
{
    RecuVenteData d = sansLogo(venteTest());
    // The second line is sold by lot: 24 units in lots of 12 make 2 lots, each at 12 × 500 = 6
    // 000, hence "6 000 x 2 (lot 12)" and 12 000 in all.
    d.lignes = {ligneTest(QStringLiteral("Bière Flag 65cl"), 3, 500),
                ligneTest(QStringLiteral("Eau minérale"), 24, 500, true, 12)};
    // A missing cashier keeps its line and prints a dash, whereas a missing phone number, tested
    // below, removes the whole line.
    d.caissier.clear();
    const QString t = pdf_outils::texte(ticket(d, QStringLiteral("vente_texte")));
    for (const char* attendu :
         {"CAVE ÉTOILE", "Rue des Palmiers, Cotonou", "21 00 00 01 - 97 00 00 02 - 96 00 00 03", "REÇU DE VENTE",
          "Reçu N° : 1042", "Date : 05/03/2026 09:07", "Client : Hélène Çà", "Contact : 97 11 22 33",
          "Caissier : -", "Article Montant (FCFA)", "500 x 3 1 500", "6 000 x 2 (lot 12) 12 000",
          "Merci de votre visite"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu << "\n" << t.toStdString();

    d.clientTel.clear();
    // With no currency in the shop's configuration the heading must still name one, here FCFA, and
    // not print empty brackets.
    d.config.devise.clear();
    const QString sansContact = pdf_outils::texte(ticket(d, QStringLiteral("vente_sans_contact"),
                                                         QStringLiteral("80"), 8, QString()));
    EXPECT_FALSE(sansContact.contains(QStringLiteral("Contact :")));
    EXPECT_FALSE(sansContact.contains(QStringLiteral("Merci")));
    EXPECT_TRUE(sansContact.contains(QStringLiteral("Montant (FCFA)")));
}

TEST(VenteTicketPdf, TotauxSelonLaVente)
{
    // Positional helper for the table below. Neighbouring arguments share a type, so two swapped
    // amounts would still compile; keep the order net, discount, mode, paid, change, to account,
    // walk-in, cash, mobile, mobile enabled.
    const auto vente = [](double net, double remise, const QString& mode, double paye, double rendu,
                          double versCompte, bool passage, double especes, double mobile, bool mobileActif) {
        RecuVenteData d = sansLogo(venteTest());
        d.netAPayer = net;
        // The discount is an amount and the printed rate is derived from it, over the total before
        // discount: 1000 / (9000 + 1000) = 10 %, 1000 / 6000 = 16.7 %, 1000 / 3000 = 33.3 %. A
        // whole rate prints without a decimal.
        d.remiseMontant = remise;
        // "credit" replaces the paid and change lines with the advance and what is still due: 10
        // 000 - 4 000 = 6 000. With nothing paid, the "Réglé par :" block must disappear as well.
        d.modePaiement = mode;
        d.montantPaye = paye;
        d.montantRendu = rendu;
        // In the cases that use it, the 3 900 left from 15 000 paid on 11 100 is split into 2 700
        // handed back and 1 200 kept for the client.
        d.versCompte = versCompte;
        // Chooses the label of the kept amount: "Avoir" for a walk-in client, "Vers compte"
        // otherwise. The two must not appear together.
        d.clientPassage = passage;
        d.especes = especes;
        d.mobile = mobile;
        // Switching mobile money off hides the mobile and card lines when their amounts are zero.
        // A part really paid by mobile, 5 000 in the last case, is printed all the same, otherwise
        // the parts would not add up to the amount paid.
        d.config.mobileMoneyActif = mobileActif;
        return d;
    };
    const struct {
        const char* nom;
        RecuVenteData vente;
        QStringList presents, absents;
    } cas[] = {
        {"remise_10", vente(9000, 1000, "cash", 9000, 0, 0, false, 9000, 0, true),
         {"Total produits : 10 000 FCFA", "Remise (10%) : -1 000 FCFA", "Net à payer : 9 000 FCFA"},
         {"Avance"}},
        {"remise_16_7", vente(5000, 1000, "cash", 5000, 0, 0, false, 5000, 0, true), {"Remise (16.7%)"}, {}},
        {"remise_33_3", vente(2000, 1000, "cash", 2000, 0, 0, false, 2000, 0, true), {"Remise (33.3%)"}, {}},
        {"credit", vente(10000, 0, "credit", 4000, 0, 0, false, 4000, 0, true),
         {"Avance payée : 4 000 FCFA", "Reste à payer : 6 000 FCFA", "Réglé par :"},
         {"Rendu :", "Total produits"}},
        {"credit_rien_paye", vente(10000, 0, "credit", 0, 0, 0, false, 0, 0, true),
         {"Reste à payer : 10 000 FCFA"}, {"Réglé par :", "Espèces :"}},
        {"avoir_passage", vente(11100, 0, "cash", 15000, 2700, 1200, true, 15000, 0, true),
         {"Rendu : 2 700 FCFA", "Avoir : 1 200 FCFA"}, {"Vers compte"}},
        {"vers_compte", vente(11100, 0, "cash", 15000, 2700, 1200, false, 15000, 0, true),
         {"Vers compte : 1 200 FCFA"}, {"Avoir :"}},
        {"mobile_coupe", vente(11100, 0, "cash", 11100, 0, 0, false, 11100, 0, false), {"Espèces : 11 100 FCFA"},
         {"Mobile :", "Carte :"}},
        {"mobile_part", vente(11100, 0, "cash", 11100, 0, 0, false, 6100, 5000, false), {"Mobile : 5 000 FCFA"},
         {}},
    };
    for (const auto& c : cas) {
        const QString t = pdf_outils::texte(ticket(c.vente, QStringLiteral("vente_") + c.nom));
        for (const QString& p : c.presents) EXPECT_TRUE(t.contains(p)) << c.nom << ": " << p.toStdString();
        for (const QString& a : c.absents) EXPECT_FALSE(t.contains(a)) << c.nom << ": " << a.toStdString();
    }
}

TEST(VenteTicketPdf, TailleDeBaseEtBlocDesTotaux)
{
    // The height of a word's box follows the font size, so it stands in for the size itself. A
    // missing title gives 0, which the assertion on `h8` catches before the division.
    const auto hauteurTitre = [](const QString& chemin) {
        const auto m = pdf_outils::mots(chemin);
        const auto* mot = pdf_outils::trouver(m, QStringLiteral("REÇU"));
        return mot ? mot->yMax - mot->yMin : 0.0;
    };
    const double h8 = hauteurTitre(ticket(sansLogo(venteTest()), QStringLiteral("vente_taille8")));
    const double h10 = hauteurTitre(ticket(sansLogo(venteTest()), QStringLiteral("vente_taille10"),
                                           QStringLiteral("80"), 10));
    ASSERT_GT(h8, 0);
    // The title scales with the base size: 10 / 8 = 1.25.
    EXPECT_NEAR(h10 / h8, 1.25, 0.02);

    // 80 mm: the totals start at 30 % of the width.
    const auto m80 = pdf_outils::mots(ticket(sansLogo(venteTest()), QStringLiteral("vente_totaux_80")));
    const auto* net = pdf_outils::trouver(m80, QStringLiteral("Net"));
    ASSERT_TRUE(net);
    // The usable width is 226.77 - 14.17 - 8.50 = 204.10 pt, so the labels start at 14.17 + 61.23
    // = 75.40 pt.
    EXPECT_NEAR(net->xMin, 14.17 + 0.3 * (226.77 - 14.17 - 8.50), 0.8);

    // 58 mm with a large base size: "Net à payer :" over its value; with the default size, one row.
    RecuVenteData d = sansLogo(venteTest());
    // "12 345" is read as two words, and "345" appears in no other amount of the ticket, so the
    // search cannot land on a price.
    d.netAPayer = 12345;
    for (const double taille : {8.0, 12.0}) {
        const auto m = pdf_outils::mots(ticket(d, QStringLiteral("vente_totaux_58_%1").arg(taille),
                                               QStringLiteral("58"), taille));
        const auto* libelle = pdf_outils::trouver(m, QStringLiteral("Net"));
        const auto* valeur = pdf_outils::trouver(m, QStringLiteral("345"));
        ASSERT_TRUE(libelle && valeur) << taille;
        // On 58 mm the totals use the full width from the left margin, without the 30 % offset of
        // the 80 mm layout.
        EXPECT_NEAR(libelle->xMin, 14.17, 0.8);
        // On one row the top of the value lies above the bottom of the label; once stacked, it
        // starts at or below that bottom, with half a point of tolerance.
        if (taille == 8.0)
            EXPECT_LT(valeur->yMin, libelle->yMax) << "une seule ligne";
        else
            EXPECT_GT(valeur->yMin, libelle->yMax - 0.5) << "deux lignes";
    }
}

TEST(VenteTicketPdf, LargeurEstimee)
{
    // The estimate adds one factor per character and multiplies by the font size: five digits at
    // 0.56 and a space at 0.28 make 3.08, so 30.8 at size 10. The next case shows that a no-break
    // space counts like a plain one.
    EXPECT_DOUBLE_EQ(_largeurEstimee(QStringLiteral("12 500"), 10), (5 * 0.56 + 0.28) * 10);
    EXPECT_DOUBLE_EQ(_largeurEstimee(QString::fromUtf8("1\u00a0000 F"), 8, false), (4 * 0.56 + 2 * 0.28 + 0.60) * 8);
    // This character takes two UTF-16 units in a QString; adding a factor per unit would double
    // the width to 13.2.
    EXPECT_DOUBLE_EQ(_largeurEstimee(QString::fromUtf8("😀"), 10), 6.6); // one code point
}

TEST(LogoDocument, SourcesDuLogo)
{
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("logo.png"));
    {
        // The inner scope destroys the QFile, which flushes and closes it before the loader opens
        // the same path.
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngRouge(6));
    }
    // A valid PNG followed by 3 MiB of zeros. The image part could be decoded, so a null result
    // shows that the size of the file is what rules it out.
    const QString gros = dossier.filePath(QStringLiteral("gros.png"));
    {
        QFile f(gros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngRouge(6));
        f.write(QByteArray(3 * 1024 * 1024, '\0'));
    }
    // The embedded logo is 4 pixels wide and the one on disk 6, so the width of the loaded image
    // tells which source was used.
    const QString base64 = QString::fromLatin1(pngRouge(4).toBase64());
    const struct {
        const char* nom;
        QString data, url;
        int cote; // 0: no logo
    } cas[] = {
        {"base64", base64, QString(), 4},
        {"base64_prioritaire", base64, fichier, 4},
        {"base64_invalide_fichier_valide", QStringLiteral("@@pas du base64@@"), fichier, 6},
        {"fichier_absent", QString(), dossier.filePath(QStringLiteral("absent.png")), 0},
        {"dossier", QString(), dossier.path(), 0},
        {"dev_zero", QString(), QStringLiteral("/dev/zero"), 0},
        {"trop_grand", QString(), gros, 0},
        {"url_fichier", QString(), QStringLiteral("file://") + fichier, 0},
        {"partage", QString(), QStringLiteral("//hote/partage/logo.png"), 0},
        {"partage_windows", QString(), QStringLiteral("\\\\hote\\partage\\logo.png"), 0},
        {"relatif", QString(), QStringLiteral("logo.png"), 0},
    };
    for (const auto& c : cas) {
        const QImage logo = _chargerLogo(c.data, c.url, QStringLiteral("recu_vente_ticket_pdf"));
        if (c.cote == 0)
            EXPECT_TRUE(logo.isNull()) << c.nom;
        else
            EXPECT_EQ(logo.width(), c.cote) << c.nom;
    }

    // On the ticket: drawn when the setting allows it, 40 pt high plus a 4 pt gap.
    const TicketPrinterConfig sansPied{.pdfMargeMm = 5, .pdfMargeDroiteMm = 3, .piedTicket = QString()};
    RecuVenteData avec = venteTest();
    avec.config.logoData = QString::fromLatin1(pngRouge(40).toBase64());
    const double hauteurAvec = pdf_outils::infos(ticket(avec, QStringLiteral("vente_logo"))).hauteur;
    // Rendered without a footer and at the default resolution, where the checks below take one
    // pixel for one point.
    const QImage rendu = pdf_outils::rendre(pdf_outils::sauver(genererVenteTicketPdf(avec, sansPied),
                                                               QStringLiteral("vente_logo_rendu")));
    const double hauteurSans = pdf_outils::infos(ticket(sansLogo(avec), QStringLiteral("vente_sans_logo"))).hauteur;
    EXPECT_NEAR(hauteurAvec - hauteurSans, 44, 1.0);
    ASSERT_FALSE(rendu.isNull());
    // Samples the centre of the logo: half the page width, and 20 pt below the 14.17 pt margin,
    // which is the middle of its 40 pt height. White paper is also high in red, so the low green
    // value is what proves the logo was drawn.
    EXPECT_GT(rendu.pixelColor(rendu.width() / 2, int(14.17 + 20)).red(), 200);
    EXPECT_LT(rendu.pixelColor(rendu.width() / 2, int(14.17 + 20)).green(), 60);

    // A logo stored in WebP is drawn the same way.
    const QByteArray webp = imageRouge(40, "WEBP");
    // Stops here when the encoder is missing, with a message naming the package, instead of
    // failing later on a ticket without its logo.
    ASSERT_FALSE(webp.isEmpty()) << "pas de module WebP pour les images (qt6-image-formats-plugins)";
    avec.config.logoData = QString::fromLatin1(webp.toBase64());
    const QImage renduWebp = pdf_outils::rendre(
        pdf_outils::sauver(genererVenteTicketPdf(avec, sansPied), QStringLiteral("vente_logo_webp")));
    ASSERT_FALSE(renduWebp.isNull());
    EXPECT_GT(renduWebp.pixelColor(renduWebp.width() / 2, int(14.17 + 20)).red(), 200);
    EXPECT_LT(renduWebp.pixelColor(renduWebp.width() / 2, int(14.17 + 20)).green(), 60);
}

// Checks that the generator held in the table passes on the settings it is given: the 58 mm paper
// and the footer must both show in the result.
TEST(VenteTicketPdf, LaRouteUsbRecoitLeTicketDesReglagesDuPoste)
{
    TicketPrinterConfig r;
    r.formatPapier = QStringLiteral("58");
    r.piedTicket = QStringLiteral("A bientôt");
    const GenerateursTicketPdf g = ticketsPdf();
    // An empty entry must stop the test before the call below uses it.
    ASSERT_TRUE(g.vente);
    const QString chemin = pdf_outils::sauver(g.vente(sansLogo(venteTest()), r), QStringLiteral("vente_usb"));
    EXPECT_NEAR(pdf_outils::infos(chemin).largeur, 164.41, 0.01);
    const QString t = pdf_outils::texte(chemin);
    EXPECT_TRUE(t.contains(QStringLiteral("REÇU DE VENTE")));
    EXPECT_TRUE(t.contains(QStringLiteral("A bientôt")));
}
