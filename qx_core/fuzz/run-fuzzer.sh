#!/usr/bin/env bash
# Builds the capture device's fuzzer with clang (its own build directory) and runs it on seeds
# made from ../shared/corpus's PDFs. Usage: run-fuzzer.sh [seconds=600] [jobs=1] [max_len=65536].
# Crashes land in build-capture-fuzz/crashes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/lib/fuzzing.sh"
fuzz_build "$here" "$root/build-capture-fuzz" "$@"

# Seeds: each corpus PDF behind a mode byte (4, Full).
for f in "$root"/../shared/corpus/*.pdf; do
  { printf '\x04'; cat "$f"; } >"$fuzz_seeds/$(basename "$f")"
done

fuzz_run qx_capture_fuzz
