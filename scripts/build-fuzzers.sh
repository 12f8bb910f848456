#!/usr/bin/env bash
# Builds every libFuzzer target (link included) without running any: the fuzz project (fuzz/) with
# clang 15 into build-fuzz (QX_FUZZ_BUILD_DIR), as the run-fuzzer.sh scripts build it: the PDF
# library's fuzzer (qx_mupdf/fuzz), qx_core's links, capture, tilers and mesh-runs fuzzers
# (qx_core/fuzz) and the tessellator's stroke and solid-sweep fuzzers (qx_tess/fuzz), over one
# instrumented build of the PDF library. Fails when a target does not compile or link.
# QX_FUZZ_BUILD_JOBS sets the parallel jobs (all processors by default).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/fuzzer.sh"
fuzz_build "${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
