#pragma once

#include "core/sql/connexion_sql.h"

#include <QString>

class ClientTablette;

// The connection that a transaction's function receives in tablet mode: each statement is
// an "exec" in the tablet's transaction `tx`. It lives for one transaction, which
// ClientTablette::transaction opens and ends; nothing else of a server connection is offered.
class ConnexionTablette : public ConnexionSql {
public:
    ConnexionTablette(ClientTablette& client, QString tx) : client_(client), tx_(std::move(tx)) {}

    ResultatSql execute(const QString& sql, const ParametresSql& params = {}) override;
    // Refused (ErreurBd of nature Refus, nothing sent): the transaction goes on and ends
    // with it.
    void close() override;

    const QString& tx() const { return tx_; }

    // The error of a member that the tablet does not offer.
    static ErreurBd indisponible(const QString& membre);

private:
    ClientTablette& client_;
    QString tx_;
};
