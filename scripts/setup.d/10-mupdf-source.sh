#!/usr/bin/env bash
# Fetches Debian's source package of the PDF library (mupdf 1.21.1, bookworm) into a cache outside
# the repository. The build unpacks it, applies Debian's patch series and then ours
# (qx_mupdf/patches); see qx_mupdf/CMakeLists.txt.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$here/../lib/debian-source.sh" bookworm mupdf 1.21.1 "${NIMBREL_SRC_CACHE:-/var/cache/nimbrel-src}/mupdf"
