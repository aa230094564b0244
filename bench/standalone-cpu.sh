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

source "$(dirname "${BASH_SOURCE[0]}")/../tests/scripts/virtual-session.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs xvfb)"
command -v jackd >/dev/null || skip "jackd is not installed (tools/install-deps.sh installs jackd2)"
require_tools flock xdotool jack_wait jack_lsp getconf
[ -x "$program" ] || fail "no standalone program at $program"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-cpu.XXXXXX")"
stop_session_on_exit

# Takes turns with the standalone smoke test (and with runs from other clones).
take_jack_turn 150 || fail "another standalone run held the lock for 150 s"
start_private_jack "tapewise-cpu-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"

home_with_jack_settings
start_standalone "$program"
pid="$standalone_pid"

wait_for 30 find_standalone_window || fail "no window named Tapewise appeared"
window="$(find_standalone_window)"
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
