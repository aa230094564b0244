#!/usr/bin/env bash
# The standalone program's CPU share with its window open, as `name value unit` lines: first with
# the window idle, then while a loop plays (recorded through the window's REC/PLAY), each over
# 10 seconds (3 with --short). It runs on a private JACK server (the dummy backend, 48 kHz, 512
# frames) and a virtual display (Xvfb). The target is at most 5 % of one core while a loop plays.
#
# Usage: standalone-cpu.sh [--short] <standalone program>
# Exit status 77 (skipped) when Xvfb or jackd is not installed.
set -euo pipefail

seconds=10
if [ "${1:-}" = "--short" ]; then seconds=3; shift; fi
program="$1"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; show_logs >&2; exit 1; }

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs xvfb)"
command -v jackd >/dev/null || skip "jackd is not installed (tools/install-deps.sh installs jackd2)"
for tool in flock xdotool jack_wait jack_lsp getconf; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run tools/install-deps.sh"
done
[ -x "$program" ] || fail "no standalone program at $program"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-cpu.XXXXXX")"
started=()

stop_started() {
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
cleanup() { stop_started; rm -rf "$scratch"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

show_logs() {
  local log
  for log in "$scratch"/*.log; do
    [ -s "$log" ] || continue
    echo "---- $(basename "$log")"
    tail -n 20 "$log"
  done
}

wait_for() {
  local limit="$1"; shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# JACK clients of one name on two servers can take each other's socket, so this takes turns with
# the standalone smoke test (and with runs from other clones) under the same lock.
exec 9>"${TMPDIR:-/tmp}/tapewise-standalone-smoke.lock"
flock -w 150 9 || fail "another standalone run held the lock for 150 s"

export JACK_DEFAULT_SERVER="tapewise-cpu-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 9>&- &
started+=($!)
jack_wait -w -t 15 >/dev/null 2>&1 || fail "the JACK server did not start"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 9>&- &
started+=($!)
wait_for 15 test -s "$scratch/display" || fail "Xvfb did not report a display"
export DISPLAY=":$(head -n 1 "$scratch/display")"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
cat >"$XDG_CONFIG_HOME/Tapewise.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

"$program" >"$scratch/tapewise.log" 2>&1 9>&- &
pid=$!
started+=("$pid")

find_window() { xdotool search --onlyvisible --name '^Tapewise$' | head -n 1; }
wait_for 30 find_window || fail "no window named Tapewise appeared"
window="$(find_window)"
client_running() { jack_lsp | grep -q '^Tapewise:out_1$'; }
wait_for 30 client_running || fail "the program did not open its JACK client"
sleep 1  # past the start-up work

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

# Prints the CPU share of one core, in per cent, over the given seconds.
measure() {
  local before after start end
  before="$(cpu_ticks)"; start="$(date +%s.%N)"
  sleep "$1"
  after="$(cpu_ticks)"; end="$(date +%s.%N)"
  awk -v t="$((after - before))" -v hz="$ticks_per_second" -v a="$start" -v b="$end" \
    'BEGIN { printf "%.2f", 100 * t / hz / (b - a) }'
}

echo "standalone.window_idle.cpu_share $(measure "$seconds") %"

# REC/PLAY lies at (60, 532, 181, 201) in the window: record two seconds, then close the take.
click_rec_play() { xdotool mousemove --window "$window" 150 630 click 1; }
click_rec_play
sleep 2
click_rec_play
sleep 0.5

echo "standalone.loop_playing.cpu_share $(measure "$seconds") %"
kill -0 "$pid" 2>/dev/null || fail "the program quit while it was measured"
