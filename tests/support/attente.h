#pragma once

#include <QTest>
#include <gtest/gtest.h>

// The default wait: 5 s, three times more under the sanitizers, which slow every instruction
// down (as ctest's own limits, tests/CMakeLists.txt).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int delaiAttenteMs = 15000;
#else
inline constexpr int delaiAttenteMs = 5000;
#endif

// Waits for a condition while the event loop runs, and fails the test when it never holds.
// Qt's own QTRY_* macros only report to QtTest: under GoogleTest a timeout would pass unseen.
#define ATTENDRE_MS(condition, ms)                                                                      \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, ms)) << "jamais vrai : " #condition
#define ATTENDRE(condition) ATTENDRE_MS(condition, delaiAttenteMs)
#define ATTENDRE_EGAL_MS(valeur, attendu, ms)                                                           \
    do {                                                                                                \
        (void)QTest::qWaitFor([&] { return (valeur) == (attendu); }, ms);                               \
        ASSERT_EQ(valeur, attendu);                                                                     \
    } while (false)
#define ATTENDRE_EGAL(valeur, attendu) ATTENDRE_EGAL_MS(valeur, attendu, delaiAttenteMs)

#include <QString>
#include <QThread>

// Waits until a statement like `motif` (SQL LIKE) has been running for a moment on the
// server, which means it waits for a lock (at most 10 s). `nombre` runs a COUNT on a
// connection that sees every session (the fixture's root connection).
template <class Nombre>
bool attendreRequeteBloquee(Nombre&& nombre, const char* motif)
{
    for (int i = 0; i < 1000; ++i) {
        if (nombre("SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE :m AND time_ms > 100",
                   {{"m", QString::fromUtf8(motif)}})
            >= 1)
            return true;
        QThread::msleep(10);
    }
    return false;
}
