#!/usr/bin/env bash
# Runs a program on an X display of its own (Xvfb) with a small window manager, as a desktop
# offers it to a host's windows (the framework's windows rely on the atoms a window manager
# declares); the display ends with the program, whose exit status this script passes on.
# Exit status 77 (skipped) when Xvfb is not installed.
#
# Usage: with-virtual-display.sh <program> [arguments...]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-session.sh"
# Reports go to standard output here, as the program's own do.
fail() { echo "FAILED: $*"; show_logs 20; exit 1; }

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs xvfb)"
require_tools openbox xprop

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tapewise-display.XXXXXX")"
stop_session_on_exit

start_virtual_display 15 || fail "Xvfb reported no display within 15 s"
# The window manager keeps its settings in a private home, away from the user's.
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" start_window_manager 15 \
  || fail "the window manager did not start"

status=0
"$@" || status=$?
exit "$status"
