#!/usr/bin/env bash
# Installs what the build, the tests and the program need, and only what is missing.
# Package names live in scripts/packages/*.txt (one per line, '#' starts a comment); steps that
# fetch sources live in scripts/setup.d/*.sh and are run in name order after the packages.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=lib/as-root.sh
. "$here/lib/as-root.sh"
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q -o DPkg::Lock::Timeout=900 --no-install-recommends)

wanted=$(sed -e 's/#.*//' "$here"/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

lists_present() {
  compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null || compgen -G '/var/lib/apt/lists/*_Packages.*' >/dev/null
}

if [ ${#missing[@]} -gt 0 ]; then
  need_root "installing ${missing[*]}"
  echo "setup: installing ${missing[*]}"
  if ! lists_present; then
    echo "setup: apt package lists are missing; refreshing them"
    as_root apt-get -q -o DPkg::Lock::Timeout=900 update
  fi
  if ! as_root apt-get install "${apt_opts[@]}" "${missing[@]}"; then
    echo "setup: install failed; refreshing apt's package lists and trying again"
    as_root apt-get -q -o DPkg::Lock::Timeout=900 update
    as_root apt-get install "${apt_opts[@]}" "${missing[@]}"
  fi
else
  echo "setup: every package is installed"
fi

for step in "$here"/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
