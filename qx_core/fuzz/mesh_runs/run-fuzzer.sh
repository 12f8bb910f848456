#!/usr/bin/env bash
# Builds the fuzz project with clang 15 (build-fuzz) and runs the mesh-cutting fuzzer from an
# empty corpus. Usage: run-fuzzer.sh [seconds=600] [jobs=1]. Crashes land in
# build-fuzz/qx_mesh_runs_fuzz-run/crashes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}
source "$root/scripts/lib/fuzzer.sh"
fuzz_build "$build"
fuzz_dirs "$build" qx_mesh_runs_fuzz >/dev/null
fuzz_run "$build" qx_mesh_runs_fuzz "${1:-600}" "${2:-1}" 4096
