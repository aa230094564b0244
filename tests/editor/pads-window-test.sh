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

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-session.sh"
log_lines=30

for tool in Xvfb openbox jackd; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-deps.sh installs it)"
done
require_tools flock xdotool xprop jack_wait jack_lsp jack_rec import convert compare sox
[ -x "$program" ] || fail "no standalone program at $program"
[ -x "$drag_tool" ] || fail "no drag source at $drag_tool"

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-pads-window.XXXXXX")"
stop_session_on_exit

fail() {
  echo "FAILED: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null || true
  show_logs "$log_lines" >&2
  exit 1
}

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
start_window_manager 15 || fail "the window manager did not start"

# The file dialog must be the framework's own: the program finds no desktop dialog program on
# its PATH, only `which` to look for one with.
mkdir -p "$scratch/bin"
ln -s "$(command -v which)" "$scratch/bin/which"
PATH="$scratch/bin" start_standalone "$program"

wait_for 30 find_standalone_window || fail "no window named Tapewise appeared"
window="$(find_standalone_window)"
connected() { jack_lsp -c "$1" | grep -qx "   $2"; }
wait_for 30 connected Tapewise:out_1 system:playback_1 || fail "the program's output is not connected"

shot="$scratch/screen.png"
screenshot() { import -window root "$shot"; }
pixel_of() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# The editor fills the bottom of the window above an equal border.
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 800) / 2))
x0=$((X + border))
y0=$((Y + HEIGHT - 924 - border))
strip_y=$((y0 + 800))

# Pad i (0..7) in screen coordinates: its centre, and a crop of it.
pad_x() { echo $((x0 + 12 + 76 * $1 + 35)); }
pad_y() { echo $((strip_y + 22 + 45)); }
crop_pad() { convert "$shot" -crop "70x90+$((x0 + 12 + 76 * $1))+$((strip_y + 22))" +repage "$2"; }
crop_strip() { convert "$shot" -crop "800x124+$x0+$strip_y" +repage "$1"; }
differing_pixels() { compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }

# A face pixel of pad i that no text covers: light blue while the pad flashes.
face_is_flashing() {
  local p
  p="$(pixel_of "$shot" $((x0 + 12 + 76 * $1 + 4)) $((strip_y + 22 + 45)))"
  # srgb(r,g,b): the flash is light blue, every other face is dark.
  awk -v p="$p" 'BEGIN { gsub(/[^0-9,]/, "", p); split(p, c, ","); exit !(c[1] > 100 && c[2] > 150 && c[3] > 200) }'
}

wait_until_strip_shows() {
  screenshot
  crop_pad 0 "$scratch/pad0-empty.png"
  # The empty pad's face is dark blue-grey, not the faceplate and not black.
  local p
  p="$(pixel_of "$shot" $((x0 + 12 + 4)) $((strip_y + 22 + 45)))"
  [ "$p" != "srgb(0,0,0)" ] && [ "$p" != "black" ]
}
wait_for 10 wait_until_strip_shows || fail "the pad strip does not show"
cp "$shot" "$artifacts/window-empty-pads.png"
crop_strip "$artifacts/strip-empty.png"
echo "window at $x0,$y0; the strip shows"

# ---- an empty pad opens the framework's file dialog ------------------------------------------
xdotool mousemove --sync "$(pad_x 0)" "$(pad_y)" click 1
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
pad_changed() { screenshot; crop_pad 0 "$scratch/pad0.png"; [ "$(differing_pixels "$scratch/pad0-empty.png" "$scratch/pad0.png")" -gt 150 ]; }
wait_for 10 pad_changed || fail "pad 1 does not show the loaded sound"
cp "$scratch/pad0.png" "$artifacts/pad1-loaded.png"
crop_strip "$artifacts/strip-pad1-loaded.png"
echo "pad 1 loaded through the dialog"

# ---- clicking the loaded pad plays it: it flashes and the output's level rises ---------------
peak_of() { sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }'; }
record_output() { # <seconds> <file>
  timeout 30 jack_rec -f "$2" -d "$1" Tapewise:out_1 Tapewise:out_2 >"$scratch/rec.log" 2>&1 9>&- \
    || fail "recording the program's output failed"
}

record_output 1 "$scratch/quiet.wav"
quiet="$(peak_of "$scratch/quiet.wav")"
awk -v p="${quiet:-1}" 'BEGIN { exit !(p < 0.02) }' || fail "the output is not quiet before the pad plays (peak ${quiet:-none})"

# Clicks every 100 ms keep the pad lit, so a screenshot taken meanwhile catches the flash.
xdotool mousemove --sync "$(pad_x 0)" "$(pad_y)"
xdotool click --repeat 20 --delay 100 1 9>&- &
clicks=$!
started+=("$clicks")
record_output 1 "$scratch/played.wav"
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
