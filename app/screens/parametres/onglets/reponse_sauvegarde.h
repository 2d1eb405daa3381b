#pragma once

#include <QString>

#include <functional>

// The answer of a settings write: stored or not and, when the failure is worded for the user
// (a value its column refused, naming its field, a restore in progress, a lost connection, a
// lock wait, a row deleted meanwhile), its message; empty for any other failure. A plain bool
// converts to it.
struct ReponseSauvegarde {
    ReponseSauvegarde(bool r, QString m = {}) : reussi(r), message(std::move(m)) {}
    bool reussi;
    QString message;
    bool disparue = false; // the row written by id is gone: its list is read again

    // What the person who acted reads of a failure: its own message, else `general`.
    QString texte(const QString& general) const { return message.isEmpty() ? general : message; }
};

// What a tab hands a write: called with its answer on the GUI thread.
using SuiteSauvegarde = std::function<void(const ReponseSauvegarde&)>;
