#!/usr/bin/env bash
# Downloads one Debian source package into a cache folder outside the repository, through a
# private, temporary deb-src list and private package lists: the system's apt configuration is
# left as it was, and apt checks the signed index and the checksums of the downloaded files.
# The list points at the Debian archive the machine's own apt configuration uses (its mirror,
# whatever host that is), with the suite asked for.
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
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=as-root.sh
. "$here/as-root.sh"

if compgen -G "$cache/${package}_${version}*.dsc" >/dev/null; then
  echo "setup: $package $version source already in $cache"
  exit 0
fi
need_root "fetching Debian's $package source into $cache"

# The URI of the machine's Debian archive, as apt itself reads its sources (one-line and deb822
# files alike). With package lists present, the archive whose Release file is labelled "Debian"
# (the security archive's label is "Debian-Security"); without them, the entry of the release's
# own suite (not -security or -updates) with the main component. The keyring check below refuses
# anything that is not signed by Debian.
debian_archive_uri() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  {
    apt-get indextargets --format '$(LABEL)|$(REPO_URI)' 2>/dev/null |
      awk -F'|' '$1 == "Debian" { print $2 }' || true
    apt-get indextargets --no-release-info --format '$(RELEASE)|$(COMPONENT)|$(REPO_URI)' 2>/dev/null |
      awk -F'|' -v suite="$codename" 'suite != "" && $1 == suite && $2 == "main" { print $3 }' || true
  } | awk '!/^cdrom:/ && !found { print; found = 1 }'
}
archive=$(debian_archive_uri)
if [ -z "$archive" ]; then
  echo "setup: no Debian archive is configured in apt's sources (/etc/apt/sources.list," \
       "/etc/apt/sources.list.d/); add the machine's Debian mirror there to fetch $package's source" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'as_root rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/download"
# apt downloads as its own user when it can; that user must reach the download folder.
chmod 755 "$work"
if id _apt >/dev/null 2>&1; then as_root chown _apt "$work/download"; fi
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" \
  >"$work/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -q)

echo "setup: fetching Debian's $package source package from $suite at $archive"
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
