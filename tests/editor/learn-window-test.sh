#!/usr/bin/env bash
# Learning and playing the looper from the computer keyboard (and from MIDI where the program
# offers a MIDI input port) in the standalone program's real window, on a private JACK server and
# a virtual X display, with the real pointer and keyboard:
#   - a right click on REC/PLAY asks to learn ("LEARN"); a key press learns ("LEARNED");
#   - the key records and plays a loop; STOP's learned key stops it when let go within two seconds
#     and clears it when held longer; Tab leaves the keys with the looper;
#   - after a restart the saved key works before anything in the window has been clicked;
#   - a note from a JACK MIDI port of our own is learned for REC/PLAY, records and plays a loop
#     and lights REC/PLAY's MIDI light, when the program shows a JACK MIDI input.
# Screenshots are kept in the artifact folder.
#
# usage: learn-window-test.sh <standalone program> <faceplate png> <MIDI note sender> <artifact folder>
# Exits 77 (skipped) when the X tools or jackd are not installed.
set -euo pipefail

program=$1
faceplate=$2
note_sender=$3
artifacts=$4

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/window-test.sh"
log_lines=30

skip_without_tools Xvfb jackd openbox xprop xdotool import convert compare
require_tools flock jack_wait jack_lsp jack_connect
[ -x "$program" ] || fail "no standalone program at $program"

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-learn.XXXXXX")"
stop_session_on_exit

take_jack_turn 150 || fail "another JACK test held the lock for 150 s"
start_private_jack "tapewise-learn-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"
home_with_jack_settings
start_window_manager 15 || fail "the window manager did not start"

# ---- the window and what it shows --------------------------------------------------------------
open_program() {
  start_standalone "$program"
  wait_for_standalone_window 30 || fail "no window named Tapewise appeared"
  wait_until 100 faceplate_is_shown "$faceplate" "${faceplate_points[@]}" || fail "the faceplate is not where the editor should be"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  begin_status_steps
}

# The word the display shows must look as it did at another step that showed the same word.
expect_same_word_as() { # <name of an earlier status picture> <what>
  [ "$(differing_pixels "$artifacts/status-$1.png" "$scratch/status-$step.png")" -lt 100 ] \
    || fail "$2: the display does not show the word it showed as $1"
}

rec_midi_led() { screenshot; screen_pixel 161 456; }
white="srgb(255,255,255)"
blue="srgb(0,0,255)"

right_click() { xdotool mousemove --sync $(at "$1" "$2") click 3; }
rec_play_at="150 700"
stop_at="664 700"

# ---- learning keys -------------------------------------------------------------------------------
open_program

right_click $rec_play_at
expect_status_change learn "a right click on REC/PLAY"
xdotool key r
expect_status_change learned "a key press while REC/PLAY learns"
[ "$(state_led)" != "$red" ] || fail "the learning press also fired REC/PLAY"

xdotool key r
expect_status_change rec "REC/PLAY's key"
expect_led state_led "$red" "the state light is not red while recording"
sleep 1
xdotool key r
expect_status_change play "REC/PLAY's key again"
expect_led state_led "$green" "the loop does not play"

# Tab would move the focus onto the wrapper's "Options" button, where Return opens its menu; the
# keys must go on reaching the looper. STOP's right click comes after them, so once its word
# shows, Tab and Return have certainly been handled.
visible_windows() { xdotool search --onlyvisible --pid "$standalone_pid" 2>/dev/null | wc -l; }
windows_before=$(visible_windows)
xdotool key Tab
xdotool key Return
right_click $stop_at
expect_status_change learn-stop "a right click on STOP after Tab"
[ "$(visible_windows)" -eq "$windows_before" ] || fail "Tab and Return opened a window (the Options menu?)"
expect_same_word_as learn "the learn word"
xdotool keydown s
expect_status_change learned-stop "a key press while STOP learns"
expect_same_word_as learned "the learned word"
xdotool keyup s
expect_status_change stopped-by-learning-press "letting go of the key STOP learned"
expect_led state_led "srgb(0,0,0)" "the learning press of STOP's key did not stop the loop"

xdotool key r
expect_status_change play-again "REC/PLAY's key after STOP"
expect_same_word_as play "playing an existing loop"
expect_led state_led "$green" "the loop does not play again"

xdotool keydown s
sleep 0.5
xdotool keyup s
expect_status_change stopped "STOP's key let go after half a second"
expect_same_word_as stopped-by-learning-press "a short STOP"
expect_led clear_led "$blue" "the CLEAR light is not blue after a short STOP"

xdotool key r
expect_status_change play-third "REC/PLAY's key after a short STOP"
expect_same_word_as play "the loop kept through a short STOP"

xdotool keydown s
sleep 3.5
[ "$(differing_pixels "$artifacts/status-play-third.png" "$(status_crop "$scratch/held.png"; echo "$scratch/held.png")")" -lt 100 ] \
  || fail "STOP acted while its key was still held"
xdotool keyup s
expect_status_change cleared "STOP's key let go after three and a half seconds"
expect_led clear_led "$white" "the CLEAR light is not white after STOP was held"
screenshot
cp "$shot" "$artifacts/window-after-keys.png"

xdotool key r
expect_status_change rec-after-clear "REC/PLAY's key after the clear"
expect_same_word_as rec "a new take after the clear"
sleep 0.5
xdotool key r
expect_status_change play-after-clear "closing the new take"

# ---- the saved keys after a restart, before any click ------------------------------------------
xdotool key --clearmodifiers alt+F4
wait_for 15 has_exited "$standalone_pid" || fail "the program did not quit after its window was closed"
wait "$standalone_pid" || fail "the program exited with a failure"
forget "$standalone_pid"

open_program
xdotool key R   # Shift held: the same key
expect_status_change rec-after-restart "REC/PLAY's saved key before any click"
expect_same_word_as rec "recording after the restart"
expect_led state_led "$red" "the saved key did not start a take"

# ---- MIDI ------------------------------------------------------------------------------------------
midi_input="$(jack_lsp -t 2>/dev/null | awk '/^Tapewise/ { port = $0; next } /midi/ && port != "" { print port } { port = "" }' \
  | while read -r port; do jack_lsp -p "$port" | grep -q 'input' && echo "$port"; done | head -n 1)"
play_note() { # <note>
  "$note_sender" tapewise-learn-notes "$midi_input" "$1" 1 100 >>"$scratch/notes.log" 2>&1 \
    || fail "the note sender could not play note $1 into $midi_input"
}
if [ -z "$midi_input" ]; then
  echo "MIDI step not run: the program shows no JACK MIDI input port (the framework's JACK device carries audio only; MIDI comes through ALSA, which this machine lacks)"
else
  xdotool key r   # closes the take started after the restart
  expect_status_change play-before-midi "REC/PLAY's key after the restart"
  right_click $rec_play_at
  expect_status_change learn-midi "a right click on REC/PLAY before the note"
  play_note 60
  expect_status_change learned-midi "a note while REC/PLAY learns"
  xdotool key s   # a short STOP, so that the note's REC/PLAY plays the loop
  expect_status_change stopped-before-midi "STOP's key before the note"
  play_note 60 &
  expect_led rec_midi_led "$red" "REC/PLAY's MIDI light did not light for its note"
  wait $! || fail "the note sender failed"
  expect_status_change play-from-midi "REC/PLAY's note"
  expect_led state_led "$green" "REC/PLAY's note did not play the loop"
fi

screenshot
cp "$shot" "$artifacts/window-final.png"
echo "PASSED: keys learned for REC/PLAY and STOP, the loop recorded, played, stopped and cleared from the keyboard, and the saved key worked after a restart before any click"
