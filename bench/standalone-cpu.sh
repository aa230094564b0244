#!/usr/bin/env bash
# The standalone program's CPU share with its window open, as `name value unit` lines: first with
# the window idle, then while a loop plays (recorded through the window's REC/PLAY), each over
# 10 seconds (3 with --short). The share counts the X server's work too, since every pixel the
# window repaints costs it as much as the program: `cpu_share` is the sum, `program_share` and
# `xserver_share` its parts. It runs on a private JACK server (the dummy backend, 48 kHz, 512
# frames) and a virtual display (Xvfb) of its own, so the X server serves this window alone. The
# targets are at most 1 % of one core idle and 3 % while a loop plays; the loop's share is only
# measured once the state light shows it playing.
#
# Usage: standalone-cpu.sh [--short] <standalone program> [folder for a failure's screenshot]
# Exit status 77 (skipped) when Xvfb or jackd is not installed.
set -euo pipefail

seconds=10
if [ "${1:-}" = "--short" ]; then seconds=3; shift; fi
program="$1"

source "$(dirname "${BASH_SOURCE[0]}")/../tests/scripts/window-test.sh"

# Every failure may keep a screenshot, so the folders come first.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-cpu.XXXXXX")"
artifacts="${2:-$scratch}"
mkdir -p "$artifacts"
stop_session_on_exit

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs xvfb)"
command -v jackd >/dev/null || skip "jackd is not installed (tools/install-deps.sh installs jackd2)"
require_tools flock xdotool jack_wait jack_lsp getconf import convert
[ -x "$program" ] || fail "no standalone program at $program"

# Takes turns with the standalone smoke test (and with runs from other clones).
take_jack_turn 150 || fail "another standalone run held the lock for 150 s"
start_private_jack "tapewise-cpu-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"
xserver_pid="${started[${#started[@]} - 1]}"

home_with_jack_settings
start_standalone "$program"
pid="$standalone_pid"

wait_for 30 find_standalone_window || fail "no window named Tapewise appeared"
window="$(find_standalone_window)"
wait_for 30 client_running || fail "the program did not open its JACK client"
sleep 1  # past the start-up work

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
share() { # <ticks> <seconds>
  awk -v t="$1" -v hz="$ticks_per_second" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# Prints the CPU shares of one core, in per cent, over the given seconds as `name value unit`
# lines named after $2: the program and the X server together, then each.
measure() {
  local program_before server_before program_after server_after start end seconds
  program_before="$(cpu_ticks "$pid")"; server_before="$(cpu_ticks "$xserver_pid")"; start="$(date +%s.%N)"
  sleep "$1"
  program_after="$(cpu_ticks "$pid")"; server_after="$(cpu_ticks "$xserver_pid")"; end="$(date +%s.%N)"
  seconds="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
  local program_ticks=$((program_after - program_before)) server_ticks=$((server_after - server_before))
  echo "standalone.$2.cpu_share $(share $((program_ticks + server_ticks)) "$seconds") %"
  echo "standalone.$2.program_share $(share "$program_ticks" "$seconds") %"
  echo "standalone.$2.xserver_share $(share "$server_ticks" "$seconds") %"
}

measure "$seconds" window_idle

# Record two seconds through REC/PLAY, then close the take; the state light turns red while it
# records and green once the loop plays.
editor_origin
led_is() { [ "$(state_led)" = "$1" ]; }
click_at 150 700
wait_until 50 led_is "$red" || fail "REC/PLAY did not start a take (the state light shows $(state_led))"
sleep 2
click_at 150 700
wait_until 50 led_is "$green" || fail "the loop does not play (the state light shows $(state_led))"
sleep 0.5

measure "$seconds" loop_playing
kill -0 "$pid" 2>/dev/null || fail "the program quit while it was measured"
