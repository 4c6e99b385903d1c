#!/usr/bin/env bash
# Builds the Windows release as users download it, in build-windows/packages/
# (or $VELMORA_WINDOWS_BUILD_DIR/packages/):
#   velmora-<version>-windows-x86_64.zip   velmora.exe, the toolkit's Russian catalog, the licence
#   velmora-<version>-setup.exe            the installer of the same files (NSIS)
# checks what each holds (those files exactly, the program byte for byte as
# built; never a test module such as the compositor stand-in), and prints the
# zip's path and then the installer's, one a line.
#
# Builds the tool for Windows first (scripts/build-windows.sh, Release).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELMORA_WINDOWS_BUILD_DIR:-build-windows}"

# NSIS for the installer, 7-Zip to read it back.
bash scripts/install-missing.sh nsis p7zip-full unzip >&2
CMAKE_BUILD_TYPE=Release bash scripts/build-windows.sh >&2
cmake --build "$build" --target velmora_windows_packages >&2

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
packages="$(cd "$build/packages" && pwd)"
zip="$packages/velmora-$version-windows-x86_64.zip"
installer="$packages/velmora-$version-setup.exe"
exe="$(cd "$build" && pwd)/velmora.exe"

# Exactly these files, whatever else the build folder holds.
expected="$(printf '%s\n' LICENSE.txt ru/LC_MESSAGES/wxstd-3.2.mo velmora.exe)"
fail() { echo "package check: $*" >&2; exit 1; }

zip_files="$(unzip -Z1 "$zip" | grep -v '/$' | sort)"
[ "$zip_files" = "$expected" ] || fail "$zip holds"$'\n'"$zip_files"$'\n'"not"$'\n'"$expected"
# The installer's files, without the installer's own plug-ins and with the
# uninstaller it writes.
installer_files="$(7z l -ba -slt "$installer" | sed -n 's/^Path = //p' | grep -v '^\$PLUGINSDIR/' | sort)"
[ "$installer_files" = "$(printf '%s\nuninstall.exe\n' "$expected" | sort)" ] ||
  fail "$installer holds"$'\n'"$installer_files"
if printf '%s\n' "$zip_files" "$installer_files" | grep -qi 'dwmapi'; then
  fail "a compositor module is packaged"
fi

check="$(mktemp -d "${TMPDIR:-/tmp}/velmora-package-check.XXXXXX")"
trap 'rm -rf "$check"' EXIT
unzip -q "$zip" -d "$check/zip"
7z x -bd -y -o"$check/installer" "$installer" velmora.exe LICENSE.txt >/dev/null
for unpacked in "$check/zip/velmora.exe" "$check/installer/velmora.exe"; do
  cmp -s "$unpacked" "$exe" || fail "${unpacked#$check/}: not the velmora.exe that was built"
done
cmp -s "$check/zip/LICENSE.txt" "$check/installer/LICENSE.txt" || fail "the two licences differ"
tr -d '\r' <"$check/zip/LICENSE.txt" | cmp -s - LICENSE || fail "LICENSE.txt is not LICENSE"

printf '%s\n' "$zip" "$installer"
