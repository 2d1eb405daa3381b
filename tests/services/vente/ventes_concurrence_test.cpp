/*
 * Sets the sale services racing on a real MariaDB server, then checks that stock, payments,
 * journal and folio status agree. Contending threads each work through a connection of their own
 * from `nouvelleBase` and meet at a latch, so the disputed calls start together. They report
 * through atomics or through variables written by a single thread, and the verdicts are read after
 * the joins. The final state is read back through the fixture's root connection, which stays with
 * the main thread.
 */
#include "services/vente/ventes_support.h"

#include "services/vente/caisse_encaissement_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

using VentesConcurrenceBd = VentesBd;

// Eight stations sell the same product at once: the guarded decrease lets exactly the
// stock go, never more, and every sale that went through is whole.
TEST_F(VentesConcurrenceBd, HuitPostesVendentLeMemeProduit)
{
    // 8 stations × 20 attempts make 160 sales of one unit against a stock of 100, so 60 must be
    // refused.
    constexpr int postes = 8;
    constexpr int ventesParPoste = 20;
    const int produitId = produit("Populaire", 100);
    const int caisseId = caisse("Caisse partagée");
    // Built once, before the threads start: `ligne` queries through the root connection, which the
    // main thread goes on using to read the stock.
    const LigneVente uneUnite = ligne(produitId, 1, 1000);

    // `enCours` starts at the full count instead of being raised by each thread, otherwise the
    // watching loop could see 0 and end before the first station has started.
    std::atomic<int> reussies = 0, insuffisantes = 0, autres = 0, enCours = postes;
    // Stations open their connection and fill in their sale before arriving here, so slow
    // connections don't spread out the start.
    std::latch depart(postes);
    std::vector<std::thread> fils;
    for (int p = 0; p < postes; ++p) {
        fils.emplace_back([&] {
            auto base = nouvelleBase();
            VenteService service(*base);
            VenteService::DonneesVente v;
            v.caisseId = caisseId;
            v.lignes = {uneUnite};
            v.montantEspeces = 1000;
            v.montantRecu = 1000;
            depart.arrive_and_wait();
            for (int i = 0; i < ventesParPoste; ++i) {
                try {
                    // The try sits inside the loop so that a refusal costs one attempt and not the
                    // station's remaining ones. Nothing may escape the lambda either: an exception
                    // leaving a `std::thread` terminates the whole test program.
                    if (service.saveVente(v)) ++reussies;
                    else ++autres;
                } catch (const StockInsuffisantException&) {
                    ++insuffisantes;
                } catch (...) {
                    ++autres;
                }
            }
            --enCours;
        });
    }
    // Watch the stock while they sell.
    double minimum = 100;
    // A stock that dipped below zero and was then corrected would pass the final check; these
    // readings taken during the sales are there to catch it.
    while (enCours > 0) {
        minimum = std::min(minimum, stock(produitId));
        std::this_thread::yield();
    }
    // The counter at 0 doesn't replace the join: threads may still be closing their connection,
    // and destroying a joinable `std::thread` terminates the program.
    for (std::thread& f : fils) f.join();

    EXPECT_EQ(reussies.load(), 100);
    EXPECT_EQ(insuffisantes.load(), postes * ventesParPoste - 100);
    EXPECT_EQ(autres.load(), 0);
    EXPECT_DOUBLE_EQ(stock(produitId), 0);
    EXPECT_GE(minimum, 0);
    EXPECT_EQ(compter("folios"), 100);
    // Counts the folios that are not whole. Totals alone could hide one folio with two lines
    // beside another with none, so each folio must have exactly one line, one payment of 1000 and
    // one outgoing movement of 1 carrying its own reference.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM folios f WHERE "
                     "(SELECT COUNT(*) FROM folio_lignes l WHERE l.folio_id = f.id) <> 1 "
                     "OR (SELECT COUNT(*) FROM paiements p WHERE p.folio_id = f.id AND p.montant_paye = 1000) <> 1 "
                     "OR (SELECT COUNT(*) FROM mouvements_stock m WHERE m.reference = CONCAT('F#', f.id) "
                     "    AND m.type_mouvement = 'sortie' AND m.quantite = 1) <> 1"),
              0);
    // With one row of each kind per folio established above, totals of 100 also rule out rows
    // attached to no folio.
    EXPECT_EQ(compter("folio_lignes"), 100);
    EXPECT_EQ(compter("paiements"), 100);
    EXPECT_EQ(compter("mouvements_stock"), 100);
}

// Stations selling carts that share products in every order and combination: the rows are
// locked in one order, so no sale waits on another crosswise and none fails.
TEST_F(VentesConcurrenceBd, PaniersCroisesSansInterblocage)
{
    constexpr int postes = 4;
    constexpr int ventesParPoste = 40;
    QList<LigneVente> catalogue;
    // A cart takes at most one unit of each product, so the 160 sales can't come near 1e6: a
    // failure here is not a lack of stock.
    for (const char* nom : {"P1", "P2", "P3", "P4"}) catalogue << ligne(produit(nom, 1e6), 1, 100);
    // Numbers are positions in `catalogue`. Some carts name the same products in opposite orders,
    // such as 1 then 3 in {2, 1, 3} and 3 then 1 in {3, 2, 1, 0}; locking in cart order could then
    // deadlock.
    const QList<QList<int>> paniers{{0, 2}, {1}, {3, 0}, {2, 1, 3}, {3, 2, 1, 0}, {1, 3}};

    std::atomic<int> reussies = 0, autres = 0;
    std::latch depart(postes);
    std::vector<std::thread> fils;
    for (int p = 0; p < postes; ++p) {
        fils.emplace_back([&, p] {
            auto base = nouvelleBase();
            VenteService service(*base);
            depart.arrive_and_wait();
            for (int i = 0; i < ventesParPoste; ++i) {
                VenteService::DonneesVente v;
                // The station number shifts the starting cart, so at the same turn the four
                // stations hold different carts: at i = 4, station 0 sells cart 4 and station 3
                // sells cart 7 % 6 = 1.
                for (const int k : paniers[(p + i) % paniers.size()]) v.lignes << catalogue[k];
                v.montantRecu = EcritureFolio::totalBrut(v.lignes); // paid in cash
                try {
                    if (service.saveVente(v)) ++reussies;
                    else ++autres;
                } catch (...) {
                    ++autres;
                }
            }
        });
    }
    for (std::thread& f : fils) f.join();
    EXPECT_EQ(reussies.load(), postes * ventesParPoste);
    EXPECT_EQ(autres.load(), 0);
    double vendu = 0;
    // The stock lost over the four products must equal the journal's outgoing total. The 160 carts
    // hold 376 units; the fixture empties the journal before each test, so nothing else is in the
    // sum.
    for (const LigneVente& l : catalogue) vendu += 1e6 - stock(l.produit.id);
    EXPECT_DOUBLE_EQ(vendu, nombre("SELECT SUM(quantite) FROM mouvements_stock WHERE type_mouvement = 'sortie'"));
}

// Two cash desks collect the same folio at the same moment: one collects it, the other
// gets none, and the money is recorded once.
TEST_F(VentesConcurrenceBd, DeuxCaissesEncaissentLaMemeVente)
{
    constexpr int essais = 10;
    const int produitId = produit("Alpha", 1000);
    const int cli = client("Awa", 0);
    const int caisses[2] = {caisse("Caisse 1"), caisse("Caisse 2")};
    const int posteId = poste("Poste 1");
    VentePosteService postes(*db);

    // Declared before the services built on them, hence destroyed after them.
    std::unique_ptr<DatabaseServiceTest> bases[2] = {nouvelleBase(), nouvelleBase()};
    CaisseEncaissementService services[2] = {CaisseEncaissementService(*bases[0]),
                                             CaisseEncaissementService(*bases[1])};
    int gagnants[2] = {0, 0};
    for (int essai = 0; essai < essais; ++essai) {
        VentePosteService::DonneesVenteEnAttente envoi;
        envoi.lignes = {ligne(produitId, 1, 5000)};
        envoi.posteId = posteId;
        envoi.clientId = cli;
        const std::optional<int> folio = postes.creerVenteEnAttente(envoi);
        // Checked before any thread exists: a fatal assertion returns from the test, which must
        // not happen while a thread is still joinable.
        ASSERT_TRUE(folio.has_value());

        // Each thread writes only its own element and the main thread reads after the joins, so no
        // lock is needed.
        std::optional<int> resultats[2];
        std::latch depart(2);
        std::vector<std::thread> fils;
        for (int k = 0; k < 2; ++k) {
            fils.emplace_back([&, k] {
                CaisseEncaissementService::DonneesEncaissement e;
                e.caisseId = caisses[k];
                e.folioId = *folio;
                e.modeEcran = QStringLiteral("credit");
                e.montantEspeces = 2000;
                e.montantRecu = 2000;
                depart.arrive_and_wait();
                // The losing desk is expected to return an empty optional; an exception would
                // leave the thread and end the program.
                resultats[k] = services[k].encaisser(e);
            });
        }
        for (std::thread& f : fils) f.join();

        SCOPED_TRACE(essai);
        // Two booleans that differ mean exactly one winner; both or neither fails. It is fatal
        // because the next line deduces the winner from it.
        ASSERT_NE(resultats[0].has_value(), resultats[1].has_value());
        const int gagnant = resultats[0] ? 0 : 1;
        ++gagnants[gagnant];
        EXPECT_EQ(resultats[gagnant], folio);
        // The desk on the folio must be the winner's, which shows that the loser didn't overwrite
        // it.
        EXPECT_EQ(lignes("SELECT statut, caisse_id FROM folios WHERE id = :id", {{"id", *folio}}),
                  QStringList{QStringLiteral("ferme|%1").arg(caisses[gagnant])});
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :id", {{"id", *folio}}), 1);
    }
    EXPECT_DOUBLE_EQ(solde(cli), essais * 3000.0); // 5 000 due, 2 000 paid, once per folio
    // Which desk wins depends on scheduling, so the split is logged and not asserted.
    qInfo() << "encaissements gagnés par chaque caisse :" << gagnants[0] << gagnants[1];
}

// A seller resends a corrected folio while a desk cancels it: whichever comes first, the
// folio ends cancelled, the stock is back where it started, and the journal adds up to it.
TEST_F(VentesConcurrenceBd, RenvoiEtAnnulationSimultanes)
{
    constexpr int essais = 10;
    const int produitId = produit("Alpha", 100);
    const int posteId = poste("Poste 1");
    std::unique_ptr<DatabaseServiceTest> bases[2] = {nouvelleBase(), nouvelleBase()};
    // Shared by the main thread and thread `a`, but never at once: the main thread uses it only
    // before the start and after the joins.
    VentePosteService vendeur(*bases[0]);
    CaisseEncaissementService caisseService(*bases[1]);

    int renvoisReussis = 0;
    for (int essai = 0; essai < essais; ++essai) {
        SCOPED_TRACE(essai);
        VentePosteService::DonneesVenteEnAttente envoi;
        envoi.lignes = {ligne(produitId, 2, 100)};
        envoi.posteId = posteId;
        const int folio = *vendeur.creerVenteEnAttente(envoi);
        ASSERT_TRUE(vendeur.reprendreVente(folio));

        std::optional<int> renvoye;
        bool annule = false;
        std::latch depart(2);
        std::thread a([&] {
            VentePosteService::DonneesRenvoi r;
            r.folioId = folio;
            // The quantity goes from 2 to 3 so that a mix-up shows: putting back 2 after 3 had
            // gone out would leave 99.
            r.lignes = {ligne(produitId, 3, 100)};
            depart.arrive_and_wait();
            renvoye = vendeur.modifierEtRenvoyer(r);
        });
        std::thread b([&] {
            depart.arrive_and_wait();
            annule = caisseService.annuler(folio);
        });
        a.join();
        b.join();

        EXPECT_TRUE(annule); // a resent folio is pending again, and still cancellable
        // Depending on the order, the resend succeeds or comes back empty; both are accepted.
        if (renvoye) ++renvoisReussis;
        EXPECT_EQ(statut(folio), "annule");
        EXPECT_DOUBLE_EQ(stock(produitId), 100);
        // Movements accumulate over the rounds, so the sum covers all of them so far. COALESCE
        // matters for an empty journal: `nombre` turns NULL into NaN, which equals nothing.
        EXPECT_DOUBLE_EQ(100 + nombre("SELECT COALESCE(SUM(CASE type_mouvement WHEN 'entree' THEN quantite "
                                      "ELSE -quantite END), 0) FROM mouvements_stock"),
                         stock(produitId));
    }
    qInfo() << "renvois passés avant l'annulation :" << renvoisReussis << "sur" << essais;
}

} // namespace
