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

# detect_leaks=0: LeakSanitizer reports the memory that Qt, fontconfig and the connector keep
# until the process ends; a leak of the program's is not a fault these options look for.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=0:detect_stack_use_after_return=0:check_initialization_order=1:suppressions=$RACINE/tests/sanitiseurs/adresse.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$RACINE/tests/sanitiseurs/comportement.supp"
cd "$BUILD"
# The sanitized programs are two to three times slower: the build gives ctest time limits
# three times as long (tests/CMakeLists.txt).
ctest --output-on-failure -j "$(nproc)" "$@"
