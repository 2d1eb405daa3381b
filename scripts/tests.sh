#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs what is missing, builds, and runs every
# test with ctest (the database tests start and drop their own throwaway MariaDB server).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/installer_dependances.sh
BUILD="${TARMELON_BUILD:-build}"
# TARMELON_INFOS_DEBOGAGE=leger (CI) builds with lighter debug information and
# TARMELON_COMPILATION_GROUPEE=ON (CI) compiles files by groups (cmake/compilation_groupee.cmake);
# unset, the build folder keeps what it was configured with (full information, file by file).
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  ${TARMELON_INFOS_DEBOGAGE:+-DTARMELON_INFOS_DEBOGAGE="$TARMELON_INFOS_DEBOGAGE"} \
  ${TARMELON_COMPILATION_GROUPEE:+-DTARMELON_COMPILATION_GROUPEE="$TARMELON_COMPILATION_GROUPEE"}
cmake --build "$BUILD"
cd "$BUILD"
code=0
# Half as many tests again as cores: a test spends much of its time waiting (its server, a
# socket, a window's events), and with one a core two cores stay about a third idle.
coeurs="$(nproc)"
ctest --output-on-failure -j "$((coeurs + (coeurs + 1) / 2))" "$@" || code=$?
if [ "$code" -ne 0 ] && [ -s Testing/Temporary/LastTestsFailed.log ]; then
  # The failed tests' output again at the very end, where a shortened log still shows it.
  echo "=== Sortie des tests en échec ==="
  while IFS=: read -r _ nom; do
    echo "--- $nom"
    awk -v nom="$nom" '
      $0 ~ "^[0-9]+/[0-9]+ Testing: " && substr($0, index($0, ": ") + 2) == nom { dedans = 1 }
      dedans { print }
      dedans && index($0, "\"" nom "\" end time:") == 1 { dedans = 0 }
    ' Testing/Temporary/LastTest.log | tail -n 60
  done < Testing/Temporary/LastTestsFailed.log
fi
exit "$code"
