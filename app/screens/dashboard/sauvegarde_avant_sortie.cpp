/*
 * Runs an availability check and then a backup, and answers true only when the backup itself
 * answers true. An exception from either step ends in a log line and false. The overload on the
 * service wraps its two calls in lambdas for the general one.
 */
#include "screens/dashboard/sauvegarde_avant_sortie.h"

#include "core/utils/erreur.h"
#include "services/donnees/sauvegarde_service.h"

#include <QDebug>

bool sauvegardeAvantSortie(const std::function<bool()>& disponible, const std::function<bool()>& sauvegarder,
                           const QString& moment)
{
    try {
        // Answers false with no log line, unlike a backup that was tried and not made.
        if (!disponible()) return false;
        if (sauvegarder()) return true;
        qWarning().noquote() << "[SAUVEGARDE] Sauvegarde automatique non faite avant" << moment;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[SAUVEGARDE] Sauvegarde automatique en échec avant" << moment << ":"
                             << messageErreur(e);
    } catch (...) {
        qWarning().noquote() << "[SAUVEGARDE] Sauvegarde automatique en échec avant" << moment;
    }
    return false;
}

bool sauvegardeAvantSortie(SauvegardeService& sauvegarde, const QString& moment)
{
    return sauvegardeAvantSortie([&] { return sauvegarde.estDisponibleLocalement(); },
                                 [&] { return sauvegarde.sauvegarderAuto(); }, moment);
}
