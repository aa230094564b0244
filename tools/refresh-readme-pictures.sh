#!/usr/bin/env bash
# Takes the README's two pictures of the standalone program's real window, on a virtual X display
# with a private JACK server (the user's own display and sound server are never touched): the
# faceplate with the pad strip while a loop plays, and the slicer over that loop. A click train is
# recorded as the loop and two slices of it are sent to pads 1 and 2, so that the strip shows
# loaded pads. The pictures replace docs/pictures/faceplate.png and docs/pictures/slicer.png.
#
# usage: tools/refresh-readme-pictures.sh [standalone program]
# Needs what the window tests need (tools/install-deps.sh installs it) and a built program.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program=$(realpath "${1:-$root/build/Tapewise_artefacts/RelWithDebInfo/Standalone/Tapewise}")
pictures="$root/docs/pictures"

source "$root/tests/scripts/virtual-session.sh"
require_tools Xvfb jackd flock openbox xdotool xprop import convert compare jack_wait jack_lsp jack_connect \
  jack_disconnect jack_metro
[ -x "$program" ] || fail "no standalone program at $program (run tools/build.sh)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-readme-pictures.XXXXXX")"
stop_session_on_exit

take_jack_turn 150 || fail "a window test held the JACK lock for 150 s"
start_private_jack "tapewise-pictures-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"
home_with_jack_settings
start_window_manager 15 || fail "the window manager did not start"

start_standalone "$program"
find_window() { window=$(find_standalone_window); [ -n "$window" ]; }
wait_for 30 find_window || fail "the window did not open"
connected() { jack_lsp -c Tapewise:out_1 2>/dev/null | grep -qx "   system:playback_1"; }
wait_for 30 connected || fail "the program did not connect to the JACK server"
sleep 1

eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 800) / 2))
x0=$((X + border))
y0=$((Y + HEIGHT - 924 - border))
click_at() { xdotool mousemove --sync $((x0 + $1)) $((y0 + $2)) click 1; sleep 0.4; }
# The pointer is parked off the window, so that no control shows it hovering.
picture() { xdotool mousemove --sync 5 5; sleep 0.6; import -window root "$scratch/screen.png"; convert "$scratch/screen.png" -crop "800x924+$x0+$y0" +repage "$1"; }

# ---- a loop of clicks, and two slices of it on pads 1 and 2 ------------------------------------
click_source="tapewise-pictures-click"
jack_metro -n "$click_source" -b 120 -D 40 -f 440 -A 0.6 >"$scratch/metro.log" 2>&1 9>&- &
started+=($!)
port_exists() { jack_lsp | grep -qx "$1"; }
wait_for 10 port_exists "$click_source:120_bpm" || fail "the click source did not start"
for input in Tapewise:in_1 Tapewise:in_2; do jack_connect "$click_source:120_bpm" "$input"; done

click_at 150 632 # REC/PLAY: record
sleep 4
click_at 150 632 # REC/PLAY: play
for input in Tapewise:in_1 Tapewise:in_2; do jack_disconnect "$click_source:120_bpm" "$input"; done
sleep 1
click_at 664 632 # STOP

click_at 158 291 # SLICE
sleep 1
for key in 1 2; do
  click_at 464 480 # SEND TO PAD
  xdotool key --clearmodifiers "$key"
  sleep 1
done
click_at 568 480 # CANCEL
sleep 3          # the pads finish loading and Echo Stop has rung out

# ---- the two pictures ---------------------------------------------------------------------------
mkdir -p "$pictures"
click_at 150 632 # REC/PLAY: play
sleep 1.5
picture "$pictures/faceplate.png"

click_at 158 291 # SLICE, over the playing loop
sleep 1.5
picture "$pictures/slicer.png"

echo "refreshed $pictures/faceplate.png and $pictures/slicer.png"
