/*
 * Sets sales, collections, cancellations, deliveries and client deletions against each other on a
 * MariaDB server and checks that stock, balances and movement records still agree. The services
 * that race get database objects of their own, while the fixture's connection prepares the rows
 * and reads the results. Overlap is obtained in two ways: a further connection holds a product row
 * until the expected statement is seen waiting, or a latch releases two threads together and the
 * race is repeated. Results are read once the threads are joined, and the starting stock plus the
 * signed movements must equal the stock column.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/vente/caisse_encaissement_service.h"
#include "services/clients/clients_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/vente/livraison_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include "support/attente.h"

#include <QThread>

#include <latch>
#include <thread>

namespace {

// Both helpers go through nombre(), so they are called from the test's own thread and not from the
// threads under test.
class CoherenceBd : public VentesIIBd {
protected:
    // Returns whether a statement matching the pattern was seen waiting, which tells the caller
    // that the thread running it has reached a lock. In the patterns, % stands for any run of
    // text.
    bool attendreRequete(const char* motif)
    {
        return attendreRequeteBloquee([this](const char* sql, const ParametresSql& p) { return nombre(sql, p); },
                                      motif);
    }
    // 'entree' counts as plus and any other type as minus: 5 units out and 5 back give 0. COALESCE
    // turns the null sum of a product without movements into 0. The starting stock is not part of
    // the sum, so callers add it themselves.
    double sommeMouvements(int produitId)
    {
        return nombre("SELECT COALESCE(SUM(CASE type_mouvement WHEN 'entree' THEN quantite ELSE -quantite END), 0) "
                      "FROM mouvements_stock WHERE boisson_id = :p",
                      {{"p", produitId}});
    }
};

// Every statement of a transaction reads the rows as last committed.
TEST_F(CoherenceBd, LesConnexionsLisentLesLignesValidees)
{
    EXPECT_EQ(db->query("SELECT @@SESSION.tx_isolation").rows.first().valeur(0), "READ-COMMITTED");
    const int p = produit("Eau", 10);
    db->transaction([&](ConnexionSql& c) {
        EXPECT_EQ(c.execute("SELECT @@SESSION.tx_isolation").rows.first().valeur(0), "READ-COMMITTED");
        const ParametresSql id{{"id", p}};
        // This first read matters: under REPEATABLE READ it would fix the snapshot, and the read
        // after the update would still give 10.0000.
        EXPECT_EQ(c.execute("SELECT stock_actuel FROM tarifs WHERE id = :id", id).rows.first().valeur(0), "10.0000");
        sql("UPDATE tarifs SET stock_actuel = 12 WHERE id = :id", id); // another station commits
        EXPECT_EQ(c.execute("SELECT stock_actuel FROM tarifs WHERE id = :id", id).rows.first().valeur(0), "12.0000");
    });
}

// A seller resends a corrected folio (2 delivered units become 5) while a desk collects it
// switched to "non_livre": the desk's correction gives back the 5 units now delivered, not
// the 2 it could have seen when its transaction began.
TEST_F(CoherenceBd, RenvoiPendantUnEncaissementQuiPasseANonLivre)
{
    const int p = produit("Bière", 10);
    const int caisseId = caisse("Caisse 1");
    const int posteId = poste("Poste 1");
    // One database object per service: on a shared connection the two calls would queue in the
    // program and not meet at the server's row locks.
    std::unique_ptr<DatabaseServiceTest> bases[2] = {nouvelleBase(), nouvelleBase()};
    VentePosteService vendeur(*bases[0]);
    CaisseEncaissementService caisseService(*bases[1]);

    VentePosteService::DonneesVenteEnAttente envoi;
    envoi.lignes = {ligne(p, 2, 500)};
    envoi.posteId = posteId;
    const std::optional<int> folioId = vendeur.creerVenteEnAttente(envoi);
    ASSERT_TRUE(folioId.has_value());
    ASSERT_TRUE(vendeur.reprendreVente(*folioId));
    // Creating the pending folio already took 2 units out of the 10, and taking it back for
    // correction returned none.
    ASSERT_DOUBLE_EQ(stock(p), 8);

    // A third connection holds the product's row: the resend stops there, holding the folio.
    std::unique_ptr<ConnexionMariaDb> bloqueur = ServeurTest::actuel().connexionRoot();
    bloqueur->execute("START TRANSACTION");
    // The lock lasts until the ROLLBACK below. This connection changes nothing, so the rollback
    // only frees the row.
    bloqueur->execute("SELECT id FROM tarifs WHERE id = :id FOR UPDATE", {{"id", p}});

    // Everything the threads need is read before they start: the test's own connection
    // serves one statement at a time.
    VentePosteService::DonneesRenvoi r;
    r.folioId = *folioId;
    r.lignes = {ligne(p, 5, 500)};
    std::optional<int> renvoye, encaisse;
    std::thread renvoi([&] { renvoye = vendeur.modifierEtRenvoyer(r); });
    // Waiting here makes sure the resend has its locks before the desk starts. The result is kept
    // and asserted after the joins: a fatal assertion returns at once, and destroying a
    // std::thread that is still joinable ends the program.
    const bool renvoiBloque = attendreRequete("SELECT %FROM tarifs%FOR UPDATE%");
    std::thread encaissement([&] {
        CaisseEncaissementService::DonneesEncaissement e;
        e.caisseId = caisseId;
        e.folioId = *folioId;
        e.statutLivraisonCorrige = QStringLiteral("non_livre");
        // 5 units at 500, the total of the resent folio; the first version came to 1000.
        e.montantEspeces = 2500;
        e.montantRecu = 2500;
        encaisse = caisseService.encaisser(e);
    });
    const bool encaissementBloque = attendreRequete("UPDATE folios%"); // the desk waits for the folio
    bloqueur->execute("ROLLBACK");
    renvoi.join();
    encaissement.join();
    ASSERT_TRUE(renvoiBloque);
    ASSERT_TRUE(encaissementBloque);

    EXPECT_EQ(renvoye, folioId);
    EXPECT_EQ(encaisse, folioId);
    // The stock goes from 8 to 5 with the resend, then to 10 when the correction gives back 5.
    // Giving back the 2 units of the first version would leave 7.
    EXPECT_DOUBLE_EQ(stock(p), 10);
    EXPECT_DOUBLE_EQ(10 + sommeMouvements(p), stock(p));
    EXPECT_EQ(lignes("SELECT type_mouvement, CAST(quantite AS DOUBLE) FROM mouvements_stock "
                     "WHERE motif LIKE 'Correction caisse%'"),
              QStringList{"entree|5"});
    // The line still counts 5 units sold, but none delivered.
    EXPECT_EQ(lignes("SELECT CAST(quantite AS DOUBLE), CAST(qte_livree AS DOUBLE) FROM folio_lignes WHERE folio_id = :f",
                     {{"f", *folioId}}),
              QStringList{"5|0"});
}

// The carton flag of each line survives the read-back of a folio, its correction and resend.
TEST_F(CoherenceBd, LeDrapeauCartonSurvitRelectureEtRenvoi)
{
    const int casier = produit("Casier", 100);
    const int eau = produit("Eau", 100);
    VentePosteService service(*db);
    VentePosteService::DonneesVenteEnAttente envoi;
    // The two lines carry opposite flags, so a flag that is lost, or set alike on all lines, shows
    // up.
    envoi.lignes = {ligne(casier, 24, 400, true), ligne(eau, 3, 300, false)};
    envoi.posteId = poste("Poste 1");
    const std::optional<int> folioId = service.creerVenteEnAttente(envoi);
    ASSERT_TRUE(folioId.has_value());
    // Keeps the flags in line order, so that two swapped lines also make the comparison fail.
    auto drapeaux = [](const QList<LigneVente>& lignesVente) {
        QList<bool> resultat;
        for (const LigneVente& l : lignesVente) resultat << l.venteEnLot;
        return resultat;
    };
    const QList<LigneVente> lues = service.getLignesVente(*folioId);
    EXPECT_EQ(drapeaux(lues), (QList<bool>{true, false}));
    EXPECT_EQ(drapeaux(CaisseEncaissementService(*db).getLignesVente(*folioId)), (QList<bool>{true, false}));

    ASSERT_TRUE(service.reprendreVente(*folioId));
    VentePosteService::DonneesRenvoi renvoi;
    renvoi.folioId = *folioId;
    // Sends back exactly what was read: a flag dropped by the read would be written back wrong.
    renvoi.lignes = lues;
    ASSERT_EQ(service.modifierEtRenvoyer(renvoi), folioId);
    EXPECT_EQ(drapeaux(service.getLignesVente(*folioId)), (QList<bool>{true, false}));
    // Reads the column itself, in order of id, because rows come in no guaranteed order without
    // ORDER BY.
    EXPECT_EQ(lignes("SELECT vente_en_lot FROM folio_lignes WHERE folio_id = :f ORDER BY id", {{"f", *folioId}}),
              (QStringList{"1", "0"}));
}

// Two desks cancel the same sale at once: it is reversed once.
TEST_F(CoherenceBd, DeuxAnnulationsSimultanees)
{
    // One round may happen not to overlap at all, so the race is run several times.
    constexpr int essais = 10;
    const int p = produit("Bière", 100);
    const int cli = client("Awa", 0);
    VenteService ventes(*db);
    std::unique_ptr<DatabaseServiceTest> bases[2] = {nouvelleBase(), nouvelleBase()};
    HistoriqueVenteService services[2] = {HistoriqueVenteService(*bases[0]), HistoriqueVenteService(*bases[1])};
    for (int essai = 0; essai < essais; ++essai) {
        SCOPED_TRACE(essai);
        VenteService::DonneesVente v;
        v.clientId = cli;
        v.lignes = {ligne(p, 3, 1000)};
        v.modeEcran = QStringLiteral("credit");
        // 1000 paid out of 3 x 1000 leaves 2000 on credit, so the cancellation has a balance to
        // put right as well as 3 units of stock.
        v.montantEspeces = 1000;
        v.montantRecu = 1000;
        const std::optional<int> id = ventes.saveVente(v);
        ASSERT_TRUE(id.has_value());

        ResultatAnnulation resultats[2];
        // Holds both threads until the second is ready, so that the time taken to start them does
        // not decide the order. A latch serves once, hence a new one each round.
        std::latch depart(2);
        std::thread fils[2];
        // k is captured by value: by reference, a thread could read it after the loop had moved
        // on.
        for (int k = 0; k < 2; ++k)
            fils[k] = std::thread([&, k] {
                depart.arrive_and_wait();
                resultats[k] = services[k].annulerVente(*id);
            });
        for (std::thread& f : fils) f.join();
        // One cancels, the other finds it cancelled.
        EXPECT_TRUE(resultats[0].success && resultats[1].success);
        EXPECT_NE(resultats[0].dejaAnnulee, resultats[1].dejaAnnulee);
        EXPECT_DOUBLE_EQ(stock(p), 100);
        EXPECT_DOUBLE_EQ(solde(cli), 0);
        // The reference contains the folio's id, so the returns of earlier rounds are not counted.
        // A second reversal would make this 2.
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE reference = :r",
                         {{"r", QStringLiteral("ANNUL-F#%1").arg(*id)}}),
                  1);
    }
    EXPECT_DOUBLE_EQ(100 + sommeMouvements(p), stock(p));
}

// A desk collects a pending folio while another cancels it: whichever comes first, the
// folio ends cancelled with stock, balance and payments as before the sale.
TEST_F(CoherenceBd, AnnulationPendantUnEncaissement)
{
    constexpr int essais = 10;
    const int p = produit("Bière", 100);
    const int cli = client("Awa", 0);
    const int caisseId = caisse("Caisse 1");
    const int posteId = poste("Poste 1");
    VentePosteService postes(*db);
    std::unique_ptr<DatabaseServiceTest> bases[2] = {nouvelleBase(), nouvelleBase()};
    CaisseEncaissementService caisseService(*bases[0]);
    HistoriqueVenteService historique(*bases[1]);
    const LigneVente deux = ligne(p, 2, 2500);
    int encaissementsAvant = 0;
    for (int essai = 0; essai < essais; ++essai) {
        SCOPED_TRACE(essai);
        VentePosteService::DonneesVenteEnAttente envoi;
        envoi.lignes = {deux};
        envoi.posteId = posteId;
        envoi.clientId = cli;
        const std::optional<int> folioId = postes.creerVenteEnAttente(envoi);
        ASSERT_TRUE(folioId.has_value());

        std::optional<int> encaisse;
        ResultatAnnulation annulation;
        std::latch depart(2);
        std::thread a([&] {
            CaisseEncaissementService::DonneesEncaissement e;
            e.caisseId = caisseId;
            e.folioId = *folioId;
            e.modeEcran = QStringLiteral("credit");
            // 2000 paid out of 2 x 2500 leaves 3000 on credit: a collection that goes through
            // gives the cancellation a payment and a balance to undo.
            e.montantEspeces = 2000;
            e.montantRecu = 2000;
            depart.arrive_and_wait();
            encaisse = caisseService.encaisser(e);
        });
        std::thread b([&] {
            // The pause comes after the latch, so it is measured from the moment both threads are
            // ready.
            depart.arrive_and_wait();
            if (essai % 2) QThread::msleep(30); // every other time the collection goes first
            annulation = historique.annulerVente(*folioId);
        });
        a.join();
        b.join();
        // Empty when the cancellation came first and the collection found nothing left to collect.
        // Both outcomes are valid, so only the end state is asserted.
        if (encaisse) ++encaissementsAvant;
        EXPECT_TRUE(annulation.success);
        EXPECT_EQ(statut(*folioId), "annule");
        EXPECT_DOUBLE_EQ(stock(p), 100);
        EXPECT_DOUBLE_EQ(solde(cli), 0);
        // Counts the whole table, so a payment left by an earlier round would show here too.
        EXPECT_EQ(compter("paiements"), 0);
    }
    EXPECT_DOUBLE_EQ(100 + sommeMouvements(p), stock(p));
    // Shows whether both orders really occurred. The split depends on timing, so it is not
    // asserted.
    qInfo() << "encaissements passés avant l'annulation :" << encaissementsAvant << "sur" << essais;
}

// Two computers deliver the same line at once: never more than was sold leaves.
TEST_F(CoherenceBd, DeuxLivraisonsSimultaneesDeLaMemeLigne)
{
    constexpr int essais = 10;
    const int p = produit("Eau", 100);
    std::unique_ptr<DatabaseServiceTest> bases[2] = {nouvelleBase(), nouvelleBase()};
    LivraisonService services[2] = {LivraisonService(*bases[0]), LivraisonService(*bases[1])};
    for (int essai = 0; essai < essais; ++essai) {
        SCOPED_TRACE(essai);
        const int f = folio({{"statut", "ferme"}, {"statut_livraison", "non_livre"}});
        const int l = ligneFolio(f, p, 5, 0);
        // Read again each round, since each one takes 5 units for good: 100 at the start, 50 after
        // ten rounds.
        const double avant = stock(p);

        bool resultats[2] = {false, false};
        std::latch depart(2);
        std::thread fils[2];
        for (int k = 0; k < 2; ++k)
            fils[k] = std::thread([&, k] {
                depart.arrive_and_wait();
                // Each asks for 4 of the 5 units sold. The first gets 4 and the second the 1 that
                // remains; without the limit, 8 would leave. The second request is reduced, not
                // refused, so both calls return true.
                resultats[k] = services[k].livrer(QStringLiteral("Agent %1").arg(k), std::nullopt, f, {{l, 4}}, {});
            });
        for (std::thread& t : fils) t.join();
        EXPECT_TRUE(resultats[0] && resultats[1]);
        // The counter on the line, the delivery records and the stock must all tell the same 5
        // units.
        EXPECT_DOUBLE_EQ(nombre("SELECT qte_livree FROM folio_lignes WHERE id = :l", {{"l", l}}), 5);
        EXPECT_DOUBLE_EQ(nombre("SELECT SUM(quantite) FROM livraison_lignes WHERE folio_ligne_id = :l", {{"l", l}}), 5);
        EXPECT_DOUBLE_EQ(avant - stock(p), 5);
        EXPECT_EQ(valeur("SELECT statut_livraison FROM folios WHERE id = :id", {{"id", f}}), "livre");
    }
    EXPECT_DOUBLE_EQ(100 + sommeMouvements(p), stock(p));
}

// A client deleted while a cash sale naming it is written: no folio ever names a client that
// does not exist. The deletion that comes while the sale waits for a product deletes the
// client, and the sale then records nothing; in races, the deletion that comes after the
// sale is refused in its words.
TEST_F(CoherenceBd, SuppressionDuClientPendantUneVenteQuiLeNomme)
{
    constexpr int essais = 20;
    const int p = produit("Bière", 1000);
    const int caisseId = caisse("Caisse 1");
    SessionAuth gerant;
    gerant.userId = utilisateur("gerant", "Kaboré", "caissier", {110});
    gerant.role = QStringLiteral("caissier");
    gerant.permissions = {110};
    // One connection for the sale, one for the deletion and one for the station that holds the
    // product.
    std::unique_ptr<DatabaseServiceTest> bases[3] = {nouvelleBase(), nouvelleBase(), nouvelleBase()};
    VenteService ventes(*bases[0]);
    ClientsService clients(*bases[1]);
    const LigneVente biere = ligne(p, 1, 1500);
    // Runs inside the sale's thread, so it uses only values prepared beforehand and its own
    // service. The result is empty when nothing was recorded.
    const auto vendre = [&](int clientId) {
        VenteService::DonneesVente v;
        v.caisseId = caisseId;
        v.clientId = clientId;
        v.lignes = {biere};
        v.montantEspeces = 1500;
        v.montantRecu = 1500;
        return ventes.saveVente(v);
    };
    // An empty string means the client was deleted; a refusal comes back as its message.
    const auto supprimer = [&](int clientId) {
        try {
            clients.retirerClient(gerant, clientId);
        } catch (const Erreur& e) {
            return e.message();
        }
        return QString();
    };
    // A folio without a client is legitimate and left out; what counts is a client_id that matches
    // no row of clients.
    const auto foliosSansClient = [&] {
        return nombre("SELECT COUNT(*) FROM folios f LEFT JOIN clients c ON c.id = f.client_id "
                      "WHERE f.client_id IS NOT NULL AND c.id IS NULL");
    };

    {
        // Another station holds the product: the sale waits for it, its folio written.
        const int awa = client("Awa");
        // tenu tells that the row is locked, relache lets the transaction end. The row stays
        // locked as long as the function passed to transaction() has not returned.
        std::latch tenu(1), relache(1);
        std::thread station([&] {
            bases[2]->transaction([&](ConnexionSql& c) {
                c.execute("SELECT id FROM tarifs WHERE id = :p FOR UPDATE", {{"p", p}});
                tenu.count_down();
                relache.wait();
            });
        });
        // Started earlier, the sale could pass before the row is locked and never wait.
        tenu.wait();
        std::optional<int> vendu;
        std::thread vente([&] { vendu = vendre(awa); });
        const bool attend = attendreRequete("SELECT id, nom, stock_actuel%FOR UPDATE");
        // Not a fatal assertion: returning here would leave two threads unjoined, one of them
        // waiting for relache.
        EXPECT_TRUE(attend);
        // The sale's folio is not committed yet, so the deletion finds no recorded sale to refuse
        // for.
        EXPECT_EQ(supprimer(awa), QString());
        relache.count_down();
        station.join();
        vente.join();
        // Once the product is free, the sale finds its client gone and is undone as a whole,
        // folio, payment and stock.
        EXPECT_FALSE(vendu.has_value());
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :c", {{"c", awa}}), 0);
        EXPECT_EQ(compter("folios"), 0);
        EXPECT_EQ(compter("paiements"), 0);
        EXPECT_DOUBLE_EQ(stock(p), 1000);
    }

    int ventesAvant = 0;
    for (int essai = 0; essai < essais; ++essai) {
        SCOPED_TRACE(essai);
        const int cli = client(QStringLiteral("Course %1").arg(essai));
        std::optional<int> vendu;
        QString refus;
        std::latch depart(2);
        std::thread vente([&] {
            depart.arrive_and_wait();
            vendu = vendre(cli);
        });
        std::thread suppression([&] {
            depart.arrive_and_wait();
            if (essai % 2) QThread::msleep(5); // every other time the sale has a head start
            refus = supprimer(cli);
        });
        vente.join();
        suppression.join();
        // Holds whichever came first, so it is checked before the two outcomes are told apart.
        EXPECT_EQ(foliosSansClient(), 0);
        const qint64 foliosDuClient = qint64(nombre("SELECT COUNT(*) FROM folios WHERE client_id = :c", {{"c", cli}}));
        // A recorded sale goes with a refused deletion, and a deleted client with a sale that
        // recorded nothing. Any mix of the two fails in one of the branches.
        if (vendu) {
            ++ventesAvant;
            EXPECT_EQ(refus, ClientsService::messageVentesEnregistrees());
            EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :c", {{"c", cli}}), 1);
            EXPECT_EQ(foliosDuClient, 1);
        } else {
            EXPECT_EQ(refus, QString());
            EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :c", {{"c", cli}}), 0);
            EXPECT_EQ(foliosDuClient, 0);
        }
    }
    // Each recorded sale took 1 unit; those that failed must have left neither a movement nor a
    // change of stock.
    EXPECT_DOUBLE_EQ(1000 + sommeMouvements(p), stock(p));
    qInfo() << "ventes passées avant la suppression :" << ventesAvant << "sur" << essais;
}

} // namespace
