#pragma once

#include <QString>

#include "core/sql/resultat_sql.h"

// A bank that the shop deposits money at (table banques).
struct Banque {
    int id = 0; // 0 = not yet saved
    QString nom;
    bool actif = true;

    bool operator==(const Banque&) const = default;

    // From a banques row. Throws Erreur when `id` is not a whole number.
    static Banque fromJson(const LigneSql& ligne);
};
