#!/usr/bin/env bash
# Loop and audio files through the standalone program's real window, on a private JACK server so
# that the engine is prepared and the loop can be heard:
#   1. started with a loop file on its command line, the window says LOADED and REC/PLAY plays it;
#   2. an audio file dragged from another program (a real XDND drag) is loaded and plays;
#   3. SAVE LOOP through the framework's own dialog (a name typed, Return) writes the loop into the
#      home folder, which the dialog starts in when there is no Documents folder;
#   4. after CLEAR, LOAD LOOP through the same dialog brings the saved loop back.
# A status word is recognised by its pixels: the display's crop after the command-line load is
# "LOADED", and a later crop that matches it shows the same word. Screenshots are kept.
#
# usage: files-window-test.sh <standalone program> <drag-files tool> <write-loop tool> <artifact folder>
# Exits 77 (skipped) when Xvfb or jackd is not installed.
set -euo pipefail

program=$(realpath "$1")
drag_source=$(realpath "$2")
loop_writer=$(realpath "$3")
artifacts=$4

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/window-test.sh"
log_lines=30

skip_without_tools Xvfb jackd
require_tools flock openbox xdotool xprop import convert compare jack_wait jack_rec sox which
[ -x "$program" ] || fail "no standalone program at $program"
[ -x "$drag_source" ] || fail "no drag source program at $drag_source"
[ -x "$loop_writer" ] || fail "no loop writer at $loop_writer"

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-files-window.XXXXXX")"
stop_session_on_exit

take_jack_turn 150 || fail "another standalone test held the JACK lock for 150 s"
start_private_jack "tapewise-files-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"
home_with_jack_settings
start_window_manager 15 || fail "the window manager did not start"

# The framework uses zenity or kdialog for its file dialogs when `which` finds one; a PATH that
# holds nothing but `which` makes it use its own dialog, whatever this machine has installed.
mkdir -p "$scratch/bin"
ln -s "$(command -v which)" "$scratch/bin/which"

# ---- the files ------------------------------------------------------------------------------------
# The command-line loop: one second of a sine at 0.5; the dropped file: two seconds at 0.25, so
# that the level heard tells which of the two plays.
work="$scratch/work"
mkdir -p "$work"
(cd "$work" && "$loop_writer" start.wisetape 48000 48000 0.5) || fail "the loop file could not be written"
sox -n -r 48000 -c 2 -b 16 "$work/dropped.wav" synth 2 sine 440 vol 0.25 || fail "sox did not write the audio file"
[ ! -e "$HOME/Documents" ] || fail "the scratch home has a Documents folder"

# ---- the program, with the loop file named relative to its working folder --------------------
(cd "$work" && PATH="$scratch/bin" exec "$program" start.wisetape >"$scratch/tapewise.log" 2>&1 9>&-) &
started+=($!)

wait_for_standalone_window 30 || fail "the window did not open"

shows_word_of() { status_crop "$scratch/now.png"; [ "$(differing_pixels "$scratch/now.png" "$1")" -lt 40 ]; }

# ---- 1. the command-line loop ----------------------------------------------------------------
editor_origin
wait_ready() { editor_origin; status_crop "$scratch/loaded.png"; awk -v f="$(lit_fraction "$scratch/loaded.png")" 'BEGIN { exit !(f > 0.02) }'; }
wait_for 20 wait_ready || fail "the status display shows nothing"
# The load is posted when the window is built; the word stays until something else is done.
wait_for 30 connected Tapewise:out_1 system:playback_1 || fail "the program did not connect to the JACK server"
status_crop "$scratch/loaded.png"
cp "$scratch/loaded.png" "$artifacts/status-loaded.png"
keep 1-command-line-loaded

click_at 150 632 # REC/PLAY
wait_for 10 shows_other_word_than "$scratch/loaded.png" || fail "REC/PLAY did not change the status display"
peak_between 0.4 0.6 || fail "the command line's loop (level 0.5) is not playing"
keep 1-command-line-loop-playing
click_at 664 632 # STOP
wait_for 10 shows_other_word_than "$scratch/loaded.png" || fail "STOP showed LOADED"

# ---- 2. a real drag from another program -------------------------------------------------------
open_drag_source "$drag_source" "$work" dropped.wav
drag_onto 400 380 2-dragging-over-the-window wait_for 10 shows_word_of "$scratch/loaded.png" \
  || fail "the dropped audio file did not show LOADED"
keep 2-dropped-loaded

click_at 150 632 # REC/PLAY
wait_for 10 shows_other_word_than "$scratch/loaded.png" || fail "REC/PLAY did not change the status display"
peak_between 0.18 0.32 || fail "the dropped file's loop (level 0.25) is not playing"
click_at 664 632 # STOP
wait_for 10 shows_other_word_than "$scratch/loaded.png" || fail "STOP showed LOADED"

# ---- 3. SAVE LOOP through the framework's dialog ------------------------------------------------
find_dialog() { dialog=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
# The dialog's file name box sits just above its buttons, at the left of its lower edge.
type_into_dialog() { # <title> <text>
  wait_for 15 find_dialog "$1" || fail "no dialog titled \"$1\" opened"
  dialog_is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ]; }
  wait_for 10 dialog_is_active || fail "the dialog \"$1\" did not take the keyboard"
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  keep "dialog-$(echo "$1" | tr ' A-Z' '-a-z')"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 62)) click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$2"
  keep "dialog-$(echo "$1" | tr ' A-Z' '-a-z')-typed"
  xdotool key --clearmodifiers Return
  closed() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
  wait_for 10 closed "$1" || fail "the dialog \"$1\" did not close on Return"
}

click_at 113 230 # SAVE LOOP
type_into_dialog "Save Loop File" "saved-take"
saved="$HOME/saved-take.wisetape"
wait_for 10 test -s "$saved" || fail "SAVE LOOP wrote no $saved: $(ls -la "$HOME")"
[ ! -e "$HOME/Documents.wisetape" ] || fail "the dialog started in a missing Documents folder"
head -c 200 "$saved" | grep -q '<WisetapeFile' || fail "$saved is no loop file"
status_crop "$scratch/saved.png"
cp "$scratch/saved.png" "$artifacts/status-saved.png"
shows_other_word_than "$scratch/loaded.png" || fail "SAVE LOOP showed LOADED"
keep 3-saved

# ---- 4. CLEAR, then LOAD LOOP through the framework's dialog -------------------------------------
click_at 703 455 # CLEAR
wait_for 10 shows_other_word_than "$scratch/saved.png" || fail "CLEAR did not change the status display"
peak_between 0 0.01 || fail "the loop still plays after CLEAR"

click_at 202 230 # LOAD LOOP
type_into_dialog "Load Loop or Audio File" "saved-take.wisetape"
wait_for 10 shows_word_of "$scratch/loaded.png" || fail "LOAD LOOP did not show LOADED"
keep 4-loaded-from-dialog
click_at 150 632 # REC/PLAY
wait_for 10 shows_other_word_than "$scratch/loaded.png" || fail "REC/PLAY did not change the status display"
peak_between 0.18 0.32 || fail "the loop loaded back (level 0.25) is not playing"
keep 4-saved-loop-playing

echo "PASSED: command line, drag and drop, SAVE LOOP and LOAD LOOP in the real window"
