#pragma once
// What the restore's two files share: the journal of the step under way, the names written
// into statements, the look at a database on the server's catalogue alone.

#include "core/sql/connexion_sql.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace restauration {

// The steps a restore writes to its journal before it takes them. `chargement`: the file
// loads into its own database (the shop's data untouched); `bascule`: the shop's triggers
// go and the tables swap; `socle`: the swap is made, the schema's triggers, event and
// migrations follow (read-only meanwhile); `nettoyage`: the data are whole, what is left is to
// lift read-only and drop the databases the swap left (the loading one, the side one holding
// the previous data's old copy), which may fail without keeping the shop read-only.
enum class Etape { chargement, bascule, socle, nettoyage };

struct Journal {
    QString base;          // the shop's database
    Etape etape = Etape::chargement;
    QString source;        // the loading database, or the previous data's for the way back
    QDateTime dateDonnees; // when the data taking the place were saved (none: unknown)
};

void ecrireJournal(const Journal& journal); // whole or not at all; throws Erreur
std::optional<Journal> lireJournal();      // none when absent or unreadable
void effacerJournal();
void ecrireAvis(const QString& texte);

// The base tables of `base`, by name.
QStringList tablesDe(ConnexionSql& root, const QString& base);
// What a database holds besides base tables (views, sequences, routines, triggers, events),
// each as "vue « nom »"…; read on information_schema alone.
QStringList objetsEtrangers(ConnexionSql& root, const QString& base);
// The tables the installation's migration files create (`socleSeul`: the baseline's alone).
QStringList tablesDuSchema(bool socleSeul);
// The numbers of the installation's migration files, in order (1 the baseline): the schema
// versions this program knows are 1 to the last of them.
QList<qint64> versionsDuSchema();
// `base`'s schema version, read once the catalogue shows `db_version` as a base table in a
// database without views or routines; none when it cannot be read that way.
std::optional<qint64> versionSure(ConnexionSql& root, const QString& base);

// The rows that sessions changed in `base` so far, by the server's table statistics (turned
// on here when they were off: the count then starts now).
qint64 lignesModifiees(ConnexionSql& root, const QString& base);
// Takes the server's named lock `nom` for the restore on `root`'s connection. Any account may
// ask the server for a named lock: a session of another account than this one (a station's)
// that holds it is logged by `journaliser` and ended, and the lock taken after it. None when
// the lock is taken; else who holds it: empty when it is a session of this same account (a
// restore under way), else the account and address of a session that takes it again each time.
std::optional<QString> prendreVerrou(ConnexionSql& root, const QString& nom,
                                     const std::function<void(const QString&)>& journaliser);
// The throwaway accounts (`prefixe` then letters and digits) that a stopped restore left.
void supprimerComptesRestes(ConnexionSql& root, const QString& prefixe);

// The line of the first DATA DIRECTORY or INDEX DIRECTORY clause of a file (a table's files
// outside the server's data folder), read before anything of it runs; none when it has none.
// Words inside quotes and comments do not count; the content of executable comments does.
std::optional<qint64> ligneClauseDossier(const QString& chemin); // throws Erreur when unreadable

// The French text of a stopped load, from the client's own words (which go to the log).
QString raisonChargement(const QString& erreurs, int code, int signalFin);
// The French text of a failure met by the restore's own statements: a server that no longer
// answers is said so, never in the connector's words (which go to the log).
QString texteEchec(const std::exception& e);

} // namespace restauration
