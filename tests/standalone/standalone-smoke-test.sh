#!/usr/bin/env bash
# Starts the standalone program the way a Linux musician runs it: on a JACK server (the dummy
# backend, paced like a sound card) with a window on an X display (Xvfb, with a small window
# manager). Checks that the window shows, that audio flows from a JACK source through the program
# (which proves the device callback runs with a prepared processor: the framework's player outputs
# silence until then), keeps a screenshot, quits through the window manager and checks the exit
# status and the settings file.
#
# Usage: standalone-smoke-test.sh <standalone program> <artefact folder>
# Exit status 77 (skipped) when Xvfb or jackd is not installed.
set -euo pipefail

program="$1"
artefacts="$2"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; show_logs >&2; exit 1; }

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs xvfb)"
command -v jackd >/dev/null || skip "jackd is not installed (tools/install-deps.sh installs jackd2)"
for tool in flock openbox xdotool xprop jack_wait jack_lsp jack_connect jack_metro jack_rec import sox; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run tools/install-deps.sh"
done
[ -x "$program" ] || fail "no standalone program at $program"

mkdir -p "$artefacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-smoke.XXXXXX")"
started=()

stop_started() {
  # Newest first, so that clients leave before their servers.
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

show_logs() {
  local log
  for log in "$scratch"/*.log; do
    [ -s "$log" ] || continue
    echo "---- $(basename "$log")"
    tail -n 30 "$log"
  done
}

forget() {
  local kept=() pid
  for pid in "${started[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  started=("${kept[@]}")
}

# A child that has exited stays a zombie until it is waited for, and kill -0 still reaches it.
has_exited() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 0
  [[ "$state" == Z* ]]
}

# Polls a condition that only another process can make true; gives up after $1 seconds.
wait_for() {
  local seconds="$1"; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# JACK clients bind their sockets under a name that leaves out the server's name, so two clients
# of the same name that open at the same moment on two servers can take each other's socket. Runs
# from other clones on this machine therefore take turns. The processes started below do not
# inherit the lock, so that it ends with this script.
exec 9>"${TMPDIR:-/tmp}/tapewise-standalone-smoke.lock"
flock -w 150 9 || fail "another standalone smoke test held the lock for 150 s"

# ---- a private JACK server, so that a user's own server is never touched ---------------------
export JACK_DEFAULT_SERVER="tapewise-smoke-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 9>&- &
started+=($!)
jack_wait -w -t 15 >/dev/null 2>&1 || fail "the JACK server did not start"

# ---- an X display of our own, with a window manager ------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 9>&- &
started+=($!)
wait_for 15 test -s "$scratch/display" || fail "Xvfb did not report a display"
export DISPLAY=":$(head -n 1 "$scratch/display")"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
openbox --sm-disable >"$scratch/openbox.log" 2>&1 9>&- &
started+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 15 wm_running || fail "the window manager did not start"

# ---- the program, told to use JACK through the framework's own settings file -----------------
settings="$XDG_CONFIG_HOME/Tapewise.settings"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

"$program" >"$scratch/tapewise.log" 2>&1 9>&- &
program_pid=$!
started+=("$program_pid")

find_window() { xdotool search --onlyvisible --name '^Tapewise$' | head -n 1; }
wait_for 30 find_window || fail "no window named Tapewise appeared"
window="$(find_window)"
echo "window $window shows"

# The JACK client is named after the product and its ports are connected to the device.
connected() { jack_lsp -c "$1" | grep -qx "   $2"; }
wait_for 30 connected Tapewise:out_1 system:playback_1 || fail "no JACK client Tapewise connected to system:playback_1"
connected Tapewise:out_2 system:playback_2 || fail "Tapewise:out_2 is not connected to system:playback_2"
connected Tapewise:in_1 system:capture_1 || fail "Tapewise:in_1 is not connected to system:capture_1"
# The framework opens libjack at run time rather than linking it.
grep -q 'libjack\.so' "/proc/$program_pid/maps" || fail "the program has not loaded libjack"
echo "JACK client Tapewise: $(jack_lsp | grep -c '^Tapewise:') ports, connected to the device"

# ---- audio through the program ----------------------------------------------------------------
click="tapewise-smoke-click"
jack_metro -n "$click" -b 300 -D 20 -f 440 -A 0.5 >"$scratch/metro.log" 2>&1 9>&- &
started+=($!)
port_exists() { jack_lsp | grep -qx "$1"; }
wait_for 10 port_exists "$click:300_bpm" || fail "the click source did not start"
for input in Tapewise:in_1 Tapewise:in_2; do
  jack_connect "$click:300_bpm" "$input" || fail "could not connect the click source to $input"
done

recording="$scratch/through-tapewise.wav"
timeout 30 jack_rec -f "$recording" -d 1 Tapewise:out_1 Tapewise:out_2 >"$scratch/rec.log" 2>&1 \
  || fail "recording the program's output failed"
peak="$(sox "$recording" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')"
echo "peak of one second of output: $peak"
awk -v p="${peak:-0}" 'BEGIN { exit !(p > 0.1) }' || fail "the click did not come out of the program (peak ${peak:-none})"

screenshot="$artefacts/standalone-window.png"
import -window root "$screenshot" || fail "the screenshot failed"
echo "screenshot: $screenshot"

# ---- quit as a user does: close the window ---------------------------------------------------
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
wait_for 15 has_exited "$program_pid" || fail "the program did not quit after its window was closed"
status=0
wait "$program_pid" || status=$?
forget "$program_pid"
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "the program quit with status 0"

# The framework's wrapper rewrote the settings file named after the product, keeping JACK.
grep -q 'name="windowX"' "$settings" || fail "the program did not write $settings"
grep -q 'deviceType="JACK"' "$settings" || fail "$settings no longer chooses JACK"
others="$(find "$XDG_CONFIG_HOME" -maxdepth 1 -name '*.settings' ! -name Tapewise.settings)"
[ -z "$others" ] || fail "unexpected settings files: $others"
echo "settings file: $(basename "$settings")"
echo "PASSED"
