/*
 * Keeps one process-wide report for faults in task handlers, behind a mutex since it may be
 * replaced and read from different threads. A fault is logged first, then handed to the report.
 */
#include "core/utils/tache.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& verrouRapport()
{
    static QMutex verrou;
    return verrou;
}

RapportDefautTache& rapportInstalle()
{
    static RapportDefautTache rapport;
    return rapport;
}

} // namespace

RapportDefautTache installerRapportDefautTache(RapportDefautTache rapport)
{
    QMutexLocker verrou(&verrouRapport());
    std::swap(rapportInstalle(), rapport);
    return rapport;
}

void signalerDefautTache(const char* gestionnaire, std::exception_ptr defaut)
{
    const QString message = QStringLiteral("exception dans « %1 » après la réponse de la tâche : %2")
                                .arg(QLatin1String(gestionnaire), messageErreur(defaut));
    qCritical().noquote() << "[TACHE] Défaut :" << message;
    RapportDefautTache rapport;
    {
        // The report is copied under the lock and called after its release, so it may install
        // another one without deadlock.
        QMutexLocker verrou(&verrouRapport());
        rapport = rapportInstalle();
    }
    if (rapport) rapport(message);
}
