#pragma once

#include <QString>

#include <optional>

class DatabaseService;

// The server settings of the login screen: test an address, retry now.
namespace ConnexionServeur {

// Whether the shop account can log in at `adresse` (trimmed): none on success, else the
// reason. Uses a connection of its own (port, TLS and certificate authority as the data
// layer's, "SELECT 1", 5 s in all) and changes nothing of `db`. Blocking: call it off the
// GUI thread.
std::optional<QString> testerConnexion(const DatabaseService& db, const QString& adresse,
                                       const std::optional<QString>& motDePasse);

// One reconnection try now when the database is not connected; answers `connecte`.
// Blocking.
bool reessayer(DatabaseService& db);

} // namespace ConnexionServeur
