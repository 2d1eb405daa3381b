#!/usr/bin/env bash
# Times the CI as a fresh machine runs it: a clean clone of this checkout's HEAD, `.ci/run`
# limited to N cores (taskset) with the compiler cache off, then the breakdown: wall and CPU
# time, the install-and-configure, build and test shares, and the build's compile and link
# time summed over Ninja's steps.
#
#     bash scripts/mesurer_ci.sh 2             # two cores
#     bash scripts/mesurer_ci.sh 8 --garder    # eight cores, keep the clone for a look
#     bash scripts/mesurer_ci.sh 2 --charge 4  # two cores kept busy by four other processes
#     bash scripts/mesurer_ci.sh 2 --depuis 4  # cores 4 and 5, beside another run on 0 and 1
#
# --charge N starts N busy processes (stress-ng) pinned to the same cores for the whole run,
# as on a machine that does other work meanwhile: every test must still pass.
# --depuis K takes the cores from K on (0 by default), so that runs can share a machine
# without sharing cores.
#
# Run it before a large change and put its figures in the closing note.
set -euo pipefail

usage() {
  echo "Usage : $0 NOMBRE_DE_COEURS [--garder] [--charge N] [--depuis K]" >&2
  exit 2
}
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then usage; fi
COEURS="$1"
shift
GARDER=""
CHARGE=0
DEPUIS=0
while [ $# -gt 0 ]; do
  case "$1" in
    --garder) GARDER="--garder" ;;
    --charge)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
      CHARGE="$2"
      shift ;;
    --depuis)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
      DEPUIS="$2"
      shift ;;
    *) usage ;;
  esac
  shift
done
if [ $((DEPUIS + COEURS)) -gt "$(nproc --all)" ]; then
  echo "Ce poste n'a que $(nproc --all) cœurs." >&2
  exit 2
fi

SOURCE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CLONE="$(mktemp -d "${TMPDIR:-/tmp}/tarmelon-ci-XXXXXX")"
PID_CHARGE=""
nettoyer() {
  if [ -n "$PID_CHARGE" ]; then
    kill "$PID_CHARGE" 2>/dev/null || true
    wait "$PID_CHARGE" 2>/dev/null || true
    PID_CHARGE=""
  fi
  if [ "$GARDER" != "--garder" ]; then rm -rf "$CLONE"; fi
}
trap nettoyer EXIT

git clone -q "$SOURCE" "$CLONE/depot"
cd "$CLONE/depot"
echo "Clone propre de $(git rev-parse --short HEAD) dans $CLONE/depot, ${COEURS} cœur(s), sans cache"

LISTE_COEURS="${DEPUIS}-$((DEPUIS + COEURS - 1))"
JOURNAL="$CLONE/ci.log"
if [ "$CHARGE" -gt 0 ]; then
  if ! command -v stress-ng >/dev/null 2>&1; then
    bash scripts/installer_dependances.sh >/dev/null
  fi
  # Busy processes on the very cores of the run, at the same priority, until it ends.
  taskset -c "$LISTE_COEURS" stress-ng --cpu "$CHARGE" --cpu-method int64 --quiet >/dev/null 2>&1 &
  PID_CHARGE=$!
  echo "Charge : ${CHARGE} processus occupés sur les cœurs ${LISTE_COEURS}"
fi
debut=$(date +%s.%N)
set +e
# The children's CPU time is read from /proc/self/stat of a bash that waited for them.
TIMEFORMAT='%R %U %S'
{ time taskset -c "$LISTE_COEURS" env CCACHE_DISABLE=1 bash .ci/run >"$JOURNAL" 2>&1; } 2>"$CLONE/temps"
statut=$?
set -e
fin=$(date +%s.%N)
if [ -n "$PID_CHARGE" ]; then
  kill "$PID_CHARGE" 2>/dev/null || true
  wait "$PID_CHARGE" 2>/dev/null || true
  PID_CHARGE=""
fi

read -r reel utilisateur systeme <"$CLONE/temps"
python3 - "$CLONE/depot/build/.ninja_log" "$JOURNAL" "$reel" "$utilisateur" "$systeme" "$statut" <<'PY'
import re, sys
log, journal, reel, user, sys_, statut = sys.argv[1:7]
reel, cpu = float(reel), float(user) + float(sys_)
compile_s = link_s = autre_s = 0.0
debut = fin = None
n_obj = n_lien = 0
vus = {}
try:
    with open(log) as f:
        for ligne in f:
            if ligne.startswith('#'):
                continue
            champs = ligne.rstrip('\n').split('\t')
            if len(champs) < 4:
                continue
            d, e, sortie = int(champs[0]), int(champs[1]), champs[3]
            vus[sortie] = (d, e, champs[4] if len(champs) > 4 else sortie)
except FileNotFoundError:
    pass
# A step with several outputs (moc's: its timestamp and its file, each by two paths) has one
# line for each in Ninja's log: it is counted once, by its start, end and command.
etapes = {}
for sortie, cle in vus.items():
    etapes.setdefault(cle, []).append(sortie)
moc_s = rcc_s = 0.0
for (d, e, _), sorties in etapes.items():
    duree = (e - d) / 1000.0
    debut = d if debut is None else min(debut, d)
    fin = e if fin is None else max(fin, e)
    if any(s.endswith('.o') or s.endswith('.gch') for s in sorties):
        compile_s += duree; n_obj += 1
    elif any(s.endswith('.a') or (re.search(r'(^|/)[^./]+$', s) and not s.startswith('/')
                                  and '_autogen' not in s and not s.endswith('timestamp')) for s in sorties):
        link_s += duree; n_lien += 1
    else:
        autre_s += duree
        if any('_autogen' in s for s in sorties):
            moc_s += duree
        elif any('/.rcc/' in '/' + s for s in sorties):
            rcc_s += duree
build_mur = (fin - debut) / 1000.0 if debut is not None else 0.0
texte = open(journal, errors='replace').read()
m = re.search(r'Total Test time \(real\) =\s*([0-9.]+) sec', texte)
tests_mur = float(m.group(1)) if m else 0.0
m = re.search(r'(\d+)% tests passed, (\d+) tests failed out of (\d+)', texte)
resume = f"{m.group(3)} tests, {m.group(2)} en échec" if m else "pas de résumé ctest"
print()
print(f"Statut de .ci/run      : {statut}")
print(f"Durée totale (mur)     : {reel:7.0f} s  ({reel/60:.1f} min)")
print(f"Temps CPU (total)      : {cpu:7.0f} s")
print(f"  installation + cmake : {max(0.0, reel - build_mur - tests_mur):7.0f} s (mur)")
print(f"  construction         : {build_mur:7.0f} s (mur)")
print(f"     compilation       : {compile_s:7.0f} s cumulés, {n_obj} objets")
print(f"     édition de liens  : {link_s:7.0f} s cumulés, {n_lien} cibles")
print(f"     autres étapes     : {autre_s:7.0f} s cumulés (moc {moc_s:.0f}, ressources {rcc_s:.0f}, "
      f"le reste {autre_s - moc_s - rcc_s:.0f})")
print(f"  tests                : {tests_mur:7.0f} s (mur) — {resume}")
echecs = re.findall(r'^\s*\d+ - (\S+) \((?!Skipped)', texte, re.M)
if echecs:
    print("Échecs :")
    for e in echecs:
        print(f"  {e}")
PY
echo "Journal : $JOURNAL$([ "$GARDER" = "--garder" ] || echo ' (supprimé à la fin)')"
if [ "$GARDER" = "--garder" ]; then echo "Clone gardé : $CLONE"; fi
exit "$statut"
