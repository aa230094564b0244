#!/usr/bin/env bash
# The slicer hosted in the standalone program's real window, on a private JACK server so that the
# engine is prepared and every loop and pad can be heard:
#   1. a click train is recorded as a loop, which plays;
#   2. SLICE opens the slicer over the stopped loop; END is dragged to about half, PREVIEW plays
#      the selection and SET AS LOOP installs it: the panel closes and the new loop is heard;
#   3. a 90-second WAV dragged from another program (a real XDND drag) is too long for a loop, so
#      the slicer opens on it; END is dragged in, SEND TO PAD dims the faceplate and the key 3
#      sends the slice to pad 3, whose file appears in Documents/Tapewise/Pad Slices;
#   4. after CANCEL, a click on pad 3 plays the slice: heard at the output.
# The pad is played by a click: the standalone program takes MIDI only from the framework's MIDI
# devices, and this machine has no ALSA sequencer while the framework's JACK device carries none.
# Screenshots of each state are kept in the artifact folder.
#
# usage: slicer-hosting-window-test.sh <standalone program> <faceplate png> <drag-files tool> <artifact folder>
# Exits 77 (skipped) when Xvfb or jackd is not installed.
set -euo pipefail

program=$(realpath "$1")
faceplate=$2
drag_source=$(realpath "$3")
artifacts=$4

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/window-test.sh"
log_lines=30

skip_without_tools Xvfb jackd
require_tools flock openbox xdotool xprop import convert compare jack_wait jack_lsp jack_connect jack_disconnect \
  jack_metro jack_rec sox soxi
[ -x "$program" ] || fail "no standalone program at $program"
[ -x "$drag_source" ] || fail "no drag source program at $drag_source"

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-slicer-hosting.XXXXXX")"
stop_session_on_exit

take_jack_turn 150 || fail "another standalone test held the JACK lock for 150 s"
start_private_jack "tapewise-slicer-hosting-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"
home_with_jack_settings
start_window_manager 15 || fail "the window manager did not start"

work="$scratch/work"
mkdir -p "$work"
sox -n -r 48000 -c 2 -b 16 "$work/Long Take.wav" synth 90 sine 330 vol 0.3 || fail "sox did not write the long file"

# ---- the program ------------------------------------------------------------------------------
start_standalone "$program"
wait_for_standalone_window 30 || fail "the window did not open"
wait_for 30 connected Tapewise:out_1 system:playback_1 || fail "the program did not connect to the JACK server"

# Slight changes of shade in the crops below do not count as a change.
pixel_fuzz=8%

# The slicer's waveform shows the selection.
waveform_crop() { screenshot; crop 36 120 728 196 "$1"; }
waveform_changed_from() { waveform_crop "$scratch/waveform-now.png"; [ "$(differing_pixels "$scratch/waveform-now.png" "$1")" -gt 2000 ]; }

# Echo Stop lets a stopped loop ring out for a while.
quiet() { peak_between 0 0.01; }

# A drag with the real pointer in small steps, pressing and releasing where given.
drag_pointer() { # <from x> <to x> <y>, editor coordinates
  xdotool mousemove --sync $(at "$1" "$3") mousedown 1
  local step
  for step in 1 2 3 4 5 6; do
    xdotool mousemove --sync $(at $(($1 + ($2 - $1) * step / 6)) "$3")
    sleep 0.05
  done
  xdotool mouseup 1
}

wait_until 100 faceplate_is_shown "$faceplate" "${faceplate_points[@]}" || fail "the faceplate is not where the editor should be"
keep 0-window-open

# ---- 1. a loop recorded from a click train ------------------------------------------------------
click_source="tapewise-slicer-hosting-click"
start_click_source "$click_source" 240 30 660 0.6

status_crop "$scratch/idle.png"
click_at 150 632 # REC/PLAY: record
wait_for 10 shows_other_word_than "$scratch/idle.png" || fail "REC/PLAY did not start a recording"
keep 1-recording
sleep 2          # the take's length
click_at 150 632 # REC/PLAY: play
expect_led state_led "$green" "REC/PLAY did not close the take"
disconnect_click_source "$click_source:240_bpm"
peak_between 0.2 1.0 || fail "the recorded loop is not heard"
keep 1-loop-playing

click_at 664 632 # STOP
wait_for 20 quiet || fail "the loop still plays after STOP"

# ---- 2. SLICE, a selection, PREVIEW and SET AS LOOP -------------------------------------------
panel_crop "$scratch/faceplate-under-panel.png"
click_at 158 291 # SLICE
wait_for 10 panel_changed_from "$scratch/faceplate-under-panel.png" || fail "SLICE opened no slicer"
sleep 0.5
keep 2-slicer-on-the-loop
waveform_crop "$scratch/panel-whole-loop.png"

# END stands at the waveform's right edge (panel x 744, editor x 764, grabbed just inside); dragged to the middle.
drag_pointer 761 400 218
wait_for 5 waveform_changed_from "$scratch/panel-whole-loop.png" || fail "dragging END changed nothing"
keep 2-selection-dragged

click_at 96 480 # PREVIEW
sleep 0.3
peak_between 0.2 1.0 || fail "the preview of the selection is not heard"
keep 2-previewing

status_crop "$scratch/slice-word.png"
click_at 694 480 # SET AS LOOP
gone() { ! panel_changed_from "$scratch/faceplate-under-panel.png"; }
wait_for 10 gone || fail "SET AS LOOP did not close the slicer"
wait_for 5 shows_other_word_than "$scratch/slice-word.png" || fail "the status did not change after SET AS LOOP"
peak_between 0.2 1.0 || fail "the new loop is not heard"
keep 2-new-loop-playing

click_at 664 632 # STOP
wait_for 20 quiet || fail "the new loop still plays after STOP"

# ---- 3. a 90-second file dropped on the window, sent to pad 3 -------------------------------------
open_drag_source "$drag_source" "$work" "Long Take.wav"
drag_onto 400 380 3-dragging-the-long-file wait_for 15 panel_changed_from "$scratch/faceplate-under-panel.png" \
  || fail "the 90-second file opened no slicer"
sleep 0.5
keep 3-slicer-on-the-long-file

# END stands at 60 of the 90 seconds (panel x 16 + 728 * 2 / 3 = 501); dragged to about 1.5 s.
waveform_crop "$scratch/panel-long-file.png"
drag_pointer 521 48 218
wait_for 5 waveform_changed_from "$scratch/panel-long-file.png" || fail "dragging END on the file changed nothing"
keep 3-file-selection-dragged

faceplate_bottom_crop "$scratch/faceplate-bottom.png"
click_at 464 480 # SEND TO PAD
veiled() { veiled_from "$scratch/faceplate-bottom.png"; }
wait_for 10 veiled || fail "SEND TO PAD showed no pad pick overlay"
keep 3-pad-pick-overlay

xdotool key --clearmodifiers 3
slices="$HOME/Documents/Tapewise/Pad Slices"
slice_written() { ls "$slices"/*.wav >/dev/null 2>&1; }
wait_for 10 slice_written || fail "no pad slice file in $slices"
unveiled() { ! veiled; }
wait_for 10 unveiled || fail "the overlay stayed after the key 3"
ls -la "$slices"
slice=$(ls "$slices"/*.wav | head -n 1)
[ "$(basename "$slice")" = "Long Take 0m00.000s.wav" ] || fail "the slice file is named $(basename "$slice")"
soxi "$slice" | grep -q "Channels       : 2" || fail "the slice is not stereo"
sleep 0.5
keep 3-sent-to-pad-3

# ---- 4. CANCEL, then pad 3 played by a click ---------------------------------------------------
click_at 568 480 # CANCEL
wait_for 10 gone || fail "CANCEL did not close the slicer"
keep 4-slicer-closed
peak_between 0 0.01 || fail "the output is not quiet before the pad plays"

xdotool mousemove --sync $(at $(pad_centre 2))
(for _ in $(seq 12); do xdotool click 1; sleep 0.1; done) &
clicks=$!
peak_between 0.15 1.0 || { wait "$clicks" || true; fail "clicking pad 3 was not heard"; }
keep 4-pad-3-played
wait "$clicks" || true

echo "PASSED: a loop sliced and set, a long file dropped, sliced and sent to pad 3, and pad 3 heard"
