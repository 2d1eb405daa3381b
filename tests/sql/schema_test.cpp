/*
 * Runs the migration files through the `mariadb` client on a scratch database and checks the
 * resulting schema, then checks that the installed database has the same tables. The expected
 * names come from `restauration::tablesDuSchema`, which reads the files, and the actual ones from
 * `information_schema`, so the two readings check each other. The first test drops and recreates
 * its scratch database before use; the second only reads.
 */
#include "services/donnees/sauvegarde_service_interne.h"
#include "support/base_test.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString baseVide = QStringLiteral("tarmelon_schema_vide");

// `TARMELON_SOURCES` must be a string literal, since it is joined to "/" at compile time.
QString source(const QString& relatif) { return QStringLiteral(TARMELON_SOURCES "/") + relatif; }

// The shop's tables as the program reads them from the migration files (the list a restore
// accepts), which the server must make of the same files.
QStringList tablesAttendues() { return restauration::tablesDuSchema(source(QStringLiteral("sql/migrations")), false); }

// Runs a SQL file through the command-line client, as root over TLS, like the installer.
void appliquer(const QString& fichier, const QString& base)
{
    const ServeurTest& serveur = ServeurTest::actuel();
    // Removes itself with the options file on every return, including a failed assertion.
    QTemporaryDir dossier;
    QFile options(dossier.filePath(QStringLiteral("client.cnf")));
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    // Access is narrowed to the owner before the password is written. The password goes through a
    // file because command-line arguments show up in process listings.
    options.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    options.write("[client]\npassword=\"" + serveur.motDePasseRoot.toUtf8() + "\"\n");
    options.close();

    QProcess client;
    client.setStandardInputFile(fichier);
    // The client accepts `--defaults-extra-file` only as its first argument. The numeric address
    // makes it connect over TCP, where `localhost` could choose the Unix socket.
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--defaults-extra-file=") + options.fileName(), QStringLiteral("-u"), QStringLiteral("root"),
                  QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("--port=%1").arg(serveur.port),
                  QStringLiteral("--ssl-ca=") + serveur.autorite, base});
    // Also fails when the client could not be started at all.
    ASSERT_TRUE(client.waitForFinished(60'000));
    // Without `--force` the client stops at the first SQL error with a non-zero code, so 0 means
    // the whole file ran.
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
}

QStringList tablesDe(ConnexionMariaDb& root, const QString& base)
{
    QStringList tables;
    const auto r = root.execute(QStringLiteral("SELECT TABLE_NAME AS t FROM information_schema.TABLES "
                                               "WHERE TABLE_SCHEMA = :b AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"),
                                {{QStringLiteral("b"), base}});
    for (const LigneSql& l : r.rows) tables << l.texte(QStringLiteral("t"));
    // Sorted again because the server's collation may order names differently from QString:
    // `folios` can precede `folio_lignes` there, while QString puts the underscore first.
    tables.sort();
    return tables;
}

TEST(Schema, CreeToutesLesTablesEtSeRejoueSansRienChanger)
{
    auto root = ServeurTest::actuel().connexionRoot();
    root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + baseVide);
    root->execute(QStringLiteral("CREATE DATABASE ") + baseVide
                  + QStringLiteral(" CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"));

    // Every file in order, as the server script's start runs them; a second run changes nothing.
    QList<int> versions;
    // The prefix `migration_v` has 11 characters and `.sql` 4, hence 15: `migration_v12.sql` is 17
    // long, so 2 characters are taken from position 11, giving 12.
    for (const QString& fichier : QDir(source(QStringLiteral("sql/migrations")))
                                      .entryList({QStringLiteral("migration_v*.sql")}, QDir::Files))
        versions << fichier.mid(11, fichier.size() - 15).toInt();
    // Numeric order is needed, as the listing by name puts v10 before v2.
    std::sort(versions.begin(), versions.end());
    ASSERT_GE(versions.size(), 2);
    ASSERT_EQ(versions.first(), 1);
    for (int passage = 0; passage < 2; ++passage)
        for (const int version : versions) {
            appliquer(source(QStringLiteral("sql/migrations/migration_v%1.sql").arg(version)), baseVide);
            // A fatal assertion inside `appliquer` leaves only that function, so the test has to
            // stop itself here. The scratch database then stays until the next run drops it.
            if (::testing::Test::HasFatalFailure()) return;
            // The baseline alone makes the tables that a restored file must all hold.
            if (passage == 0 && version == 1) {
                EXPECT_EQ(tablesDe(*root, baseVide),
                          restauration::tablesDuSchema(source(QStringLiteral("sql/migrations")), true));
            }
        }

    QStringList attendues = tablesAttendues();
    attendues.sort();
    // Guards the expected list itself, in case the file reader misses a table; a migration that
    // adds or removes a table must update this number.
    ASSERT_EQ(attendues.size(), 38);
    EXPECT_EQ(tablesDe(*root, baseVide), attendues);

    auto compter = [&](const QString& sql) {
        return root->execute(sql.arg(baseVide)).rows[0].valeur(0)->toInt();
    };
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM %1.boutiques WHERE id = 1")), 1);
    // One row after two passes: replaying the files must not pile up version rows.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM %1.db_version")), 1);
    EXPECT_EQ(compter(QStringLiteral("SELECT MAX(version) FROM %1.db_version")), versions.last());
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '%1'")), 2);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = '%1'")), 1);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM %1.utilisateurs")), 1);
    // Counts the offenders, so one table with another engine or collation is enough to fail.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '%1' "
                                     "AND (ENGINE <> 'InnoDB' OR TABLE_COLLATION <> 'utf8mb4_general_ci')")), 0);

    root->execute(QStringLiteral("DROP DATABASE ") + baseVide);
}

TEST(Schema, BaseDuServeurInstallee)
{
    auto root = ServeurTest::actuel().connexionRoot();
    QStringList attendues = tablesAttendues();
    attendues.sort();
    EXPECT_EQ(tablesDe(*root, QStringLiteral("tarmelon")), attendues);
    // The program's account reaches it over TLS.
    auto utilisateur = ConnexionMariaDb::ouvrir(ServeurTest::actuel().parametres());
    // This status belongs to the current session and is empty when the connection is not
    // encrypted.
    const auto r = utilisateur->execute(QStringLiteral("SHOW STATUS LIKE 'Ssl_cipher'"));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_FALSE(r.rows[0].texte(QStringLiteral("Value")).isEmpty());
}

} // namespace
