#!/usr/bin/env bash
# Builds the links and outline fuzzer with clang 15 (its own build directory) and runs it on seeds
# made from ../shared/corpus. Usage: run-fuzzer.sh [seconds=600] [jobs=1] [max_len=65536]. Crashes
# land in build-links-fuzz/crashes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-links-fuzz}
source "$root/scripts/lib/fuzzer.sh"
fuzz_build "$here" "$build"

# Seeds: each corpus PDF behind the PDF selector byte.
for f in "$root"/../shared/corpus/*.pdf; do
  { printf '\x00'; cat "$f"; } >"$build/seeds/$(basename "$f")"
done

fuzz_run "$build" qx_links_fuzz "${1:-600}" "${2:-1}" "${3:-65536}"
