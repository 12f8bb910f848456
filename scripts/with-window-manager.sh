#!/usr/bin/env bash
# Runs a command on the current X display with openbox managing its windows, then stops openbox.
set -uo pipefail
wm_pid=
if command -v openbox >/dev/null 2>&1 && [ -n "${DISPLAY:-}" ]; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
fi
"$@"
status=$?
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
exit $status
