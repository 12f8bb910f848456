#!/usr/bin/env bash
# Runs a command (ctest, one test executable) where the window and GPU tests can run: a fresh
# virtual X server (Xvfb) with openbox, Mesa's CPU Vulkan driver (lavapipe) and none of the
# machine's own displays or GPUs, plus the sanitizers' run-time options for a QX_SANITIZE build.
# scripts/test.sh runs ctest through it; by hand, e.g.:
#   scripts/with-test-env.sh ctest --test-dir build -L gpu
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Lavapipe's ICD manifests in the Vulkan loader's system folders; the one of the machine's own
# architecture when there is one (the loader skips a manifest whose library it cannot load).
lavapipe_manifests() {
  local data_dirs dir file native=() all=()
  IFS=: read -ra data_dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  for dir in /etc/vulkan/icd.d /usr/local/etc/vulkan/icd.d "${data_dirs[@]/%//vulkan/icd.d}"; do
    for file in "$dir"/lvp_icd*.json; do
      [ -f "$file" ] || continue
      all+=("$file")
      if [ "$(basename "$file")" = "lvp_icd.$(uname -m).json" ]; then native+=("$file"); fi
    done
  done
  if [ ${#native[@]} -gt 0 ]; then all=("${native[@]}"); fi
  (IFS=:; echo "${all[*]}")
}
icds=$(lavapipe_manifests)
if [ -z "$icds" ]; then
  echo "test: Mesa's CPU Vulkan driver is missing (no lvp_icd*.json in /usr/share/vulkan/icd.d or" \
       "the loader's other folders); install mesa-vulkan-drivers (scripts/setup.sh). The GPU and" \
       "window tests cannot run without it." >&2
  exit 1
fi
# VK_ICD_FILENAMES, which every loader reads (tests that hide the GPU from a child process set
# it); VK_DRIVER_FILES would override it.
export VK_ICD_FILENAMES=$icds
unset VK_DRIVER_FILES
export LIBGL_ALWAYS_SOFTWARE=1
unset DISPLAY WAYLAND_DISPLAY

# Sanitized builds: leaks inside the system's libraries are suppressed by name (the file says
# which and why); undefined behaviour is printed with its stack.
export LSAN_OPTIONS="suppressions=$here/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# A private runtime folder, so that the display libraries find one where CI provides none.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
xvfb-run -a -s "-screen 0 1920x1080x24" bash "$here/with-window-manager.sh" "$@"
