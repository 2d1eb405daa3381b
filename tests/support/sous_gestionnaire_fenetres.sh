#!/usr/bin/env bash
# Runs a command under a real window system: a private X server (Xvfb) on a free display,
# with a window manager (openbox), the toolkit on its X11 platform. The server listens on its
# local socket only. Exit 77 (skipped) when Xvfb or openbox is not installed
# (scripts/installer_dependances.sh installs them). The screen is 1366 × 800 unless
# TARMELON_ECRAN_XVFB gives another (`1024x600`). The program finds the window manager's
# process in TARMELON_PID_GESTIONNAIRE_FENETRES (a test stops it a moment, as a loaded
# machine slows it down).
#   sous_gestionnaire_fenetres.sh <program> [arguments…]
set -uo pipefail

for outil in Xvfb openbox; do
  if ! command -v "$outil" >/dev/null 2>&1; then
    echo "ignoré : $outil absent (scripts/installer_dependances.sh l'installe)"
    exit 77
  fi
done

journal=$(mktemp -d)
pid_x=""
pid_wm=""
arreter() {
  [ -n "$pid_wm" ] && kill "$pid_wm" 2>/dev/null && wait "$pid_wm" 2>/dev/null
  [ -n "$pid_x" ] && kill "$pid_x" 2>/dev/null && wait "$pid_x" 2>/dev/null
  rm -rf "$journal"
}
trap arreter EXIT

# The server takes the first free display itself and writes its number, so that runs side by
# side never fight over one.
ecran=${TARMELON_ECRAN_XVFB:-1366x800}
if ! [[ "$ecran" =~ ^[0-9]{3,4}x[0-9]{3,4}$ ]]; then
  echo "TARMELON_ECRAN_XVFB : largeur x hauteur attendues (1024x600), pas « $ecran »" >&2
  exit 1
fi
Xvfb -displayfd 3 -screen 0 "${ecran}x24" -nolisten tcp 3>"$journal/affichage" >"$journal/xvfb.log" 2>&1 &
pid_x=$!
n=""
# Bounds of a minute: a busy machine starts them slowly, and only one that never comes fails.
for _ in $(seq 1 600); do
  n=$(tr -dc '0-9' <"$journal/affichage" 2>/dev/null)
  [ -n "$n" ] && [ -S "/tmp/.X11-unix/X$n" ] && break
  n=""
  if ! kill -0 "$pid_x" 2>/dev/null; then
    echo "Xvfb n'a pas démarré :" >&2
    cat "$journal/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$n" ]; then
  echo "Xvfb n'a donné aucun affichage" >&2
  exit 1
fi
affichage=":$n"
export DISPLAY="$affichage"

# The manager is there once it has set up the root window (its desktops, which it publishes
# when it starts managing). On a busy machine it has been seen to give up at once ("Failed to
# open the display") on a server that answers the next moment: a manager that ends before it
# manages is started again, three times at most, its log kept for the message.
gestionnaire_pret() {
  local i
  for i in $(seq 1 600); do
    if ! kill -0 "$pid_wm" 2>/dev/null; then
      wait "$pid_wm" 2>/dev/null
      pid_wm=""
      return 1
    fi
    if command -v xdotool >/dev/null 2>&1; then
      xdotool get_num_desktops >/dev/null 2>&1 && return 0
    elif [ "$i" -ge 10 ]; then
      return 0
    fi
    sleep 0.1
  done
  return 2
}
pret=""
for essai in 1 2 3; do
  openbox --sm-disable >"$journal/openbox.log" 2>&1 &
  pid_wm=$!
  gestionnaire_pret
  etat=$?
  if [ "$etat" -eq 0 ]; then
    pret=1
    break
  fi
  if [ "$etat" -eq 2 ]; then
    echo "openbox ne gère pas l'affichage $affichage après 60 s :" >&2
    cat "$journal/openbox.log" >&2
    exit 1
  fi
  echo "openbox s'est arrêté avant de gérer l'affichage $affichage (essai $essai) :" >&2
  cat "$journal/openbox.log" >&2
  sleep 0.5
done
if [ -z "$pret" ]; then
  echo "openbox n'a pas pu gérer l'affichage $affichage en trois essais" >&2
  exit 1
fi

export TARMELON_PID_GESTIONNAIRE_FENETRES=$pid_wm
export QT_QPA_PLATFORM=xcb
# No session bus in this session: on X11 the toolkit's accessibility bridge connects to the
# session bus when a window is first shown, and with no bus address the D-Bus library's
# autolaunch is tried and the reading thread it leaves keeps a buffer that LeakSanitizer
# reports at exit (scripts/tests_sanitiseurs.sh). An address of a transport that does not
# exist makes that connection fail at once, quietly, and the program uses no bus here.
export DBUS_SESSION_BUS_ADDRESS=disabled:
"$@"
rc=$?
exit $rc
