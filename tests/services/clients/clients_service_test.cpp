/*
 * Exercises the client accounts end to end against a test database: the client form, deletion,
 * account payments and refunds, and the reads behind the client screens. A typical test builds a
 * session with sessionDe, acts through ClientsService, then reads the tables back with SQL, so
 * that what was stored is checked as well as what was returned. Refusals go through refus, which
 * turns a thrown Erreur into its message, and are followed by counts or balances showing that
 * nothing moved. Some tests also record or cancel a credit sale through the sale services, since
 * those change the same balance. Failed reads are provoked with a second connection aimed at a
 * closed port.
 */
#include "services/vente/ventes_ii_support.h"

#include "core/utils/montant_formatter.h"
#include "services/base/auth_service.h"
#include "services/clients/clients_service.h"
#include "services/clients/edition_solde.h"
#include "services/vente/historique_mouvements_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/base/jeton_operation.h"
#include "services/clients/performance_clients_service.h"
#include "services/vente/vente_service.h"

#include <QHostAddress>
#include <QTcpServer>

#include <limits>

namespace {

using ClientsBd = VentesIIBd;

// The shared prefix sets the rows of these tests apart. The fixture's client() stores its names
// with the same prefix, which is why a client made by client("Inactif") is looked up below as
// nom("Inactif").
QString nom(const char* texte) { return QStringLiteral("ESSAI VENTE ") + QString::fromUtf8(texte); }

// A session holding the client accounts' right (or `permissions`), at `caisseId`.
SessionAuth sessionDe(int userId, std::optional<int> caisseId = {}, QList<int> permissions = {110})
{
    // With the defaults the session holds 110 and has no till. That is enough for the form and for
    // deletions, while saveVersement also needs caisseId.
    SessionAuth s;
    s.userId = userId;
    s.role = QStringLiteral("caissier");
    s.permissions = std::move(permissions);
    s.caisseId = caisseId;
    return s;
}

// The message of the Erreur thrown by `f`, empty when it throws nothing.
template <typename F> QString refus(F&& f)
{
    // Handlers are tried in the order written, so the two specific types must stay ahead of
    // Erreur, which would otherwise catch whichever of them derives from it.
    try {
        f();
    } catch (const ErreurBd& e) {
        // A database error whose outcome is unknown does not prove that the operation was refused,
        // so it escapes and fails the test instead of being compared as a message.
        if (e.issueInconnue()) throw;
        return e.message();
    } catch (const CaisseVerrouilleeException&) {
        // A locked till is not an ordinary refusal here. A test that expects one has to catch it
        // itself, as VersementsRefusesSansRienEcrire does.
        throw;
    } catch (const Erreur& e) {
        return e.message();
    }
    return {};
}

ClientsService::ClientSaisi saisie(const QString& nomClient, double solde, const QString& type = {})
{
    // Describes a new client. To edit an existing one, the caller adds id and soldeCharge, the
    // balance its form loaded, and a jeton when the attempt is to be sent twice.
    ClientsService::ClientSaisi s;
    s.nom = nomClient;
    s.solde = solde;
    s.typeClient = type;
    return s;
}

// A data connection to a loopback port where nothing listens: every read fails.
std::unique_ptr<DatabaseServiceTest> baseInjoignable()
{
    quint16 portFerme = 0;
    {
        // Listening on port 0 makes the system pick a free port. The inner block then destroys the
        // server, which closes the port while its number stays known.
        QTcpServer serveur;
        if (!serveur.listen(QHostAddress::LocalHost, 0)) return nullptr;
        portFerme = serveur.serverPort();
    }
    // The port variable is replaced just for the creation and init of this connection, then put
    // back so that later connections reach the real test server. The result of init is not
    // checked, as the failure is expected to show at the first read.
    const QByteArray port = qgetenv("TARMELON_BD_PORT");
    qputenv("TARMELON_BD_PORT", QByteArray::number(portFerme));
    auto base = std::make_unique<DatabaseServiceTest>();
    base->init(ServeurTest::actuel().motDePasseUtilisateur);
    qputenv("TARMELON_BD_PORT", port);
    return base;
}

TEST_F(ClientsBd, FichierClients)
{
    const SessionAuth session = sessionDe(utilisateur("gerant", "Kaboré", "caissier", {110}));
    ClientsService service(*db);
    // Counts the operation tokens of the client form. The test uses the count to show that an
    // accepted save leaves one and a refused save leaves none.
    auto jetonsFiche = [&] {
        return nombre("SELECT COUNT(*) FROM jetons_operation WHERE type_operation = :t",
                      {{"t", JetonOperation::ficheClient}});
    };
    const double jetons = jetonsFiche();
    // Name, address and phone are sent with spaces around them. The checks below expect them
    // trimmed both in the returned client and in the row, with the inner spaces of the phone kept.
    ClientsService::ClientSaisi zoe = saisie("  " + nom("Zoé") + " ", 1500, "grossiste");
    zoe.adresse = "  Rue 12 ";
    zoe.telephone = " 70 00 00 01 ";
    const Client cree = service.enregistrerClient(session, zoe);
    EXPECT_GT(cree.id, 0);
    EXPECT_EQ(cree.nom, nom("Zoé"));
    EXPECT_EQ(cree.adresse, "Rue 12");
    EXPECT_EQ(lignes("SELECT nom, prenom, telephone, adresse, type_client, solde, actif FROM clients WHERE id = :id",
                     {{"id", cree.id}}),
              QStringList{nom("Zoé") + "||70 00 00 01|Rue 12|grossiste|1500.00|1"});

    // New clients as the form sends them: the balance and the type kept as typed.
    struct Cas {
        const char* nom;
        double solde;
        const char* type;
        const char* stocke; // type|solde
    };
    // An empty type is stored as "standard", while a given type is kept as it is. A negative
    // balance is accepted and means the client has credit: -2500 is stored as -2500.00.
    for (const Cas& c : {Cas{"solde vide", 0, "", "standard|0.00"}, Cas{"avoir", -2500, "standard", "standard|-2500.00"},
                         Cas{"décimales", 1234.6, "grossiste", "grossiste|1234.60"},
                         Cas{"ordinaire", 800, "ordinaire", "ordinaire|800.00"}}) {
        SCOPED_TRACE(c.nom);
        const Client client = service.enregistrerClient(session, saisie(nom(c.nom), c.solde, c.type));
        EXPECT_EQ(lignes("SELECT type_client, solde FROM clients WHERE id = :id", {{"id", client.id}}),
                  QStringList{c.stocke});
        EXPECT_DOUBLE_EQ(client.solde, c.solde);
    }

    // Refused before anything is written.
    const qint64 clients = compter("clients");
    // NaN has to be stopped explicitly, because it compares false with everything and would slip
    // through a plain range test.
    EXPECT_EQ(refus([&] {
                  service.enregistrerClient(session, saisie(nom("NaN"), std::numeric_limits<double>::quiet_NaN()));
              }),
              "Montant invalide");
    EXPECT_EQ(refus([&] { service.enregistrerClient(session, saisie("   ", 0)); }), "Le nom est obligatoire.");
    // Two ways of lacking the right: a known user who holds 101 but not 110, and an empty session
    // with no user at all. Both get the same message.
    for (const SessionAuth& sansDroit : {sessionDe(session.userId.value(), std::nullopt, {101}), SessionAuth{}})
        EXPECT_EQ(refus([&] { service.enregistrerClient(sansDroit, saisie(nom("Sans droit"), 0)); }),
                  ClientsService::messageSansDroit());
    ClientsService::ClientSaisi fantome = saisie(nom("Fantôme"), 0);
    fantome.id = 999999;
    // The loaded balance is supplied so that the refusal can come from the unknown id and not from
    // a missing soldeCharge.
    fantome.soldeCharge = 0;
    EXPECT_EQ(refus([&] { service.enregistrerClient(session, fantome); }), "Ce client n'existe plus.");
    EXPECT_EQ(compter("clients"), clients);
    // Five tokens for five accepted creations: Zoé and the four cases of the table. The refused
    // attempts added none.
    EXPECT_EQ(jetonsFiche(), jetons + 5);

    const int inactif = client("Inactif");
    sql("UPDATE clients SET actif = 0 WHERE id = :id", {{"id", inactif}});
    // Keeps two names out of the list, since the cases above also left clients in the table. The
    // order of the list is preserved, so the checks below cover sorting too: Inactif comes before
    // Zoé.
    auto noms = [](const QList<Client>& liste) {
        QStringList resultat;
        for (const Client& c : liste)
            if (c.nom.startsWith(nom("Zoé")) || c.nom.startsWith(nom("Inactif"))) resultat << c.nom;
        return resultat;
    };
    // Without an argument the inactive client is left out; passing true brings it back.
    EXPECT_EQ(noms(service.getClients()), QStringList{nom("Zoé")});
    EXPECT_EQ(noms(service.getClients(true)), (QStringList{nom("Inactif"), nom("Zoé")}));

    // Found by its trimmed name, even inactive; else created as an occasional client.
    EXPECT_EQ(service.trouverOuCreerClient("  " + nom("Inactif") + " ", "99").id, inactif);
    // A client created this way gets the type "ordinaire" and a zero balance, whereas the form
    // falls back to "standard" when no type is given.
    const Client nouveau = service.trouverOuCreerClient(nom("Passant") + " ", " 71 ");
    EXPECT_GT(nouveau.id, 0);
    EXPECT_EQ(lignes("SELECT nom, telephone, adresse, type_client, solde FROM clients WHERE id = :id",
                     {{"id", nouveau.id}}),
              QStringList{nom("Passant") + "|71||ordinaire|0.00"});
}

// A sale on credit recorded by another station while the form is open: an edit that leaves
// the balance field as loaded keeps it; one that changed the field is refused, as is an edit
// without the balance its form loaded.
// Values the columns cannot hold, sent past the form's own checks: the server's refusal names
// the field by the form's label, and nothing is written, for a creation as for an edit.
TEST_F(ClientsBd, ValeurRefuseeParSaColonneNommeLeChamp)
{
    const SessionAuth session = sessionDe(utilisateur("gerant", "Kaboré", "caissier", {110}));
    ClientsService service(*db);
    const Client existant = service.enregistrerClient(session, saisie(nom("Awa"), 0));
    // The limits in the message are grouped with no-break spaces, so the expected text is built
    // with U+00A0. A plain space would look the same and fail the comparison.
    const QString nbsp(QChar(0x00A0));
    const QString milliards = "9" + nbsp + "999" + nbsp + "999" + nbsp + "999";
    struct Cas {
        const char* nom;
        std::function<void(ClientsService::ClientSaisi&)> changer;
        QString message;
    };
    // Each text is one character over its limit: 31 for 30, 256 for 255, 151 for 150. The balance
    // 1e11 is above the largest accepted value, 9 999 999 999. Each case spoils a single field, so
    // the message can name no other.
    const Cas cas[] = {
        {"téléphone", [](ClientsService::ClientSaisi& c) { c.telephone = QString(31, QLatin1Char('7')); },
         QStringLiteral("« Téléphone » : 30 caractères au plus")},
        {"adresse", [](ClientsService::ClientSaisi& c) { c.adresse = QString(256, QLatin1Char('a')); },
         QStringLiteral("« Adresse / Secteur » : 255 caractères au plus")},
        {"nom", [](ClientsService::ClientSaisi& c) { c.nom = QString(151, QLatin1Char('n')); },
         QStringLiteral("« Client » : 150 caractères au plus")},
        {"solde", [](ClientsService::ClientSaisi& c) { c.solde = 1e11; },
         QStringLiteral("« Créance (FCFA) » : valeur hors limites (de -") + milliards + " à " + milliards + ")"},
    };
    const qint64 clients = compter("clients");
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ClientsService::ClientSaisi creation = saisie(nom("Refus"), 0);
        c.changer(creation);
        EXPECT_EQ(refus([&] { service.enregistrerClient(session, creation); }), c.message);
        ClientsService::ClientSaisi edition = saisie(nom("Awa"), 0);
        edition.id = existant.id;
        // Equal to the stored balance, so the edit is not refused for a stale or missing loaded
        // balance before its bad value is reached.
        edition.soldeCharge = 0;
        c.changer(edition);
        EXPECT_EQ(refus([&] { service.enregistrerClient(session, edition); }), c.message);
    }
    EXPECT_EQ(compter("clients"), clients);
    // COALESCE reads a NULL phone or address as empty text. The check is about the row being
    // untouched, not about which of the two is stored.
    EXPECT_EQ(lignes("SELECT nom, COALESCE(telephone, ''), COALESCE(adresse, ''), solde FROM clients WHERE id = :id",
                     {{"id", existant.id}}),
              QStringList{nom("Awa") + "|||0.00"});
}

// Three balances decide an edit: the one loaded by the form, the one typed and the one stored.
// Typed equal to loaded keeps the stored balance, typed different replaces it if the stored one
// has not moved since loading, and otherwise the edit is refused.
TEST_F(ClientsBd, ModificationSansEffacerLeSolde)
{
    const SessionAuth session = sessionDe(utilisateur("gerant", "Kaboré", "caissier", {110}));
    ClientsService service(*db);
    const int awa = client("Awa", 1234.6);
    // Plays a form opened while the balance was 1234.6: soldeCharge stays at that value whatever
    // happens to the row afterwards.
    auto edition = [&](double solde, const QString& telephone, const QString& jeton = {}) {
        ClientsService::ClientSaisi s = saisie(nom("Awa"), solde, "standard");
        s.id = awa;
        s.telephone = telephone;
        s.soldeCharge = 1234.6;
        s.jeton = jeton;
        return s;
    };
    auto fiche = [&] { return lignes("SELECT telephone, solde FROM clients WHERE id = :id", {{"id", awa}}); };

    // Unchanged field, unchanged balance: the decimals stay as stored.
    service.enregistrerClient(session, edition(1234.6, "70"));
    EXPECT_EQ(fiche(), QStringList{"70|1234.60"});

    // Stands for a credit sale made elsewhere while the form is open: 1234.60 + 15000 = 16234.60.
    // The next edit still sends 1234.6 as both loaded and typed, so it must save the phone without
    // bringing the old balance back.
    sql("UPDATE clients SET solde = solde + 15000 WHERE id = :id", {{"id", awa}});
    const Client garde = service.enregistrerClient(session, edition(1234.6, "71"));
    EXPECT_EQ(fiche(), QStringList{"71|16234.60"});
    EXPECT_DOUBLE_EQ(garde.solde, 16234.6);

    // Typed 0 differs from the loaded 1234.6, and the stored balance is now 16234.60. Saving would
    // wipe out the 15000, so the whole edit is refused, including its new phone.
    EXPECT_EQ(refus([&] { service.enregistrerClient(session, edition(0, "72")); }),
              "Le solde a changé entre-temps : rouvrez la fiche.");
    EXPECT_EQ(ClientsService::messageSoldeChange(), EditionSolde::messageSoldeChange());
    EXPECT_EQ(fiche(), QStringList{"71|16234.60"});
    // Without the loaded balance, whatever the balance sent: refused, never saved without it.
    for (const double solde : {0.0, 16234.6}) {
        ClientsService::ClientSaisi sansCharge = edition(solde, "72");
        sansCharge.soldeCharge.reset();
        EXPECT_EQ(refus([&] { service.enregistrerClient(session, sansCharge); }), EditionSolde::messageSansSoldeCharge());
    }
    EXPECT_EQ(fiche(), QStringList{"71|16234.60"});

    // Loaded anew: the balance typed replaces it.
    sql("UPDATE clients SET solde = 1234.6 WHERE id = :id", {{"id", awa}});
    const QString jeton = JetonOperation::nouveau();
    service.enregistrerClient(session, edition(-300, "73", jeton));
    EXPECT_EQ(fiche(), QStringList{"73|-300.00"});
    // The same attempt sent again answers the stored client and writes nothing.
    const Client rejeu = service.enregistrerClient(session, edition(5000, "74", jeton));
    EXPECT_EQ(rejeu.id, awa);
    EXPECT_EQ(rejeu.telephone, "73");
    EXPECT_EQ(fiche(), QStringList{"73|-300.00"});
}

// A balance typed on the form is a movement of the account, recorded with who typed it and
// why: the opening balance of a new client and each change (2 469 typed as 3 000 after a
// credit sale), none for an edit that leaves the balance or is refused, none twice for a
// retry. The statement adds up to the balance; the entries go with a deleted account.
TEST_F(ClientsBd, SoldeSaisiSurLaFicheEstUnMouvement)
{
    const int gerant = utilisateur("gerant", "Kaboré", "caissier", {110});
    const SessionAuth session = sessionDe(gerant, caisse("Caisse 1"));
    ClientsService service(*db);
    const Client awa = service.enregistrerClient(session, saisie(nom("Awa"), 2000));
    // Opened at zero, so it must leave no entry. The unfiltered read of editions_solde_client and
    // the last check of this test both rely on it.
    const Client sansSolde = service.enregistrerClient(session, saisie(nom("Sans solde"), 0));
    VenteService::DonneesVente v;
    v.caisseId = session.caisseId;
    v.clientId = awa.id;
    // One unit at 469 on credit takes the balance from the opening 2000 to 2469.
    v.lignes = {ligne(produit("Jus", 10), 1, 469)};
    v.modeEcran = QStringLiteral("credit");
    ASSERT_TRUE(VenteService(*db).saveVente(v));
    ASSERT_DOUBLE_EQ(solde(awa.id), 2469);

    auto edition = [&](double charge, double valeurSaisie, const QString& jeton = {}) {
        ClientsService::ClientSaisi s = saisie(nom("Awa"), valeurSaisie, "standard");
        s.id = awa.id;
        s.soldeCharge = charge;
        s.jeton = jeton;
        return s;
    };
    service.enregistrerClient(session, edition(2469, 2469)); // left as loaded
    // This form still holds the 2000 from before the sale. Accepting its 3000 would hide the 469
    // sold since, so it is refused and leaves no entry.
    EXPECT_EQ(refus([&] { service.enregistrerClient(session, edition(2000, 3000)); }),
              EditionSolde::messageSoldeChange());
    const QString jeton = JetonOperation::nouveau();
    service.enregistrerClient(session, edition(2469, 3000, jeton));
    service.enregistrerClient(session, edition(2469, 3000, jeton)); // the same attempt again
    EXPECT_DOUBLE_EQ(solde(awa.id), 3000);
    const QString auteur = QString::number(gerant);
    // The whole table is read without a client filter, so the two expected rows also rule out an
    // entry for the unchanged edit, the refused one, the retry or the zero opening. The amount is
    // new minus old: 3000 - 2469 = 531.
    EXPECT_EQ(lignes("SELECT client_id, ancien_solde, nouveau_solde, montant, motif, cree_par "
                     "FROM editions_solde_client ORDER BY id"),
              (QStringList{QStringLiteral("%1|0.00|2000.00|2000.00|Solde d'ouverture|%2").arg(awa.id).arg(auteur),
                           QStringLiteral("%1|2469.00|3000.00|531.00|Solde modifié sur la fiche|%2")
                               .arg(awa.id)
                               .arg(auteur)}));

    // The range runs one day either side of today, so that entries written around midnight still
    // fall inside it.
    const QDate jour = QDate::currentDate();
    HistoriqueMouvementsService historique(*db);
    const QList<MouvementClient> mouvements =
        historique.getMouvements(awa.id, jour.addDays(-1), jour.addDays(1), "tous");
    QStringList vus;
    double total = 0;
    for (const MouvementClient& m : mouvements) {
        vus << QStringLiteral("%1|%2|%3|%4").arg(m.type, m.description).arg(m.debit).arg(m.creance);
        total += m.creance;
    }
    // Opening balance, credit sale and edit: 2000 + 469 + 531 = 3000, the balance of the account.
    // The two typed balances appear as type "solde", which is why the "versement" filter below
    // finds nothing.
    EXPECT_EQ(vus.size(), 3);
    EXPECT_TRUE(vus.contains("solde|Solde d'ouverture|0|2000"));
    EXPECT_TRUE(vus.contains("solde|Solde modifié sur la fiche|0|531"));
    EXPECT_DOUBLE_EQ(total, solde(awa.id));
    EXPECT_EQ(historique.getMouvements(awa.id, jour.addDays(-1), jour.addDays(1), "versement").size(), 0);

    // Settled on the form and deleted: its entries go with it.
    const Client ouvert = service.enregistrerClient(session, saisie(nom("Ouvert"), 750.5));
    ClientsService::ClientSaisi fermer = saisie(nom("Ouvert"), 0);
    fermer.id = ouvert.id;
    fermer.soldeCharge = 750.5;
    // Bringing 750.5 down to 0 writes a second entry next to the opening one. Both must not block
    // the deletion that follows, unlike sales, payments, returns and credit notes.
    service.enregistrerClient(session, fermer);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM editions_solde_client WHERE client_id = :c", {{"c", ouvert.id}}), 2);
    EXPECT_EQ(refus([&] { service.retirerClient(session, ouvert.id); }), QString());
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM editions_solde_client WHERE client_id = :c", {{"c", ouvert.id}}), 0);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM editions_solde_client WHERE client_id = :c", {{"c", sansSolde.id}}), 0);
}

// Deleted only when settled and named by nothing: a sale whatever its status, a payment or
// refund, a return, a credit note made out to its name.
TEST_F(ClientsBd, SuppressionSeulementDUnCompteSoldeSansMouvement)
{
    const SessionAuth session = sessionDe(utilisateur("gerant", "Kaboré", "caissier", {110}));
    ClientsService service(*db);
    struct Cas {
        const char* nom;
        double solde;
        const char* mouvement; // what names it, written by `nommer`
        QString message;       // empty: deleted
    };
    // Writes the row that ties the account to something. For a sale, the text after the six
    // characters of "folio " is its status, so "folio ferme" gives "ferme". A refund is a payment
    // with a negative amount, and a credit note is linked by the client's name, not by id.
    const auto nommer = [&](int id, const QString& nomClient, const QString& mouvement) {
        if (mouvement.startsWith(QStringLiteral("folio ")))
            folio({{"client_id", id}, {"statut", mouvement.mid(6)}});
        else if (mouvement == QStringLiteral("versement"))
            sql("INSERT INTO versements_client (client_id, montant) VALUES (:c, 2000)", {{"c", id}});
        else if (mouvement == QStringLiteral("remboursement"))
            sql("INSERT INTO versements_client (client_id, montant) VALUES (:c, -500)", {{"c", id}});
        else if (mouvement == QStringLiteral("retour"))
            sql("INSERT INTO retour_produit (client_id, montant, mode_remboursement) VALUES (:c, 300, 'especes')",
                {{"c", id}});
        else if (mouvement == QStringLiteral("avoir"))
            sql("INSERT INTO avoirs (client_nom, montant) VALUES (:n, 1000)", {{"n", nomClient}});
        // An other client's credit note of another name names nobody here.
        else if (mouvement == QStringLiteral("avoir d'un autre"))
            sql("INSERT INTO avoirs (client_nom, montant) VALUES ('Quelqu''un d''autre', 1000)");
    };
    // A balance blocks the deletion in either direction, even -0.5. The other refusals use a zero
    // balance, so that the linked row alone can explain them. The credit note made out to someone
    // else must not block.
    const QList<Cas> cas{
        {"sans mouvement", 0, "", {}},
        {"avoir d'un autre", 0, "avoir d'un autre", {}},
        {"débiteur", 500, "", ClientsService::messageCompteNonSolde()},
        {"créditeur", -0.5, "", ClientsService::messageCompteNonSolde()},
        {"vente fermée", 0, "folio ferme", ClientsService::messageVentesEnregistrees()},
        {"vente annulée", 0, "folio annule", ClientsService::messageVentesEnregistrees()},
        {"vente en attente", 0, "folio en_attente", ClientsService::messageVentesEnregistrees()},
        {"versements", 0, "versement", ClientsService::messageVersementsEnregistres()},
        {"remboursement", 0, "remboursement", ClientsService::messageVersementsEnregistres()},
        {"retour", 0, "retour", ClientsService::messageRetoursEnregistres()},
        {"avoir à son nom", 0, "avoir", ClientsService::messageAvoirsEnregistres()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const int id = client(c.nom, c.solde);
        // The name is passed with its prefix because that is how client() stored it. Without it,
        // the credit note would name nobody and the "avoir à son nom" case would be deleted.
        nommer(id, nom(c.nom), QString::fromUtf8(c.mouvement));
        EXPECT_EQ(refus([&] { service.retirerClient(session, id); }), c.message);
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :id", {{"id", id}}), c.message.isEmpty() ? 0 : 1);
    }
    const int sansDroit = client("sans droit");
    // The account is settled and has no movement, so the missing right is the one thing left to
    // refuse. Holding 108 does not replace 110.
    EXPECT_EQ(refus([&] { service.retirerClient(sessionDe(*session.userId, std::nullopt, {108}), sansDroit); }),
              ClientsService::messageSansDroit());
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :id", {{"id", sansDroit}}), 1);
    // Already gone: nothing to refuse.
    EXPECT_EQ(refus([&] { service.retirerClient(session, 999999); }), QString());
}

// A repayment's notes are a TEXT column, which counts bytes: 65 535 "é" (131 070 bytes) are
// refused naming the field and its limit in bytes, with nothing recorded; as many bytes pass.
TEST_F(ClientsBd, NotesDuVersementTropLonguesEnOctets)
{
    const SessionAuth session = sessionDe(utilisateur("gerant", "Kaboré", "caissier", {110}), caisse("Caisse 1"));
    ClientsService service(*db);
    const int cli = client("Notes", 5000);
    QString refuse = refus([&] { service.saveVersement(session, cli, "especes", QString(65535, u'é'), 1000); });
    // Both kinds of no-break space are turned into plain ones, so the check does not depend on
    // which of them groups the digits of 65 535.
    EXPECT_EQ(refuse.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' '),
              "« Notes (facultatif) » est trop long (65 535 octets au plus)");
    EXPECT_EQ(compter("versements_client"), 0);
    EXPECT_DOUBLE_EQ(solde(cli), 5000);
    // Exactly at the limit: 32 767 "é" of two bytes make 65 534, and the final "e" adds the last
    // one.
    ASSERT_TRUE(service.saveVersement(session, cli, "especes", QString(65535 / 2, u'é') + u'e', 1000));
    EXPECT_DOUBLE_EQ(solde(cli), 4000);
}

// An occasional client's credit sale repaid in full, then cancelled: the account stays through
// the repayment, so the cancellation finds it and gives the repaid money back as credit; the
// ranking names the client, never "Client de passage".
TEST_F(ClientsBd, ClientOrdinaireSoldePuisVenteAnnulee)
{
    const SessionAuth session = sessionDe(utilisateur("gerant", "Kaboré", "caissier", {110}), caisse("Caisse 1"));
    ClientsService service(*db);
    const int p = produit("Bière", 10);
    // Created as "ordinaire", the type whose account must survive being settled to zero.
    const Client passant = service.trouverOuCreerClient(nom("Passant"), "70");
    ASSERT_GT(passant.id, 0);
    VenteService::DonneesVente v;
    v.caisseId = session.caisseId;
    v.clientId = passant.id;
    // Two units at 1000 make the 2000 owed, which the payment below repays in full.
    v.lignes = {ligne(p, 2, 1000)};
    v.modeEcran = QStringLiteral("credit");
    const std::optional<int> vente = VenteService(*db).saveVente(v);
    ASSERT_TRUE(vente);
    EXPECT_DOUBLE_EQ(solde(passant.id), 2000);

    ASSERT_TRUE(service.saveVersement(session, passant.id, "especes", "", 2000));
    EXPECT_DOUBLE_EQ(solde(passant.id), 0);
    const QDate jour = QDate::currentDate();
    // Each line reads name, sales, paid, balance. After the repayment the third figure is still 0,
    // so a payment on the account does not count as paid in this ranking.
    const auto classement = [&] {
        QStringList vus;
        for (const PerformanceClient& r :
             PerformanceClientsService(*db).getPerformances(jour.addDays(-1), jour.addDays(1)))
            vus << QStringLiteral("%1|%2|%3|%4").arg(r.nom).arg(r.totalVentes).arg(r.totalPaye).arg(r.solde);
        return vus;
    };
    EXPECT_EQ(classement(), QStringList{nom("Passant") + "|2000|0|0"});

    // Cancelling takes the 2000 of the sale off a balance already at 0, which gives -2000.
    const ResultatAnnulation annulation = HistoriqueVenteService(*db).annulerVente(*vente);
    EXPECT_TRUE(annulation.success) << annulation.message.value_or(QString()).toStdString();
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :id", {{"id", passant.id}}), 1);
    // The 2 000 repaid for a sale that no longer stands: credit on the account.
    EXPECT_DOUBLE_EQ(solde(passant.id), -2000);
    // The cancelled sale was the client's only one, so the client leaves the ranking although the
    // account still exists with its credit.
    EXPECT_TRUE(classement().isEmpty());

    // Its movements stay reachable, and add up to its balance.
    const QList<MouvementClient> mouvements =
        HistoriqueMouvementsService(*db).getMouvements(passant.id, jour.addDays(-1), jour.addDays(1), "tous");
    double total = 0;
    for (const MouvementClient& m : mouvements) total += m.creance;
    EXPECT_EQ(mouvements.size(), 2);
    EXPECT_DOUBLE_EQ(total, -2000);
}

TEST_F(ClientsBd, FicheClientVentesEtVersements)
{
    const int cli = client("Awa");
    // Closed sales one minute apart, from 10:00 with 1000 to 10:31 with 1031. The minute is padded
    // to two digits to keep the timestamp valid.
    for (int i = 0; i < 32; ++i)
        folio({{"client_id", cli}, {"statut", "ferme"}, {"montant_total", 1000 + i},
               {"created_at", QStringLiteral("2026-01-01 10:%1:00").arg(i, 2, 10, QLatin1Char('0'))}});
    // Dated a month later than the closed sales, these would head the list if their status let
    // them in.
    for (const char* s : {"en_attente", "renvoyee", "annule"})
        folio({{"client_id", cli}, {"statut", s}, {"created_at", "2026-02-01 10:00:00"}});
    ClientsService service(*db);
    const QList<FolioResume> folios = service.getFoliosClient(cli);
    // The 30 latest closed sales come newest first, from 1031 down to 1002. The two oldest, 1000
    // and 1001, are cut off.
    ASSERT_EQ(folios.size(), 30);
    EXPECT_DOUBLE_EQ(folios.first().montant_total, 1031);
    EXPECT_DOUBLE_EQ(folios.last().montant_total, 1002);

    const SessionAuth session = sessionDe(utilisateur("gerant", "Kaboré", "caissier", {110}), caisse("Caisse 1"));
    ASSERT_TRUE(service.saveVersement(session, cli, "especes", "premier", 500));
    ASSERT_TRUE(service.saveVersement(session, cli, "mobile_money", "second", 700));
    // Payments also come latest first, so "second" is expected at index 0.
    const QList<VersementClient> versements = service.getVersementsClient(cli);
    ASSERT_EQ(versements.size(), 2);
    EXPECT_EQ(versements[0].notes, "second");
    EXPECT_EQ(versements[0].mode_paiement, "mobile_money");

    // A client without anything reads as empty (a failed read throws: below).
    const int vide = client("Vide");
    EXPECT_TRUE(service.getFoliosClient(vide).isEmpty());
    EXPECT_TRUE(service.getVersementsClient(vide).isEmpty());
}

// The screens' reads tell a failure from an empty answer.
TEST_F(ClientsBd, LectureEchoueeDistincteDUneListeVide)
{
    const int cli = client("Awa");
    const QDate mois(2026, 3, 1);
    // The same calls are first made on the working connection, so that the exceptions expected
    // below can be put down to the connection and not to the arguments.
    EXPECT_NO_THROW(HistoriqueMouvementsService(*db).getMouvements(cli, mois, mois, "tous"));
    EXPECT_NO_THROW(PerformanceClientsService(*db).getPerformances(mois, mois));

    const std::unique_ptr<DatabaseServiceTest> horsLigne = baseInjoignable();
    ASSERT_TRUE(horsLigne);
    ClientsService clients(*horsLigne);
    EXPECT_THROW(clients.getClients(), ErreurBd);
    EXPECT_THROW(clients.getFoliosClient(cli), ErreurBd);
    EXPECT_THROW(clients.getVersementsClient(cli), ErreurBd);
    HistoriqueMouvementsService historique(*horsLigne);
    EXPECT_THROW(historique.getClients(""), ErreurBd);
    EXPECT_THROW(historique.getMouvements(cli, mois, mois, "tous"), ErreurBd);
    EXPECT_THROW(PerformanceClientsService(*horsLigne).getPerformances(mois, mois), ErreurBd);
}

// Every payment and refund keeps the account, an occasional client's settled to zero too.
TEST_F(ClientsBd, VersementsEtRemboursements)
{
    struct Cas {
        const char* nom;
        const char* type;
        double solde, montant;
        const char* mode;
        double soldeFinal;
    };
    // The final balance is the starting one minus the amount, and a refund is a negative amount:
    // -1000 - (-1000) = 0. Paying more than is owed is allowed and leaves credit: 5000 - 7000 =
    // -2000. A start of 5000.004 ends at 0, while 5000.01 keeps its centime.
    const QList<Cas> cas{
        {"ordinaire soldé", "ordinaire", 5000, 5000, "especes", 0},
        {"standard soldé", "standard", 5000, 5000, "especes", 0},
        {"versement sans dette", "standard", 0, 1000, "especes", -1000},
        {"versement au-delà", "standard", 5000, 7000, "especes", -2000},
        {"remboursement mobile", "standard", -1000, -1000, "mobile_money", 0},
        {"ordinaire à 0.004", "ordinaire", 5000.004, 5000, "especes", 0},
        {"ordinaire à 0.01", "ordinaire", 5000.01, 5000, "especes", 0.01},
        {"remboursement", "ordinaire", -2000, -2000, "especes", 0},
        {"versement partiel", "ordinaire", 5000, 2000, "especes", 3000},
    };
    const int caisseId = caisse("Caisse 1");
    const int caissier = utilisateur("caissier", "Traoré", "caissier", {110});
    const SessionAuth session = sessionDe(caissier, caisseId);
    ClientsService service(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Inserted directly to set the type and the starting balance of the case without going
        // through the form's own rules.
        const int id = inserer("INSERT INTO clients (nom, type_client, solde) VALUES (:n, :t, :s)",
                               {{"n", nom(c.nom)}, {"t", c.type}, {"s", c.solde}});
        ASSERT_TRUE(service.saveVersement(session, id, c.mode, "note", c.montant));
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :id", {{"id", id}}), 1);
        EXPECT_NEAR(solde(id), c.soldeFinal, 1e-9);
        EXPECT_EQ(lignes("SELECT montant + 0, mode_paiement, notes, cree_par, caisse_id FROM versements_client "
                         "WHERE client_id = :id",
                         {{"id", id}}),
                  QStringList{QStringLiteral("%1|%2|note|%3|%4")
                                  .arg(QString::number(c.montant, 'f', 2), c.mode)
                                  .arg(caissier)
                                  .arg(caisseId)});
    }
}

// An amount typed with more decimals than the columns keep: the payment row and the balance
// take the same amount at the centime, so the balance moves by exactly what the rows add up to.
TEST_F(ClientsBd, VersementAuCentimeEgalAuSolde)
{
    struct Cas {
        const char* texte;
        const char* stocke;  // versements_client.montant
        const char* soldeFinal;
        double depart = 1000; // the balance before
    };
    // Halves are rounded away from zero, in both directions: 100.005 gives 100.01 and -0.125 gives
    // -0.13. The refund then moves the balance from -1000 to -999.87. Comma and point are both
    // read as the decimal mark.
    const QList<Cas> cas{
        {"100,005", "100.01", "899.99"},
        {"100.005", "100.01", "899.99"},
        {"1 000,004", "1000.00", "0.00"},
        {"-0,125", "-0.13", "-999.87", -1000}, // a refund, from the client's credit
        {"333,6333", "333.63", "666.37"},
    };
    const int caisseId = caisse("Caisse 1");
    const SessionAuth session = sessionDe(utilisateur("caissier", "Traoré", "caissier", {110}), caisseId);
    ClientsService service(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte);
        const int id = client(QString::fromUtf8(c.texte), c.depart);
        // The text goes through lireMontant and its value is passed on unrounded, so bringing it
        // to the centime is left to saveVersement.
        const MontantLu lu = lireMontant(QString::fromUtf8(c.texte));
        ASSERT_TRUE(lu.estNombre());
        ASSERT_TRUE(service.saveVersement(session, id, "especes", "", lu.valeur));
        // The third column compares the change in balance with the recorded amount, for instance
        // (1000 - 899.99) - 100.01 = 0.00. The CAST keeps the calculation in decimals on the
        // server, so no binary rounding can blur a difference of one centime.
        EXPECT_EQ(lignes("SELECT v.montant, c.solde, (CAST(:depart AS DECIMAL(12, 2)) - c.solde) - v.montant FROM versements_client v "
                         "JOIN clients c ON c.id = v.client_id WHERE v.client_id = :id",
                         {{"id", id}, {"depart", c.depart}}),
                  QStringList{QStringLiteral("%1|%2|0.00").arg(QLatin1String(c.stocke), QLatin1String(c.soldeFinal))});
    }
}

// Refusals take two forms here: a missing till, a missing right and a locked till throw, while an
// unknown client or a non-finite amount returns false. All the attempts share one client, whose
// balance and payments are checked once at the end.
TEST_F(ClientsBd, VersementsRefusesSansRienEcrire)
{
    const int cli = client("Awa", 1000);
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo", "caissier", {110});
    const SessionAuth session = sessionDe(gerant, caisseId);
    ClientsService service(*db);

    // The right is present but caisseId is not, since sessionDe leaves it empty by default.
    EXPECT_EQ(refus([&] { service.saveVersement(sessionDe(gerant), cli, "especes", "", 500); }),
              "Vous devez être rattaché à une caisse pour effectuer cette opération.");
    for (const SessionAuth& sansDroit : {sessionDe(gerant, caisseId, {101, 108}), SessionAuth{}})
        EXPECT_EQ(refus([&] { service.saveVersement(sansDroit, cli, "especes", "", 500); }),
                  ClientsService::messageSansDroit());
    // A client that does not exist: nothing recorded against no account.
    EXPECT_FALSE(service.saveVersement(session, 999999, "especes", "", 500));
    EXPECT_FALSE(service.saveVersement(session, cli, "especes", "", std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(service.saveVersement(session, cli, "especes", "", std::numeric_limits<double>::quiet_NaN()));
    // The account switched off, or stripped of 110, since its session was made: refused on
    // its row as without the right.
    for (const char* changement : {"UPDATE utilisateurs SET actif = 0 WHERE id = :id",
                                   "UPDATE utilisateurs SET permissions = '[101]' WHERE id = :id"}) {
        // The session object still lists 110. Just the user's row changes, so the refusal shows
        // that rights are checked again in the database when the payment is made.
        sql(changement, {{"id", gerant}});
        EXPECT_EQ(refus([&] { service.saveVersement(session, cli, "especes", "", 500); }),
                  ClientsService::messageSansDroit());
        // Restores both columns, so that each change is tested alone and the locked till below is
        // reached by a user in good standing.
        sql("UPDATE utilisateurs SET actif = 1, permissions = '[110]' WHERE id = :id", {{"id", gerant}});
    }

    // The till is locked by the same user who then tries to pay, so even the person closing it
    // cannot record a payment meanwhile.
    verrouillerCaisse(caisseId, gerant);
    // Caught here because refus lets CaisseVerrouilleeException through. ADD_FAILURE does not stop
    // the test, so the final checks still run if the payment wrongly succeeds.
    try {
        service.saveVersement(session, cli, "especes", "", 500);
        ADD_FAILURE() << "le versement est passé pendant la clôture";
    } catch (const CaisseVerrouilleeException& e) {
        EXPECT_EQ(e.message(), "Cette caisse est en cours de clôture par Ouédraogo, veuillez patienter.");
    }
    EXPECT_EQ(compter("versements_client"), 0);
    EXPECT_DOUBLE_EQ(solde(cli), 1000);
}

} // namespace
