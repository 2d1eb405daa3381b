#pragma once

#include <QString>

#include "core/sql/resultat_sql.h"

// An account of the shop at a bank (table comptes_bancaires). An account never moves to
// another bank.
struct CompteBancaire {
    int id = 0; // 0 = not yet saved
    int banque_id = 0;
    QString intitule;      // current account, savings account…
    QString numero_compte;
    bool actif = true;

    bool operator==(const CompteBancaire&) const = default;

    // From a comptes_bancaires row. Throws Erreur when `id` or `banque_id` is not a whole
    // number.
    static CompteBancaire fromJson(const LigneSql& ligne);
};
