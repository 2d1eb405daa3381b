/*
 * Answers from the session in memory whether a control right is held, and turns a slice of ids or
 * texts into numbered bind marks for an IN list, filling the parameters along the way.
 */
#include "services/aides_donnees.h"

#include "services/auth_service.h"

namespace AidesDonnees {

bool autorise(const SessionAuth& session, int code) { return session.userId && session.hasSousAccess(code); }

namespace {

template <class Liste>
QString marquesDe(const Liste& valeurs, ParametresSql& p, const char* prefixe, qsizetype debut, qsizetype fin)
{
    // A negative or too large `fin` means the end of the list; an empty slice gives an empty text
    // and binds nothing.
    if (fin < 0 || fin > valeurs.size()) fin = valeurs.size();
    QStringList m;
    for (qsizetype i = debut; i < fin; ++i) {
        const QString cle = QLatin1String(prefixe) + QString::number(i - debut);
        m << QLatin1Char(':') + cle;
        p.insert(cle, valeurs[i]);
    }
    return m.join(QStringLiteral(", "));
}

} // namespace

QString marques(const QList<int>& ids, ParametresSql& p, const char* prefixe, qsizetype debut, qsizetype fin)
{
    return marquesDe(ids, p, prefixe, debut, fin);
}

QString marques(const QStringList& textes, ParametresSql& p, const char* prefixe, qsizetype debut, qsizetype fin)
{
    return marquesDe(textes, p, prefixe, debut, fin);
}

} // namespace AidesDonnees
