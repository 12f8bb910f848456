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
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WARNINGS_AS_ERRORS=ON -DQX_REQUIRE_CORPUS=ON
         "-DQX_SANITIZE=$sanitize")
if [ -n "$sanitize" ]; then
  build=${QX_BUILD_DIR:-$root/build-sanitize}
  options+=(-DQX_BUILD_BENCH=OFF)
else
  build=${QX_BUILD_DIR:-$root/build}
fi
jobs=$(nproc)

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" -j "$jobs"

cd "$build"
bash "$root/scripts/with-test-env.sh" ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
