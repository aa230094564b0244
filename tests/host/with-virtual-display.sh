#!/usr/bin/env bash
# Runs a program on an X display of its own (Xvfb) with a small window manager, as a desktop
# offers it to a host's windows (the framework's windows rely on the atoms a window manager
# declares); the display ends with the program, whose exit status this script passes on.
# Exit status 77 (skipped) when Xvfb is not installed.
#
# Usage: with-virtual-display.sh <program> [arguments...]
set -euo pipefail

command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed (tools/install-deps.sh installs xvfb)"; exit 77; }
for tool in openbox xprop; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing; run tools/install-deps.sh"; exit 1; }
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-display.XXXXXX")"
started=()

stop_started() {
  # Newest first: the window manager leaves before its display.
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid="${started[i]}"
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  started=()
}
cleanup() {
  stop_started
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAILED: $*"
  for log in "$scratch"/*.log; do [ -s "$log" ] && { echo "---- $(basename "$log")"; tail -n 20 "$log"; }; done
  exit 1
}

# Polls a condition that only another process can make true; gives up after $1 seconds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
started+=($!)
wait_for 15 test -s "$scratch/display" || fail "Xvfb reported no display within 15 s"
export DISPLAY=":$(head -n 1 "$scratch/display")"

# The window manager keeps its settings in a private home, away from the user's.
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
started+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 15 wm_running || fail "the window manager did not start"

status=0
"$@" || status=$?
exit "$status"
