// The Kelvo import beside the shop's other stations, against the test server: an error that
// ends the import late takes the earlier phases with it, a deadlock on a balance leaves no
// half import, and an import waiting for keep or drop slows no sale and holds only the
// accounts it raised, until the drop releases them.

#include "services/base/jetons_support.h"
#include "services/donnees/kelvo_support.h"

#include "services/clients/clients_service.h"
#include "services/base/credentials_support.h"
#include "services/base/jeton_operation.h"
#include "services/vente/vente_service.h"

#include <QElapsedTimer>

#include <cstdio>
#include <thread>

namespace {

using namespace kelvo_support;

const QStringList colonnesTarifs{"CodeProduit", "Désignation", "Famille",      "Prix_Achat",
                                 "Prix_unitaire", "Prix_Revendeur", "Qté_Boutique", "Qté_Magasin"};
const QStringList colonnesFiches{"NomClient", "Adresse", "Responsable", "ContactResponsable"};
const QStringList colonnesFichesFournisseurs{"NomFournisseurs", "Adresse", "Responsable", "ContactResponsable"};
const QStringList colonnesDepenses{"Date", "Categorie", "Designation", "Montant", "N°Piece"};
const QStringList colonnesRetraits{"Operateur", "IdRetrait", "MontantRetrait", "DateRetrait"};
const QStringList colonnesDefectueux{"IdRetrait", "Operateur", "Désignation", "DateRetrait", "Prix_unitaire", "Quantité",
                                     "Prix_total"};

class KelvoPostesBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        effacer();
        alignerCompte(caissier());
    }
    void TearDown() override
    {
        if (root) effacer();
        JetonsOperationBd::TearDown();
    }
    void effacer()
    {
        for (const char* texte :
             {"DELETE FROM versements_client", "DELETE FROM depenses WHERE description LIKE 'KELVO POSTES %'",
              "DELETE FROM avoirs WHERE client_nom LIKE 'KELVO POSTES %'", "DELETE FROM retraits_defectueux",
              "DELETE FROM tarifs WHERE nom LIKE 'KELVO POSTES %'", "DELETE FROM clients WHERE nom LIKE 'KELVO POSTES %'",
              "DELETE FROM fournisseurs WHERE nom LIKE 'KELVO POSTES %'",
              "DELETE FROM categories WHERE nom LIKE 'KELVO POSTES %'"})
            sql(texte);
    }

    int compte(const char* nom, double solde = 0)
    {
        return inserer("INSERT INTO clients (nom, solde) VALUES (:nom, :solde)",
                       {{"nom", QStringLiteral("KELVO POSTES ") + QString::fromUtf8(nom)}, {"solde", solde}});
    }
    QString etatCompte(int id)
    {
        return lignes("SELECT solde, credit_import_applique FROM clients WHERE id = :id", {{"id", id}}).value(0);
    }

    // What the import's phases 1 to 9 leave in the base, seen from another connection.
    QString visible()
    {
        return QStringLiteral("%1 catégories, %2 fournisseurs, %3 clients, %4 produits, %5 avoirs, %6 dépenses, "
                              "%7 retraits, %8 mouvements, %9 jetons")
            .arg(compter("categories WHERE nom LIKE 'KELVO POSTES %'"))
            .arg(compter("fournisseurs WHERE nom LIKE 'KELVO POSTES %'"))
            .arg(compter("clients WHERE nom LIKE 'KELVO POSTES %'"))
            .arg(compter("tarifs WHERE nom LIKE 'KELVO POSTES %'"))
            .arg(compter("avoirs WHERE client_nom LIKE 'KELVO POSTES %'"))
            .arg(compter("depenses WHERE description LIKE 'KELVO POSTES %'"))
            .arg(compter("retraits_defectueux"))
            .arg(compter("mouvements_stock"))
            .arg(compter("jetons_operation WHERE type_operation = 'import_kelvo'"));
    }

    // The server's id of the connection whose transaction holds rows (the import's: the
    // stations of these tests write nothing while it is looked for).
    std::optional<qint64> connexionDeLImport()
    {
        const ValeurTexte v = valeur("SELECT t.trx_mysql_thread_id FROM information_schema.INNODB_TRX t "
                                     "JOIN information_schema.PROCESSLIST p ON p.ID = t.trx_mysql_thread_id "
                                     "WHERE p.USER = 'tarmelon_user' LIMIT 1");
        return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
    }
    // Waits until another connection runs a statement on the clients (the one that waits for
    // a row the import holds) and the server counts a row lock wait in progress.
    bool attendreUneAttenteDeVerrou()
    {
        return attendre([&] {
            return compter("information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND COMMAND NOT IN ('Sleep', 'Prepare') "
                           "AND INFO LIKE '%clients%'") > 0
                   && statut("INNODB_ROW_LOCK_CURRENT_WAITS") > 0;
        });
    }
    // A count of the server's since it started (row lock waits, deadlocks), or a gauge (row
    // lock waits in progress). These tests run alone on the server (EXCLUSIF): what a count
    // gains in between is theirs.
    qint64 statut(const char* variable)
    {
        return qint64(nombre("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = :v",
                             {{"v", QString::fromUtf8(variable)}}));
    }
    qint64 attentesDeVerrou() { return statut("INNODB_ROW_LOCK_WAITS"); }

    // A sale of one Alpha at the fixture's till, through the sales service of `ventes`.
    static std::optional<int> vendre(VenteService& ventes, const LigneVente& l, int caisse)
    {
        VenteService::DonneesVente v;
        v.caisseId = caisse;
        v.lignes = {l};
        v.montantEspeces = v.montantRecu = 500;
        v.jeton = JetonOperation::nouveau();
        return ventes.saveVente(v);
    }

    SessionAuth caissier() const
    {
        SessionAuth s;
        s.userId = gerant;
        s.role = QStringLiteral("caissier");
        s.permissions = {110};
        s.caisseId = caisseId;
        return s;
    }

    static KelvoImportService::Bornes sansCadence()
    {
        KelvoImportService::Bornes b;
        b.cadenceProgressionMs = 0; // every row reported: the tests sync on a given row
        return b;
    }
};

// Phases 1 to 9 on, each with one row to write; the import's connection is killed as phase 9
// reports its start, so its first statement finds the transaction gone. The import ends there:
// phases 1 to 8 are in the result, each with its row, and none of those rows stays.
TEST_F(KelvoPostesBd, ErreurEnPhase9RetireLesPhases1A8)
{
    KelvoDonnees d;
    d.familles = {QStringLiteral("KELVO POSTES Bières")};
    d.fournisseurs = table(colonnesFichesFournisseurs, {{"KELVO POSTES Sobbra", "", "", ""}});
    d.clients = table(colonnesFiches, {{"KELVO POSTES Awa", "Ouaga", "", ""}});
    d.tarifs = table(colonnesTarifs, {{"1", "KELVO POSTES Castel", "KELVO POSTES Bières", "400", "600", "550", "10", "0"}});
    d.creditsClients = table({"NomClient", "Reste"}, {{"KELVO POSTES Bintou", "5000"}});
    d.creditsFournisseurs = table({"NomFournisseurs", "Reste"}, {{"KELVO POSTES Brakina", "3000"}});
    d.avoirs = table({"NomClient", "MontantAvoir", "IdOperation"}, {{"KELVO POSTES Awa", "1500", "T1"}});
    d.depensesCaisse = table(colonnesDepenses, {{"7/1/2024", "Transport", "KELVO POSTES Taxi", "2000", ""}});
    d.retraitsDef = table(colonnesRetraits, {{"Awa", "R1", "0", "7/2/2024"}});
    d.defectueux = table(colonnesDefectueux, {{"R1", "Awa", "KELVO POSTES Castel", "7/2/2024", "600", "2", "1200"}});
    KelvoImportOptions options = aucunePhase();
    for (const auto& phase : KelvoImportService::phases().mid(0, 9)) options.*phase.option = true;

    KelvoImportService service(*db);
    service.definirBornes(sansCadence());
    std::optional<qint64> tuee;
    const KelvoImportResult r =
        service.importer(sessionImport(), analyse(std::move(d)), options, jeton(), [&](const QString& phase, int faits, int) {
            if (phase != QStringLiteral("Retraits défectueux") || faits != 0 || tuee) return;
            tuee = connexionDeLImport();
            if (tuee) sql(QStringLiteral("KILL CONNECTION %1").arg(*tuee)); // a number read from the server
        });
    ASSERT_TRUE(tuee.has_value()) << "the import's transaction was not found";
    EXPECT_EQ(r.messageErreur, std::optional<QString>(DatabaseService::messageConnexionPerdue()));
    EXPECT_FALSE(r.annule);
    EXPECT_FALSE(r.issueInconnue);
    EXPECT_FALSE(service.enAttenteDecision());
    QStringList phases;
    for (const auto& [libelle, resultat] : r.resultats) phases << libelle + QStringLiteral(" : ") + resume(resultat);
    EXPECT_EQ(phases, (QStringList{"Catégories : 1 insérées, 0 ignorées", "Fournisseurs : 1 insérées, 0 ignorées",
                                   "Clients : 1 insérées, 0 ignorées", "Produits : 1 insérées, 0 ignorées",
                                   "Crédits clients : 1 insérées, 0 ignorées", "Dettes fournisseurs : 1 insérées, 0 ignorées",
                                   "Avoirs clients : 1 insérées, 0 ignorées", "Dépenses : 1 insérées, 0 ignorées"}));
    EXPECT_EQ(visible(), "0 catégories, 0 fournisseurs, 0 clients, 0 produits, 0 avoirs, 0 dépenses, 0 retraits, "
                         "0 mouvements, 0 jetons");
}

// Phase 5 raises A's balance, then needs B, which another station holds while it waits for
// A: a deadlock. The other station has written much more, so InnoDB rolls the import back
// (the lighter transaction); the import ends and leaves nothing, the station's work goes
// through. Should InnoDB pick the station instead, the import must be whole and the station's
// work absent. Either way the victim is told of a deadlock (1213, in the user's words), which
// the server sees at once, not of a lock wait run out.
TEST_F(KelvoPostesBd, InterblocageSurUnSolde)
{
    const int a = compte("A");
    const int b = compte("B");
    auto autre = ServeurTest::actuel().connexionRoot();
    autre->execute(QStringLiteral("START TRANSACTION"));
    // Weight: the deadlock's victim is the transaction that wrote and locked less.
    autre->execute(QStringLiteral("INSERT INTO categories (nom) SELECT CONCAT('KELVO POSTES poids ', seq) FROM seq_1_to_500"));
    autre->execute(QStringLiteral("UPDATE clients SET solde = solde + 7 WHERE id = :id"), {{QStringLiteral("id"), b}});

    KelvoImportService service(*db);
    service.definirBornes(sansCadence());
    KelvoImportOptions options = aucunePhase();
    options.creditsClients = true;
    std::optional<QString> erreurAutre;
    std::thread attenteSurA;
    const qint64 interblocagesAvant = statut("INNODB_DEADLOCKS");
    QElapsedTimer chrono;
    chrono.start();
    const KelvoImportResult r = service.importer(
        sessionImport(),
        analyse([](KelvoDonnees& d) {
            d.creditsClients = table({"NomClient", "Reste"}, {{"KELVO POSTES A", "1000"}, {"KELVO POSTES B", "2000"}});
        }),
        options, jeton(), [&](const QString& phase, int faits, int) {
            // A is locked by the import: the other station now waits for it, holding B.
            if (phase != QStringLiteral("Crédits clients") || faits != 1) return;
            attenteSurA = std::thread([&] {
                try {
                    autre->execute(QStringLiteral("UPDATE clients SET solde = solde + 10 WHERE id = :id"),
                                   {{QStringLiteral("id"), a}});
                } catch (const ErreurBd& e) {
                    erreurAutre = e.message();
                }
            });
            EXPECT_TRUE(attendreUneAttenteDeVerrou());
        });
    const qint64 duree = chrono.elapsed();
    const QString interblocage =
        QStringLiteral("Écriture interrompue : elle croisait celle d'un autre poste. Rien n'a été enregistré ; réessayez.");
    ASSERT_TRUE(attenteSurA.joinable()) << "phase 5 never reached its second row";
    attenteSurA.join();
    if (erreurAutre) {
        autre->execute(QStringLiteral("ROLLBACK"));
    } else {
        autre->execute(QStringLiteral("COMMIT"));
    }
    std::printf("[ interblocage ] victime : %s, import fini en %lld ms\n",
                erreurAutre ? qPrintable(QStringLiteral("l'autre poste (") + *erreurAutre + QLatin1Char(')')) : "l'import",
                static_cast<long long>(duree));
    EXPECT_EQ(statut("INNODB_DEADLOCKS") - interblocagesAvant, 1);
    EXPECT_FALSE(service.enAttenteDecision());

    if (!erreurAutre) {
        // The import was the victim: ended, rolled back whole; the station's work stays.
        ASSERT_TRUE(r.messageErreur.has_value());
        EXPECT_TRUE(r.messageErreur->contains(interblocage)) << r.messageErreur->toStdString();
        EXPECT_TRUE(r.resultats.isEmpty());
        EXPECT_EQ(etatCompte(a), "10.00|0");
        EXPECT_EQ(etatCompte(b), "7.00|0");
        EXPECT_EQ(compter("jetons_operation WHERE type_operation = 'import_kelvo'"), 0);
        EXPECT_EQ(compter("categories WHERE nom LIKE 'KELVO POSTES poids %'"), 500);
    } else {
        // The station was the victim: its whole transaction is gone, the import is whole.
        EXPECT_EQ(*erreurAutre, interblocage);
        EXPECT_FALSE(r.messageErreur.has_value()) << r.messageErreur->toStdString();
        EXPECT_EQ(resumeCourt(resultatDe(r, QStringLiteral("Crédits clients"))), "2 insérées, 0 ignorées");
        EXPECT_EQ(etatCompte(a), "1000.00|1");
        EXPECT_EQ(etatCompte(b), "2000.00|1");
        EXPECT_EQ(compter("jetons_operation WHERE type_operation = 'import_kelvo'"), 1);
        EXPECT_EQ(compter("categories WHERE nom LIKE 'KELVO POSTES poids %'"), 0);
    }
}

// An import cancelled after phase 5 waits for keep or drop, holding the account it raised.
// Meanwhile another station sells without waiting for any lock; a payment on that account
// fails at the station's own lock wait, one on another account goes through without waiting;
// the drop releases a payment left waiting on the account, and nothing of the import stays.
TEST_F(KelvoPostesBd, PostesPendantLAttenteDeDecision)
{
    const int alpha = produit("Alpha", 10'000);
    const int releve = compte("Relevé");
    const int autreCompte = compte("Autre");
    auto poste = nouvelleBase();
    ASSERT_TRUE(poste->connecte());
    VenteService ventes(*poste);
    ClientsService clients(*poste);
    const LigneVente l = ligne(alpha, 1, 500);
    constexpr int n = 20;
    const auto chronometrerVentes = [&] {
        QElapsedTimer chrono;
        chrono.start();
        for (int i = 0; i < n; ++i) EXPECT_TRUE(vendre(ventes, l, caisseId).has_value());
        return chrono.elapsed();
    };
    vendre(ventes, l, caisseId); // the station's statements prepared once
    const qint64 avant = chronometrerVentes();

    KelvoImportService service(*db);
    service.definirBornes(sansCadence());
    KelvoImportOptions options = aucunePhase();
    for (const auto& phase : KelvoImportService::phases().mid(0, 5)) options.*phase.option = true;
    const KelvoImportResult r = service.importer(
        sessionImport(),
        analyse([](KelvoDonnees& d) {
            d.familles = {QStringLiteral("KELVO POSTES Bières")};
            d.clients = table(colonnesFiches, {{"KELVO POSTES Awa", "", "", ""}});
            d.tarifs =
                table(colonnesTarifs, {{"1", "KELVO POSTES Castel", "KELVO POSTES Bières", "400", "600", "550", "10", "0"}});
            d.creditsClients = table({"NomClient", "Reste"}, {{"KELVO POSTES Relevé", "5000"}});
        }),
        options, jeton(), [&](const QString& phase, int faits, int total) {
            if (phase == QStringLiteral("Crédits clients") && faits == total && total > 0) service.demanderAnnulation();
        });
    ASSERT_TRUE(r.annule) << r.messageErreur.value_or(QString()).toStdString();
    ASSERT_TRUE(service.enAttenteDecision());
    EXPECT_EQ(resumeCourt(resultatDe(r, QStringLiteral("Crédits clients"))), "1 insérées, 0 ignorées");

    // The sales as fast as before: none waits for a row the import holds (the figures are
    // printed; bench_kelvo compares them).
    qint64 attentes = attentesDeVerrou();
    const qint64 pendant = chronometrerVentes();
    EXPECT_EQ(attentesDeVerrou() - attentes, 0) << "a sale waited for a lock";
    std::printf("[ postes ] %d ventes : %lld ms avant l'import, %lld ms pendant l'attente\n", n,
                static_cast<long long>(avant), static_cast<long long>(pendant));
    EXPECT_EQ(compter("folios"), 2 * n + 1);

    // The station's own bound on a lock wait: the payment is refused by it, after the wait,
    // in words the cashier reads.
    const int borne = poste->query(QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout AS t"))
                          .rows.first()
                          .texte(QStringLiteral("t"))
                          .toInt();
    ASSERT_GT(borne, 0);
    {
        CaptureJournal journal;
        QElapsedTimer chrono;
        chrono.start();
        const QString attendu = QStringLiteral("Écriture refusée : un autre poste tient ces données depuis trop "
                                               "longtemps. Rien n'a été enregistré ; réessayez dans un instant.");
        try {
            clients.saveVersement(caissier(), releve, QStringLiteral("especes"), {}, 1000);
            ADD_FAILURE() << "versement passé sous le verrou de l'import";
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.code(), 1205u);
            EXPECT_EQ(e.message(), attendu);
        }
        const qint64 refus = chrono.elapsed();
        std::printf("[ postes ] versement sur le compte relevé refusé en %lld ms (attente bornée à %d s)\n",
                    static_cast<long long>(refus), borne);
        EXPECT_GE(refus, borne * 1000 - 500) << "refused before waiting for the lock";
        EXPECT_EQ(journal.compter(QStringLiteral("ClientsService.saveVersement error: ") + attendu), 1)
            << journal.lignes().join(QLatin1Char('\n')).toStdString();
    }
    attentes = attentesDeVerrou();
    EXPECT_TRUE(clients.saveVersement(caissier(), autreCompte, QStringLiteral("especes"), {}, 1000));
    EXPECT_EQ(attentesDeVerrou() - attentes, 0) << "the payment on another account waited for a lock";

    // A payment waiting on the raised account goes through once the import is dropped: it is
    // seen waiting for the lock before, and recorded after (its own wait would refuse it).
    std::optional<bool> enregistre;
    attentes = attentesDeVerrou();
    std::thread versement([&] {
        enregistre = clients.saveVersement(caissier(), releve, QStringLiteral("especes"), {}, 1000);
    });
    EXPECT_TRUE(attendreUneAttenteDeVerrou());
    QElapsedTimer chrono;
    chrono.start();
    service.finaliserSupprimer();
    versement.join();
    std::printf("[ postes ] versement en attente libéré %lld ms après la suppression\n",
                static_cast<long long>(chrono.elapsed()));
    EXPECT_EQ(enregistre, std::optional<bool>(true));
    EXPECT_EQ(attentesDeVerrou() - attentes, 1);
    EXPECT_FALSE(service.enAttenteDecision());
    EXPECT_EQ(etatCompte(releve), "-1000.00|0");
    EXPECT_EQ(etatCompte(autreCompte), "-1000.00|0");
    EXPECT_EQ(compter("clients WHERE nom = 'KELVO POSTES Awa'"), 0);
    EXPECT_EQ(compter("categories WHERE nom LIKE 'KELVO POSTES %'"), 0);
    EXPECT_EQ(compter("tarifs WHERE nom LIKE 'KELVO POSTES %'"), 0);
    EXPECT_EQ(compter("jetons_operation WHERE type_operation = 'import_kelvo'"), 0);
}

} // namespace
