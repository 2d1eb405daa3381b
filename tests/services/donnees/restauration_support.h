#pragma once
// The restore's tests: a database of their own on the test server (made and dropped by each
// test), the real client, a baseline of one table, and what they look at afterwards.

#include "core/sql/connexion_mariadb.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/credentials_support.h"
#include "services/base/echec_schema.h"
#include "services/base/outil_mysql.h"
#include "services/donnees/sauvegarde_service.h"
#include "support/base_test.h"
#include "support/compte_acteur.h"
#include "support/outils_mysql_factices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

#include <gtest/gtest.h>

namespace restauration_test {

inline const QString fermeture = QStringLiteral("-- Dump completed on 2026-12-15  9:00:00\n");

// The dump tool's header, naming the database it read.
inline QString entete(const QString& base)
{
    return QStringLiteral("-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB, for debian-linux-gnu (x86_64)\n--\n"
                          "-- Host: 127.0.0.1    Database: %1\n"
                          "-- ------------------------------------------------------\n")
        .arg(base);
}

inline SessionAuth sessionRestauration(bool droit)
{
    SessionAuth s;
    s.userId = 1;
    s.role = droit ? QStringLiteral("admin") : QStringLiteral("caissier");
    return s;
}

// The table where this test's migration files leave a row at each run, made by its baseline
// too: every version's schema has it, a file holds it empty.
inline const QString tableMarques =
    QStringLiteral("CREATE TABLE IF NOT EXISTS marques (rang INT AUTO_INCREMENT PRIMARY KEY, version INT NOT NULL);\n");

// A dump that replaces the table `temoin`, with `db_version` holding `version` ("" : no such
// table; "vide": the table without row).
inline QString dumpVersion(const QString& version)
{
    QString sql = QStringLiteral("DROP TABLE IF EXISTS temoin;\n"
                                 "CREATE TABLE temoin (id INT PRIMARY KEY, texte VARCHAR(20));\n"
                                 "INSERT INTO temoin VALUES (1, 'restauree');\n")
                  + tableMarques;
    if (!version.isEmpty()) {
        sql += QStringLiteral("DROP TABLE IF EXISTS db_version;\n"
                              "CREATE TABLE db_version (version INT NOT NULL, PRIMARY KEY (version));\n");
        if (version != QStringLiteral("vide"))
            sql += QStringLiteral("INSERT INTO db_version VALUES (%1);\n").arg(version);
    }
    return sql;
}

// What makes a migration fail: its connection ended by the server (a failure that may pass),
// or a duplicate key on data whose `temoin` holds the text given (line 5: the file fails on
// those data at every try, and passes on any other). Both pass on the empty tables of the
// schema that the restore's check builds from the files.
inline const QString connexionCoupee =
    QStringLiteral("DELIMITER //\nBEGIN NOT ATOMIC IF EXISTS (SELECT 1 FROM temoin) THEN KILL CONNECTION_ID(); END IF; END //\n"
                   "DELIMITER ;\n");
inline QString doublonSur(const QString& texte)
{
    return QStringLiteral("INSERT INTO temoin SELECT id, texte FROM temoin WHERE texte = '%1';\n").arg(texte);
}

// A migration file written to run again: `db_version` made when absent and given its one
// row when it has none, only what is missing added, the version raised last. Each run leaves
// a marker row; a failing one (`echec`, run after the marker) stops there.
inline QString migration(int version, const QString& echec = {})
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS db_version (version INT NOT NULL, PRIMARY KEY (version));\n"
                          "INSERT INTO db_version (version) SELECT 1 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM db_version);\n")
           + tableMarques + QStringLiteral("INSERT INTO marques (version) VALUES (%1);\n").arg(version) + echec
           + QStringLiteral("UPDATE db_version SET version = %1 WHERE version < %1;\n").arg(version);
}

// The program's own migration files into the installation at `racine`, in place of any there.
inline void copierMigrations(const QString& racine)
{
    const QString dossier = racine + QStringLiteral("/sql/migrations");
    QDir(dossier).removeRecursively();
    QDir().mkpath(dossier);
    const QDir sources(QStringLiteral(TARMELON_SOURCES "/sql/migrations"));
    for (const QString& nom : sources.entryList({QStringLiteral("migration_v*.sql")}, QDir::Files))
        QFile::copy(sources.filePath(nom), dossier + QLatin1Char('/') + nom);
}

// This test's baseline: the tables every file must hold.
inline const QString socleTest =
    QStringLiteral("CREATE TABLE IF NOT EXISTS temoin (id INT PRIMARY KEY, texte VARCHAR(20));\n"
                   "CREATE TABLE IF NOT EXISTS db_version (version INT NOT NULL, PRIMARY KEY (version));\n")
    + tableMarques;

class RestaurationBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ServeurTest& serveur = ServeurTest::actuel();
        base_ = serveur.base + QStringLiteral("_restauree");
        root_ = serveur.connexionRoot();
        supprimerBases();
        root_->execute(QStringLiteral("CREATE DATABASE `%1`").arg(base_));
        root_->execute(QStringLiteral("CREATE TABLE `%1`.temoin (id INT PRIMARY KEY, texte VARCHAR(20))").arg(base_));
        root_->execute(QStringLiteral("INSERT INTO `%1`.temoin VALUES (1, 'avant')").arg(base_));
        // The stations' account writes there as it does in the shop's database.
        root_->execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO 'tarmelon_user'@'%'").arg(base_));
        rendreCompte();
        OutilsFactices::installerServeurLocal(racine_.chemin());
        OutilsFactices::installerOutilsReels(racine_.chemin());
        QDir().mkpath(racine_.chemin() + QStringLiteral("/sql/migrations"));
        QDir().mkpath(racine_.chemin() + QStringLiteral("/logs"));
        ecrire(QStringLiteral("sql/migrations/migration_v1.sql"), socleTest);
        stockage_.entrees[CredentialsService::cleRootPwd] = serveur.motDePasseRoot;
        service_ = std::make_unique<SauvegardeService>(coffre_, SauvegardeService::Cible{base_, serveur.port, 3});
    }

    void TearDown() override
    {
        service_.reset();
        root_->execute(QStringLiteral("SET GLOBAL read_only = OFF")); // whatever a failed test left
        supprimerBases();
        root_->execute(QStringLiteral("REVOKE ALL PRIVILEGES ON `%1`.* FROM 'tarmelon_user'@'%'").arg(base_));
        QFile::remove(SauvegardeService::cheminJournal());
    }

    void supprimerBases() const
    {
        for (const QString& suffixe : {QString(), QStringLiteral("_restauration"), QStringLiteral("_avant_restauration"),
                                       QStringLiteral("_echange")})
            root_->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1%2`").arg(base_, suffixe));
    }

    // The acting account in the database about to be replaced (a restore reads its right there).
    void rendreCompte() const { copierCompte(*root_, base_, *sessionRestauration(true).userId); }

    // A dump of `base` by the real tool, as the shop's are made (without the view of the
    // schema's state).
    void dumper(const QString& base, const QString& chemin) const
    {
        const ServeurTest& serveur = ServeurTest::actuel();
        const std::atomic<bool> jamais{false};
        const ResultatOutil dumpe = OutilMysql::executer(
            OutilMysql::programme(QStringLiteral("mariadb-dump")), serveur.motDePasseRoot,
            OutilMysql::argumentsConnexion(QStringLiteral("root"), serveur.port)
                << QStringLiteral("--single-transaction") << QStringLiteral("--routines") << QStringLiteral("--skip-triggers")
                << QStringLiteral("--ignore-table=%1.%2").arg(base, EchecSchema::vueEtat())
                << QStringLiteral("--result-file=") + chemin << base,
            {}, jamais);
        ASSERT_EQ(dumpe.code, 0) << dumpe.erreurs.toStdString();
    }
    // The real schema and rows of the program's database, in place of this test's table; the
    // baseline in the installation, for the triggers and event a restore makes.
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
        copierMigrations(racine_.chemin());
        // The triggers and event, which the dump leaves out, as the shop's database has them.
        const ResultatOutil triggers = OutilMysql::executer(
            OutilMysql::programme(QStringLiteral("mariadb")), serveur.motDePasseRoot,
            OutilMysql::argumentsConnexion(QStringLiteral("root"), serveur.port) << QStringLiteral("--binary-mode=1") << base_,
            socle, jamais);
        ASSERT_EQ(triggers.code, 0) << triggers.erreurs.toStdString();
        root_->execute(QStringLiteral("ALTER EVENT `%1`.pairing_codes_purge DISABLE").arg(base_));
    }
    // The base tables (the data; the view of the schema's state, which a restore's migrations
    // make, holds none).
    QStringList tables(const QString& base = {}) const
    {
        QStringList noms;
        for (const LigneSql& ligne :
             root_->execute(QStringLiteral("SELECT table_name AS t FROM information_schema.tables WHERE table_schema = :b "
                                           "AND table_type = 'BASE TABLE' ORDER BY table_name"),
                            {{QStringLiteral("b"), base.isEmpty() ? base_ : base}})
                 .rows)
            noms << ligne.texte(QStringLiteral("t"));
        return noms;
    }
    // Every table of the database with its CHECKSUM TABLE.
    QStringList sommes(const QString& base = {}) const
    {
        const QString nom = base.isEmpty() ? base_ : base;
        QStringList valeurs;
        for (const QString& table : tables(nom))
            valeurs << table + QLatin1Char('=')
                           + root_->execute(QStringLiteral("CHECKSUM TABLE `%1`.`%2`").arg(nom, table))
                                 .rows.value(0)
                                 .texte(QStringLiteral("Checksum"));
        return valeurs;
    }
    // The schema's own objects besides the tables: triggers and events, by name.
    QStringList objetsDuSchema() const
    {
        return colonne(QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = '%1' "
                                      "UNION ALL SELECT event_name FROM information_schema.events WHERE event_schema = '%1' "
                                      "ORDER BY 1"));
    }
    // The server's accounts and their rights, as one fingerprint.
    QString privileges() const
    {
        return root_
            ->execute(QStringLiteral(
                "SELECT CONCAT((SELECT MD5(GROUP_CONCAT(CONCAT_WS('|', Host, User, Priv) ORDER BY Host, User SEPARATOR ';')) "
                "FROM mysql.global_priv), (SELECT MD5(GROUP_CONCAT(CONCAT_WS('|', Host, Db, User, Select_priv, "
                "Insert_priv, Create_priv, Drop_priv, Grant_priv) ORDER BY Host, Db, User SEPARATOR ';')) FROM mysql.db)) AS h"))
            .rows.value(0)
            .texte(QStringLiteral("h"));
    }
    bool lectureSeule() const
    {
        return root_->execute(QStringLiteral("SELECT @@GLOBAL.read_only AS l")).rows.value(0).texte(QStringLiteral("l"))
               == QStringLiteral("1");
    }
    bool baseExiste(const QString& nom) const
    {
        return !root_->execute(QStringLiteral("SELECT 1 FROM information_schema.schemata WHERE schema_name = :b"),
                               {{QStringLiteral("b"), nom}})
                    .rows.isEmpty();
    }
    // What a restore may leave behind it: none of it after any restore, whatever its end.
    void sansReste() const
    {
        EXPECT_EQ(comptesRestants(), 0);
        EXPECT_FALSE(baseExiste(base_ + QStringLiteral("_restauration")));
        EXPECT_FALSE(baseExiste(base_ + QStringLiteral("_echange")));
        EXPECT_FALSE(QFile::exists(SauvegardeService::cheminJournal()));
        EXPECT_FALSE(lectureSeule());
    }
    // The load's client is running the file's `SELECT SLEEP`: what came before it is in.
    bool chargementEnPause() const
    {
        return !root_
                    ->execute(QStringLiteral("SELECT id FROM information_schema.processlist WHERE user LIKE "
                                             "'tarmelon\\_restau\\_%' AND info LIKE 'SELECT SLEEP%'"))
                    .rows.isEmpty();
    }
    // The load's client: this process's one child whose arguments name the throwaway account
    // (other programs on the machine may be restoring too: theirs are left alone). 0: none.
    static pid_t clientDuChargement()
    {
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile etat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!etat.open(QIODevice::ReadOnly)) continue;
            // "pid (name) state ppid …": the name may hold spaces, the fields after it do not.
            const QByteArray texte = etat.readAll();
            const QList<QByteArray> champs = texte.mid(texte.lastIndexOf(')') + 2).split(' ');
            if (champs.size() < 2 || champs.at(1).toLongLong() != ::getpid()) continue;
            QFile ligne(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (ligne.open(QIODevice::ReadOnly) && ligne.readAll().contains(SauvegardeService::prefixeCompteRestauration.toUtf8()))
                return pid_t(pid.toInt());
        }
        return 0;
    }
    // A line "Nom: <n> kB" of a process's /proc status, in kB; -1 when unread.
    static qint64 statutKo(pid_t pid, const QByteArray& nom)
    {
        QFile statut(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
        if (!statut.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& ligne : statut.readAll().split('\n'))
            if (ligne.startsWith(nom + ':')) return ligne.mid(nom.size() + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    // A station of the shop, as the stations' account, on this test's database.
    std::unique_ptr<ConnexionMariaDb> poste() const
    {
        ParametresConnexion p = ServeurTest::actuel().parametres();
        p.base = base_;
        return ConnexionMariaDb::ouvrir(p);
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
    void ecrireMigration(int version, const QString& echec = {}) const
    {
        ecrire(QStringLiteral("sql/migrations/migration_v%1.sql").arg(version), migration(version, echec));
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
    // The versions of the "Rattrapage migration vN après restauration..." lines, in order, the
    // baseline's left out (it runs after every swap).
    QStringList migrationsJournal() const
    {
        static const QRegularExpression ligne(QStringLiteral("Rattrapage migration v(\\d+) après restauration"));
        QStringList versions;
        for (const QString& texte : journal())
            if (const auto m = ligne.match(texte); m.hasMatch() && m.captured(1) != QStringLiteral("1"))
                versions << m.captured(1);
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

} // namespace restauration_test
