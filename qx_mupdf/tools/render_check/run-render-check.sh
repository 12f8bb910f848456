#!/usr/bin/env bash
# Renders every page of ../shared/corpus with the library built with and without the program's
# patches and fails unless every pixmap is byte-identical (MD5 of the samples). Run by hand.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${QX_RENDER_CHECK_BUILD_DIR:-$root/build-render-check}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-3}"

corpus=("$root"/../shared/corpus/*.{pdf,png,jpg,tiff})
"$build/render_pages_patched" "${corpus[@]}" >"$build/patched.txt"
"$build/render_pages_unpatched" "${corpus[@]}" >"$build/unpatched.txt"
pages=$(wc -l <"$build/patched.txt")
if diff -u "$build/unpatched.txt" "$build/patched.txt"; then
  echo "render check: $pages pages byte-identical with and without the patches"
else
  echo "render check: the patches change rendering (diff above)" >&2
  exit 1
fi
