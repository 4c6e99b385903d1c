#!/usr/bin/env bash
# Builds everything and runs every test; the GUI tests run on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build="${VELMORA_BUILD_DIR:-build}"
cd "$build"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure --timeout 600 "$@"
