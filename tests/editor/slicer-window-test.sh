#!/usr/bin/env bash
# Opens the slicer panel over the editor and a real drum loop in a window of its own on a virtual X
# server, and plays it with the real pointer and keyboard: drags START and END, clicks and holds a
# nudge button and counts its repeats, zooms with the wheel, plays the preview with Space, clicks a
# switch and presses Return, which must not click the switch again but sets the selection as the
# loop and ends the panel, so that an Escape after it changes nothing.
# Screenshots are kept in the artifact folder.
#
# usage: slicer-window-test.sh <slicer window program> <artifact folder>
# Exits 77 (skipped) when the X tools are not installed.
set -euo pipefail

program=$1
artifacts=$2

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-session.sh"
skip_without_tools Xvfb openbox xprop xdotool import convert

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
stop_session_on_exit

fail() {
  echo "FAIL: $*" >&2
  [ -f "$state" ] && { echo "---- panel state" >&2; cat "$state" >&2; }
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null || true
  exit 1
}

state="$scratch/state"
value() { sed -n "s/^$1=//p" "$state" 2>/dev/null; }
shot() { import -window root "$artifacts/$1.png"; }

# ---- a display, a window manager and the panel, all of our own ---------------------------------
start_virtual_display 10 || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
start_window_manager 10 || fail "openbox did not start: $(cat "$scratch/openbox.log")"
HOME="$scratch" "$program" "$state" >"$artifacts/program.log" 2>&1 &
started+=($!)

panel_shown() { [ -n "$(value origin)" ] && [ "$(value focused)" = 1 ]; }
# The window may be placed after its first frame: wait until its position has settled.
wait_for 30 panel_shown || fail "the slicer window did not open with the keyboard focus"
sleep 0.5
IFS=, read -r px py <<<"$(value origin)"
samples=$(value samples)
[ "$(value start)" = 0 ] && [ "$(value end)" = "$samples" ] || fail "the panel did not open on the whole loop"
shot slicer-open

# Panel coordinates to the screen, and a sample to its waveform x over the whole view.
at() { echo $((px + $1)) $((py + $2)); }
x_of() { echo $((16 + $1 * 728 / samples)); }
sample_at() { echo $((($1 - 16) * samples / 728)); }
wave_y=148
snap_reach=220

drag() { # <from x> <to x> <y>
  xdotool mousemove --sync $(at "$1" "$3") mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove --sync $(at $(($1 + ($2 - $1) * step / 4)) "$3")
  done
  xdotool mouseup 1
}
near() { local d=$(($1 - $2)); [ "${d#-}" -le "$3" ]; }
settled() { [ "$(value "$1")" = "$2" ]; }

# ---- START and END dragged with the pointer (the snap is on: within 5 ms of the pointer) ----
marker_near() { local v; v=$(value "$1"); [ -n "$v" ] && near "$v" "$(sample_at "$2")" $((snap_reach + samples / 728)); }
drag 16 200 $wave_y
wait_for 5 marker_near start 200 || fail "dragging START to x 200 left it at $(value start)"
drag 741 600 $wave_y # the last pixel inside the waveform is 743
wait_for 5 marker_near end 600 || fail "dragging END to x 600 left it at $(value end)"
shot slicer-dragged

# ---- a nudge button: one nudge per click -------------------------------------------------------
start=$(value start)
xdotool mousemove --sync $(at 60 306) click 1
wait_for 5 settled start $((start + 44)) || fail "a click on START > did not nudge once (start $(value start), was $start)"

# ---- the wheel zooms around the pointer ---------------------------------------------------------
zoom_in() { xdotool mousemove --sync $(at 380 $wave_y) click 4 click 4; }
zoomed() { IFS=, read -r a b <<<"$(value view)"; awk -v a="$a" -v b="$b" -v n="$samples" 'BEGIN { exit !(b - a < n * 0.9) }'; }
zoom_in
wait_for 5 zoomed || fail "the wheel did not zoom in (view $(value view))"
# The wheel came after the click was let go, so a second nudge of that click would show by now.
[ "$(value start)" = $((start + 44)) ] || fail "a click on START > nudged more than once"
shot slicer-zoomed
xdotool mousemove --sync $(at 340 410) click 1 # SHOW ALL
wait_for 5 settled view "0.0,$samples.0" || fail "SHOW ALL did not show the whole loop (view $(value view))"

# ---- a nudge button held: repeats while it is down -----------------------------------------------
start=$(value start)
xdotool mousemove --sync $(at 60 306) mousedown 1
began=$(date +%s%N)
sleep 1.2
xdotool mouseup 1
held_ms=$((($(date +%s%N) - began) / 1000000))
sleep 0.3
nudges=$((($(value start) - start) / 44))
# One at the press, the first repeat after 400 ms, then one every 60 ms: about 15 in 1.2 s. A
# busy machine may deliver some late; more than the hold allows (give or take the moments that
# xdotool takes to press and let go) means the timing is wrong, and so do far fewer.
expected=$((1 + 1 + (held_ms - 400) / 60))
[ "$nudges" -ge $((expected / 2)) ] && [ "$nudges" -le $((expected + 2)) ] \
  || fail "holding START > for $held_ms ms gave $nudges nudges (expected about $expected)"
echo "held START > for $held_ms ms: $nudges nudges"

# ---- Space plays the preview, which the play-head follows --------------------------------------
xdotool key space
wait_for 5 settled preview_text "STOP PREVIEW" || fail "Space did not start the preview"
first=$(value playhead)
wait_for 5 bash -c "[ \"\$(sed -n 's/^playhead=//p' '$state')\" != $first ]" || fail "the play-head did not move"
# The play-head is the only pure white in the waveform below the marker captions. The screen may
# lag the panel's state on a busy machine, so each look takes a new screenshot until it shows.
white_in_waveform() {
  convert "$artifacts/$1.png" -crop "728x150+$((px + 16))+$((py + 80))" +repage \
    -fill black +opaque white -format '%[fx:int(mean * w * h)]' info:
}
shows_play_head() { shot slicer-previewing; [ "$(white_in_waveform slicer-previewing)" -ge 100 ]; }
shows_no_play_head() { shot slicer-stopped; [ "$(white_in_waveform slicer-stopped)" = 0 ]; }
wait_for 5 shows_play_head || fail "no play-head shows while the preview plays"
xdotool key space
wait_for 5 settled preview_text "PREVIEW" || fail "Space did not stop the preview"
wait_for 5 shows_no_play_head || fail "a play-head stayed on screen after the preview stopped"

# ---- a switch clicked, then Return: the switch keeps its state and the selection is the loop -----
snap=$(value snap)
xdotool mousemove --sync $(at 570 342) click 1
wait_for 5 settled snap $((1 - snap)) || fail "clicking the snap switch did not switch it"
[ -z "$(value closes)" ] || fail "the panel ended before Return (closes: $(value closes))"
selected=$(($(value end) - $(value start)))
xdotool key Return
wait_for 5 settled closes true || fail "Return did not set the loop (closes: $(value closes))"
[ "$(value snap)" = $((1 - snap)) ] || fail "Return clicked the snap switch again"
[ "$(value focused)" = 1 ] || fail "the panel lost the keyboard focus to the switch"
[ "$(value samples)" = "$selected" ] || fail "the loop is $(value samples) samples, not the $selected selected"
shot slicer-after-switch

# ---- Escape after the end changes nothing: the panel ends once ------------------------------------
# The wheel comes after it, so once the wheel's zoom shows, Escape has certainly been handled.
xdotool key Escape
zoom_in
wait_for 5 zoomed || fail "the wheel did not zoom in after Escape (view $(value view))"
[ "$(value closes)" = true ] || fail "Escape ended the panel a second time (closes: $(value closes))"
echo "panel at $px,$py over $samples samples: START $(value start), END $(value end), all gestures answered"
