#!/usr/bin/env bash
# Builds the fuzzer with clang (its own build directory; the main build's QX_MUPDF_FUZZER=ON builds
# the same project) and runs it on a seed corpus made from
# ../shared/corpus. Usage: run-fuzzer.sh [seconds=600] [jobs=1] [max_len=65536]. Crashes land in
# build-fuzz/crashes. Seeds longer than max_len are cut, which also exercises repair.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-600}
jobs=${2:-1}
max_len=${3:-65536}

CC=clang-15 CXX=clang++-15 cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)"

# Seeds: each corpus file behind the selector byte of its type (0x00 PDF, 0xC0.. images).
seeds="$build/seeds"
mkdir -p "$seeds" "$build/work" "$build/crashes"
for f in "$root"/../shared/corpus/*; do
  case "$f" in
    *.pdf) selector='\x00' ;; *.png) selector='\xc0' ;; *.jpg) selector='\xc1' ;;
    *.tiff) selector='\xc3' ;; *) continue ;;
  esac
  { printf "$selector"; cat "$f"; } >"$seeds/$(basename "$f")"
done

cd "$build"
exec ./qx_mupdf_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len="$max_len" \
  -jobs="$jobs" -workers="$jobs" -artifact_prefix="$build/crashes/" -print_final_stats=1 \
  work seeds
