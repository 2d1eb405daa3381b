#!/usr/bin/env bash
# The throwaway database server of one ctest run (fixture `bd`: tests bd_demarrer, bd_arreter),
# under <racine>/<ctest's process id>: two runs in one build folder at once each start and drop
# their own. The test programs, started by the same ctest, find it there (support/main_test.cpp).
#   serveur_bd_ctest.sh <serveur_bd.sh> <racine> demarrer|supprimer [option…]
# Folders left by a run that was killed (its ctest gone) are dropped, their server stopped, at
# the next start.
set -euo pipefail
SCRIPT="$1"
RACINE="$2"
ACTION="$3"
shift 3
ctest_en_vie() {
  [[ "$1" =~ ^[0-9]+$ ]] && [ -r "/proc/$1/comm" ] && [ "$(cat "/proc/$1/comm")" = ctest ]
}
case "$ACTION" in
  demarrer)
    mkdir -p "$RACINE"
    for dossier in "$RACINE"/*/; do
      [ -d "$dossier" ] || continue
      pid="$(basename "$dossier")"
      [[ "$pid" =~ ^[0-9]+$ ]] || continue
      ctest_en_vie "$pid" || bash "$SCRIPT" supprimer --racine "${dossier%/}" >/dev/null || true
    done
    exec bash "$SCRIPT" demarrer --racine "$RACINE/$PPID" "$@"
    ;;
  supprimer)
    bash "$SCRIPT" supprimer --racine "$RACINE/$PPID" "$@"
    rmdir "$RACINE" 2>/dev/null || true
    ;;
  *) echo "Usage : $0 <serveur_bd.sh> <racine> demarrer|supprimer [option…]" >&2; exit 2 ;;
esac
