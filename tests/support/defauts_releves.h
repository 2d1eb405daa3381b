#pragma once

#include "core/utils/tache.h"

#include <QStringList>

// The faults of `lancerTache` reported while it lives, in place of the test main's report
// (which fails the test), put back at its end whatever way the test leaves: a failed ASSERT or
// wait returns early, and a report left installed would outlive the lists it writes into.
struct DefautsReleves {
    QStringList messages;
    RapportDefautTache precedent =
        installerRapportDefautTache([this](const QString& message) { messages << message; });
    DefautsReleves() = default;
    DefautsReleves(const DefautsReleves&) = delete;
    DefautsReleves& operator=(const DefautsReleves&) = delete;
    ~DefautsReleves() { installerRapportDefautTache(std::move(precedent)); }
};
