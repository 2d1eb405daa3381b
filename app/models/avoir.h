#pragma once

#include "core/sql/resultat_sql.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// A credit note: an amount the shop owes to a named person, what has been paid out of it,
// its expiry and its declassing. Amounts in FCFA.
struct Avoir {
    int id = 0;
    QString client_nom;
    double montant = 0;
    double montant_regle = 0; // paid out so far
    QString motif;
    QDateTime created_at;
    QString agent_nom; // the creator's `nom`
    std::optional<QString> numero_ticket; // stored number of an imported credit note
    std::optional<QDate> date_expiration; // none: never expires
    std::optional<QDateTime> declasse_at;
    QString declasse_agent_nom;
    QString declasse_motif;

    // Throws an Erreur when the row has no whole-number `id`.
    static Avoir fromJson(const LigneSql& ligne);

    // The stored number, else "AV-" and the id on six digits.
    QString numeroTicket() const;
    // Valid until 23:59:59 of its expiry day.
    bool estExpire() const;
    // Nothing left to pay out (no tolerance).
    bool estSolde() const { return montant - montant_regle <= 0; }
};
