#!/usr/bin/env bash
# The shop's MariaDB server on this PC: a private instance with its own data folder under
# the installation root, listening on 127.0.0.1, TLS required.
#
#   serveur_bd.sh demarrer  [--racine DIR] [--port N|auto] [--neuf] [--base NOM…]
#   serveur_bd.sh arreter   [--racine DIR]
#   serveur_bd.sh etat      [--racine DIR]
#   serveur_bd.sh supprimer [--racine DIR]     stops the server and deletes the root folder
#   serveur_bd.sh creer-base --base NOM… [--racine DIR]
#
# --base NOM (tests, repeatable): a database of that name besides `tarmelon`, made anew from
# the migrations and open to tarmelon_user, so that test programs run side by side.
#
# The first start creates the data folder, the certificate authority and the server's
# certificate, the database `tarmelon`, the accounts (tarmelon_user, root over TCP) with
# generated passwords, and the schema; it leaves the passwords for the program in the
# installer's one-time file config/db_creds.json (readable by the user only). Later starts
# only start the server and bring the database to the schema (every migration file runs
# again, see appliquer_migrations); the
# configuration is written anew at each start (a running server is left as it is).
# A restore of the program that a crash interrupted (its journal mysql/restauration.etat is
# there) is left to the program: the server starts read-only and no migration runs.
# The port: --port, else TARMELON_BD_PORT (as the program reads it), else the one kept in
# mysql/port, else 3307. --port auto picks a free port (tests); the chosen port is kept in
# mysql/port.
# --neuf (tests) deletes whatever the root folder holds before starting.
set -euo pipefail

ACTION="${1:-}"
shift || true
RACINE="${TARMELON_RACINE:-${XDG_DATA_HOME:-$HOME/.local/share}/tarmelon}"
PORT=""
NEUF=0
BASES_DEMANDEES=()
while [ $# -gt 0 ]; do
  case "$1" in
    --racine) RACINE="$2"; shift 2 ;;
    --port) PORT="$2"; shift 2 ;;
    --neuf) NEUF=1; shift ;;
    --base) BASES_DEMANDEES+=("$2"); shift 2 ;;
    *) echo "Option inconnue : $1" >&2; exit 2 ;;
  esac
done
# A relative folder is the caller's: the server, started from elsewhere, would read it under /.
case "$RACINE" in /*) ;; *) RACINE="$PWD/$RACINE" ;; esac

SOURCES="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MYSQL_DIR="$RACINE/mysql"
DATA="$MYSQL_DIR/data"
SSL="$MYSQL_DIR/ssl"
RUN="$MYSQL_DIR/run"
LOG="$MYSQL_DIR/log"
# Temporary files of its own: a server that starts clears the leftover temporary tables of
# its temporary folder, and would delete those of another server being created beside it.
TMP_BD="$MYSQL_DIR/tmp"
CNF="$MYSQL_DIR/my.cnf"
# The one folder where the server may read or write files (secure_file_priv): its own, so that
# no statement, whoever runs it, reads or writes the PC's other files.
FICHIERS="$MYSQL_DIR/fichiers"
# The journal of a restore under way, written and removed by the program (SauvegardeService).
JOURNAL_RESTAURATION="$MYSQL_DIR/restauration.etat"
# Why the shop's database could not be brought to the schema at the last start (a failed
# migration, a version that cannot be read): the program reads it and refuses its writes, sales
# first, naming it. Removed by a start, or a restore, that brings the database to the schema.
ECHEC_SCHEMA="$MYSQL_DIR/schema.echec"
SOCKET="$RUN/mysqld.sock"
PIDFILE="$RUN/mysqld.pid"
FICHIER_PORT="$MYSQL_DIR/port"
MIGRATIONS_SRC="$SOURCES/sql/migrations"
MIGRATIONS="$RACINE/sql/migrations"
CREDS="$RACINE/config/db_creds.json"
REGLAGES="$RACINE/config/installation.ini"
COMPTE_JUMELAGE=tarmelon_pairing
CLE_JUMELAGE=mot_de_passe_jumelage
# The pairing account's own bounds: its connections at once (the stations keep the rest of
# max_connections) and the time a statement may take by default, in seconds.
CONNEXIONS_JUMELAGE=10
DUREE_REQUETE_JUMELAGE=5
BASE=tarmelon
# What the stations' account (tarmelon_user) may do on the shop's database (and on the tests'
# copies): these on each table but db_version (see droits_postes), and these on the database.
DROITS_POSTES_TABLES="SELECT, INSERT, UPDATE, DELETE"
# How long, in seconds, a migration waits for a table a station holds: one the database lacks, one
# run again at a start (see appliquer_migrations).
ATTENTE_VERROU_MIGRATION=60
ATTENTE_VERROU_REPRISE=2
DROITS_POSTES_BASE="CREATE TEMPORARY TABLES, LOCK TABLES, SHOW VIEW"
# The schema's state that every PC reads (migration v5): a view over db_version, the one view of
# the schema, which the stations may read and nothing more.
VUE_ETAT_SCHEMA=etat_schema

client() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -u "$(id -un)" "$@"; }

# Whether process $1 is this server and still runs. A server killed outright stays a zombie
# until something reaps it, which may take seconds where nothing reaps orphans at once: it has
# stopped as soon as all of its threads have (their files, port and data folder's lock are free
# by then). The pid file of a server that died without removing it (killed, a power cut) may
# name another process by now, once its number is given again: a thread of this server works
# in its data folder (the server moves there as it starts), another process's does not. A
# thread past releasing its folder has released its files before.
vivant() {
  [[ "$1" =~ ^[0-9]+$ ]] && kill -0 "$1" 2>/dev/null || return 1
  [ -d "/proc/$1/task" ] || return 0
  local t
  for t in /proc/"$1"/task/*; do
    [ -r "$t/stat" ] || continue
    [ "$(sed -n 's/.*) \(.\).*/\1/p' "$t/stat" 2>/dev/null)" = "Z" ] && continue
    [ "$t/cwd" -ef "$DATA" ] && return 0
  done
  return 1
}

en_marche() {
  [ -f "$PIDFILE" ] && vivant "$(cat "$PIDFILE" 2>/dev/null)"
}

port_libre() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

choisir_port() {
  if [ "$PORT" = "auto" ]; then
    # Below the system's ephemeral ports (32768 and up by default): a port taken from that
    # range may be handed to some client's connection between this test and the server's bind.
    local p bas=32768
    read -r bas _ < /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
    [[ "$bas" =~ ^[0-9]+$ ]] && [ "$bas" -gt 12000 ] || bas=32768
    for p in $(shuf -i $((bas - 10000))-$((bas - 1)) -n 200); do
      if port_libre "$p"; then PORT=$p; return; fi
    done
    echo "Aucun port libre trouvé." >&2; exit 1
  fi
  if [ -z "$PORT" ]; then
    # The program's own setting comes first, so that both meet on the same port.
    if [ -n "${TARMELON_BD_PORT:-}" ]; then PORT="$TARMELON_BD_PORT"
    elif [ -f "$FICHIER_PORT" ]; then PORT="$(cat "$FICHIER_PORT")"; else PORT=3307; fi
  fi
  if ! [[ "$PORT" =~ ^[0-9]+$ ]] || [ "$PORT" -lt 1 ] || [ "$PORT" -gt 65535 ]; then
    echo "Port invalide : $PORT" >&2; exit 2
  fi
}

# The name that the stations check in the server's certificate, wherever the server is.
NOM_SERVEUR=serveur.tarmelon

creer_certificats() {
  if [ -f "$SSL/server-cert.pem" ] \
     && openssl x509 -in "$SSL/server-cert.pem" -noout -text 2>/dev/null | grep -q "DNS:$NOM_SERVEUR"; then
    return
  fi
  mkdir -p "$SSL"; chmod 700 "$SSL"
  local san="DNS:$NOM_SERVEUR,IP:127.0.0.1,IP:::1,DNS:localhost,DNS:$(hostname)"
  local ip
  for ip in $(hostname -I 2>/dev/null || true); do san="$san,IP:$ip"; done
  # The authority is kept when it exists: the stations hold a copy of it.
  if [ ! -f "$SSL/ca.pem" ] || [ ! -f "$SSL/ca-key.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Tarmelon CA" \
      -keyout "$SSL/ca-key.pem" -out "$SSL/ca.pem" 2>/dev/null
  fi
  openssl req -newkey rsa:2048 -nodes -subj "/CN=Tarmelon serveur" \
    -keyout "$SSL/server-key.pem" -out "$SSL/server-req.pem" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$SSL/ext.cnf"
  openssl x509 -req -in "$SSL/server-req.pem" -days 3650 -CA "$SSL/ca.pem" -CAkey "$SSL/ca-key.pem" \
    -CAcreateserial -extfile "$SSL/ext.cnf" -out "$SSL/server-cert.pem" 2>/dev/null
  rm -f "$SSL/server-req.pem" "$SSL/ext.cnf"
  chmod 600 "$SSL"/*-key.pem
  chmod 644 "$SSL/ca.pem" "$SSL/server-cert.pem"
}

ecrire_configuration() {
  local utilisateur_systeme="" lecture_seule=""
  [ "$(id -u)" -eq 0 ] && utilisateur_systeme="user=root"
  # Read-only from the first connection on: no station's write slips in before the program
  # has finished or undone the restore (it lifts read_only itself once the data are whole).
  [ -f "$JOURNAL_RESTAURATION" ] && lecture_seule="read_only=ON"
  cat > "$CNF" <<CONF
[mariadbd]
$utilisateur_systeme
datadir=$DATA
socket=$SOCKET
pid-file=$PIDFILE
tmpdir=$TMP_BD
secure-file-priv=$FICHIERS
$lecture_seule
port=$PORT
bind-address=127.0.0.1
log-error=$LOG/erreurs.log
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
default-storage-engine=InnoDB
sql_mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION
skip-name-resolve
ssl-ca=$SSL/ca.pem
ssl-cert=$SSL/server-cert.pem
ssl-key=$SSL/server-key.pem
require-secure-transport=ON
innodb_buffer_pool_size=128M
innodb_log_file_size=48M
max_connections=200
# The purge of used and expired pairing codes is an event of the schema.
event_scheduler=ON
# Rows changed per table (information_schema.TABLE_STATISTICS): a restore counts those that
# the stations change while its file loads.
userstat=ON
# No table's files outside the data folder: DATA DIRECTORY and INDEX DIRECTORY are ignored,
# whoever writes them (a restored file could otherwise write wherever this PC's user may).
skip-symbolic-links
CONF
}

initialiser_donnees() {
  [ -d "$DATA/mysql" ] && return
  mkdir -p "$DATA" "$TMP_BD"
  mariadb-install-db --no-defaults --datadir="$DATA" --user="$(id -un)" --tmpdir="$TMP_BD" \
    --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve \
    > "$LOG/installation.log" 2>&1 || { cat "$LOG/installation.log" >&2; exit 1; }
}

attendre_demarrage() {
  local i
  # Up to two minutes: a first start or a recovery after a crash is slow on a busy PC.
  for i in $(seq 1 240); do
    if mariadb-admin --no-defaults --protocol=socket --socket="$SOCKET" -u "$(id -un)" ping >/dev/null 2>&1; then
      return 0
    fi
    # The pid file comes late on a busy PC: only the death of the process started gives up.
    if ! kill -0 "$PID_LANCE" 2>/dev/null && ! en_marche; then break; fi
    sleep 0.5
  done
  echo "Le serveur MariaDB n'a pas démarré ; voir $LOG/erreurs.log :" >&2
  tail -n 20 "$LOG/erreurs.log" >&2 || true
  exit 1
}

mot_de_passe() { openssl rand -base64 24 | tr -d '/+=' | cut -c1-24; }

creer_comptes() {
  [ -f "$MYSQL_DIR/.comptes" ] && return
  local pwd_user pwd_root moi
  pwd_user="$(mot_de_passe)"
  pwd_root="$(mot_de_passe)"
  moi="$(id -un)"
  # The system user who runs the server administers it over the socket, with no password.
  # root logs in over TCP with its password (restores and backups).
  client <<SQL
CREATE DATABASE IF NOT EXISTS $BASE CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
DROP USER IF EXISTS ''@'localhost';
DROP USER IF EXISTS ''@'$(hostname)';
CREATE USER IF NOT EXISTS '$moi'@'localhost' IDENTIFIED VIA unix_socket;
GRANT ALL PRIVILEGES ON *.* TO '$moi'@'localhost' WITH GRANT OPTION;
CREATE OR REPLACE USER 'root'@'127.0.0.1' IDENTIFIED BY '$pwd_root';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
CREATE OR REPLACE USER 'root'@'::1' IDENTIFIED BY '$pwd_root';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'::1' WITH GRANT OPTION;
CREATE OR REPLACE USER 'tarmelon_user'@'%' IDENTIFIED BY '$pwd_user' REQUIRE SSL;
FLUSH PRIVILEGES;
SQL
  mkdir -p "$RACINE/config"; chmod 700 "$RACINE/config"
  ( umask 077; printf '{\n  "root_pwd": "%s",\n  "user_pwd": "%s"\n}\n' "$pwd_root" "$pwd_user" > "$CREDS" )
  touch "$MYSQL_DIR/.comptes"
}

# The pairing account's password: the setting mot_de_passe_jumelage of config/installation.ini
# (the program reads it there; every station of the shop holds the same line). Empty when
# the file does not set it.
lire_mot_de_passe_jumelage() {
  [ -f "$REGLAGES" ] || return 0
  sed -n "/^[[:space:]]*$CLE_JUMELAGE[[:space:]]*=/{s/^[^=]*=[[:space:]]*//;s/[[:space:]]*\$//;p;q}" "$REGLAGES"
}

# The restricted account with which a new PC writes its access request and redeems a pairing
# code: on database $1 it may only insert a request's own columns and read the requests, read
# the pairing codes and mark one used. Its grants name tables: the migrations come first.
# Only the grants it lacks are given: a grant on a table waits for every lock a station holds on
# it (LOCK TABLES), and a start that gave again what is there would wait as long as a station
# wants.
droits_jumelage() {
  local tenus
  tenus="$(client -N -e "SELECT CONCAT(table_name, ':', privilege_type) FROM information_schema.TABLE_PRIVILEGES
                          WHERE table_schema = '$1' AND grantee = '''$COMPTE_JUMELAGE''@''%'''
                         UNION ALL
                         SELECT CONCAT(table_name, ':', privilege_type, ':', column_name) FROM information_schema.COLUMN_PRIVILEGES
                          WHERE table_schema = '$1' AND grantee = '''$COMPTE_JUMELAGE''@''%'''")"
  if ! tient "$tenus" demandes_acces:SELECT demandes_acces:INSERT:poste_id demandes_acces:INSERT:nom_poste \
         demandes_acces:INSERT:plateforme demandes_acces:INSERT:cle_publique; then
    echo "GRANT SELECT, INSERT (poste_id, nom_poste, plateforme, cle_publique) ON $1.demandes_acces TO '$COMPTE_JUMELAGE'@'%';"
  fi
  if ! tient "$tenus" pairing_codes:SELECT pairing_codes:UPDATE:utilise; then
    echo "GRANT SELECT, UPDATE (utilise) ON $1.pairing_codes TO '$COMPTE_JUMELAGE'@'%';"
  fi
}

# Whether the lines of $1 hold each of the other arguments.
tient() {
  local liste="$1" droit
  shift
  for droit in "$@"; do
    grep -qxF -- "$droit" <<<"$liste" || return 1
  done
}

# The rights of a list "A, B C" ($2) as lines "$1A", "$1B C".
droits_en_lignes() {
  local prefixe="$1" droit droits
  IFS=',' read -ra droits <<<"$2"
  for droit in "${droits[@]}"; do
    droit="${droit#"${droit%%[![:space:]]*}"}"
    printf '%s%s\n' "$prefixe" "$droit"
  done
}

# The stations' account on database $1, after its migrations: $DROITS_POSTES_TABLES on each of
# its tables but db_version, which the migrations alone write (a station that could add a row
# or change the version would stop the next start, or make every later backup unusable), and
# $DROITS_POSTES_BASE on the database, rights that exist only there. MariaDB takes no table
# out of a grant on the whole database: hence a grant per table, read from the catalogue and
# given again at every start, so that a table a later file adds is granted too; then the grant
# on the whole database that an older installation gave is taken back (the tables' grants
# first: a station's statement under way meanwhile keeps its rights). A restore leaves the
# grants as they are: they name tables, which the swap replaces by tables of the same names.
# The view of the schema's state ($VUE_ETAT_SCHEMA) is read only: SELECT alone, once the
# migrations have made it (the loop reads base tables only).
droits_postes() {
  local tables t vue tenus droits_base droits_table
  tables="$(client -N -e "SELECT table_name FROM information_schema.TABLES
                          WHERE table_schema = '$1' AND table_type = 'BASE TABLE' AND table_name <> 'db_version'
                          ORDER BY table_name")"
  vue="$(client -N -e "SELECT 1 FROM information_schema.TABLES
                       WHERE table_schema = '$1' AND table_name = '$VUE_ETAT_SCHEMA' AND table_type = 'VIEW'")"
  # What it holds already: only what it lacks is given (see droits_jumelage).
  tenus="$(client -N -e "SELECT CONCAT('table:', table_name, ':', privilege_type) FROM information_schema.TABLE_PRIVILEGES
                          WHERE table_schema = '$1' AND grantee = '''tarmelon_user''@''%'''
                         UNION ALL
                         SELECT CONCAT('base:', privilege_type) FROM information_schema.SCHEMA_PRIVILEGES
                          WHERE table_schema = '$1' AND grantee = '''tarmelon_user''@''%'''")"
  mapfile -t droits_base < <(droits_en_lignes base: "$DROITS_POSTES_BASE")
  tient "$tenus" "${droits_base[@]}" || echo "GRANT $DROITS_POSTES_BASE ON $1.* TO 'tarmelon_user'@'%';"
  while IFS= read -r t; do
    # The shop's names are plain; any other name in the catalogue gets no grant.
    [[ "$t" =~ ^[a-z0-9_]{1,64}$ ]] || continue
    mapfile -t droits_table < <(droits_en_lignes "table:$t:" "$DROITS_POSTES_TABLES")
    tient "$tenus" "${droits_table[@]}" || echo "GRANT $DROITS_POSTES_TABLES ON $1.\`$t\` TO 'tarmelon_user'@'%';"
  done <<<"$tables"
  [ -z "$vue" ] || tient "$tenus" "table:$VUE_ETAT_SCHEMA:SELECT" \
    || echo "GRANT SELECT ON $1.\`$VUE_ETAT_SCHEMA\` TO 'tarmelon_user'@'%';"
  # The grant on the whole database of an older installation, taken back where it is.
  mapfile -t droits_table < <(droits_en_lignes base: "$DROITS_POSTES_TABLES")
  for t in "${droits_table[@]}"; do
    if grep -qxF -- "$t" <<<"$tenus"; then
      echo "REVOKE $DROITS_POSTES_TABLES ON $1.* FROM 'tarmelon_user'@'%';"
      break
    fi
  done
}

# Brings $BASE to the schema (appliquer_migrations), then gives the stations their rights on it.
preparer_base() {
  appliquer_migrations "$@"
  droits_postes "$BASE" | client \
    || echec_schema "les droits des postes n'ont pas pu être donnés"
}

# Generates the password into config/installation.ini when absent (the other settings kept),
# then creates the account or sets its password to the file's (the account may have changed
# it itself: MariaDB lets every account do so), with its bounds and its grants on `tarmelon`.
# Also turns the event scheduler and the table statistics on for a server started before its
# configuration asked for them.
# The password is never printed.
assurer_compte_jumelage() {
  local pwd
  pwd="$(lire_mot_de_passe_jumelage)"
  if [ -z "$pwd" ]; then
    pwd="$(openssl rand -base64 48 | tr -dc 'A-Za-z0-9' | cut -c1-29)"
    mkdir -p "$RACINE/config"; chmod 700 "$RACINE/config"
    # Keys before any section belong to the file's general group.
    ( umask 077
      { printf '%s=%s\n' "$CLE_JUMELAGE" "$pwd"; [ -f "$REGLAGES" ] && cat "$REGLAGES"; } > "$REGLAGES.nouveau"
      mv -f "$REGLAGES.nouveau" "$REGLAGES" )
    echo "Compte de jumelage : mot de passe généré dans $REGLAGES."
  fi
  # Only letters and digits reach the statement.
  if ! [[ "$pwd" =~ ^[A-Za-z0-9]{12,64}$ ]]; then
    echo "Réglage $CLE_JUMELAGE de $REGLAGES invalide : 12 à 64 lettres ou chiffres attendus." >&2
    exit 1
  fi
  client <<SQL
CREATE USER IF NOT EXISTS '$COMPTE_JUMELAGE'@'%' IDENTIFIED BY '$pwd' REQUIRE SSL;
ALTER USER '$COMPTE_JUMELAGE'@'%' IDENTIFIED BY '$pwd' REQUIRE SSL
  WITH MAX_USER_CONNECTIONS $CONNEXIONS_JUMELAGE MAX_STATEMENT_TIME $DUREE_REQUETE_JUMELAGE;
$(droits_jumelage "$BASE")
FLUSH PRIVILEGES;
SET GLOBAL event_scheduler = ON;
SET GLOBAL userstat = ON;
SQL
}

# The schema version of $BASE into VERSION_LUE (0 for a new database, without db_version),
# read as the administrator without running anything of the database's own: a restored file
# may have put a view in place of db_version, or a function that such a view calls, which a
# plain SELECT would run with the administrator's rights. The catalogue is checked first
# (information_schema alone): db_version a base table, no routine in the database, and no view
# but the schema's own state ($VUE_ETAT_SCHEMA: nothing here reads it, and migration v5 makes
# it anew before anyone with rights does); anything else stops the script, naming what was found. The rows are then read by HANDLER, which
# opens base tables only, so that nothing put in between runs either.
lire_version() {
  local trouve
  trouve="$(client -N <<SQL
SELECT CONCAT(IF(table_type = 'VIEW', 'la vue ', CONCAT('la table ', LOWER(table_type), ' ')), table_name)
  FROM information_schema.TABLES
 WHERE table_schema = '$BASE' AND ((table_type = 'VIEW' AND table_name <> '$VUE_ETAT_SCHEMA')
                                 OR (table_name = 'db_version' AND table_type <> 'BASE TABLE'))
UNION ALL
SELECT CONCAT(CASE routine_type WHEN 'FUNCTION' THEN 'la fonction ' WHEN 'PROCEDURE' THEN 'la procédure '
                                ELSE CONCAT('la routine ', LOWER(routine_type), ' ') END, routine_name)
  FROM information_schema.ROUTINES WHERE routine_schema = '$BASE';
SQL
)"
  if [ -n "$trouve" ]; then
    echec_schema "version du schéma non lue, la base contient $(paste -sd, - <<<"$trouve" | sed 's/,/, /g') ;" \
         "aucune migration appliquée"
  fi
  local existe
  existe="$(client -N -e "SELECT 1 FROM information_schema.TABLES
                          WHERE table_schema = '$BASE' AND table_name = 'db_version'")"
  VERSION_LUE=0
  [ -n "$existe" ] || return 0
  local lignes
  lignes="$(client -N "$BASE" -e "HANDLER db_version OPEN; HANDLER db_version READ FIRST LIMIT 1000; HANDLER db_version CLOSE")" \
    || echec_schema "la version du schéma n'a pas pu être lue"
  # The table holds one row; should it hold more, the highest is the version.
  VERSION_LUE="$(awk '$1 ~ /^[0-9]+$/ { print $1 }' <<<"$lignes" | sort -n | tail -n 1)"
}

# Brings $BASE to the schema of the folder $1 (default: the installation's copy, made fresh
# from the sources): every file, in order, whatever the database's version. Each file runs
# again over what it made (it adds only what is missing, and makes its triggers and events
# anew in their current form), so a database installed by an older version gets the tables
# and columns added since, and the triggers and events as a new installation has them.
# Nothing runs before the version has been read safely (lire_version). What a file prints
# (a notice, such as an index left for a later start) is shown as it stands, without headers.
appliquer_migrations() {
  local dossier="${1:-$MIGRATIONS}"
  if [ "$dossier" = "$MIGRATIONS" ]; then
    mkdir -p "$MIGRATIONS"
    cp -f "$MIGRATIONS_SRC"/migration_v*.sql "$MIGRATIONS"/
  fi
  local version n fichier erreurs
  lire_version
  version="$VERSION_LUE"
  [[ "$version" =~ ^[0-9]+$ ]] || version=0
  for fichier in $(ls "$dossier"/migration_v*.sql | sort -V); do
    n="$(basename "$fichier" .sql)"; n="${n#migration_v}"
    [[ "$n" =~ ^[0-9]+$ ]] || continue
    # A file the database has had already is run again only to mend what may lack (every file
    # is safe to run again): it waits a moment at most for a table a station holds (LOCK TABLES,
    # a long statement), and is left for the next start if that is not enough, so that no station
    # holds up a start. A file the database lacks waits longer, then fails, named.
    local attente="$ATTENTE_VERROU_MIGRATION"
    if [ "$n" -gt "$version" ]; then echo "Schéma : migration v$n"; else attente="$ATTENTE_VERROU_REPRISE"; fi
    # What the file prints goes out as it stands; the server's error is kept to be named.
    if ! { erreurs="$(client --init-command="SET SESSION lock_wait_timeout = $attente" --binary-mode=1 \
                             --skip-column-names "$BASE" < "$fichier" 2>&1 1>&3 3>&-)"; } 3>&1; then
      if [ "$n" -le "$version" ] && grep -q '^ERROR 1205' <<<"$erreurs"; then
        echo "Schéma : migration v$n non rejouée, une session d'un poste tient une de ses tables ; elle le sera au" \
             "prochain démarrage." >&2
        continue
      fi
      echec_schema "la migration v$n a échoué ($( { grep -m 1 '^ERROR' <<<"$erreurs" || head -n 1 <<<"$erreurs"; } | cut -c1-300))"
    fi
  done
}

# The schema's failure $*: told in French, and kept for the program when the start asked for it
# (NOTER_ECHEC_SCHEMA=1, the shop's database); then the script, or the subshell, ends.
echec_schema() {
  local texte="Base $BASE : $* ; le schéma n'est pas à jour."
  echo "$texte" >&2
  if [ "${NOTER_ECHEC_SCHEMA:-0}" = 1 ]; then
    ( umask 077; printf '%s\n' "$*" > "$ECHEC_SCHEMA.nouveau" && mv -f "$ECHEC_SCHEMA.nouveau" "$ECHEC_SCHEMA" )
  fi
  exit 1
}

# The shop's database brought to the schema at a start. A failure is told and kept in
# $ECHEC_SCHEMA (the program opens, says it and refuses its writes), and the start goes on:
# SCHEMA_EN_ECHEC=1, and the script ends with status 4 once the server is ready.
SCHEMA_EN_ECHEC=0
preparer_base_au_demarrage() {
  rm -f "$ECHEC_SCHEMA"
  # In a subshell: a failure's `exit` ends it alone.
  ( NOTER_ECHEC_SCHEMA=1; preparer_base ) || SCHEMA_EN_ECHEC=1
}

# The end of a start whose schema failed: what the program will do, and status 4 (the server
# runs: scripts/demarrer.sh opens the program all the same).
fin_demarrage() {
  if [ "$SCHEMA_EN_ECHEC" = 1 ]; then
    echo "Le serveur MariaDB est démarré, mais la base n'est pas au schéma de cette version : le programme s'ouvre" \
         "et refuse les ventes tant que la cause ci-dessus n'est pas corrigée (puis ce script relancé) ou qu'une" \
         "sauvegarde n'est pas restaurée." >&2
    exit 4
  fi
}

demarrer() {
  if [ "$NEUF" -eq 1 ]; then arreter >/dev/null 2>&1 || true; rm -rf "$RACINE"; fi
  if en_marche; then
    echo "Serveur MariaDB déjà démarré (port $(cat "$FICHIER_PORT" 2>/dev/null || echo '?'))."
    # An update started while its server runs gets its schema all the same (not under a restore).
    [ -f "$JOURNAL_RESTAURATION" ] || preparer_base_au_demarrage
    assurer_compte_jumelage
    fin_demarrage
    return 0
  fi
  choisir_port
  mkdir -p "$RACINE" "$DATA" "$RUN" "$LOG" "$TMP_BD" "$FICHIERS"
  chmod 700 "$MYSQL_DIR" "$RUN" "$FICHIERS"
  creer_certificats
  ecrire_configuration
  initialiser_donnees
  echo "$PORT" > "$FICHIER_PORT"
  nohup mariadbd --defaults-file="$CNF" >> "$LOG/demarrage.log" 2>&1 < /dev/null &
  PID_LANCE=$!
  attendre_demarrage
  creer_comptes
  if [ -f "$JOURNAL_RESTAURATION" ]; then
    echo "Une restauration a été interrompue : le programme la terminera ou l'annulera à son prochain démarrage sur ce poste."
  else
    preparer_base_au_demarrage
  fi
  assurer_compte_jumelage
  echo "Serveur MariaDB démarré sur 127.0.0.1:$PORT (racine $RACINE)."
  creer_bases
  fin_demarrage
}

# One test program's database: dropped if it exists, created, built by the migrations like the
# shop's, and opened to tarmelon_user and to the pairing account as `tarmelon` is.
# Its purge of pairing codes is disabled: run every minute, it would take the used and expired
# codes from under the tests that read them (a test runs the purge's statement itself).
creer_base() {
  local BASE="$1"
  client <<SQL
DROP DATABASE IF EXISTS $BASE;
CREATE DATABASE $BASE CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
SQL
  # Read from the sources: several programs' databases are made at once, and the copy in the
  # installation folder is rewritten by each run of appliquer_migrations without argument.
  preparer_base "$MIGRATIONS_SRC" >/dev/null
  { droits_jumelage "$BASE"; echo "ALTER EVENT $BASE.pairing_codes_purge DISABLE;"; } | client
}

# The --base databases, made side by side.
creer_bases() {
  [ ${#BASES_DEMANDEES[@]} -eq 0 ] && return 0
  if ! en_marche; then echo "Serveur MariaDB arrêté (racine $RACINE)." >&2; exit 3; fi
  local nom pids=() echec=0
  for nom in "${BASES_DEMANDEES[@]}"; do
    if ! [[ "$nom" =~ ^[a-z][a-z0-9_]{0,63}$ ]] || [ "$nom" = "$BASE" ]; then
      echo "Nom de base invalide : « $nom »." >&2; exit 2
    fi
  done
  for nom in "${BASES_DEMANDEES[@]}"; do creer_base "$nom" & pids+=($!); done
  for nom in "${pids[@]}"; do wait "$nom" || echec=1; done
  if [ "$echec" -ne 0 ]; then echo "Une base de test n'a pas pu être créée." >&2; exit 1; fi
  echo "Bases créées : ${BASES_DEMANDEES[*]}."
}

arreter() {
  if ! en_marche; then echo "Serveur MariaDB arrêté."; return 0; fi
  local pid i
  pid="$(cat "$PIDFILE")"
  kill -TERM "$pid"
  for i in $(seq 1 120); do
    vivant "$pid" || { echo "Serveur MariaDB arrêté."; return 0; }
    sleep 0.5
  done
  echo "Le serveur ne s'arrête pas ; arrêt forcé." >&2
  kill -KILL "$pid" 2>/dev/null || true
}

etat() {
  if en_marche; then
    echo "Serveur MariaDB en marche sur 127.0.0.1:$(cat "$FICHIER_PORT" 2>/dev/null || echo '?') (racine $RACINE)."
  else
    echo "Serveur MariaDB arrêté (racine $RACINE)."
    return 3
  fi
}

case "$ACTION" in
  demarrer) demarrer ;;
  arreter) arreter ;;
  etat) etat ;;
  supprimer) arreter; rm -rf "$RACINE" ;;
  creer-base) en_marche && assurer_compte_jumelage; creer_bases ;;
  *) echo "Usage : $0 {demarrer|arreter|etat|supprimer|creer-base} [--racine DIR] [--port N|auto] [--neuf] [--base NOM]" >&2; exit 2 ;;
esac
