#include "services/stock/commandes_support.h"

#include "services/base/jeton_operation.h"

namespace {

using CommandesFournisseurBd = CommandesBd;
using Ligne = StockService::LigneCommande;
using Reception = StockService::LigneReception;

// A direct order of 10 × 500 and 4 × 1 250 to the shop: one received order of 10 000, its
// lines received in full, stock up, prices set, two entries, one debit; 4 000 paid in cash
// leaves 6 000 owed.
TEST_F(CommandesFournisseurBd, CommandeDirecteAvecPaiementPartiel)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 5);
    const int b = produit("Vin", 0);
    const std::optional<int> id = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 10, 500), ligne(b, 4, 1250)}, QStringLiteral("cash"), 4000,
        QString(), false, QString());
    ASSERT_TRUE(id);
    EXPECT_EQ(lignes("SELECT statut, CAST(montant_total AS DOUBLE), date_livraison, cree_par FROM approvisionnements "
                     "WHERE id = :id", {{"id", *id}}),
              QStringList{QStringLiteral("recu|10000|2026-03-02|%1").arg(adminId)});
    EXPECT_EQ(lignes("SELECT CAST(quantite AS DOUBLE), CAST(qte_recue AS DOUBLE), CAST(montant AS DOUBLE), "
                     "CAST(pa_precedent AS DOUBLE) FROM lignes_approvisionnement WHERE appro_id = :id ORDER BY id",
                     {{"id", *id}}),
              (QStringList{"10|10|5000|500", "4|4|5000|500"}));
    EXPECT_EQ(boutique(a), 15);
    EXPECT_EQ(boutique(b), 4);
    EXPECT_EQ(prixAchat(a), 500);
    EXPECT_EQ(prixAchat(b), 1250);
    const QString ref = QStringLiteral("APPRO-%1").arg(*id);
    EXPECT_EQ(journal(a), QStringList{QStringLiteral("entree|10|5|15|∅|") + ref});
    EXPECT_EQ(valeur("SELECT motif FROM mouvements_stock WHERE boisson_id = :id AND reference = :r",
                     {{"id", b}, {"r", ref}}),
              QStringLiteral("Réception commande directe"));
    EXPECT_EQ(solde(f), 6000);
    EXPECT_EQ(entrees(f),
              (QStringList{QStringLiteral("debit|10000|Commande directe (marchandise reçue)|%1|%2").arg(ref).arg(adminId),
                           QStringLiteral("paiement|4000|Paiement commande directe (comptant)|%1|%2").arg(ref).arg(adminId)}));
    EXPECT_EQ(dette(*id), 6000);
}

// Refusals write nothing: more paid than the order's total, a product that does not
// exist, negative quantities, prices or amounts, a supplier that does not exist, and a
// session without the right.
TEST_F(CommandesFournisseurBd, CommandeDirecteRefuseeNeLaisseRien)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 5);
    SessionAuth caissier = session(QStringLiteral("caissier"));
    struct Cas {
        const char* nom;
        SessionAuth qui;
        int fournisseurId;
        QList<Ligne> lignes;
        double paye;
    };
    const QList<Cas> cas{
        {"trop payé", gerant, f, {ligne(a, 10, 500), ligne(a, 4, 1250)}, 12000},
        {"produit absent", gerant, f, {ligne(a, 1, 500), ligne(a + 100000, 1, 500)}, 0},
        {"quantité négative", gerant, f, {ligne(a, -1, 500)}, 0},
        {"prix négatif", gerant, f, {ligne(a, 1, -500)}, 0},
        {"montant négatif", gerant, f, {ligne(a, 1, 500)}, -1},
        {"fournisseur absent", gerant, f + 100000, {ligne(a, 1, 500)}, 0},
        {"sans le droit", caissier, f, {ligne(a, 1, 500)}, 0},
        {"sans utilisateur", SessionAuth{}, f, {ligne(a, 1, 500)}, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_FALSE(service->enregistrerCommandeDirecte(c.qui, QStringLiteral("2026-03-02"), c.fournisseurId, c.lignes,
                                                         QStringLiteral("cash"), c.paye, QString(), false, QString()));
    }
    EXPECT_EQ(compter("approvisionnements"), 0);
    EXPECT_EQ(compter("lignes_approvisionnement"), 0);
    EXPECT_EQ(boutique(a), 5);
    EXPECT_EQ(prixAchat(a), 500);
    EXPECT_EQ(solde(f), 0);
    EXPECT_TRUE(entrees(f).isEmpty());
}

// A direct order runs under its token: the same token again (a retry after a lost answer)
// answers the recorded order and writes nothing more, even once the input would now be
// refused; a token of another kind records nothing.
TEST_F(CommandesFournisseurBd, CommandeDirecteRejoueeAvecSonJetonEnregistreeUneFois)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 5);
    const QString jeton = JetonOperation::nouveau();
    const auto enregistrer = [&](const QString& j, double paye) {
        return service->enregistrerCommandeDirecte(gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 10, 500)},
                                                   QStringLiteral("cash"), paye, QString(), false, j);
    };
    const std::optional<int> id = enregistrer(jeton, 1000);
    ASSERT_TRUE(id);
    EXPECT_EQ(enregistrer(jeton, 1000), id);
    EXPECT_EQ(enregistrer(jeton, 9999999), id); // refused as new input, answered as recorded
    EXPECT_EQ(compter("approvisionnements"), 1);
    EXPECT_EQ(boutique(a), 15);
    EXPECT_EQ(solde(f), 4000);
    EXPECT_EQ(entrees(f).size(), 2);
    EXPECT_EQ(lignes("SELECT type_operation, resultat_id FROM jetons_operation WHERE jeton = :j", {{"j", jeton}}),
              QStringList{QStringLiteral("commande_directe|%1").arg(*id)});

    const QString autre = JetonOperation::nouveau();
    sql("INSERT INTO jetons_operation (jeton, type_operation, resultat_id) VALUES (:j, :t, :r)",
        {{"j", autre}, {"t", JetonOperation::transfertMagasin}, {"r", *id}});
    EXPECT_FALSE(enregistrer(autre, 0));
    EXPECT_FALSE(enregistrer(QStringLiteral("pas-un-jeton"), 0));
    EXPECT_EQ(compter("approvisionnements"), 1);
    EXPECT_EQ(boutique(a), 15);
    EXPECT_EQ(solde(f), 4000);
}

// Cancelling the direct order with 4 000 paid takes 10 and 4 back with two "sortie" rows,
// restores the previous prices and reverses the 6 000 still owed.
TEST_F(CommandesFournisseurBd, AnnulationDUneCommandeDirecte)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 20);
    const int b = produit("Vin", 6);
    const std::optional<int> id = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 10, 500), ligne(b, 4, 1250)}, QStringLiteral("credit"), 4000,
        QString(), false, QString());
    ASSERT_TRUE(id);
    EXPECT_EQ(entrees(f).value(1).section(QLatin1Char('|'), 2, 2), QStringLiteral("Paiement commande directe (crédit)"));
    ASSERT_TRUE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(statut(*id), QStringLiteral("annule"));
    EXPECT_EQ(boutique(a), 20);
    EXPECT_EQ(boutique(b), 6);
    EXPECT_EQ(prixAchat(a), 1000 / 2);
    EXPECT_EQ(prixAchat(b), 1000 / 2);
    const QString annul = QStringLiteral("ANNUL-APPRO-%1").arg(*id);
    EXPECT_EQ(journal(b).last(), QStringLiteral("sortie|4|10|6|∅|") + annul);
    EXPECT_EQ(valeur("SELECT motif FROM mouvements_stock WHERE reference = :r LIMIT 1", {{"r", annul}}),
              QStringLiteral("Annulation commande N°%1").arg(*id));
    EXPECT_EQ(solde(f), 0);
    EXPECT_EQ(entrees(f).last(), QStringLiteral("annulation|6000|Annulation commande|%1|∅").arg(annul));
    EXPECT_EQ(dette(*id), 0);
    // Once cancelled, neither a second cancellation nor a modification applies.
    EXPECT_FALSE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_FALSE(service->modifierCommandeRecue(gerant, *id, {ligne(a, 1, 100)}));
    EXPECT_EQ(boutique(a), 20);
    EXPECT_EQ(entrees(f).size(), 3);
}

// Two lines of one product: the cancellation ends on the price before the first line.
TEST_F(CommandesFournisseurBd, AnnulationRendLePrixDAvantLaPremiereLigne)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 0, 0, 600); // bought at 300
    const std::optional<int> id = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 1, 500), ligne(a, 1, 0), ligne(a, 1, 700)},
        QStringLiteral("cash"), 0, QString(), false, QString());
    ASSERT_TRUE(id);
    EXPECT_EQ(prixAchat(a), 700);
    ASSERT_TRUE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(prixAchat(a), 300);
    EXPECT_EQ(boutique(a), 0);
}

// A placed order is received line by line: quantities, prices, the debt and the journal;
// receiving it again (another station did) gives false and changes nothing.
TEST_F(CommandesFournisseurBd, PlacementEtReception)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 2);
    const int b = produit("Vin", 0);
    const std::optional<int> id =
        service->saveAppro(gerant, f, {ligne(a, 12), ligne(b, 6)}, QStringLiteral("urgent"));
    ASSERT_TRUE(id);
    EXPECT_EQ(lignes("SELECT statut, CAST(montant_total AS DOUBLE), COALESCE(date_livraison, '∅'), "
                     "COALESCE(cree_par, '∅'), notes FROM approvisionnements WHERE id = :id", {{"id", *id}}),
              QStringList{"en_attente|0|∅|∅|urgent"});
    const QList<int> l = lignesCommande(*id);
    ASSERT_EQ(l.size(), 2);

    const StockService::ResultatReception r = service->recevoirAppro(
        gerant, *id, QStringLiteral("2026-03-05"), {Reception{l[0], 10, 450, {}}, Reception{l[1], 0, 2000, {}}}, false);
    ASSERT_TRUE(r.success);
    EXPECT_TRUE(r.lignesSansProduit.isEmpty());
    EXPECT_EQ(lignes("SELECT CAST(quantite AS DOUBLE), CAST(qte_recue AS DOUBLE), CAST(prix_unitaire AS DOUBLE), "
                     "CAST(montant AS DOUBLE), COALESCE(pa_precedent, '∅') FROM lignes_approvisionnement "
                     "WHERE appro_id = :id ORDER BY id", {{"id", *id}}),
              (QStringList{"12|10|450|4500|∅", "6|0|2000|0|∅"}));
    EXPECT_EQ(statut(*id), QStringLiteral("recu"));
    EXPECT_EQ(boutique(a), 12);
    EXPECT_EQ(prixAchat(a), 450);
    EXPECT_EQ(prixAchat(b), 2000); // the received price, also for a quantity of 0
    const QString ref = QStringLiteral("APPRO-%1").arg(*id);
    EXPECT_EQ(journal(b), QStringList{QStringLiteral("entree|0|0|0|∅|") + ref});
    EXPECT_EQ(solde(f), 4500);
    EXPECT_EQ(entrees(f),
              QStringList{QStringLiteral("debit|4500|Réception commande stock|%1|%2").arg(ref).arg(adminId)});

    EXPECT_FALSE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-06"), {Reception{l[0], 5, 450, {}}}, false)
                     .success);
    EXPECT_EQ(boutique(a), 12);
    EXPECT_EQ(solde(f), 4500);
    // A received order cannot be cancelled as a pending one.
    EXPECT_TRUE(service->annulerAppro(gerant, *id));
    EXPECT_EQ(statut(*id), QStringLiteral("recu"));
    // Its cancellation takes the received quantities back, skips the line of quantity 0 and
    // leaves the received prices.
    ASSERT_TRUE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(boutique(a), 2);
    EXPECT_EQ(journal(b), QStringList{QStringLiteral("entree|0|0|0|∅|") + ref});
    EXPECT_EQ(prixAchat(a), 450);
    EXPECT_EQ(solde(f), 0);
}

// A reception line that is not one of the order's fails the whole reception; a line whose
// product was deleted is left out of the stock, the total and the debt, and named.
TEST_F(CommandesFournisseurBd, LignesEtrangeresEtProduitsDisparus)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière");
    const int b = produit("Disparu");
    const std::optional<int> autre = service->saveAppro(gerant, f, {ligne(a, 1)}, QString());
    const std::optional<int> id = service->saveAppro(gerant, f, {ligne(a, 3), ligne(b, 2)}, QString());
    ASSERT_TRUE(autre && id);
    const QList<int> l = lignesCommande(*id);
    const int etrangere = lignesCommande(*autre).first();

    EXPECT_FALSE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"),
                                        {Reception{l[0], 3, 100, {}}, Reception{etrangere, 1, 100, {}}}, false)
                     .success);
    EXPECT_EQ(statut(*id), QStringLiteral("en_attente"));
    EXPECT_EQ(boutique(a), 0);
    EXPECT_EQ(solde(f), 0);

    sql("DELETE FROM tarifs WHERE id = :id", {{"id", b}});
    const StockService::ResultatReception r = service->recevoirAppro(
        gerant, *id, QStringLiteral("2026-03-05"), {Reception{l[0], 3, 100, {}}, Reception{l[1], 2, 1000, {}}}, false);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.lignesSansProduit, QList<int>{l[1]});
    EXPECT_EQ(boutique(a), 3);
    EXPECT_EQ(nombre("SELECT montant_total FROM approvisionnements WHERE id = :id", {{"id", *id}}), 300);
    EXPECT_EQ(solde(f), 300);
}

// Receptions into either stock, with their expiry dates (the earliest wins), an unpriced
// reception (prices kept, no debt) and an order without supplier (no debt, no entry).
TEST_F(CommandesFournisseurBd, DestinationPeremptionEtPrixNul)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 1, 2);
    sql("UPDATE tarifs SET date_peremption_boutique = '2025-03-01', date_peremption_magasin = '2025-03-01' WHERE id = :id",
        {{"id", a}});
    struct Cas {
        bool magasin;
        QString date;
        QString attendue;
    };
    for (const Cas& c : QList<Cas>{{false, "2025-05-01", "2025-03-01"},
                                   {false, "2025-01-15", "2025-01-15"},
                                   {true, "", "2025-03-01"},
                                   {true, "2025-02-01", "2025-02-01"}}) {
        SCOPED_TRACE((c.magasin ? "magasin " : "boutique ") + c.date.toStdString());
        const std::optional<int> id = service->saveAppro(gerant, f, {ligne(a, 1)}, QString());
        ASSERT_TRUE(id);
        ASSERT_TRUE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"),
                                           {Reception{lignesCommande(*id)[0], 5, 0, c.date}}, c.magasin)
                        .success);
        EXPECT_EQ(valeur(c.magasin ? "SELECT date_peremption_magasin FROM tarifs WHERE id = :id"
                                   : "SELECT date_peremption_boutique FROM tarifs WHERE id = :id",
                         {{"id", a}}),
                  c.attendue);
        EXPECT_EQ(lignes("SELECT type_mouvement, motif FROM mouvements_stock WHERE reference = CONCAT('APPRO-', :id)",
                         {{"id", *id}}),
                  QStringList{c.magasin ? "entree_magasin|Réception magasin" : "entree|Réception approvisionnement"});
    }
    EXPECT_EQ(boutique(a), 11);
    EXPECT_EQ(magasin(a), 12);
    EXPECT_EQ(prixAchat(a), 500); // unpriced receptions keep the purchase price
    EXPECT_EQ(solde(f), 0);
    EXPECT_TRUE(entrees(f).isEmpty());

    // An empty date on a product without any takes nothing; a date on one takes it.
    const int b = produit("Sans date");
    const std::optional<int> sans = service->saveAppro(gerant, 0, {ligne(b, 1)}, QString());
    sql("UPDATE approvisionnements SET fournisseur_id = NULL WHERE id = :id", {{"id", *sans}});
    ASSERT_TRUE(service->recevoirAppro(gerant, *sans, QStringLiteral("2026-03-05"),
                                       {Reception{lignesCommande(*sans)[0], 2, 800, QStringLiteral("2027-01-01")}}, false)
                    .success);
    EXPECT_EQ(valeur("SELECT date_peremption_boutique FROM tarifs WHERE id = :id", {{"id", b}}),
              QStringLiteral("2027-01-01"));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM fournisseur_transactions WHERE ref_source = CONCAT('APPRO-', :id)",
                     {{"id", *sans}}),
              0);
}

// Modifying a received order from 10 to 6: stock down 10 then up 6, the old entry replaced
// by one of 6, the balance and the debit row following the new total.
TEST_F(CommandesFournisseurBd, ModificationDeDixASix)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 3);
    const std::optional<int> id = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 10, 500)}, QStringLiteral("cash"), 0, QString(), false, QString());
    ASSERT_TRUE(id);
    ASSERT_TRUE(service->modifierCommandeRecue(gerant, *id, {ligne(a, 6, 500)}));
    const QString ref = QStringLiteral("APPRO-%1").arg(*id);
    EXPECT_EQ(boutique(a), 9);
    EXPECT_EQ(journal(a), QStringList{QStringLiteral("entree|6|3|9|∅|") + ref});
    EXPECT_EQ(valeur("SELECT motif FROM mouvements_stock WHERE reference = :r", {{"r", ref}}),
              QStringLiteral("Réception commande modifiée"));
    EXPECT_EQ(solde(f), 3000);
    EXPECT_EQ(entrees(f), QStringList{QStringLiteral("debit|3000|Commande directe (marchandise reçue)|%1|%2")
                                          .arg(ref)
                                          .arg(adminId)});
    EXPECT_EQ(statut(*id), QStringLiteral("recu"));
    EXPECT_EQ(prixAchat(a), 500);
    EXPECT_EQ(nombre("SELECT pa_precedent FROM lignes_approvisionnement WHERE appro_id = :id", {{"id", *id}}), 500);
}

// A warehouse order keeps its destination when modified; an order of total 0 modified to
// a priced one gets its debit row; a modification naming a missing product changes nothing.
TEST_F(CommandesFournisseurBd, ModificationMagasinEtCommandeSansDette)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 0, 4);
    const std::optional<int> id = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 5, 0)}, QStringLiteral("cash"), 0, QString(), true, QString());
    ASSERT_TRUE(id);
    EXPECT_TRUE(entrees(f).isEmpty());
    EXPECT_EQ(magasin(a), 9);

    EXPECT_FALSE(service->modifierCommandeRecue(gerant, *id, {ligne(a, 1, 100), ligne(a + 100000, 1, 100)}));
    EXPECT_EQ(magasin(a), 9);

    ASSERT_TRUE(service->modifierCommandeRecue(gerant, *id, {ligne(a, 8, 250, QStringLiteral("2027-06-30"))}));
    EXPECT_EQ(magasin(a), 12);
    EXPECT_EQ(boutique(a), 0);
    EXPECT_EQ(valeur("SELECT date_peremption_magasin FROM tarifs WHERE id = :id", {{"id", a}}),
              QStringLiteral("2027-06-30"));
    EXPECT_EQ(lignes("SELECT type_mouvement, motif FROM mouvements_stock WHERE reference = CONCAT('APPRO-', :id)",
                     {{"id", *id}}),
              QStringList{"entree_magasin|Réception magasin (commande modifiée)"});
    EXPECT_EQ(solde(f), 2000);
    EXPECT_EQ(entrees(f), QStringList{QStringLiteral("debit|2000|Commande directe (marchandise reçue)|APPRO-%1|∅").arg(*id)});

    // Its cancellation takes the goods out of the warehouse, with rows that say so.
    ASSERT_TRUE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(magasin(a), 4);
    EXPECT_EQ(lignes("SELECT type_mouvement, origine_stock FROM mouvements_stock WHERE reference = CONCAT('ANNUL-APPRO-', :id)",
                     {{"id", *id}}),
              QStringList{"sortie|magasin"});
    EXPECT_EQ(solde(f), 0);
}

// Receive, cancel, resume, receive again, modify, cancel: stock, prices, balance and debt
// end as before the first reception, and each step counts only the current reception.
TEST_F(CommandesFournisseurBd, CycleCompletRevientAuDepart)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 7, 0, 800); // bought at 400
    const int b = produit("Vin", 0, 0, 2000);  // bought at 1000
    const std::optional<int> id = service->saveAppro(gerant, f, {ligne(a, 10), ligne(b, 5)}, QString());
    ASSERT_TRUE(id);
    const QList<int> l = lignesCommande(*id);

    ASSERT_TRUE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"),
                                       {Reception{l[0], 10, 450, {}}, Reception{l[1], 5, 1100, {}}}, false)
                    .success);
    EXPECT_EQ(solde(f), 10000);
    ASSERT_TRUE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(boutique(a), 7);
    EXPECT_EQ(solde(f), 0);
    EXPECT_EQ(dette(*id), 0);
    ASSERT_TRUE(service->reprendreAppro(gerant, *id));
    EXPECT_EQ(statut(*id), QStringLiteral("en_attente"));

    ASSERT_TRUE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-09"),
                                       {Reception{l[0], 8, 500, {}}, Reception{l[1], 2, 1000, {}}}, false)
                    .success);
    EXPECT_EQ(boutique(a), 15);
    EXPECT_EQ(solde(f), 6000);
    EXPECT_EQ(dette(*id), 6000);

    ASSERT_TRUE(service->modifierCommandeRecue(gerant, *id, {ligne(a, 4, 500), ligne(b, 1, 1200)}));
    EXPECT_EQ(boutique(a), 11);
    EXPECT_EQ(boutique(b), 1);
    EXPECT_EQ(solde(f), 3200);
    EXPECT_EQ(dette(*id), 3200);
    // The first reception's entries stay beside their reversal.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE reference = CONCAT('APPRO-', :id)", {{"id", *id}}), 4);

    ASSERT_TRUE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(boutique(a), 7);
    EXPECT_EQ(boutique(b), 0);
    EXPECT_EQ(solde(f), 0);
    EXPECT_EQ(dette(*id), 0);
    EXPECT_EQ(statut(*id), QStringLiteral("annule"));
    // Prices end where the receptions left them (those receptions record no previous price)
    // except what the modification changed and its cancellation gave back.
    EXPECT_EQ(prixAchat(a), 500);
    EXPECT_EQ(prixAchat(b), 1000);
}

// A direct order paid in full is cancelled without reversal row; resumed and received
// again unpriced, then modified to a priced one, it gets a debit row of its own.
TEST_F(CommandesFournisseurBd, CommandePayeeAnnuleeRepriseEtModifiee)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière", 0);
    const std::optional<int> id = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-03-02"), f, {ligne(a, 2, 1000)}, QStringLiteral("cash"), 2000, QString(), false, QString());
    ASSERT_TRUE(id);
    ASSERT_TRUE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(entrees(f).size(), 2);
    ASSERT_TRUE(service->reprendreAppro(gerant, *id));
    ASSERT_TRUE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"),
                                       {Reception{lignesCommande(*id)[0], 3, 0, {}}}, false)
                    .success);
    ASSERT_TRUE(service->modifierCommandeRecue(gerant, *id, {ligne(a, 3, 700)}));
    EXPECT_EQ(solde(f), 2100);
    EXPECT_EQ(dette(*id), 2100);
    EXPECT_EQ(entrees(f).size(), 3);
    EXPECT_EQ(boutique(a), 3);
}

// Pending orders: cancelled and resumed by single conditional statements; the rights of
// each order control are checked in the service.
TEST_F(CommandesFournisseurBd, AnnulationRepriseEtDroits)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière");
    const std::optional<int> id = service->saveAppro(gerant, f, {ligne(a, 1)}, QString());
    ASSERT_TRUE(id);
    EXPECT_TRUE(service->reprendreAppro(gerant, *id));
    EXPECT_EQ(statut(*id), QStringLiteral("en_attente"));
    EXPECT_TRUE(service->annulerAppro(gerant, *id));
    EXPECT_EQ(statut(*id), QStringLiteral("annule"));
    EXPECT_FALSE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"), {}, false).success);

    auto avec = [&](QList<int> codes) {
        SessionAuth s = session(QStringLiteral("caissier"));
        s.permissions = std::move(codes);
        return s;
    };
    EXPECT_FALSE(service->reprendreAppro(avec({210}), *id));
    EXPECT_TRUE(service->reprendreAppro(avec({211}), *id));
    EXPECT_FALSE(service->annulerAppro(avec({211}), *id));
    EXPECT_FALSE(service->recevoirAppro(avec({203}), *id, QStringLiteral("2026-03-05"), {}, false).success);
    EXPECT_EQ(statut(*id), QStringLiteral("en_attente"));
    EXPECT_TRUE(service->saveAppro(avec({208}), f, {ligne(a, 1)}, QString()));
    EXPECT_FALSE(service->saveAppro(avec({209}), f, {ligne(a, 1)}, QString()));
    ASSERT_TRUE(service->recevoirAppro(avec({209}), *id, QStringLiteral("2026-03-05"),
                                       {Reception{lignesCommande(*id)[0], 1, 100, {}}}, false)
                    .success);
    EXPECT_FALSE(service->modifierCommandeRecue(avec({210}), *id, {ligne(a, 2, 100)}));
    EXPECT_FALSE(service->annulerCommandeRecue(avec({214}), *id));
    EXPECT_TRUE(service->modifierCommandeRecue(avec({214}), *id, {ligne(a, 2, 100)}));
    EXPECT_TRUE(service->annulerCommandeRecue(avec({210}), *id));
    // Bad input refused before anything is written.
    EXPECT_FALSE(service->saveAppro(gerant, f, {ligne(a, -1)}, QString()));
    EXPECT_FALSE(service->recevoirAppro(gerant, *id, QStringLiteral("05/03/2026"), {}, false).success);
}

} // namespace
