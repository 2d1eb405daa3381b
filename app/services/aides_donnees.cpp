#include "services/aides_donnees.h"

#include "services/auth_service.h"

namespace AidesDonnees {

bool autorise(const SessionAuth& session, int code) { return session.userId && session.hasSousAccess(code); }

QString marques(const QList<int>& ids, ParametresSql& p, const char* prefixe, qsizetype debut, qsizetype fin)
{
    if (fin < 0 || fin > ids.size()) fin = ids.size();
    QStringList m;
    for (qsizetype i = debut; i < fin; ++i) {
        const QString cle = QLatin1String(prefixe) + QString::number(i - debut);
        m << QLatin1Char(':') + cle;
        p.insert(cle, ids[i]);
    }
    return m.join(QStringLiteral(", "));
}

} // namespace AidesDonnees
