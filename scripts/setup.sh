#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only missing packages are installed; runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libgtk-3-dev libglib2.0-dev libgdk-pixbuf-2.0-dev gsettings-desktop-schemas
  libcairo2-dev libpixman-1-dev  # the preview compositor draws with Cairo and scales with pixman
  wx3.2-i18n  # the toolkit's own Russian texts (the file pickers' button)
  librsvg2-common  # the SVG image loader that GTK recommends and the theme-marks test tells apart
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth imagemagick fonts-dejavu-core
  dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-gi gir1.2-atspi-2.0 python3-xlib
  clang libclang-rt-14-dev
  librsvg2-bin desktop-file-utils appstream  # the icon's raster sizes; checks of the menu entry and metadata
  dpkg-dev file  # the Debian package: dependencies computed from the program's libraries
)

bash "$(dirname "${BASH_SOURCE[0]}")/install-missing.sh" "${packages[@]}"
