/*
 * Prints till closings as narrow tickets and as A4 or A5 pages, then reads the PDF files back to
 * check their size, margins, text, colours and page breaks. One sample closing feeds the tests,
 * either as stored or completed with the day's sales and payments; both forms become an
 * ArretCaisseTicketData, so ticket and page can be checked against the same figures. Small helpers
 * save a document and return its path, and the pdf_outils functions then extract words, text or an
 * image from that path. Word positions are in points, so colour checks need a render at a matching
 * scale.
 */
#include "core/pdf/polices_pdf.h"
#include "core/utils/horloge.h"
#include "documents/arret_caisse_document.h"
#include "documents/arret_caisse_ticket_pdf.h"
#include "documents/tickets_pdf.h"
#include "documents/tickets_support.h"
#include "support/pdf_outils.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace DocumentsPdf;

namespace {

// A stored closing: expected cash 10 500 (12 000 in, 1 500 out), 10 000 counted.
ArretHistorique historiqueTest()
{
    // The figures are tied together: cash, mobile and card give 12 000 + 3 000 + 2 000 = 17 000
    // in, less 1 500 out makes the net of 15 500, and the count is 10 000 + 3 000 + 2 000 = 15
    // 000. Changing one of them changes several expected texts below.
    ArretHistorique h;
    h.id = 7;
    h.created_at = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    // The period starts the evening before the closing, so a start printed with the wrong day or
    // hour shows in the text.
    h.periode_debut = QDateTime(QDate(2026, 3, 4), QTime(20, 0));
    h.periode_fin = h.created_at;
    h.nb_transactions = 12;
    h.sys_especes = 12000;
    h.avoirs_crees = 1000;
    h.vers_compte_client = 500;
    h.depenses_caisse = 1500;
    h.cntEspeces = 10000;
    h.sys_mobile = 3000;
    h.cntMobile = 3000;
    h.sys_carte = 2000;
    h.cntCarte = 2000;
    h.agent_nom = QStringLiteral("Awa");
    return h;
}

// The same closing from the till screen's figures, which know the sales and client payments.
ArretCaisseTicketData donneesDuJour()
{
    ArretCaisseTicketData d = arretCaisseTicketDataFromHistorique(historiqueTest());
    // Chosen so that the entries reach the same total by the other route: 14 000 sales + 1 500
    // payments + 1 000 credit notes + 500 to client accounts = 17 000, the sum of the three means
    // of payment.
    d.ventesTousMoyens = 14000;
    d.versementsTousMoyens = 1500;
    return d;
}

// Both logo switches are on, so a test that needs a ticket without its logo turns off that one
// switch.
ConfigCave boutique()
{
    ConfigCave c = boutiqueTest();
    c.logoSurTickets = true;
    c.logoSurPdf = true;
    return c;
}

// Saves the ticket under the given name and returns the file's path, which the reading helpers
// take. Paper and footer can be left out: 80 mm and "Bonne soirée".
QString ticket(const ArretCaisseTicketData& d, const QString& nom, const QString& papier = QStringLiteral("80"),
               const QString& pied = QStringLiteral("Bonne soirée"))
{
    return pdf_outils::sauver(genererArretCaisseTicketPdf(d, boutique(), {.formatPapier = papier, .piedTicket = pied}), nom);
}

// The page counterpart of the ticket helper, built from the same data; a4 set to false gives A5.
QString pageArret(const ArretCaisseTicketData& d, const QString& nom, bool a4 = true)
{
    return pdf_outils::sauver(buildArretCaissePagePdf(d, boutique(), loadPdfFont(),
                                                      loadPdfFont(QStringLiteral("arial"), true), a4),
                              nom);
}

// Text of page n alone, counted from 1: the same number is given as first and last page, and "-"
// sends the result to standard output. Runs of blanks become one space inside each line while the
// line breaks stay, so a search can match a label and its amount whatever the gap between their
// columns.
QString pageN(const QString& chemin, int n)
{
    QString t = pdf_outils::lancer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                                 QString::number(n), QStringLiteral("-l"),
                                                                 QString::number(n), chemin, QStringLiteral("-")});
    t.replace(QChar(0x00A0), QLatin1Char(' '));
    QStringList lignes;
    for (const QString& l : t.split(QLatin1Char('\n'))) lignes << l.simplified();
    return lignes.join(QLatin1Char('\n'));
}

// Whether some pixel of the word's box on a 4× render is mostly of the colour.
bool couleurDuMot(const QImage& rendu, const pdf_outils::Mot& m, const QColor& couleur)
{
    // The factor 4 turns points into pixels and holds only for a render at 288 dpi, as 288 / 72 =
    // 4: a word starting at 10 pt is scanned from column 40. A render at another resolution would
    // look in the wrong place.
    for (int x = int(m.xMin * 4); x <= int(m.xMax * 4); ++x)
        for (int y = int(m.yMin * 4); y <= int(m.yMax * 4); ++y) {
            const QColor p = rendu.pixelColor(x, y);
            // Glyph edges are blended with the paper, so one pixel within 30 on each channel is
            // enough. The two gap colours cannot be confused: their red channels are 211 and 46,
            // 165 apart, far more than both tolerances together.
            if (std::abs(p.red() - couleur.red()) < 30 && std::abs(p.green() - couleur.green()) < 30
                && std::abs(p.blue() - couleur.blue()) < 30)
                return true;
        }
    return false;
}

const QColor vert(46, 125, 50);
const QColor rouge(211, 47, 47);

// The minima start very high and the maxima at 0, so the first word replaces them all. Without any
// word the values stay as they are and the margin checks fail instead of passing by chance.
struct Bords {
    double gauche = 1e9, haut = 1e9, droite = 0, bas = 0;
};
Bords bords(const std::vector<pdf_outils::Mot>& mots)
{
    Bords b;
    for (const auto& m : mots) {
        b.gauche = std::min(b.gauche, m.xMin);
        b.haut = std::min(b.haut, m.yMin);
        b.droite = std::max(b.droite, m.xMax);
        b.bas = std::max(b.bas, m.yMax);
    }
    return b;
}

} // namespace

// Roll widths in points: 58 mm × 72 / 25.4 = 164.41 and 80 mm gives 226.77; an empty paper setting
// must print as 80 mm.
TEST(ArretCaisseTicketPdf, PapierMargesFixesEtPolices)
{
    for (const auto& [papier, largeur] : {std::pair{"58", 164.41}, {"80", 226.77}, {"", 226.77}}) {
        const QString chemin = ticket(donneesDuJour(), QStringLiteral("arret_ticket_papier_") + papier, papier);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1) << papier;
        EXPECT_NEAR(i.largeur, largeur, 0.01) << papier;
        // 10 pt on every side: the labels at the left, the shop's name at the top, the
        // amounts against the right, the footer at the bottom.
        const Bords b = bords(pdf_outils::mots(chemin));
        EXPECT_NEAR(b.gauche, 10, 0.8) << papier;
        EXPECT_NEAR(b.haut, 10, 1.5) << papier;
        EXPECT_NEAR(largeur - b.droite, 10, 0.8) << papier;
        // A ticket has no fixed height, so the bottom margin is measured from the height read in
        // the file.
        EXPECT_NEAR(i.hauteur - b.bas, 10, 3) << papier;
        EXPECT_TRUE(pdf_outils::policesIncorporees(chemin)) << papier;
    }
}

// Each row prints one variant and lists the texts that must and must not appear. The variants
// cover an absent agent, zero or tiny outflows, notes, and figures of all means that are unknown,
// stored or taken from the day.
TEST(ArretCaisseTicketPdf, ClotureStockeeOuChiffresDuJour)
{
    ArretCaisseTicketData sansAgent = arretCaisseTicketDataFromHistorique(historiqueTest());
    sansAgent.agent.clear();
    ArretCaisseTicketData sorties = donneesDuJour();
    // A zero outflow must lose its minus sign, hence the forbidden "- 0"; the notes heading
    // appears in this row since there is a note to print.
    sorties.depensesCaisse = 0;
    sorties.notes = QStringLiteral("Billet de 500 déchiré");
    // A gap and an outflow under one franc print as stored, their centimes and sign kept; an
    // outflow under one centime prints 0 without its minus sign.
    ArretCaisseTicketData centimes = donneesDuJour();
    // Rounded to whole francs this would read "-0", and a plus sign put before every gap not shown
    // as negative would read "+-". The forbidden "Écart : -0" ends with a line break because
    // "Écart : -0,40" starts with the same characters.
    centimes.ecartEspeces = -0.4;
    centimes.ecartGlobal = -0.4;
    centimes.depensesCaisse = 0.3;
    ArretCaisseTicketData arrondis = donneesDuJour();
    arrondis.depensesCaisse = 0.004;
    // Stored with its figures of all means, by a desk whose period has no known start.
    ArretHistorique garde = historiqueTest();
    garde.ventes_tous_moyens = 14000;
    garde.versements_tous_moyens = 1500;
    garde.periode_debut.reset();
    const struct {
        const char* nom;
        ArretCaisseTicketData donnees;
        QStringList presents, absents;
    } cas[] = {
        {"stockee", arretCaisseTicketDataFromHistorique(historiqueTest()),
         {"CAVE ÉTOILE", "ARRÊT DE CAISSE", "Date : 05/03/2026 14:07", "Du : 04/03/2026 20:00",
          "Au : 05/03/2026 14:07", "Nb transactions : 12", "Agent : Awa", "RÉSUMÉ SYSTÈME", "1. Paiement",
          "Especes 10 500", "Mobile 3 000", "Carte 2 000", "Ventes (tous moyens) n/d", "Versements (tous moyens) n/d",
          "Avoirs créés 1 000", "Versement compte 500", "TOTAL ENTREE 17 000", "Dépenses caisse - 1 500",
          "Avoirs payés (esp.) 0", "Retours produits (esp.) 0", "TOTAL SORTIE 1 500", "NET SYSTEME 15 500",
          "COMPTAGE PHYSIQUE", "Espèces comptées 10 000", "Écart : -500", "Écart : +0", "TOTAL (Esp+Mob+Carte) 15 000",
          "Bonne soirée"},
         {"Notes :", "- 0"}},
        {"du_jour", donneesDuJour(),
         {"Ventes (tous moyens) 14 000", "Versements (tous moyens) 1 500", "TOTAL ENTREE 17 000"}, {"n/d"}},
        {"stockee_avec_chiffres", arretCaisseTicketDataFromHistorique(garde),
         {"Du : depuis l'ouverture", "Ventes (tous moyens) 14 000", "Versements (tous moyens) 1 500",
          "TOTAL ENTREE 17 000"},
         {"n/d", "01/01/2000"}},
        {"sans_agent", sansAgent, {"Agent : -"}, {}},
        {"centimes", centimes, {"Dépenses caisse - 0,30", "Écart : -0,40"}, {"Écart : +-", "Écart : -0\n"}},
        {"arrondis", arrondis, {"Dépenses caisse 0"}, {"- 0"}},
        {"sorties_nulles", sorties, {"Dépenses caisse 0", "Notes :", "Billet de 500 déchiré"}, {"- 0", "- 1 500"}},
    };
    for (const auto& c : cas) {
        const QString t = pdf_outils::texte(ticket(c.donnees, QStringLiteral("arret_ticket_") + c.nom));
        for (const QString& p : c.presents) EXPECT_TRUE(t.contains(p)) << c.nom << ": " << p.toStdString() << "\n"
                                                                      << t.toStdString();
        for (const QString& a : c.absents) EXPECT_FALSE(t.contains(a)) << c.nom << ": " << a.toStdString();
    }
    pdf_outils::rendre(pdf_outils::sauver(genererArretCaisseTicketPdf(arretCaisseTicketDataFromHistorique(garde),
                                                                      boutique(), {.formatPapier = QStringLiteral("58")}),
                                          QStringLiteral("arret_ticket_depuis_l_ouverture")),
                       1, 150);
    // Sales and payments that the figures know make the entries total their own sum.
    ArretCaisseTicketData autres = donneesDuJour();
    // 20 000 + 1 500 + 1 000 + 500 = 23 000, while the means of payment still add up to 17 000:
    // this shows which sum the total uses when sales and payments are known.
    autres.ventesTousMoyens = 20000;
    EXPECT_TRUE(pdf_outils::texte(ticket(autres, QStringLiteral("arret_ticket_entrees"))).contains(
        QStringLiteral("TOTAL ENTREE 23 000")));
}

// The logo as on the sale and credit-note tickets: drawn at the top, 40 pt high and a 4 pt
// gap, when the shop's setting asks it; left out otherwise.
TEST(ArretCaisseTicketPdf, LogoSelonLeReglage)
{
    // This image hides the colour constant of the same name for the whole test. Plain red makes
    // the logo recognisable from a single pixel.
    QImage rouge(40, 40, QImage::Format_RGB32);
    rouge.fill(Qt::red);
    QByteArray png;
    QBuffer tampon(&png);
    tampon.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to deduce it from.
    rouge.save(&tampon, "PNG");
    ConfigCave avec = boutique();
    avec.logoData = QString::fromLatin1(png.toBase64());
    ConfigCave sans = avec;
    // Same shop and same logo data, only the setting differs, so the difference in height is the
    // logo and its gap: 40 + 4 = 44 pt.
    sans.logoSurTickets = false;
    const auto imprimer = [](const ConfigCave& c, const QString& nom) {
        return pdf_outils::sauver(genererArretCaisseTicketPdf(donneesDuJour(), c, {.formatPapier = QStringLiteral("80")}),
                                  nom);
    };
    const QString cheminAvec = imprimer(avec, QStringLiteral("arret_ticket_logo"));
    const QString cheminSans = imprimer(sans, QStringLiteral("arret_ticket_sans_logo"));
    EXPECT_NEAR(pdf_outils::infos(cheminAvec).hauteur - pdf_outils::infos(cheminSans).hauteur, 44, 1.0);
    const QImage rendu = pdf_outils::rendre(cheminAvec);
    ASSERT_FALSE(rendu.isNull());
    // Row 30 is the 10 pt top margin plus half of the logo's 40 pt, at one pixel per point: the
    // middle of the logo. The same spot is read again on the ticket without it.
    EXPECT_GT(rendu.pixelColor(rendu.width() / 2, 10 + 20).red(), 200);
    EXPECT_LT(rendu.pixelColor(rendu.width() / 2, 10 + 20).green(), 60);
    const QImage renduSans = pdf_outils::rendre(cheminSans);
    ASSERT_FALSE(renduSans.isNull());
    const QColor sansLogo = renduSans.pixelColor(renduSans.width() / 2, 10 + 20);
    EXPECT_FALSE(sansLogo.red() > 200 && sansLogo.green() < 60);
    EXPECT_TRUE(pdf_outils::texte(cheminAvec).contains(QStringLiteral("CAVE ÉTOILE")));
}

TEST(ArretCaisseTicketPdf, EcartsEnCouleurEtRouteUsb)
{
    const QString chemin = ticket(arretCaisseTicketDataFromHistorique(historiqueTest()), QStringLiteral("arret_ticket"));
    // 288 dpi is what couleurDuMot expects.
    const QImage rendu = pdf_outils::rendre(chemin, 1, 288);
    pdf_outils::rendre(ticket(donneesDuJour(), QStringLiteral("arret_ticket_jour"), QStringLiteral("58")), 1, 150);
    const auto m = pdf_outils::mots(chemin);
    const auto* negatif = pdf_outils::trouver(m, QStringLiteral("-500"));
    const auto* nul = pdf_outils::trouver(m, QStringLiteral("+0"));
    // Both words must be found before their boxes are read. The cash gap is 10 000 - 10 500 =
    // -500, in red; the mobile gap is 3 000 - 3 000, and zero counts as good, in green.
    ASSERT_TRUE(negatif && nul);
    EXPECT_TRUE(couleurDuMot(rendu, *negatif, rouge));
    EXPECT_FALSE(couleurDuMot(rendu, *negatif, vert));
    EXPECT_TRUE(couleurDuMot(rendu, *nul, vert));

    TicketPrinterConfig r;
    r.formatPapier = QStringLiteral("58");
    r.piedTicket = QStringLiteral("A demain");
    // 8 mm would be 22.68 pt; the left edge measured below must stay at 10 pt.
    r.pdfMargeMm = 8; // the closing ticket keeps its own margins and font
    r.pdfPolice = QStringLiteral("courier");
    const GenerateursTicketPdf g = ticketsPdf();
    ASSERT_TRUE(g.arretCaisse);
    const QString usb = pdf_outils::sauver(g.arretCaisse(donneesDuJour(), boutique(), r), QStringLiteral("arret_usb"));
    EXPECT_NEAR(pdf_outils::infos(usb).largeur, 164.41, 0.01);
    EXPECT_NEAR(bords(pdf_outils::mots(usb)).gauche, 10, 0.8);
    EXPECT_TRUE(pdf_outils::texte(usb).contains(QStringLiteral("A demain")));
}

// A stored closing and the day's figures go through two different builders and must give the same
// page frame. The expected sizes are A4, 210 × 297 mm, and A5, 148 × 210 mm, in points, and the
// margin is 28 pt on both formats.
TEST(ArretCaissePage, StockeeOuDuJourSurA4EtA5)
{
    const QString stockee = pdf_outils::sauver(
        buildArretCaissePdf(historiqueTest(), boutique(), loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true),
                            true),
        QStringLiteral("arret_page_stockee"));
    const QString duJour = pageArret(donneesDuJour(), QStringLiteral("arret_page_jour"));
    const QString a5 = pageArret(donneesDuJour(), QStringLiteral("arret_page_a5"), false);
    for (const auto& [chemin, largeur, hauteur] :
         {std::tuple{stockee, 595.28, 841.89}, {duJour, 595.28, 841.89}, {a5, 419.53, 595.28}}) {
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1);
        EXPECT_NEAR(i.largeur, largeur, 0.01);
        EXPECT_NEAR(i.hauteur, hauteur, 0.01);
        const Bords b = bords(pdf_outils::mots(chemin));
        EXPECT_NEAR(b.gauche, 28, 0.8);
        EXPECT_NEAR(b.haut, 28, 1.5);
        EXPECT_NEAR(largeur - b.droite, 28, 0.8);
        // The page height is fixed, unlike the ticket's, so the print date must be placed at the
        // foot however short the content is.
        EXPECT_NEAR(hauteur - b.bas, 28, 3) << "« Imprimé le » au pied de la page";
        EXPECT_TRUE(pdf_outils::policesIncorporees(chemin));
    }
    const QString s = pdf_outils::texte(stockee);
    // The page's wording differs from the ticket's: capitals in the section titles, the currency
    // after each amount, and the counted sum with its gap on one line. The expected texts
    // therefore cannot be shared.
    for (const char* attendu :
         {"CAVE ÉTOILE", "ARRÊT DE CAISSE", "Date : 05/03/2026 14:07", "Agent : Awa",
          "Période : 04/03/2026 20:00 → 05/03/2026 14:07 (12 transaction(s))", "RÉSUMÉ SYSTÈME", "1. PAIEMENT",
          "Especes 10 500 FCFA", "2. ENTRÉES", "Ventes (tous moyens) n/d", "Versements (tous moyens) n/d",
          "TOTAL ENTREE 17 000 FCFA", "3. SORTIES", "Dépenses caisse - 1 500 FCFA", "Avoirs payés (esp.) 0 FCFA",
          "TOTAL SORTIE 1 500 FCFA", "NET SYSTEME 15 500 FCFA", "COMPTAGE PHYSIQUE",
          "Espèces comptées 10 000 FCFA -500 FCFA", "Mobile compté 3 000 FCFA +0 FCFA", "Imprimé le "})
        EXPECT_TRUE(s.contains(QString::fromUtf8(attendu))) << attendu << "\n" << s.toStdString();
    EXPECT_FALSE(s.contains(QStringLiteral("NOTES")));
    const QString j = pdf_outils::texte(duJour);
    for (const char* attendu : {"Ventes (tous moyens) 14 000 FCFA", "Versements (tous moyens) 1 500 FCFA",
                                "TOTAL ENTREE 17 000 FCFA",
                                "Période : 04/03/2026 20:00 → 05/03/2026 14:07 (12 transaction(s))"})
        EXPECT_TRUE(j.contains(QString::fromUtf8(attendu))) << attendu;
    EXPECT_FALSE(j.contains(QStringLiteral("n/d")));
    // A stored closing that kept its figures of all means prints them as the first print
    // did; a first closing of a desk that never moved says so.
    ArretHistorique garde = historiqueTest();
    garde.ventes_tous_moyens = 14000;
    garde.versements_tous_moyens = 1500;
    garde.periode_debut.reset();
    const QString g = pdf_outils::texte(pdf_outils::sauver(
        buildArretCaissePdf(garde, boutique(), loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true), true),
        QStringLiteral("arret_page_chiffres_gardes")));
    for (const char* attendu : {"Ventes (tous moyens) 14 000 FCFA", "Versements (tous moyens) 1 500 FCFA",
                                "Période : depuis l'ouverture → 05/03/2026 14:07 (12 transaction(s))"})
        EXPECT_TRUE(g.contains(QString::fromUtf8(attendu))) << attendu << "\n" << g.toStdString();
    EXPECT_FALSE(g.contains(QStringLiteral("n/d")));

    ArretHistorique sansAgent = historiqueTest();
    // The stored name is optional here; without one the page prints a dash, as the ticket does for
    // an empty agent.
    sansAgent.agent_nom.reset();
    EXPECT_TRUE(pdf_outils::texte(pdf_outils::sauver(buildArretCaissePdf(sansAgent, boutique(), loadPdfFont(),
                                                                         loadPdfFont(QStringLiteral("arial"), true),
                                                                         true),
                                                     QStringLiteral("arret_page_sans_agent")))
                    .contains(QStringLiteral("Agent : -")));

    // Gap colours on the page.
    const QImage rendu = pdf_outils::rendre(stockee, 1, 288);
    const auto m = pdf_outils::mots(stockee);
    const auto* negatif = pdf_outils::trouver(m, QStringLiteral("-500"));
    const auto* nul = pdf_outils::trouver(m, QStringLiteral("+0"));
    ASSERT_TRUE(negatif && nul);
    EXPECT_TRUE(couleurDuMot(rendu, *negatif, rouge));
    EXPECT_TRUE(couleurDuMot(rendu, *nul, vert));
    pdf_outils::rendre(stockee, 1, 100);
    pdf_outils::rendre(duJour, 1, 100);
}

TEST(ArretCaissePage, DesNotesLonguesContinuentSurUneDeuxiemePage)
{
    // Fixes the print time at 14:30, different from the closing's 14:07, so that one cannot be
    // taken for the other in the footer.
    Horloge::fixer(QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
    ArretCaisseTicketData d = donneesDuJour();
    QStringList paragraphes;
    for (int i = 1; i <= 60; ++i)
        paragraphes << QStringLiteral("Remarque%1 : un casier de bouteilles vides a été rendu par un client.").arg(i);
    // A paragraph longer than a page, too: its lines spread over the pages.
    paragraphes << (QStringLiteral("Suite ") + QStringLiteral("longue ").repeated(900) + QStringLiteral("FinDesNotes"));
    // Each line break starts a paragraph: 60 short numbered ones, then a single one of more than
    // 900 words, so both a break between paragraphs and a break inside one are exercised.
    d.notes = paragraphes.join(QLatin1Char('\n'));
    const QString chemin = pageArret(d, QStringLiteral("arret_page_notes_longues"));
    const int pages = pdf_outils::infos(chemin).pages;
    ASSERT_GE(pages, 2);
    const QString tout = pdf_outils::texte(chemin);
    // The word boundary and the " :" keep Remarque1 from matching Remarque12. A count of exactly
    // one catches a paragraph lost at a page break as well as one printed twice.
    for (int i = 1; i <= 60; ++i)
        EXPECT_EQ(tout.count(QRegularExpression(QStringLiteral("\\bRemarque%1 :").arg(i))), 1) << i;
    EXPECT_EQ(tout.count(QStringLiteral("FinDesNotes")), 1);
    // The same check within the long paragraph: no line may be dropped or repeated where it
    // crosses to another page.
    EXPECT_EQ(tout.count(QStringLiteral("longue")), 900);
    // The print date belongs to the last page alone, while each page carries its number and the
    // total.
    for (int n = 1; n <= pages; ++n) {
        const QString p = pageN(chemin, n);
        EXPECT_EQ(p.contains(QStringLiteral("Imprimé le 05/03/2026 14:30")), n == pages) << n;
        EXPECT_TRUE(p.contains(QStringLiteral("Page %1/%2").arg(n).arg(pages))) << n;
    }
    EXPECT_TRUE(pageN(chemin, 1).contains(QStringLiteral("NOTES")));
    const auto m = pdf_outils::mots(chemin);
    const pdf_outils::Mot* imprime = nullptr;
    for (const auto& x : m)
        if (x.texte == QStringLiteral("Imprimé")) imprime = &x;
    ASSERT_TRUE(imprime);
    // 841.89 - 28 - 40 = 773.89: the date stands in the last 40 pt above the bottom margin,
    // wherever the notes end on that page.
    EXPECT_GT(imprime->yMin, 841.89 - 28 - 40);
    pdf_outils::rendre(chemin, 1, 100);
    pdf_outils::rendre(chemin, pages, 100);
    // Ends the fixed time, which would otherwise stay in force for the tests run after this one.
    Horloge::reinitialiser();
}
