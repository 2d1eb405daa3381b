/*
 * Checks the ESC/POS tickets by decoding the bytes sent to the printer back into readable lines. A
 * decoded line carries a prefix with its print state and size before the bar, and commands such as
 * reset, feed and cut appear in brackets; `textes()` gives the words without the prefix. The sale
 * ticket is covered in most detail, followed by the cash closing, the credit note, the undelivered
 * products, the test page and the shared formatting functions. Tests whose ticket prints the
 * current date fix the clock first and release it at the end.
 */
#include "documents/escpos_decodeur.h"
#include "documents/tickets_support.h"

#include "core/utils/horloge.h"
#include "documents/tickets_escpos.h"

#include <gtest/gtest.h>

namespace {
TicketDecode vente(const RecuVenteData& recu, const TicketPrinterConfig& r = {})
{
    return decoderEscPos(TicketsEscPos::vente(recu, r));
}

// A separator as the decoder shows it: `n` dashes, 48 on 80 mm paper and 32 on 58 mm.
QString regle(int n) { return QStringLiteral("G- 1x1 |") + QString(n, QLatin1Char('-')); }

// A totals row of 80 mm paper (12 blank, 16 and 20 characters), trimmed.
QString rang(const QString& label, const QString& valeur)
{
    // Padding does not cut a longer text. The longest labels used here, "Total produits :" and
    // "Remise (33.3%) :", are exactly 16 characters, so the value column stays aligned.
    return label.leftJustified(16) + valeur.rightJustified(20);
}

// A sale-line row: 7 and 5 units.
QString rangee(bool p58, const QString& gauche, const QString& droite)
{
    // The 7 to 5 split must fill the paper exactly: 28 + 20 = 48 columns, or 19 + 13 = 32 on 58
    // mm, where 32 × 7 / 12 = 18.7 is rounded up.
    return gauche.leftJustified(p58 ? 19 : 28) + droite.rightJustified(p58 ? 13 : 20);
}

ArretCaisseTicketData arretStocke()
{
    ArretHistorique h;
    h.created_at = QDateTime(QDate(2026, 3, 5), QTime(20, 15));
    h.periode_debut = QDateTime(QDate(2026, 3, 4), QTime(20, 0));
    h.periode_fin = h.created_at;
    h.nb_transactions = 12;
    // The expected cash is the cash taken less what left the drawer: 6 000 - 500 - 300 - 200 = 5
    // 000. The count of 4 500 is therefore 500 short.
    h.sys_especes = 6000;
    h.depenses_caisse = 500;
    h.avoirs_payes_especes = 300;
    h.retours_produits_especes = 200;
    h.cntEspeces = 4500; // expected 5 000
    h.sys_mobile = 2000;
    h.cntMobile = 2000;
    // Empty notes must leave out the "Notes" line; the expected closing ticket has none.
    h.notes = QString();
    return arretCaisseTicketDataFromHistorique(h);
}
} // namespace

TEST(TicketVente, Ticket80mmNormalLigneParLigne)
{
    const TicketDecode t = vente(venteTest());
    // Fixes the full order of the ticket. The amounts agree with each other: 1 500 + 9 600 = 11
    // 100 to pay, and 15 000 paid leaves 3 900 in change. Accents are removed and the shop name is
    // in capitals. The blank lines after the footer come before the cut, so that the blade does
    // not fall on the text.
    const QStringList attendu = {
        "[reset]", "[table 16]", "CB 2x2 |CAVE ETOILE", "C- 1x1 |Rue des Palmiers, Cotonou",
        "C- 1x1 |21 00 00 01 - 97 00 00 02 - 96 00 00 03", "CB 1x1 |RECU DE VENTE", regle(48),
        "G- 1x1 |Recu N. : 1042", "G- 1x1 |Date : 05/03/2026 09:07", "G- 1x1 |Client : Helene Ca",
        "G- 1x1 |Contact : 97 11 22 33", "G- 1x1 |Caissier : Awa", regle(48),
        "GB 1x1 |Article                           Montant (FCFA)", regle(48), "GB 1x1 |Biere Flag 65cl",
        "G- 1x1 |500 x 3                                  = 1 500", "GB 1x1 |Eau minerale",
        "G- 1x1 |4 800 x 2 (lot 12)                       = 9 600", regle(48),
        "GB 2x1 |            Net a payer :            11 100 FCFA",
        "G- 1x1 |            Paye :                   15 000 FCFA",
        "G- 1x1 |            Rendu :                   3 900 FCFA",
        "G- 1x1 |            Regle par :                         ",
        "G- 1x1 |              Especes :              15 000 FCFA",
        "G- 1x1 |              Mobile :                    0 FCFA", regle(48), "C- 1x1 |Merci de votre visite",
        "[avance 3]", "C- 1x1 |", "C- 1x1 |", "C- 1x1 |", "C- 1x1 |", "C- 1x1 |", "[coupe 48]"};
    EXPECT_EQ(t.lignes, attendu);
    // An entry here would mean bytes that the decoder could not match to a command.
    EXPECT_TRUE(t.inconnus.isEmpty());
}

TEST(TicketVente, PapierEtTaille)
{
    struct Cas {
        const char* format;
        const char* taille;
        QString regle;
        QString netAPayer;
        QString client;
        QString rangee;
    };
    // "grande" doubles ordinary lines both ways (2x2), but sale rows only become 2x1: they still
    // fill the whole line, and double width would leave room for half the characters. The net
    // amount is 2x1 at either setting. A format other than 58, such as 72, takes the 48-column
    // layout, and 58 mm drops the 12 blanks before the totals.
    const Cas cas[] = {
        {"58", "normal", regle(32), "GB 2x1 |Net a payer :        11 100 FCFA", "G- 1x1 |Client : Helene Ca",
         "G- 1x1 |" + rangee(true, "500 x 3", "= 1 500")},
        {"58", "grande", regle(32), "GB 2x1 |Net a payer :        11 100 FCFA", "G- 2x2 |Client : Helene Ca",
         "G- 2x1 |" + rangee(true, "500 x 3", "= 1 500")},
        {"80", "grande", regle(48), "GB 2x1 |            Net a payer :            11 100 FCFA",
         "G- 2x2 |Client : Helene Ca", "G- 2x1 |" + rangee(false, "500 x 3", "= 1 500")},
        {"72", "normal", regle(48), "GB 2x1 |            Net a payer :            11 100 FCFA",
         "G- 1x1 |Client : Helene Ca", "G- 1x1 |" + rangee(false, "500 x 3", "= 1 500")},
    };
    for (const Cas& c : cas) {
        TicketPrinterConfig r;
        r.formatPapier = c.format;
        r.tailleTicketEscPos = c.taille;
        const TicketDecode t = vente(venteTest(), r);
        SCOPED_TRACE(std::string(c.format) + " " + c.taille);
        EXPECT_TRUE(t.lignes.contains(c.regle));
        // The separator of the other paper width must be absent, which shows that no part of the
        // ticket kept the wrong layout.
        EXPECT_FALSE(t.lignes.contains(regle(c.regle.size() == regle(32).size() ? 48 : 32)));
        // `ligne` finds a line by part of its text and returns it with its prefix, so size and
        // alignment are checked along with the words.
        EXPECT_EQ(t.ligne("Net a payer"), c.netAPayer);
        EXPECT_EQ(t.ligne("Client"), c.client);
        EXPECT_EQ(t.ligne("500 x 3"), c.rangee);
        EXPECT_TRUE(t.ligne("CAVE").startsWith("CB 2x2 |")); // the shop name stays 2 × 2
    }
}

TEST(TicketVente, TotauxSelonLaVente)
{
    struct Cas {
        const char* nom;
        // Changes a fresh copy of the standard sale, so a case states only what differs and cannot
        // affect the next one.
        std::function<void(RecuVenteData&)> preparer;
        QStringList presents;
        QStringList absents;
    };
    // Several cases fix number formats. A lot with no units per pack prints by the unit, 250 x 6,
    // since it cannot be divided into lots. Quantities keep their decimals (0,3333) while money is
    // rounded to two: 0.3333 × 1 234.5 = 411.459, printed 411,46. Whole amounts show no decimals.
    const Cas cas[] = {
        {"sans remise", [](RecuVenteData&) {}, {}, {"Total produits", "Remise"}},
        {"remise de 100 sur 300",
         [](RecuVenteData& v) {
             // The total before discount is rebuilt from the two amounts, 200 + 100 = 300, and the
             // rate is 100 / 300 = 33.3 %. The sale lines, which add up to 11 100, play no part in
             // it.
             v.netAPayer = 200;
             v.remiseMontant = 100;
         },
         {rang("Total produits :", "300 FCFA"), rang("Remise (33.3%) :", "-100 FCFA")},
         {}},
        {"remise ronde",
         [](RecuVenteData& v) {
             v.netAPayer = 4500;
             v.remiseMontant = 500;
         },
         {"Remise (10%) :"},
         {}},
        {"credit",
         [](RecuVenteData& v) {
             v.modePaiement = "credit";
             v.netAPayer = 5000;
             // Paying part of a credit sale prints an advance of 2 000 and 5 000 - 2 000 = 3 000
             // still due, in place of the paid and change lines.
             v.montantPaye = 2000;
             v.especes = 2000;
         },
         {rang("Avance payee :", "2 000 FCFA"), rang("Reste a payer :", "3 000 FCFA")},
         {"Rendu", "Paye :"}},
        {"credit trop paye",
         [](RecuVenteData& v) {
             v.modePaiement = "credit";
             v.netAPayer = 5000;
             // Paying 6 000 on 5 000 must show 0 still due, not -1 000.
             v.montantPaye = 6000;
         },
         {rang("Reste a payer :", "0 FCFA")},
         {}},
        {"rien paye", [](RecuVenteData& v) { v.montantPaye = 0; }, {}, {"Regle par", "Especes :"}},
        {"mobile absent de la boutique",
         [](RecuVenteData& v) { v.config.mobileMoneyActif = false; },
         {},
         {"Mobile :", "Carte :"}},
        {"parts mobile et carte",
         [](RecuVenteData& v) {
             // With mobile money off, zero lines are hidden, but amounts actually paid by mobile
             // or card are still printed.
             v.config.mobileMoneyActif = false;
             v.mobile = 2000;
             v.carte = 1000;
         },
         {rang("  Mobile :", "2 000 FCFA").trimmed(), rang("  Carte :", "1 000 FCFA").trimmed()},
         {}},
        {"vers compte client",
         [](RecuVenteData& v) { v.versCompte = 3900; },
         {rang("Vers compte :", "3 900 FCFA")},
         {"Avoir :"}},
        {"avoir du client de passage",
         [](RecuVenteData& v) {
             v.versCompte = 3900;
             // The same 3 900 is labelled "Avoir" for a walk-in client and "Vers compte" for one
             // with an account.
             v.clientPassage = true;
         },
         {rang("Avoir :", "3 900 FCFA")},
         {"Vers compte"}},
        {"solde du compte utilise",
         [](RecuVenteData& v) { v.soldeUtilise = 2000; },
         {rang("Solde compte :", "-2 000 FCFA")},
         {}},
        {"devise vide",
         [](RecuVenteData& v) { v.config.devise.clear(); },
         {"Montant (XOF)", rang("Net a payer :", "11 100 XOF")},
         {}},
        {"centimes gardes", [](RecuVenteData& v) { v.netAPayer = 1499.9; }, {rang("Net a payer :", "1 499,90 FCFA")},
         {}},
        {"lot sans colis, imprime a l'unite",
         [](RecuVenteData& v) { v.lignes = {ligneTest("Carton", 6, 250, true, 0)}; },
         {rangee(false, "250 x 6", "= 1 500")},
         {}},
        {"quantite decimale",
         [](RecuVenteData& v) { v.lignes = {ligneTest("Vrac", 1.5, 1000)}; },
         {rangee(false, "1 000 x 1,5", "= 1 500")},
         {}},
        {"quantite pesee",
         [](RecuVenteData& v) { v.lignes = {ligneTest("Vrac", 0.3333, 1234.5)}; },
         {rangee(false, "1 234,50 x 0,3333", "= 411,46")},
         {}},
        {"sans contact ni caissier",
         [](RecuVenteData& v) {
             v.clientTel.clear();
             v.caissier.clear();
         },
         {"Caissier : -"},
         {"Contact"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        RecuVenteData v = venteTest();
        c.preparer(v);
        TicketPrinterConfig r;
        // Used only when the shop has no currency of its own; the other cases still print FCFA,
        // which shows that the shop's value comes first.
        r.devise = "XOF";
        const QString texte = vente(v, r).textes().join('\n');
        for (const QString& p : c.presents) EXPECT_TRUE(texte.contains(p)) << p.toStdString() << "\n" << texte.toStdString();
        for (const QString& a : c.absents) EXPECT_FALSE(texte.contains(a)) << a.toStdString();
    }
}

TEST(TicketVente, SansCoupureLeTicketFinitSurTroisLignes)
{
    TicketPrinterConfig r;
    // Without the cut there is no need for the blank lines that precede it, so the three-line feed
    // ends the ticket.
    r.coupureAuto = false;
    r.piedTicket.clear();
    const TicketDecode t = vente(venteTest(), r);
    EXPECT_EQ(t.lignes.last(), "[avance 3]");
    // With the footer cleared, the line before the final feed is the closing separator.
    EXPECT_EQ(t.lignes.at(t.lignes.size() - 2), regle(48)); // no footer
}

TEST(TicketVente, LesNomsNeCommandentJamaisLImprimante)
{
    RecuVenteData v = venteTest();
    // Hides real printer commands in a name: ESC @ resets, GS V cuts and ESC d feeds paper. The
    // literal is split before the "d" because a hexadecimal escape would otherwise take that
    // letter as one more digit.
    QString hostile = QStringLiteral("A\x1B@B\x1D" "V0C\x1B" "d\x05");
    // Adds the remaining control characters of both ranges, 0x00 to 0x1F and 0x80 to 0x9F. The
    // second range matters because the same values, sent as bytes, are printable signs in the
    // printer's table.
    for (char16_t c = 0; c < 0x20; ++c) hostile += QChar(c);
    for (char16_t c = 0x80; c < 0xA0; ++c) hostile += QChar(c);
    v.clientNom = hostile + QStringLiteral("Fin");
    v.caissier = QStringLiteral("Cœur € l’été — ok… 🍷");
    v.lignes = {ligneTest(QStringLiteral("Trop perçu — vente N°12 Œ"), 1, 100)};
    v.config.nom = QStringLiteral("Cave\x1B" "E\x01");
    // The raw bytes are kept as well, since the encoding of special signs has to be checked byte
    // by byte.
    const QByteArray octets = TicketsEscPos::vente(v, {});
    const TicketDecode t = decoderEscPos(octets);
    EXPECT_TRUE(t.inconnus.isEmpty());
    // Control characters are dropped and the printable ones around them stay as ordinary text, so
    // "A ESC @ B" becomes "A@B". The check above is not enough by itself: a reset that got through
    // would be a known command.
    EXPECT_EQ(t.ligne("Client"), "G- 1x1 |Client : A@BV0CdFin");
    // œ, € and Œ have a place in Windows-1252 (0x9C, 0x80, 0x8C) and are sent as that byte.
    // Typographic quotes, dashes and dots become plain ones, and a character with no equivalent
    // becomes a single question mark.
    EXPECT_TRUE(octets.contains("Caissier : C\x9C" "ur \x80 l'ete - ok... ?\n"));
    EXPECT_TRUE(octets.contains("Trop percu - vente N\xB0" "12 \x8C"));
    EXPECT_EQ(t.ligne("CAVE"), "CB 2x2 |CAVEE");
}

TEST(TicketArret, StockeEtSaisi)
{
    TicketPrinterConfig r;
    const QStringList stocke = decoderEscPos(TicketsEscPos::arretCaisse(arretStocke(), boutiqueTest(), r)).textes();
    // Each difference in brackets is counted less expected: 4 500 - 5 000 = -500 in cash and 0 for
    // mobile. The final total adds the three counts, 4 500 + 2 000 + 0 = 6 500, and their
    // differences. Amounts taken out of the drawer print with a minus sign.
    const QStringList attendu = {"CAVE ETOILE", "Rue des Palmiers, Cotonou", "21 00 00 01 - 97 00 00 02 - 96 00 00 03",
                                 "ARRET DE CAISSE", QString(48, '-'), "Date : 05/03/2026 20:15",
                                 "Du : 04/03/2026 20:00", "Au : 05/03/2026 20:15", "Nb transactions : 12",
                                 "Agent : -", QString(48, '-'), "RESUME SYSTEME", "Avoirs crees : 0",
                                 "Versement compte : 0", "Especes brutes : 6 000", "Avoirs payes (esp.) : -300",
                                 "Retours produits (esp.) : -200", "Depenses caisse : -500",
                                 "NET ESPECES : 5 000 FCFA", "Mobile : 2 000", "Carte : 0", QString(48, '-'),
                                 "COMPTAGE PHYSIQUE", "Especes comptees : 4 500 (-500)",
                                 "Mobile compte : 2 000 (+0)", "Carte comptee : 0 (+0)", QString(48, '-'),
                                 "TOTAL (Esp+Mob+Carte) : 6 500 (-500)", "Merci de votre visite", "", "", "", "",
                                 ""};
    EXPECT_EQ(stocke, attendu);

    CaisseArretData f;
    // A first closing of a desk that never moved: no known start.
    f.nbTransactions = 3;
    // Sales of 7 000 are 5 000 in cash and 2 000 by mobile. Adding the 1 000 paid in cash to
    // accounts gives 6 000 expected in the drawer, which is also the count passed below, hence
    // "+0".
    f.totalVentes = 7000;
    f.totalVersements = 1000;
    f.ventesEspeces = 5000;
    f.versementsEspeces = 1000;
    f.totalMobile = 2000;
    const ArretCaisseTicketData saisi = arretCaisseTicketDataFromSaisie(
        f, 6000, 2000, 0, QStringLiteral("Billet déchiré"), QStringLiteral("Koffi"),
        QDateTime(QDate(2026, 3, 5), QTime(21, 0)));
    r.formatPapier = "58";
    r.tailleTicketEscPos = "grande";
    const TicketDecode t = decoderEscPos(TicketsEscPos::arretCaisse(saisi, boutiqueTest(), r));
    const QString texte = t.textes().join('\n');
    EXPECT_TRUE(texte.contains("Ventes (tous moyens) : 7 000\nVersements (tous moyens) : 1 000"));
    // With no start date the line stays and says that the period runs from the opening.
    EXPECT_EQ(t.ligne("Du :"), "G- 2x2 |Du : depuis l'ouverture");
    // Amounts are grouped by thousands, so an ungrouped figure would mean that one had skipped the
    // formatting.
    EXPECT_FALSE(texte.contains("2000"));
    EXPECT_TRUE(texte.contains("Especes comptees : 6 000 (+0)"));
    EXPECT_TRUE(texte.contains(QString(32, '-') + "\nNotes : Billet dechire"));
    EXPECT_EQ(t.ligne("NET ESPECES"), "GB 2x1 |NET ESPECES : 6 000 FCFA");
    EXPECT_EQ(t.ligne("Agent"), "G- 2x2 |Agent : Koffi");
    // This ticket feeds one line when it has a footer; the credit note below, with its footer
    // cleared, must not.
    EXPECT_TRUE(t.lignes.contains("[avance 1]"));
}

TEST(TicketAvoir, NumeroParDefautEtTailles)
{
    Avoir a;
    // No ticket number is given, so one is built from the identifier, padded to six digits: 42
    // gives AV-000042.
    a.id = 42;
    a.client_nom = QStringLiteral("Aïcha");
    a.montant = 2500;
    // Part of the credit is already settled, yet the ticket must print the full 2 500 and not the
    // 1 500 left.
    a.montant_regle = 1000;
    a.created_at = QDateTime(QDate(2026, 3, 5), QTime(10, 30));
    TicketPrinterConfig r;
    r.tailleTicketEscPos = "grande";
    r.piedTicket.clear();
    const TicketDecode t = decoderEscPos(TicketsEscPos::avoir(a, boutiqueTest(), r));
    const QStringList textes = t.textes();
    // Looks for the title as a whole line, which skips the shop's heading and lets the positions
    // below count from the title.
    const int debut = int(textes.indexOf("TICKET D'AVOIR"));
    ASSERT_GE(debut, 0);
    EXPECT_EQ(textes.mid(debut, 9),
              (QStringList{"TICKET D'AVOIR", QString(48, '-'), "N. Ticket : AV-000042", "Date : 05/03/2026 10:30",
                           "Client : Aicha", "Caissier : -", QString(48, '-'), "Montant avoir : 2 500 FCFA",
                           QString(48, '-')}));
    EXPECT_EQ(t.ligne("TICKET D'AVOIR"), "CB 1x1 |TICKET D'AVOIR");
    EXPECT_EQ(t.ligne("Montant avoir"), "GB 2x1 |Montant avoir : 2 500 FCFA");
    EXPECT_EQ(t.ligne("N. Ticket"), "G- 2x2 |N. Ticket : AV-000042");
    EXPECT_EQ(textes.at(debut + 9), "Ce ticket fait foi de l'avoir accorde");
    EXPECT_FALSE(t.lignes.contains("[avance 1]")); // no footer
}

TEST(TicketNonLivres, ListeVideEtQuantitesDecimales)
{
    // The ticket prints the date of printing, so the clock is fixed to make "Imprime le"
    // predictable.
    Horloge::fixer(QDateTime(QDate(2026, 3, 6), QTime(8, 0)));
    TicketPrinterConfig r;
    r.formatPapier = "58";
    const QDate debut(2026, 3, 1), fin(2026, 3, 5);
    const QStringList vide =
        decoderEscPos(TicketsEscPos::produitsNonLivres({}, debut, fin, boutiqueTest(), r)).textes();
    const int i = int(vide.indexOf("PRODUITS NON LIVRES"));
    ASSERT_GE(i, 0);
    // An empty list still gives a complete ticket: the two separators follow each other directly
    // and the count reads 0.
    EXPECT_EQ(vide.mid(i, 7), (QStringList{"PRODUITS NON LIVRES", QString(32, '-'),
                                           "Periode : 01/03/2026 -> 05/03/2026", "Imprime le : 06/03/2026",
                                           QString(32, '-'), QString(32, '-'),
                                           "0 produit(s) different(s) en attente"}));

    // The count at the foot is the number of different products, 3, and not the sum of their
    // quantities.
    const TicketDecode t = decoderEscPos(TicketsEscPos::produitsNonLivres(
        {{QStringLiteral("Vin rosé"), 2.5}, {QStringLiteral("Jus"), 1500}, {QStringLiteral("Sirop"), 0.125}},
        debut, fin, boutiqueTest(), r));
    // The quantities as the ticket's PDF twin writes them, as stored: a decimal comma, grouped.
    EXPECT_EQ(t.ligne("Vin rose"), "G- 1x1 |Vin rose                     2,5");
    EXPECT_EQ(t.ligne("Jus"), "G- 1x1 |Jus                        1 500");
    EXPECT_EQ(t.ligne("Sirop"), "G- 1x1 |Sirop                      0,125");
    EXPECT_TRUE(t.textes().contains("3 produit(s) different(s) en attente"));
    // The clock is shared by the whole program; leaving it fixed would change the date seen by the
    // tests that follow.
    Horloge::reinitialiser();
}

TEST(TicketTest, NomNonMisEnCapitalesEtTailleFixe)
{
    Horloge::fixer(QDateTime(QDate(2026, 3, 6), QTime(8, 5)));
    TicketPrinterConfig r;
    // The size setting must have no effect on this page: its lines are expected at 1x1, apart from
    // the shop name at 2x2.
    r.tailleTicketEscPos = "grande";
    const TicketDecode t = decoderEscPos(TicketsEscPos::test(QStringLiteral("Cave Étoile"), r));
    // Unlike on the other tickets, the shop name keeps its lower-case letters; only its accents
    // are removed.
    EXPECT_EQ(t.lignes.mid(0, 9),
              (QStringList{"[reset]", "[table 16]", "CB 2x2 |Cave Etoile", "C- 1x1 |06/03/2026  08:05", regle(48),
                           "CB 1x1 |TEST IMPRESSION", regle(48), "C- 1x1 |Imprimante operationnelle",
                           "[avance 1]"}));
    EXPECT_EQ(t.ligne("Merci"), "C- 1x1 |Merci de votre visite");
    Horloge::reinitialiser();
}

TEST(FormatsTicket, MontantsEtDates)
{
    EXPECT_EQ(TicketsEscPos::_fmt(1234567), "1 234 567");
    EXPECT_EQ(TicketsEscPos::_fmt(-1500), "-1 500");
    EXPECT_EQ(TicketsEscPos::_fmt(1499.9), "1 499,90");
    // The sign must survive even when the whole part is 0.
    EXPECT_EQ(TicketsEscPos::_fmt(-0.5), "-0,50");
    EXPECT_EQ(TicketsEscPos::_fmt(21731.65), "21 731,65");
    // Rounding to the cent comes before the choice of decimals: 1 500.004 becomes 1 500.00 and
    // prints as a whole amount.
    EXPECT_EQ(TicketsEscPos::_fmt(1500.004), "1 500");
    EXPECT_EQ(TicketsEscPos::_df(QDateTime(QDate(2026, 1, 2), QTime(3, 4))), "02/01/2026 03:04");
    // Common French accents are replaced, and both kinds of no-break space become plain spaces. Ë
    // and ÿ have no replacement and pass through unchanged.
    EXPECT_EQ(TicketsEscPos::_ascii(QStringLiteral("Élève à l'île, garçon\u202F1\u00A0000 Ëÿ")),
              QStringLiteral("Eleve a l'ile, garcon 1 000 Ëÿ"));
}
