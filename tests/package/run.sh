#!/usr/bin/env bash
# Installs the Debian package with apt-get, starts the installed tool on a
# virtual display until its window shows, closes it, and removes the package
# again; checks that the package leaves nothing behind but the user's own
# settings. Needs root or sudo.
#
#   bash tests/package/run.sh PATH/velmora_<version>_amd64.deb
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
package="$(dpkg-deb -f "$deb" Package)"

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  echo "$package is installed already: this check installs and removes it, remove it first" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-package-XXXXXX")"
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$deb"
installed=1
dpkg-query -L "$package" > "$work/files"
echo "Depends: $(dpkg-query -W -f='${Depends}' "$package")"
for need in /usr/bin/velmora /usr/bin/velmora-compositor /usr/share/applications/org.velmora.Velmora.desktop \
            /usr/share/metainfo/org.velmora.Velmora.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/org.velmora.Velmora.svg \
            /usr/share/icons/hicolor/48x48/apps/org.velmora.Velmora.png; do
  [ -f "$need" ] || { echo "the package did not install $need" >&2; exit 1; }
done
# The copyright file carries the project's licence word for word.
copyright=/usr/share/doc/$package/copyright
grep -qx "License: MIT" "$copyright" || { echo "$copyright does not name the MIT licence" >&2; exit 1; }
sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' > "$work/licence"
cmp "$work/licence" "$here/../../LICENSE" || { echo "$copyright does not carry LICENSE" >&2; exit 1; }

echo "== starting the installed tool"
# A home of its own with one setting of the user's, which must outlive the package.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
unset XDG_CONFIG_DIRS XDG_RUNTIME_DIR
settings="$XDG_CONFIG_HOME/velmora/user.reg"
mkdir -p "$(dirname "$settings")"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"BlurDeviation"=dword:00000021\n' > "$settings"
cp "$settings" "$work/settings-before"
(cd "$work" && xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  /usr/bin/python3 "$here/installed_window.py" /usr/share/applications/org.velmora.Velmora.desktop)

echo "== removing the package"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y "$package"
installed=0
left=0
while IFS= read -r path; do
  # Folders the package shares with others (/usr/bin, the icon theme) stay.
  if [ -e "$path" ] && [ ! -d "$path" ]; then
    echo "left behind: $path" >&2
    left=1
  fi
done < "$work/files"
[ "$left" = 0 ] || exit 1
cmp "$settings" "$work/settings-before" || { echo "the user's settings changed" >&2; exit 1; }
echo "installed, started, closed and removed; the user's settings kept"
