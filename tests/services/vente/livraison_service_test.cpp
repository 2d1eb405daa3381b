/*
 * Checks how deliveries are computed, listed and recorded, starting from folios whose lines hold
 * an ordered and an already delivered quantity. What remains on each line drives the rest: it
 * feeds the reservations and the undelivered lists, caps what a delivery may take, and decides
 * when the folio becomes delivered. The first test works on plain values. The others insert folios
 * through the fixture, call LivraisonService, then compare its answers or the stored rows.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/vente/livraison_service.h"

#include <cmath>
#include <limits>

namespace {

using LivraisonBd = VentesIIBd;

TEST(LigneLivraison, ResteEtCompletude)
{
    // The last two values are ordered and delivered: 6 - 2 leaves 4.
    EXPECT_DOUBLE_EQ((LigneLivraison{1, "x", 6, 2}.reste()), 4);
    EXPECT_FALSE((LigneLivraison{1, "x", 6, 2}.estComplete()));
    // The columns keep four decimals: 0.0005 is still to deliver, a double's dust is not.
    EXPECT_FALSE((LigneLivraison{1, "x", 6, 5.9995}.estComplete()));
    // The remainder here is about 1e-12, far below the fourth decimal, so the line counts as
    // complete even though the two doubles differ.
    EXPECT_TRUE((LigneLivraison{1, "x", 1.3333, 1.3333 - 1e-12}.estComplete()));
    // Delivered beyond the order, 8 of 6: the remainder stops at 0 and does not become -2, which
    // would reduce the sums made over several lines.
    EXPECT_DOUBLE_EQ((LigneLivraison{1, "x", 6, 8}.reste()), 0);
}

TEST_F(LivraisonBd, ReservationsEtListesDesVentesNonLivrees)
{
    const int eau = produit("Eau", 10);
    const int jus = produit("Jus", 10);
    const int aff = inserer("INSERT INTO clients_affinite (nom) VALUES ('Affinité Moussa')", {});
    const int ferme = folio({{"created_at", "2026-03-08 10:00:00"}, {"statut", "ferme"},
                             {"statut_livraison", "non_livre"}, {"montant_total", 5000},
                             {"client_nom_cache", "Nom tapé"}});
    // Leaves 4 of Eau to deliver, while the Jus line below is complete and must drop out of the
    // reservations and counts.
    ligneFolio(ferme, eau, 6, 2);
    ligneFolio(ferme, jus, 1, 1);
    const int attente = folio({{"created_at", "2026-03-10 09:00:00"}, {"statut", "en_attente"},
                               {"statut_livraison", "non_livre"}, {"client_affinite_id", aff}});
    ligneFolio(attente, eau, 1.5, 0);
    // A line without a product has no stock to reserve, so it is absent from the reservations, yet
    // it is still owed and appears in the lists under its description.
    ligneFolio(attente, std::nullopt, 2, 0, 100, "Sans produit");
    const int annule = folio({{"created_at", "2026-03-10 09:00:00"}, {"statut", "annule"},
                              {"statut_livraison", "non_livre"}});
    // The 100 units here and on the next folio are decoys: counting a cancelled sale, or one not
    // marked `non_livre`, would push the Eau total far above 5.5.
    ligneFolio(annule, eau, 100, 0);
    const int livre = folio({{"created_at", "2026-03-10 09:00:00"}, {"statut", "ferme"}});
    ligneFolio(livre, eau, 100, 0);
    // Marked undelivered but without lines: nothing remains on it, so it must not be listed.
    folio({{"created_at", "2026-03-10 09:00:00"}, {"statut", "ferme"}, {"statut_livraison", "non_livre"}});

    LivraisonService service(*db);
    const QMap<int, double> reservations = service.getReservations();
    // Jus is missing altogether instead of being present with 0.
    EXPECT_EQ(reservations.keys(), QList<int>{eau});
    // 4 left on the closed folio plus 1.5 on the pending one: both statuses reserve stock.
    EXPECT_DOUBLE_EQ(reservations.value(eau), 5.5);

    const QDate fin(2026, 3, 10);
    const QList<VenteNonLivree> ventes = service.getVentesNonLivrees(fin);
    ASSERT_EQ(ventes.size(), 2);
    // The most recent sale comes first, 10 March before 8 March.
    EXPECT_EQ(ventes[0].folioId, attente);
    EXPECT_EQ(ventes[0].clientNom, "Affinité Moussa");
    // Counts lines still open, not units: 1.5 and 2 remaining make 2 lines.
    EXPECT_EQ(ventes[0].nbRestantes, 2);
    EXPECT_EQ(ventes[1].folioId, ferme);
    EXPECT_EQ(ventes[1].nbRestantes, 1);
    EXPECT_DOUBLE_EQ(ventes[1].total, 5000);
    // The second date is the lower bound: from 9 March, the sale of the 8th drops out.
    EXPECT_EQ(service.getVentesNonLivrees(fin, QDate(2026, 3, 9)).size(), 1);
    EXPECT_TRUE(service.getVentesNonLivrees(QDate(2026, 3, 7)).isEmpty());
    // The search ignores the surrounding spaces and looks in the client name typed on the folio.
    const QList<VenteNonLivree> cherche = service.getVentesNonLivrees(fin, std::nullopt, QStringLiteral(" tapé "));
    ASSERT_EQ(cherche.size(), 1);
    EXPECT_EQ(cherche[0].folioId, ferme);

    const QList<ProduitNonLivre> produits = service.getProduitsNonLivresAgreges({}, QDate(2026, 3, 1), fin);
    ASSERT_EQ(produits.size(), 2);
    EXPECT_EQ(produits[0].nom, "ESSAI VENTE Eau");
    // Products are summed across folios, again 4 + 1.5.
    EXPECT_DOUBLE_EQ(produits[0].reste, 5.5);
    EXPECT_EQ(produits[1].nom, "Sans produit");
    EXPECT_DOUBLE_EQ(produits[1].reste, 2);
    // The search goes by client, in any letter case, and keeps both products because Moussa's
    // folio holds an Eau line and the line without a product.
    EXPECT_EQ(service.getProduitsNonLivresAgreges("moussa", QDate(2026, 3, 1), fin).size(), 2);
    EXPECT_TRUE(service.getProduitsNonLivresAgreges({}, QDate(2026, 3, 11), QDate(2026, 3, 12)).isEmpty());

    const QList<LigneLivraison> lignesFolio = service.getLignes(ferme);
    // Unlike the lists above, the lines of one folio include those already complete.
    ASSERT_EQ(lignesFolio.size(), 2);
    EXPECT_EQ(lignesFolio[0].produitNom, "ESSAI VENTE Eau");
    EXPECT_DOUBLE_EQ(lignesFolio[0].reste(), 4);
    EXPECT_TRUE(lignesFolio[1].estComplete());
}

TEST_F(LivraisonBd, UneLivraisonSortLeStockEtTermineLaVente)
{
    // Stock of 3 against 4 owed, so that the delivery takes it below zero.
    const int eau = produit("Eau", 3);
    const int agent = utilisateur("livreur", "Sawadogo");
    const int f = folio({{"statut", "ferme"}, {"statut_livraison", "non_livre"}});
    const int l1 = ligneFolio(f, eau, 6, 2);
    const int l2 = ligneFolio(f, std::nullopt, 2, 0, 100, "Sans produit");

    LivraisonService service(*db);
    // 5 asked where 4 are owed: 4 leave, and the stock may go below 0.
    ASSERT_TRUE(service.livrer("Ali Sawadogo", agent, f, {{l1, 5}, {l2, 2}, {999999, 1}}, {}));
    // The cast drops the column's trailing zeros, so the text reads 6 and not 6.0000.
    EXPECT_EQ(lignes("SELECT id, CAST(qte_livree AS DOUBLE) FROM folio_lignes ORDER BY id"),
              (QStringList{QStringLiteral("%1|6").arg(l1), QStringLiteral("%1|2").arg(l2)}));
    // The delivery line stores the 4 that really left, not the 5 asked for. The unknown line
    // leaves no trace.
    EXPECT_EQ(lignes("SELECT l.folio_id, l.cree_par, l.agent_texte, ll.folio_ligne_id, CAST(ll.quantite AS DOUBLE) "
                     "FROM livraisons l JOIN livraison_lignes ll ON ll.livraison_id = l.id ORDER BY ll.id"),
              (QStringList{QStringLiteral("%1|%2|Ali Sawadogo|%3|4").arg(f).arg(agent).arg(l1),
                           QStringLiteral("%1|%2|Ali Sawadogo|%3|2").arg(f).arg(agent).arg(l2)}));
    EXPECT_DOUBLE_EQ(stock(eau), -1);
    // A single movement: the line without a product is delivered but touches no stock.
    EXPECT_EQ(mouvements(), QStringList{QStringLiteral("%1|sortie|4|Livraison différée|F#%2").arg(eau).arg(f)});
    // No line has anything left, which moves the folio to delivered.
    EXPECT_EQ(valeur("SELECT statut_livraison FROM folios WHERE id = :id", {{"id", f}}), "livre");

    // The history: the user's name, else the stored agent text once the user is gone.
    const QList<LivraisonHistorique> historique =
        service.getHistorique({}, QDate::currentDate(), QDate::currentDate());
    ASSERT_EQ(historique.size(), 1);
    EXPECT_EQ(historique[0].folioId, f);
    EXPECT_EQ(historique[0].agentNom, "Sawadogo");
    EXPECT_EQ(historique[0].nbLignes, 2);
    // The folio names no client, so the history shows this default label, and the search for
    // "passage" further down finds it.
    EXPECT_EQ(historique[0].clientNom, "Client de passage");
    sql("DELETE FROM utilisateurs WHERE id = :id", {{"id", agent}});
    EXPECT_EQ(service.getHistorique("passage", QDate::currentDate(), QDate::currentDate())[0].agentNom, "Ali Sawadogo");
    const QList<LivraisonHistoriqueLigne> detail = service.getHistoriqueLignes(historique[0].id);
    ASSERT_EQ(detail.size(), 2);
    EXPECT_EQ(detail[0].produitNom, "ESSAI VENTE Eau");
    EXPECT_DOUBLE_EQ(detail[0].quantite, 4);
    EXPECT_EQ(detail[1].produitNom, "Sans produit");
}

// Separates two outcomes that both leave the tables untouched: true when there is simply nothing
// to deliver, false when the request is refused.
TEST_F(LivraisonBd, LivraisonsQuiNEcriventRien)
{
    const int eau = produit("Eau", 10);
    const int f = folio({{"statut", "ferme"}, {"statut_livraison", "non_livre"}});
    const int l = ligneFolio(f, eau, 6, 0);
    const int annule = folio({{"statut", "annule"}, {"statut_livraison", "non_livre"}});
    const int la = ligneFolio(annule, eau, 6, 0);
    LivraisonService service(*db);

    EXPECT_TRUE(service.livrer("A", std::nullopt, f, {{l, 0}, {l, -1}}, {}));
    EXPECT_TRUE(service.livrer("A", std::nullopt, f, {{l, 0.00004}}, {})); // 0 at the column's scale
    EXPECT_EQ(compter("livraisons"), 0);
    // Every ordered comparison with NaN is false, so a test such as `q <= 0` would let it through.
    // It and infinity are refused outright, not treated as zero.
    EXPECT_FALSE(service.livrer("A", std::nullopt, f, {{l, std::numeric_limits<double>::quiet_NaN()}}, {}));
    EXPECT_FALSE(service.livrer("A", std::nullopt, f, {{l, std::numeric_limits<double>::infinity()}}, {}));
    // The line still has 6 to deliver, so the refusal comes from the folio being cancelled. The
    // next call is refused because its folio doesn't exist.
    EXPECT_FALSE(service.livrer("A", std::nullopt, annule, {{la, 2}}, {}));
    EXPECT_FALSE(service.livrer("A", std::nullopt, 999999, {{l, 2}}, {}));
    EXPECT_EQ(compter("livraisons"), 0);

    // A line of another folio is not delivered through this one.
    EXPECT_TRUE(service.livrer("A", std::nullopt, f, {{la, 2}}, {}));
    EXPECT_DOUBLE_EQ(nombre("SELECT qte_livree FROM folio_lignes WHERE id = :id", {{"id", la}}), 0);
    EXPECT_EQ(compter("livraison_lignes"), 0);
    EXPECT_EQ(compter("livraisons"), 0); // no empty delivery
    EXPECT_EQ(compter("jetons_operation"), 0);
    // Stock, movements and folio status are checked after all the calls together, so a partial
    // write by one of them would show here.
    EXPECT_DOUBLE_EQ(stock(eau), 10);
    EXPECT_EQ(compter("mouvements_stock"), 0);
    EXPECT_EQ(valeur("SELECT statut_livraison FROM folios WHERE id = :id", {{"id", f}}), "non_livre");
}

} // namespace
