#include "services/base/echec_schema.h"

#include "core/utils/installation.h"

#include <QFile>

namespace EchecSchema {

QString chemin() { return Installation::chemin(QStringLiteral("mysql/schema.echec")); }

std::optional<QString> refus()
{
    QFile fichier(chemin());
    if (!fichier.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString raison = QString::fromUtf8(fichier.read(600)).trimmed().left(400);
    return QStringLiteral("Enregistrement refusé : la base de données n'est pas au schéma de cette version du programme "
                          "(%1). Aucune vente ni autre écriture n'est enregistrée tant que le serveur n'a pas redémarré "
                          "sans erreur ou qu'une sauvegarde n'a pas été restaurée.")
        .arg(raison.isEmpty() ? QStringLiteral("mise à niveau échouée") : raison);
}

} // namespace EchecSchema
