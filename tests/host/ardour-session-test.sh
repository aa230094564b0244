#!/usr/bin/env bash
# A real DAW loads the built bundle: Debian's Ardour, headless, on its dummy backend (no display,
# no sound card). A session gets a stereo track with Tapewise on it and rolls (every roll must bring
# the backend's noise out of the track's left and right channels alike); its saved plug-in
# state is then replaced by one with settings of our own (Echo Stop off, a pad binding, a button
# binding), as a project made elsewhere would bring them; the session is opened, rolled and saved
# again, twice, and the state each save holds must be the plug-in's own rewrite of those settings,
# the same both times.
#
# Usage: ardour-session-test.sh <module .so inside the bundle> <ardour-session.lua>
# Exit status 77 (skipped) when Ardour is not installed.
set -euo pipefail

module="$1"
steps="$2"

skip() { echo "SKIPPED: $*"; exit 77; }
ardour_lua="$(command -v ardour7-lua)" || skip "Ardour is not installed (tools/install-deps.sh installs ardour)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || skip "Ardour's VST3 scanner $scanner is not installed"

bundle="$(cd "$(dirname "$module")/../.." && pwd)"
[ -d "$bundle/Contents" ] || { echo "FAILED: no VST3 bundle around $module"; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-ardour.XXXXXX")"
running=""

cleanup() {
  # `timeout` passes the signal on to the Ardour process it runs, and ends it for good 5 s later.
  if [ -n "$running" ]; then
    kill -TERM "$running" 2>/dev/null || true
    wait "$running" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAILED: $1"
  if [ -n "${2:-}" ] && [ -s "$2" ]; then
    echo "---- $(basename "$2")"
    tail -n 30 "$2"
  fi
  exit 1
}

# Runs one command with its output in <log name>.log and fails the test when it fails or when it
# has not finished after <seconds>.
bounded() {
  local seconds="$1" step="$2" log="$scratch/$2.log"
  shift 2
  timeout --kill-after=5 "$seconds" "$@" >"$log" 2>&1 </dev/null &
  running=$!
  local status=0
  wait "$running" || status=$?
  running=""
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "step $step did not finish within $seconds s" "$log"
  fi
  [ "$status" -eq 0 ] || fail "step $step failed with status $status" "$log"
  grep -h '^rolled' "$log" || true
}

# Ardour keeps its configuration, its plug-in cache and its plug-in search path under the home
# folder: a private one, in which ~/.vst3 holds only our bundle.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export VST3_PATH="$HOME/.vst3"
# No display at all. The framework inside the plug-in opens ":0" when DISPLAY is empty, and would
# take the virtual display of a test running beside this one, and end Ardour when it closes.
export DISPLAY="$scratch/no-display"
mkdir -p "$VST3_PATH"
ln -s "$bundle" "$VST3_PATH/Tapewise.vst3"

# ---- the scan: Ardour's headless session reads the scanner's cache but never scans itself ------
LD_LIBRARY_PATH=/usr/lib/ardour7 bounded 30 scan "$scanner" -f "$VST3_PATH/Tapewise.vst3"
grep -qs 'name="Tapewise"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i || fail "the scan left no cache entry for Tapewise" "$scratch/scan.log"
echo "scanned $bundle"

# ---- a new session with the plug-in on a stereo track -----------------------------------------
sessions="$scratch/sessions"
folder="$sessions/looper"
bounded 45 create "$ardour_lua" "$steps" create "$folder" looper 3
[ -s "$folder/looper.ardour" ] || fail "the session was not saved" "$scratch/create.log"

# ---- settings of our own in its saved state ------------------------------------------------------
# Named in a short form the plug-in never writes: what comes back must be its own full rewrite.
pad_code=$((45 | 4 << 8)) # note 45 on MIDI channel 4
printf '%s' "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KestovanState><MidiMappings version=\"2\"><RecButton note=\"60\" channel=\"1\" matchMode=\"0\"/></MidiMappings><EchoStop enabled=\"0\"/><Pads><Pad index=\"2\" midi=\"$pad_code\"/></Pads></KestovanState>" >"$scratch/given.xml"
bounded 20 set-state "$ardour_lua" "$steps" set-state "$folder/looper.ardour" "$scratch/given.xml"

# ---- open, roll, save; twice -----------------------------------------------------------------
bounded 45 reopen "$ardour_lua" "$steps" reopen "$folder" looper 2 reopened
bounded 20 get-state "$ardour_lua" "$steps" get-state "$folder/reopened.ardour" "$scratch/reopened.xml"
bounded 45 reopen-again "$ardour_lua" "$steps" reopen "$folder" reopened 2 reopened-again
bounded 20 get-state-again "$ardour_lua" "$steps" get-state "$folder/reopened-again.ardour" "$scratch/reopened-again.xml"

saved="$(cat "$scratch/reopened.xml")"
expect() {
  grep -qE -- "$1" <<<"$saved" || fail "the saved state lacks $2: $saved"
}
expect '<KestovanState><MidiMappings version="2">.*</MidiMappings><Levels [^>]*/><EchoStop [^>]*/><Display [^>]*/><Pads [^>]*>.*</Pads><Slicer [^>]*/></KestovanState>' \
  "the plug-in's own six settings elements"
expect '<EchoStop enabled="0"/>' 'Echo Stop off'
expect "<Pad index=\"2\" [^>]*midi=\"$pad_code\"" "pad 3's binding to note 45 on channel 4"
expect '<RecButton note="60" channel="1" isCC="0" matchMode="0" keyCode="0"/>' "REC/PLAY's binding to note 60 on channel 1"
cmp -s "$scratch/reopened.xml" "$scratch/reopened-again.xml" \
  || fail "the state changed between two saves: $(cat "$scratch/reopened-again.xml")"
echo "the state came back through two saves and reloads: Echo Stop off, pad 3 on note 45/4, REC/PLAY on note 60/1"
echo "PASSED"
