/*
 * Prints the credit-note ticket and the ticket of undelivered products, then reads the PDF files
 * back to check their texts, widths and margins. Most credit-note cases start from one sample note
 * and go through a helper that sets paper, margin and footer, while the last test calls the
 * generators handed out by ticketsPdf with printer settings. The undelivered ticket prints the
 * current time, so its test fixes the clock first and resets it at the end.
 */
#include "core/utils/horloge.h"
#include "documents/avoir_ticket_pdf.h"
#include "documents/recu_vente_ticket_pdf.h"
#include "documents/tickets_pdf.h"
#include "documents/tickets_support.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

using namespace DocumentsPdf;

namespace {

// No ticket number is set, so the printed one comes from the id: 42 gives AV-000042. The ticket
// must show the full 15 000 although 5 000 is already settled.
Avoir avoirTest()
{
    Avoir a;
    a.id = 42;
    a.client_nom = QStringLiteral("Koffi Mensah");
    a.montant = 15000;
    a.montant_regle = 5000;
    a.motif = QStringLiteral("Casier consigné rendu");
    a.created_at = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    a.agent_nom = QStringLiteral("Awa");
    return a;
}

QString avoir(const Avoir& a, const QString& nom, const QString& papier = QStringLiteral("80"),
              double margeMm = 5, const QString& pied = QStringLiteral("Merci"))
{
    ConfigCave c = boutiqueTest();
    // Without a logo the highest word marks the top margin, which the margin test relies on.
    c.logoSurTickets = false;
    const TicketPrinterConfig reglages{.formatPapier = papier, .pdfMargeMm = margeMm, .piedTicket = pied};
    return pdf_outils::sauver(genererAvoirTicketPdf(a, c, reglages), nom);
}

// Leftmost, topmost, rightmost and lowest edges of the words of a page.
struct Bords {
    // Starting values that any word replaces; a page without words keeps them and fails the margin
    // checks.
    double gauche = 1e9, haut = 1e9, droite = 0, bas = 0;
};
Bords bords(const QString& chemin)
{
    Bords b;
    for (const auto& m : pdf_outils::mots(chemin)) {
        b.gauche = std::min(b.gauche, m.xMin);
        b.haut = std::min(b.haut, m.yMin);
        b.droite = std::max(b.droite, m.xMax);
        b.bas = std::max(b.bas, m.yMax);
    }
    return b;
}

} // namespace

TEST(AvoirTicketPdf, NumeroMontantEtLignesFacultatives)
{
    const QString t = pdf_outils::texte(avoir(avoirTest(), QStringLiteral("avoir_80")));
    for (const char* attendu : {"CAVE ÉTOILE", "TICKET D'AVOIR", "N° Ticket : AV-000042", "Date : 05/03/2026 14:07",
                                "Client : Koffi Mensah", "Motif : Casier consigné rendu", "Caissier : Awa",
                                "Montant avoir : 15 000 FCFA", "Merci"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu << "\n" << t.toStdString();
    EXPECT_TRUE(t.contains(QString::fromUtf8("Ce ticket fait foi de l'avoir accordé —")));

    // A number carried by the note itself wins over the one made from the id. An empty reason or
    // footer prints no line at all, while an empty cashier keeps its label followed by a dash.
    Avoir importe = avoirTest();
    importe.numero_ticket = QStringLiteral("T-2026-0007");
    importe.motif.clear();
    importe.agent_nom.clear();
    const QString u = pdf_outils::texte(avoir(importe, QStringLiteral("avoir_importe"), QStringLiteral("58"), 5,
                                              QString()));
    EXPECT_TRUE(u.contains(QStringLiteral("N° Ticket : T-2026-0007")));
    EXPECT_TRUE(u.contains(QStringLiteral("Caissier : -")));
    EXPECT_FALSE(u.contains(QStringLiteral("Motif")));
    EXPECT_FALSE(u.contains(QStringLiteral("Merci")));
    pdf_outils::rendre(pdf_outils::sauver(
                           genererAvoirTicketPdf(avoirTest(), boutiqueTest(), {.pdfMargeMm = 5, .piedTicket = "Merci"}),
                           QStringLiteral("avoir_apercu")),
                       1, 150);
}

TEST(AvoirTicketPdf, LaMargeVautPourLesQuatreCotes)
{
    // 4 mm = 11.34 pt on every side, also on the right where the sale ticket uses its own setting.
    const QString chemin = avoir(avoirTest(), QStringLiteral("avoir_marges"), QStringLiteral("58"), 4);
    const pdf_outils::Infos i = pdf_outils::infos(chemin);
    EXPECT_NEAR(i.largeur, 164.41, 0.01);
    const Bords b = bords(chemin);
    EXPECT_NEAR(b.gauche, 11.34, 0.8);
    EXPECT_NEAR(b.haut, 11.34, 1.5);
    // The closing sentence wraps across the whole width: its longest line reaches the right margin.
    EXPECT_GT(b.droite, 164.41 - 11.34 - 12);
    // The right margin starts at 164.41 - 11.34 = 153.07 pt. Wrapped lines end where a word ends,
    // so the longest may stop up to 12 pt before it but not pass it by more than 0.5.
    EXPECT_LE(b.droite, 164.41 - 11.34 + 0.5);
}

// On 58 mm paper the title wraps, so its two parts are looked for separately. Quantities drop
// useless decimals, 2.5 giving "2,5" and 3 giving "3", and the closing line counts products, 2,
// not the 5.5 units.
TEST(ProduitsNonLivresTicketPdf, PeriodeQuantitesEtCompte)
{
    Horloge::fixer(QDateTime(QDate(2026, 4, 1), QTime(8, 30)));
    const QList<ProduitNonLivre> produits = {{QStringLiteral("Bière Flag 65cl"), 2.5},
                                             {QStringLiteral("Eau minérale"), 3}};
    const QString chemin = pdf_outils::sauver(
        genererProduitsNonLivresTicketPdf(produits, QDate(2026, 3, 1), QDate(2026, 3, 31), boutiqueTest(),
                                          {.formatPapier = "58", .piedTicket = "Merci"}),
        QStringLiteral("non_livres_58"));
    const QString t = pdf_outils::texte(chemin);
    for (const char* attendu : {"PRODUITS NON", "LIVRÉS", "Période : 01/03/2026 → 31/03/2026",
                                "Imprimé le : 01/04/2026 08:30", "Bière Flag 65cl 2,5", "Eau minérale 3",
                                "2 produit(s) différent(s) en attente", "Merci"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu << "\n" << t.toStdString();
    const pdf_outils::Infos i = pdf_outils::infos(chemin);
    EXPECT_NEAR(i.largeur, 164.41, 0.01);
    const Bords b = bords(chemin);
    // No margin is set in this test's settings, and 10 pt is expected.
    EXPECT_NEAR(b.gauche, 10, 0.8);
    EXPECT_NEAR(b.haut, 10, 1.5);
    pdf_outils::rendre(chemin, 1, 150);

    // An empty list still prints a whole ticket, with a count of 0 and the print time.
    const QString vide = pdf_outils::texte(pdf_outils::sauver(
        genererProduitsNonLivresTicketPdf({}, QDate(2026, 3, 1), QDate(2026, 3, 31), boutiqueTest(),
                                          {.formatPapier = "80", .piedTicket = ""}),
        QStringLiteral("non_livres_vide")));
    EXPECT_TRUE(vide.contains(QStringLiteral("0 produit(s) différent(s) en attente")));
    EXPECT_TRUE(vide.contains(QStringLiteral("Imprimé le :")));
    Horloge::reinitialiser();
}

// Checks that the three generators are set, then calls two of them; the sale one is not run here.
TEST(TicketsPdf, LaRouteUsbAChaqueTicketSaufLArret)
{
    TicketPrinterConfig r;
    r.formatPapier = QStringLiteral("58");
    r.pdfPolice = QStringLiteral("times");
    r.pdfTaille = 12; // the undelivered ticket ignores it
    const GenerateursTicketPdf g = ticketsPdf();
    ASSERT_TRUE(g.avoir && g.produitsNonLivres && g.vente);
    const QString a = pdf_outils::sauver(g.avoir(avoirTest(), boutiqueTest(), r), QStringLiteral("usb_avoir"));
    EXPECT_TRUE(pdf_outils::texte(a).contains(QStringLiteral("AV-000042")));
    EXPECT_TRUE(pdf_outils::policesIncorporees(a));
    const QString n = pdf_outils::sauver(
        g.produitsNonLivres({{QStringLiteral("Eau"), 1}}, QDate(2026, 3, 1), QDate(2026, 3, 2), boutiqueTest(), r),
        QStringLiteral("usb_non_livres"));
    EXPECT_NEAR(pdf_outils::infos(n).largeur, 164.41, 0.01);
    const auto m = pdf_outils::mots(n);
    const auto* titre = pdf_outils::trouver(m, QStringLiteral("PRODUITS"));
    ASSERT_TRUE(titre);
    // A word's box is a little taller than its font size, so 17 leaves room for 13 pt and still
    // rejects 19.5.
    EXPECT_LT(titre->yMax - titre->yMin, 17); // 13 pt, not 19.5
}
