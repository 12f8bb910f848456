#!/usr/bin/env bash
# Builds the mesh-cutting fuzzer with clang in its own build directory and runs it from an empty
# corpus. Usage: run-fuzzer.sh [seconds=600] [jobs=1]. Crashes land in build-fuzz-mesh-runs/crashes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz-mesh-runs}
seconds=${1:-600}
jobs=${2:-1}

CXX=clang++-15 cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j 3

mkdir -p "$build/work" "$build/crashes"
cd "$build"
exec ./qx_mesh_runs_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=4096 \
  -jobs="$jobs" -workers="$jobs" -artifact_prefix="$build/crashes/" -print_final_stats=1 work
