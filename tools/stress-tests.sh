#!/usr/bin/env bash
# Runs the unit and host tests over and over while every core is kept busy, and names each test
# that failed in any of the runs. A test that passes only on an idle machine is waiting on luck
# (a thread it hoped had run, a sleep it hoped was long enough) instead of on the progress it
# needs; run this before landing anything that adds a thread.
#
# It does not build: build first, into the same directory, e.g.
#   TAPEWISE_BUILD_DIR=build bash tools/build.sh && bash tools/stress-tests.sh 10
#
# Usage: stress-tests.sh [runs, default 10]
# The build directory is ${TAPEWISE_BUILD_DIR:-build}; each run's ctest output is kept in
# <build dir>/stress-tests/. Exits non-zero when any test failed in any run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TAPEWISE_BUILD_DIR:-$root/build}"
runs="${1:-10}"

[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [number of runs]" >&2; exit 2; }
[ -f "$build_dir/CTestTestfile.cmake" ] \
  || { echo "no tests in $build_dir: build first (TAPEWISE_BUILD_DIR=$build_dir bash tools/build.sh)" >&2; exit 2; }
command -v stress-ng >/dev/null || { echo "stress-ng is missing; run tools/install-deps.sh" >&2; exit 2; }

# For has_exited, which tells a child that has ended from one still running.
source "$root/tests/scripts/virtual-session.sh"

logs="$build_dir/stress-tests"
rm -rf "$logs"
mkdir -p "$logs"

# stress-ng leads a process group of its own with its workers, so that the whole group goes
# however this script ends.
stress_pid=""
stop_stress() {
  [ -n "$stress_pid" ] || return 0
  kill -TERM -- "-$stress_pid" 2>/dev/null || true
  wait "$stress_pid" 2>/dev/null || true
  stress_pid=""
}
trap stop_stress EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cores="$(nproc)"
setsid stress-ng --cpu "$cores" --quiet </dev/null >"$logs/stress-ng.log" 2>&1 &
stress_pid=$!

declare -A failed_runs=()

for ((run = 1; run <= runs; run++)); do
  log="$logs/run-$run.log"
  began=$SECONDS
  status=0
  ctest --test-dir "$build_dir" -L '^(unit|host)$' --no-tests=error --output-on-failure \
        --timeout 600 -j "$cores" >"$log" 2>&1 || status=$?

  # ctest lists each failed test (failed, timed out, crashed) once under this heading.
  mapfile -t failures < <(sed -n '/^The following tests FAILED:/,$p' "$log" \
                            | sed -nE 's/^[[:space:]]*[0-9]+ - (.+) \([^)]*\)$/\1/p')
  if [ "$status" -ne 0 ] && [ "${#failures[@]}" -eq 0 ]; then
    failures=("ctest itself (exit status $status)")
  fi

  for name in "${failures[@]}"; do
    failed_runs["$name"]=$(( ${failed_runs["$name"]:-0} + 1 ))
  done

  summary="$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary from ctest")"
  echo "run $run/$runs ($((SECONDS - began)) s): $summary"
  for name in "${failures[@]}"; do echo "  failed: $name"; done
done

# Runs that had the cores to themselves prove nothing.
if has_exited "$stress_pid"; then
  echo "stress-ng ended before the last run, so the runs were not all on a busy machine:" >&2
  cat "$logs/stress-ng.log" >&2
  exit 2
fi
stop_stress

echo
if [ "${#failed_runs[@]}" -eq 0 ]; then
  echo "no test failed in $runs runs with $cores cores busy"
  exit 0
fi

echo "tests that failed in $runs runs with $cores cores busy (output in $logs):"
for name in "${!failed_runs[@]}"; do
  printf '  %s: failed in %d of %d runs\n' "$name" "${failed_runs[$name]}" "$runs"
done | sort
exit 1
