#!/usr/bin/env bash
# Fetches Debian's source package of the PDF library (mupdf) into a cache outside the repository.
# apt downloads it through a private, temporary deb-src list and private package lists, so the
# system's apt configuration is left as it was; apt checks the signed index and the checksums of
# the downloaded files. The build unpacks the cached files and applies the patch series.
# Idempotent: nothing is fetched when the cache already holds a source package.
set -euo pipefail

cache=${NIMBREL_SRC_CACHE:-/var/cache/nimbrel-src}/mupdf
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if compgen -G "$cache/mupdf_1.21.1*.dsc" >/dev/null; then
  echo "setup: mupdf source already in $cache"
  exit 0
fi

work=$(mktemp -d)
trap 'as_root rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/download"
chmod 755 "$work"
# apt downloads as its unprivileged user where it can write.
if id _apt >/dev/null 2>&1; then
  as_root chown _apt "$work/lists/partial" "$work/download"
fi
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >"$work/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -q)

echo "setup: fetching Debian's mupdf source package"
as_root apt-get "${apt_private[@]}" update
# --download-only: the build unpacks and patches the files itself.
(cd "$work/download" && as_root apt-get "${apt_private[@]}" source --download-only mupdf)
dsc=$(compgen -G "$work/download/mupdf_1.21.1*.dsc" || true)
if [ -z "$dsc" ]; then
  echo "setup: Debian's mupdf source is not version 1.21.1; the patches in qx_mupdf/patches expect it" >&2
  ls "$work/download" >&2
  exit 1
fi
as_root mkdir -p "$cache"
as_root cp "$work"/download/mupdf_* "$cache"/
as_root chmod a+rX "$cache" "$cache"/*
echo "setup: mupdf source cached in $cache"
