#!/usr/bin/env bash
# Builds the Debian package velmora_<version>_amd64.deb in build/ (or
# $VELMORA_BUILD_DIR), its dependencies computed from the program's libraries,
# and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build="${VELMORA_BUILD_DIR:-build}"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/velmora_*_amd64.deb
