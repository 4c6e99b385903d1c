#!/usr/bin/env bash
# Runs the end-to-end suite against a built tool: a virtual display, a private
# D-Bus session with the accessibility bus on it, and the suite driving the
# real `velmora` executable through AT-SPI: the tool's own suite, or another
# one beside it in this folder (compositor_e2e.py, the tool with the preview).
#
#   bash tests/e2e/run.sh BUILD_DIR [SUITE.py]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SUITE.py]" >&2
  exit 2
fi
suite="${2:-velmora_e2e.py}"
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
tool="$build/velmora"
if [ ! -x "$tool" ]; then
  echo "no executable at $tool: build the velmora target first" >&2
  exit 1
fi

# The accessibility bindings are Debian's, installed for the system Python.
python=/usr/bin/python3
for need in Xvfb dbus-run-session "$python" /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$need" >/dev/null 2>&1; then
    echo "missing $need: run scripts/setup.sh" >&2
    exit 1
  fi
done
if ! "$python" -c 'import pyatspi, Xlib' 2>/dev/null; then
  echo "missing python3-pyatspi or python3-xlib: run scripts/setup.sh" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e-XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not report a display" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
# The number comes a moment before the server takes clients.
for _ in $(seq 100); do
  "$python" -c 'import Xlib.display; Xlib.display.Display().close()' 2>/dev/null && break
  sleep 0.1
done

# Everything the session's services keep (the accessibility bus socket among
# them) stays in the work folder, away from the real home.
mkdir -p "$work/home" "$work/tmp"
mkdir -m 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
unset XDG_CONFIG_HOME XDG_CONFIG_DIRS XDG_STATE_HOME XDG_CACHE_HOME XDG_DATA_HOME

# The toolkit must export its accessibility tree; nothing here may switch the
# bridge off. The session bus would start the accessibility bus and its
# registry on demand; the launcher is started up front so that the first start
# of the tool does not wait for it.
unset NO_AT_BRIDGE GTK_MODULES
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  "$0" "$@"
  status=$?
  kill "$launcher" 2>/dev/null
  wait "$launcher" 2>/dev/null
  exit $status
' "$python" "$here/$suite" "$tool" 2> >(grep -v -e "Failed to set fd limit" >&2)
