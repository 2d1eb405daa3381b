/*
 * Races two stations against each other on the same order or supplier and checks that the
 * operation takes effect once. Each test prepares its data through the fixture's own services,
 * hands two lambdas to enMemeTemps, then reads counters and database state after both threads have
 * ended. Rounds build on the same product and supplier, so expected values either accumulate or
 * must return to their starting point. The inherited teardown then compares supplier balances with
 * their entries.
 */
#include "services/stock/commandes_support.h"

#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {

using Reception = StockService::LigneReception;

class CommandesConcurrenceBd : public CommandesBd {
protected:
    // Runs each action on a station of its own (its own connection), all released at once.
    static void enMemeTemps(const std::vector<std::function<void(StockService&, FournisseurService&)>>& actions);
};

void CommandesConcurrenceBd::enMemeTemps(const std::vector<std::function<void(StockService&, FournisseurService&)>>& actions)
{
    // One slot per action: the count must equal the number of threads, or the waiting ones would
    // never be released.
    std::latch depart(std::ptrdiff_t(actions.size()));
    std::vector<std::thread> fils;
    for (const auto& action : actions) {
        fils.emplace_back([&] {
            auto base = nouvelleBase();
            StockService stock(*base);
            FournisseurService fournisseurs(*base);
            // Waits only once the connection and services exist, so slow connection setup does not
            // spread out the starts.
            depart.arrive_and_wait();
            action(stock, fournisseurs);
        });
    }
    // The threads hold references to the latch, the actions and the callers' counters, so they
    // must end before this returns.
    for (std::thread& f : fils) f.join();
}

// Even, so the tests that switch on t % 2 run each variant three times.
constexpr int tours = 6;

// Two stations receive one order: one reception, the other false; stock and debt once.
TEST_F(CommandesConcurrenceBd, DeuxReceptionsDUneCommande)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière");
    for (int t = 0; t < tours; ++t) {
        const std::optional<int> id = service->saveAppro(gerant, f, {ligne(a, 5)}, QString());
        ASSERT_TRUE(id);
        const int ligneId = lignesCommande(*id).first();
        std::atomic<int> recues = 0;
        auto recevoir = [&](StockService& s, FournisseurService&) {
            if (s.recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"), {Reception{ligneId, 5, 100, {}}}, t % 2 == 1)
                    .success)
                ++recues;
        };
        // Both copies of the lambda refer to the same atomic counter.
        enMemeTemps({recevoir, recevoir});
        EXPECT_EQ(recues, 1);
        EXPECT_EQ(dette(*id), 500);
    }
    // Summed over both places, so the total is 30 wherever each round's 5 units went.
    EXPECT_EQ(boutique(a) + magasin(a), 5 * tours);
    EXPECT_EQ(solde(f), 500 * tours);
}

// Two stations cancel one received order, or one cancels while the other modifies it: the
// order is reversed once, and stock and balance end where they started.
TEST_F(CommandesConcurrenceBd, AnnulationsEtModificationSimultanees)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 10);
    for (int t = 0; t < tours; ++t) {
        const bool avecModification = t % 2 == 1;
        const std::optional<int> id = service->enregistrerCommandeDirecte(
            gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 8, 400)}, QStringLiteral("cash"), 1000, QString(), false, QString());
        ASSERT_TRUE(id);
        std::atomic<int> annulees = 0, modifiees = 0;
        auto annuler = [&](StockService& s, FournisseurService&) {
            if (s.annulerCommandeRecue(gerant, *id)) ++annulees;
        };
        // May succeed or be refused depending on which thread gets there first, so only the
        // cancellation count is checked.
        auto modifier = [&](StockService& s, FournisseurService&) {
            if (s.modifierCommandeRecue(gerant, *id, {ligne(a, 3, 500)})) ++modifiees;
        };
        if (avecModification) enMemeTemps({annuler, modifier});
        else enMemeTemps({annuler, annuler});
        EXPECT_EQ(annulees, 1);
        EXPECT_EQ(statut(*id), QStringLiteral("annule"));
        EXPECT_EQ(boutique(a), 10);
        EXPECT_EQ(solde(f), 0);
        EXPECT_EQ(dette(*id), 0);
        // The order was entered at 400, so 400 here would mean its price outlived the
        // cancellation.
        EXPECT_EQ(prixAchat(a), 500); // the product's price before the order
    }
}

// Two payments that together exceed the debt: one is refused.
TEST_F(CommandesConcurrenceBd, PaiementsQuiDepassentEnsembleLaDette)
{
    const int f = fournisseur("Brasserie");
    for (int t = 0; t < tours; ++t) {
        ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Facture"), QStringLiteral("debit"), 1000));
        std::atomic<int> acceptes = 0;
        auto payer = [&](StockService&, FournisseurService& s) {
            if (s.saveTransaction(gerant, f, QStringLiteral("Versement"), QStringLiteral("paiement"), 700)) ++acceptes;
        };
        enMemeTemps({payer, payer});
        // 700 fits within 1000 but 1400 does not; accepting both would leave -400 instead of 300.
        EXPECT_EQ(acceptes, 1);
        EXPECT_EQ(solde(f), 300);
        // Clears the remaining 300 so the next round's debit again brings the balance to exactly
        // 1000.
        ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Solde"), QStringLiteral("paiement"), 300));
    }
}

} // namespace
