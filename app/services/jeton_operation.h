#pragma once

#include "core/sql/connexion_sql.h"

#include <QString>

#include <optional>

// Operation tokens: a write that records money (a sale, a collection) carries a token that
// its caller makes once and keeps for every retry of the same operation. The token's row is
// written in the operation's own transaction, so an operation is recorded at most once: a
// retry after a commit left without answer finds the token and gets the recorded folio back
// instead of recording it again.
class JetonOperation {
public:
    // The kinds of operation, as stored in `jetons_operation.type_operation`.
    static inline const QString vente = QStringLiteral("vente");
    static inline const QString encaissement = QStringLiteral("encaissement");

    static QString nouveau(); // a new UUID, without braces
    static bool valide(const QString& jeton);

    // The transaction's first step: claims the token for an operation of kind `type`.
    // None when this attempt is the first (the token's row is now held by the transaction,
    // so a concurrent attempt with the same token waits for its outcome); otherwise the
    // folio that an earlier attempt recorded. Throws Erreur when the token belongs to an
    // operation of another kind.
    static std::optional<int> reserver(ConnexionSql& c, const QString& jeton, const QString& type);

    // The transaction's last step: the token points to the folio it recorded.
    static void enregistrer(ConnexionSql& c, const QString& jeton, int folioId);
};
