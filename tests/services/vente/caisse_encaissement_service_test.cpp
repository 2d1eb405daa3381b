/*
 * Covers the till's side of a sale prepared at a station: listing the pending folios, holding one
 * with a soft lock, collecting it, sending it back or cancelling it. The tests first send a folio
 * through the station's service, which leaves it "en_attente", then act on it through the till's
 * service and read the tables. Stock leaves at sending when the folio is "livre"; for a
 * "non_livre" one it leaves at the till only if the cashier corrects the delivery status. Folio,
 * payment, client balance and stock change together, so after a refusal the tests check that the
 * folio is still pending and nothing else moved.
 */
#include "services/vente/ventes_support.h"

#include "services/vente/caisse_encaissement_service.h"
#include "services/vente/vente_poste_service.h"

namespace {

class CaisseEncaissementServiceBd : public VentesBd {
protected:
    void SetUp() override
    {
        // The base comes first: both services are built on its `db`, and the station and till rows
        // are made with its helpers.
        VentesBd::SetUp();
        service = std::make_unique<CaisseEncaissementService>(*db);
        postes = std::make_unique<VentePosteService>(*db);
        posteId = poste("Poste 1");
        caisseId = caisse("Caisse 1");
    }
    void TearDown() override
    {
        // The services go before the base teardown, since they were built on its `db`.
        service.reset();
        postes.reset();
        VentesBd::TearDown();
    }

    // Sends the lines as a pending folio and answers its id, or 0 with a recorded failure when the
    // service refuses. With the default "livre" the stock goes down right here, before any
    // collection; "non_livre" leaves it alone.
    int envoyer(const QList<LigneVente>& lignesVente, const QString& livraison = QStringLiteral("livre"),
                std::optional<int> cible = std::nullopt, std::optional<int> clientId = std::nullopt)
    {
        VentePosteService::DonneesVenteEnAttente v;
        v.lignes = lignesVente;
        v.posteId = posteId;
        v.statutLivraison = livraison;
        v.caisseCibleId = cible;
        v.clientId = clientId;
        const auto id = postes->creerVenteEnAttente(v);
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }
    // A collection paid wholly in cash, or with nothing received when `especes` is left out. A
    // test that adds another means of payment has to set `montantRecu` itself, as it is not
    // recomputed.
    CaisseEncaissementService::DonneesEncaissement encaissement(int folioId, double especes = 0)
    {
        CaisseEncaissementService::DonneesEncaissement e;
        e.caisseId = caisseId;
        e.folioId = folioId;
        e.montantEspeces = especes;
        e.montantRecu = especes;
        return e;
    }
    QList<int> ids(const QList<VenteAEncaisser>& ventes)
    {
        QList<int> resultat;
        for (const VenteAEncaisser& v : ventes) resultat << v.id;
        return resultat;
    }
    // Reads the holder from the pending list rather than from the folio's row, so an expired lock
    // counts as no holder. A folio missing from the list also answers nothing, but records a
    // failure, which keeps the two cases apart.
    std::optional<int> detenteur(int folioId)
    {
        for (const VenteAEncaisser& v : service->getVentesEnAttente(std::nullopt, "toutes"))
            if (v.id == folioId) return v.verrouillee_par;
        ADD_FAILURE() << "vente " << folioId << " absente de la liste";
        return std::nullopt;
    }

    std::unique_ptr<CaisseEncaissementService> service;
    std::unique_ptr<VentePosteService> postes;
    int posteId = 0;
    int caisseId = 0;
};

TEST_F(CaisseEncaissementServiceBd, RoutageDesVentesEnAttente)
{
    const int a = produit("Alpha", 100);
    const int autre = caisse("Caisse 2");
    const int pourMoi = envoyer({ligne(a, 1, 100)}, "livre", caisseId);
    const int sansCible = envoyer({ligne(a, 1, 100)});
    const int pourAutre = envoyer({ligne(a, 1, 100)}, "livre", autre);
    const int renvoyee = envoyer({ligne(a, 1, 100)});
    // Taken back by the station, so it must appear in none of the lists below.
    ASSERT_TRUE(postes->reprendreVente(renvoyee));
    // The sales are created within moments of each other, too close to sort by date. The ages set
    // here run against the ids (the last one sent becomes the oldest), so the expected order can
    // only come from the creation date.
    sql("UPDATE folios SET created_at = NOW() - INTERVAL 5 MINUTE WHERE id = :id", {{"id", pourAutre}});
    sql("UPDATE folios SET created_at = NOW() - INTERVAL 4 MINUTE WHERE id = :id", {{"id", sansCible}});
    sql("UPDATE folios SET created_at = NOW() - INTERVAL 3 MINUTE WHERE id = :id", {{"id", pourMoi}});

    // "choisie" keeps the sales aimed at this till and those aimed at none; the one for Caisse 2
    // stays out.
    EXPECT_EQ(ids(service->getVentesEnAttente(caisseId, "choisie")), (QList<int>{sansCible, pourMoi}));
    // Without a till, only the sales with no target are left.
    EXPECT_EQ(ids(service->getVentesEnAttente(std::nullopt, "choisie")), QList<int>{sansCible});
    EXPECT_EQ(ids(service->getVentesEnAttente(caisseId, "toutes")), (QList<int>{pourAutre, sansCible, pourMoi}));
    // An unknown filter text behaves like "toutes".
    EXPECT_EQ(ids(service->getVentesEnAttente(std::nullopt, "autre chose")), (QList<int>{pourAutre, sansCible, pourMoi}));
}

TEST_F(CaisseEncaissementServiceBd, ChampsDeLaListe)
{
    const int a = produit("Alpha", 100);
    const int cli = client("Awa");
    const int caissier = utilisateur("caissier", "Compaoré");
    const int avecCompte = envoyer({ligne(a, 1, 100), ligne(a, 2, 150)}, "non_livre", std::nullopt, cli);
    // Built by hand because `envoyer` offers neither a free client name and phone nor another
    // station.
    VentePosteService::DonneesVenteEnAttente v;
    v.lignes = {ligne(a, 1, 100)};
    v.clientNom = QStringLiteral("Moussa");
    v.clientTel = QStringLiteral("70 11 22 33");
    v.posteId = 999999; // a station that no longer exists
    const int parNom = *postes->creerVenteEnAttente(v);
    // Selecting one of the two folios fills its holder fields; the other shows them empty.
    ASSERT_TRUE(service->selectionner(avecCompte, caissier).value("success").toBool());

    const QList<VenteAEncaisser> liste = service->getVentesEnAttente(std::nullopt, "toutes");
    ASSERT_EQ(liste.size(), 2);
    // Both folios may carry the same creation second, so they are told apart by id, not by
    // position.
    const VenteAEncaisser& x = liste[0].id == avecCompte ? liste[0] : liste[1];
    const VenteAEncaisser& y = liste[0].id == parNom ? liste[0] : liste[1];
    EXPECT_EQ(x.client_id, cli);
    EXPECT_EQ(x.client_nom, "ESSAI VENTE Awa");
    // A client account without a phone gives an empty text, not an error.
    EXPECT_EQ(x.client_tel, "");
    // 1 × 100 + 2 × 150 = 400. `nb_lignes` counts lines, not units: 2 here, for three units sold.
    EXPECT_DOUBLE_EQ(x.montant_total, 400);
    EXPECT_EQ(x.statut_livraison, "non_livre");
    EXPECT_EQ(x.poste_nom, "ESSAI VENTE Poste 1");
    EXPECT_EQ(x.nb_lignes, 2);
    EXPECT_EQ(x.verrouillee_par, caissier);
    EXPECT_EQ(x.verrouillee_par_nom, "Compaoré");
    EXPECT_EQ(y.client_id, std::nullopt);
    EXPECT_EQ(y.client_nom, "Moussa");
    EXPECT_EQ(y.client_tel, "70 11 22 33");
    // The unknown station does not drop the sale from the list; its name is shown as a dash.
    EXPECT_EQ(y.poste_nom, "-");
    EXPECT_EQ(y.verrouillee_par, std::nullopt);
    EXPECT_EQ(y.verrouillee_par_nom, std::nullopt);
}

// The soft lock lives 10 minutes by the server's clock.
TEST_F(CaisseEncaissementServiceBd, VerrouDeDixMinutes)
{
    const int a = produit("Alpha", 100);
    const int id = envoyer({ligne(a, 1, 100)});
    const int awa = utilisateur("awa", "Awa");
    const int ali = utilisateur("ali", "Ali");

    ASSERT_TRUE(service->selectionner(id, awa).value("success").toBool());
    // The refusal comes back as a map with a message naming the holder, not as an exception.
    const QVariantMap refus = service->selectionner(id, ali);
    EXPECT_FALSE(refus.value("success").toBool());
    EXPECT_EQ(refus.value("message").toString(), "Cette vente est en cours de traitement par Awa.");
    EXPECT_EQ(detenteur(id), awa);

    // Taken 9 minutes ago: still live; the holder selecting again renews it.
    sql("UPDATE folios SET verrouillee_depuis = NOW() - INTERVAL 9 MINUTE WHERE id = :id", {{"id", id}});
    EXPECT_FALSE(service->selectionner(id, ali).value("success").toBool());
    ASSERT_TRUE(service->selectionner(id, awa).value("success").toBool());
    // The age is worked out by the server, so the test machine's clock plays no part. Five seconds
    // leave room for a slow run while still telling a renewed lock from the one aged 9 minutes.
    EXPECT_EQ(nombre("SELECT TIMESTAMPDIFF(SECOND, verrouillee_depuis, NOW()) < 5 FROM folios WHERE id = :id",
                     {{"id", id}}), 1);

    // Taken 11 minutes ago: listed without holder and free for another cashier.
    sql("UPDATE folios SET verrouillee_depuis = NOW() - INTERVAL 11 MINUTE WHERE id = :id", {{"id", id}});
    EXPECT_EQ(detenteur(id), std::nullopt);
    ASSERT_TRUE(service->selectionner(id, ali).value("success").toBool());
    EXPECT_EQ(detenteur(id), ali);

    // Only the holder releases it.
    service->deselectionner(id, awa);
    EXPECT_EQ(detenteur(id), ali);
    service->deselectionner(id, ali);
    EXPECT_EQ(detenteur(id), std::nullopt);
    // The release empties both columns, holder and time.
    EXPECT_EQ(lignes("SELECT verrouillee_par, verrouillee_depuis FROM folios"), QStringList{"∅|∅"});

    // A holder that no longer exists; a folio treated or gone.
    sql("UPDATE folios SET verrouillee_par = 999999, verrouillee_depuis = NOW() WHERE id = :id", {{"id", id}});
    // The lock stays in force although its holder's name cannot be found; only the wording
    // changes.
    EXPECT_EQ(service->selectionner(id, awa).value("message").toString(),
              "Cette vente est en cours de traitement par un collègue.");
    // Sending back does not go through the soft lock: it succeeds while another user's lock is
    // live.
    ASSERT_TRUE(service->renvoyerAuVendeur(id));
    EXPECT_EQ(service->selectionner(id, awa),
              (QVariantMap{{"success", false},
                           {"message", "Cette vente vient d'être traitée (encaissée, renvoyée ou annulée)."}}));
    EXPECT_EQ(service->selectionner(999999, awa),
              (QVariantMap{{"success", false}, {"message", "Cette vente n'existe plus."}}));
}

TEST_F(CaisseEncaissementServiceBd, EncaissementAvecRemiseEtClient)
{
    const int a = produit("Alpha", 100);
    const int cli = client("Awa", -1000); // 1 000 of credit on account
    const int autreClient = client("Ali", 0);
    // 2 × 5 000 + 1 × 2 000 = 12 000 before the discount.
    const int id = envoyer({ligne(a, 2, 5000), ligne(a, 1, 2000)}, "livre", std::nullopt, cli);

    CaisseEncaissementService::DonneesEncaissement e = encaissement(id);
    e.clientId = autreClient; // ignored: the folio has its client
    // On credit, what is not received goes to the client's balance instead of blocking the
    // collection.
    e.modeEcran = QStringLiteral("credit");
    e.remise = 2000;
    e.soldeUtilise = 1000;
    e.montantMobile = 5000;
    e.montantRecu = 5000;
    ASSERT_EQ(service->encaisser(e), id);

    // total 12 000 − 2 000 = 10 000; net due 9 000; 5 000 received; balance + 4 000 + 1 000.
    EXPECT_EQ(lignes("SELECT statut, caisse_id, client_id, montant_total, remise, montant_paye, mode_paiement, "
                     "statut_livraison, vers_compte, solde_utilise, date_fermeture IS NOT NULL, "
                     "date_encaissement IS NOT NULL FROM folios"),
              QStringList{QStringLiteral("ferme|%1|%2|10000.00|2000.00|5000.00|credit|livre|0.00|1000.00|1|1")
                              .arg(caisseId).arg(cli)});
    // The discount is held by the folio alone: the lines keep their full amounts and add up to 12
    // 000 against a folio total of 10 000.
    EXPECT_EQ(lignes("SELECT montant FROM folio_lignes ORDER BY id"), (QStringList{"10000.00", "2000.00"}));
    // The payment row carries the sale's total beside the sum received, and the means really used,
    // "mobile", where the folio says "credit".
    EXPECT_EQ(lignes("SELECT montant, montant_paye, mode_reglement FROM paiements"),
              QStringList{"10000.00|5000.00|mobile"});
    // A positive balance is what the client owes: −1 000, plus the 1 000 of credit used, plus 9
    // 000 − 5 000 = 4 000 left unpaid, makes 4 000.
    EXPECT_DOUBLE_EQ(solde(cli), 4000);
    EXPECT_DOUBLE_EQ(solde(autreClient), 0);
    EXPECT_DOUBLE_EQ(stock(a), 97); // left when the folio was sent; the collection does not touch it

    // Collected already: none, and no second payment.
    EXPECT_EQ(service->encaisser(e), std::nullopt);
    EXPECT_EQ(compter("paiements"), 1);
    EXPECT_DOUBLE_EQ(solde(cli), 4000);
    // Once collected, a folio can be neither cancelled nor sent back.
    EXPECT_FALSE(service->annuler(id));
    EXPECT_FALSE(service->renvoyerAuVendeur(id));
}

TEST_F(CaisseEncaissementServiceBd, ClientDuCaissierEtCasSansArgent)
{
    const int a = produit("Alpha", 100);
    const int cli = client("Awa", 0);

    // The client chosen at the desk when the folio has none.
    const int id = envoyer({ligne(a, 1, 8000)});
    // 10 000 in cash for a sale of 8 000: the 2 000 over go to the client's account instead of
    // being given back as change.
    CaisseEncaissementService::DonneesEncaissement e = encaissement(id, 10000);
    e.clientId = cli;
    e.versCompte = 2000;
    ASSERT_EQ(service->encaisser(e), id);
    EXPECT_EQ(lignes("SELECT client_id, mode_paiement, vers_compte FROM folios"),
              QStringList{QStringLiteral("%1|especes|2000.00").arg(cli)});
    // Money left on account makes the balance negative: 0 − 2 000.
    EXPECT_DOUBLE_EQ(solde(cli), -2000);

    // Total 0 after discount, nothing received: mode "especes", no payment row.
    const int gratuit = envoyer({ligne(a, 1, 500)});
    CaisseEncaissementService::DonneesEncaissement g = encaissement(gratuit);
    g.remise = 500;
    ASSERT_EQ(service->encaisser(g), gratuit);
    EXPECT_EQ(lignes("SELECT montant_total, mode_paiement, client_id FROM folios WHERE id = :id", {{"id", gratuit}}),
              QStringList{"0.00|especes|∅"});
    // Still the single row of the first sale.
    EXPECT_EQ(compter("paiements"), 1);

    // Credit without any client account, and a negative amount with money received: each
    // refused, worded for the cashier, rolled back, the folio pending.
    const int credit = envoyer({ligne(a, 1, 500)});
    CaisseEncaissementService::DonneesEncaissement c = encaissement(credit);
    c.modeEcran = QStringLiteral("credit");
    // Both bad collections use the same folio, which works only because each refusal rolls back
    // and leaves it pending for the next.
    CaisseEncaissementService::DonneesEncaissement n = encaissement(credit, 500);
    n.montantCarte = -5;
    const QList<QPair<CaisseEncaissementService::DonneesEncaissement, QString>> refus{
        {c, QStringLiteral("Une vente à crédit demande un compte client : choisissez le client.")},
        {n, QStringLiteral("Montant négatif refusé : carte.")}};
    for (const auto& [donnees, message] : refus) {
        try {
            service->encaisser(donnees);
            ADD_FAILURE() << "refus attendu : " << message.toStdString();
        } catch (const ErreurBd& ex) {
            // The flag marks a text that may be shown to the cashier as it stands.
            EXPECT_TRUE(ex.messagePourUtilisateur());
            EXPECT_EQ(ex.message(), message);
        }
    }
    EXPECT_EQ(statut(credit), "en_attente");
    EXPECT_EQ(compter("paiements"), 1);
}

TEST_F(CaisseEncaissementServiceBd, CorrectionsDeLivraison)
{
    const int a = produit("Alpha", 10);
    const int b = produit("Bravo", 10);

    // Same status as stored: lines untouched.
    const int pareil = envoyer({ligne(a, 1, 100)});
    CaisseEncaissementService::DonneesEncaissement e = encaissement(pareil, 100);
    e.statutLivraisonCorrige = QStringLiteral("livre");
    ASSERT_EQ(service->encaisser(e), pareil);
    // 10 − 1 = 9, taken at sending; the single movement is that one, and the collection adds none.
    EXPECT_DOUBLE_EQ(stock(a), 9);
    EXPECT_EQ(compter("mouvements_stock"), 1);

    // Delivered → not delivered: every delivered quantity comes back.
    const int versNonLivre = envoyer({ligne(a, 2, 100), ligne(b, 3, 100)});
    EXPECT_DOUBLE_EQ(stock(a), 7);
    e = encaissement(versNonLivre, 500);
    e.statutLivraisonCorrige = QStringLiteral("non_livre");
    ASSERT_EQ(service->encaisser(e), versNonLivre);
    // Alpha goes from 7 back to 9 and Bravo from 7 back to 10: the whole sent quantities return.
    EXPECT_DOUBLE_EQ(stock(a), 9);
    EXPECT_DOUBLE_EQ(stock(b), 10);
    EXPECT_EQ(lignes("SELECT qte_livree FROM folio_lignes WHERE folio_id = :id ORDER BY id", {{"id", versNonLivre}}),
              (QStringList{"0.0000", "0.0000"}));
    const QString ref = QStringLiteral("F#%1").arg(versNonLivre);
    // Filtering on "entree" leaves out the exits written when the folios were sent.
    EXPECT_EQ(lignes("SELECT boisson_id, type_mouvement, quantite, motif, reference FROM mouvements_stock "
                     "WHERE type_mouvement = 'entree' ORDER BY id"),
              (QStringList{QStringLiteral("%1|entree|2.0000|Correction caisse (passage à Non livré)|%2").arg(a).arg(ref),
                           QStringLiteral("%1|entree|3.0000|Correction caisse (passage à Non livré)|%2").arg(b).arg(ref)}));
    EXPECT_EQ(lignes("SELECT statut_livraison FROM folios WHERE id = :id", {{"id", versNonLivre}}),
              QStringList{"non_livre"});

    // Partly delivered "non_livre" → delivered: only the missing quantities leave.
    const int versLivre = envoyer({ligne(a, 4, 100), ligne(b, 2, 100)}, "non_livre");
    // Only the delivered quantities are edited, not the stocks, which stay at 9 and 10. Alpha then
    // has 3 of 4 still to leave, Bravo none of 2.
    sql("UPDATE folio_lignes SET qte_livree = 1 WHERE folio_id = :id AND boisson_id = :b",
        {{"id", versLivre}, {"b", a}});
    sql("UPDATE folio_lignes SET qte_livree = 2 WHERE folio_id = :id AND boisson_id = :b",
        {{"id", versLivre}, {"b", b}});
    e = encaissement(versLivre, 600);
    e.statutLivraisonCorrige = QStringLiteral("livre");
    ASSERT_EQ(service->encaisser(e), versLivre);
    // 9 − (4 − 1) = 6. Taking the full quantity of 4 would give 5.
    EXPECT_DOUBLE_EQ(stock(a), 6);
    EXPECT_DOUBLE_EQ(stock(b), 10);
    EXPECT_EQ(lignes("SELECT quantite, qte_livree FROM folio_lignes WHERE folio_id = :id ORDER BY id",
                     {{"id", versLivre}}),
              (QStringList{"4.0000|4.0000", "2.0000|2.0000"}));
    // One movement for the whole folio: the sending wrote none, being "non_livre", and Bravo had
    // nothing left to deliver.
    EXPECT_EQ(lignes("SELECT boisson_id, quantite, motif FROM mouvements_stock WHERE reference = :r",
                     {{"r", QStringLiteral("F#%1").arg(versLivre)}}),
              QStringList{QStringLiteral("%1|3.0000|Correction caisse (passage à Livré)").arg(a)});
}

TEST_F(CaisseEncaissementServiceBd, PassageALivreSansStockAnnuleLEncaissement)
{
    const int a = produit("Alpha", 2);
    const int b = produit("Bravo", 10);
    const QString message = QStringLiteral("Stock insuffisant pour finaliser la livraison de cette vente.");
    const int cli = client("Awa", 0);

    // Bravo, which is in stock, comes before Alpha, where three are wanted and two are there.
    // Bravo still at 10 afterwards shows that no part of the delivery survives the refusal.
    const int id = envoyer({ligne(b, 1, 100), ligne(a, 3, 100)}, "non_livre", std::nullopt, cli);
    CaisseEncaissementService::DonneesEncaissement e = encaissement(id, 50);
    // On credit, 350 of the 400 would go to the client's balance, so a balance still at 0 shows
    // that the charge was not kept either.
    e.modeEcran = QStringLiteral("credit");
    e.statutLivraisonCorrige = QStringLiteral("livre");
    try {
        service->encaisser(e);
        FAIL() << "StockInsuffisantException attendue";
    } catch (const StockInsuffisantException& ex) {
        EXPECT_EQ(ex.message(), message);
    }
    EXPECT_EQ(statut(id), "en_attente");
    EXPECT_DOUBLE_EQ(stock(a), 2);
    EXPECT_DOUBLE_EQ(stock(b), 10);
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    EXPECT_EQ(compter("paiements"), 0);
    EXPECT_EQ(compter("mouvements_stock"), 0);

    // A product whose row was deleted cannot be delivered either.
    sql("UPDATE tarifs SET stock_actuel = 100 WHERE id = :id", {{"id", a}});
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", b}});
    try {
        service->encaisser(e);
        FAIL() << "StockInsuffisantException attendue";
    } catch (const StockInsuffisantException& ex) {
        EXPECT_EQ(ex.message(), message);
    }
    EXPECT_EQ(statut(id), "en_attente");
}

// A walk-in customer named for a collection on credit is found or created with the
// collection: one that fails leaves no client behind, a retry that succeeds makes one.
TEST_F(CaisseEncaissementServiceBd, ClientDePassageCreeAvecLEncaissement)
{
    const int a = produit("Alpha", 2);
    const int id = envoyer({ligne(a, 3, 1000)}, "non_livre");
    CaisseEncaissementService::DonneesEncaissement e = encaissement(id);
    e.modeEcran = QStringLiteral("credit");
    e.statutLivraisonCorrige = QStringLiteral("livre"); // three wanted, two in stock
    // Compared with a count taken beforehand, so rows already in these tables do not matter.
    const int clientsAvant = compter("clients");
    const int jetonsAvant = compter("jetons_operation");
    // A walk-in name that names nobody is refused before anything is written.
    e.clientPassage = VenteService::DonneesVente::ClientPassage{QStringLiteral(" Ordinaire "), QString()};
    // "Ordinaire" does not name a person, even with spaces around it. The refusal is an empty
    // result, not an exception, and leaves neither a client nor an operation token.
    EXPECT_FALSE(service->encaisser(e).has_value());
    EXPECT_EQ(compter("clients"), clientsAvant);
    EXPECT_EQ(compter("jetons_operation"), jetonsAvant);

    // Named as the fixture's rows, which it clears: run again, the test finds no client left.
    e.clientPassage = VenteService::DonneesVente::ClientPassage{QStringLiteral("ESSAI VENTE Moussa Traoré"),
                                                                 QStringLiteral("0102030405")};
    // The name is valid this time and it is the stock that fails, so the client's creation has to
    // be undone with the rest.
    EXPECT_THROW(service->encaisser(e), StockInsuffisantException);
    EXPECT_EQ(compter("clients"), clientsAvant);
    EXPECT_EQ(statut(id), "en_attente");

    // Without the correction the folio stays "non_livre" and needs no stock, so the retry passes
    // with two units for three sold.
    e.statutLivraisonCorrige.reset();
    ASSERT_EQ(service->encaisser(e), id);
    EXPECT_EQ(compter("clients"), clientsAvant + 1);
    // The new client is linked to the folio and owes all of it: 3 × 1 000, nothing received.
    const QStringList client = lignes("SELECT c.nom, c.telephone, c.solde FROM folios f JOIN clients c ON c.id = f.client_id "
                                      "WHERE f.id = :id",
                                      {{"id", id}});
    EXPECT_EQ(client, QStringList{QStringLiteral("ESSAI VENTE Moussa Traoré|0102030405|3000.00")});
}

TEST_F(CaisseEncaissementServiceBd, CaisseEnCoursDeClotureEtTransfertsAuPoste)
{
    const int a = produit("Alpha", 10);
    const int gerant = utilisateur("gerant", "Sanou");
    const int id = envoyer({ligne(a, 1, 100)});
    // Marks the till itself as being closed, by a lock in its own row, distinct from the soft lock
    // on a folio. The message takes the name from this user.
    sql("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
        {{"u", gerant}, {"id", caisseId}});
    try {
        service->encaisser(encaissement(id, 100));
        FAIL() << "CaisseVerrouilleeException attendue";
    } catch (const CaisseVerrouilleeException& ex) {
        EXPECT_EQ(ex.message(), "Cette caisse est en cours de clôture par Sanou, veuillez patienter.");
    }
    // The refused collection leaves the folio pending, which the send-back below relies on.
    EXPECT_EQ(statut(id), "en_attente");
    EXPECT_EQ(compter("paiements"), 0);

    // Lines, send-back and cancellation go through the station's service.
    EXPECT_EQ(service->getLignesVente(id).size(), 1);
    ASSERT_TRUE(service->renvoyerAuVendeur(id));
    EXPECT_EQ(statut(id), "renvoyee");
    // A sent-back folio leaves the till's list, even with the widest filter.
    EXPECT_TRUE(service->getVentesEnAttente(caisseId, "toutes").isEmpty());
    // Cancelling is accepted on a folio already sent back. The unit taken at sending has returned
    // by the end: 10 − 1 + 1 = 10.
    ASSERT_TRUE(service->annuler(id));
    EXPECT_EQ(statut(id), "annule");
    EXPECT_DOUBLE_EQ(stock(a), 10);
}

} // namespace
