#pragma once

// The headers that most test files include, compiled once for every test program (CMake's
// precompiled header of tarmelon_test_support, reused by the programs).

#include "../../app/entetes_precompilees.h" // the screens' set (app/)
#include "support/affichage_qt.h" // how failures print Qt's values

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
