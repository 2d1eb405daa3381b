#pragma once

#include "core/sql/resultat_sql.h"

#include <QString>

// A supplier (one row of `fournisseurs`).
struct Fournisseur {
    int id = 0;
    QString nom;
    QString contact; // contact person
    QString telephone;
    QString email;
    QString adresse;
    QString notes;
    double solde_credit = 0; // FCFA the shop owes the supplier (above 0: the shop owes)

    static Fournisseur fromJson(const LigneSql& ligne);
};
