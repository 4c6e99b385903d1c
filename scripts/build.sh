#!/usr/bin/env bash
# Configures and builds into build/ (or $VELMORA_BUILD_DIR) with extra CMake
# arguments: every target, or only those named in $VELMORA_BUILD_TARGETS
# (separated by spaces).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELMORA_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
targets=()
for target in ${VELMORA_BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build" -j"$(nproc)" ${targets[@]+"${targets[@]}"}
