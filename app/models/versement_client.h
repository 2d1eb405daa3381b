#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>
#include <QString>

// One payment by a client (positive amount) or refund to a client (negative), in FCFA.
struct VersementClient {
    double montant = 0;
    QString mode_paiement = QStringLiteral("especes"); // "especes", "mobile_money", "carte"
    QString notes;
    QDateTime created_at;

    // Throws an Erreur when the row lacks a whole-number `id` or `client_id`.
    static VersementClient fromJson(const LigneSql& ligne);
};
