/*
 * Checks what a client's account ledger and the client ranking report for a period. Both database
 * tests insert their rows directly, so the expected figures depend on the reading side alone. Each
 * result is flattened into one line of text per row and compared as an ordered list, which checks
 * the sort, the wording and the amounts together. A third test covers the payment mode labels that
 * also appear in the ledger's sale descriptions.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/vente/historique_mouvements_service.h"
#include "services/clients/performance_clients_service.h"

namespace {

using MouvementsClientBd = VentesIIBd;

// "cash" and "especes" share one label, so rows stored either way read alike. A missing mode gives
// an empty text, and a mode without a label of its own, here "mixte", comes back unchanged in
// lower case.
TEST(MouvementsClient, LibellesDesModes)
{
    const QList<QPair<std::optional<QString>, QString>> cas{
        {QStringLiteral("cash"), "Especes"},   {QStringLiteral("especes"), "Especes"},
        {QStringLiteral("mobile"), "Mobile"},  {QStringLiteral("carte"), "Carte"},
        {QStringLiteral("virement"), "Virement"}, {QStringLiteral("credit"), "Credit"},
        {std::nullopt, ""},                    {QStringLiteral("mixte"), "mixte"},
    };
    for (const auto& [mode, libelle] : cas) EXPECT_EQ(HistoriqueMouvementsService::libelleMode(mode), libelle);
}

TEST_F(MouvementsClientBd, GrandLivreDuClient)
{
    const int cli = client("Awa", 4000);
    const int autre = client("Autre");
    // Stamped at the first second of the period, which must be included. 10000 - 4000 leaves a
    // claim of 6000.
    const int f1 = folio({{"client_id", cli}, {"statut", "ferme"}, {"mode_paiement", "credit"},
                          {"montant_total", 10000}, {"montant_paye", 4000}, {"created_at", "2026-03-01 00:00:00"}});
    // The 500 paid above the total is not marked as put on the account, so the claim is 0 and not
    // -500.
    const int f3 = folio({{"client_id", cli}, {"statut", "ferme"}, {"mode_paiement", "mixte"},
                          {"montant_total", 3000}, {"montant_paye", 3500}, {"created_at", "2026-03-05 00:00:00"}});
    // Inserted before the folios of 6, 7 and 8 March but dated after them, so a list sorted by id
    // would fail. Its time is the last second of the period.
    const int f2 = folio({{"client_id", cli}, {"statut", "annule"}, {"mode_paiement", "mixte"},
                          {"montant_total", 10000}, {"montant_paye", 12000}, {"created_at", "2026-03-10 23:59:59"}});
    const int enAttente = folio({{"client_id", cli}, {"statut", "en_attente"}, {"montant_total", 700},
                                 {"created_at", "2026-03-06 00:00:00"}});
    // Change put on the account; account credit used on a credit sale.
    const int auCompte = folio({{"client_id", cli}, {"statut", "ferme"}, {"mode_paiement", "especes"},
                                {"montant_total", 2000}, {"montant_paye", 3000}, {"vers_compte", 1000},
                                {"created_at", "2026-03-07 00:00:00"}});
    // Nothing is paid, and the claim is the whole 1000: 600 still due plus the 400 of credit
    // consumed, which the client no longer has.
    const int creditUtilise = folio({{"client_id", cli}, {"statut", "ferme"}, {"mode_paiement", "credit"},
                                     {"montant_total", 1000}, {"solde_utilise", 400},
                                     {"created_at", "2026-03-08 00:00:00"}});
    folio({{"client_id", cli}, {"statut", "ferme"}, {"created_at", "2026-03-11 00:00:00"}});
    folio({{"client_id", autre}, {"statut", "ferme"}, {"created_at", "2026-03-05 00:00:00"}});
    // A deposit lowers the claim by its amount, so the negative one raises it by 2000. The deposit
    // of 1 belongs to the other client and must stay out.
    sql("INSERT INTO versements_client (client_id, montant, created_at) VALUES "
        "(:c, 5000, '2026-03-02 10:00:00'), (:c, -2000, '2026-03-03 10:00:00'), (:a, 1, '2026-03-03 10:00:00')",
        {{"c", cli}, {"a", autre}});
    sql("INSERT INTO retour_produit (client_id, montant, mode_remboursement, created_at) VALUES "
        "(:c, 1500, 'especes', '2026-03-04 10:00:00'), (:c, 800, 'compte', '2026-03-04 11:00:00')",
        {{"c", cli}});

    HistoriqueMouvementsService service(*db);
    const QDate debut(2026, 3, 1), fin(2026, 3, 10);
    const QList<MouvementClient> tous = service.getMouvements(cli, debut, fin, "tous");
    QStringList vus;
    for (const MouvementClient& m : tous)
        vus << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(m.date.toString(QStringLiteral("MM-dd HH:mm")), m.type, m.description)
                   .arg(m.debit)
                   .arg(m.creance);
    // Each line ends with the debit, then the change in what the client owes. On 7 March the claim
    // is -1000, because the sale of 2000 is fully paid and the extra 1000 went on the account.
    EXPECT_EQ(vus, (QStringList{QStringLiteral("03-01 00:00|vente|Facture %1  |  Credit|10000|6000").arg(f1),
                                "03-02 10:00|versement|Versement|0|-5000",
                                "03-03 10:00|versement|Versement|0|2000",
                                // Refunded in cash: the account does not move.
                                "03-04 10:00|retour|Retour produit (remboursé)|0|0",
                                "03-04 11:00|retour|Retour produit (au compte)|0|-800",
                                QStringLiteral("03-05 00:00|vente|Facture %1  |  mixte|3000|0").arg(f3),
                                // Not collected yet: nothing moved.
                                QStringLiteral("03-06 00:00|vente|Facture %1  |   (en attente)|0|0").arg(enAttente),
                                QStringLiteral("03-07 00:00|vente|Facture %1  |  Especes|2000|-1000").arg(auCompte),
                                QStringLiteral("03-08 00:00|vente|Facture %1  |  Credit|1000|1000").arg(creditUtilise),
                                // Cancelled: nothing owed, nothing charged.
                                QStringLiteral("03-10 23:59|vente|Facture %1  |  mixte (annulée)|0|0").arg(f2)}));
    // The three types share out the ten movements, 2 + 2 + 6, and the sales include the pending
    // and the cancelled folio. An unknown type gives an empty list, not the full one.
    EXPECT_EQ(service.getMouvements(cli, debut, fin, "retour").size(), 2);
    EXPECT_EQ(service.getMouvements(cli, debut, fin, "versement").size(), 2);
    EXPECT_EQ(service.getMouvements(cli, debut, fin, "vente").size(), 6);
    EXPECT_TRUE(service.getMouvements(cli, debut, fin, "autre").isEmpty());

    QStringList noms;
    // A search made of spaces counts as no search. The prefix test keeps other clients of the
    // table out of the comparison, and the names come back sorted, since Awa was created first.
    for (const ClientSolde& c : service.getClients("   "))
        if (c.nom.startsWith(QStringLiteral("ESSAI VENTE "))) noms << c.nom;
    EXPECT_EQ(noms, (QStringList{"ESSAI VENTE Autre", "ESSAI VENTE Awa"}));
    const QList<ClientSolde> awa = service.getClients("VENTE Aw");
    ASSERT_EQ(awa.size(), 1);
    EXPECT_EQ(awa[0].id, cli);
    EXPECT_DOUBLE_EQ(awa[0].solde, 4000);
}

TEST_F(MouvementsClientBd, ClassementDesClients)
{
    const int petit = client("Petit", 100);
    const int grand = client("Grand", 0);
    sql("UPDATE clients SET telephone = '70' WHERE id = :id", {{"id", grand}});
    const int absent = client("Sans vente fermée");
    auto vente = [&](std::optional<int> cli, double total, double paye, const char* statut = "ferme",
                     const char* quand = "2026-03-05 10:00:00") {
        folio({{"client_id", cli ? QVariant(*cli) : QVariant()}, {"statut", statut}, {"montant_total", total},
               {"montant_paye", paye}, {"created_at", quand}});
    };
    vente(grand, 9000, 10000); // 1 000 of change handed back: 9 000 paid
    vente(grand, 3000, 1000);
    vente(petit, 2000, 2000);
    vente(std::nullopt, 500, 500);
    vente(std::nullopt, 700, 700);
    vente(999999, 4000, 0); // a client row that no longer exists
    // Either of these sales would put this client first if counted: one is cancelled, the other
    // falls on the first instant after the period.
    vente(absent, 50000, 0, "annule");
    vente(absent, 50000, 0, "ferme", "2026-04-01 00:00:00");

    const QList<PerformanceClient> classement =
        PerformanceClientsService(*db).getPerformances(QDate(2026, 3, 1), QDate(2026, 3, 31));
    QStringList vus;
    for (const PerformanceClient& p : classement)
        vus << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(p.rang)
                   .arg(p.nom, p.telephone)
                   .arg(p.nbVentes)
                   .arg(p.totalVentes)
                   .arg(p.totalPaye)
                   .arg(p.solde)
                   .arg(p.panierMoyen);
    // Ranked by total sold. Grand has 9000 + 3000 = 12000 over 2 sales, an average of 6000, and
    // paid 9000 + 1000. Its balance stays 0 despite the 2000 unpaid, because it comes from the
    // client's account and not from the folios. The two sales without client share one row, while
    // the vanished client has its own under the same name.
    EXPECT_EQ(vus, (QStringList{"1|ESSAI VENTE Grand|70|2|12000|10000|0|6000",
                                "2|Client de passage||1|4000|0|0|4000",
                                "3|ESSAI VENTE Petit||1|2000|2000|100|2000",
                                "4|Client de passage||2|1200|1200|0|600"}));
}

} // namespace
