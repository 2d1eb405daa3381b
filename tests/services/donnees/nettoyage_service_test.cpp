/*
 * Runs NettoyageService against a MariaDB server and checks the tables themselves, not just the
 * returned counts. Each test writes its rows through the `root` connection, calls the service,
 * which works on the separate `db` connection, then reads the outcome back through `root`. The
 * tests cover finding and removing duplicates among imported rows, emptying one or several tables,
 * listing the tables, undoing a failed run and refusing accounts other than support. They share
 * the same real tables, so exact ids and counts hold only because the fixture empties them around
 * each test.
 */
#include "support/base_test.h"

#include "models/marqueurs_import.h"
#include "services/base/auth_service.h"
#include "services/donnees/nettoyage_service.h"

#include <QHash>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The clean-up empties whole tables: the five history tables and the order lines are emptied
// before and after each test, and the tables and view a test adds are dropped.
class NettoyageBd : public ::testing::Test {
protected:
    // Cleans through `root` before the service exists, so rows left by an interrupted run cannot
    // enter the counts. When the connection assertion fails, `service` stays null and the test
    // body is skipped, but TearDown still runs.
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        nettoyer();
        db = std::make_unique<DatabaseServiceTest>();
        db->init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db->connecte());
        service = std::make_unique<NettoyageService>(*db);
        support.userId = 1;
        support.role = QStringLiteral("super_admin");
    }
    // The service was built on a reference to `*db`, so it goes first. `root` may still be null if
    // SetUp stopped early, hence the test before cleaning.
    void TearDown() override
    {
        service.reset();
        db.reset();
        if (root) nettoyer();
    }
    // The order matters: `essai_nettoyage_lien` holds a foreign key to `versements_client`, and
    // while it exists its row would make the DELETE on that table fail. The order lines likewise
    // go before their orders.
    void nettoyer()
    {
        sql("DROP VIEW IF EXISTS essai_nettoyage_vue");
        sql("DROP TABLE IF EXISTS essai_nettoyage_lien");
        for (const char* table : {"lignes_approvisionnement", "approvisionnements", "caisses_arrets",
                                  "versements_client", "mouvements_stock", "fournisseur_transactions"})
            sql(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
    ResultatSql sql(const QString& texte, const ParametresSql& p = {}) { return root->execute(texte, p); }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return sql(QString::fromUtf8(texte), p); }
    qint64 compter(const QString& table)
    {
        return sql(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).rows.value(0).texte("n").toLongLong();
    }
    // Sorted by id, so the result compares directly with ids collected in insertion order.
    QList<int> ids(const QString& table)
    {
        QList<int> liste;
        for (const LigneSql& l : sql(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" ORDER BY id")).rows)
            liste.append(l.texte("id").toInt());
        return liste;
    }

    // One row of a clean-up table: its marker column and its key columns in the table's order
    // (plus what the table needs besides).
    int ligne(const QString& table, const QVariant& marque, const QVariantList& cles)
    {
        // The first column of each list receives the marker and the others receive `cles` by
        // position. A caller must therefore pass exactly one key fewer than there are columns, or
        // the INSERT has more columns than values. For `versements_client`, three keys fill
        // client_id, montant and created_at.
        static const QHash<QString, QStringList> colonnes{
            {"caisses_arrets",
             {"notes", "periode_debut", "sys_especes", "cnt_especes", "sys_mobile", "sys_carte", "sys_virement",
              "sys_credit"}},
            {"approvisionnements", {"notes", "fournisseur_id", "montant_total", "date_livraison"}},
            {"versements_client", {"notes", "client_id", "montant", "created_at"}},
            {"mouvements_stock", {"motif", "boisson_id", "type_mouvement", "quantite", "created_at"}},
            {"fournisseur_transactions", {"motif", "fournisseur_id", "montant", "created_at"}},
        };
        QStringList noms = colonnes.value(table);
        ParametresSql p{{"c0", marque}};
        QStringList marques{":c0"};
        // Key i is bound as c(i+1), since c0 is the marker: two keys give ":c0, :c1, :c2".
        for (int i = 0; i < cles.size(); ++i) {
            p.insert(QStringLiteral("c%1").arg(i + 1), cles[i]);
            marques.append(QStringLiteral(":c%1").arg(i + 1));
        }
        // `periode_fin` is filled from :c1 again, so a till closing ends at the moment it starts
        // and callers need not pass an eighth key.
        if (table == "caisses_arrets") {
            noms.append("periode_fin");
            marques.append(":c1");
        }
        return int(sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(table, noms.join(", "), marques.join(", ")),
                       p)
                       .lastInsertID);
    }

    // Runs a fresh analysis at each call, so it shows the state after a clean-up. A missing table
    // is recorded as a failure and an empty report is returned, which lets the test go on.
    DoublonRapport rapport(const QString& table)
    {
        for (const DoublonRapport& r : service->analyser())
            if (r.table == table) return r;
        ADD_FAILURE() << "pas de rapport pour " << table.toStdString();
        return {};
    }

    RacineTest racine;
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<DatabaseServiceTest> db;
    std::unique_ptr<NettoyageService> service;
    SessionAuth support;
};

// The import's marker followed by free text: a row counts as imported when its notes begin this
// way, whatever comes after.
const QString notes = QLatin1String(MarqueursImport::debutNotes) + QStringLiteral(" — arrêt n°12");

TEST_F(NettoyageBd, AnalyseEtNettoyageDesDoublonsSelonLesMarqueursEtLesCles)
{
    struct Ligne {
        QVariant marque;
        QVariantList cles;
        // Whether the row must still be there after the clean-up; the rows marked true give the
        // expected ids.
        bool gardee;
    };
    struct Cas {
        const char* nom;
        QString table;
        QList<Ligne> lignes;
        // `groupes` counts the sets of equal marked rows, `excedent` the rows to delete from them,
        // one being kept per set. Three equal rows give 1 and 2.
        int groupes;
        int excedent;
    };
    const QVariant nul;
    // The period's start, then 1000 for both the system and the counted cash, then zeros for
    // mobile, card, transfer and credit.
    const QVariantList arret{"2026-03-01 08:00:00", 1000, 1000, 0, 0, 0, 0};
    // Rows are duplicates only if both carry the marker and all their keys are equal. In the third
    // case the first three rows form one group although their notes differ, and the hand-entered
    // fourth stays despite identical keys. In the fourth case NULL equals NULL, which a plain SQL
    // `=` would not give. In the last, the two "(suite)" rows are identical yet both stay, because
    // a supplier's motif must match in full.
    const QList<Cas> cas{
        {"sans ligne marquée", "caisses_arrets",
         {{nul, arret, true}, {"Clôture manuelle", arret, true}, {"import kelvo", arret, true}}, 0, 0},
        {"marquées mais une clé diffère", "caisses_arrets",
         {{notes, arret, true},
          {notes, {"2026-03-01 08:00:00", 1000, 1000, 0, 0, 0, 5}, true},
          {notes, {"2026-03-02 08:00:00", 1000, 1000, 0, 0, 0, 0}, true}},
         0, 0},
        {"trois égales : la plus ancienne reste", "versements_client",
         {{notes, {4, 2500, "2026-03-01 10:00:00"}, true},
          {notes, {4, 2500, "2026-03-01 10:00:00"}, false},
          {"Import KELVO SHOP", {4, 2500, "2026-03-01 10:00:00"}, false},
          {"Versement au comptoir", {4, 2500, "2026-03-01 10:00:00"}, true}},
         1, 2},
        {"nulls égaux, marquée contre non marquée", "mouvements_stock",
         {{"Retrait défectueux (import KELVO)", {nul, "retrait", 2, nul}, true},
          {"Correction import KELVO 2019", {nul, "retrait", 2, nul}, false},
          {"Casse", {7, "retrait", 1, "2026-03-01 10:00:00"}, true},
          {"import KELVO", {7, "retrait", 1, "2026-03-01 10:00:01"}, true}},
         1, 1},
        {"motif fournisseur exact seulement", "fournisseur_transactions",
         {{"Import KELVO SHOP", {3, 9000, "2026-03-01 10:00:00"}, true},
          {"Import KELVO SHOP", {3, 9000, "2026-03-01 10:00:00"}, false},
          {"Import KELVO SHOP (suite)", {3, 9000, "2026-03-01 10:00:00"}, true},
          {"Import KELVO SHOP (suite)", {3, 9000, "2026-03-01 10:00:00"}, true}},
         1, 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The other four tables must be empty too, as the loop below expects zero in every report
        // but the target's.
        nettoyer();
        QList<int> attendues;
        for (const Ligne& l : c.lignes) {
            const int id = ligne(c.table, l.marque, l.cles);
            if (l.gardee) attendues.append(id);
        }
        const QList<DoublonRapport> rapports = service->analyser();
        ASSERT_EQ(rapports.size(), 5);
        for (const DoublonRapport& r : rapports) {
            const bool cible = r.table == c.table;
            EXPECT_EQ(r.groupes, cible ? c.groupes : 0) << r.table.toStdString();
            EXPECT_EQ(r.excedent, cible ? c.excedent : 0) << r.table.toStdString();
        }
        // Also called when nothing is in excess: it must then return 0 and leave each row in
        // place.
        EXPECT_EQ(service->nettoyerDoublons(support, c.table), c.excedent);
        EXPECT_EQ(ids(c.table), attendues);
        // A second analysis finds nothing left, so repeating the clean-up would delete no more.
        EXPECT_EQ(rapport(c.table).excedent, 0);
    }
}

TEST_F(NettoyageBd, LesRapportsSuiventLOrdreFixeDesTablesAvecLeursLibelles)
{
    QStringList libelles;
    for (const DoublonRapport& r : service->analyser()) libelles.append(r.table + " : " + r.libelle);
    EXPECT_EQ(libelles, QStringList({"caisses_arrets : Arrêts de caisse",
                                     "approvisionnements : Commandes fournisseur",
                                     "versements_client : Remboursements clients",
                                     "mouvements_stock : Retraits défectueux / Corrections de stock",
                                     "fournisseur_transactions : Remboursements fournisseurs"}));
}

TEST_F(NettoyageBd, LesCommandesEnDoublePartentAvecLeursLignesSeulement)
{
    const QVariantList cles{5, 12000, "2026-02-10"};
    const int gardee = ligne("approvisionnements", notes, cles);
    const int doublon = ligne("approvisionnements", notes, cles);
    const int autre = ligne("approvisionnements", notes, {5, 12000, "2026-02-11"});
    const int manuelle = ligne("approvisionnements", "Commande du lundi", cles);
    // `doublon` is listed twice to give it two lines. The clean-up must still return 1, counting
    // orders and not the lines removed with them.
    for (int appro : {gardee, doublon, doublon, autre, manuelle})
        sql("INSERT INTO lignes_approvisionnement (appro_id, quantite) VALUES (:a, 1)", {{"a", appro}});

    EXPECT_EQ(service->nettoyerDoublons(support, "approvisionnements"), 1);
    EXPECT_EQ(ids("approvisionnements"), QList<int>({gardee, autre, manuelle}));
    QList<int> restantes;
    for (const LigneSql& l : sql("SELECT appro_id FROM lignes_approvisionnement ORDER BY appro_id").rows)
        restantes.append(l.texte("appro_id").toInt());
    EXPECT_EQ(restantes, QList<int>({gardee, autre, manuelle}));
}

TEST_F(NettoyageBd, ViderUneTableNettoyable)
{
    const int appro = ligne("approvisionnements", QVariant(), {1, 500, "2026-01-01"});
    ligne("approvisionnements", notes, {1, 500, "2026-01-01"});
    sql("INSERT INTO lignes_approvisionnement (appro_id, quantite) VALUES (:a, 1)", {{"a", appro}});
    // Both orders go, marked or not, unlike in the duplicate clean-up; the deleted order line is
    // not in the count of 2.
    EXPECT_EQ(service->viderTable(support, "approvisionnements"), 2);
    EXPECT_EQ(compter("approvisionnements"), 0);
    EXPECT_EQ(compter("lignes_approvisionnement"), 0);

    // Counted beforehand because the fixture does not empty `clients`: the refusal must leave
    // whatever number was there.
    const qint64 clients = compter("clients");
    try {
        service->viderTable(support, "clients");
        ADD_FAILURE() << "vidage de clients accepté";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), "Table non autorisée pour le vidage : clients");
    }
    EXPECT_EQ(compter("clients"), clients);
}

TEST_F(NettoyageBd, ListeDesTablesDeBaseParNomSansLesVues)
{
    sql("CREATE VIEW essai_nettoyage_vue AS SELECT id FROM clients");
    QStringList noms;
    for (const TableInfo& t : service->listerToutesLesTables()) {
        noms.append(t.nom);
        EXPECT_GE(t.lignes, 0);
    }
    // The catalogue's order (its collation compares letters in upper case).
    QStringList triees = noms;
    // Upper case changes where "_" falls: it sorts after "Z" but before "a", so comparing the
    // names as they stand could give a different order from the catalogue's.
    std::sort(triees.begin(), triees.end(), [](const QString& a, const QString& b) { return a.toUpper() < b.toUpper(); });
    EXPECT_EQ(noms, triees);
    EXPECT_TRUE(noms.contains("utilisateurs"));
    EXPECT_TRUE(noms.contains("boutiques"));
    EXPECT_TRUE(noms.contains("lignes_approvisionnement"));
    EXPECT_FALSE(noms.contains("essai_nettoyage_vue"));
}

TEST_F(NettoyageBd, ViderDesTablesChoisies)
{
    // Reads how many transactions this session has begun. The counter belongs to one connection,
    // so it must be read through `db`, which the service uses; `root` would show only its own.
    const auto debuts = [&] {
        return db->query("SHOW SESSION STATUS LIKE 'Com_begin'").rows.value(0).texte("Value").toLongLong();
    };
    // Only names that do not exist: nothing is opened.
    const qint64 avant = debuts();
    EXPECT_TRUE(service->viderTables(support, {"nexiste_pas", "essai_nettoyage_vue", "`clients`"}).isEmpty());
    EXPECT_EQ(debuts(), avant);

    // A mix: the existing ones, in the given order, the order lines with the orders.
    const int appro = ligne("approvisionnements", notes, {1, 500, "2026-01-01"});
    sql("INSERT INTO lignes_approvisionnement (appro_id, quantite) VALUES (:a, 1)", {{"a", appro}});
    ligne("versements_client", QVariant(), {2, 1000, "2026-01-01 09:00:00"});
    ligne("versements_client", QVariant(), {2, 1000, "2026-01-01 09:00:00"});
    const TablesVidees videes =
        service->viderTables(support, {"versements_client", "nexiste_pas", "approvisionnements", "caisses_arrets"});
    // The unknown name is skipped without an error, an empty table is still reported with 0, and
    // the order lines are emptied without an entry of their own.
    EXPECT_EQ(videes, TablesVidees({{"versements_client", 2}, {"approvisionnements", 1}, {"caisses_arrets", 0}}));
    EXPECT_EQ(compter("lignes_approvisionnement"), 0);
    // One more BEGIN for the three tables: they are emptied in a single transaction, which the
    // next test relies on.
    EXPECT_EQ(debuts(), avant + 1);
}

TEST_F(NettoyageBd, UnVidageQuiEchoueEnCoursNeLaisseRienSupprime)
{
    const int appro = ligne("approvisionnements", notes, {1, 500, "2026-01-01"});
    sql("INSERT INTO lignes_approvisionnement (appro_id, quantite) VALUES (:a, 1)", {{"a", appro}});
    const int versement = ligne("versements_client", QVariant(), {2, 1000, "2026-01-01 09:00:00"});
    // A row that refuses the deletion of the repayment it points to.
    sql("CREATE TABLE essai_nettoyage_lien (id INT PRIMARY KEY, versement_id INT, "
        "FOREIGN KEY (versement_id) REFERENCES versements_client (id)) ENGINE=InnoDB");
    sql("INSERT INTO essai_nettoyage_lien VALUES (1, :v)", {{"v", versement}});

    // The orders come first so that their deletion has already succeeded when the foreign key
    // blocks the second table. In the reverse order the failure would come before anything was
    // deleted, and the test would prove nothing about the rollback.
    EXPECT_THROW(service->viderTables(support, {"approvisionnements", "versements_client"}), ErreurBd);
    EXPECT_EQ(compter("approvisionnements"), 1);
    EXPECT_EQ(compter("lignes_approvisionnement"), 1);
    EXPECT_EQ(compter("versements_client"), 1);
}

TEST_F(NettoyageBd, SeulLeCompteDeSupportChangeQuelqueChose)
{
    const QVariantList cles{4, 2500, "2026-03-01 10:00:00"};
    ligne("versements_client", notes, cles);
    ligne("versements_client", notes, cles);
    SessionAuth gerant;
    gerant.userId = 2;
    gerant.role = QStringLiteral("gerant");
    gerant.permissions = {1204, 1205};
    SessionAuth sansUtilisateur;
    sansUtilisateur.role = QStringLiteral("super_admin");
    // Three ways to be refused: a manager with permissions but the wrong role, the right role
    // without a user id, and an empty session.
    for (const SessionAuth& acteur : {gerant, sansUtilisateur, SessionAuth()}) {
        // An action that returns normally is a failure, and the message must match exactly. An
        // exception of an unrelated type is not caught here and fails the test.
        const auto refuse = [](auto&& action) {
            try {
                action();
                ADD_FAILURE() << "accepté";
            } catch (const Erreur& e) {
                EXPECT_EQ(e.message(), "Action réservée au compte de support.");
            }
        };
        refuse([&] { service->nettoyerDoublons(acteur, "versements_client"); });
        refuse([&] { service->viderTable(acteur, "versements_client"); });
        refuse([&] { service->viderTables(acteur, {"versements_client"}); });
    }
    EXPECT_EQ(compter("versements_client"), 2);

    // The role is compared without regard to case. The return of 1 also shows that the two rows
    // were real duplicates, so the refusals above did protect something.
    support.role = QStringLiteral("Super_Admin");
    EXPECT_EQ(service->nettoyerDoublons(support, "versements_client"), 1);
}

} // namespace
