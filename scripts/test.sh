#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Window and GPU tests run in a
# virtual X server (Xvfb) on Mesa's CPU Vulkan driver.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QX_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

# The tests see no real display or GPU of the machine: a fresh Xvfb and the CPU driver only.
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export LIBGL_ALWAYS_SOFTWARE=1
unset DISPLAY WAYLAND_DISPLAY
# A private runtime folder, so that the display libraries find one where CI provides none.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  bash "$root/scripts/with-window-manager.sh" \
  ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
