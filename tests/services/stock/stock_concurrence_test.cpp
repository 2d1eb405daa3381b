#include "services/stock/stock_support.h"

#include "services/vente/vente_service.h"

#include "support/attente.h"

#include <QThread>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

class StockConcurrenceBd : public StockBd {
protected:
    bool attendreRequete(const char* motif)
    {
        return attendreRequeteBloquee([this](const char* sql, const ParametresSql& p) { return nombre(sql, p); },
                                      motif);
    }
};

LigneVente uneUnite(int produitId)
{
    LigneVente l;
    l.produit.id = produitId;
    l.produit.nom = QStringLiteral("article");
    l.quantite = 1;
    l.prixUnitaire = 1000;
    return l;
}

bool vendreUn(VenteService& ventes, int produitId)
{
    VenteService::DonneesVente v;
    v.lignes = {uneUnite(produitId)};
    v.montantEspeces = v.montantRecu = 1000;
    try {
        return ventes.saveVente(v).has_value();
    } catch (const StockInsuffisantException&) {
        return false;
    }
}

// Eight stations withdraw, transfer and sell one product at once: no guarded stock ever
// goes below 0, and the journal accounts for every unit (the ledger check of the fixture).
TEST_F(StockConcurrenceBd, RetraitsTransfertsEtVentesSimultanes)
{
    const int id = produit("Disputé", 40, 30);
    constexpr int postes = 8;
    constexpr int essais = 25;
    std::atomic<int> retraits = 0, transferts = 0, ventes = 0, enCours = postes;
    std::latch depart(postes);
    std::vector<std::thread> fils;
    for (int p = 0; p < postes; ++p) {
        fils.emplace_back([&, p] {
            auto base = nouvelleBase();
            StockService stock(*base);
            VenteService vente(*base);
            depart.arrive_and_wait();
            for (int i = 0; i < essais; ++i) {
                switch (p % 4) {
                case 0: // a quick withdrawal from the shop
                    if (stock.saveMouvement(gerant, QStringLiteral("Cassé"), id, 1)) ++retraits;
                    break;
                case 1: // a withdrawal from the warehouse under a header
                    if (stock.validerRetraitDefectueux(gerant, QStringLiteral("2026-06-01"),
                                                       {StockService::LigneRetrait{true, QStringLiteral("Cassé"), id, 1}}))
                        ++retraits;
                    break;
                case 2: {
                    const auto r = stock.transfererVersBoutique(gerant, QStringLiteral("2026-06-01"),
                                                                {StockService::LigneTransfert{id, 1, std::nullopt}});
                    if (r.success && r.avertissements.isEmpty()) ++transferts;
                    break;
                }
                default:
                    if (vendreUn(vente, id)) ++ventes;
                }
            }
            --enCours;
        });
    }
    double minBoutique = 40, minMagasin = 30;
    while (enCours > 0) {
        minBoutique = std::min(minBoutique, boutique(id));
        minMagasin = std::min(minMagasin, magasin(id));
        std::this_thread::yield();
    }
    for (std::thread& f : fils) f.join();

    EXPECT_GE(minBoutique, 0);
    EXPECT_GE(minMagasin, 0);
    EXPECT_GE(boutique(id), 0);
    EXPECT_GE(magasin(id), 0);
    EXPECT_DOUBLE_EQ(boutique(id) + magasin(id), 70 - retraits - ventes);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE type_mouvement = 'transfert_magasin'"), transferts.load());
    // Every journalled before/after of these writers follows the one before it.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE stock_avant IS NOT NULL AND stock_apres < 0"), 0);
}

// Two stations close the same inventory at once: the gap is applied once.
TEST_F(StockConcurrenceBd, DeuxPostesCloturentLeMemeInventaire)
{
    const int id = produit("Compté", 10, 10);
    const std::optional<int> inv = service->creerInventaire(gerant, QStringLiteral("combine"));
    ASSERT_TRUE(inv);
    const int mag = int(nombre("SELECT id FROM inventaires WHERE origine_stock = 'magasin'"));
    ASSERT_TRUE(service->majLigneInventaire(
        gerant, int(nombre("SELECT id FROM lignes_inventaire WHERE inventaire_id = :i", {{"i", *inv}})), 13));
    ASSERT_TRUE(service->majLigneInventaire(
        gerant, int(nombre("SELECT id FROM lignes_inventaire WHERE inventaire_id = :i", {{"i", mag}})), 8));

    std::atomic<int> reussies = 0;
    std::atomic<int> dejaFaites = 0;
    std::latch depart(2);
    std::vector<std::thread> fils;
    for (const int cible : {*inv, mag}) {
        fils.emplace_back([&, cible] {
            auto base = nouvelleBase();
            StockService stock(*base);
            depart.arrive_and_wait();
            const StockService::Cloture c = stock.cloturerInventaire(gerant, cible);
            if (c == StockService::Cloture::cloturee) ++reussies;
            if (c == StockService::Cloture::dejaCloturee) ++dejaFaites;
        });
    }
    for (std::thread& f : fils) f.join();
    EXPECT_EQ(reussies.load(), 1);
    EXPECT_EQ(dejaFaites.load(), 1); // the other station finds it closed
    EXPECT_EQ(boutique(id), 13);
    EXPECT_EQ(magasin(id), 8);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE type_mouvement = 'inventaire'"), 2);
}

// Two stations start a count of the shop at once: one inventory in progress.
TEST_F(StockConcurrenceBd, DeuxPostesCreentUnInventaire)
{
    produit("Compté", 10);
    std::atomic<int> crees = 0;
    std::latch depart(4);
    std::vector<std::thread> fils;
    for (int p = 0; p < 4; ++p) {
        fils.emplace_back([&, p] {
            auto base = nouvelleBase();
            StockService stock(*base);
            depart.arrive_and_wait();
            if (stock.creerInventaire(gerant, p % 2 ? QStringLiteral("boutique") : QStringLiteral("combine"))) ++crees;
        });
    }
    for (std::thread& f : fils) f.join();
    EXPECT_EQ(crees.load(), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM inventaires WHERE statut = 'en_cours' AND origine_stock = 'boutique'"), 1);
}

// A closing while the counted products sell: every sale keeps its movement and effect, and
// the stock ends at what the sales left plus the gap.
TEST_F(StockConcurrenceBd, CloturePendantLesVentes)
{
    constexpr int produits = 20;
    QList<int> ids;
    for (int i = 0; i < produits; ++i) ids << produit(QStringLiteral("Rayon %1").arg(i), 100);
    const std::optional<int> inv = service->creerInventaire(gerant, QStringLiteral("boutique"));
    ASSERT_TRUE(inv);
    for (const int id : ids)
        ASSERT_EQ(service->majLigneInventaire(
                      gerant, int(nombre("SELECT id FROM lignes_inventaire WHERE inventaire_id = :i AND boisson_id = :p",
                                         {{"i", *inv}, {"p", id}})),
                      97),
                  -3.0);

    std::atomic<bool> fini = false;
    std::atomic<int> vendues = 0;
    std::vector<std::thread> vendeurs;
    for (int p = 0; p < 4; ++p) {
        vendeurs.emplace_back([&, p] {
            auto base = nouvelleBase();
            VenteService vente(*base);
            for (int i = 0; !fini || i < 10; ++i)
                if (vendreUn(vente, ids[(i * 7 + p) % produits])) ++vendues;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool ferme = service->cloturerInventaire(gerant, *inv) == StockService::Cloture::cloturee;
    fini = true;
    for (std::thread& f : vendeurs) f.join();

    ASSERT_TRUE(ferme);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE type_mouvement = 'sortie'"), vendues.load());
    double total = 0;
    for (const int id : ids) total += boutique(id);
    EXPECT_DOUBLE_EQ(total, produits * (100 - 3) - vendues);
    // Each correction moved the stock it found by exactly the gap.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE type_mouvement = 'inventaire' "
                     "AND quantite = 3 AND stock_apres = stock_avant - 3"),
              produits);
}

// A category deleted by one station while another assigns it to a product, in both orders:
// no active product is ever left with a category the list no longer holds.
TEST_F(StockConcurrenceBd, SuppressionDeCategoriePendantUneAffectation)
{
    const QString cible = QStringLiteral("ESSAI STOCK Cible");
    const int produitId = produit("Affecté"); // in a category outside the list
    StockService::ProduitSaisi saisie;
    saisie.id = produitId;
    saisie.nom = QStringLiteral("ESSAI STOCK Affecté");
    saisie.categorie = cible;
    auto idCible = [&] { return int(nombre("SELECT id FROM categories WHERE nom = :n", {{"n", cible}})); };
    auto lancer = [&](auto travail) {
        return std::thread([travail]() mutable {
            auto base = nouvelleBase();
            StockService station(*base);
            travail(station);
        });
    };

    {
        SCOPED_TRACE("the assignment first");
        ASSERT_TRUE(service->addCategorie(cible).ok);
        const int id = idCible();
        // The product's row held by the test: the assignment stops at its write, its
        // category already taken.
        auto verrou = ServeurTest::actuel().connexionRoot();
        verrou->execute("START TRANSACTION");
        verrou->execute("SELECT id FROM tarifs WHERE id = :id FOR UPDATE", {{"id", produitId}});
        std::optional<int> affecte;
        StockService::ResultatSuppression suppression;
        std::thread a = lancer([&](StockService& s) { affecte = s.saveProduit(saisie); });
        EXPECT_TRUE(attendreRequete("UPDATE tarifs SET nom%"));
        std::thread d = lancer([&](StockService& s) { suppression = s.deleteCategorie(id, cible); });
        EXPECT_TRUE(attendreRequete("SELECT nom FROM categories%"));
        verrou->execute("COMMIT");
        a.join();
        d.join();
        EXPECT_EQ(affecte, produitId);
        EXPECT_TRUE(suppression.enUsage);
        EXPECT_FALSE(suppression.ok);
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM categories WHERE nom = :n", {{"n", cible}}), 1);
        // Back to a category outside the list for the second round.
        sql("UPDATE tarifs SET categorie = 'ESSAI STOCK Boissons' WHERE id = :id", {{"id", produitId}});
    }
    {
        SCOPED_TRACE("the deletion first");
        const int id = idCible();
        // A write of another product into the category, uncommitted: the deletion, its row
        // locked, waits at its count until the test takes that write back.
        const int autre = produit("Autre");
        auto ecriture = ServeurTest::actuel().connexionRoot();
        ecriture->execute("START TRANSACTION");
        ecriture->execute("UPDATE tarifs SET categorie = :c WHERE id = :id", {{"c", cible}, {"id", autre}});
        StockService::ResultatSuppression suppression;
        std::optional<int> affecte = 0;
        std::thread d = lancer([&](StockService& s) { suppression = s.deleteCategorie(id, cible); });
        EXPECT_TRUE(attendreRequete("SELECT COUNT(*) AS n FROM tarifs WHERE categorie%"));
        std::thread a = lancer([&](StockService& s) { affecte = s.saveProduit(saisie); });
        EXPECT_TRUE(attendreRequete("SELECT id FROM categories WHERE id%SHARE MODE"));
        ecriture->execute("ROLLBACK");
        d.join();
        a.join();
        EXPECT_TRUE(suppression.ok);
        EXPECT_EQ(affecte, std::nullopt);
        EXPECT_EQ(valeur("SELECT categorie FROM tarifs WHERE id = :id", {{"id", produitId}}),
                  QStringLiteral("ESSAI STOCK Boissons"));
    }
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs t WHERE t.nom LIKE 'ESSAI STOCK %' AND t.actif = 1 "
                     "AND t.categorie = :n AND NOT EXISTS (SELECT 1 FROM categories c WHERE c.nom = t.categorie)",
                     {{"n", cible}}),
              0);
}

} // namespace
