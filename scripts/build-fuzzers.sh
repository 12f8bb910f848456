#!/usr/bin/env bash
# Builds every libFuzzer target (link included) without running any: the PDF library's fuzzer
# (qx_mupdf/fuzz, into build-fuzz) and qx_core's links, capture and tilers fuzzers (qx_core/fuzz,
# into build-core-fuzz), each its own clang 15 project, as run-fuzzer.sh builds them. Fails when a
# target does not compile or link. QX_FUZZ_BUILD_JOBS sets the parallel jobs (all processors by
# default).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/fuzzer.sh"
fuzz_build "$root/qx_mupdf/fuzz" "${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
fuzz_build "$root/qx_core/fuzz" "${QX_CORE_FUZZ_BUILD_DIR:-$root/build-core-fuzz}"
