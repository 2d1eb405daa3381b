#pragma once

#include <QString>

#include "core/sql/resultat_sql.h"

// A cash desk (table caisses). Desks are switched off, never deleted.
struct Caisse {
    int id = 0; // 0 = not yet saved
    QString nom;
    bool actif = true;

    bool operator==(const Caisse&) const = default;

    // From a caisses row. Throws Erreur when `id` is not a whole number.
    static Caisse fromJson(const LigneSql& ligne);
};
