#!/usr/bin/env bash
# Builds the fuzzer with clang (its own build directory; the main build's QX_MUPDF_FUZZER=ON builds
# the same project) and runs it on a seed corpus made from
# ../shared/corpus. Usage: run-fuzzer.sh [seconds=600] [jobs=1] [max_len=65536]. Crashes land in
# build-fuzz/crashes. Seeds longer than max_len are cut, which also exercises repair.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/lib/fuzzing.sh"
fuzz_build "$here" "$root/build-fuzz" "$@"

# Seeds: each corpus file behind the selector byte of its type (0x00 PDF, 0xC0.. images).
for f in "$root"/../shared/corpus/*; do
  case "$f" in
    *.pdf) selector='\x00' ;; *.png) selector='\xc0' ;; *.jpg) selector='\xc1' ;;
    *.tiff) selector='\xc3' ;; *) continue ;;
  esac
  { printf "$selector"; cat "$f"; } >"$fuzz_seeds/$(basename "$f")"
done

fuzz_run qx_mupdf_fuzz
