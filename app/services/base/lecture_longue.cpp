/*
 * Counts the readers under way for each DatabaseService address in one table guarded by a mutex,
 * raised on construction and lowered on destruction.
 */
#include "services/base/lecture_longue.h"

#include <QHash>

#include <mutex>

namespace {

std::mutex verrou;

// The long reads under way, per data layer.
QHash<const DatabaseService*, int>& enCoursParBase()
{
    static QHash<const DatabaseService*, int> lectures;
    return lectures;
}

} // namespace

LectureLongue::LectureLongue(const DatabaseService& db) : db_(db)
{
    const std::lock_guard garde(verrou);
    ++enCoursParBase()[&db_];
}

LectureLongue::~LectureLongue()
{
    const std::lock_guard garde(verrou);
    auto& lectures = enCoursParBase();
    // Two overlapping readers count 2, 1, 0: the entry goes only with the last.
    if (--lectures[&db_] <= 0) lectures.remove(&db_);
}

bool LectureLongue::enCours(const DatabaseService& db)
{
    const std::lock_guard garde(verrou);
    return enCoursParBase().value(&db) > 0;
}
