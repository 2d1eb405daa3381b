#include "core/utils/pool_attente.h"

#include <QThreadPool>

namespace {

// Tasks of this pool mostly sleep on a socket or a lock, so a thread costs its stack and
// little else. 32 covers several screens' loads, a print pass, a reconnection attempt and
// a device waiting out its time limit all at once, many times over; a larger burst queues
// rather than opening ever more connections' worth of threads.
constexpr int threadsMax = 32;
// An idle thread ends after 30 s, so a quiet station keeps few of them.
constexpr int dureeInactiviteMs = 30000;

} // namespace

QThreadPool& poolAttente()
{
    // Like Qt's global pool: made on first use, and at exit its destructor waits for the
    // tasks still running (a transaction is never cut by the process ending).
    static QThreadPool pool;
    static const bool regle = [] {
        pool.setObjectName(QStringLiteral("poolAttente"));
        pool.setMaxThreadCount(threadsMax);
        pool.setExpiryTimeout(dureeInactiviteMs);
        return true;
    }();
    (void)regle;
    return pool;
}

bool attendreFinTaches(int delaiMs)
{
    return poolAttente().waitForDone(delaiMs);
}
