/*
 * Exercises the saving of product returns against a database: goods go back into stock, each line
 * gets a row and a stock movement, and a refund on account lowers the client's balance. The tests
 * seed products, clients and a cash desk through the base fixture, call the service, then read the
 * tables back with SQL. A refusal shows either as a false result or as an exception, and in both
 * cases the tables must stay as they were.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/vente/retour_produit_service.h"

#include <limits>

namespace {

class RetourProduitBd : public VentesIIBd {
protected:
    LigneRetour retour(int produitId, double quantite, double prix)
    {
        LigneRetour l;
        l.produit.id = produitId;
        l.quantite = quantite;
        l.prixUnitaire = prix;
        return l;
    }
    // The 250 ms are there to be dropped: created_at reads back as 09:15:30.
    const QDateTime moment{QDate(2026, 3, 10), QTime(9, 15, 30, 250)};
};

TEST_F(RetourProduitBd, RetourAuCompteOuEnEspeces)
{
    struct Cas {
        const char* nom;
        QString mode;
        bool avecClient;
        double prix;
        double variationSolde;
    };
    // Two beers at 500 and one water at twice that price make 1000 each, so a refund on account
    // moves the balance by −2000. A cash refund leaves the balance alone even when a client is
    // named.
    const QList<Cas> cas{
        {"au compte", "compte", true, 500, -2000},
        {"en espèces", "especes", true, 500, 0},
        {"au compte à prix nul", "compte", true, 0, 0},
    };
    const int caisseId = caisse("Caisse 1");
    RetourProduitService service(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Both tables are emptied between cases because the checks below compare their whole
        // contents.
        sql("DELETE FROM retour_produit");
        sql("DELETE FROM mouvements_stock");
        const int biere = produit(QStringLiteral("Bière ") + QLatin1String(c.nom), 10);
        const int eau = produit(QStringLiteral("Eau ") + QLatin1String(c.nom), 5);
        const int cli = client(QLatin1String(c.nom), 3000);
        const std::optional<int> clientId = c.avecClient ? std::optional(cli) : std::nullopt;
        ASSERT_TRUE(service.saveRetour(caisseId, clientId, moment,
                                       {retour(biere, 2, c.prix), retour(eau, 1, c.prix * 2)}, c.mode, "  abîmé  "));
        const QStringList rows = lignes("SELECT id, client_id, boisson_id, CAST(quantite AS DOUBLE), montant, "
                                        "mode_remboursement, notes, caisse_id, created_at FROM retour_produit ORDER BY id");
        ASSERT_EQ(rows.size(), 2);
        const QString client = c.avecClient ? QString::number(cli) : QStringLiteral("∅");
        const QString montant = c.prix > 0 ? QStringLiteral("1000.00") : QStringLiteral("0.00");
        const QStringList r0 = rows[0].split(QLatin1Char('|')), r1 = rows[1].split(QLatin1Char('|'));
        // The generated id is left out of the comparison but stays in r0[0], since the stock
        // movement refers to it as RET-id. The notes come back trimmed.
        EXPECT_EQ(r0.mid(1).join(QLatin1Char('|')),
                  QStringLiteral("%1|%2|2|%3|%4|abîmé|%5|2026-03-10 09:15:30")
                      .arg(client).arg(biere).arg(montant, c.mode).arg(caisseId));
        EXPECT_EQ(r1.mid(1, 4).join(QLatin1Char('|')), QStringLiteral("%1|%2|1|%3").arg(client).arg(eau).arg(montant));
        EXPECT_DOUBLE_EQ(stock(biere), 12);
        EXPECT_DOUBLE_EQ(stock(eau), 6);
        EXPECT_EQ(mouvements(), (QStringList{QStringLiteral("%1|entree|2|Retour client|RET-%2").arg(biere).arg(r0[0]),
                                             QStringLiteral("%1|entree|1|Retour client|RET-%2").arg(eau).arg(r1[0])}));
        EXPECT_DOUBLE_EQ(solde(cli), 3000 + c.variationSolde);
    }

    // On account without a client, the refund would go to nobody: refused, nothing written.
    sql("DELETE FROM retour_produit");
    const int biere = produit("Bière sans client", 10);
    EXPECT_THROW(service.saveRetour(caisseId, std::nullopt, moment, {retour(biere, 2, 500)}, "compte", ""), ErreurBd);
    EXPECT_EQ(compter("retour_produit"), 0);
    EXPECT_DOUBLE_EQ(stock(biere), 10);
}

// Lines whose amount has more decimals than the column keeps: each row stores its amount at
// the centime and a refund on account lowers the balance by the sum of those rows, so the
// balance and the rows agree to the centime.
TEST_F(RetourProduitBd, RetourAuCompteEgalAuxLignesStockees)
{
    struct Cas {
        const char* nom;
        QList<QPair<double, double>> lignes; // quantity, unit price
        QStringList montants;               // retour_produit.montant, by row
        const char* total;
    };
    // Quantity is rounded to four decimals and price to two before they are multiplied: 0.125
    // becomes 0.13, so two make 0.26 and not 0.25, and 1.23456 becomes 1.2346, giving 1234.60. In
    // the first case each line is 333.6333, stored as 333.63, and three rows make 1000.89; adding
    // the unrounded amounts first would give 1000.90 and leave the balance one centime away from
    // the rows.
    const QList<Cas> cas{
        {"trois tiers", {{0.3333, 1001}, {0.3333, 1001}, {0.3333, 1001}}, {"333.63", "333.63", "333.63"}, "1000.89"},
        {"prix à trois décimales", {{1, 100.005}, {2, 0.125}}, {"100.01", "0.26"}, "100.27"},
        {"quantité à cinq décimales", {{1.23456, 1000}}, {"1234.60"}, "1234.60"},
    };
    const int caisseId = caisse("Caisse 1");
    RetourProduitService service(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        sql("DELETE FROM retour_produit");
        const int cli = client(QLatin1String(c.nom), 5000);
        QList<LigneRetour> panier;
        // A product of its own for each line, named with the index; rows are later read by id, so
        // they must come out in basket order.
        for (qsizetype i = 0; i < c.lignes.size(); ++i)
            panier.append(retour(produit(QStringLiteral("%1 %2").arg(QLatin1String(c.nom)).arg(i), 10),
                                 c.lignes[i].first, c.lignes[i].second));
        ASSERT_TRUE(service.saveRetour(caisseId, cli, moment, panier, "compte", ""));
        EXPECT_EQ(lignes("SELECT montant FROM retour_produit ORDER BY id"), c.montants);
        // The subtraction is left to the database and read back as text, so no floating-point
        // tolerance can hide a gap of one centime. c.solde is in the GROUP BY because it is
        // selected outside an aggregate.
        EXPECT_EQ(lignes("SELECT SUM(r.montant), (5000 - c.solde) - SUM(r.montant) FROM retour_produit r "
                         "JOIN clients c ON c.id = r.client_id WHERE c.id = :id GROUP BY c.id, c.solde",
                         {{"id", cli}}),
                  QStringList{QStringLiteral("%1|0.00").arg(QLatin1String(c.total))});
    }
}

TEST_F(RetourProduitBd, RetoursRefusesSansRienEcrire)
{
    const int biere = produit("Bière", 10);
    const int cli = client("Awa", 0);
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo");
    RetourProduitService service(*db);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_FALSE(service.saveRetour(caisseId, cli, moment, {}, "compte", ""));
    // The first basket opens with a valid line, which must not be written when the second is
    // refused. 0.00004 is positive but rounds to 0 at four decimals, so it is refused like a zero
    // quantity.
    const QList<QList<LigneRetour>> paniers{
        {retour(biere, 1, 500), retour(biere, 0, 500)},
        {retour(biere, -2, 500)},
        {retour(biere, 0.00004, 500)},
        {retour(biere, 1, -500)},
        {retour(biere, nan, 500)},
        {retour(biere, 1, std::numeric_limits<double>::infinity())},
    };
    for (const QList<LigneRetour>& panier : paniers) EXPECT_FALSE(service.saveRetour(caisseId, cli, moment, panier, "compte", ""));
    // A failure after the lines are written (the account of a client that does not exist)
    // leaves nothing of them.
    EXPECT_FALSE(service.saveRetour(caisseId, 999999, moment, {retour(biere, 1, 500)}, "compte", ""));

    // Locked only now, so that the refusals above owe nothing to the lock. The basket is valid
    // this time, and the refusal is an exception rather than a false result.
    verrouillerCaisse(caisseId, gerant);
    EXPECT_THROW(service.saveRetour(caisseId, cli, moment, {retour(biere, 1, 500)}, "especes", ""),
                 CaisseVerrouilleeException);
    // Nothing is cleared after the first call, so these checks cover all the refusals above
    // together.
    EXPECT_EQ(compter("retour_produit"), 0);
    EXPECT_EQ(compter("mouvements_stock"), 0);
    EXPECT_DOUBLE_EQ(stock(biere), 10);
    EXPECT_DOUBLE_EQ(solde(cli), 0);

    // No cash desk: no lock to look at, caisse_id NULL; blank notes stored empty.
    EXPECT_TRUE(service.saveRetour(std::nullopt, std::nullopt, moment, {retour(biere, 1, 500)}, "especes", "   "));
    // A single row in the result also shows that none of the refused returns left one behind.
    EXPECT_EQ(lignes("SELECT caisse_id, notes FROM retour_produit"), QStringList{"∅|"});
}

TEST_F(RetourProduitBd, ProduitsEtClientsProposes)
{
    const int actif = produit("Actif", 1);
    const int inactif = produit("Inactif", 1);
    sql("UPDATE tarifs SET actif = 0 WHERE id = :id", {{"id", inactif}});
    const int cli = client("Awa", 250);
    const int ferme = client("Fermé");
    sql("UPDATE clients SET actif = 0 WHERE id = :id", {{"id", ferme}});
    RetourProduitService service(*db);
    QList<int> produits, clients;
    for (const StockProduit& p : service.getProduits()) produits << p.id;
    for (const Client& c : service.getClients()) clients << c.id;
    // Membership is tested rather than equality, so other rows in the tables do not matter.
    EXPECT_TRUE(produits.contains(actif));
    EXPECT_FALSE(produits.contains(inactif));
    EXPECT_TRUE(clients.contains(cli));
    EXPECT_FALSE(clients.contains(ferme));
}

} // namespace
