#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One entry of a supplier's account (a row of `fournisseur_transactions` with the
// supplier's and the agent's names).
struct FournisseurTransaction {
    int fournisseur_id = 0;
    QString fournisseur_nom;
    QString type = QStringLiteral("debit"); // "debit", "paiement" or "annulation"
    double montant = 0;
    QString motif;
    QString ref_source; // the document the entry comes from
    std::optional<QString> agent_nom;
    QDateTime created_at;

    // An unreadable `created_at` gives the time of reading.
    static FournisseurTransaction fromJson(const LigneSql& ligne);
};
