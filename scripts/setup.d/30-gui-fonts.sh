#!/usr/bin/env bash
# Fetches the two fonts the program embeds that Debian does not package: the Phosphor icon font
# and the monochrome Noto Emoji, from their npm packages, pinned by version and checked against
# the registry's sha512. They go into a cache outside the repository, where the build reads them
# (qx_res/cmake/embedded_font_list.cmake). The other embedded faces are Debian's font packages.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../lib/as-root.sh
. "$here/../lib/as-root.sh"

cache="${NIMBREL_SRC_CACHE:-/var/cache/nimbrel-src}/fonts"

# package@version, sha512 (base64, as the registry states it), file in the package, name here
packages=(
  "@phosphor-icons/web@2.1.2|rPAR9o/bEcp4Cw4DEeZHXf+nlGCMNGkNDRizYHM47NLxz9vvEHp/Tt6FMK1NcWadzw/pFDPnRBGi/ofRya958A==|package/src/regular/Phosphor.ttf|Phosphor.ttf"
  "@expo-google-fonts/noto-emoji@0.4.7|Gs7URwtKmCzzdGUTYbG8MIohyaQPgGxIaQG5hvyEAaQiEGJpQy6gyP3NDICE0EJkOJFoe1JFD3Hf1L4a3qe4KA==|package/400Regular/NotoEmoji_400Regular.ttf|NotoEmoji_400Regular.ttf"
)

missing=0
for entry in "${packages[@]}"; do
  IFS='|' read -r _ _ _ name <<<"$entry"
  [ -s "$cache/$name" ] || missing=1
done
if [ "$missing" = 0 ]; then
  echo "setup: embedded fonts present in $cache"
  exit 0
fi

# A nodejs that brings its own npm conflicts with Debian's npm package, so Debian's is installed
# only when no npm command exists.
if ! command -v npm >/dev/null; then
  need_root "installing npm"
  as_root apt-get install -y -q -o DPkg::Lock::Timeout=900 --no-install-recommends npm
fi

as_root mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "${packages[@]}"; do
  IFS='|' read -r package sha file name <<<"$entry"
  [ -s "$cache/$name" ] && continue
  (cd "$work" && npm pack --silent --pack-destination "$work" "$package" >/dev/null)
  tarball=$(ls "$work"/*.tgz)
  actual=$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)
  if [ "$actual" != "$sha" ]; then
    echo "setup: $package does not match its pinned sha512 (got $actual)" >&2
    exit 1
  fi
  tar -xzf "$tarball" -C "$work" "$file"
  as_root install -m 0644 "$work/$file" "$cache/$name"
  rm -rf "$work/package" "$tarball"
  echo "setup: $name from $package"
done
