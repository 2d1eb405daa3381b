/*
 * Supplies the fixed French warning that an unanswered COMMIT may already be recorded.
 */
#include "core/sql/connexion_sql.h"

QString ErreurBd::messageIssueInconnue()
{
    return QStringLiteral("La connexion au serveur a été perdue pendant la validation : l'opération a peut-être "
                          "été enregistrée. Vérifiez-la avant de la refaire.");
}
