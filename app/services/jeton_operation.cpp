/*
 * Makes and checks operation tokens, and ties each one to the folio of its operation. The caller
 * runs reserver, writes its records, then calls enregistrer on the same connection, all in one
 * transaction. The INSERT itself tells a first attempt from a retry, through the duplicate key
 * error.
 */
#include "services/jeton_operation.h"

#include "core/utils/erreur.h"

#include <QUuid>

namespace {
// MySQL's error for a duplicate key.
constexpr unsigned int codeDoublon = 1062;
}

QString JetonOperation::nouveau() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool JetonOperation::valide(const QString& jeton)
{
    // The length test refuses the braced form (38 characters), which fromString accepts.
    return jeton.size() == 36 && !QUuid::fromString(jeton).isNull();
}

std::optional<int> JetonOperation::reserver(ConnexionSql& c, const QString& jeton, const QString& type)
{
    try {
        c.execute(QStringLiteral("INSERT INTO jetons_operation (jeton, type_operation) VALUES (:jeton, :type)"),
                  {{QStringLiteral("jeton"), jeton}, {QStringLiteral("type"), type}});
        return std::nullopt;
    } catch (const ErreurBd& e) {
        // Only a duplicate leads to the row below; any other failure goes up.
        if (e.nature() != ErreurBd::Nature::Serveur || e.code() != codeDoublon) throw;
    }
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT type_operation, folio_id FROM jetons_operation WHERE jeton = :jeton"),
        {{QStringLiteral("jeton"), jeton}});
    if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Jeton d'opération introuvable après un doublon."));
    const LigneSql& ligne = r.rows.first();
    if (ligne.texte(QStringLiteral("type_operation")) != type)
        throw Erreur(QStringLiteral("Ce jeton d'opération appartient à une autre opération."));
    bool ok = false;
    const int folio = ligne.texte(QStringLiteral("folio_id")).toInt(&ok);
    // A claimed token without a folio number is an error, never a first attempt.
    if (!ok) throw Erreur(QStringLiteral("Jeton d'opération sans folio enregistré."));
    return folio;
}

void JetonOperation::enregistrer(ConnexionSql& c, const QString& jeton, int folioId)
{
    c.execute(QStringLiteral("UPDATE jetons_operation SET folio_id = :folio WHERE jeton = :jeton"),
              {{QStringLiteral("folio"), folioId}, {QStringLiteral("jeton"), jeton}});
}
