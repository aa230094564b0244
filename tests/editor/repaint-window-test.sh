#!/usr/bin/env bash
# The standalone program's real window repaints only what changes from frame to frame. This plays a
# loop in it (recorded through REC/PLAY on a private JACK server) and checks what a player sees
# after thousands of such partial repaints: while the loop plays, one dot on the diamond and no
# trail behind it; once it has stopped, the very window a whole repaint draws (the window is
# unmapped and mapped again, which repaints all of it).
#
# usage: repaint-window-test.sh <standalone program> <faceplate png> <artifact folder>
# Exits 77 (skipped) when the X tools or jackd are not installed.
set -euo pipefail

program=$1
faceplate=$2
artifacts=$3

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/window-test.sh"
skip_without_tools Xvfb openbox xprop xdotool import convert compare jackd

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
stop_session_on_exit
require_tools flock jack_wait jack_lsp jack_rec sox

# ---- a display, a window manager, a JACK server and the program, all of our own ----------------
take_jack_turn 150 || fail "another standalone run held the JACK lock for 150 s"
start_private_jack "tapewise-repaint-$$" || fail "the JACK server did not start"
start_virtual_display 10 || fail "Xvfb did not start"
start_window_manager 10 || fail "openbox did not start"
home_with_jack_settings
start_standalone "$program"

wait_for_standalone_window 30 || fail "the window did not open"
wait_for 30 client_running || fail "the program did not open its JACK client"

# The origin is looked up again before each shot and click, in case the window has moved.
editor_shot() { # <file>: the editor's faceplate, 800 × 800
  editor_origin
  import -window root -crop "800x800+$x0+$y0" +repage "$1"
}
click() { editor_origin; click_at "$1" "$2"; }
# Pixels of exactly this colour in the position display (620, 200, 120, 120).
display_pixels() { # <file> <colour>
  convert "$1" -crop 120x120+620+200 +repage -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:int(mean * w * h + 0.5)]' info:
}
wait_until 100 faceplate_is_shown "$faceplate" "${faceplate_points[@]}" || fail "the faceplate is not where the editor should be"

# ---- a loop plays: one dot and no trail ------------------------------------------------------------
click 150 700   # REC/PLAY: the take starts
expect_led state_led "$red" "REC/PLAY did not start a take"
sleep 1.5       # the take's length
click 150 700   # REC/PLAY: the take closes and the loop plays
expect_led state_led "$green" "REC/PLAY did not close the take into a playing loop"
sleep 4         # the dot goes round the diamond more than twice

dot_green="srgb(0,128,0)"
flash_white="srgb(255,255,255)"
for i in 1 2 3; do
  editor_shot "$artifacts/playing-$i.png"
  green=$(display_pixels "$artifacts/playing-$i.png" "$dot_green")
  white=$(display_pixels "$artifacts/playing-$i.png" "$flash_white")
  # A 16-pixel dot has about 200 pixels of its full colour; the corner marks may cover a few, and
  # a flash turns it white for a moment. A trail would leave hundreds more; no dot, far fewer.
  [ "$green" -le 230 ] || fail "the position display shows $green dot pixels: the dot leaves a trail"
  [ $((green + white)) -ge 100 ] || fail "the position display shows $green green and $white white dot pixels: no dot"
  sleep 0.3
done

# ---- stopped: the window is the one a whole repaint draws --------------------------------------
# The shot is taken once the echo has rung out, after which nothing in the window changes.
click 664 700   # STOP: the loop fades out through the echo and the engine goes idle
quiet() { peak_between 0 0.01; }
wait_for 20 quiet || fail "the loop still plays after STOP"
editor_shot "$artifacts/stopped-partial.png"

# The framework paints the mapped window from one image, so once the faceplate shows again the
# whole repaint is on the screen.
xdotool windowunmap --sync "$window"
xdotool windowmap --sync "$window"
wait_until 100 faceplate_is_shown "$faceplate" "${faceplate_points[@]}" || fail "the window did not show again after it was mapped"
editor_shot "$artifacts/stopped-whole.png"

differing=$(differing_pixels "$artifacts/stopped-partial.png" "$artifacts/stopped-whole.png")
[ "$differing" -eq 0 ] || fail "$differing pixels differ between the partly repainted window and a whole repaint"

echo "a loop played with one dot and no trail; after it stopped the partly repainted window equals a whole repaint"
