/*
 * Sends each statement of a transaction as a sealed "exec" through the client that opened it, and
 * refuses what the tablet link does not offer. The client is held by reference and has to outlive
 * the connection.
 */
#include "services/lien_tablette/connexion_tablette.h"

#include "core/tablette/objet_json.h"
#include "core/tablette/protocole.h"
#include "services/lien_tablette/client_tablette.h"

ResultatSql ConnexionTablette::execute(const QString& sql, const ParametresSql& params)
{
    ObjetJson champs;
    champs.ajouter(QStringLiteral("tx"), tx_)
        .ajouter(QStringLiteral("sql"), sql)
        .ajouter(QStringLiteral("p"), protocole::parametresVersJson(params));
    // Errors pass through unchanged, so `transaction` can roll back.
    return client_._resultat(client_._envoyer(QStringLiteral("exec"), champs));
}

void ConnexionTablette::close()
{
    throw indisponible(QStringLiteral("close"));
}

ErreurBd ConnexionTablette::indisponible(const QString& membre)
{
    return ErreurBd(QStringLiteral("Opération indisponible via la tablette : ") + membre, ErreurBd::Nature::Refus);
}
