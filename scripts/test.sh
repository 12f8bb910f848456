#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test; arguments go to ctest (e.g.
# -L engine). Window and GPU tests run in a virtual X server on Mesa's CPU Vulkan driver
# (scripts/with-test-env.sh). A warning in the project's own code fails the build.
#
# QX_SANITIZE=address,undefined (any -fsanitize list) makes a checking build in its own tree,
# build-sanitize unless QX_BUILD_DIR says otherwise, without the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sanitize=${QX_SANITIZE:-}
# Line tables only (-g1): enough for a stack trace, a fraction of the full debug information's
# compile and link time. Sources compile in unity batches (QX_UNITY_BUILD).
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WARNINGS_AS_ERRORS=ON -DQX_REQUIRE_CORPUS=ON
         -DQX_UNITY_BUILD=ON "-DQX_SANITIZE=$sanitize")
if [ -n "$sanitize" ]; then
  build=${QX_BUILD_DIR:-$root/build-sanitize}
  # -O1 keeps the checks' reports exact and compiles in about two thirds of -O2's time.
  options+=(-DQX_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
else
  build=${QX_BUILD_DIR:-$root/build}
  options+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
jobs=$(nproc)
# The compiler cache keys on paths relative to the clone, so another clone of the same sources
# reuses what this one compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Each stage reports its wall time and the CPU time of everything it ran.
stage() {
  local name=$1 TIMEFORMAT
  shift
  TIMEFORMAT="test.sh: $name${sanitize:+ ($sanitize)}: %R s wall, %U s user, %S s sys"
  time "$@"
}

stage setup bash "$root/scripts/setup.sh"
stage configure cmake -S "$root" -B "$build" -G Ninja "${options[@]}"
stage build cmake --build "$build" -j "$jobs"

cd "$build"
stage tests bash "$root/scripts/with-test-env.sh" ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
