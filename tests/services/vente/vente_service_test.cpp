/*
 * Checks against a database what a sale at the till writes, and that a refused sale writes
 * nothing. saveVente turns one DonneesVente into a closed folio, its lines, stock movements,
 * payments and a change of the client's balance, all in one transaction that the tests compare row
 * by row. Refusals come in two forms: nullopt, or an exception whose message is meant for the
 * cashier. Other tests follow a sale into the reprinted ticket, the till's closing and the station
 * service, and use several connections and threads to prove that a sale and a closing wait for
 * each other.
 */
#include "services/vente/ventes_support.h"

#include "documents/recu_vente_ticket_pdf.h"
#include "documents/tickets_support.h"
#include "services/caisse/caisse_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"
#include "support/pdf_outils.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace {

class VenteServiceBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        service = std::make_unique<VenteService>(*db);
    }
    void TearDown() override
    {
        // Released before the base fixture tears down, as it was built on *db.
        service.reset();
        VentesBd::TearDown();
    }

    // A sale of `lignes` paid `recu` in cash (its total when not given), no client.
    VenteService::DonneesVente vente(const QList<LigneVente>& lignesVente, std::optional<double> recu = std::nullopt)
    {
        VenteService::DonneesVente v;
        v.lignes = lignesVente;
        // Cash and received are set to the same amount, so by default there is no change to give.
        // A test that passes its own amount decides whether the sale is underpaid or overpaid.
        v.montantEspeces = v.montantRecu = recu.value_or(EcritureFolio::totalBrut(lignesVente));
        return v;
    }

    // The refusal worded for the cashier that `ecriture` threw; empty when none.
    template <class Ecriture>
    static QString refus(Ecriture&& ecriture)
    {
        // Catches ErreurBd alone; an exception of another type escapes and fails the calling test.
        try {
            ecriture();
        } catch (const ErreurBd& e) {
            // An error not marked as meant for the user fails the test here, so a raw database
            // error cannot pass for a worded refusal.
            EXPECT_TRUE(e.messagePourUtilisateur());
            return e.message();
        }
        return {};
    }

    std::unique_ptr<VenteService> service;
};

TEST_F(VenteServiceBd, UneVenteLivreeEcritLeFolioSesLignesLeStockLesMouvementsEtLesPaiements)
{
    const int biere = produit("Bière", 50);
    const int eau = produit("Eau", 10);
    const int cli = client("Awa", 1000);
    const int caisseId = caisse("Caisse 1");
    const int vendeur = utilisateur("vendeur", "Kaboré");

    // One line sold as a lot with a whole quantity, one with a fraction, so that both kinds go
    // through the folio lines, the stock and the journal.
    VenteService::DonneesVente v = vente({ligne(biere, 12, 650, true), ligne(eau, 1.5, 300)});
    v.caisseId = caisseId;
    v.clientId = cli;
    v.utilisateurId = vendeur;
    v.remise = 250;
    // 5500 + 3000 = 8500 received for a total of 8000. The 500 left over goes to the account
    // through versCompte instead of being handed back.
    v.montantEspeces = 5500;
    v.montantMobile = 3000;
    v.montantRecu = 8500;
    v.versCompte = 500;
    const std::optional<int> id = service->saveVente(v);
    ASSERT_TRUE(id.has_value());

    // gross 7800 + 450 = 8250, total 8000; received 8500, 500 of it on the account, no change.
    EXPECT_EQ(lignes("SELECT client_id, client_affinite_id, client_nom_cache, client_tel_cache, cree_par, caisse_id, "
                     "poste_id, statut, montant_total, remise, montant_paye, mode_paiement, statut_livraison, "
                     "vers_compte, solde_utilise, date_fermeture IS NOT NULL, date_encaissement FROM folios"),
              QStringList{QStringLiteral("%1|∅|∅|∅|%2|%3|∅|ferme|8000.00|250.00|8500.00|mixte|livre|500.00|0.00|1|∅")
                              .arg(cli).arg(vendeur).arg(caisseId)});
    // Lines keep their gross amounts, 7800 and 450. The discount of 250 is held by the folio alone
    // and is not spread over them.
    EXPECT_EQ(lignes("SELECT folio_id, boisson_id, type, description, quantite, qte_livree, prix_unitaire, montant, "
                     "vente_en_lot FROM folio_lignes ORDER BY id"),
              (QStringList{QStringLiteral("%1|%2|boisson|ESSAI VENTE Bière|12.0000|12.0000|650.00|7800.00|1")
                               .arg(*id).arg(biere),
                           QStringLiteral("%1|%2|boisson|ESSAI VENTE Eau|1.5000|1.5000|300.00|450.00|0")
                               .arg(*id).arg(eau)}));
    // 50 − 12 = 38 and 10 − 1.5 = 8.5.
    EXPECT_DOUBLE_EQ(stock(biere), 38);
    EXPECT_DOUBLE_EQ(stock(eau), 8.5);
    EXPECT_EQ(lignes("SELECT boisson_id, type_mouvement, quantite, motif, reference, stock_avant, created_by, "
                     "created_at IS NOT NULL FROM mouvements_stock ORDER BY id"),
              (QStringList{QStringLiteral("%1|sortie|12.0000|Vente|F#%2|∅|∅|1").arg(biere).arg(*id),
                           QStringLiteral("%1|sortie|1.5000|Vente|F#%2|∅|∅|1").arg(eau).arg(*id)}));
    // One row per means of payment. Cash is 5000, not 5500, as the 500 put on account is taken off
    // it; 5000 + 3000 then makes the total of 8000, while the folio's montant_paye keeps the 8500
    // received.
    EXPECT_EQ(lignes("SELECT folio_id, montant, montant_paye, mode_reglement FROM paiements ORDER BY id"),
              (QStringList{QStringLiteral("%1|8000.00|5000.00|especes").arg(*id),
                           QStringLiteral("%1|8000.00|3000.00|mobile").arg(*id)}));
    EXPECT_DOUBLE_EQ(solde(cli), 500); // 1000 − 500 put on account
}

// Amounts, stored mode, payment rows and client balance, case by case.
TEST_F(VenteServiceBd, MontantsModesPaiementsEtSolde)
{
    // Each case gives what the screen sends, then what must be stored. Strings are joined with |
    // in the column order of the SELECTs in the loop.
    struct Cas {
        const char* nom;
        bool avecClient;
        const char* modeEcran;
        // The three means of payment may exceed the total; the excess is change and comes off the
        // cash. With 3000 cash and 9000 mobile for 10000, the change is 2000 and the cash row
        // holds 1000. With 1000 cash and 9000 mobile for 9000, the change takes all the cash and
        // no cash row is written.
        double remise, carte, especes, mobile, recu, soldeUtilise, versCompte;
        // montant_paye is the amount received, change included: 12000 received for 10000 is stored
        // as 12000. A means whose whole amount went in change still counts in the mode, hence
        // mixte beside a single mobile row.
        const char* folio;          // montant_total|remise|montant_paye|mode|vers_compte|solde_utilise
        // Holds what was kept, not what was handed over. When an amount is received without any
        // detail, it is stored as cash, up to the total: 12000 received gives a row of 10000.
        QStringList paiements;      // montant|montant_paye|mode
        // A positive change means the client owes more. With 4000 paid out of 10000, the balance
        // rises by 6000: the 1000 of credit used and 5000 of new debt. Putting 5000 of change on
        // the account lowers it by 5000.
        double variationSolde;
    };
    // Every sale is one line of 10 000.
    const Cas cas[] = {
        {"crédit sur compte couvrant tout, rien reçu", true, "cash", 0, 0, 0, 0, 0, 10000, 0,
         "10000.00|0.00|0.00|especes|0.00|10000.00", {}, 10000},
        {"crédit avec acompte", true, "credit", 0, 0, 4000, 0, 4000, 1000, 0,
         "10000.00|0.00|4000.00|credit|0.00|1000.00", {"10000.00|4000.00|especes"}, 6000},
        {"monnaie prise sur les espèces", false, "cash", 0, 0, 3000, 9000, 12000, 0, 0,
         "10000.00|0.00|12000.00|mixte|0.00|0.00", {"10000.00|1000.00|especes", "10000.00|9000.00|mobile"}, 0},
        {"la monnaie vide la part espèces", false, "cash", 1000, 0, 1000, 9000, 10000, 0, 0,
         "9000.00|1000.00|10000.00|mixte|0.00|0.00", {"9000.00|9000.00|mobile"}, 0},
        {"reçu sans détail", false, "cash", 0, 0, 0, 0, 12000, 0, 0,
         "10000.00|0.00|12000.00|especes|0.00|0.00", {"10000.00|10000.00|especes"}, 0},
        {"carte seule", false, "cash", 0, 10000, 0, 0, 10000, 0, 0,
         "10000.00|0.00|10000.00|carte|0.00|0.00", {"10000.00|10000.00|carte"}, 0},
        {"remise plus grande que le total", false, "cash", 15000, 0, 0, 0, 0, 0, 0,
         "0.00|15000.00|0.00|especes|0.00|0.00", {}, 0},
        // Stored as applied: rounded once at the centime (not 100.005 first, then 100.01).
        {"remise tapée avec trop de décimales", false, "cash", 100.0049999, 0, 9900, 0, 9900, 0, 0,
         "9900.00|100.00|9900.00|especes|0.00|0.00", {"9900.00|9900.00|especes"}, 0},
        {"remise négative", false, "cash", -500, 0, 10000, 0, 10000, 0, 0,
         "10000.00|-500.00|10000.00|especes|0.00|0.00", {"10000.00|10000.00|especes"}, 0},
        {"monnaie mise sur le compte", true, "cash", 0, 0, 15000, 0, 15000, 0, 5000,
         "10000.00|0.00|15000.00|especes|5000.00|0.00", {"10000.00|10000.00|especes"}, -5000},
        // Credit used without a client is refused (credit_compte_test).
        {"mis en compte sans client", false, "cash", 0, 0, 13000, 0, 13000, 0, 3000,
         "10000.00|0.00|13000.00|especes|0.00|0.00", {"10000.00|10000.00|especes"}, 0},
    };
    const int biere = produit("Bière", 1000);
    const int cli = client("Awa", -20000); // credit on account for every case that uses some
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The SELECTs below have no WHERE, so each case needs empty tables. Payments and lines go
        // before the folios they point to.
        sql("DELETE FROM paiements");
        sql("DELETE FROM folio_lignes");
        sql("DELETE FROM folios");
        sql("DELETE FROM jetons_operation");
        // The client is shared and the balance runs on from case to case (−20000, −10000, −4000,
        // −9000), so the change is measured and not the balance itself.
        const double soldeAvant = solde(cli);
        VenteService::DonneesVente v = vente({ligne(biere, 1, 10000)});
        // Without a client the amounts are still sent as given; that is how the last case shows
        // versCompte being stored as 0 when there is no account to receive it.
        if (c.avecClient) v.clientId = cli;
        v.modeEcran = QString::fromUtf8(c.modeEcran);
        v.remise = c.remise;
        v.montantCarte = c.carte;
        v.montantEspeces = c.especes;
        v.montantMobile = c.mobile;
        v.montantRecu = c.recu;
        v.soldeUtilise = c.soldeUtilise;
        v.versCompte = c.versCompte;
        ASSERT_TRUE(service->saveVente(v).has_value());
        EXPECT_EQ(lignes("SELECT montant_total, remise, montant_paye, mode_paiement, vers_compte, solde_utilise "
                         "FROM folios"),
                  QStringList{QString::fromUtf8(c.folio)});
        EXPECT_EQ(lignes("SELECT montant, montant_paye, mode_reglement FROM paiements ORDER BY id"), c.paiements);
        EXPECT_DOUBLE_EQ(solde(cli) - soldeAvant, c.variationSolde);
    }
}

// A weighed-item label carrying an amount is charged that amount, not its derived quantity ×
// the price: stored on its row and as the folio's total, printed on the reprinted ticket,
// counted by the closing; a station's folio read back (by the desk, or taken back) and sent
// again keeps it.
TEST_F(VenteServiceBd, EtiquetteDeMontantStockeeImprimeeEtCompteeALaCloture)
{
    struct Cas {
        double prix;
        double montant;
        // The amount divided by the price, rounded to four decimals: 1234 / 7000 = 0.17628… gives
        // 0.1763. Multiplied back it makes 1234.1, so the amount cannot be recovered from the
        // quantity.
        double quantite;
        const char* ligne;  // quantite|prix_unitaire|montant
        const char* ticket; // price x quantity, amount
        const char* fausse; // quantity × price, what the label is not
    };
    const Cas cas[] = {
        {3000, 1000, 0.3333, "0.3333|3000.00|1000.00", "3 000 x 0,3333 1 000", "999,9"},
        {7000, 1234, 0.1763, "0.1763|7000.00|1234.00", "7 000 x 0,1763 1 234", "1 234,1"},
        {25000, 7777, 0.3111, "0.3111|25000.00|7777.00", "25 000 x 0,3111 7 777", "7 777,5"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.ligne);
        // Run for every case: the previous one leaves two folios behind, and the first SELECTs
        // below expect a single row.
        nettoyer();
        const int viande = produit("Viande", 10, c.prix);
        const int caisseId = caisse("Caisse 1");
        LigneVente etiquette = ligne(viande, c.quantite, c.prix);
        // Without it the line would be worth quantity × price, 999.9 instead of 1000 in the first
        // case.
        etiquette.montantFixe = c.montant; // as the cart holds a label's line
        VenteService::DonneesVente v = vente({etiquette}, c.montant);
        v.caisseId = caisseId;
        const std::optional<int> id = service->saveVente(v);
        ASSERT_TRUE(id.has_value());
        // Adding ".00" works because the amounts are whole. QString::number switches to exponent
        // form above six digits, so a case of a million or more would need another format.
        const QString montant = QString::number(c.montant) + QStringLiteral(".00");
        EXPECT_EQ(lignes("SELECT quantite, prix_unitaire, montant FROM folio_lignes"), QStringList{c.ligne});
        EXPECT_EQ(lignes("SELECT montant_total, montant_paye FROM folios"), QStringList{montant + '|' + montant});
        EXPECT_EQ(lignes("SELECT montant, montant_paye FROM paiements"), QStringList{montant + '|' + montant});
        EXPECT_DOUBLE_EQ(stock(viande), 10 - c.quantite);

        // Rebuilds the ticket from the stored rows, so it shows whether the label's amount
        // survives the round trip through the database.
        const std::optional<RecuVenteData> recu =
            HistoriqueVenteService(*db).getRecuPourReimpression(*id, boutiqueTest(), QStringLiteral("Secours"));
        ASSERT_TRUE(recu.has_value());
        ASSERT_EQ(recu->lignes.size(), 1);
        // Compared exactly: a result off by a fraction of a centime would mean it had been
        // multiplied again.
        EXPECT_EQ(recu->lignes.first().montant(), c.montant);
        EXPECT_DOUBLE_EQ(recu->montantRendu, 0);
        const QString ticket = pdf_outils::sauver(
            DocumentsPdf::genererVenteTicketPdf(*recu, {.pdfMargeMm = 5, .pdfMargeDroiteMm = 3, .piedTicket = QString()}),
            QStringLiteral("vente_etiquette_montant_%1").arg(c.montant));
        EXPECT_FALSE(pdf_outils::rendre(ticket, 1, 150).isNull());
        const QString t = pdf_outils::texte(ticket);
        EXPECT_TRUE(t.contains(QString::fromUtf8(c.ticket))) << t.toStdString();
        // The right text alone would not prove enough: the product of quantity and price must
        // appear nowhere on the ticket, not even in a total.
        EXPECT_FALSE(t.contains(QString::fromUtf8(c.fausse))) << t.toStdString();

        // Read before the station's folio is created, so the counter sale is the single sale it
        // has to count.
        const std::optional<CaisseArretData> arret = CaisseService(*db).getCaisseArret(caisseId);
        ASSERT_TRUE(arret.has_value());
        EXPECT_DOUBLE_EQ(arret->ventesEspeces, c.montant);
        EXPECT_DOUBLE_EQ(arret->totalVentes, c.montant);

        // The same label now takes the other road: sent from a station, read back, taken back and
        // sent again.
        VentePosteService station(*db);
        VentePosteService::DonneesVenteEnAttente envoi;
        envoi.lignes = {etiquette};
        envoi.posteId = poste("Poste 1");
        const std::optional<int> folio = station.creerVenteEnAttente(envoi);
        ASSERT_TRUE(folio.has_value());
        const QList<LigneVente> lues = station.getLignesVente(*folio);
        ASSERT_EQ(lues.size(), 1);
        EXPECT_EQ(lues.first().quantite, c.quantite);
        // lues is what the resend uses, so an amount lost in this reading would be written back
        // wrong.
        EXPECT_EQ(lues.first().montant(), c.montant);
        ASSERT_TRUE(station.reprendreVente(*folio));
        VentePosteService::DonneesRenvoi renvoi;
        renvoi.folioId = *folio;
        renvoi.lignes = lues;
        ASSERT_EQ(station.modifierEtRenvoyer(renvoi), folio);
        // Filtered by folio, since the counter sale made earlier in this case is still in the
        // tables.
        EXPECT_EQ(lignes("SELECT l.montant, f.montant_total FROM folio_lignes l JOIN folios f ON f.id = l.folio_id "
                         "WHERE f.id = :f",
                         {{"f", *folio}}),
                  QStringList{montant + '|' + montant});
    }
}

TEST_F(VenteServiceBd, NonLivreSansEffetSurLeStockEtVenteADecouvert)
{
    const int rare = produit("Rare", 1);
    // The last argument lets this product be sold without stock; Rare does not have it.
    const int libre = produit("Libre", 2, 1000, true);

    // Five units against a stock of 1: this passes because nothing is delivered, so no stock is
    // checked or taken.
    VenteService::DonneesVente v = vente({ligne(rare, 5, 100)}, 500);
    v.statutLivraison = QStringLiteral("non_livre");
    const auto id = service->saveVente(v);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(lignes("SELECT statut_livraison FROM folios"), QStringList{"non_livre"});
    EXPECT_EQ(lignes("SELECT quantite, qte_livree FROM folio_lignes"), QStringList{"5.0000|0.0000"});
    EXPECT_DOUBLE_EQ(stock(rare), 1);
    EXPECT_EQ(compter("mouvements_stock"), 0);

    // A product that may be sold without stock goes below 0.
    ASSERT_TRUE(service->saveVente(vente({ligne(libre, 5, 100)}, 500)).has_value());
    // 2 − 5 = −3.
    EXPECT_DOUBLE_EQ(stock(libre), -3);
}

TEST_F(VenteServiceBd, StockInsuffisantAnnuleToutLaVente)
{
    const int a = produit("Alpha", 10);
    const int b = produit("Bravo", 10);
    const int c = produit("Charlie \"spéciale\"", 2);
    const int cli = client("Awa", 100);

    // The first two lines fit and the third does not (3 of 2), so the refusal comes as late as
    // possible in the cart and has the most to undo.
    VenteService::DonneesVente v = vente({ligne(a, 3, 100), ligne(b, 3, 100), ligne(c, 3, 100)}, 900);
    v.clientId = cli;
    // On credit with 100 received out of 900, the sale would have raised the balance by 800; it
    // must still be 100 afterwards.
    v.modeEcran = QStringLiteral("credit");
    v.montantRecu = 100;
    v.montantEspeces = 100;
    try {
        service->saveVente(v);
        FAIL() << "StockInsuffisantException attendue";
    } catch (const StockInsuffisantException& e) {
        // The quotes inside the product's name appear unchanged between those of the message.
        EXPECT_EQ(e.message(), QStringLiteral("Stock insuffisant pour \"ESSAI VENTE Charlie \"spéciale\"\" — un autre "
                                              "utilisateur vient peut-être de vendre le reste. Veuillez rafraîchir et "
                                              "réessayer."));
    }
    rienEcrit();
    EXPECT_DOUBLE_EQ(stock(a), 10);
    EXPECT_DOUBLE_EQ(stock(b), 10);
    EXPECT_DOUBLE_EQ(stock(c), 2);
    EXPECT_DOUBLE_EQ(solde(cli), 100);

    // The same product on two lines: together they must fit.
    EXPECT_THROW(service->saveVente(vente({ligne(c, 1, 100), ligne(c, 1.5, 100)})), StockInsuffisantException);
    EXPECT_DOUBLE_EQ(stock(c), 2);
    // 1 + 1 uses up the stock of 2 exactly, where 1 + 1.5 = 2.5 did not fit even though each line
    // alone would have.
    ASSERT_TRUE(service->saveVente(vente({ligne(c, 1, 100), ligne(c, 1, 100)})).has_value());
    EXPECT_DOUBLE_EQ(stock(c), 0);

    // The message names the first line, in cart order, that finds too little stock: here
    // the second one (Alpha runs short only with its third line).
    try {
        // Charlie is at 0 by now. Alpha's first 6 fit in 10, Charlie's 1 does not, and Alpha would
        // fail just at 6 + 6 = 12.
        service->saveVente(vente({ligne(a, 6, 100), ligne(c, 1, 100), ligne(a, 6, 100)}));
        FAIL() << "StockInsuffisantException attendue";
    } catch (const StockInsuffisantException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Stock insuffisant pour \"ESSAI VENTE Charlie ")))
            << e.message().toStdString();
    }
    EXPECT_DOUBLE_EQ(stock(a), 10);

    // A product whose row was deleted has no stock.
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", a}});
    // Bravo comes first and has enough, so its stock also shows that the refusal left no partial
    // sale.
    EXPECT_THROW(service->saveVente(vente({ligne(b, 1, 100), ligne(a, 1, 100)})), StockInsuffisantException);
    EXPECT_DOUBLE_EQ(stock(b), 10);
}

TEST_F(VenteServiceBd, UnEchecApresLesPremieresEcrituresNeLaisseRien)
{
    const int a = produit("Alpha", 10);
    const int cli = client("Awa", 0);

    // A negative card amount is refused before anything is written.
    VenteService::DonneesVente v = vente({ligne(a, 2, 1000)}, 2000);
    v.clientId = cli;
    v.montantCarte = -1;
    // Using credit gives the sale a balance change to write, which the second half of the test
    // needs.
    v.soldeUtilise = 500;
    EXPECT_EQ(refus([&] { service->saveVente(v); }), QStringLiteral("Montant négatif refusé : carte."));
    rienEcrit();
    EXPECT_DOUBLE_EQ(stock(a), 10);
    EXPECT_DOUBLE_EQ(solde(cli), 0);

    // A client account deleted meanwhile: the balance change has nowhere to go.
    sql("DELETE FROM clients WHERE id = :id", {{"id", cli}});
    v.montantCarte = 0;
    // The same sale with a valid card amount now fails on the missing account. It answers nullopt
    // instead of throwing, and the folio, lines and stock must be undone.
    EXPECT_EQ(service->saveVente(v), std::nullopt);
    rienEcrit();
    EXPECT_DOUBLE_EQ(stock(a), 10);
}

TEST_F(VenteServiceBd, VentesRefuseesSansRienEcrire)
{
    const int a = produit("Alpha", 10);
    EXPECT_EQ(service->saveVente(vente({})), std::nullopt);

    // The valid line comes first, so one bad quantity further down must be enough to refuse the
    // whole cart.
    for (const double quantite : {0.0, -2.0}) {
        EXPECT_EQ(service->saveVente(vente({ligne(a, 1, 100), ligne(a, quantite, 100)}, 100)), std::nullopt);
    }
    // 100 to pay and nothing received: the debt needs an account to carry it.
    VenteService::DonneesVente credit = vente({ligne(a, 1, 100)}, 0);
    credit.modeEcran = QStringLiteral("credit");
    EXPECT_EQ(refus([&] { service->saveVente(credit); }),
              QStringLiteral("Une vente à crédit demande un compte client : choisissez le client."));
    // A walk-in name that names nobody would file the sale on a shared account.
    const qint64 clients = compter("clients");
    credit.clientPassage = VenteService::DonneesVente::ClientPassage{QStringLiteral("client de passage"), QString()};
    EXPECT_EQ(service->saveVente(credit), std::nullopt);
    // The refusal must come without creating a client for that name.
    EXPECT_EQ(compter("clients"), clients);
    VenteService::DonneesVente livraison = vente({ligne(a, 1, 100)});
    // Neither livre nor non_livre: an unknown delivery status is refused and not taken as one of
    // the two.
    livraison.statutLivraison = QStringLiteral("plus tard");
    EXPECT_EQ(service->saveVente(livraison), std::nullopt);

    rienEcrit();
    EXPECT_DOUBLE_EQ(stock(a), 10);
}

TEST_F(VenteServiceBd, CaisseEnCoursDeClotureRefuseAvantToutEcriture)
{
    const int a = produit("Alpha", 10);
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo");
    CaisseService caisses(*db);
    VenteService::DonneesVente v = vente({ligne(a, 1, 100)}, 100);
    v.caisseId = caisseId;

    struct Cas {
        const char* nom;
        QString par, depuis; // SQL values of verrouillee_par and verrouillee_depuis
        std::optional<QString> message;
    };
    // 29 and 31 minutes frame the age at which a lock stops counting. A lock whose user no longer
    // exists still blocks, with a general wording in place of the name.
    const Cas cas[] = {
        {"libre", "NULL", "NULL", std::nullopt},
        {"verrou en cours", QString::number(gerant), "NOW() - INTERVAL 29 MINUTE",
         QStringLiteral("Cette caisse est en cours de clôture par Ouédraogo, veuillez patienter.")},
        {"utilisateur disparu", "999999", "NOW()",
         QStringLiteral("Cette caisse est en cours de clôture par un autre utilisateur, veuillez patienter.")},
        {"verrou périmé", QString::number(gerant), "NOW() - INTERVAL 31 MINUTE", std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The values are put into the text because some are SQL expressions, such as NOW() −
        // INTERVAL, which a bound parameter would pass as plain strings.
        sql(QStringLiteral("UPDATE caisses SET verrouillee_par = %1, verrouillee_depuis = %2 WHERE id = :id")
                .arg(c.par, c.depuis),
            {{"id", caisseId}});
        // The message asked for directly and the outcome of the sale must agree in each case.
        EXPECT_EQ(caisses.caisseVerrouilleeMessage(caisseId), c.message);
        // Clears the rows of an earlier accepted sale so that rienEcrit() can judge this case
        // alone. The stock is not reset, which the total after the loop relies on.
        sql("DELETE FROM mouvements_stock");
        sql("DELETE FROM paiements");
        sql("DELETE FROM folio_lignes");
        sql("DELETE FROM folios");
        sql("DELETE FROM jetons_operation");
        if (c.message) {
            try {
                service->saveVente(v);
                // ADD_FAILURE and not FAIL, which would return from the test and skip the
                // remaining cases.
                ADD_FAILURE() << "CaisseVerrouilleeException attendue";
            } catch (const CaisseVerrouilleeException& e) {
                EXPECT_EQ(e.message(), *c.message);
            }
            rienEcrit();
        } else {
            EXPECT_TRUE(service->saveVente(v).has_value());
        }
    }
    // A sale without a till, or with an unknown one, has no lock to respect.
    EXPECT_EQ(caisses.caisseVerrouilleeMessage(std::nullopt), std::nullopt);
    EXPECT_EQ(caisses.caisseVerrouilleeMessage(999999), std::nullopt);
    EXPECT_DOUBLE_EQ(stock(a), 8); // the two sales that went through

    // A till whose row is gone locks nothing: the sale is not lost.
    v.caisseId = 999999;
    const std::optional<int> id = service->saveVente(v);
    ASSERT_TRUE(id.has_value());
    // The folio keeps the till's number even though no such row exists.
    EXPECT_EQ(lignes("SELECT caisse_id FROM folios WHERE id = :id", {{"id", *id}}), QStringList{"999999"});
}

// A closing that has locked the till but not committed yet: the sale waits for it and is
// then refused, instead of slipping in on the state it read before.
TEST_F(VenteServiceBd, LeControleDuVerrouSeFaitDansLaTransactionDeLaVente)
{
    const int a = produit("Alpha", 10);
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Sawadogo");

    // Row locks act between sessions, so the closing needs a connection of its own, apart from the
    // one the service uses.
    auto cloture = ConnexionMariaDb::ouvrir(ServeurTest::actuel().parametres());
    cloture->execute("START TRANSACTION");
    // Left uncommitted: the row is locked, yet a plain read would still see the till as free. The
    // sale has to wait on the row to learn the truth.
    cloture->execute("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
                     {{"u", gerant}, {"id", caisseId}});

    std::atomic<bool> fini = false;
    // Written by the thread and read after join(), so it needs no atomic; fini does, as it is read
    // while the thread runs.
    std::optional<QString> refus;
    // The service's connection belongs to this thread until join(); the main thread works on
    // cloture alone in the meantime.
    std::thread vendeur([&] {
        VenteService::DonneesVente v = vente({ligne(a, 1, 100)}, 100);
        v.caisseId = caisseId;
        try {
            service->saveVente(v);
        } catch (const CaisseVerrouilleeException& e) {
            refus = e.message();
        }
        fini = true;
    });
    QThread::msleep(400);
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole program.
    EXPECT_FALSE(fini.load()); // waiting on the till's row
    cloture->execute("COMMIT");
    vendeur.join();
    EXPECT_EQ(refus, QStringLiteral("Cette caisse est en cours de clôture par Sawadogo, veuillez patienter."));
    rienEcrit();
    EXPECT_DOUBLE_EQ(stock(a), 10);

    // And a sale in progress holds the till: a closing's lock waits until it has committed.
    auto vente1 = ConnexionMariaDb::ouvrir(ServeurTest::actuel().parametres());
    sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
    vente1->execute("START TRANSACTION");
    // Called on vente1 inside its open transaction, as a sale does. The check locks the till's row
    // and the lock lasts until the COMMIT below.
    ASSERT_EQ(CaisseService::caisseVerrouilleeMessage(*vente1, caisseId), std::nullopt);
    std::atomic<bool> verrouPris = false;
    std::thread gerantThread([&] {
        // A connection of its own for the thread, as vente1 is busy holding the lock that this
        // update must wait for.
        auto c = ConnexionMariaDb::ouvrir(ServeurTest::actuel().parametres());
        c->execute("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
                   {{"u", gerant}, {"id", caisseId}});
        verrouPris = true;
    });
    QThread::msleep(400);
    // Had the check been a plain read, the closing would have gone through by now and the sale
    // would be committed on a till already locked.
    EXPECT_FALSE(verrouPris.load());
    vente1->execute("COMMIT");
    gerantThread.join();
    EXPECT_TRUE(verrouPris.load());

    // The same with the service's own sale, held up on a product's row once its folio is
    // written: the till's row stays locked until the sale has committed.
    sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
    auto autreVente = ConnexionMariaDb::ouvrir(ServeurTest::actuel().parametres());
    autreVente->execute("START TRANSACTION");
    // Holds the product's row so that the sale stops at its stock step, with its transaction open
    // and the till's row already locked.
    autreVente->execute("SELECT id FROM tarifs WHERE id = :id FOR UPDATE", {{"id", a}});
    std::optional<int> vendue;
    std::thread vendeur2([&] {
        VenteService::DonneesVente v = vente({ligne(a, 1, 100)}, 100);
        v.caisseId = caisseId;
        vendue = service->saveVente(v);
    });
    auto sonde = ConnexionMariaDb::ouvrir(ServeurTest::actuel().parametres());
    const auto caisseTenue = [&] {
        try {
            // NOWAIT makes the query fail at once when the row is held, where a plain FOR UPDATE
            // would wait for the sale. The probe opens no transaction, so under autocommit a lock
            // it does get ends with the statement.
            sonde->execute("SELECT id FROM caisses WHERE id = :id FOR UPDATE NOWAIT", {{"id", caisseId}});
            return false;
        } catch (const std::exception&) {
            return true;
        }
    };
    bool tenue = false;
    // The moment at which the sale reaches the till is unknown, so the probe repeats every 50 ms,
    // for about 20 seconds at most, and stops as soon as the row is held.
    for (int i = 0; i < 400 && !tenue; ++i) {
        tenue = caisseTenue();
        if (!tenue) QThread::msleep(50);
    }
    EXPECT_TRUE(tenue);
    // Frees the product's row; the sale can take its stock and commit.
    autreVente->execute("COMMIT");
    vendeur2.join();
    EXPECT_TRUE(vendue.has_value());
    // Once the sale has committed, the till's row must be free again for a closing.
    EXPECT_FALSE(caisseTenue());
    // One unit, for the last sale; the one refused at the start took nothing.
    EXPECT_DOUBLE_EQ(stock(a), 9);
}

TEST_F(VenteServiceBd, ProduitsActifsParNom)
{
    // Created out of alphabetical order, so the sorted result below cannot come from the order of
    // insertion.
    produit("Zèbre", 1);
    produit("Ananas", 1);
    const int inactif = produit("Mangue", 1);
    sql("UPDATE tarifs SET actif = 0 WHERE id = :id", {{"id", inactif}});
    QStringList noms;
    // The table may hold products from elsewhere, so the names are filtered on the test prefix;
    // mid(12) then cuts off its 12 characters, final space included.
    for (const StockProduit& p : service->getProduits())
        if (p.nom.startsWith("ESSAI VENTE ")) noms << p.nom.mid(12);
    EXPECT_EQ(noms, (QStringList{"Ananas", "Zèbre"}));
}

} // namespace
