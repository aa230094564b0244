# Sourced by the scripts that run a program on a session of their own: a virtual X display with a
# window manager and, where audio must flow, a private JACK server. The caller sets `scratch` to a
# private folder (its logs land there) before calling start_* and defines fail/skip as it wants
# them reported; everything started is stopped when the script ends.

started=()

# Newest first, so that clients leave before their servers and the window manager before its
# display. A process that ignores TERM for 5 s is killed.
stop_started() {
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid="${started[i]}"
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  started=()
}

# A process the script has waited for itself must not be signalled again: its id may be reused.
forget() {
  local kept=() pid
  for pid in "${started[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  started=("${kept[@]}")
}

# A child that has exited stays a zombie until it is waited for, and kill -0 still reaches it.
has_exited() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 0
  [[ "$state" == Z* ]]
}

# Stops what was started and removes the scratch folder however the script ends; an interrupt
# still ends it with the status the shell would give.
stop_session_on_exit() {
  trap 'stop_started; rm -rf "$scratch"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Polls a condition that only another process can make true; gives up after $1 seconds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The last $1 lines of every log in the scratch folder, for a failure report.
show_logs() {
  local lines="${1:-20}" log
  [ -n "${scratch:-}" ] || return 0
  for log in "$scratch"/*.log; do
    [ -s "$log" ] || continue
    echo "---- $(basename "$log")"
    tail -n "$lines" "$log"
  done
}

# The skip and failure reports most scripts share; a script may define its own after sourcing.
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; show_logs "${log_lines:-20}" >&2; exit 1; }

# Skips the script when one of the tools it is about is not installed.
skip_without_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-deps.sh installs it)"
  done
}

# Each tool the script needs beyond those whose absence skips it; a missing one is a fault of the
# machine's set-up, not a reason to skip.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing; run tools/install-deps.sh"
  done
}

# JACK clients bind their sockets under a name that leaves out the server's name, so two clients
# of the same name that open at the same moment on two servers can take each other's socket. Runs
# on JACK from this and other clones on this machine therefore take turns, waiting at most $1
# seconds. The lock is held on descriptor 9, which the start_* functions keep from their
# processes so that it ends with the script.
take_jack_turn() {
  exec 9>"${TMPDIR:-/tmp}/tapewise-standalone-smoke.lock"
  flock -w "$1" 9
}

# A JACK server named $1 on the dummy backend (paced like a sound card, 48 kHz, 512 frames), so
# that a user's own server is never touched; its clients find it through JACK_DEFAULT_SERVER.
start_private_jack() {
  export JACK_DEFAULT_SERVER="$1"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 9>&- &
  started+=($!)
  jack_wait -w -t 15 >/dev/null 2>&1
}

# Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients, so
# parallel runs never race for a number; waits at most $1 seconds and exports DISPLAY.
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 9>&- &
  started+=($!)
  wait_for "$1" test -s "$scratch/display" || return 1
  export DISPLAY=":$(head -n 1 "$scratch/display")"
}

# A window mapped while the window manager is still taking over the screen can stay unmapped, and
# the framework's windows rely on the atoms a window manager declares: waits at most $1 seconds
# until it has declared itself.
# Arguments after the first go to openbox.
start_window_manager() { # <seconds> [openbox argument...]
  local seconds=$1; shift
  openbox --sm-disable "$@" >"$scratch/openbox.log" 2>&1 9>&- &
  started+=($!)
  wait_for "$seconds" window_manager_running
}
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A private home whose settings file, named after the product, tells the framework's standalone
# wrapper to play through JACK (on the server started above) with the input heard, so that the
# user's own settings are neither read nor changed.
home_with_jack_settings() {
  export HOME="$scratch/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  mkdir -p "$XDG_CONFIG_HOME"
  cat >"$XDG_CONFIG_HOME/Tapewise.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS
}

# Starts the standalone program $1 with its output in the scratch folder; its id is left in
# standalone_pid. It does not inherit the JACK lock, so that the lock ends with the script.
start_standalone() {
  "$1" >"$scratch/tapewise.log" 2>&1 9>&- &
  standalone_pid=$!
  started+=("$standalone_pid")
}

# The id of the program's visible main window, once it shows.
find_standalone_window() { xdotool search --onlyvisible --name '^Tapewise$' 2>/dev/null | head -n 1; }
# Waits at most $1 seconds for that window and leaves its id in `window`.
wait_for_standalone_window() { wait_for "$1" standalone_window_shows; }
standalone_window_shows() { window="$(find_standalone_window)"; [ -n "$window" ]; }

# ---- audio through the program's JACK client --------------------------------------------------

connected() { jack_lsp -c "$1" 2>/dev/null | grep -qx "   $2"; } # <port> <port it feeds or is fed by>

# The program has opened its JACK client, whether or not its ports are connected yet.
client_running() { jack_lsp | grep -q '^Tapewise:out_1$'; }

# A click train from jack_metro, named $1, fed into both of the program's inputs.
start_click_source() { # <client name> <bpm> <duration ms> <frequency> <amplitude>
  jack_metro -n "$1" -b "$2" -D "$3" -f "$4" -A "$5" >"$scratch/metro.log" 2>&1 9>&- &
  started+=($!)
  port_exists() { jack_lsp | grep -qx "$1"; }
  wait_for 10 port_exists "$1:$2_bpm" || fail "the click source did not start"
  connect_click_source "$1:$2_bpm"
}
connect_click_source() { # <port>
  local input
  for input in Tapewise:in_1 Tapewise:in_2; do
    jack_connect "$1" "$input" || fail "could not connect the click source to $input"
  done
}
disconnect_click_source() { # <port>
  local input
  for input in Tapewise:in_1 Tapewise:in_2; do
    jack_disconnect "$1" "$input" || fail "could not disconnect the click source"
  done
}

record_output() { # <seconds> <file>
  rm -f "$2"
  timeout 30 jack_rec -f "$2" -d "$1" Tapewise:out_1 Tapewise:out_2 >"$scratch/rec.log" 2>&1 9>&-
}
peak_of() { sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }'; }

# The peak of one second of the program's output.
output_peak() { record_output 1 "$scratch/out.wav" && peak_of "$scratch/out.wav"; }
peak_between() { # <low> <high>
  local peak
  peak=$(output_peak) || fail "recording the program's output failed"
  echo "peak of the output: $peak"
  awk -v p="${peak:-0}" -v lo="$1" -v hi="$2" 'BEGIN { exit !(p >= lo && p <= hi) }'
}
