#!/usr/bin/env bash
# Opens the standalone program's real window on a virtual X server, saves a screenshot, and clicks
# REC/PLAY, STOP and UNDO with the real pointer: each click must change the status display, a
# right press dragged over a transport button must not click it, and the lights must follow.
#
# usage: standalone-window-test.sh <standalone program> <faceplate png> <artifact folder>
# Exits 77 (skipped) when the X tools are not installed.
set -euo pipefail

program=$1
faceplate=$2
artifacts=$3

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/window-test.sh"
skip_without_tools Xvfb openbox xprop xdotool import convert compare

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
stop_session_on_exit

# ---- a display, a window manager and the program, all of our own ------------------------------
start_virtual_display 10 || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
start_window_manager 10 || fail "openbox did not start: $(cat "$scratch/openbox.log")"

# A scratch home keeps the program's settings file out of the user's; a JACK server name of our
# own keeps it off any JACK server another test has started, so no audio runs.
mkdir -p "$scratch/home"
HOME="$scratch/home" JACK_DEFAULT_SERVER="tapewise-window-test-$$" JACK_NO_START_SERVER=1 \
  "$program" >"$artifacts/standalone.log" 2>&1 &
started+=($!)

wait_for_standalone_window 30 || fail "the window did not open"

wait_until 100 faceplate_is_shown "$faceplate" "${faceplate_points[@]}" "150 700" || fail "the faceplate is not where the editor should be (origin $x0,$y0)"
cp "$shot" "$artifacts/window.png"
xprop -id "$window" _NET_WM_ICON | grep -q 'CARDINAL' || fail "the window carries no program icon"

# ---- the status display ------------------------------------------------------------------------
begin_status_steps
awk -v f="$(lit_fraction "$scratch/status-0.png")" 'BEGIN { exit !(f > 0.05) }' || fail "the status display shows no text"

click_and_expect_change() { # <what> <x> <y>
  click_at "$2" "$3"
  expect_status_change "$((step + 1))-after-$1" "clicking $1"
}

click_and_expect_change REC-PLAY 150 700
[ "$(state_led)" = "$red" ] || fail "the state light is not red while recording: $(state_led)"

click_and_expect_change REC-PLAY 150 700   # closes the take: PLAY
click_and_expect_change STOP 664 700

# A right press dragged across REC/PLAY asks for learning and must not click it. UNDO is clicked
# after it, so once UNDO's word shows, the right press has certainly been handled.
xdotool mousemove --sync $(at 150 700) mousedown 3
xdotool mousemove --sync $(at 154 703)
xdotool mouseup 3
click_and_expect_change UNDO 326 700

led=$(state_led)
[ "$led" != "$red" ] && [ "$led" != "$green" ] || fail "a right press on REC/PLAY clicked it (state light $led)"

screenshot
cp "$shot" "$artifacts/window-after-clicks.png"
echo "window at $x0,$y0; status display changed on REC/PLAY, REC/PLAY, STOP and UNDO; CLEAR light $(clear_led)"
