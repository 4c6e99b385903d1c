#!/usr/bin/env bash
# Builds the tool, the preview compositor and the screenshot program, and
# starts the tool with the preview compositor beside it. Without a display, it
# starts both on a virtual display, saves a screenshot of each of the four
# pages with the preview beside it, prints the paths and closes them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only what is run here: the tests and benchmarks are scripts/test.sh's.
VELMORA_BUILD_TARGETS="velmora velmora-compositor velmora_screenshots" bash scripts/build.sh
build="${VELMORA_BUILD_DIR:-build}"

compositor="$build/compositor/velmora-compositor"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The preview compositor beside the tool, unless one already listens; the
  # one started here ends with the tool.
  "$compositor" --if-absent &
  preview=$!
  status=0
  "$build/velmora" || status=$?
  kill "$preview" 2>/dev/null || true
  wait "$preview" 2>/dev/null || true
  exit "$status"
fi

out="${VELMORA_SCREENSHOT_DIR:-$PWD/screenshots}"
mkdir -p "$out"
echo "No display: starting the tool and its preview on a virtual display; screenshots go to $out"
# The two talk over a runtime folder of their own; the preview stands to the
# right of the tool, and each picture shows both.
runtime="$(mktemp -d "${TMPDIR:-/tmp}/velmora-run-XXXXXX")"
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1400x620x24" bash -c '
  "$1" --position 600,0 --size 800x600 &
  preview=$!
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/velmora/compositor.sock" ] && break; sleep 0.1; done
  status=0
  VELMORA_SCREENSHOT_AREA=1400x600 "$2" "$3" || status=$?
  kill "$preview" 2>/dev/null
  wait "$preview" 2>/dev/null
  exit $status
' bash "$compositor" "$build/velmora_screenshots" "$out"
