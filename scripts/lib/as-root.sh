# Sourced by the set-up scripts: runs commands as root, directly when the script already runs as
# root (a container or CI needs no sudo), through sudo otherwise.

# need_root WHAT: stops with a clear message when WHAT needs root and there is no way to get it.
need_root() {
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "setup: $1 needs root, but this runs as $(id -un) and sudo is not installed;" \
         "run scripts/setup.sh as root, or install sudo" >&2
    exit 1
  fi
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    need_root "'$*'"
    sudo "$@"
  fi
}
