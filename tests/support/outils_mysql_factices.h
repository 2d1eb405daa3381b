#pragma once

#include <QString>
#include <QStringList>

// Stand-ins for the database tools of a server PC, in an installation root: the server's
// configuration file (mysql/my.cnf, so that the backup service finds a server on this PC) and
// scripts named mariadb-dump and mariadb in mysql/bin, where the service looks for its tools.
// Each script writes what it was given into mysql/bin/traces/ : its arguments one per line
// (arguments_<outil>.txt, appended), the mode of its option file and of that file's folder
// (modes_<outil>.txt) and, for the client, its standard input (entree_mariadb.sql).
namespace OutilsFactices {

struct Dump {
    double attenteSecondes = 0; // time spent between the first and the last line of the file
    int code = 0;               // exit code; other than 0: a message on the standard error
    bool complet = true;        // the file ends with the line "-- Dump completed …"
};

// mysql/my.cnf under `racine`.
void installerServeurLocal(const QString& racine);
// The installation's baseline (sql/migrations/migration_v1.sql under `racine`), which makes
// `tables` when they are missing: the shop's schema that a restore checks its data against.
void installerSocle(const QString& racine, const QStringList& tables);
// A dump tool that writes a small SQL file to its --result-file.
void installerDump(const QString& racine, const Dump& dump = {});
// A client that reads its standard input, sleeps `attenteSecondes`, prints `sortie` and
// exits with `code`.
void installerClient(const QString& racine, double attenteSecondes = 0, int code = 0, const QString& sortie = {});
// Links to this PC's real tools (the test server's), in place of the scripts.
void installerOutilsReels(const QString& racine);

// What the scripts wrote (empty when absent).
QStringList arguments(const QString& racine, const QString& outil);
QStringList modes(const QString& racine, const QString& outil);
QByteArray entreeClient(const QString& racine);

} // namespace OutilsFactices
