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

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-session.sh"
log_lines=30

skip_without_tools Xvfb jackd
require_tools flock openbox xdotool xprop jack_wait jack_lsp jack_connect jack_metro jack_rec import sox
[ -x "$program" ] || fail "no standalone program at $program"

mkdir -p "$artefacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-smoke.XXXXXX")"
stop_session_on_exit

take_jack_turn 150 || fail "another standalone smoke test held the lock for 150 s"

# ---- a private JACK server and an X display of our own, with a window manager ----------------
start_private_jack "tapewise-smoke-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"

# The program is told to use JACK through the framework's own settings file.
home_with_jack_settings
settings="$XDG_CONFIG_HOME/Tapewise.settings"
start_window_manager 15 || fail "the window manager did not start"

# ---- the program ------------------------------------------------------------------------------
start_standalone "$program"
program_pid="$standalone_pid"

wait_for_standalone_window 30 || fail "no window named Tapewise appeared"
echo "window $window shows"

# The JACK client is named after the product and its ports are connected to the device.
wait_for 30 connected Tapewise:out_1 system:playback_1 || fail "no JACK client Tapewise connected to system:playback_1"
connected Tapewise:out_2 system:playback_2 || fail "Tapewise:out_2 is not connected to system:playback_2"
connected Tapewise:in_1 system:capture_1 || fail "Tapewise:in_1 is not connected to system:capture_1"
# The framework opens libjack at run time rather than linking it.
grep -q 'libjack\.so' "/proc/$program_pid/maps" || fail "the program has not loaded libjack"
echo "JACK client Tapewise: $(jack_lsp | grep -c '^Tapewise:') ports, connected to the device"

# ---- audio through the program ----------------------------------------------------------------
click="tapewise-smoke-click"
start_click_source "$click" 300 20 440 0.5
peak="$(output_peak)" || fail "recording the program's output failed"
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
