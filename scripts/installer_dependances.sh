#!/usr/bin/env bash
# Installs, from Debian's packages, everything needed to build, run and test Tarmelon.
# Idempotent: packages already present are left as they are.
set -euo pipefail

PAQUETS=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  mold  # the linker: the test programs and benchmarks each link the whole library
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libxkbcommon-dev
  qt6-networkauth-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev qt6-connectivity-dev
  qt6-l10n-tools qtkeychain-qt6-dev
  qt6-pdf-dev  # the PDF previews render their pages with QtPdf
  qt6-translations-l10n  # the toolkit's own texts (menus, buttons, dialogs) in French
  qt6-image-formats-plugins  # shop logos in WebP (and TIFF…)
  libquazip1-qt6-dev  # zip archives read in memory: the .xlsx workbooks of the imports
  mdbtools  # mdb-tables, mdb-export: the other program's Access file read for its import
  cups-client  # lp: a printer of the system gets the PDF itself
  # database
  libmariadb-dev mariadb-server mariadb-client libsqlite3-dev
  # crypto, compression, devices, QR codes
  libssl-dev openssl libcrypt-dev zlib1g-dev libserialport-dev libqrencode-dev
  # tests
  googletest libgtest-dev poppler-utils
  stress-ng  # scripts/mesurer_ci.sh --charge: busy processes on the cores of the run
  zbar-tools  # zbarimg: the tests read back the QR codes drawn by the screens
  xvfb openbox xdotool  # the sale screen under a real window system: X server, window manager, real input
  # fonts for screens and PDFs
  fonts-dejavu-core fonts-liberation2 fontconfig
  fonts-roboto       # the inventory reports
  fonts-liberation   # Liberation Sans Narrow, the corrections table
)

# One query for the whole list (a process each cost seconds at every CI run).
declare -A installes=()
while read -r nom etat; do
  if [ "$etat" = "install ok installed" ]; then installes["$nom"]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PAQUETS[@]}" 2>/dev/null || true)
manquants=()
for p in "${PAQUETS[@]}"; do
  if [ -z "${installes[$p]:-}" ]; then
    manquants+=("$p")
  fi
done

if [ ${#manquants[@]} -eq 0 ]; then
  echo "Dépendances : tout est déjà installé."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installation de : ${manquants[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q ${TARMELON_SANS_RECOMMANDES:+--no-install-recommends} "${manquants[@]}"

# The Debian server package may start its own system instance; Tarmelon runs a private one.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet mariadb 2>/dev/null; then
  true  # leave a running system service alone: ours uses its own port and data folder
fi
