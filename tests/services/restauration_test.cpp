// The restore of a dump file and the catch-up migrations, with the real client against the
// test server (a database of its own, made and dropped by each test), and with a stand-in
// client for what the tool is given.
#include "services/auth_service.h"
#include "services/credentials_service.h"
#include "services/credentials_support.h"
#include "services/outil_mysql.h"
#include "services/sauvegarde_service.h"
#include "support/attente.h"
#include "support/base_test.h"
#include "support/compte_acteur.h"
#include "support/outils_mysql_factices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

const QString fermeture = QStringLiteral("-- Dump completed on 2026-12-15  9:00:00\n");

// The dump tool's header, naming the database it read.
QString entete(const QString& base)
{
    return QStringLiteral("-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB, for debian-linux-gnu (x86_64)\n--\n"
                          "-- Host: 127.0.0.1    Database: %1\n"
                          "-- ------------------------------------------------------\n")
        .arg(base);
}

SessionAuth sessionRestauration(bool droit)
{
    SessionAuth s;
    s.userId = 1;
    s.role = droit ? QStringLiteral("admin") : QStringLiteral("caissier");
    return s;
}

// A dump that replaces the table `temoin`, with `db_version` holding `version` ("" : no such
// table; "vide": the table without row).
QString dumpVersion(const QString& version)
{
    QString sql = QStringLiteral("DROP TABLE IF EXISTS temoin;\n"
                                 "CREATE TABLE temoin (id INT PRIMARY KEY, texte VARCHAR(20));\n"
                                 "INSERT INTO temoin VALUES (1, 'restauree');\n");
    if (!version.isEmpty()) {
        sql += QStringLiteral("DROP TABLE IF EXISTS db_version;\n"
                              "CREATE TABLE db_version (version INT NOT NULL, PRIMARY KEY (version));\n");
        if (version != QStringLiteral("vide"))
            sql += QStringLiteral("INSERT INTO db_version VALUES (%1);\n").arg(version);
    }
    return sql;
}

// A migration file written to run again: `db_version` made when absent and given its one
// row when it has none, only what is missing added, the version raised last. Each run leaves
// a marker row; a failing one stops after its marker.
QString migration(int version, bool enEchec)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS db_version (version INT NOT NULL, PRIMARY KEY (version));\n"
                          "INSERT INTO db_version (version) SELECT 1 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM db_version);\n"
                          "CREATE TABLE IF NOT EXISTS marques (rang INT AUTO_INCREMENT PRIMARY KEY, version INT NOT NULL);\n"
                          "INSERT INTO marques (version) VALUES (%1);\n")
               .arg(version)
           + (enEchec ? QStringLiteral("INSERT INTO table_absente VALUES (1);\n") : QString())
           + QStringLiteral("UPDATE db_version SET version = %1 WHERE version < %1;\n").arg(version);
}

class RestaurationBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ServeurTest& serveur = ServeurTest::actuel();
        base_ = serveur.base + QStringLiteral("_restauree");
        root_ = serveur.connexionRoot();
        root_->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(base_));
        root_->execute(QStringLiteral("CREATE DATABASE `%1`").arg(base_));
        root_->execute(QStringLiteral("CREATE TABLE `%1`.temoin (id INT PRIMARY KEY, texte VARCHAR(20))").arg(base_));
        root_->execute(QStringLiteral("INSERT INTO `%1`.temoin VALUES (1, 'avant')").arg(base_));
        copierCompte(*root_, base_, *sessionRestauration(true).userId);
        OutilsFactices::installerServeurLocal(racine_.chemin());
        OutilsFactices::installerOutilsReels(racine_.chemin());
        QDir().mkpath(racine_.chemin() + QStringLiteral("/sql/migrations"));
        QDir().mkpath(racine_.chemin() + QStringLiteral("/logs"));
        stockage_.entrees[CredentialsService::cleRootPwd] = serveur.motDePasseRoot;
        service_ = std::make_unique<SauvegardeService>(coffre_, SauvegardeService::Cible{base_, serveur.port});
    }

    void TearDown() override
    {
        service_.reset();
        root_->execute(QStringLiteral("SET GLOBAL read_only = OFF")); // whatever a failed test left
        root_->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(base_));
    }

    // A dump of `base` by the real tool, as the shop's are made.
    void dumper(const QString& base, const QString& chemin) const
    {
        const ServeurTest& serveur = ServeurTest::actuel();
        const std::atomic<bool> jamais{false};
        const ResultatOutil dumpe = OutilMysql::executer(
            OutilMysql::programme(QStringLiteral("mariadb-dump")), serveur.motDePasseRoot,
            OutilMysql::argumentsConnexion(QStringLiteral("root"), serveur.port)
                << QStringLiteral("--single-transaction") << QStringLiteral("--routines") << QStringLiteral("--skip-triggers")
                << QStringLiteral("--result-file=") + chemin << base,
            {}, jamais);
        ASSERT_EQ(dumpe.code, 0) << dumpe.erreurs.toStdString();
    }
    // The real schema and rows of the program's database, in place of this test's table; the
    // baseline in the installation, for the triggers a restore puts back.
    void copierSchemaReel() const
    {
        const ServeurTest& serveur = ServeurTest::actuel();
        const QString schema = racine_.chemin() + QStringLiteral("/schema.sql");
        dumper(serveur.base, schema);
        root_->execute(QStringLiteral("DROP TABLE `%1`.temoin").arg(base_));
        const std::atomic<bool> jamais{false};
        const ResultatOutil charge = OutilMysql::executer(
            OutilMysql::programme(QStringLiteral("mariadb")), serveur.motDePasseRoot,
            OutilMysql::argumentsConnexion(QStringLiteral("root"), serveur.port) << QStringLiteral("--binary-mode=1") << base_,
            schema, jamais);
        ASSERT_EQ(charge.code, 0) << charge.erreurs.toStdString();
        // No pairing code: the purge that the baseline's run brings back could take one between
        // the restore and the sums.
        root_->execute(QStringLiteral("DELETE FROM `%1`.pairing_codes").arg(base_));
        const QString socle = racine_.chemin() + QStringLiteral("/sql/migrations/migration_v1.sql");
        QFile::remove(socle);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARMELON_SOURCES "/sql/migrations/migration_v1.sql"), socle));
        // The triggers, which the dump leaves out, as the shop's database has them.
        const ResultatOutil triggers = OutilMysql::executer(
            OutilMysql::programme(QStringLiteral("mariadb")), serveur.motDePasseRoot,
            OutilMysql::argumentsConnexion(QStringLiteral("root"), serveur.port) << QStringLiteral("--binary-mode=1") << base_,
            socle, jamais);
        ASSERT_EQ(triggers.code, 0) << triggers.erreurs.toStdString();
    }
    QStringList tables() const
    {
        QStringList noms;
        for (const LigneSql& ligne :
             root_->execute(QStringLiteral("SELECT table_name AS t FROM information_schema.tables WHERE table_schema = :b "
                                           "ORDER BY table_name"),
                            {{QStringLiteral("b"), base_}})
                 .rows)
            noms << ligne.texte(QStringLiteral("t"));
        return noms;
    }
    // Every table of the database with its CHECKSUM TABLE.
    QStringList sommes() const
    {
        QStringList valeurs;
        for (const QString& table : tables())
            valeurs << table + QLatin1Char('=')
                           + root_->execute(QStringLiteral("CHECKSUM TABLE `%1`.`%2`").arg(base_, table))
                                 .rows.value(0)
                                 .texte(QStringLiteral("Checksum"));
        return valeurs;
    }
    bool lectureSeule() const
    {
        return root_->execute(QStringLiteral("SELECT @@GLOBAL.read_only AS l")).rows.value(0).texte(QStringLiteral("l"))
               == QStringLiteral("1");
    }
    // The load's client is running the file's `SELECT SLEEP`: what came before it is in.
    bool chargementEnPause() const
    {
        return !root_
                    ->execute(QStringLiteral("SELECT id FROM information_schema.processlist WHERE user LIKE "
                                             "'tarmelon\\_restau\\_%' AND info LIKE 'SELECT SLEEP%'"))
                    .rows.isEmpty();
    }

    QString ecrire(const QString& nom, const QString& contenu) const
    {
        const QString chemin = racine_.chemin() + QLatin1Char('/') + nom;
        QFile fichier(chemin);
        EXPECT_TRUE(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fichier.write(contenu.toUtf8());
        return chemin;
    }
    QString dump(const QString& corps, bool complet = true) const
    {
        return ecrire(QStringLiteral("restauration.sql"), entete(base_) + corps + (complet ? fermeture : QString()));
    }
    void ecrireMigration(int version, bool enEchec = false) const
    {
        ecrire(QStringLiteral("sql/migrations/migration_v%1.sql").arg(version), migration(version, enEchec));
    }

    QStringList colonne(const QString& sql) const
    {
        QStringList valeurs;
        for (const LigneSql& ligne : root_->execute(sql.arg(base_)).rows) valeurs << ligne.valeur(0).value_or(QString());
        return valeurs;
    }
    bool tableExiste(const QString& table, const QString& base = {}) const
    {
        return !root_->execute(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = :b AND "
                                              "table_name = :t"),
                               {{QStringLiteral("b"), base.isEmpty() ? base_ : base}, {QStringLiteral("t"), table}})
                    .rows.isEmpty();
    }
    QStringList marques() const
    {
        return tableExiste(QStringLiteral("marques")) ? colonne(QStringLiteral("SELECT version FROM `%1`.marques ORDER BY rang"))
                                                      : QStringList();
    }
    QString sommeTemoin() const
    {
        return root_->execute(QStringLiteral("CHECKSUM TABLE `%1`.temoin").arg(base_)).rows.value(0).texte(QStringLiteral("Checksum"));
    }
    int comptesRestants() const
    {
        return root_
            ->execute(QStringLiteral("SELECT COUNT(*) AS n FROM mysql.user WHERE User LIKE 'tarmelon\\_restau\\_%'"))
            .rows.value(0)
            .texte(QStringLiteral("n"))
            .toInt();
    }
    QStringList journal() const
    {
        QFile fichier(racine_.chemin() + QStringLiteral("/logs/backup.log"));
        if (!fichier.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(fichier.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString derniereLigne() const
    {
        const QStringList lignes = journal();
        return lignes.isEmpty() ? QString() : lignes.last();
    }
    // The versions of the "Rattrapage migration vN après restauration..." lines, in order.
    QStringList migrationsJournal() const
    {
        static const QRegularExpression ligne(QStringLiteral("Rattrapage migration v(\\d+) après restauration"));
        QStringList versions;
        for (const QString& texte : journal())
            if (const auto m = ligne.match(texte); m.hasMatch()) versions << m.captured(1);
        return versions;
    }

    RacineTest racine_;
    StockageMemoire stockage_;
    SecoursMemoire secours_;
    CredentialsService coffre_{stockage_, secours_};
    QString base_;
    std::unique_ptr<ConnexionMariaDb> root_;
    std::unique_ptr<SauvegardeService> service_;
};

TEST_F(RestaurationBd, RestaurationPuisRattrapageDesMigrations)
{
    const QString messageSchema31 = QStringLiteral(
        "Restauration réussie, mais la mise à niveau du schéma a échoué (migration v31) — contactez le support avant "
        "d'utiliser l'application.");
    struct Cas {
        const char* nom;
        QString versionDump;
        QList<int> migrations;
        int enEchec = 0;
        bool root = true;
        bool droit = true;
        bool complet = true;
        bool resultat = true;
        std::optional<QString> erreur;
        QStringList marques;
        QStringList versionFinale; // the rows of db_version after the restore
    };
    const QList<Cas> cas{
        {"v30 : 31 à 33 dans l'ordre", "30", {2, 30, 31, 32, 33}, 0, true, true, true, true, std::nullopt,
         {"31", "32", "33"}, {"33"}},
        {"32 absent : passé sans ligne", "30", {31, 33}, 0, true, true, true, true, std::nullopt, {"31", "33"}, {"33"}},
        {"31 en échec : 32 et 33 non lancés", "30", {31, 32, 33}, 31, true, true, true, false, messageSchema31,
         {"31"}, {"30"}},
        {"sans db_version : V = 1", "", {2, 31}, 0, true, true, true, true, std::nullopt, {"2", "31"}, {"31"}},
        {"db_version vide : une ligne", "vide", {31}, 0, true, true, true, true, std::nullopt, {"31"}, {"31"}},
        {"v33 : aucune migration", "33", {31, 32, 33}, 0, true, true, true, true, std::nullopt, {}, {"33"}},
        {"sans mot de passe root", "30", {31}, 0, false, true, true, false,
         "Identifiants root introuvables — la restauration n'est possible que sur le poste Serveur.", {}, {}},
        {"sans le droit 1205 (ni mot de passe root)", "30", {31}, 0, false, false, true, false,
         "Restauration non autorisée pour cet utilisateur.", {}, {}},
        {"fichier tronqué", "30", {31}, 0, true, true, false, false,
         "Fichier de sauvegarde incomplet : restauration non lancée.", {}, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        if (!c.root) {
            stockage_.entrees.clear();
            secours_.entrees.clear();
        }
        for (int n : c.migrations) ecrireMigration(n, n == c.enEchec);
        const QString somme = sommeTemoin();
        int changements = 0;
        QObject::connect(service_.get(), &SauvegardeService::changed, [&] { ++changements; });

        EXPECT_EQ(service_->restaurer(sessionRestauration(c.droit), dump(dumpVersion(c.versionDump), c.complet)),
                  c.resultat);
        EXPECT_EQ(service_->derniereErreur(), c.erreur);
        EXPECT_EQ(marques(), c.marques);
        EXPECT_EQ(migrationsJournal(), c.marques);
        EXPECT_FALSE(service_->restaurationEnCours());
        EXPECT_GE(changements, 1);
        EXPECT_EQ(comptesRestants(), 0);
        const bool charge = c.root && c.droit && c.complet;
        if (charge) {
            EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
            EXPECT_EQ(colonne(QStringLiteral("SELECT version FROM `%1`.db_version")), c.versionFinale);
        } else {
            // Refused before anything ran.
            EXPECT_EQ(sommeTemoin(), somme);
            EXPECT_FALSE(tableExiste(QStringLiteral("db_version")));
            EXPECT_TRUE(journal().isEmpty());
        }
        TearDown();
        QDir(racine_.chemin() + QStringLiteral("/sql/migrations")).removeRecursively();
        QFile::remove(racine_.chemin() + QStringLiteral("/logs/backup.log"));
        SetUp();
    }
}

// The right is read again on the acting account's row of the database about to be replaced,
// just before the load: an account switched off, deleted or stripped of 1205 since its
// session was made loads nothing; the same account unchanged loads the file.
TEST_F(RestaurationBd, CompteModifieDepuisLaConnexionRienNEstCharge)
{
    for (const char* changement : {"UPDATE `%1`.utilisateurs SET actif = 0 WHERE id = :id",
                                   "DELETE FROM `%1`.utilisateurs WHERE id = :id",
                                   "UPDATE `%1`.utilisateurs SET role = 'admin', permissions = '[1201, 1206]' "
                                   "WHERE id = :id"}) {
        SCOPED_TRACE(changement);
        const SessionAuth connecte = sessionRestauration(true);
        root_->execute(QString::fromUtf8(changement).arg(base_), {{QStringLiteral("id"), *connecte.userId}});
        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(connecte, dump(dumpVersion(QStringLiteral("33")))));
        EXPECT_EQ(service_->derniereErreur(), QStringLiteral("Restauration non autorisée pour cet utilisateur."));
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_FALSE(tableExiste(QStringLiteral("db_version")));
        EXPECT_FALSE(service_->restaurationEnCours());
        EXPECT_EQ(comptesRestants(), 0);
        TearDown();
        SetUp();
    }
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("33")))))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
}

// Every migration file runs again over what an earlier run made: `db_version` keeps one row.
TEST_F(RestaurationBd, MigrationsRejoueesGardentUneLigneDeVersion)
{
    for (int n : {31, 32, 33}) ecrireMigration(n);
    const QString chemin = dump(dumpVersion(QStringLiteral("30")));
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin));
    // The dump does not drop `marques`: the second run finds the first one's table.
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin)) << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(marques(), (QStringList{"31", "32", "33", "31", "32", "33"}));
    EXPECT_EQ(colonne(QStringLiteral("SELECT version FROM `%1`.db_version")), QStringList{"33"});
}

// What the file may hold runs as an account that reaches the target database alone, and the
// load stops at the first statement that fails: what ran before stays.
TEST_F(RestaurationBd, InstructionsRefuseesArretentLeChargement)
{
    QTemporaryDir dehors;
    const QString temoinDehors = dehors.filePath(QStringLiteral("ecrit"));
    // A file of this PC that the load must not read (the installation's passwords, say).
    const QString secret = dehors.filePath(QStringLiteral("secret.json"));
    {
        QFile fichier(secret);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write("{\"motDePasse\": \"secret-du-poste\"}\n");
    }
    const QString autreBase = ServeurTest::actuel().base;
    const struct {
        const char* nom;
        QString instruction;
    } cas[]{
        {"instruction en échec", QStringLiteral("INSERT INTO table_absente VALUES (1);")},
        {"commande du client \\!", QStringLiteral("\\! touch %1").arg(temoinDehors)},
        {"commande du client system", QStringLiteral("system touch %1").arg(temoinDehors)},
        {"CREATE USER", QStringLiteral("CREATE USER 'tarmelon_intrus'@'%' IDENTIFIED BY 'intrus';")},
        {"INTO OUTFILE", QStringLiteral("SELECT 1 INTO OUTFILE '%1';").arg(temoinDehors)},
        {"LOAD DATA LOCAL", QStringLiteral("CREATE TABLE fuite (l TEXT);\nLOAD DATA LOCAL INFILE '%1' INTO TABLE fuite;").arg(secret)},
        {"autre base", QStringLiteral("CREATE TABLE `%1`.intrus (id INT);").arg(autreBase)},
    };
    int echecs = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = dump(QStringLiteral("CREATE TABLE avant (id INT);\n") + c.instruction
                                    + QStringLiteral("\nCREATE TABLE apres (id INT);\n"));
        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
        // The client's own words, then the data before put back: what ran before is gone too.
        const QString erreur = service_->derniereErreur().value_or(QString());
        EXPECT_TRUE(erreur.startsWith(QStringLiteral("Restauration échouée (code 1 : ERROR "))) << erreur.toStdString();
        EXPECT_TRUE(erreur.endsWith(QStringLiteral(") : les données d'avant ont été remises."))) << erreur.toStdString();
        EXPECT_FALSE(tableExiste(QStringLiteral("avant")));
        EXPECT_FALSE(tableExiste(QStringLiteral("apres")));
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_FALSE(QFile::exists(temoinDehors));
        EXPECT_TRUE(root_->execute(QStringLiteral("SELECT 1 FROM mysql.user WHERE User = 'tarmelon_intrus'")).rows.isEmpty());
        EXPECT_FALSE(tableExiste(QStringLiteral("intrus"), autreBase));
        if (tableExiste(QStringLiteral("fuite"))) {
            EXPECT_EQ(colonne(QStringLiteral("SELECT l FROM `%1`.fuite")), QStringList());
            root_->execute(QStringLiteral("DROP TABLE `%1`.fuite").arg(base_));
        }
        EXPECT_EQ(comptesRestants(), 0);
        EXPECT_EQ(journal().join(QLatin1Char('\n')).count(QStringLiteral("ERREUR restauration: ")), ++echecs);
        EXPECT_FALSE(lectureSeule());
    }
}

// A slow load stopped from another thread: by the cancel, or by the client's death. Meanwhile a
// second restore is refused and starts nothing. The restore ends soon after the stop: long
// before the minute the load still had to sleep.
TEST_F(RestaurationBd, ChargementInterrompuRendFaux)
{
    for (const bool parAnnulation : {true, false}) {
        SCOPED_TRACE(parAnnulation ? "annulation" : "client tué");
        ecrireMigration(31);
        const QString lent = ecrire(QStringLiteral("lent.sql"), entete(base_) + QStringLiteral("CREATE TABLE avant (id INT);\n"
                                                                               "SELECT SLEEP(60);\n"
                                                                               "CREATE TABLE apres (id INT);\n")
                                                                    + fermeture);
        QFuture<bool> restauration =
            QtConcurrent::run([&] { return service_->restaurer(sessionRestauration(true), lent); });
        ATTENDRE_MS(tableExiste(QStringLiteral("avant")), 30'000);

        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("30")))));
        EXPECT_EQ(service_->derniereErreur(), SauvegardeService::messageOccupe);
        EXPECT_EQ(sommeTemoin(), somme);

        QElapsedTimer chrono;
        chrono.start();
        if (parAnnulation) {
            service_->annuler();
        } else {
            // The client is this process's one child whose arguments name the throwaway account
            // (other programs on the machine may be restoring too: theirs are left alone).
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile etat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!etat.open(QIODevice::ReadOnly)) continue;
                // "pid (name) state ppid …": the name may hold spaces, the fields after it do not.
                const QByteArray texte = etat.readAll();
                const QList<QByteArray> champs = texte.mid(texte.lastIndexOf(')') + 2).split(' ');
                if (champs.size() < 2 || champs.at(1).toLongLong() != ::getpid()) continue;
                QFile ligne(QStringLiteral("/proc/%1/cmdline").arg(pid));
                if (ligne.open(QIODevice::ReadOnly) && ligne.readAll().contains(SauvegardeService::prefixeCompteRestauration.toUtf8()))
                    ::kill(pid.toInt(), SIGKILL);
            }
        }
        restauration.waitForFinished();
        EXPECT_FALSE(restauration.result());
        EXPECT_LT(chrono.elapsed(), 30'000) << "waited for the load's end";
        // A client killed from outside wrote nothing: the signal that ended it is named.
        const QString erreur = service_->derniereErreur().value_or(QString());
        if (parAnnulation) {
            EXPECT_EQ(erreur, QStringLiteral("Restauration annulée : les données d'avant ont été remises."));
        } else {
            EXPECT_TRUE(erreur.startsWith(QStringLiteral("Restauration échouée (mariadb arrêté par le signal %1 (%2) : ")
                                              .arg(SIGKILL)
                                              .arg(QString::fromLocal8Bit(::strsignal(SIGKILL)))))
                << erreur.toStdString();
            EXPECT_TRUE(erreur.endsWith(QStringLiteral(") : les données d'avant ont été remises."))) << erreur.toStdString();
        }
        // The same log for both runs: the cancel's line once.
        EXPECT_EQ(journal().filter(QStringLiteral("Restauration annulée par l'utilisateur")).size(), 1);
        EXPECT_FALSE(service_->restaurationEnCours());
        EXPECT_FALSE(tableExiste(QStringLiteral("avant")));
        EXPECT_FALSE(tableExiste(QStringLiteral("apres")));
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_FALSE(lectureSeule());
        EXPECT_TRUE(marques().isEmpty()); // no catch-up of the file's version after a stopped load
        EXPECT_EQ(comptesRestants(), 0);
        TearDown();
        SetUp();
    }
}

// The shop's own dump, the real schema with its rows, restores exactly over a wrecked copy:
// every table, its rows (CHECKSUM TABLE before and after) and its foreign keys, loaded as the
// throwaway account; the baseline run again puts back the triggers that the dump leaves out.
TEST_F(RestaurationBd, DumpDuSchemaReelRestaureALIdentique)
{
    ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
    const QString chemin = racine_.chemin() + QStringLiteral("/complet.sql");
    ASSERT_NO_FATAL_FAILURE(dumper(base_, chemin));

    const auto clesEtrangeres = [&] {
        return root_
            ->execute(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.referential_constraints WHERE "
                                     "constraint_schema = :b"),
                      {{QStringLiteral("b"), base_}})
            .rows.value(0)
            .texte(QStringLiteral("n"));
    };
    const QStringList avant = sommes();
    const QString clesAvant = clesEtrangeres();
    ASSERT_GT(avant.size(), 20);
    ASSERT_NE(clesAvant, QStringLiteral("0"));

    // Wrecked since: a table gone, the rows of another changed.
    root_->execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
    root_->execute(QStringLiteral("DROP TABLE `%1`.db_version").arg(base_));
    root_->execute(QStringLiteral("INSERT INTO `%1`.clients (nom) VALUES ('APRES LA SAUVEGARDE')").arg(base_));
    root_->execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
    ASSERT_NE(sommes(), avant);

    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(sommes(), avant);
    EXPECT_EQ(clesEtrangeres(), clesAvant);
    EXPECT_EQ(colonne(QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = '%1' "
                                     "ORDER BY trigger_name")),
              (QStringList{QStringLiteral("demandes_acces_avant_ajout"), QStringLiteral("pairing_codes_avant_maj")}));
}

// A file that is not a dump of the shop's own database is refused before anything runs: its
// tables would replace the shop's. The message names what the header holds.
TEST_F(RestaurationBd, FichierDUneAutreBaseRefuse)
{
    const QString corps = QStringLiteral("DROP TABLE IF EXISTS temoin;\n"
                                         "CREATE TABLE temoin (id INT PRIMARY KEY, texte VARCHAR(20));\n");
    const struct {
        const char* nom;
        QString enTete;
        QString message;
    } cas[]{
        {"autre base", entete(QStringLiteral("autre")),
         QStringLiteral("Fichier refusé : c'est une sauvegarde de la base « autre », pas de celle de la boutique "
                        "(« %1 »). Restauration non lancée.")
             .arg(base_)},
        {"base voisine au nom plus long", entete(base_ + QStringLiteral("_copie")),
         QStringLiteral("Fichier refusé : c'est une sauvegarde de la base « %1_copie », pas de celle de la boutique "
                        "(« %1 »). Restauration non lancée.")
             .arg(base_)},
        {"toutes les bases", entete(QString()),
         QStringLiteral("Fichier refusé : son en-tête ne nomme aucune base de données (attendu : « %1 »). "
                        "Restauration non lancée.")
             .arg(base_)},
        {"sans en-tête", QString(),
         QStringLiteral("Fichier refusé : son en-tête ne nomme aucune base de données (attendu : « %1 »). "
                        "Restauration non lancée.")
             .arg(base_)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString somme = sommeTemoin();
        const QString chemin = ecrire(QStringLiteral("autre.sql"), c.enTete + corps + fermeture);
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
        EXPECT_EQ(service_->derniereErreur(), c.message);
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"avant"});
        EXPECT_EQ(comptesRestants(), 0);
        EXPECT_TRUE(journal().isEmpty());
        EXPECT_FALSE(service_->restaurationEnCours());
    }
}

// A client that cannot start: the error's text, and the account dropped all the same.
TEST_F(RestaurationBd, ClientImpossibleALancer)
{
    const QString client = racine_.chemin() + QStringLiteral("/mysql/bin/mariadb");
    QFile::remove(client);
    QFile factice(client);
    ASSERT_TRUE(factice.open(QIODevice::WriteOnly)); // not executable
    factice.close();

    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("30")))));
    EXPECT_TRUE(service_->derniereErreur().value_or("").startsWith(QStringLiteral("Impossible de lancer mariadb")));
    EXPECT_TRUE(derniereLigne().contains(QStringLiteral("EXCEPTION restauration: Impossible de lancer mariadb")));
    EXPECT_FALSE(service_->restaurationEnCours());
    EXPECT_EQ(comptesRestants(), 0);
}

// A restore stopped by a crash left its account: the next one drops it first.
TEST_F(RestaurationBd, CompteLaisseParUnArretEstSupprime)
{
    root_->execute(QStringLiteral("CREATE USER 'tarmelon_restau_reste'@'127.0.0.1' IDENTIFIED BY 'Reste1234'"));
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("33")))));
    EXPECT_EQ(comptesRestants(), 0);
}

// What the client is given: an argument list without the password, TLS against the
// installation's authority, no --force; the option files readable by this user alone.
TEST_F(RestaurationBd, ArgumentsDuClient)
{
    OutilsFactices::installerClient(racine_.chemin(), 0, 0, QStringLiteral("30"));
    ecrireMigration(31);
    const QString chemin = dump(dumpVersion(QStringLiteral("30")));
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin)) << service_->derniereErreur().value_or("").toStdString();

    const QStringList arguments = OutilsFactices::arguments(racine_.chemin(), QStringLiteral("mariadb"));
    const QString port = QStringLiteral("--port=%1").arg(ServeurTest::actuel().port);
    const QString autorite = QStringLiteral("--ssl-ca=") + racine_.chemin() + QStringLiteral("/mysql/ssl/ca.pem");
    // The load, the version query, migration 31: each call starts with its option file.
    ASSERT_EQ(arguments.count(QStringLiteral("--ssl-verify-server-cert")), 3);
    EXPECT_EQ(arguments.count(port), 3);
    EXPECT_EQ(arguments.count(autorite), 3);
    EXPECT_EQ(arguments.count(QStringLiteral("--connect-timeout=5")), 3);
    EXPECT_EQ(arguments.count(QStringLiteral("--binary-mode=1")), 2);
    EXPECT_EQ(arguments.count(QStringLiteral("--local-infile=0")), 1); // the file's load
    EXPECT_EQ(arguments.count(QStringLiteral("root")), 2);
    EXPECT_EQ(arguments.filter(QRegularExpression(QStringLiteral("^tarmelon_restau_[A-Za-z0-9]{12}$"))).size(), 1);
    EXPECT_TRUE(arguments.contains(QStringLiteral("SELECT version FROM db_version LIMIT 1")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("--force")));
    EXPECT_EQ(arguments.filter(QStringLiteral("--defaults-extra-file=")).size(), 3);
    for (const QString& argument : arguments) EXPECT_FALSE(argument.contains(ServeurTest::actuel().motDePasseRoot));
    EXPECT_EQ(OutilsFactices::modes(racine_.chemin(), QStringLiteral("mariadb")),
              (QStringList{"600", "700", "600", "700", "600", "700"}));
    // The dump, then the migration, streamed unchanged.
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    EXPECT_EQ(OutilsFactices::entreeClient(racine_.chemin()), fichier.readAll() + migration(31, false).toUtf8());
    EXPECT_EQ(comptesRestants(), 0);
}

// A load stopped partway, by the cancel once part of the file is in or by a statement cut in
// the middle, puts the data back as they were: every table and its rows (CHECKSUM TABLE), the
// table that the file added dropped, the one made since kept, the triggers there. The safety
// copy is taken before the load, outside the list of backups, and stays until a restore
// succeeds. Meanwhile the server refuses every other account's write, the COMMIT of a
// transaction begun before included: nothing of it is kept, and the write goes through once
// the restore is over.
TEST_F(RestaurationBd, ChargementArreteRemetLesDonneesDAvant)
{
    ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
    // The file: the data of now and a table of its own, whose name comes first in the dump...
    root_->execute(QStringLiteral("CREATE TABLE `%1`.aaa_du_fichier (id INT PRIMARY KEY)").arg(base_));
    root_->execute(QStringLiteral("INSERT INTO `%1`.aaa_du_fichier VALUES (1)").arg(base_));
    const QString complet = racine_.chemin() + QStringLiteral("/complet.sql");
    ASSERT_NO_FATAL_FAILURE(dumper(base_, complet));
    // ...then the data move on: that table gone, a client more, a table made since.
    root_->execute(QStringLiteral("DROP TABLE `%1`.aaa_du_fichier").arg(base_));
    root_->execute(QStringLiteral("INSERT INTO `%1`.clients (nom) VALUES ('APRES LA SAUVEGARDE')").arg(base_));
    root_->execute(QStringLiteral("CREATE TABLE `%1`.zzz_depuis (id INT PRIMARY KEY)").arg(base_));
    root_->execute(QStringLiteral("INSERT INTO `%1`.zzz_depuis VALUES (7)").arg(base_));
    const QStringList avant = sommes();
    const QString declencheurs = QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE "
                                                "trigger_schema = '%1' ORDER BY trigger_name");
    const QStringList declencheursAvant = colonne(declencheurs);
    ASSERT_EQ(declencheursAvant.size(), 2);

    QFile fichier(complet);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    const QByteArray texte = fichier.readAll();
    // The statements of the middle table: every table before it is loaded first.
    QList<qsizetype> debuts;
    for (qsizetype i = texte.indexOf("\nDROP TABLE IF EXISTS `"); i >= 0; i = texte.indexOf("\nDROP TABLE IF EXISTS `", i + 1))
        debuts << i + 1;
    ASSERT_GT(debuts.size(), 10);
    const qsizetype milieu = debuts.at(debuts.size() / 2);

    const struct {
        const char* nom;
        QByteArray contenu;
        bool annuler;
    } cas[]{
        {"annulée au milieu", texte.left(milieu) + "SELECT SLEEP(60);\n" + texte.mid(milieu), true},
        {"coupée au milieu", texte.left(milieu) + "INSERT INTO `clients` VALUES (1,\n" + fermeture.toUtf8(), false},
    };
    const ServeurTest& serveur = ServeurTest::actuel();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = racine_.chemin() + QStringLiteral("/arrete.sql");
        {
            QFile arrete(chemin);
            ASSERT_TRUE(arrete.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(arrete.write(c.contenu), c.contenu.size());
        }
        // Another station, in the middle of a sale when the restore starts.
        auto poste = ConnexionMariaDb::ouvrir(serveur.parametres());
        poste->execute(QStringLiteral("START TRANSACTION"));
        poste->execute(QStringLiteral("INSERT INTO clients (nom) VALUES ('COMMENCE AVANT')"));

        QFuture<bool> restauration =
            QtConcurrent::run([&] { return service_->restaurer(sessionRestauration(true), chemin); });
        if (c.annuler) {
            ATTENDRE_MS(chargementEnPause(), 60'000);
            EXPECT_TRUE(tableExiste(QStringLiteral("aaa_du_fichier"))); // part of the file is in
            EXPECT_TRUE(QFile::exists(SauvegardeService::cheminCopieSecurite()));
            for (const QFileInfo& f : service_->listeSauvegardes())
                EXPECT_NE(f.fileName(), SauvegardeService::nomCopieSecurite);
            EXPECT_TRUE(lectureSeule());
            for (const char* ecriture : {"INSERT INTO clients (nom) VALUES ('PENDANT')", "COMMIT"}) {
                SCOPED_TRACE(ecriture);
                try {
                    poste->execute(QString::fromUtf8(ecriture));
                    ADD_FAILURE() << "écriture acceptée pendant la restauration";
                } catch (const ErreurBd& e) {
                    EXPECT_EQ(e.code(), 1290u);
                    EXPECT_EQ(e.message(), QStringLiteral("Écriture refusée : une restauration des données est en cours sur le "
                                                          "serveur. Rien n'a été enregistré ; réessayez une fois la "
                                                          "restauration terminée."));
                }
            }
            service_->annuler();
        }
        restauration.waitForFinished();
        EXPECT_FALSE(restauration.result());
        const QString erreur = service_->derniereErreur().value_or(QString());
        if (c.annuler) {
            EXPECT_EQ(erreur, QStringLiteral("Restauration annulée : les données d'avant ont été remises."));
        } else {
            EXPECT_TRUE(erreur.startsWith(QStringLiteral("Restauration échouée (code 1 : ERROR 1064 (42000) at line ")))
                << erreur.toStdString();
            EXPECT_TRUE(erreur.endsWith(QStringLiteral(") : les données d'avant ont été remises."))) << erreur.toStdString();
        }
        EXPECT_EQ(sommes(), avant);
        EXPECT_EQ(colonne(declencheurs), declencheursAvant);
        EXPECT_FALSE(lectureSeule());
        EXPECT_EQ(comptesRestants(), 0);
        EXPECT_TRUE(QFile::exists(SauvegardeService::cheminCopieSecurite()));

        // The station's sale: nothing of it kept, and made again now it goes through.
        if (c.annuler) {
            const auto commencees = [&] {
                return root_->execute(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`.clients WHERE nom IN ('COMMENCE AVANT', "
                                                     "'PENDANT')")
                                          .arg(serveur.base))
                    .rows.value(0)
                    .texte(QStringLiteral("n"));
            };
            EXPECT_EQ(commencees(), QStringLiteral("0"));
            poste->execute(QStringLiteral("INSERT INTO clients (nom) VALUES ('PENDANT')"));
            EXPECT_EQ(commencees(), QStringLiteral("1"));
            root_->execute(QStringLiteral("DELETE FROM `%1`.clients WHERE nom = 'PENDANT'").arg(serveur.base));
        } else {
            poste->execute(QStringLiteral("ROLLBACK"));
        }
    }

    // A restore that succeeds removes the safety copy.
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), complet)) << service_->derniereErreur().value_or("").toStdString();
    EXPECT_TRUE(tableExiste(QStringLiteral("aaa_du_fichier")));
    EXPECT_FALSE(QFile::exists(SauvegardeService::cheminCopieSecurite()));
}

// A safety copy that cannot be made stops the restore before anything changes, and says so;
// the restore runs only when asked again explicitly, without it.
TEST_F(RestaurationBd, CopieDeSecuriteImpossibleDemandeUneSecondeConfirmation)
{
    OutilsFactices::installerDump(racine_.chemin(), {0, 3, true});
    const QString chemin = dump(dumpVersion(QStringLiteral("33")));
    const QString somme = sommeTemoin();
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
    EXPECT_TRUE(service_->copieSecuriteEchouee());
    EXPECT_EQ(service_->derniereErreur(),
              QStringLiteral("La copie de sécurité des données actuelles a échoué (code 3 : erreur factice du dump) : "
                             "restauration non lancée. Sans cette copie, les données actuelles ne pourront pas être remises "
                             "si la restauration échoue."));
    EXPECT_EQ(sommeTemoin(), somme);
    EXPECT_FALSE(tableExiste(QStringLiteral("db_version")));
    EXPECT_TRUE(QDir(SauvegardeService::dossier()).entryList(QDir::Files).isEmpty()); // no part left
    EXPECT_FALSE(lectureSeule());
    EXPECT_EQ(comptesRestants(), 0);

    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin, {true}))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_FALSE(service_->copieSecuriteEchouee());
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
    EXPECT_FALSE(lectureSeule());
}

// A server left read-only by a restore whose process died is made writable again at the
// next start, but not while a restore holds the server's lock; that lock refuses a second
// restore before anything runs.
TEST_F(RestaurationBd, LectureSeuleLaisseeParUnArretEstLevee)
{
    root_->execute(QStringLiteral("SET GLOBAL read_only = ON"));
    auto autre = ServeurTest::actuel().connexionRoot();
    autre->execute(QStringLiteral("SELECT GET_LOCK('%1', 0) AS pris").arg(SauvegardeService::verrouRestauration));
    service_->leverLectureSeuleOrpheline();
    EXPECT_TRUE(lectureSeule());
    const QString somme = sommeTemoin();
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("33")))));
    EXPECT_EQ(service_->derniereErreur(),
              QStringLiteral("Une restauration est déjà en cours sur le serveur : restauration non lancée."));
    EXPECT_EQ(sommeTemoin(), somme);
    EXPECT_TRUE(lectureSeule());

    autre.reset(); // the server releases the lock with its connection
    ATTENDRE((service_->leverLectureSeuleOrpheline(), !lectureSeule()));
    EXPECT_EQ(journal().filter(QStringLiteral("Serveur remis en écriture")).size(), 1);
}

} // namespace
