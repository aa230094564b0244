#!/usr/bin/env bash
# Plays the pad strip of the standalone program's real window as a player does, on a virtual X
# display with a private JACK server: clicks an empty pad and loads a sound through the
# framework's own file dialog, sees its name and the flash when it is clicked, hears it in the
# program's JACK output, rolls the wheel over it for the volume overlay, turns the PAD LEVEL knob
# and resets it, and drags two sound files onto a pad with a real drag from a drag source of the
# tests' own. Screenshots are kept in the artifact folder.
#
# usage: pads-window-test.sh <standalone program> <drag-files tool> <artifact folder>
# Exits 77 (skipped) when the X tools or jackd are not installed.
set -euo pipefail

program=$1
drag_tool=$2
artifacts=$3

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/window-test.sh"
log_lines=30

skip_without_tools Xvfb openbox jackd
require_tools flock xdotool xprop jack_wait jack_lsp jack_rec import convert compare sox perl
[ -x "$program" ] || fail "no standalone program at $program"
[ -x "$drag_tool" ] || fail "no drag source at $drag_tool"
[ -f /etc/xdg/openbox/rc.xml ] || fail "openbox's configuration /etc/xdg/openbox/rc.xml is missing"

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-pads-window.XXXXXX")"
stop_session_on_exit

# ---- two sounds to load: a low and a high tone ----------------------------------------------
sounds="$scratch/sounds"
mkdir -p "$sounds"
sox -n -r 48000 -c 2 -b 16 "$sounds/low tone.wav" synth 0.4 sine 110 vol 0.8
sox -n -r 48000 -c 2 -b 16 "$sounds/high tone.wav" synth 0.4 sine 880 vol 0.8
cp "$sounds/low tone.wav" "$sounds/kick.wav"

take_jack_turn 150 || fail "another test held the JACK lock for 150 s"
start_private_jack "tapewise-pads-$$" || fail "the JACK server did not start"
start_virtual_display 15 || fail "Xvfb did not report a display"
home_with_jack_settings

# Openbox, as most Linux window managers, takes Alt + press and Alt + drag for moving windows. The
# knob's Alt + click is checked under a configuration that leaves Alt to the program; the
# double-click works under either.
perl -0pe 's{<mousebind button="A-[^"]*"[^>]*>.*?</mousebind>}{}gs' /etc/xdg/openbox/rc.xml >"$scratch/openbox-rc.xml"
start_window_manager 15 --config-file "$scratch/openbox-rc.xml" || fail "the window manager did not start"

# The file dialog must be the framework's own: the program finds no desktop dialog program on
# its PATH, only `which` to look for one with.
mkdir -p "$scratch/bin"
ln -s "$(command -v which)" "$scratch/bin/which"
PATH="$scratch/bin" start_standalone "$program"

wait_for_standalone_window 30 || fail "no window named Tapewise appeared"
wait_for 30 connected Tapewise:out_1 system:playback_1 || fail "the program's output is not connected"

# Slight changes of shade in the crops below do not count as a change.
pixel_fuzz=8%

editor_origin
strip_y=$((y0 + 800))

# Pad i (0..7) in screen coordinates: its centre.
pad_on_screen() { at $(pad_centre "$1"); }
crop_strip() { convert "$shot" -crop "800x124+$x0+$strip_y" +repage "$1"; }

# A face pixel of pad i that no text covers: light blue while the pad flashes.
face_is_flashing() {
  local p
  p="$(pixel "$shot" $((x0 + 12 + 76 * $1 + 4)) $((strip_y + 22 + 45)))"
  # srgb(r,g,b): the flash is light blue, every other face is dark.
  awk -v p="$p" 'BEGIN { gsub(/[^0-9,]/, "", p); split(p, c, ","); exit !(c[1] > 100 && c[2] > 150 && c[3] > 200) }'
}

wait_until_strip_shows() {
  screenshot
  pad_crop 0 "$scratch/pad0-empty.png"
  # The empty pad's face is dark blue-grey, not the faceplate and not black.
  local p
  p="$(pixel "$shot" $((x0 + 12 + 4)) $((strip_y + 22 + 45)))"
  [ "$p" != "srgb(0,0,0)" ] && [ "$p" != "black" ]
}
wait_for 10 wait_until_strip_shows || fail "the pad strip does not show"
cp "$shot" "$artifacts/window-empty-pads.png"
crop_strip "$artifacts/strip-empty.png"
echo "window at $x0,$y0; the strip shows"

# ---- an empty pad opens the framework's file dialog ------------------------------------------
xdotool mousemove --sync $(pad_on_screen 0) click 1
dialog_shows() { xdotool search --onlyvisible --name '^Load a sound into pad 1$' >/dev/null; }
wait_for 10 dialog_shows || fail "clicking the empty pad opened no file dialog"
dialog="$(xdotool search --onlyvisible --name '^Load a sound into pad 1$' | head -n 1)"
screenshot
cp "$shot" "$artifacts/file-dialog.png"
echo "the file dialog opened"

# The file name box sits 64 pixels above the dialog's bottom edge: the path goes in there.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 64)) click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$sounds/kick.wav"
# Return takes the dialog to the file's folder with the file's name in the box; Open opens it.
xdotool key Return
xdotool mousemove --sync $((X + WIDTH - 57)) $((Y + HEIGHT - 25)) click 1
dialog_gone() { ! dialog_shows; }
wait_for 10 dialog_gone || fail "the file dialog did not close after a file was chosen"

# The pad shows its sound's name once the load has finished: it no longer looks empty.
pad_changed() { screenshot; pad_crop 0 "$scratch/pad0.png"; [ "$(differing_pixels "$scratch/pad0-empty.png" "$scratch/pad0.png")" -gt 150 ]; }
wait_for 10 pad_changed || fail "pad 1 does not show the loaded sound"
cp "$scratch/pad0.png" "$artifacts/pad1-loaded.png"
crop_strip "$artifacts/strip-pad1-loaded.png"
echo "pad 1 loaded through the dialog"

# ---- clicking the loaded pad plays it: it flashes and the output's level rises ---------------
record_output 1 "$scratch/quiet.wav" || fail "recording the program's output failed"
quiet="$(peak_of "$scratch/quiet.wav")"
awk -v p="${quiet:-1}" 'BEGIN { exit !(p < 0.02) }' || fail "the output is not quiet before the pad plays (peak ${quiet:-none})"

# Clicks every 100 ms keep the pad lit, so a screenshot taken meanwhile catches the flash.
xdotool mousemove --sync $(pad_on_screen 0)
xdotool click --repeat 20 --delay 100 1 9>&- &
clicks=$!
started+=("$clicks")
record_output 1 "$scratch/played.wav" || fail "recording the program's output failed"
flashing_now() { screenshot; face_is_flashing 0; }
wait_for 5 flashing_now || fail "pad 1 does not flash while it is clicked"
crop_strip "$artifacts/strip-pad1-flashing.png"
wait "$clicks" || true
forget "$clicks"
played="$(peak_of "$scratch/played.wav")"
awk -v p="${played:-0}" 'BEGIN { exit !(p > 0.2) }' || fail "clicking pad 1 was not heard (peak ${played:-none})"
echo "pad 1 flashes when clicked; output peak ${quiet} before, ${played} while clicked"

after_flash() { screenshot; ! face_is_flashing 0; }
wait_for 5 after_flash || fail "pad 1 keeps flashing after the clicks"

# ---- the wheel over the pad shows its volume for a while ---------------------------------------
screenshot
pad_crop 0 "$scratch/pad0-before-wheel.png"
xdotool mousemove --sync $(pad_on_screen 0) click 4
overlay_shows() { screenshot; pad_crop 0 "$scratch/pad0-wheel.png"; [ "$(differing_pixels "$scratch/pad0-before-wheel.png" "$scratch/pad0-wheel.png")" -gt 40 ]; }
wait_for 5 overlay_shows || fail "rolling the wheel over pad 1 showed no volume"
cp "$scratch/pad0-wheel.png" "$artifacts/pad1-volume-overlay.png"
# After 900 ms the name is back; only the volume bar has grown by a step.
overlay_gone() { screenshot; pad_crop 0 "$scratch/pad0-after.png"; [ "$(differing_pixels "$scratch/pad0-before-wheel.png" "$scratch/pad0-after.png")" -lt 40 ]; }
wait_for 5 overlay_gone || fail "the volume overlay did not give way to the name again"
echo "the wheel shows pad 1's volume and the name comes back"

# ---- Shift + right click opens the pad's menu above the pad -----------------------------------
menu_area() { screenshot; convert "$shot" -crop "250x130+$((x0 + 12))+$((strip_y - 130))" +repage "$1"; }
menu_area "$scratch/menu-closed.png"
xdotool keydown shift click 3 keyup shift
menu_shows() { menu_area "$scratch/menu-open.png"; [ "$(differing_pixels "$scratch/menu-closed.png" "$scratch/menu-open.png")" -gt 3000 ]; }
wait_for 5 menu_shows || fail "Shift + right click on pad 1 opened no menu"
cp "$scratch/menu-open.png" "$artifacts/pad1-menu.png"
xdotool key Escape
menu_closed() { menu_area "$scratch/menu-now.png"; [ "$(differing_pixels "$scratch/menu-closed.png" "$scratch/menu-now.png")" -lt 200 ]; }
wait_for 5 menu_closed || fail "the pad menu did not close on Escape"
echo "Shift + right click opens the pad menu"

# ---- the PAD LEVEL knob turns, and a double-click or Alt + click sets it back --------------
knob_x=$((x0 + 634 + 32))
knob_y=$((strip_y + 22 + 32))
crop_knob() { screenshot; convert "$shot" -crop "64x64+$((x0 + 634))+$((strip_y + 22))" +repage "$1"; }
crop_knob "$scratch/knob-home.png"
cp "$scratch/knob-home.png" "$artifacts/knob-at-1.png"
turn_knob_down() {
  xdotool mousemove --sync "$knob_x" "$knob_y" mousedown 1
  for step in 1 2 3 4 5 6; do xdotool mousemove --sync "$knob_x" $((knob_y + 10 * step)); done
  xdotool mouseup 1
}
knob_moved() { crop_knob "$scratch/knob-now.png"; [ "$(differing_pixels "$scratch/knob-home.png" "$scratch/knob-now.png")" -gt 30 ]; }
knob_home() { crop_knob "$scratch/knob-now.png"; [ "$(differing_pixels "$scratch/knob-home.png" "$scratch/knob-now.png")" -lt 10 ]; }

turn_knob_down
wait_for 5 knob_moved || fail "dragging the PAD LEVEL knob did not turn it"
cp "$scratch/knob-now.png" "$artifacts/knob-turned.png"
xdotool mousemove --sync "$knob_x" "$knob_y" click --repeat 2 --delay 60 1
wait_for 5 knob_home || fail "a double-click did not set the PAD LEVEL knob back"
echo "a double-click sets the PAD LEVEL knob back"

turn_knob_down
wait_for 5 knob_moved || fail "dragging the PAD LEVEL knob did not turn it again"
xdotool mousemove --sync "$knob_x" "$knob_y" keydown alt click 1 keyup alt
wait_for 5 knob_home || fail "Alt + click did not set the PAD LEVEL knob back"
echo "Alt + click sets the PAD LEVEL knob back"

# ---- two sound files dragged onto pad 3 load pads 3 and 4 ---------------------------------------
screenshot
pad_crop 2 "$scratch/pad2-empty.png"
pad_crop 3 "$scratch/pad3-empty.png"
pad_crop 4 "$scratch/pad4-empty.png"
open_drag_source "$drag_tool" "$sounds" "low tone.wav" "high tone.wav"

pad_loaded() { # <pad> <empty crop>
  pad_crop "$1" "$scratch/pad-now.png"
  [ "$(differing_pixels "$2" "$scratch/pad-now.png")" -gt 150 ]
}
dropped() {
  xdotool mousemove --sync $((x0 + 400)) $((y0 + 400))
  screenshot
  pad_loaded 2 "$scratch/pad2-empty.png" && pad_loaded 3 "$scratch/pad3-empty.png"
}
# The outline is checked at the top edge of pad 3, above its centre.
read -r outline_x _ <<<"$(pad_on_screen 2)"
hover_outline() { screenshot; crop_strip "$scratch/strip-drag.png"; [ "$(pixel "$shot" "$outline_x" $((strip_y + 22 + 1)))" = "srgb(95,200,255)" ]; }
drag_onto --hover hover_outline "pad 3's drop outline" $(pad_centre 2) window-dragging-onto-pad3 wait_for 10 dropped \
  || fail "the two dropped files did not load pads 3 and 4"
cp "$scratch/strip-drag.png" "$artifacts/strip-dragging-onto-pad3.png"
wait_for 10 drag_source_is_idle || fail "the drag did not end at the release"
grep -q "drag started" "$scratch/drag-source.log" || fail "the drag source could not start its drag: $(cat "$scratch/drag-source.log")"
screenshot
pad_crop 4 "$scratch/pad4-now.png"
[ "$(differing_pixels "$scratch/pad4-empty.png" "$scratch/pad4-now.png")" -lt 40 ] || fail "pad 5 changed, but only two files were dropped"
crop_strip "$artifacts/strip-after-drop.png"
cp "$shot" "$artifacts/window-after-drop.png"
echo "two files dragged onto pad 3 loaded pads 3 and 4"
echo "PASSED"
