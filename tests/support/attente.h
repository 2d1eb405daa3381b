#pragma once

#include <QTest>
#include <gtest/gtest.h>

// Waits for a condition while the event loop runs, and fails the test when it never holds.
// Qt's own QTRY_* macros only report to QtTest: under GoogleTest a timeout would pass unseen.
#define ATTENDRE_MS(condition, ms)                                                                      \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, ms)) << "jamais vrai : " #condition
#define ATTENDRE(condition) ATTENDRE_MS(condition, 5000)
#define ATTENDRE_EGAL_MS(valeur, attendu, ms)                                                           \
    do {                                                                                                \
        (void)QTest::qWaitFor([&] { return (valeur) == (attendu); }, ms);                               \
        ASSERT_EQ(valeur, attendu);                                                                     \
    } while (false)
#define ATTENDRE_EGAL(valeur, attendu) ATTENDRE_EGAL_MS(valeur, attendu, 5000)
