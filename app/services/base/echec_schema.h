#pragma once

#include <QString>

#include <optional>

// Why this PC's server script could not bring the shop's database to the schema at its last
// start (a failed migration, a version it could not read), left in mysql/schema.echec of the
// installation; the script removes it at a start that brings the database to the schema, and a
// restore that does so removes it too. While it is there, every write in a transaction (a sale
// first) is refused with `refus`, which names why.
namespace EchecSchema {
QString chemin();
std::optional<QString> refus(); // none when the file is absent
}
