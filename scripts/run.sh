#!/usr/bin/env bash
# Builds and starts the tool. Without a display, it starts the tool on a
# virtual display, saves a screenshot of each of the four pages, prints the
# paths and closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build="${VELMORA_BUILD_DIR:-build}"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/velmora"
fi

out="${VELMORA_SCREENSHOT_DIR:-$PWD/screenshots}"
mkdir -p "$out"
echo "No display: starting the tool on a virtual display; screenshots go to $out"
NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1024x768x24" "$build/velmora_screenshots" "$out"
