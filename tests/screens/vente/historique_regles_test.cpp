/*
 * Checks the rules behind the sales history and deliveries on values built in memory, then the
 * PDFs made from them. The rule tests fill a LigneHistorique, a LigneDetail or a plain text, call
 * the rule and compare the label, amount, colour or quantity it gives. The PDF tests build the
 * bytes, save them through pdf_outils and read the file back for its text, page count, page size
 * and word positions. Amounts are written with no-break spaces, so texts are made plain before
 * they are compared with literals.
 */
#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/impression_liste.h"
#include "screens/vente/historique_vente_liste_pdf.h"
#include "screens/vente/historique_vente_regles.h"
#include "screens/vente/livraison_regles.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

using namespace HistoriqueVenteRegles;

namespace {

// The totals block as "libellé=valeur" texts, no-break spaces made plain.
QStringList totaux(const LigneHistorique& v)
{
    QStringList lignes;
    // The order of lignesTotaux is kept, so a comparison with a whole list also fails on a line
    // that is missing, added or moved, and last() is the block's closing line.
    for (const LigneTotal& t : lignesTotaux(v))
        lignes << QString(t.libelle + QLatin1Char('=') + t.valeur).replace(QChar(0x00A0), QLatin1Char(' '));
    return lignes;
}

// Sets only the total, the amount received and the mode; the other fields keep their defaults, so
// each test adds just the field whose effect it checks.
LigneHistorique vente(double total, double paye, const QString& mode = QStringLiteral("especes"))
{
    LigneHistorique v;
    v.total = total;
    v.montantRecu = paye;
    v.modePaiement = mode;
    return v;
}

TEST(TotauxVente, ExemplesEtSoldeCompte)
{
    // 5 000 received less 4 200 leaves 800 to give back.
    EXPECT_EQ(totaux(vente(4200, 5000)), (QStringList{"Total=4 200", "Mt Payé=5 000", "Mt Rendu=800"}));
    // In credit mode the labels change: what was received is an advance, and 10 000 - 4 000 = 6
    // 000 remains to pay.
    EXPECT_EQ(totaux(vente(10000, 4000, "credit")), (QStringList{"Total=10 000", "Mt Avance=4 000", "Reste à Payer=6 000"}));
    // The closing line is red while something is owed and green once the rest is 0, here with 10
    // 000 received for 10 000.
    EXPECT_EQ(lignesTotaux(vente(10000, 4000, "credit")).last().teinte, Teinte::rouge);
    EXPECT_EQ(lignesTotaux(vente(10000, 10000, "credit")).last().teinte, Teinte::vert);

    // The stored total is already net of the discount: 9 000 + 1 000 gives the 10 000 of products,
    // and 1 000 of 10 000 is the 10%.
    LigneHistorique remise = vente(9000, 9000);
    remise.remise = 1000;
    EXPECT_EQ(totaux(remise), (QStringList{"Total produits=10 000", "Remise (10%)=-1 000", "Total=9 000", "Mt Payé=9 000"}));
    // Again 10 000 before discount (8 750 + 1 250), but a rate that is not whole: 12.5% keeps its
    // decimal, written with a point.
    remise.total = 8750;
    remise.remise = 1250;
    EXPECT_EQ(totaux(remise).at(1), "Remise (12.5%)=-1 250");

    // Put on account: "Avoir" for a walk-in sale, "Vers compte" for a client's; no change given.
    LigneHistorique vers = vente(4500, 5000);
    // The whole surplus, 5 000 - 4 500 = 500, is put aside, so there is no "Mt Rendu" line at all
    // rather than one at 0.
    vers.versCompte = 500;
    EXPECT_EQ(totaux(vers), (QStringList{"Total=4 500", "Mt Payé=5 000", "Avoir=500"}));
    vers.clientId = 3;
    EXPECT_EQ(totaux(vers).last(), "Vers compte=500");
    // A walk-in surplus kept as a credit note: put aside, no change. A sale naming a client
    // keeps no note (its surplus goes on the account).
    LigneHistorique avoir = vente(4200, 5000);
    // 5 000 - 4 200 = 800, all of it kept in the note, hence no change.
    avoir.avoir = 800;
    EXPECT_EQ(totaux(avoir), (QStringList{"Total=4 200", "Mt Payé=5 000", "Avoir=800"}));
    // Only part of the surplus is kept: 6 000 - 4 200 = 1 800, less the note of 800, gives 1 000
    // back. The change comes before the note in the block.
    avoir.montantRecu = 6000;
    EXPECT_EQ(totaux(avoir), (QStringList{"Total=4 200", "Mt Payé=6 000", "Mt Rendu=1 000", "Avoir=800"}));
    // clientId is still unset here: clientAffiniteId alone is enough for the note to be ignored,
    // and the full 1 800 counts as change.
    avoir.clientAffiniteId = 4;
    EXPECT_EQ(totaux(avoir), (QStringList{"Total=4 200", "Mt Payé=6 000", "Mt Rendu=1 800"}));

    // 12 000 with 3 000 of account credit, 10 000 given: 1 000 back, not "underpaid".
    LigneHistorique compte = vente(12000, 10000);
    compte.clientId = 3;
    compte.soldeUtilise = 3000;
    EXPECT_EQ(totaux(compte), (QStringList{"Total=12 000", "Solde compte=-3 000", "Mt Payé=10 000", "Mt Rendu=1 000"}));
    // On credit the account credit lowers the rest as well: 12 000 - 3 000 - 4 000 = 5 000.
    LigneHistorique credit = vente(12000, 4000, "credit");
    credit.soldeUtilise = 3000;
    EXPECT_EQ(totaux(credit).last(), "Reste à Payer=5 000");
}

// A closed sale that left money owing is not "Réglé": its badge says "Dû", with what is
// still due (the net after the account credit used, less what was received) where there is
// room, as its printed status and its tip; its totals end on "Reste à Payer". A cancelled or
// a paid sale keeps its own label.
TEST(TotauxVente, ResteDuPlutotQueRegle)
{
    // The texts are UTF-8 bytes with accents, which is why the loop reads them through
    // QString::fromUtf8. "Dû" at the start of badge also selects what the short badge and the tip
    // must say.
    struct Cas {
        const char* nom;
        double total, paye, soldeUtilise;
        const char* mode;
        const char* statut;
        const char* badge; // also the printed status
        Teinte teinte;
        const char* reste; // the totals' last line, "" when there is none
    };
    // "crédit soldé" owes 10 000 - 3 000 - 7 000 = 0, so the credit mode alone does not make a
    // sale due. "centimes dus" owes 0,50: the badge keeps the cents while the totals line rounds
    // to 1. "fermé" with its accent must count as closed like "ferme". "annulée" still shows 19
    // 200 in its totals, but its badge ignores them.
    const Cas cas[] = {
        {"crédit, solde utilisé", 19600, 0, 400, "credit", "ferme", "Dû 19 200", Teinte::orange, "Reste à Payer=19 200"},
        {"crédit avec avance", 10000, 4000, 0, "credit", "ferme", "Dû 6 000", Teinte::orange, "Reste à Payer=6 000"},
        {"crédit soldé", 10000, 7000, 3000, "credit", "ferme", "Réglé", Teinte::vert, "Reste à Payer=0"},
        {"espèces avec monnaie", 4200, 5000, 0, "especes", "ferme", "Réglé", Teinte::vert, ""},
        {"espèces et solde, monnaie", 12000, 10000, 3000, "especes", "fermé", "Réglé", Teinte::vert, ""},
        {"espèces non reçues", 1000, 0, 0, "especes", "ferme", "Dû 1 000", Teinte::orange, "Reste à Payer=1 000"},
        {"centimes dus", 1234.5, 1234, 0, "credit", "ferme", "Dû 0,50", Teinte::orange, "Reste à Payer=1"},
        {"annulée", 19600, 0, 400, "credit", "annule", "Annulé", Teinte::rouge, "Reste à Payer=19 200"},
    };
    for (const Cas& c : cas) {
        // All cases run through the same assertions, so the trace is what tells in a failure
        // message which one broke.
        SCOPED_TRACE(c.nom);
        LigneHistorique v = vente(c.total, c.paye, QString::fromUtf8(c.mode));
        v.statut = QString::fromUtf8(c.statut);
        v.clientId = 7;
        v.soldeUtilise = c.soldeUtilise;
        // Takes its text by value because QString::replace changes the string in place, and the
        // callers pass temporaries or fields of a const Badge.
        const auto plat = [](QString t) { return t.replace(QChar(0x00A0), QLatin1Char(' ')); };
        const QString attendu = QString::fromUtf8(c.badge);
        const bool du = attendu.startsWith(QStringLiteral("Dû"));
        // With true the badge carries the amount; without it a sale owing money reads "Dû" alone.
        // The colour must be the same in both forms.
        const Badge complet = badgeStatut(v, true);
        EXPECT_EQ(plat(complet.texte), attendu);
        EXPECT_EQ(complet.teinte, c.teinte);
        EXPECT_EQ(badgeStatut(v).texte, du ? QStringLiteral("Dû") : attendu);
        EXPECT_EQ(badgeStatut(v).teinte, c.teinte);
        EXPECT_EQ(plat(libelleStatutListe(v)), attendu);
        // mid(3) drops "Dû" and its space, so "Dû 19 200" leaves "19 200" and the tip is "Reste dû
        // : 19 200 FCFA". A sale that is settled or cancelled has an empty tip.
        EXPECT_EQ(plat(infoResteDu(v)),
                  du ? QStringLiteral("Reste dû : ") + attendu.mid(3) + QStringLiteral(" FCFA") : QString());
        // A closing line such as "Mt Rendu=800" is turned into an empty text, to match the cases
        // that expect no rest.
        const QString dernier = totaux(v).last();
        EXPECT_EQ(dernier.startsWith(QStringLiteral("Reste")) ? dernier : QString(), QString::fromUtf8(c.reste));
    }
}

TEST(TotauxVente, LignesParLotEtRegleParMode)
{
    // 24 units at 500 in lots of 12 show as 24 / 12 = 2 lots at 12 x 500 = 6 000 each.
    LigneDetail lot;
    lot.quantite = 24;
    lot.prixUnitaire = 500;
    lot.venteEnLot = true;
    lot.qteParColis = 12;
    AffichageLigne a = affichageLigne(lot);
    EXPECT_EQ(a.conditionnement, "Lot 12");
    EXPECT_EQ(a.quantite, "2");
    EXPECT_EQ(a.prixUnitaire.replace(QChar(0x00A0), QLatin1Char(' ')), "6 000");
    // A lot size of 0 must give the quantity "0", not a division by zero.
    lot.qteParColis = 0;
    EXPECT_EQ(affichageLigne(lot).quantite, "0");
    lot.venteEnLot = false;
    EXPECT_EQ(affichageLigne(lot).conditionnement, "Unité");

    // A mode whose amount is 0 is left out of the sentence; with nothing paid at all, even the
    // "Réglé par" prefix goes.
    EXPECT_EQ(regleParTexte({3000, 2000, 0}).replace(QChar(0x00A0), QLatin1Char(' ')),
              "Réglé par : Espèces 3 000 + Mobile 2 000");
    EXPECT_EQ(regleParTexte({}), "");
}

TEST(ReglesHistorique, LargeurBadgesEtTitres)
{
    // The factor is exactly 1 at these three widths; it grows on a wider screen and shrinks on a
    // narrower one, as the next two checks show.
    for (int w : {1020, 1200, 1380}) EXPECT_DOUBLE_EQ(facteurLargeur(w), 1) << w;
    EXPECT_NEAR(facteurLargeur(1920), 1.45, 1e-9);
    EXPECT_NEAR(facteurLargeur(699), 0.73249999, 1e-6);
    // No sale still makes one page, so the pager never reads "Page 1 / 0". Pages hold 100 sales:
    // 250 need three, and 300 fill three without opening a fourth.
    EXPECT_EQ(nombrePages(0), 1);
    EXPECT_EQ(nombrePages(250), 3);
    EXPECT_EQ(nombrePages(300), 3);

    // The same stored word goes through the mode and the status functions, for the screen and for
    // the printed list, whichever of the two it really belongs to.
    struct Cas {
        const char* stocke;
        const char* mode;
        const char* statut;
        const char* modeListe;
        const char* statutListe;
    };
    // A status that is not recognised shows as "Crédit" on screen but is printed as stored; a mode
    // that is not recognised, such as "mixte", is left as stored in both.
    const Cas cas[] = {{"especes", "Espèces", "Crédit", "Espèces", "especes"},
                       {"cash", "Espèces", "Crédit", "Espèces", "cash"},
                       {"mixte", "mixte", "Crédit", "mixte", "mixte"},
                       {"en_attente", "en_attente", "Crédit", "en_attente", "en_attente"},
                       {"ferme", "ferme", "Réglé", "ferme", "Réglé"},
                       {"fermé", "fermé", "Réglé", "fermé", "Réglé"},
                       {"annule", "annule", "Annulé", "annule", "Annulé"},
                       {"credit", "Crédit", "Crédit", "Crédit", "credit"}};
    for (const Cas& c : cas) {
        const QString s = QString::fromUtf8(c.stocke);
        EXPECT_EQ(badgeMode(s).texte, QString::fromUtf8(c.mode)) << c.stocke;
        EXPECT_EQ(badgeStatut(s).texte, QString::fromUtf8(c.statut)) << c.stocke;
        EXPECT_EQ(libelleModeListe(s), QString::fromUtf8(c.modeListe)) << c.stocke;
        EXPECT_EQ(libelleStatutListe(s), QString::fromUtf8(c.statutListe)) << c.stocke;
    }
    // The first argument is the status and the second the mode; "tous" adds nothing to the title,
    // and "cash" is printed as "ESPÈCES".
    EXPECT_EQ(titreListe("tous", "tous"), "HISTORIQUE DES VENTES");
    EXPECT_EQ(titreListe("annule", "cash"), "HISTORIQUE DES VENTES — ANNULÉES — ESPÈCES");
    EXPECT_EQ(titreListe("ferme", "tous"), "HISTORIQUE DES VENTES — RÉGLÉES");
    // The search text is trimmed before it is quoted beside the period.
    EXPECT_EQ(periodeListe({2026, 3, 1}, {2026, 3, 15}, "  awa "), "Du 01/03/2026 au 15/03/2026  |  \"awa\"");
}

TEST(ReglesLivraison, QuantitesSaisies)
{
    struct Cas {
        QString texte;
        double reste;
        double attendu;
    };
    // The result stays between 0 and the rest: "7" with 3 left gives 3, "-3" gives 0. Plain,
    // no-break (U+00A0) and narrow no-break (U+202F) spaces are dropped as thousands separators,
    // and either comma or point marks the decimals. Anything that is not one number, "1,2,3" and
    // the empty text included, delivers 0.
    const Cas cas[] = {{QStringLiteral("1\u00A0200"), 1500, 1200}, {QStringLiteral("1\u202F200"), 1500, 1200},
                       {"1 200", 1500, 1200},   {"1,5", 3, 1.5},     {"-3", 3, 0},    {"abc", 3, 0},
                       {"", 3, 0},              {"7", 3, 3},         {"2.5", 3, 2.5}, {"1,2,3", 3, 0}};
    for (const Cas& c : cas) EXPECT_DOUBLE_EQ(LivraisonRegles::quantiteALivrer(c.texte, c.reste), c.attendu) << c.texte.toStdString();

    // An untouched field gives the rest itself, even where the double of a subtraction is not
    // its four-decimal text; a rest of a sale by amount is written whole.
    for (const double reste : {4.0 / 3.0, 1.3333, 2 - 0.6667, 1.3333 - 0.3333, 1200.0}) {
        const QString texte = LivraisonRegles::texteReste(reste);
        // EXPECT_EQ compares the doubles exactly, unlike EXPECT_DOUBLE_EQ above: 4.0 / 3.0 written
        // with four decimals reads back as 1.3333, which is not the same number, so parsing the
        // text alone would not pass.
        EXPECT_EQ(LivraisonRegles::quantiteALivrer(texte, reste), reste) << texte.toStdString();
    }
    EXPECT_EQ(LivraisonRegles::texteReste(1.3333), "1,3333");
}

TEST(ReglesLivraison, UnAnAvantEtSelecteur)
{
    // 2027 has no 29 February: the result moves on to 1 March, where QDate::addYears(-1) would
    // fall back to 28 February.
    EXPECT_EQ(LivraisonRegles::ilYAUnAn({2028, 2, 29}), QDate(2027, 3, 1));
    EXPECT_EQ(LivraisonRegles::ilYAUnAn({2026, 3, 15}), QDate(2025, 3, 15));
    // The picker starts at 1 January 2020, or at the date it holds when that is earlier, so an old
    // date stays within its range.
    EXPECT_EQ(ChampDate::premierJourSelecteur({2019, 6, 1}), QDate(2019, 6, 1));
    EXPECT_EQ(ChampDate::premierJourSelecteur({2024, 6, 1}), QDate(2020, 1, 1));
}

// Used by every PDF test here, since page counts and word positions depend on the fonts.
MiseEnPage::Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// 1 234 sales: 1 234 rows over numbered pages, the filter in the title and "Total période";
// "en_attente" printed as stored.
TEST(ListeVentesPdf, MilleDeuxCentTrenteQuatreLignes)
{
    QList<LigneHistorique> ventes;
    double total = 0;
    for (int i = 1; i <= 1234; ++i) {
        LigneHistorique v;
        // Gives 100001 to 101234, six digits starting with 1, which the row pattern below relies
        // on.
        v.folioId = 100000 + i;
        v.createdAt = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
        v.clientNom = QStringLiteral("Client %1 avec un nom assez long pour être coupé à la fin de la cellule").arg(i);
        v.total = 1000 + i;
        v.modePaiement = i % 2 ? QStringLiteral("especes") : QStringLiteral("cash");
        // Only sale 7 is stored as "en_attente", so finding that word in the text proves that its
        // stored status was printed.
        v.statut = i == 7 ? QStringLiteral("en_attente") : QStringLiteral("annule");
        total += v.total;
        ventes << v;
    }
    ConfigCave config = ConfigCave::vide();
    config.nom = QStringLiteral("Cave du Port");
    // The builder prints the sales it is handed and uses the filter for the headings: sale 7 does
    // not have the status "annule", yet all 1 234 rows are expected.
    const FiltreListeVentes filtre{{2026, 3, 1}, {2026, 3, 15}, QStringLiteral("client"), QStringLiteral("annule"),
                                   QStringLiteral("cash")};
    const QByteArray pdf =
        construireListeVentesPdf(config, polices(), formatListe(true, false, 24), true, filtre, total, ventes);
    const QString chemin = pdf_outils::sauver(pdf, QStringLiteral("historique_ventes_1234"));
    const QString texte = pdf_outils::texte(chemin);
    int lignes = 0;
    // A row is a line that starts with a folio number and the sales' date; the title, period and
    // footer lines do not start that way and are not counted.
    for (const QString& l : texte.split(QLatin1Char('\n')))
        if (QRegularExpression(QStringLiteral("^1\\d{5} 10/03/2026")).match(l).hasMatch()) ++lignes;
    EXPECT_EQ(lignes, 1234);
    EXPECT_TRUE(texte.contains(QStringLiteral("HISTORIQUE DES VENTES — ANNULÉES — ESPÈCES")));
    // periodeListe puts two spaces on each side of the bar; the text read back from the PDF is
    // matched with one.
    EXPECT_TRUE(texte.contains(QStringLiteral("Du 01/03/2026 au 15/03/2026 | \"client\"")));
    EXPECT_TRUE(texte.contains(QStringLiteral("1234 vente(s)")));
    // The sum is 1 234 x 1 000 + (1 234 x 1 235) / 2 = 1 995 995.
    EXPECT_TRUE(texte.contains(QStringLiteral("Total période : ") + Formatters::nombre(total).replace(QChar(0x00A0), QLatin1Char(' '))
                               + QStringLiteral(" FCFA")));
    EXPECT_TRUE(texte.contains(QStringLiteral("en_attente")));
    const pdf_outils::Infos infos = pdf_outils::infos(chemin);
    EXPECT_GT(infos.pages, 20);
    // arg() fills both %1 with the same number, so this looks for the label of the last page.
    EXPECT_TRUE(texte.contains(QStringLiteral("Page %1/%1").arg(infos.pages)));
    pdf_outils::rendre(chemin, 1).save(pdf_outils::dossier() + QStringLiteral("/historique_ventes_1234_p1.png"));
}

// The products still owed on a landscape page: A5 only for "A5".
TEST(ListeVentesPdf, ProduitsNonLivresPaysage)
{
    const QList<ProduitNonLivre> produits{{QStringLiteral("Bière 65 cl"), 1200}, {QStringLiteral("Jus"), 1.5}};
    // The match is exact: "a5" in lower case and an empty format both give A4.
    for (const char* format : {"A5", "A4", "a5", ""}) {
        ConfigCave config = ConfigCave::vide();
        config.nom = QStringLiteral("Cave");
        config.formatFacture = QString::fromLatin1(format);
        const bool a4 = formatListeA4(config);
        const QByteArray pdf = construireProduitsNonLivresPdf(config, polices(), formatListe(a4, true, 20), a4,
                                                              {2025, 3, 15}, {2026, 3, 15}, produits);
        const QString chemin = pdf_outils::sauver(pdf, QStringLiteral("produits_non_livres_") + QLatin1String(format));
        const pdf_outils::Infos infos = pdf_outils::infos(chemin);
        // Sizes in points, the long side as the width: 841.89 x 595.28 for A4 and 595.28 x 419.53
        // for A5.
        EXPECT_NEAR(infos.largeur, a4 ? 841.89 : 595.28, 1) << format;
        EXPECT_NEAR(infos.hauteur, a4 ? 595.28 : 419.53, 1) << format;
        EXPECT_EQ(a4, QByteArray(format) != "A5");
        const QString texte = pdf_outils::texte(chemin);
        EXPECT_TRUE(texte.contains(QStringLiteral("PRODUITS NON LIVRÉS")));
        // Stops before the printing date, which changes from run to run.
        EXPECT_TRUE(texte.contains(QStringLiteral("Du 15/03/2025 au 15/03/2026 | Imprimé le")));
        EXPECT_TRUE(texte.contains(QStringLiteral("1 200")));
        EXPECT_TRUE(texte.contains(QStringLiteral("2 produit(s) différent(s) en attente")));
    }
}

// The count of products follows the table, 8 pt under its last row, on the last page, not
// at the page's foot: two rows on one page, and enough rows for several pages, in A4 and A5.
TEST(ListeVentesPdf, ProduitsNonLivresCompteSousLeTableau)
{
    for (const bool a4 : {true, false}) {
        for (const int nombre : {2, 90}) {
            QList<ProduitNonLivre> produits;
            // Stops one short of nombre because the row added after the loop completes the count;
            // its name "Dernier" is a single word found nowhere else in the table.
            for (int i = 1; i < nombre; ++i) produits.append({QStringLiteral("Article %1").arg(i), double(i)});
            produits.append({QStringLiteral("Dernier"), 3});
            ConfigCave config = ConfigCave::vide();
            config.nom = QStringLiteral("Cave");
            const QByteArray pdf = construireProduitsNonLivresPdf(config, polices(), formatListe(a4, true, 20), a4,
                                                                  {2026, 3, 1}, {2026, 3, 15}, produits);
            const QString nom = QStringLiteral("produits_non_livres_compte_%1_%2").arg(a4 ? "a4" : "a5").arg(nombre);
            const QString chemin = pdf_outils::sauver(pdf, nom);
            const pdf_outils::Infos infos = pdf_outils::infos(chemin);
            EXPECT_EQ(infos.pages > 1, nombre > 2) << nom.toStdString();
            // Only the last page's words are read, so finding both words also proves that the
            // count stands on the same page as the last row.
            const std::vector<pdf_outils::Mot> mots = pdf_outils::mots(chemin, infos.pages);
            const pdf_outils::Mot* dernier = pdf_outils::trouver(mots, QStringLiteral("Dernier"));
            const pdf_outils::Mot* compte = pdf_outils::trouver(mots, QStringLiteral("différent(s)"));
            // Must stop the test here, as both pointers are dereferenced below.
            ASSERT_TRUE(dernier && compte) << nom.toStdString();
            EXPECT_TRUE(pdf_outils::texte(chemin).contains(QStringLiteral("%1 produit(s) différent(s) en attente").arg(nombre)));
            // Under the row's text: its cell's 5 pt below, the rule, then the 8 pt.
            EXPECT_NEAR(compte->yMin - dernier->yMax, 5 + 0.5 + 8, 2) << nom.toStdString();
            EXPECT_FALSE(pdf_outils::rendre(chemin, infos.pages).isNull()); // a PNG of the last page beside it
        }
    }
}

// The sales list's count and period total follow its table too (6 pt under the last row),
// on one page and on the last of several.
TEST(ListeVentesPdf, CompteEtTotalSousLeTableau)
{
    // Two rows fit on one page; sixty run onto another.
    for (const int nombre : {2, 60}) {
        QList<LigneHistorique> ventes;
        for (int i = 1; i <= nombre; ++i) {
            LigneHistorique v;
            v.folioId = 200000 + i;
            v.createdAt = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
            v.clientNom = i == nombre ? QStringLiteral("Dernier") : QStringLiteral("Client %1").arg(i);
            v.total = 1000;
            v.modePaiement = QStringLiteral("cash");
            v.statut = QStringLiteral("ferme");
            ventes << v;
        }
        ConfigCave config = ConfigCave::vide();
        config.nom = QStringLiteral("Cave");
        const FiltreListeVentes filtre{{2026, 3, 1}, {2026, 3, 15}, {}, QStringLiteral("tous"), QStringLiteral("tous")};
        // The period total is given by the caller, here 1 000 per sale: 2 000 or 60 000.
        const QByteArray pdf = construireListeVentesPdf(config, polices(), formatListe(true, false, 24), true, filtre,
                                                        1000.0 * nombre, ventes);
        const QString nom = QStringLiteral("historique_ventes_total_%1").arg(nombre);
        const QString chemin = pdf_outils::sauver(pdf, nom);
        const pdf_outils::Infos infos = pdf_outils::infos(chemin);
        EXPECT_EQ(infos.pages > 1, nombre > 2) << nom.toStdString();
        const std::vector<pdf_outils::Mot> mots = pdf_outils::mots(chemin, infos.pages);
        const pdf_outils::Mot* dernier = pdf_outils::trouver(mots, QStringLiteral("Dernier"));
        // The search is by single word, hence one word from each footer text instead of the whole
        // phrase.
        const pdf_outils::Mot* compte = pdf_outils::trouver(mots, QStringLiteral("vente(s)"));
        const pdf_outils::Mot* total = pdf_outils::trouver(mots, QStringLiteral("période"));
        ASSERT_TRUE(dernier && compte && total) << nom.toStdString();
        // Under the row's text: its cell's 3 pt below, the rule, then the 6 pt.
        EXPECT_NEAR(compte->yMin - dernier->yMax, 3 + 0.5 + 6, 2.5) << nom.toStdString();
        // A looser bound than for the count: the total only has to stay near the table, not at the
        // foot of the page.
        EXPECT_LT(total->yMin - dernier->yMax, 20) << nom.toStdString();
    }
}

} // namespace
