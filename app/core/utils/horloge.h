#pragma once

#include <QDateTime>

// The time of the shop. Everything that stamps or compares dates asks here, so that
// tests can set the clock.
class Horloge {
public:
    static QDateTime maintenant();
    static QDate aujourdhui() { return maintenant().date(); }

    // Tests only: freeze the clock at `moment`, or give it back to the system.
    static void fixer(const QDateTime& moment);
    static void reinitialiser();
};
