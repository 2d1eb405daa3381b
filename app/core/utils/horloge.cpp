/*
 * Serves the system clock unless a valid fixed moment is held; an invalid one means unfrozen, and
 * one mutex guards it across threads.
 */
#include "core/utils/horloge.h"

#include <mutex>

namespace {
std::mutex verrou;
QDateTime momentFixe;
} // namespace

QDateTime Horloge::maintenant()
{
    std::lock_guard garde(verrou);
    return momentFixe.isValid() ? momentFixe : QDateTime::currentDateTime();
}

void Horloge::fixer(const QDateTime& moment)
{
    std::lock_guard garde(verrou);
    momentFixe = moment;
}

void Horloge::reinitialiser()
{
    std::lock_guard garde(verrou);
    momentFixe = QDateTime();
}
