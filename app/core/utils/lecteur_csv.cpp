#include "core/utils/lecteur_csv.h"

#include "core/utils/erreur.h"

namespace LecteurCsv {

QList<QStringList> lire(const QByteArray&, QChar)
{
    throw Erreur(QStringLiteral("lecteur CSV indisponible"));
}

} // namespace LecteurCsv
