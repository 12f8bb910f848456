#!/usr/bin/env bash
# Downloads one Debian source package into a cache folder outside the repository, through a
# private, temporary deb-src list and private package lists: the system's apt configuration is
# left as it was, and apt checks the signed index and the checksums of the downloaded files.
#
#   bash scripts/lib/debian-source.sh SUITE PACKAGE VERSION CACHE_DIR
#
# VERSION is the upstream version the build expects (e.g. 1.90.1); the step fails when the suite
# serves another one. Idempotent: nothing is fetched when CACHE_DIR already holds that version.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 SUITE PACKAGE VERSION CACHE_DIR" >&2
  exit 2
fi
suite=$1 package=$2 version=$3 cache=$4

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if compgen -G "$cache/${package}_${version}*.dsc" >/dev/null; then
  echo "setup: $package $version source already in $cache"
  exit 0
fi

work=$(mktemp -d)
trap 'as_root rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/download"
# apt downloads as its own user when it can; that user must reach the download folder.
chmod 755 "$work"
if id _apt >/dev/null 2>&1; then as_root chown _apt "$work/download"; fi
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  >"$work/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -q)

echo "setup: fetching Debian's $package source package from $suite"
as_root apt-get "${apt_private[@]}" update
# --download-only: the build unpacks the files itself.
(cd "$work/download" && as_root apt-get "${apt_private[@]}" source --download-only "$package")
if ! compgen -G "$work/download/${package}_${version}*.dsc" >/dev/null; then
  echo "setup: Debian's $package source in $suite is not version $version, which the build expects" >&2
  ls "$work/download" >&2
  exit 1
fi
as_root mkdir -p "$cache"
as_root cp "$work/download/${package}_"* "$cache"/
as_root chmod a+rX "$cache" "$cache"/*
echo "setup: $package source cached in $cache"
