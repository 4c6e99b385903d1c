#!/usr/bin/env bash
# The Windows installer tested under Wine in a fresh prefix that reports
# Windows 8.1: installed silently, checked, the installed program started with
# the tests' compositor module in the system's place (and another module of
# that name beside the program, which must not be loaded) until its window
# shows, installed again over it, uninstalled, and nothing left but the
# user's settings (installer_test.py). Bounded: every Wine call has a time
# limit, the whole run 15 minutes.
#
#   bash tests/windows/installer/run.sh INSTALLER [BUILD_DIR]
# BUILD_DIR is the Windows build with the tests' modules (build-windows).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -f "$1" ]; then
  echo "usage: $0 INSTALLER [BUILD_DIR]" >&2
  exit 2
fi
installer="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="${2:-$here/../../../${VELMORA_WINDOWS_BUILD_DIR:-build-windows}}"
modules="$build/tests/windows"
test_module="$modules/system32/dwmapi.dll"
planted_module="$modules/velmora_test_dwmapi_without_write.dll"
for module in "$test_module" "$planted_module"; do
  [ -f "$module" ] || { echo "no $module: build the Windows tests first (scripts/build-windows.sh)" >&2; exit 2; }
done
version="$(basename "$installer" | sed -n 's/^velmora-\(.*\)-setup\.exe$/\1/p')"
[ -n "$version" ] || { echo "not a velmora-<version>-setup.exe: $installer" >&2; exit 2; }

bash "$here/../../../scripts/install-missing.sh" wine wine64 xvfb xauth python3-xlib
start=$SECONDS
timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  /usr/bin/python3 "$here/installer_test.py" "$installer" "$version" "$test_module" "$planted_module"
echo "installer test under Wine: $((SECONDS - start)) s"
