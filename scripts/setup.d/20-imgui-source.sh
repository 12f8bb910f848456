#!/usr/bin/env bash
# Fetches Debian's source package of Dear ImGui (1.90.1, from trixie: its keyboard API has key
# ownership) into a cache outside the repository. The build compiles it with our own
# configuration (32-bit characters, FreeType rasteriser); see cmake/QxImGui.cmake.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$here/../lib/debian-source.sh" trixie imgui 1.90.1 "${NIMBREL_SRC_CACHE:-/var/cache/nimbrel-src}/imgui"
