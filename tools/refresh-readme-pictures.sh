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

faceplate="$root/resources/LooperKestovan.png"
# A failure keeps what the screen showed here.
artifacts="$root/build/readme-pictures"

source "$root/tests/scripts/window-test.sh"
require_tools Xvfb jackd flock openbox xdotool xprop import convert compare jack_wait jack_lsp jack_connect \
  jack_disconnect jack_metro jack_rec sox
[ -x "$program" ] || fail "no standalone program at $program (run tools/build.sh)"

mkdir -p "$artifacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-readme-pictures.XXXXXX")"
stop_session_on_exit

take_jack_turn 150 || fail "a window test held the JACK lock for 150 s"
start_private_jack "tapewise-pictures-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"
home_with_jack_settings
start_window_manager 15 || fail "the window manager did not start"

start_standalone "$program"
wait_for_standalone_window 30 || fail "the window did not open"
wait_for 30 connected Tapewise:out_1 system:playback_1 || fail "the program did not connect to the JACK server"
wait_until 100 faceplate_is_shown "$faceplate" "${faceplate_points[@]}" || fail "the faceplate is not where the editor should be"

# Slight changes of shade in the crops below do not count as a change.
pixel_fuzz=8%
# Echo Stop lets a stopped loop ring out for a while.
quiet() { peak_between 0 0.01; }

# The pointer is parked off the window, so that no control shows it hovering; the framework
# repaints a control the pointer left on its next frame, which no picture shows a sign of.
picture() {
  xdotool mousemove --sync 5 5
  sleep 0.6
  screenshot
  crop 0 0 "$editor_width" "$editor_height" "$1"
}

# ---- a loop of clicks, and two slices of it on pads 1 and 2 ------------------------------------
click_source="tapewise-pictures-click"
start_click_source "$click_source" 120 40 440 0.6

click_at 150 632 # REC/PLAY: record
expect_led state_led "$red" "REC/PLAY did not start a take"
sleep 4          # the take's length
click_at 150 632 # REC/PLAY: play
expect_led state_led "$green" "REC/PLAY did not close the take"
disconnect_click_source "$click_source:120_bpm"
click_at 664 632 # STOP
wait_for 20 quiet || fail "the loop still plays after STOP"

panel_crop "$scratch/faceplate-under-panel.png"
screenshot
for pad in 0 1; do pad_crop "$pad" "$scratch/pad$pad-empty.png"; done
click_at 158 291 # SLICE
wait_for 10 panel_changed_from "$scratch/faceplate-under-panel.png" || fail "SLICE opened no slicer"
faceplate_bottom_crop "$scratch/faceplate-bottom.png"
slices="$HOME/Documents/Tapewise/Pad Slices"
slice_count() { find "$slices" -name '*.wav' 2>/dev/null | wc -l; }
slices_written() { [ "$(slice_count)" -ge "$1" ]; }
veiled() { veiled_from "$scratch/faceplate-bottom.png"; }
unveiled() { ! veiled; }
for key in 1 2; do
  click_at 464 480 # SEND TO PAD
  wait_for 10 veiled || fail "SEND TO PAD showed no pad pick overlay"
  xdotool key --clearmodifiers "$key"
  wait_for 10 slices_written "$key" || fail "no slice was written for pad $key"
  wait_for 10 unveiled || fail "the overlay stayed after the key $key"
done
click_at 568 480 # CANCEL
gone() { ! panel_changed_from "$scratch/faceplate-under-panel.png"; }
wait_for 10 gone || fail "CANCEL did not close the slicer"
pad_loaded() { pad_crop "$1" "$scratch/pad-now.png"; [ "$(differing_pixels "$scratch/pad$1-empty.png" "$scratch/pad-now.png")" -gt 150 ]; }
pads_loaded() { screenshot; pad_loaded 0 && pad_loaded 1; }
wait_for 10 pads_loaded || fail "pads 1 and 2 do not show their slices"
# ---- the two pictures ---------------------------------------------------------------------------
mkdir -p "$pictures"
# Each picture is taken a moment after its click, so that the dot shows well along the diamond.
click_at 150 632 # REC/PLAY: play
expect_led state_led "$green" "REC/PLAY did not play the loop"
sleep 1.5
picture "$pictures/faceplate.png"

click_at 158 291 # SLICE, over the playing loop
wait_for 10 panel_changed_from "$scratch/faceplate-under-panel.png" || fail "SLICE opened no slicer over the playing loop"
sleep 1.5
picture "$pictures/slicer.png"

echo "refreshed $pictures/faceplate.png and $pictures/slicer.png"
