#!/usr/bin/env bash
# Sets up this PC and starts Tarmelon on its local database: installs what is missing,
# builds, starts the shop's MariaDB server on 127.0.0.1:3307 (created with its schema and
# accounts at the first start), then opens the program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/installer_dependances.sh
BUILD="${TARMELON_BUILD:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" --target tarmelon
# Status 4: the server runs but its database could not be brought to the schema (said above);
# the program opens all the same, says it and refuses to sell.
bash scripts/serveur_bd.sh demarrer || [ $? -eq 4 ]
exec "$BUILD/host/tarmelon" "$@"
