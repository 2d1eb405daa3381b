/*
 * Runs ClientsService against a test database and checks both what its methods return and what
 * they leave in the tables, read back with plain SQL. Inherited fixture helpers seed clients,
 * sales, cash desks and users, while the service does the operation under test. Sales and payments
 * are then read through the client's account, and the last two tests follow a payment from the
 * balance it changes to the cases where it must write nothing.
 */
#include "ventes_ii_support.h"

#include "services/clients_service.h"

#include <limits>

namespace {

using ClientsBd = VentesIIBd;

// The prefix marks the rows made here, so list checks can ignore any other client in the table.
QString nom(const char* texte) { return QStringLiteral("ESSAI VENTE ") + QString::fromUtf8(texte); }

TEST_F(ClientsBd, FichierClients)
{
    ClientsService service(*db);
    // The address comes first, then the id, name, phone, type and balance. Without an id a row is
    // created. Outer spaces are trimmed and inner ones stay, as in "70 00 00 01".
    const std::optional<Client> cree =
        service.saveClient("  Rue 12 ", std::nullopt, "  " + nom("Zoé") + " ", " 70 00 00 01 ", "grossiste", 1500);
    ASSERT_TRUE(cree.has_value());
    EXPECT_GT(cree->id, 0);
    EXPECT_EQ(cree->nom, nom("Zoé"));
    EXPECT_EQ(cree->adresse, "Rue 12");
    EXPECT_EQ(lignes("SELECT nom, prenom, telephone, adresse, type_client, solde, actif FROM clients WHERE id = :id",
                     {{"id", cree->id}}),
              QStringList{nom("Zoé") + "||70 00 00 01|Rue 12|grossiste|1500.00|1"});

    // With an id the same row is rewritten, and a negative balance is accepted.
    const std::optional<Client> modifie = service.saveClient("", cree->id, nom("Zoé B"), "", "standard", -200);
    ASSERT_TRUE(modifie.has_value());
    EXPECT_EQ(lignes("SELECT nom, type_client, solde, updated_at IS NOT NULL FROM clients WHERE id = :id",
                     {{"id", cree->id}}),
              QStringList{nom("Zoé B") + "|standard|-200.00|1"});
    // An id that no longer exists still answers a record.
    EXPECT_TRUE(service.saveClient("", 999999, nom("Fantôme"), "", "standard", 0).has_value());
    EXPECT_FALSE(service.saveClient("", std::nullopt, nom("NaN"), "", "standard",
                                    std::numeric_limits<double>::quiet_NaN()).has_value());

    const int inactif = client("Inactif");
    sql("UPDATE clients SET actif = 0 WHERE id = :id", {{"id", inactif}});
    // Keeps the service's order, so the comparisons below check sorting as well as content.
    auto noms = [](const QList<Client>& liste) {
        QStringList resultat;
        for (const Client& c : liste)
            if (c.nom.startsWith(QStringLiteral("ESSAI VENTE "))) resultat << c.nom;
        return resultat;
    };
    // The exact list also shows that neither "Fantôme" nor "NaN" left an active row behind.
    EXPECT_EQ(noms(service.getClients()), QStringList{nom("Zoé B")});
    // "Inactif" was created after Zoé's record yet comes first, so the order is by name and not by
    // creation.
    EXPECT_EQ(noms(service.getClients(true)), (QStringList{nom("Inactif"), nom("Zoé B")}));

    // Found by its trimmed name, even inactive; else created as an occasional client.
    EXPECT_EQ(service.trouverOuCreerClient("  " + nom("Inactif") + " ", "99").id, inactif);
    const Client nouveau = service.trouverOuCreerClient(nom("Passant") + " ", " 71 ");
    EXPECT_GT(nouveau.id, 0);
    EXPECT_EQ(lignes("SELECT nom, telephone, adresse, type_client, solde FROM clients WHERE id = :id",
                     {{"id", nouveau.id}}),
              QStringList{nom("Passant") + "|71||ordinaire|0.00"});

    // Deleting an id that matches no row also answers true, so only the count below shows that the
    // row is gone.
    EXPECT_TRUE(service.supprimerClient(inactif));
    EXPECT_TRUE(service.supprimerClient(999999));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :id", {{"id", inactif}}), 0);
}

TEST_F(ClientsBd, FicheClientVentesEtVersements)
{
    const int cli = client("Awa");
    // Amount and minute rise together, from 1000 at 10:00 to 1031 at 10:31, so an amount tells
    // which sale was returned.
    for (int i = 0; i < 32; ++i)
        folio({{"client_id", cli}, {"statut", "ferme"}, {"montant_total", 1000 + i},
               {"created_at", QStringLiteral("2026-01-01 10:%1:00").arg(i, 2, 10, QLatin1Char('0'))}});
    // Dated a month later, these would head the list if their status were not filtered out.
    for (const char* s : {"en_attente", "renvoyee", "annule"})
        folio({{"client_id", cli}, {"statut", s}, {"created_at", "2026-02-01 10:00:00"}});
    ClientsService service(*db);
    const QList<FolioResume> folios = service.getFoliosClient(cli);
    // Of 32 closed sales the newest 30 are kept: 1031 down to 1002, with 1000 and 1001 dropped.
    ASSERT_EQ(folios.size(), 30);
    EXPECT_DOUBLE_EQ(folios.first().montant_total, 1031);
    EXPECT_DOUBLE_EQ(folios.last().montant_total, 1002);

    ASSERT_TRUE(service.saveVersement(std::nullopt, cli, "especes", "premier", std::nullopt, 500));
    ASSERT_TRUE(service.saveVersement(std::nullopt, cli, "mobile_money", "second", std::nullopt, 700));
    const QList<VersementClient> versements = service.getVersementsClient(cli);
    ASSERT_EQ(versements.size(), 2);
    EXPECT_EQ(versements[0].notes, "second");
    EXPECT_EQ(versements[0].mode_paiement, "mobile_money");
}

TEST_F(ClientsBd, VersementsEtRemboursements)
{
    struct Cas {
        const char* nom;
        const char* type;
        double solde, montant;
        bool supprime;
        double soldeFinal;
    };
    // A payment is subtracted from the balance: 5000 - 2000 leaves 3000, and the refund gives
    // -2000 - (-2000) = 0. An "ordinaire" client whose account is settled is deleted, a "standard"
    // one is kept. A rest of 0.004 counts as settled, 0.01 does not.
    const QList<Cas> cas{
        {"ordinaire soldé", "ordinaire", 5000, 5000, true, 0},
        {"standard soldé", "standard", 5000, 5000, false, 0},
        {"ordinaire à 0.004", "ordinaire", 5000.004, 5000, true, 0},
        {"ordinaire à 0.01", "ordinaire", 5000.01, 5000, false, 0.01},
        {"remboursement", "ordinaire", -2000, -2000, true, 0},
        {"versement partiel", "ordinaire", 5000, 2000, false, 3000},
    };
    const int caisseId = caisse("Caisse 1");
    const int caissier = utilisateur("caissier", "Traoré");
    ClientsService service(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const int id = inserer("INSERT INTO clients (nom, type_client, solde) VALUES (:n, :t, :s)",
                               {{"n", nom(c.nom)}, {"t", c.type}, {"s", c.solde}});
        ASSERT_TRUE(service.saveVersement(caisseId, id, "especes", "note", caissier, c.montant));
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :id", {{"id", id}}), c.supprime ? 0 : 1);
        if (!c.supprime) {
            EXPECT_NEAR(solde(id), c.soldeFinal, 1e-9);
        }
        // The payment row must outlive a deleted client and still carry its id.
        EXPECT_EQ(lignes("SELECT montant + 0, mode_paiement, notes, cree_par, caisse_id FROM versements_client "
                         "WHERE client_id = :id",
                         {{"id", id}}),
                  QStringList{QStringLiteral("%1|especes|note|%2|%3")
                                  .arg(QString::number(c.montant, 'f', 2)).arg(caissier).arg(caisseId)});
    }
}

TEST_F(ClientsBd, VersementsRefusesSansRienEcrire)
{
    const int cli = client("Awa", 1000);
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo");
    ClientsService service(*db);

    // A client that does not exist: nothing recorded against no account.
    EXPECT_FALSE(service.saveVersement(std::nullopt, 999999, "especes", "", std::nullopt, 500));
    EXPECT_FALSE(service.saveVersement(std::nullopt, cli, "especes", "", std::nullopt,
                                       std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(service.saveVersement(std::nullopt, cli, "especes", "", std::nullopt,
                                       std::numeric_limits<double>::quiet_NaN()));

    // The user who holds the lock is also the one paying, and is refused all the same.
    verrouillerCaisse(caisseId, gerant);
    try {
        service.saveVersement(caisseId, cli, "especes", "", gerant, 500);
        // Without this line a plain false return would pass unnoticed, since the refusal has to be
        // an exception.
        ADD_FAILURE() << "le versement est passé pendant la clôture";
    } catch (const CaisseVerrouilleeException& e) {
        EXPECT_EQ(e.message(), "Cette caisse est en cours de clôture par Ouédraogo, veuillez patienter.");
    }
    // Covers all four refusals above: no payment row, and the balance still at its starting 1000.
    EXPECT_EQ(compter("versements_client"), 0);
    EXPECT_DOUBLE_EQ(solde(cli), 1000);
    // Without a cash desk there is no lock to look at.
    EXPECT_TRUE(service.saveVersement(std::nullopt, cli, "especes", "", gerant, 500));
}

} // namespace
