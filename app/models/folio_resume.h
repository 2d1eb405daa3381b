#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>

// One closed sale as listed on a client's sheet. Amounts in FCFA.
struct FolioResume {
    int id = 0; // folio number
    double montant_total = 0; // after discount
    double montant_paye = 0;  // paid at the sale
    QDateTime created_at;

    // Throws an Erreur when the row has no whole-number `id`.
    static FolioResume fromJson(const LigneSql& ligne);

    // What is left to pay, never below 0.
    double resteAPayer() const;
};
