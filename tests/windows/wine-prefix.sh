#!/usr/bin/env bash
# The Wine prefix that the Windows tests of one CTest run share.
#
#   wine-prefix.sh create <pointer file> <test compositor module> <emulator...>
#       makes a new prefix in a temporary folder, with the test compositor
#       module in the system's folder in place of Wine's own, and writes its
#       path into the pointer file (the prefix takes about 20 s to make);
#   wine-prefix.sh remove <pointer file>
#       ends the prefix's Wine processes and removes it and the pointer file.
set -euo pipefail
action="$1"
pointer="$2"
shift 2

case "$action" in
create)
  module="$1"
  shift
  [ -f "$module" ] || { echo "no test compositor module: $module" >&2; exit 1; }
  if [ -f "$pointer" ]; then bash "$0" remove "$pointer"; fi
  prefix="$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")"
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  # No runtime installers for .NET or the HTML engine in a test prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  emulator=("$@")
  [ ${#emulator[@]} -gt 0 ] || emulator=(wine)
  run=()
  if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset"); fi
  "${run[@]}" "${emulator[@]}" wineboot -i
  # The tool loads the compositor's module from the system's folder only: the
  # test module goes there, and is loaded in place of Wine's own, which lacks
  # the colorization entry points.
  cp "$module" "$prefix/drive_c/windows/system32/dwmapi.dll"
  "${emulator[@]}" reg add 'HKCU\Software\Wine\DllOverrides' /v dwmapi /d native,builtin /f >/dev/null
  # The window tests open and close hundreds of windows on a display without a
  # window manager, where Wine waits two seconds for one to confirm that each
  # managed window is gone: that program's windows are left unmanaged.
  "${emulator[@]}" reg add 'HKCU\Software\Wine\AppDefaults\velmora_gui_tests.exe\X11 Driver' \
    /v Managed /d N /f >/dev/null
  # A test program that crashes ends with a backtrace in its output instead of
  # waiting on a crash dialog until the test times out.
  "${emulator[@]}" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  # The registry reaches the prefix's files when the server ends.
  wineserver -w
  printf '%s\n' "$prefix" >"$pointer"
  echo "Wine prefix: $prefix"
  ;;
remove)
  [ -f "$pointer" ] || exit 0
  prefix="$(cat "$pointer")"
  case "$prefix" in
  "${TMPDIR:-/tmp}"/velmora-wine.*) ;;
  *) echo "not a test prefix: $prefix" >&2; exit 1 ;;
  esac
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
  fi
  rm -f "$pointer"
  ;;
*)
  echo "usage: $0 create <pointer file> <test compositor module> [emulator...] | remove <pointer file>" >&2
  exit 2
  ;;
esac
