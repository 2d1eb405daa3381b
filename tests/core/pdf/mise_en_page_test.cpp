/*
 * Draws small layouts into PDF files, then reads these files back, so the checks bear on what is
 * printed and not on the layout tree. A test composes elements such as texte, ligne, colonne or
 * tableau and hands them to pdfTicket, pdfPage or pdfPagine with a pair of fonts. The result goes
 * through pdf_outils::sauver, whose path is then used to measure pages, words or pixels. Sizes are
 * in points from the top left corner, with tolerances for font metrics. Some checks start
 * pdftotext and pdffonts, which must be installed.
 */
#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "support/pdf_outils.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace MiseEnPage;

namespace {

// The regular face first, then the bold one: texts whose style asks for bold take the second.
Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// Pictures may be stored compressed: a colour within a few steps.
bool proche(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

} // namespace

TEST(PolicesPdf, UnNomInconnuPrendLaLigneArialEtChaqueLigneSuitSonOrdre)
{
    EXPECT_EQ(loadPdfFont(QStringLiteral("papyrus")).family(), loadPdfFont(QStringLiteral("arial")).family());
    const QStringList installees = QFontDatabase::families();
    const struct {
        QString police, windows, liberation;
    } lignes[] = {{"arial", "Arial", "Liberation Sans"},
                  {"times", "Times New Roman", "Liberation Serif"},
                  {"courier", "Courier New", "Liberation Mono"}};
    for (const auto& l : lignes) {
        // The first installed family of the row wins, and DejaVu Sans closes all three rows. The
        // expected name is worked out from the fonts of the machine, so the test holds whether or
        // not it has the Windows ones.
        const QString attendue = installees.contains(l.windows)      ? l.windows
                                 : installees.contains(l.liberation) ? l.liberation
                                                                      : QStringLiteral("DejaVu Sans");
        EXPECT_EQ(loadPdfFont(l.police).family(), attendue) << l.police.toStdString();
        EXPECT_TRUE(loadPdfFont(l.police, true).bold());
    }
}

TEST(MiseEnPage, UneLigneDonneLeResteAuxEnfantsEtendusEtLePapierGardeSaLargeurExacte)
{
    const StyleTexte gras{.taille = 10, .gras = true};
    // In the first row espaceur takes the width the two texts leave and pushes "Droite" to the
    // right edge, less its own margin of 10. In the second, no fixed child is present, so the
    // weights 1 and 3 share the whole width.
    const Ptr contenu = colonne({
        ligne({texte(QStringLiteral("Gauche"), gras), espaceur(),
               marge(texte(QStringLiteral("Droite"), gras), QMarginsF(0, 0, 10, 0))}),
        regle(7, 1),
        ligne({etendu(texte(QStringLiteral("Un"), gras.avecAlignement(Qt::AlignRight)), 1),
               etendu(texte(QStringLiteral("Trois"), gras.avecAlignement(Qt::AlignRight)), 3)}),
    });
    const QString chemin = pdf_outils::sauver(pdfTicket(*contenu, mm(58), QMarginsF(mm(5), mm(5), mm(3), mm(5)),
                                                        polices()),
                                              QStringLiteral("kit_ligne"));
    const pdf_outils::Infos i = pdf_outils::infos(chemin);
    EXPECT_EQ(i.pages, 1);
    // 58 mm × 72 / 25.4 = 164.41 pt. The tolerance is tight enough to catch a width rounded to
    // whole points.
    EXPECT_NEAR(i.largeur, 164.41, 0.01);
    const auto m = pdf_outils::mots(chemin);
    const auto* gauche = pdf_outils::trouver(m, QStringLiteral("Gauche"));
    const auto* droite = pdf_outils::trouver(m, QStringLiteral("Droite"));
    const auto* un = pdf_outils::trouver(m, QStringLiteral("Un"));
    const auto* trois = pdf_outils::trouver(m, QStringLiteral("Trois"));
    ASSERT_TRUE(gauche && droite && un && trois);
    EXPECT_NEAR(gauche->xMin, mm(5), 1.0);
    // 164.41 less 8.50 for the right margin and 10 for the text's own gives 145.91. The left and
    // right margins differ, so swapping them would show.
    EXPECT_NEAR(droite->xMax, mm(58) - mm(3) - 10, 1.0);
    EXPECT_NEAR(gauche->yMin, mm(5), 1.5);
    // A quarter and three quarters of the width, each text at the right of its share.
    const double largeur = mm(58) - mm(5) - mm(3);
    // The content is 50 mm wide, or 141.73 pt: the first share ends at 14.17 + 35.43 = 49.61, the
    // second at 155.91.
    EXPECT_NEAR(un->xMax, mm(5) + largeur / 4, 1.0);
    EXPECT_NEAR(trois->xMax, mm(5) + largeur, 1.0);
    EXPECT_TRUE(pdf_outils::policesIncorporees(chemin));
}

TEST(MiseEnPage, LaHauteurDuTicketSuitSonContenuEtUnTexteLongPasseALaLigne)
{
    const StyleTexte s{.taille = 8};
    const QString phrase = QStringLiteral("Une phrase assez longue pour ne pas tenir sur une seule ligne du ticket");
    // The height of a ticket is the one thing that follows its content here, the width being
    // fixed, so this number is enough to compare layouts.
    const auto hauteur = [&](std::vector<Ptr> c, const QString& nom) {
        const QString chemin = pdf_outils::sauver(pdfTicket(*colonne(std::move(c)), mm(58), QMarginsF(4, 4, 4, 4),
                                                            polices()),
                                                  nom);
        return pdf_outils::infos(chemin).hauteur;
    };
    const double court = hauteur({texte(QStringLiteral("Une ligne"), s)}, QStringLiteral("kit_court"));
    const double avecEcart = hauteur({texte(QStringLiteral("Une ligne"), s), ecartV(100)}, QStringLiteral("kit_ecart"));
    const double enroule = hauteur({texte(phrase, s)}, QStringLiteral("kit_enroule"));
    // The gap is the one difference between the two tickets, so the paper must grow by its 100 pt
    // and nothing else.
    EXPECT_NEAR(avecEcart - court, 100, 1.0);
    // A second line of 8 pt text adds at least 8 pt.
    EXPECT_GT(enroule, court + 8);
    StyleTexte coupe = s;
    // Without wrapping the phrase stays on one line, so the ticket is as tall as the one holding
    // the short text.
    coupe.retour = false;
    EXPECT_NEAR(hauteur({texte(phrase, coupe)}, QStringLiteral("kit_coupe")), court, 1.0);
}

TEST(MiseEnPage, LaRegleEstPeinteDansSaCouleurAuMilieuDeSaBande)
{
    // The band is 20 high and starts at the margin, from y = 10 to 30. The line of 4 sits in its
    // middle, from 18 to 22, which is why y = 20 is red and y = 13 still white.
    const Ptr contenu = colonne({regle(20, 4, QColor(200, 0, 0)), ecartV(20)});
    const QString chemin =
        pdf_outils::sauver(pdfPage(*contenu, {QSizeF(200, 100), QMarginsF(10, 10, 10, 10)}, polices()),
                           QStringLiteral("kit_regle"));
    EXPECT_EQ(pdf_outils::infos(chemin).pages, 1);
    // At 72 dots per inch one pixel is one point, so layout coordinates can be used directly as
    // pixel positions.
    const QImage rendu = pdf_outils::rendre(chemin, 1, 72);
    ASSERT_FALSE(rendu.isNull());
    EXPECT_EQ(rendu.pixelColor(100, 20), QColor(200, 0, 0));  // the band's middle
    EXPECT_EQ(rendu.pixelColor(100, 13), QColor(Qt::white));  // above the line, inside the band
    EXPECT_EQ(rendu.pixelColor(5, 20), QColor(Qt::white));    // the page's margin
}

TEST(MiseEnPage, UneImageGardeSesProportionsDansSaBoite)
{
    QImage carre(10, 10, QImage::Format_RGB32);
    carre.fill(QColor(0, 0, 255));
    // The square of 10 pixels is enlarged to 40 on each side. Stretched to the 200 of the page
    // instead, it would also colour the pixel at x = 70.
    const Ptr contenu = colonne({image(carre, 40)});
    const QString chemin = pdf_outils::sauver(pdfPage(*contenu, {QSizeF(200, 100), QMarginsF(0, 0, 0, 0)}, polices()),
                                              QStringLiteral("kit_image"));
    const QImage rendu = pdf_outils::rendre(chemin, 1, 72);
    ASSERT_FALSE(rendu.isNull());
    // Compared with a tolerance, unlike the white around it, since the picture itself may have
    // lost some precision.
    EXPECT_TRUE(proche(rendu.pixelColor(100, 20), QColor(0, 0, 255)));
    EXPECT_EQ(rendu.pixelColor(70, 20), QColor(Qt::white)); // 40 wide, centred: from 80 to 120
    EXPECT_EQ(rendu.pixelColor(100, 60), QColor(Qt::white));
}

TEST(MiseEnPage, TableauColonnesFixesEtPondereesFondDEnteteEtCoupure)
{
    const StyleTexte s{.taille = 8};
    // The fixed width is taken off first, and the weights share what is left.
    const std::vector<ColonneTableau> colonnes = {{.fixe = 60}, {.poids = 1}, {.poids = 2}};
    const QString longue = QStringLiteral("Une désignation bien trop longue pour sa colonne de tableau");
    const auto lignes = [&] {
        return std::vector<std::vector<Cellule>>{
            {{QStringLiteral("Code"), s}, {QStringLiteral("Un"), s}, {QStringLiteral("Deux"), s}},
            {{QStringLiteral("A1"), s}, {longue, s}, {QStringLiteral("fin"), s}}};
    };
    StyleTableau style;
    style.fondEntete = QColor(0, 160, 0);
    const FormatPage page{QSizeF(400, 300), QMarginsF(20, 20, 20, 20)};
    const QString chemin = pdf_outils::sauver(pdfPage(*tableau(colonnes, lignes(), style), page, polices()),
                                              QStringLiteral("kit_tableau"));
    const auto m = pdf_outils::mots(chemin);
    const auto* un = pdf_outils::trouver(m, QStringLiteral("Un"));
    const auto* deux = pdf_outils::trouver(m, QStringLiteral("Deux"));
    ASSERT_TRUE(un && deux);
    // 360 pt: 60 fixed, then 100 and 200 for the weights 1 and 2; cells padded by 3 pt.
    EXPECT_NEAR(un->xMin, 20 + 60 + 3, 1.0);
    EXPECT_NEAR(deux->xMin, 20 + 160 + 3, 1.0);
    const QImage rendu = pdf_outils::rendre(chemin, 1, 72);
    ASSERT_FALSE(rendu.isNull());
    // x = 270 lies in the third column, which runs from 180 to 380, well to the right of the word
    // "Deux". The pixel therefore shows the background and not the ink of a letter.
    EXPECT_TRUE(proche(rendu.pixelColor(20 + 250, 20 + 3), QColor(0, 160, 0))) << "fond de l'en-tête";
    EXPECT_EQ(rendu.pixelColor(20 + 250, 20 + 30), QColor(Qt::white)) << "les autres lignes sans fond";

    // Wrapping makes the long cell's row taller; clipping keeps it to one line.
    const auto hauteur = [&](bool retour) {
        StyleTableau st;
        st.retour = retour;
        const Ptr t = tableau(colonnes, lignes(), st);
        // Measured on a ticket, because its paper follows the height of the table; a page of fixed
        // size would hide the difference.
        return pdf_outils::infos(pdf_outils::sauver(pdfTicket(*t, 400, QMarginsF(20, 20, 20, 20), polices()),
                                                    retour ? QStringLiteral("kit_tableau_retour")
                                                           : QStringLiteral("kit_tableau_coupe")))
            .hauteur;
    };
    EXPECT_GT(hauteur(true), hauteur(false) + 8);
}

TEST(MiseEnPage, UnMotPlusLargeQueSaBoiteEstCoupeSansRienPerdre)
{
    // There is no space to break at, so the word has to be cut between two characters once the
    // label and the gap have taken their share of the 110 pt.
    const QString mot = QStringLiteral("AV-00000000000000000000042");
    const Ptr contenu = ligne({texte(QStringLiteral("N° :"), {.taille = 10}), ecartH(6),
                               etendu(texte(mot, {.taille = 10, .gras = true}))});
    const QString chemin = pdf_outils::sauver(pdfTicket(*contenu, 120, QMarginsF(5, 5, 5, 5), polices()),
                                              QStringLiteral("kit_mot_long"));
    QString lu;
    double droite = 0;
    for (const auto& m : pdf_outils::mots(chemin)) {
        // The label's own words are left out. The pieces of the number, joined in reading order,
        // must then give it back without a missing or doubled character.
        if (m.texte != QStringLiteral("N°") && m.texte != QStringLiteral(":")) lu += m.texte;
        droite = std::max(droite, m.xMax);
    }
    EXPECT_EQ(lu, mot);
    // The right margin starts at 120 - 5 = 115; half a point is allowed for the shape of the
    // letters.
    EXPECT_LE(droite, 115.5);
    // Margins of 5 above and below, plus at least two lines of 10 pt: the number really went on to
    // a second line.
    EXPECT_GT(pdf_outils::infos(chemin).hauteur, 10 + 2 * 10);
}

TEST(MiseEnPage, DocumentPagineTeteRepeteePiedEnBasDeLaDernierePageEtNumeros)
{
    const StyleTexte s{.taille = 10};
    const auto document = [&](int lignes) {
        DocumentPagine d;
        // Each line is a block of its own in the body, so a page may end after any of them.
        for (int i = 1; i <= lignes; ++i) d.corps.push_back(texte(QStringLiteral("Ligne%1").arg(i), s));
        d.tete = texte(QStringLiteral("EnTete"), s);
        d.pied = colonne({texte(QStringLiteral("Totaux"), s), texte(QStringLiteral("Signature"), s)});
        return d;
    };
    const FormatPage a5{QSizeF(419.53, 595.28), QMarginsF(30, 30, 30, 30)};
    const QString court = pdf_outils::sauver(pdfPagine(document(5), a5, polices()), QStringLiteral("kit_pagine_court"));
    EXPECT_EQ(pdf_outils::infos(court).pages, 1);
    // A document that fits on one page carries no page number.
    EXPECT_FALSE(pdf_outils::texte(court).contains(QStringLiteral("Page ")));

    const QString long_ = pdf_outils::sauver(pdfPagine(document(120), a5, polices()), QStringLiteral("kit_pagine_long"));
    const int pages = pdf_outils::infos(long_).pages;
    // Three pages at least, so that there is a middle one, which has the head but not the foot.
    ASSERT_GE(pages, 3);
    const QString tout = pdf_outils::texte(long_);
    // The word boundaries keep Ligne1 from matching inside Ligne10 or Ligne120. A count of one
    // shows that no line is lost or printed twice where the page changes.
    for (int i = 1; i <= 120; ++i)
        EXPECT_EQ(tout.count(QRegularExpression(QStringLiteral("\\bLigne%1\\b").arg(i))), 1) << i;
    for (int n = 1; n <= pages; ++n) {
        // The same number as first and last page limits the text to page n, and the final dash
        // sends it to standard output.
        const QString page = pdf_outils::lancer(QStringLiteral("pdftotext"),
                                                {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                 QString::number(n), long_, QStringLiteral("-")});
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1/%2").arg(n).arg(pages))) << n;
        // The head is for the pages that continue the document, so the first one goes without it.
        EXPECT_EQ(page.contains(QStringLiteral("EnTete")), n > 1) << n;
        EXPECT_EQ(page.contains(QStringLiteral("Signature")), n == pages) << n;
    }
    // The foot sits at the bottom of the last page, above the page number.
    const auto m = pdf_outils::mots(long_);
    // Points into m, which must stay alive until the last use below.
    const pdf_outils::Mot* signature = nullptr;
    for (const auto& x : m)
        if (x.texte == QStringLiteral("Signature")) signature = &x;
    ASSERT_TRUE(signature);
    // The bottom margin starts at 565.28, and the word must end in the 30 pt just above it or
    // lower.
    EXPECT_GT(signature->yMax, 595.28 - 30 - 30);
}

TEST(MiseEnPage, TableauEnBlocsUneListeSurPlusieursPagesEnPaysage)
{
    const StyleTexte s{.taille = 9};
    const StyleTexte g{.taille = 9, .gras = true};
    const std::vector<ColonneTableau> colonnes = {{.fixe = 60}, {.poids = 3}, {.poids = 1}};
    const auto lignes = [&](int n) {
        // The header is the first row of the table, not a separate argument; that is why five
        // articles make six blocks below.
        std::vector<std::vector<Cellule>> r = {{{QStringLiteral("Code"), g}, {QStringLiteral("Désignation"), g},
                                                {QStringLiteral("Stock"), g.avecAlignement(Qt::AlignRight)}}};
        for (int i = 1; i <= n; ++i)
            r.push_back({{QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), s},
                         {QStringLiteral("Article%1 jus d'orange pressé").arg(i), s},
                         {QString::number(i * 3), s.avecAlignement(Qt::AlignRight)}});
        return r;
    };
    StyleTableau style;
    style.bordure = 1;
    style.fondEntete = QColor(224, 224, 224);

    // Stacked, the blocks draw the one table: each row's top line is the line above it.
    const auto hauteur = [&](const Ptr& e, const QString& nom) {
        return pdf_outils::infos(pdf_outils::sauver(pdfTicket(*e, 400, QMarginsF(10, 10, 10, 10), polices()), nom))
            .hauteur;
    };
    TableauEnBlocs court = tableauEnBlocs(colonnes, lignes(5), style);
    ASSERT_EQ(court.lignes.size(), 6u);
    // The head is the same element as the first block, not a copy of it, so one element is drawn
    // in the body and again on the following pages.
    EXPECT_EQ(court.tete, court.lignes.front());
    const double entier = hauteur(tableau(colonnes, lignes(5), style), QStringLiteral("kit_tableau_entier"));
    const double blocs = hauteur(colonne(court.lignes), QStringLiteral("kit_tableau_blocs"));
    // Stacked blocks come out exactly one border, 1 pt, shorter than the whole table. A larger gap
    // would mean that lines are doubled or lost between rows.
    EXPECT_NEAR(entier - blocs, style.bordure, 0.05);

    TableauEnBlocs t = tableauEnBlocs(colonnes, lignes(150), style);
    DocumentPagine d;
    d.corps.push_back(texte(QStringLiteral("État du stock"), {.taille = 14, .gras = true}));
    // One body block per row, header included, lets a page end between two rows. The title stands
    // before them, so the header is drawn under it on the first page.
    for (const Ptr& l : t.lignes) d.corps.push_back(l);
    d.tete = t.tete;
    d.pied = texte(QStringLiteral("150 produits"), g);
    const QString chemin = pdf_outils::sauver(
        pdfPagine(d, {QSizeF(595.28, 841.89), QMarginsF(28, 28, 28, 28), QPageLayout::Landscape}, polices()),
        QStringLiteral("kit_liste"));
    const pdf_outils::Infos i = pdf_outils::infos(chemin);
    // The format is given upright, 595.28 by 841.89; landscape swaps the two sides.
    EXPECT_NEAR(i.largeur, 841.89, 0.01);
    EXPECT_NEAR(i.hauteur, 595.28, 0.01);
    ASSERT_GE(i.pages, 3);
    const QString tout = pdf_outils::texte(chemin);
    // The space after the number keeps Article1 from matching Article10.
    for (int n = 1; n <= 150; ++n)
        EXPECT_EQ(tout.count(QRegularExpression(QStringLiteral("\\bArticle%1 ").arg(n))), 1) << n;
    // Once per page in all: on the first page the header comes from the body, on the others from
    // the repeated head.
    EXPECT_EQ(tout.count(QStringLiteral("Code Désignation Stock")), i.pages);
    const QImage rendu = pdf_outils::rendre(chemin, 1, 100);
    ASSERT_FALSE(rendu.isNull());
    EXPECT_GT(rendu.width(), rendu.height());
}

TEST(MiseEnPage, DocumentPagineBlocPlusHautQuUnePagePiedSeulEtPageUnique)
{
    const StyleTexte s{.taille = 10};
    const FormatPage a5{QSizeF(419.53, 595.28), QMarginsF(30, 30, 30, 30)};

    // A text taller than a page goes on line by line over the next pages.
    DocumentPagine long_;
    // Title and long text form a single block, so the page change has to go inside the block and
    // then inside the text; breaking between blocks would not be enough.
    long_.corps = {colonne({texte(QStringLiteral("Titre"), s),
                            texte(QStringLiteral("mot ").repeated(1500) + QStringLiteral("Fin"), s)})};
    const QString cheminLong = pdf_outils::sauver(pdfPagine(long_, a5, polices()), QStringLiteral("kit_texte_long"));
    EXPECT_GE(pdf_outils::infos(cheminLong).pages, 2);
    const QString texteLong = pdf_outils::texte(cheminLong);
    // The exact count shows that no word disappears or comes twice where the text is cut.
    EXPECT_EQ(texteLong.count(QRegularExpression(QStringLiteral("\\bmot\\b"))), 1500);
    EXPECT_EQ(texteLong.count(QStringLiteral("Fin")), 1);

    // A foot that does not fit under the body takes a page of its own, without the head.
    DocumentPagine pied;
    for (int i = 1; i <= 20; ++i) pied.corps.push_back(texte(QStringLiteral("Ligne%1").arg(i), s));
    pied.tete = texte(QStringLiteral("EnTete"), s);
    std::vector<Ptr> totaux;
    // The margins leave 535.28 pt. The 20 lines of the body or the 30 of the foot fit there alone,
    // but the 50 together, already 500 pt of letters before line spacing, do not.
    for (int i = 1; i <= 30; ++i) totaux.push_back(texte(QStringLiteral("Total%1").arg(i), s));
    pied.pied = colonne(totaux);
    const QString cheminPied = pdf_outils::sauver(pdfPagine(pied, a5, polices()), QStringLiteral("kit_pied_seul"));
    ASSERT_EQ(pdf_outils::infos(cheminPied).pages, 2);
    const QString page2 = pdf_outils::lancer(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                              QStringLiteral("2"), cheminPied, QStringLiteral("-")});
    EXPECT_TRUE(page2.contains(QStringLiteral("Total30")));
    EXPECT_FALSE(page2.contains(QStringLiteral("EnTete")));
    // The whole body stayed on the first page; none of its lines was moved along to keep the foot
    // company.
    EXPECT_FALSE(page2.contains(QStringLiteral("Ligne")));

    // One page: no number, and the foot stands on the bottom margin.
    DocumentPagine seule;
    seule.corps = {texte(QStringLiteral("Corps"), s)};
    seule.pied = texte(QStringLiteral("Signature"), s);
    const QString cheminSeule = pdf_outils::sauver(pdfPagine(seule, a5, polices()), QStringLiteral("kit_page_seule"));
    const auto motsSeule = pdf_outils::mots(cheminSeule);
    const auto* signature = pdf_outils::trouver(motsSeule, QStringLiteral("Signature"));
    ASSERT_TRUE(signature);
    // A centre of 2.5 with a tolerance of 2.5 accepts a gap from 0 to 5 pt between the bottom of
    // the word and the margin line at 565.28.
    EXPECT_NEAR(595.28 - 30 - signature->yMax, 2.5, 2.5);
}

TEST(MiseEnPage, UnTitreAjusteRetrecitDansSaBoiteSansPasserALaLigne)
{
    // With ajuster the letters shrink until the line fits the 60 pt left between the margins;
    // "Lot" is short enough to keep its 12 pt and serves as the measure.
    const StyleTexte s{.taille = 12, .gras = true, .ajuster = true};
    const Ptr contenu = colonne({texte(QStringLiteral("Conditionnement"), s), texte(QStringLiteral("Lot"), s)});
    const QString chemin = pdf_outils::sauver(pdfTicket(*contenu, 70, QMarginsF(5, 5, 5, 5), polices()),
                                              QStringLiteral("kit_ajuste"));
    const auto m = pdf_outils::mots(chemin);
    const auto* long_ = pdf_outils::trouver(m, QStringLiteral("Conditionnement"));
    const auto* court = pdf_outils::trouver(m, QStringLiteral("Lot"));
    // Had the word been split over two lines, no single word would match and the pointer would be
    // null.
    ASSERT_TRUE(long_ && court) << "un seul mot, pas coupé";
    EXPECT_LE(long_->xMax, 65.5);
    // The height of a word's box follows the size of its letters, so the shrunk title must have
    // the lower one.
    EXPECT_LT(long_->yMax - long_->yMin, court->yMax - court->yMin) << "plus petit";
    // The shrunk line keeps the height of its size: two lines as tall as two of 12 pt.
    const Ptr normal = colonne({texte(QStringLiteral("Lot"), s), texte(QStringLiteral("Lot"), s)});
    EXPECT_NEAR(pdf_outils::infos(chemin).hauteur,
                pdf_outils::infos(pdf_outils::sauver(pdfTicket(*normal, 70, QMarginsF(5, 5, 5, 5), polices()),
                                                     QStringLiteral("kit_ajuste_temoin")))
                    .hauteur,
                0.5);
}

TEST(PolicesPdf, LaPoliceDeSecoursEstFournieAvecSaLicenceEtIncorporee)
{
    const QString famille = famillePoliceEmbarquee();
    // An empty name would mean that the bundled font could not be loaded, and the rest would then
    // test some other family.
    ASSERT_FALSE(famille.isEmpty());
    bool gras = false;
    // Looks for a real bold face among the styles of the family, as Qt can otherwise thicken the
    // regular one by itself.
    for (const QString& style : QFontDatabase::styles(famille))
        gras = gras || QFontDatabase::weight(famille, style) >= QFont::Bold;
    EXPECT_TRUE(gras);
    // The path begins with a colon: the licence is read from the program's own Qt resources, not
    // from the disk.
    QFile licence(QStringLiteral(":/polices/LICENCE-DejaVu.txt"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("Bitstream"));

    // The fonts are built from the family name, since loadPdfFont would prefer an installed Arial
    // or Liberation and leave the fallback untested.
    QFont normale(famille), grasse(famille);
    grasse.setBold(true);
    const Ptr contenu = colonne({texte(QStringLiteral("Reçu épicé"), {.taille = 10}),
                                 texte(QStringLiteral("Total à payer"), {.taille = 10, .gras = true})});
    const QString chemin = pdf_outils::sauver(pdfTicket(*contenu, 200, QMarginsF(10, 10, 10, 10), {normale, grasse}),
                                              QStringLiteral("kit_police_secours"));
    EXPECT_TRUE(pdf_outils::policesIncorporees(chemin));
    const QString liste = pdf_outils::lancer(QStringLiteral("pdffonts"), {chemin});
    // The name of the bold face in the list shows that the bold text used that file and not a
    // thickened regular face.
    EXPECT_TRUE(liste.contains(QStringLiteral("DejaVuSans-Bold"))) << liste.toStdString();
    // Reading the accented words back shows that the embedded font still maps its glyphs to
    // characters, so the text can be searched and copied.
    EXPECT_TRUE(pdf_outils::texte(chemin).contains(QStringLiteral("Reçu épicé")));
}
