#!/usr/bin/env bash
# Runs one Windows test program under Wine, as wine-test.sh does, with the
# run's prefix set to a display DPI and on a virtual display of a given size
# of its own; the prefix is put back to 96 DPI afterwards, as the other tests
# expect it.
#
#   wine-dpi-test.sh <pointer file> <dpi> <WIDTHxHEIGHT> <emulator...> -- <program> [arguments]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pointer="$1"
dpi="$2"
screen="$3"
shift 3
emulator=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do emulator+=("$1"); shift; done
[ ${#emulator[@]} -gt 0 ] || emulator=(wine)
[ -f "$pointer" ] || { echo "no Wine prefix for this run: $pointer" >&2; exit 1; }

export WINEPREFIX="$(cat "$pointer")" WINEDEBUG=-all
set_dpi() {
  "${emulator[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  # A program started while the server still writes the change out may not
  # come up: wait until it has.
  wineserver -w
}
set_dpi "$dpi"
trap 'set_dpi 96' EXIT
status=0
xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" bash "$here/wine-test.sh" "$pointer" "${emulator[@]}" "$@" || status=$?
exit "$status"
