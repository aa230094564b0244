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

for tool in Xvfb openbox xprop xdotool import convert compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-session.sh"
stop_session_on_exit

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null || true
  exit 1
}

wait_until() { # <tries of 100 ms> <command...>
  local tries=$1; shift
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# ---- a display, a window manager and the program, all of our own ------------------------------
start_virtual_display 10 || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
start_window_manager 10 || fail "openbox did not start: $(cat "$scratch/openbox.log")"

# A scratch home keeps the program's settings file out of the user's; a JACK server name of our
# own keeps it off any JACK server another test has started, so no audio runs.
mkdir -p "$scratch/home"
HOME="$scratch/home" JACK_DEFAULT_SERVER="tapewise-window-test-$$" JACK_NO_START_SERVER=1 \
  "$program" >"$artifacts/standalone.log" 2>&1 &
started+=($!)

find_window() { window=$(xdotool search --name '^Tapewise$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until 300 find_window || fail "the window did not open"

shot="$scratch/screen.png"
screenshot() { import -window root "$shot"; }
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
screen_pixel() { pixel "$shot" $((x0 + $1)) $((y0 + $2)); }

# The editor fills the bottom of the window above an equal border; the title bar and the
# notification bar sit above it. The window may still be mapping, so look again until the
# faceplate shows where the editor should be.
faceplate_is_shown() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local border=$(((WIDTH - 800) / 2))
  x0=$((X + border))
  y0=$((Y + HEIGHT - 924 - border))
  screenshot
  for point in "400 352" "32 32" "20 400" "700 775" "150 700"; do
    set -- $point
    [ "$(screen_pixel "$1" "$2")" = "$(pixel "$faceplate" "$1" "$2")" ] || return 1
  done
}
wait_until 100 faceplate_is_shown || fail "the faceplate is not where the editor should be (origin $x0,$y0)"
cp "$shot" "$artifacts/window.png"
xprop -id "$window" _NET_WM_ICON | grep -q 'CARDINAL' || fail "the window carries no program icon"

# ---- the status display ------------------------------------------------------------------------
status_crop() { screenshot; convert "$shot" -crop "284x90+$((x0 + 256))+$((y0 + 211))" +repage "$1"; }
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
lit_fraction() { convert "$1" -channel G -separate -threshold 50% -format '%[fx:mean]' info:; }

status_crop "$scratch/status-0.png"
awk -v f="$(lit_fraction "$scratch/status-0.png")" 'BEGIN { exit !(f > 0.05) }' || fail "the status display shows no text"

step=0
changed_since() { status_crop "$scratch/status-$((step + 1)).png"; [ "$(differing_pixels "$scratch/status-$step.png" "$scratch/status-$((step + 1)).png")" -gt 100 ]; }
click_and_expect_change() { # <what> <x> <y>
  xdotool mousemove --sync $((x0 + $2)) $((y0 + $3)) click 1
  wait_until 50 changed_since || fail "clicking $1 did not change the status display"
  step=$((step + 1))
  cp "$scratch/status-$step.png" "$artifacts/status-$step-after-$1.png"
}

state_led() { screenshot; screen_pixel 161 641; }
clear_led() { screenshot; screen_pixel 642 456; }
red="srgb(255,0,0)"
green="srgb(0,128,0)"

click_and_expect_change REC-PLAY 150 700
[ "$(state_led)" = "$red" ] || fail "the state light is not red while recording: $(state_led)"

click_and_expect_change REC-PLAY 150 700   # closes the take: PLAY
click_and_expect_change STOP 664 700

# A right press dragged across REC/PLAY asks for learning and must not click it. UNDO is clicked
# after it, so once UNDO's word shows, the right press has certainly been handled.
xdotool mousemove --sync $((x0 + 150)) $((y0 + 700)) mousedown 3
xdotool mousemove --sync $((x0 + 154)) $((y0 + 703))
xdotool mouseup 3
click_and_expect_change UNDO 326 700

led=$(state_led)
[ "$led" != "$red" ] && [ "$led" != "$green" ] || fail "a right press on REC/PLAY clicked it (state light $led)"

screenshot
cp "$shot" "$artifacts/window-after-clicks.png"
echo "window at $x0,$y0; status display changed on REC/PLAY, REC/PLAY, STOP and UNDO; CLEAR light $(clear_led)"
