#pragma once

#include "services/caisse_verrouillee_exception.h"
#include "services/database_service.h"

#include <QString>

#include <optional>

// The till: the lock taken while a till is being closed, as the cash writes see it.
// Holds only the data connection it was built with.
class CaisseService {
public:
    explicit CaisseService(DatabaseService& db = DatabaseService::instance());

    // Minutes during which a closing lock stays in force (by the server's clock).
    static constexpr int dureeVerrouMinutes = 30;

    // The refusal message while the till `caisseId` is locked for its closing, none when
    // it is free, when its lock has lapsed, when no such till exists or when no id is
    // given. Never throws: an error is logged and gives none.
    std::optional<QString> caisseVerrouilleeMessage(std::optional<int> caisseId);

    // The same test as the first statement of a cash write's own transaction: the till's
    // row stays share-locked until that transaction ends, so a closing cannot lock the till
    // (and take its figures) while the write is still open, and a write that starts after
    // the lock sees it. Errors are passed on and fail the transaction.
    static std::optional<QString> caisseVerrouilleeMessage(ConnexionSql& connexion,
                                                           std::optional<int> caisseId);
    // Throws CaisseVerrouilleeException with the message when the till is locked.
    static void exigerCaisseLibre(ConnexionSql& connexion, std::optional<int> caisseId);

private:
    DatabaseService& db_;
};
