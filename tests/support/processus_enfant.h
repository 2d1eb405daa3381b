#pragma once
// A test that must kill a process at a chosen moment (a crash mid-work) runs its own program
// again as that process: the routine registered under a name runs in place of the tests when
// the program starts with TARMELON_TEST_ENFANT set to that name (see main_test.cpp).

#include <QString>

using RoutineEnfant = int (*)();

// At namespace scope in a test file: `const EnregistrementEnfant nom("nom", routine);`.
struct EnregistrementEnfant {
    EnregistrementEnfant(const char* nom, RoutineEnfant routine);
};

// The routine registered under `nom`; none when there is none.
RoutineEnfant routineEnfant(const QString& nom);
