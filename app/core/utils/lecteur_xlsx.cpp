#include "core/utils/lecteur_xlsx.h"

#include "core/utils/erreur.h"

namespace LecteurXlsx {

QList<QStringList> lirePremiereFeuille(const QByteArray&)
{
    throw Erreur(QStringLiteral("lecteur de classeur indisponible"));
}

} // namespace LecteurXlsx
