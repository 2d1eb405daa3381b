/*
 * Exercises three pure parts of the sales screens: the expense rules, the PDF expense list and the
 * cart for returned goods. Two builder functions supply expenses and products with fixed defaults,
 * so each test spells out just the fields it depends on. The PDF tests go full circle: expenses
 * become bytes, the bytes are saved to a file, and page size, word positions and text are read
 * back from that file. The cart and search tests need no widget, since quantities, totals, filters
 * and widths are computed by plain calls.
 */
#include "core/pdf/polices_pdf.h"
#include "screens/shared/impression_liste.h"
#include "screens/vente/depense_liste_pdf.h"
#include "screens/vente/depense_regles.h"
#include "screens/vente/retour_panier.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

using namespace DepenseRegles;

// The reason goes into `categorie`, which is how the PDF test plants a text that must stay out of
// print. The fixed date, 10 March 2026, lies inside the 1 to 15 March period given to the PDF
// builder.
Depense depense(const QString& type, double montant, const QString& description = QStringLiteral("Dépense"),
                const QString& motif = QString())
{
    Depense d;
    d.date = QDateTime(QDate(2026, 3, 10), QTime());
    d.description = description;
    d.categorie = motif;
    d.beneficiaire = QStringLiteral("Boutique Kaba");
    d.type = type;
    d.montant = montant;
    return d;
}

// Only the exact "caisse" counts as cash; any other type, even one the filters do not know,
// counts as accounting.
TEST(DepenseRegles, TotauxParType)
{
    // The capitalised "Caisse" and the unknown "divers" join the real accounting expense: 2500 +
    // 100 + 400 = 3000. Nothing is dropped, so both sums still add up to 18000.
    const Totaux t = totaux({depense("caisse", 15000), depense("comptable", 2500), depense("Caisse", 100),
                             depense("divers", 400)});
    EXPECT_DOUBLE_EQ(t.caisse, 15000);
    EXPECT_DOUBLE_EQ(t.comptable, 3000);
    EXPECT_DOUBLE_EQ(t.total(), 18000);
    EXPECT_EQ(libelleType(QStringLiteral("divers")), "Comptable");
    EXPECT_DOUBLE_EQ(totaux({}).total(), 0);
}

TEST(DepenseRegles, MessagesDuDialogue)
{
    // An empty result means the amount is accepted. Blank text is reported as missing, whereas
    // text that is present but reads as zero or has two dots is invalid. Spaces may group digits,
    // so "15 000" passes and "0 000" is still zero.
    const QList<QPair<const char*, const char*>> montants{
        {"", "Requis"},          {"   ", "Requis"},  {"0", "Invalide"}, {"0 000", "Invalide"},
        {"1.2.3", "Invalide"},   {"abc", "Invalide"}, {"15 000", ""},    {"1", ""},
        {"-5", ""} /* the sign is dropped with every other non-digit: read 5 */,
    };
    for (const auto& [texte, attendu] : montants)
        EXPECT_EQ(messageMontant(QString::fromUtf8(texte)), QString::fromUtf8(attendu)) << texte;
    EXPECT_EQ(messageDescription(QStringLiteral("  \t ")), "Champ requis");
    EXPECT_EQ(messageDescription(QStringLiteral(" Taxi ")), "");

    // Window width → content width; side by side from 400.
    for (const auto& [fenetre, contenu] : QList<QPair<int, int>>{{1200, 480}, {560, 480}, {559, 511}, {500, 452}, {440, 392}})
        EXPECT_EQ(largeurContenu(fenetre), contenu) << fenetre;
    // From 560 the content stays at 480; the narrower windows tested lose 48 instead. It therefore
    // widens just below the threshold: 559 gives 511. A 500 window leaves 452, enough for side by
    // side, while 440 leaves 392, under the limit of 400.
    EXPECT_GE(largeurContenu(500), largeurCoteACote);
    EXPECT_LT(largeurContenu(440), largeurCoteACote);
}

TEST(DepenseRegles, TypesEtModesProposes)
{
    // Keeps the stored values and drops the labels, so rewording a label breaks only the checks
    // that name it.
    const auto valeurs = [](const QList<QPair<QString, QString>>& l) {
        QStringList v;
        for (const auto& [libelle, valeur] : l) v << valeur;
        return v;
    };
    EXPECT_EQ(valeurs(typesProposes(true, true)), (QStringList{"caisse", "comptable"}));
    EXPECT_EQ(typesProposes(true, true)[0].first, "Caisse (deduit a l'arret)");
    EXPECT_EQ(valeurs(typesProposes(false, true)), (QStringList{"comptable"}));
    EXPECT_EQ(valeurs(modesProposes(true, true)), (QStringList{"especes", "mobile", "carte", "virement"}));
    // With both flags off, "mobile" and "carte" disappear together; which flag governs which is
    // not pinned here.
    EXPECT_EQ(valeurs(modesProposes(false, false)), (QStringList{"especes", "virement"}));
}

MiseEnPage::Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// A4 and A5: the "Date" column's width shows in where "Description" starts (margin 22 +
// column + 4 of padding); the reason is never printed; the totals per type close the list.
TEST(DepensesListePdf, FormatsA4EtA5)
{
    ConfigCave config;
    config.nom = QStringLiteral("Cave Essai");
    config.adresse = QStringLiteral("Rue 12");
    config.ville = QStringLiteral("Ouaga");
    // "autre" is not a known type, so its 2500 must appear under the accounting total and its row
    // must read "Comptable".
    const QList<Depense> depenses{depense("caisse", 15000, QStringLiteral("Taxi"), QStringLiteral("MotifSecret")),
                                  depense("autre", 2500, QStringLiteral("Loyer"))};
    for (const bool a4 : {true, false}) {
        SCOPED_TRACE(a4 ? "A4" : "A5");
        const QByteArray pdf = construireDepensesPdf(config, polices(), formatListe(a4, false, 22), a4,
                                                     QDate(2026, 3, 1), QDate(2026, 3, 15), depenses);
        const QString chemin = pdf_outils::sauver(pdf, a4 ? QStringLiteral("depenses_a4") : QStringLiteral("depenses_a5"));
        pdf_outils::rendre(chemin, 1);
        const pdf_outils::Infos infos = pdf_outils::infos(chemin);
        EXPECT_EQ(infos.pages, 1);
        // PDF points, 72 to the inch: 210 mm is 595.28 for A4 and 148 mm is 419.53 for A5.
        EXPECT_NEAR(infos.largeur, a4 ? 595.28 : 419.53, 0.5);
        const auto mots = pdf_outils::mots(chemin);
        const pdf_outils::Mot* description = pdf_outils::trouver(mots, QStringLiteral("Description"));
        // The assertion must come before the pointer is read; when it fails it leaves the whole
        // test, so a failure in A4 also skips A5.
        ASSERT_TRUE(description);
        // Expected start is 88 on A4 and 78 on A5. The tolerance of 1.5 is far below that gap of
        // 10, so using the other format's column width would fail.
        EXPECT_NEAR(description->xMin, 22 + (a4 ? 62 : 52) + 4, 1.5);
        const pdf_outils::Mot* nom = pdf_outils::trouver(mots, QStringLiteral("CAVE"));
        ASSERT_TRUE(nom);
        // Word height stands in for font size: 18 gives about 20.7 and 14 about 16.1. The
        // tolerances are loose, yet a title at the A5 size would still fail on A4.
        EXPECT_NEAR(nom->yMax - nom->yMin, a4 ? 18 * 1.15 : 14 * 1.15, a4 ? 3 : 2.5);
        const QString texte = pdf_outils::texte(chemin);
        EXPECT_FALSE(texte.contains(QStringLiteral("MotifSecret")));
        // Broader than the check above: it also rules out a column heading for the reason.
        EXPECT_FALSE(texte.contains(QStringLiteral("Motif")));
        for (const char* attendu : {"DÉPENSES DE CAISSE", "Du 01/03/2026 au 15/03/2026", "Rue 12 - Ouaga", "2 dépense(s)",
                                    "Dép. caisse : 15 000 FCFA", "Dép. comptables : 2 500 FCFA",
                                    "Total : 17 500 FCFA", "Comptable", "Bénéficiaire"})
            EXPECT_TRUE(texte.contains(QString::fromUtf8(attendu))) << attendu << "\n" << texte.toStdString();
    }
}

TEST(DepensesListePdf, PlusieursPagesNumerotees)
{
    QList<Depense> depenses;
    for (int i = 0; i < 90; ++i) depenses.append(depense("caisse", 100, QStringLiteral("Ligne %1").arg(i)));
    const QByteArray pdf = construireDepensesPdf(ConfigCave{}, polices(), formatListe(false, false, 22), false,
                                                 QDate(2026, 3, 1), QDate(2026, 3, 15), depenses);
    const QString chemin = pdf_outils::sauver(pdf, QStringLiteral("depenses_a5_pages"));
    // The page count is read from the file and only required to be at least 2, so a change in row
    // height does not break the test. The footers must then agree with that count.
    const int pages = pdf_outils::infos(chemin).pages;
    ASSERT_GE(pages, 2);
    const QString texte = pdf_outils::texte(chemin);
    EXPECT_TRUE(texte.contains(QStringLiteral("Page 1/%1").arg(pages)));
    EXPECT_TRUE(texte.contains(QStringLiteral("Page %1/%1").arg(pages)));
    // The head row once, not on every page.
    EXPECT_EQ(texte.count(QStringLiteral("Bénéficiaire")), 1);
    // The loop ends at 89, so finding this row shows that the end of the list survives the page
    // breaks.
    EXPECT_TRUE(texte.contains(QStringLiteral("Ligne 89")));
}

StockProduit produit(int id, const QString& nom, double prix = 500)
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.pv_standard = prix;
    return p;
}

TEST(PanierRetour, LignesQuantitesEtTotal)
{
    PanierRetour panier;
    // Adding the same product again raises the quantity of its line: three calls give one line of
    // 3. With the water, 3 × 500 + 250 = 1750.
    for (int i = 0; i < 3; ++i) panier.ajouter(produit(1, "Bière"));
    panier.ajouter(produit(2, "Eau", 250));
    ASSERT_EQ(panier.lignes().size(), 2);
    EXPECT_DOUBLE_EQ(panier.lignes()[0].quantite, 3);
    EXPECT_DOUBLE_EQ(panier.total(), 1750);
    // The 2 is the product id, not a position: the lines are at 0 and 1. The new price applies to
    // this line alone, and 1.5 × 12500 = 18750.
    panier.setPrix(2, 12500);
    EXPECT_TRUE(panier.setQuantite(2, 1.5));
    EXPECT_DOUBLE_EQ(panier.total(), 1500 + 18750);
    // A quantity of zero or less returns false and takes the line out, which is why the cart ends
    // up empty.
    EXPECT_FALSE(panier.setQuantite(1, 0));
    EXPECT_FALSE(panier.setQuantite(2, -1));
    EXPECT_TRUE(panier.estVide());
}

// What a quantity field reads back, including what the screen writes into it.
TEST(PanierRetour, LectureDesQuantites)
{
    // Comma and dot are both decimal marks, so "1,234" is a little over one, not a thousand;
    // thousands are grouped with a space. Unreadable text gives 0, and more than four decimals are
    // rounded: "0,12346" becomes 0.1235. Text written by `texteQuantite` must read back to the
    // same number.
    const QList<QPair<QString, double>> cas{
        {"3", 3},     {"1,5", 1.5}, {"1.5", 1.5}, {PanierRetour::texteQuantite(1000), 1000},
        {"1 000", 1000}, {PanierRetour::texteQuantite(1234.5), 1234.5}, {"", 0}, {"abc", 0}, {"1,2,3", 0},
        {"1,234", 1.234}, {PanierRetour::texteQuantite(1.234), 1.234}, {"0,12346", 0.1235},
    };
    for (const auto& [texte, attendu] : cas) EXPECT_DOUBLE_EQ(PanierRetour::lireQuantite(texte), attendu) << texte.toStdString();
    EXPECT_EQ(PanierRetour::texteQuantite(1.5), "1,5");
    EXPECT_EQ(PanierRetour::texteQuantite(1.234), "1,234");
}

TEST(PanierRetour, RecherchesEtLargeur)
{
    const QList<StockProduit> catalogue{produit(1, "Bière Brakina"), produit(2, "Eau Lafi"), produit(3, "BRAKINA 65cl")};
    QStringList noms;
    // The search ignores case and outer spaces, and the matches keep the catalogue's order.
    for (const StockProduit& p : PanierRetour::produitsFiltres(catalogue, QStringLiteral("  brakina "))) noms << p.nom;
    EXPECT_EQ(noms, (QStringList{"Bière Brakina", "BRAKINA 65cl"}));
    EXPECT_EQ(PanierRetour::produitsFiltres(catalogue, QString()).size(), 3);

    Client awa;
    awa.id = 1;
    awa.nom = QStringLiteral("Ouédraogo");
    awa.prenom = QStringLiteral("Awa");
    awa.telephone = QStringLiteral("70 12 34 56");
    Client paul;
    paul.id = 2;
    paul.nom = QStringLiteral("Kaboré");
    paul.telephone = QStringLiteral("76 00 00 00");
    // Part of a phone number is enough, even across a space: "34 5" sits inside "70 12 34 56". The
    // next search matches the first name despite its capitals.
    EXPECT_EQ(PanierRetour::clientsFiltres({awa, paul}, QStringLiteral("34 5")).size(), 1);
    EXPECT_EQ(PanierRetour::clientsFiltres({awa, paul}, QStringLiteral("AWA")).size(), 1);
    EXPECT_EQ(PanierRetour::clientsFiltres({awa, paul}, QStringLiteral("zzz")).size(), 0);

    EXPECT_DOUBLE_EQ(PanierRetour::largeurCatalogue(1200), 340);
    EXPECT_DOUBLE_EQ(PanierRetour::largeurCatalogue(1380), 340);
    // The width is still at its base of 340 for 1380 and reaches 629 at 2400; the growth between
    // those two points is not checked.
    EXPECT_DOUBLE_EQ(PanierRetour::largeurCatalogue(2400), 340 * 1.85);
}

} // namespace
