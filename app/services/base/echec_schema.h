#pragma once

#include "core/sql/connexion_sql.h"

#include <QString>

#include <optional>

// Whether the shop's database is at the schema that this program's migration files make, and
// the one rule that refuses writes when it is not, on every PC:
// - On the server PC, why its server script could not bring the database to the schema at its
//   last start (a failed migration, a version it could not read), left in mysql/schema.echec of
//   the installation; the script removes it at a start that brings the database to the schema,
//   and a restore that does so removes it too.
// - On every PC, the stations included (which hold neither that file nor any right on
//   db_version), the state that the view `vueEtat()` gives (migration v5): the version that
//   db_version holds and how many rows. A version other than versionAttendue(), more than one
//   row, or a view that cannot be read (a database older than that file, or whose update
//   failed) is a database not at the schema.
// While either says so, every write in a transaction (a sale first) is refused with the text
// that `refus` or `refusEtat` gives, which names why (DatabaseService::commencerTransaction).
namespace EchecSchema {
QString chemin();
std::optional<QString> refus(); // none when the file is absent

QString vueEtat();        // etat_schema
qint64 versionAttendue(); // the highest migration file's number, built into the program

// The state read from the view: its highest version (none: no row) and how many rows.
struct Etat {
    std::optional<qint64> version;
    qint64 lignes = 0;
};
// The refusal for a database in that state (none: the view could not be read); none when the
// database is at the schema.
std::optional<QString> refusEtat(const std::optional<Etat>& etat);
// Reads the view on `connexion` (one statement, outside any transaction) and answers as
// refusEtat. A lost connection is passed on as the ErreurBd it is; any refusal of the server
// (no such view, no right on it, its maker gone) reads as a view that cannot be read.
std::optional<QString> controler(ConnexionSql& connexion);
} // namespace EchecSchema
