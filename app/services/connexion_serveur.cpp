/*
 * Tries a server address on a throwaway connection built from the service's port and a given
 * password, and forces an immediate reconnection by configuring the current address again.
 */
#include "services/connexion_serveur.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/installation.h"
#include "services/database_service.h"

#include <QFileInfo>

namespace ConnexionServeur {

std::optional<QString> testerConnexion(const DatabaseService& db, const QString& adresse,
                                       const std::optional<QString>& motDePasse)
{
    if (!motDePasse || motDePasse->isEmpty()) return QStringLiteral("Identifiants de connexion introuvables");
    ParametresConnexion p;
    p.hote = adresse.trimmed();
    p.port = db.port();
    p.motDePasse = *motDePasse;
    p.delaiConnexionSecondes = 5;
    p.delaiRequeteSecondes = 5;
    const QString autorite = Installation::fichierAutoriteCertification();
    if (QFileInfo::exists(autorite)) p.fichierAutorite = autorite;
    try {
        std::unique_ptr<ConnexionMariaDb> connexion = ConnexionMariaDb::ouvrir(p);
        connexion->execute(QStringLiteral("SELECT 1"));
        // The login and the statement have already succeeded here, so an exception while closing
        // is swallowed rather than reported as a reason for failure.
        try {
            connexion->close();
        } catch (...) {
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return messageErreur(e);
    }
}

bool reessayer(DatabaseService& db)
{
    // configurerHote also stores the address and throws when the preferences cannot be written, so
    // this call can throw too.
    if (!db.connecte()) db.configurerHote(db.hote());
    return db.connecte();
}

} // namespace ConnexionServeur
