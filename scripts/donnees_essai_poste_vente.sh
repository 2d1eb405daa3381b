#!/usr/bin/env bash
# Makes this PC a sale station for trying the "Poste de vente" screen: the shop works with
# sale stations and cash desks (mode_vente_caisse_actif), a station "Poste de vente d'essai"
# exists, and this PC's preferences (config/preferences.ini under the installation root)
# assign it. Run by donnees_essai.sh --poste-vente, or alone.
#
#   donnees_essai_poste_vente.sh [--racine DIR]
#
# Same connection as donnees_essai.sh (local socket, the system user, no password). Running
# it again changes nothing: the station is recognised by its name.
set -euo pipefail

RACINE="${TARMELON_RACINE:-${XDG_DATA_HOME:-$HOME/.local/share}/tarmelon}"
while [ $# -gt 0 ]; do
  case "$1" in
    --racine) RACINE="$2"; shift 2 ;;
    *) echo "Option inconnue : $1" >&2; exit 2 ;;
  esac
done

SOCKET="$RACINE/mysql/run/mysqld.sock"
if [ ! -S "$SOCKET" ]; then
  echo "Le serveur local n'est pas démarré (racine $RACINE) : lancez d'abord scripts/serveur_bd.sh demarrer." >&2
  exit 1
fi
client() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -u "$(id -un)" tarmelon "$@"; }

client <<'SQL'
START TRANSACTION;
UPDATE boutiques SET mode_vente_caisse_actif = 1;
INSERT INTO postes_travail (nom, type, actif)
SELECT 'Poste de vente d''essai', 'vente', 1 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM postes_travail WHERE nom = 'Poste de vente d''essai');
UPDATE postes_travail SET type = 'vente', actif = 1 WHERE nom = 'Poste de vente d''essai';
COMMIT;
SQL
POSTE="$(client -N -e "SELECT id FROM postes_travail WHERE nom = 'Poste de vente d''essai' ORDER BY id LIMIT 1")"
case "$POSTE" in
  ''|*[!0-9]*) echo "Poste d'essai introuvable." >&2; exit 1 ;;
esac

# The assignment, a key of the [General] group of the preferences file (QSettings INI).
PREFS="$RACINE/config/preferences.ini"
mkdir -p "$RACINE/config"
CLE="poste_travail_id_local"
if [ ! -f "$PREFS" ]; then
  printf '[General]\n%s=%s\n' "$CLE" "$POSTE" > "$PREFS"
elif grep -q "^$CLE=" "$PREFS"; then
  sed -i "s/^$CLE=.*/$CLE=$POSTE/" "$PREFS"
elif grep -q '^\[General\]' "$PREFS"; then
  sed -i "/^\[General\]/a $CLE=$POSTE" "$PREFS"
else
  { printf '[General]\n%s=%s\n\n' "$CLE" "$POSTE"; cat "$PREFS"; } > "$PREFS.tmp" && mv "$PREFS.tmp" "$PREFS"
fi

echo "Ce PC est le poste « Poste de vente d'essai » (n°$POSTE) ; le mode postes de vente et caisses est actif."
