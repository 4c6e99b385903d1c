#!/usr/bin/env bash
# Builds the export-format fuzz target with libFuzzer and the address and
# undefined-behaviour sanitizers, then runs it for SECONDS (default 60).
# Usage: tests/fuzz/run.sh [SECONDS] [extra libFuzzer arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
shift || true

out="${VELMORA_FUZZ_DIR:-/tmp/velmora-fuzz}"
mkdir -p "$out/corpus" "$out/artifacts"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$repo" "$here/regfile_fuzz.cpp" "$repo/platform/linux/RegFile.cpp" -o "$out/regfile_fuzz"

# New inputs go to the scratch corpus; the seeds in the repository stay as they are.
"$out/regfile_fuzz" "$out/corpus" "$here/corpus" \
  -max_total_time="$seconds" -max_len=4096 -dict="$here/regfile.dict" \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$@"
