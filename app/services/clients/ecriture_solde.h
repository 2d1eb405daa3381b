#pragma once

#include "core/sql/connexion_sql.h"

#include <QString>

#include <optional>

// The one writer of a client's or an affinity client's balance, and the check of the account
// credit a write spends, read on the account's locked row. Both run inside the caller's
// transaction, on the connection it received, and throw on failure so that the whole
// transaction is rolled back.
class EcritureSolde {
public:
    // The account whose balance a write moves: a client (`clients`) or an affinity client
    // (`clients_affinite`).
    struct CompteSolde {
        enum class Genre { client, affinite };
        Genre genre = Genre::client;
        int id = 0;
        static CompteSolde client(int id) { return {Genre::client, id}; }
        static CompteSolde affinite(int id) { return {Genre::affinite, id}; }
    };
    // The one writer of a client's balance: moves the account's balance by `variation` at
    // the centime (relative update). An account row that no longer exists fails the write,
    // "Client introuvable (<id>) : …": the money would be recorded nowhere. `creditDepense`,
    // the account credit the write spends (a sale's or a collection's `soldeUtilise`; 0 for
    // a write that spends none, said by its caller), is checked first against the credit
    // the account holds on its row read locked in the write's transaction (−solde, none
    // when the client owes): more than that throws CreditInsuffisantException naming what
    // is left, so a credit shown by a page loaded earlier, or spent meanwhile by another
    // desk, is never spent twice. Nothing is sent when both are 0.
    static void ajusterSolde(ConnexionSql& c, const CompteSolde& compte, double variation, double creditDepense);
    // That check alone, for a write that keeps its own update of the balance (a refund of
    // the credit to the client, `ClientsService::saveVersement`): the account's row read
    // locked, CreditInsuffisantException beyond the credit it holds. Nothing is read for a
    // spending of 0 or less; a row that is gone is left to the write's own update to tell.
    static void exigerCredit(ConnexionSql& c, const CompteSolde& compte, double creditDepense);
    // The credit an account holding `solde` may spend: −solde, 0 when the client owes.
    static double creditDisponible(double solde);
    // Why a client's payment or refund cannot be recorded in that mode, or none: the till's
    // figures count only cash, mobile money and card.
    static std::optional<QString> refusModeVersement(const QString& mode);
};
