#!/usr/bin/env bash
# Builds the fuzz project with clang (build-fuzz; the main build's QX_MUPDF_FUZZER=ON builds the
# same project) and runs the PDF library's fuzzer on a seed corpus made from ../shared/corpus.
# Usage: run-fuzzer.sh [seconds=600] [jobs=1] [max_len=65536]. Crashes land in
# build-fuzz/qx_mupdf_fuzz-run/crashes. Seeds longer than max_len are cut, which also exercises
# repair.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}
source "$root/scripts/lib/fuzzer.sh"
fuzz_build "$build"
run=$(fuzz_dirs "$build" qx_mupdf_fuzz)

# Seeds: each corpus file behind the selector byte of its type (0x00 PDF, 0xC0.. images).
for f in "$root"/../shared/corpus/*; do
  case "$f" in
    *.pdf) selector='\x00' ;; *.png) selector='\xc0' ;; *.jpg) selector='\xc1' ;;
    *.tiff) selector='\xc3' ;; *) continue ;;
  esac
  { printf "$selector"; cat "$f"; } >"$run/seeds/$(basename "$f")"
done

fuzz_run "$build" qx_mupdf_fuzz "${1:-600}" "${2:-1}" "${3:-65536}"
