# Sourced by the scripts that look at and act on the standalone program's real window (it sources
# the session functions too). Besides `scratch`, the caller sets `artifacts` to the folder where
# screenshots are kept and, once the window shows, `window` to its id. Positions are in the
# editor's coordinates once editor_origin has found where the editor is on the screen.

source "$(dirname "${BASH_SOURCE[0]}")/virtual-session.sh"

# A failure keeps what the screen showed, which tells more than any log.
fail() {
  echo "FAILED: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null || true
  show_logs "${log_lines:-20}" >&2
  exit 1
}

# Polls up to $1 times, 100 ms apart. It counts looks rather than seconds, so that a check that
# takes a screenshot gets as many looks on a busy machine as on an idle one.
wait_until() { # <tries> <command...>
  local tries=$1 i; shift
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# ---- where the editor is -------------------------------------------------------------------------
editor_width=800
editor_height=924

# The editor fills the bottom of the window above an equal border; the title bar and the wrapper's
# notification bar sit above it.
editor_origin() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local border=$(((WIDTH - editor_width) / 2))
  x0=$((X + border))
  y0=$((Y + HEIGHT - editor_height - border))
}
at() { echo $((x0 + $1)) $((y0 + $2)); }
click_at() { xdotool mousemove --sync $(at "$1" "$2") click 1; }

# The window may still be mapping or moving, so the origin is only trusted once the faceplate
# image shows at each of the points given ("x y", editor coordinates); faceplate_points are
# points that nothing drawn over the faceplate covers while the program is idle.
faceplate_points=("400 352" "32 32" "20 400" "700 775")
faceplate_is_shown() { # <faceplate png> <point>...
  local faceplate=$1 point x y; shift
  editor_origin
  screenshot
  for point in "$@"; do
    read -r x y <<<"$point"
    [ "$(screen_pixel "$x" "$y")" = "$(pixel "$faceplate" "$x" "$y")" ] || return 1
  done
}

# ---- what the screen shows -----------------------------------------------------------------------
screenshot() { shot="$scratch/screen.png"; import -window root "$shot"; }
keep() { screenshot; cp "$shot" "$artifacts/$1.png"; echo "kept $1.png"; }
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
screen_pixel() { pixel "$shot" $((x0 + $1)) $((y0 + $2)); }
crop() { # <x> <y> <w> <h> <file>, in editor coordinates, from the last screenshot
  convert "$shot" -crop "$3x$4+$((x0 + $1))+$((y0 + $2))" +repage "$5"
}

# Pictures that must match exactly are compared as they are; a script whose crops cover a
# blended or animated face sets pixel_fuzz to let small shade changes pass.
differing_pixels() { compare -metric AE -fuzz "${pixel_fuzz:-0%}" "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
lit_fraction() { convert "$1" -channel G -separate -threshold 50% -format '%[fx:mean]' info:; }

# The status display, whose words are recognised by their pixels.
status_crop() { screenshot; crop 256 211 284 90 "$1"; }
shows_other_word_than() { status_crop "$scratch/now.png"; [ "$(differing_pixels "$scratch/now.png" "$1")" -gt 100 ]; }

# The display step by step: begin_status_steps keeps what it shows as step 0, and each change
# expected after it becomes the next step, kept as status-<name>.png.
begin_status_steps() { step=0; status_crop "$scratch/status-0.png"; }
changed_since() { status_crop "$scratch/status-$((step + 1)).png"; [ "$(differing_pixels "$scratch/status-$step.png" "$scratch/status-$((step + 1)).png")" -gt 100 ]; }
expect_status_change() { # <name> <what was done>
  wait_until 50 changed_since || fail "$2 did not change the status display"
  step=$((step + 1))
  cp "$scratch/status-$step.png" "$artifacts/status-$1.png"
}

# The transport's lights.
state_led() { screenshot; screen_pixel 161 641; }
clear_led() { screenshot; screen_pixel 642 456; }
red="srgb(255,0,0)"
green="srgb(0,128,0)"
led_is() { [ "$($1)" = "$2" ]; } # <light reader> <colour>
expect_led() { # <light reader> <colour> <what>
  wait_until 30 led_is "$1" "$2" || fail "$3 (the light shows $($1))"
}

# ---- the pad strip and the slicer over the faceplate -------------------------------------------
# Pad i (0..7) of the strip below the faceplate is 70 × 90 at (12 + 76 i, 822).
pad_crop() { crop $((12 + 76 * $1)) 822 70 90 "$2"; } # <pad> <file>, from the last screenshot
pad_centre() { echo $((12 + 76 * $1 + 35)) $((822 + 45)); } # <pad>

# The slicer's tempo row and info line cover a band of the faceplate that nothing on the faceplate
# changes (the printed name), so the band tells whether the slicer shows.
panel_crop() { screenshot; crop 40 372 720 60 "$1"; }
panel_changed_from() { panel_crop "$scratch/panel-now.png"; [ "$(differing_pixels "$scratch/panel-now.png" "$1")" -gt 2000 ]; }

# SEND TO PAD's overlay veils the faceplate above the pad strip; the strip stays as it was.
faceplate_bottom_crop() { screenshot; crop 60 740 680 40 "$1"; }
veiled_from() { faceplate_bottom_crop "$scratch/bottom-now.png"; [ "$(differing_pixels "$scratch/bottom-now.png" "$1")" -gt 5000 ]; }

# ---- a real drag from another program --------------------------------------------------------------
# The tests' drag-files tool offers the files it is given, named relative to a folder, from a
# window whose colour tells whether it is dragging.
open_drag_source() { # <drag-files tool> <folder> <file>...
  local tool=$1 folder=$2; shift 2
  (cd "$folder" && exec "$tool" "$@" >"$scratch/drag-source.log" 2>&1 9>&-) &
  started+=($!)
  wait_for 20 find_drag_source || fail "the drag source did not open"
  eval "$(xdotool getwindowgeometry --shell "$drag_source_window")"
  sx=$((X + WIDTH / 2)) sy=$((Y + HEIGHT / 2))
}
find_drag_source() {
  drag_source_window=$(xdotool search --onlyvisible --name '^drag-files$' 2>/dev/null | head -n 1)
  [ -n "$drag_source_window" ]
}
drag_source_colour() { screenshot; pixel "$shot" "$sx" "$sy"; }
drag_source_is_dragging() { [ "$(drag_source_colour)" = "srgb(255,165,0)" ]; }
drag_source_is_idle() { [ "$(drag_source_colour)" = "srgb(0,139,139)" ]; }

# Across to the target in steps, each a position the target answers, then a few moves over it so
# that it has said it takes the files before the button goes up; a screenshot of the drag over the
# target is kept as <name>. A hover check given must see the target show the drag before the
# release.
drag_once() { # <target x> <target y> <pause between moves> <name> [<hover check> <what it sees>], screen coordinates
  local tx=$1 ty=$2 step
  wait_for 10 drag_source_is_idle || fail "the drag source is still dragging"
  xdotool mousemove --sync "$sx" "$sy" mousedown 1
  xdotool mousemove --sync $((sx - 10)) $((sy + 10))
  wait_for 10 drag_source_is_dragging || fail "the drag did not start: $(cat "$scratch/drag-source.log")"
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --sync $((sx + (tx - sx) * step / 8)) $((sy + (ty - sy) * step / 8))
    sleep "$3"
  done
  for step in 1 2 3 4 5; do
    xdotool mousemove --sync $((tx + step)) $((ty + step))
    sleep "$3"
  done
  if [ -n "${5:-}" ]; then
    wait_for 5 "$5" || { xdotool mouseup 1; fail "$6 does not show while the files are dragged over it"; }
  fi
  keep "$4"
  xdotool mouseup 1
}

# The source drops only once the target has answered, which a busy machine may delay past the
# release; such a drag ends without a drop and is made again, slower, until the command given
# sees the drop.
drag_onto() { # [--hover <check> <what it sees>] <editor x> <editor y> <name> <command that sees the drop...>
  local hover=() tx ty name pause
  if [ "$1" = --hover ]; then hover=("$2" "$3"); shift 3; fi
  tx=$((x0 + $1)) ty=$((y0 + $2)) name=$3; shift 3
  for pause in 0.1 0.3 0.6; do
    drag_once "$tx" "$ty" "$pause" "$name" "${hover[@]}"
    if "$@"; then return 0; fi
    echo "no drop with $pause s between moves; dragging again"
  done
  return 1
}
