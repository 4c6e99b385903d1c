#!/usr/bin/env bash
# Runs one Windows test program under Wine in the run's shared prefix (see
# wine-prefix.sh), on the display CTest runs with or else on a virtual one.
#
#   wine-test.sh <pointer file> <emulator...> -- <program> [arguments]
set -euo pipefail
pointer="$1"
shift
emulator=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do emulator+=("$1"); shift; done
shift
[ ${#emulator[@]} -gt 0 ] || emulator=(wine)
[ -f "$pointer" ] || { echo "no Wine prefix for this run: $pointer" >&2; exit 1; }

export WINEPREFIX="$(cat "$pointer")" WINEDEBUG=-all
# The prefix prefers the test compositor module in its system folder to Wine's
# own (see wine-prefix.sh); it is not said here as well, because an override in the
# environment is passed on to every child process and would take precedence
# over the one program name for which a test switches the module off.
export WINEDLLOVERRIDES="mscoree,mshtml="
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset"); fi
exec "${run[@]}" "${emulator[@]}" "$@"
