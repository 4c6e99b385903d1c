#!/usr/bin/env bash
# Cross-builds the tool for 64-bit Windows on Debian with mingw-w64.
#
# wxWidgets for Windows is built from Debian's own wxwidgets3.2 source package
# (Debian ships no MSW build of it), GoogleTest from Debian's googletest
# sources; both are built once per machine and kept in
#   ${VELMORA_WX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora}
# under a name made of the version and a hash of the build options, so that a
# later run finds them and goes straight to the tool. The tool itself is built
# into build-windows/ (or $VELMORA_WINDOWS_BUILD_DIR), set up so that CTest runs
# the Windows test programs under Wine; extra arguments go to its configuration.
#
# Debian's source index is read once into the cache and kept, so that a run
# with everything built needs no network; remove the cache's apt/ folder to
# look for a newer wxwidgets3.2.
#
# Runs as root or as a user with sudo (only the package installation needs it).
set -euo pipefail
cd "$(dirname "$0")/.."
src_root="$(pwd)"
toolchain="$src_root/cmake/mingw-w64-x86_64.cmake"
build="${VELMORA_WINDOWS_BUILD_DIR:-build-windows}"
cache="${VELMORA_WX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora}"
jobs="$(nproc)"
target=x86_64-w64-mingw32

say() { printf '==> %s\n' "$*"; }

# --- packages -----------------------------------------------------------------
packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev mingw-w64-tools libz-mingw-w64-dev
  cmake make dpkg-dev xz-utils googletest
  wine wine64 xvfb xauth
  wx3.2-i18n  # the toolkit's Russian catalog, put beside the tool and the window tests
  librsvg2-bin icoutils  # the program's icon drawn from the desktop icon; its resources checked
  nsis  # the installer (scripts/package-windows.sh)
)
bash "$src_root/scripts/install-missing.sh" "${packages[@]}"

mkdir -p "$cache"
# One build of the libraries at a time per cache, however many runs there are.
exec 9>"$cache/.lock"
flock 9

# --- private apt configuration for Debian's source packages --------------------
# The system's package sources stay as they are: apt reads one deb-src entry from
# a folder of our own, made from the system's Debian entry, and keeps its lists
# and downloads beside it.
apt_dir="$cache/apt"
apt_opts=(
  -o Dir::Etc::SourceList=/dev/null
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
)
if [ "$(id -u)" -eq 0 ]; then
  # The download helper would drop to the _apt user, who cannot write into a
  # private folder under root's home; the files are checked against the signed
  # lists all the same.
  apt_opts+=(-o APT::Sandbox::User=root)
fi

# Prints the URIs and Signed-By of the system's Debian entry for suite $1, as
# "URIs <uris>" and "Signed-By <value>" (a key block keeps its continuation
# lines), from the deb822 files or else from the one-line lists.
system_debian_entry() {
  local suite="$1" files=() f out
  for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] && files+=("$f")
  done
  out=""
  if [ ${#files[@]} -gt 0 ]; then
    out="$(awk -v suite="$suite" '
      function flush() {
        if (!found && !disabled && types ~ /(^|[ \t])deb([ \t]|$)/ && (" " suites " ") ~ (" " suite " ") && uris != "") {
          print "URIs " uris; if (signed != "") print "Signed-By " signed; found = 1
        }
        types = suites = uris = signed = field = ""; disabled = 0
      }
      FNR == 1 { flush() }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (field == "signed-by") signed = signed "\n" $0; next }
      {
        field = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
        sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
        if (field == "types") types = value
        else if (field == "suites") suites = value
        else if (field == "uris") uris = value
        else if (field == "signed-by") signed = value
        else if (field == "enabled" && tolower(value) == "no") disabled = 1
      }
      END { flush() }' "${files[@]}")"
  fi
  if [ -z "$out" ]; then
    files=()
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -r "$f" ] && files+=("$f")
    done
    [ ${#files[@]} -gt 0 ] && out="$(awk -v suite="$suite" '
      $1 != "deb" { next }
      {
        opts = ""; i = 2
        if ($2 ~ /^\[/) { while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ } }
        if ($(i + 1) != suite) next
        print "URIs " $i
        if (match(opts, /signed-by=[^] ]+/)) print "Signed-By " substr(opts, RSTART + 10, RLENGTH - 10)
        exit
      }' "${files[@]}")"
  fi
  printf '%s' "$out"
}

apt_source_setup() {
  local codename entry uris signed
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || { echo "cannot tell the Debian release from /etc/os-release" >&2; exit 1; }
  entry="$(system_debian_entry "$codename")"
  uris="$(printf '%s\n' "$entry" | sed -n 's/^URIs //p' | head -n1)"
  signed="$(printf '%s\n' "$entry" | sed -n '/^Signed-By /,$p' | sed '1s/^Signed-By //')"
  if [ -z "$uris" ]; then
    echo "no Debian entry for $codename in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list" >&2
    exit 1
  fi
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  {
    echo "Types: deb-src"
    echo "URIs: $uris"
    echo "Suites: $codename"
    echo "Components: main"
    if [ -n "$signed" ]; then echo "Signed-By: $signed"; fi
  } >"$apt_dir/sources.list.d/debian-src.sources.new"
  mv "$apt_dir/sources.list.d/debian-src.sources.new" "$apt_dir/sources.list.d/debian-src.sources"
  say "Reading Debian's source index for $codename (private apt configuration)"
  apt-get "${apt_opts[@]}" update >"$apt_dir/update.log" 2>&1 || { cat "$apt_dir/update.log" >&2; exit 1; }
}

# The version of a source package in the private index (updated once, then
# kept: the cached builds are keyed by it and a run needs no network).
source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1
}

if [ ! -s "$apt_dir/sources.list.d/debian-src.sources" ] || [ -z "$(source_version wxwidgets3.2)" ]; then
  apt_source_setup
fi
wx_version="$(source_version wxwidgets3.2)"
[ -n "$wx_version" ] || { echo "wxwidgets3.2 is not in Debian's source index" >&2; exit 1; }

short_hash() { sha256sum | cut -c1-12; }
path_safe() { tr ':~' '_-'; }

# --- wxWidgets for Windows -------------------------------------------------------
zlib_a="/usr/$target/lib/libz.a"
wx_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DwxBUILD_SHARED=OFF -DwxBUILD_USE_STATIC_RUNTIME=ON -DwxBUILD_MONOLITHIC=OFF
  -DwxBUILD_SAMPLES=OFF -DwxBUILD_TESTS=OFF -DwxBUILD_DEMOS=OFF -DwxBUILD_BENCHMARKS=OFF
  -DwxBUILD_PRECOMP=ON -DwxUSE_UNICODE=ON
  # Debian strips the bundled expat, jpeg, png, tiff and zlib from the source;
  # zlib comes from Debian's mingw-w64 build, the rest is not needed here.
  -DwxUSE_ZLIB=sys -DZLIB_LIBRARY_RELEASE="$zlib_a" -DZLIB_INCLUDE_DIR="/usr/$target/include"
  -DwxUSE_EXPAT=OFF -DwxUSE_LIBPNG=OFF -DwxUSE_LIBJPEG=OFF -DwxUSE_LIBTIFF=OFF
  -DwxUSE_LIBLZMA=OFF -DwxUSE_REGEX=builtin
  # Both want libpng.
  -DwxUSE_ARTPROVIDER_TANGO=OFF -DwxUSE_SVG=OFF
  # Nothing but base, core and adv.
  -DwxUSE_WEBVIEW=OFF -DwxUSE_MEDIACTRL=OFF -DwxUSE_OPENGL=OFF -DwxUSE_HTML=OFF
  -DwxUSE_STC=OFF -DwxUSE_RIBBON=OFF -DwxUSE_PROPGRID=OFF -DwxUSE_AUI=OFF
  -DwxUSE_RICHTEXT=OFF -DwxUSE_XRC=OFF -DwxUSE_XML=OFF -DwxUSE_SOCKETS=OFF
  # What needs the sockets or the HTML library; wx's own configuration checks
  # stop the build if these are left on.
  -DwxUSE_PROTOCOL=OFF -DwxUSE_URL=OFF -DwxUSE_FS_INET=OFF -DwxUSE_WEBREQUEST=OFF
  -DwxUSE_WXHTML_HELP=OFF
  # Windows 8.1 is the oldest system the tool runs on: a call newer than that
  # fails to compile, in the toolkit as in the tool.
  "-DCMAKE_C_FLAGS=-D_WIN32_WINNT=0x0603 -DWINVER=0x0603"
  "-DCMAKE_CXX_FLAGS=-D_WIN32_WINNT=0x0603 -DWINVER=0x0603"
)
wx_hash="$(printf '%s\n' "$target-posix" "${wx_options[@]}" | short_hash)"
wx_prefix="$cache/wxmsw-$(printf '%s' "$wx_version" | path_safe)-$wx_hash"
done_marker=".velmora-complete"

# Configures, builds and installs the CMake project in SOURCE into PREFIX with
# the toolchain and the OPTIONS, logging to $work/build.log. The marker that
# makes later runs take PREFIX as finished is written only after the install,
# with DESCRIPTION and the options; the work folder then goes.
#   build_and_install NAME SOURCE PREFIX DESCRIPTION OPTIONS...
build_and_install() {
  local name="$1" source="$2" prefix="$3" description="$4"
  shift 4
  local start=$SECONDS
  {
    cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
    cmake --build "$work/build" -j"$jobs" &&
    cmake --install "$work/build"
  } >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log" >&2; echo "$name build failed: $work/build.log" >&2; exit 1; }
  printf '%s\n%s\n' "$description" "$*" >"$prefix/$done_marker"
  say "$name built in $((SECONDS - start)) s: $prefix"
  rm -rf "$work"
}

if [ -f "$wx_prefix/$done_marker" ]; then
  say "wxWidgets $wx_version for Windows: $wx_prefix (cached)"
else
  work="$cache/work/wxmsw-$wx_hash"
  rm -rf "$work" "$wx_prefix"
  mkdir -p "$work"
  say "Fetching Debian's wxwidgets3.2 $wx_version source"
  (cd "$work" && apt-get "${apt_opts[@]}" source --download-only "wxwidgets3.2=$wx_version") >"$work/fetch.log" 2>&1 ||
    { cat "$work/fetch.log" >&2; exit 1; }
  dsc="$(ls "$work"/wxwidgets3.2_*.dsc | head -n1)"
  # apt has checked the files against the signed index; the keyring that
  # dpkg-source would check the .dsc signature with need not be installed.
  (cd "$work" && dpkg-source --no-check -x "$dsc" src) >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log" >&2; exit 1; }
  say "Building wxWidgets for Windows (log: $work/build.log); this takes a while once"
  build_and_install wxWidgets "$work/src" "$wx_prefix" "wxwidgets3.2 $wx_version" "${wx_options[@]}"
fi

# --- GoogleTest for Windows --------------------------------------------------------
gtest_version="$(dpkg-query -W -f='${Version}' googletest)"
gtest_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF)
gtest_hash="$(printf '%s\n' "$target-posix" "${gtest_options[@]}" | short_hash)"
gtest_prefix="$cache/googletest-$(printf '%s' "$gtest_version" | path_safe)-$gtest_hash"
if [ -f "$gtest_prefix/$done_marker" ]; then
  say "GoogleTest $gtest_version for Windows: $gtest_prefix (cached)"
else
  work="$cache/work/googletest-$gtest_hash"
  rm -rf "$work" "$gtest_prefix"
  mkdir -p "$work"
  say "Building GoogleTest $gtest_version for Windows (log: $work/build.log)"
  build_and_install GoogleTest /usr/src/googletest "$gtest_prefix" "googletest $gtest_version" "${gtest_options[@]}"
fi
flock -u 9
rmdir "$cache/work" 2>/dev/null || true

# --- the tool ------------------------------------------------------------------------
gtest_dir="$(dirname "$(ls -d "$gtest_prefix"/lib*/cmake/GTest/GTestConfig.cmake | head -n1)")"
say "Building the tool for Windows into $build"
cmake -S . -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" \
  -DwxWidgets_DIR="$wx_prefix/lib/cmake/wxWidgets" \
  -DGTest_DIR="$gtest_dir" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  "$@" >/dev/null
cmake --build "$build" -j"$jobs"
exe="$(cd "$build" && pwd)/velmora.exe"
say "velmora.exe: $exe"
