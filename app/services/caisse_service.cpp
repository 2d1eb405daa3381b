#include "services/caisse_service.h"

#include <QDebug>

namespace {

// The till's row with its lock holder's name and whether its lock is in force now, by the
// server's clock. A missing or unnamed holder reads "un autre utilisateur".
const QString selectionVerrou = QStringLiteral(
    "SELECT COALESCE((SELECT u.nom FROM utilisateurs u WHERE u.id = c.verrouillee_par), "
    "'un autre utilisateur') AS nom, "
    "(c.verrouillee_par IS NOT NULL "
    " AND c.verrouillee_depuis >= DATE_SUB(NOW(), INTERVAL %1 MINUTE)) AS verrouillee "
    "FROM caisses c WHERE c.id = :id")
    .arg(CaisseService::dureeVerrouMinutes);

std::optional<QString> message(const ResultatSql& resultat)
{
    if (resultat.rows.isEmpty()) return std::nullopt;
    const LigneSql& ligne = resultat.rows.first();
    if (ligne.texte(QStringLiteral("verrouillee")) != QStringLiteral("1")) return std::nullopt;
    return QStringLiteral("Cette caisse est en cours de clôture par %1, veuillez patienter.")
        .arg(ligne.texte(QStringLiteral("nom"), QStringLiteral("un autre utilisateur")));
}

} // namespace

CaisseService::CaisseService(DatabaseService& db) : db_(db) {}

std::optional<QString> CaisseService::caisseVerrouilleeMessage(std::optional<int> caisseId)
{
    if (!caisseId) return std::nullopt;
    try {
        return message(db_.query(selectionVerrou, {{QStringLiteral("id"), *caisseId}}));
    } catch (const std::exception& e) {
        qDebug().noquote() << "CaisseService.caisseVerrouilleeMessage error: " + messageErreur(e);
    }
    return std::nullopt;
}

std::optional<QString> CaisseService::caisseVerrouilleeMessage(ConnexionSql& connexion,
                                                               std::optional<int> caisseId)
{
    if (!caisseId) return std::nullopt;
    // The row is read whatever its lock state, so that the shared lock always holds it.
    return message(connexion.execute(selectionVerrou + QStringLiteral(" LOCK IN SHARE MODE"),
                                     {{QStringLiteral("id"), *caisseId}}));
}

void CaisseService::exigerCaisseLibre(ConnexionSql& connexion, std::optional<int> caisseId)
{
    if (const auto texte = caisseVerrouilleeMessage(connexion, caisseId))
        throw CaisseVerrouilleeException(*texte);
}
