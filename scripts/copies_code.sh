#!/usr/bin/env bash
# Copies in the application's code: the blocks of 70 tokens or more found twice, by a copy
# detector from the npm registry (jscpd, its version pinned below, installed on first use under
# ~/.cache/tarmelon-outils). Prints each pair (tokens, lines, the two places).
#   scripts/copies_code.sh                 the working tree's app/
#   scripts/copies_code.sh --avant REF     also app/ as it stood at REF, and which pairs are gone,
#                                          which are left and which are new (a pair is its text)
# Options: --jetons N (70), --dossier D (app). Nothing leaves this machine but the install.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
VERSION=5.3.2
JETONS=70
DOSSIER=app
AVANT=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --avant) AVANT="$2"; shift 2 ;;
    --jetons) JETONS="$2"; shift 2 ;;
    --dossier) DOSSIER="$2"; shift 2 ;;
    *) echo "usage : $0 [--avant REF] [--jetons N] [--dossier D]" >&2; exit 2 ;;
  esac
done

OUTILS="${XDG_CACHE_HOME:-$HOME/.cache}/tarmelon-outils/jscpd-$VERSION"
if [[ ! -x "$OUTILS/node_modules/.bin/jscpd" ]]; then
  command -v npm >/dev/null || { echo "npm absent : sudo apt-get install -y npm" >&2; exit 1; }
  mkdir -p "$OUTILS"
  (cd "$OUTILS" && npm init -y >/dev/null && npm install --no-audit --no-fund -E "jscpd@$VERSION" >/dev/null)
fi
JSCPD="$OUTILS/node_modules/.bin/jscpd"
TRAVAIL=$(mktemp -d)
trap 'rm -rf "$TRAVAIL"' EXIT

analyser() { # folder, report folder
  (cd "$1" && "$JSCPD" --format cpp --formats-exts cpp:cpp,h --min-tokens "$JETONS" --no-colors \
     --reporters json --output "$2" . >/dev/null)
}

analyser "$DOSSIER" "$TRAVAIL/apres"
if [[ -n "$AVANT" ]]; then
  mkdir -p "$TRAVAIL/arbre"
  git archive "$AVANT" "$DOSSIER" | tar -x -C "$TRAVAIL/arbre"
  analyser "$TRAVAIL/arbre/$DOSSIER" "$TRAVAIL/avant"
fi

python3 - "$TRAVAIL" "$AVANT" <<'PY'
import json, os, re, sys
travail, avant = sys.argv[1], sys.argv[2]

def paires(nom):
    with open(os.path.join(travail, nom, "jscpd-report.json")) as f:
        rapport = json.load(f)
    res = {}
    for c in rapport["duplicates"]:
        cle = re.sub(r"\s+", " ", c["fragment"]).strip()
        a, b = c["firstFile"], c["secondFile"]
        lieu = f'{a["name"]}:{a["start"]} <-> {b["name"]}:{b["start"]}'
        res.setdefault(cle, (c["tokens"], c["lines"], lieu))
    return res, rapport["statistics"]["total"]

def lister(titre, ensemble):
    print(f"{titre} : {len(ensemble)}")
    for tokens, lignes, lieu in sorted(ensemble, key=lambda p: -p[0]):
        print(f"  {tokens:4d} jetons {lignes:3d} lignes  {lieu}")

apres, total = paires("apres")
print(f"{total['sources']} fichiers, {total['lines']} lignes, {total['clones']} copies, "
      f"{total['duplicatedLines']} lignes copiées ({total['percentage']:.2f} %)")
if not avant:
    lister("copies", apres.values())
else:
    anciennes, total_avant = paires("avant")
    print(f"à {avant} : {total_avant['clones']} copies, {total_avant['duplicatedLines']} lignes copiées "
          f"({total_avant['percentage']:.2f} %)")
    lister(f"disparues depuis {avant}", [v for k, v in anciennes.items() if k not in apres])
    lister("restées", [v for k, v in apres.items() if k in anciennes])
    lister("nouvelles", [v for k, v in apres.items() if k not in anciennes])
PY
