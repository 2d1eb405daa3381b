#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# folder of its own (build-sanitiseurs, or $TARMELON_BUILD_SANITISEURS): every fault they find
# in the program stops its test with the report. The known faults of Qt and the system
# libraries are listed, each with its reason, in tests/sanitiseurs/.
#
#     bash scripts/tests_sanitiseurs.sh             # everything
#     bash scripts/tests_sanitiseurs.sh -R Apercus  # ctest's own options pass through
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
RACINE="$(pwd)"

bash scripts/installer_dependances.sh
BUILD="${TARMELON_BUILD_SANITISEURS:-build-sanitiseurs}"
# Light debug information is enough for the reports' file and line; the precompiled headers
# are left to the usual rule.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARMELON_SANITISEURS=adresse \
  -DTARMELON_INFOS_DEBOGAGE=leger
cmake --build "$BUILD"

# LeakSanitizer runs at each program's end: a block that nothing points to any more fails the
# test with its allocation's stack. The memory that Qt, fontconfig and the connector keep for
# the life of the process is listed in tests/sanitiseurs/fuites.supp, by the one function that
# keeps it (never a whole library), so a leak of the program's is always reported.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=0:detect_stack_use_after_return=0:check_initialization_order=1:suppressions=$RACINE/tests/sanitiseurs/adresse.supp"
export LSAN_OPTIONS="suppressions=$RACINE/tests/sanitiseurs/fuites.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$RACINE/tests/sanitiseurs/comportement.supp"
cd "$BUILD"
# The sanitized programs are two to three times slower: the build gives ctest time limits
# three times as long (tests/CMakeLists.txt).
ctest --output-on-failure -j "$(nproc)" "$@"
