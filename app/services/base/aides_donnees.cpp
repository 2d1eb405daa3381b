/*
 * Checks amounts and rights for the services and builds the bind marks of IN lists. A right is
 * read either from the session in memory or, through acteurEnBase, from the account's row on the
 * caller's connection. refusMontants only returns a text; exiger turns such a text into the
 * exception that stops the write.
 */
#include "services/base/aides_donnees.h"

#include "services/base/auth_service.h"

#include <cmath>

namespace AidesDonnees {

bool autorise(const SessionAuth& session, int code) { return session.userId && session.hasSousAccess(code); }

std::optional<QString> refusMontants(const QList<QPair<QString, double>>& montants)
{
    // The first bad amount is the one named; an empty list gives no refusal.
    for (const auto& [nom, montant] : montants)
        if (!std::isfinite(montant)) return QStringLiteral("Montant invalide : %1.").arg(nom);
    return std::nullopt;
}

void exiger(const std::optional<QString>& refus)
{
    if (refus) throw ErreurBd(*refus, ErreurBd::Nature::Refus);
}

std::optional<SessionAuth> acteurEnBase(ConnexionSql& connexion, const SessionAuth& session)
{
    if (!session.userId) return std::nullopt;
    const ResultatSql compte =
        connexion.execute(QStringLiteral("SELECT role, permissions FROM utilisateurs WHERE id = :id AND actif = 1 "
                                         "LOCK IN SHARE MODE"),
                          {{QStringLiteral("id"), *session.userId}});
    if (compte.rows.isEmpty()) return std::nullopt;
    // Starts from a copy, so the other fields stay those of the session while lireDroits replaces
    // the rights.
    SessionAuth acteur = session;
    acteur.lireDroits(compte.rows.first());
    return acteur;
}

bool autoriseEnBase(ConnexionSql& connexion, const SessionAuth& session, int code)
{
    const std::optional<SessionAuth> acteur = acteurEnBase(connexion, session);
    return acteur && acteur->hasSousAccess(code);
}

namespace {

template <class Liste>
QString marquesDe(const Liste& valeurs, ParametresSql& p, const char* prefixe, qsizetype debut, qsizetype fin)
{
    if (fin < 0 || fin > valeurs.size()) fin = valeurs.size();
    QStringList m;
    for (qsizetype i = debut; i < fin; ++i) {
        // With ids {4, 7, 9}, `debut` 1 and `fin` 3, the text is ":i0, :i1", where i0 holds 7 and
        // i1 holds 9.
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
