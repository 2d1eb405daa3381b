#pragma once

#include "core/sql/connexion_sql.h"
#include "core/sql/resultat_sql.h"
#include "core/tablette/chiffrement_tablette.h"
#include "core/tablette/objet_json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The encoding of the tablet link: statement parameters sent, results read, and the texts of
// a data request (payload and envelope) with their keys in the order the link fixes.
namespace protocole {

// The parameters of a statement as a JSON object (names without the colon, in the map's
// order), or JSON null when there are none. Nulls, texts, numbers and booleans go as they
// are; any other value as its text (a date-time "yyyy-MM-dd HH:mm:ss.zzz").
QJsonValue parametresVersJson(const ParametresSql& parametres);

// The result object of "query" and "exec" (`lignes`, `aff`, `id`) as the rows that callers of
// DatabaseService read, every value in the server's text form (valeurEnTexte). With rows,
// `aff` and `id` are ignored. Throws when `lignes` is not an array of objects.
ResultatSql resultatDepuisJson(const QJsonObject& resultat);

// The payload of one data request: `op`, the operation's fields in the order given, then the
// time `t` (milliseconds since the epoch) and the nonce `n`.
ObjetJson charge(const QString& op, const ObjetJson& champs, qint64 instantMs, const QString& nonce);

// The text of the envelope: `a` (the device identifier), then `iv` and `d` of the sealed payload.
QByteArray enveloppe(const QString& appareil, const MessageScelle& scelle);

} // namespace protocole
