#!/usr/bin/env bash
# Builds the fuzz project with clang 15 (build-fuzz) and runs one of qx_core's fuzzers.
# Usage: run-fuzzer.sh links|capture|tilers [seconds=600] [jobs=1] [max_len]. The links and capture
# fuzzers start from seeds made from ../shared/corpus (max_len 65536 by default); the tilers' input
# only picks sizes, limits and sample patterns, so it starts empty (max_len 128). Crashes land in
# build-fuzz/<target>-run/crashes (qx_links_fuzz, qx_capture_fuzz, qx_tilers_fuzz); each target
# keeps its own folders, so the three can run at once.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}
target=${1:?usage: run-fuzzer.sh links|capture|tilers [seconds] [jobs] [max_len]}
source "$root/scripts/lib/fuzzer.sh"
case "$target" in
  links | capture | tilers) ;;
  *) echo "unknown fuzzer: $target (links, capture or tilers)" >&2; exit 2 ;;
esac
fuzz_build "$build"
run=$(fuzz_dirs "$build" "qx_${target}_fuzz")

case "$target" in
  links)
    # Seeds: each corpus PDF behind the PDF selector byte.
    for f in "$root"/../shared/corpus/*.pdf; do
      { printf '\x00'; cat "$f"; } >"$run/seeds/$(basename "$f")"
    done
    fuzz_run "$build" qx_links_fuzz "${2:-600}" "${3:-1}" "${4:-65536}" ;;
  capture)
    # Seeds: each corpus PDF behind a mode byte (4, Full).
    for f in "$root"/../shared/corpus/*.pdf; do
      { printf '\x04'; cat "$f"; } >"$run/seeds/$(basename "$f")"
    done
    fuzz_run "$build" qx_capture_fuzz "${2:-600}" "${3:-1}" "${4:-65536}" ;;
  tilers)
    fuzz_run "$build" qx_tilers_fuzz "${2:-600}" "${3:-1}" "${4:-128}" ;;
esac
