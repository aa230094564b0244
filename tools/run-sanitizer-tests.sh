#!/usr/bin/env bash
# Builds the unit tests twice more with sanitizers, each in a build directory of its own, and runs
# them: every unit test under AddressSanitizer + UndefinedBehaviorSanitizer, the tests that run a
# second thread under ThreadSanitizer. Debug builds, so the framework's assertions are on (each one
# fails its test). Any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build_tests() {
  local dir="$1" sanitizers="$2"
  # build.sh configures a directory once; one made for other sanitizers is set to these first.
  if [ -f "$root/$dir/CMakeCache.txt" ] \
     && ! grep -qxF "TAPEWISE_SANITIZE:STRING=$sanitizers" "$root/$dir/CMakeCache.txt"; then
    cmake -S "$root" -B "$root/$dir" -DTAPEWISE_SANITIZE="$sanitizers"
  fi
  TAPEWISE_BUILD_DIR="$root/$dir" TAPEWISE_BUILD_TYPE=Debug TAPEWISE_BUILD_TARGET=tapewise_tests \
    bash "$root/tools/build.sh" -DTAPEWISE_SANITIZE="$sanitizers" -DTAPEWISE_BUILD_BENCH=OFF
}

# The suites whose tests run a second thread: a real audio thread against the message thread,
# the pad bank's loader pool, the handover slot's two sides.
threaded_suites='ComputerKeys|EditorHostileFiles|EditorSlicer|EditorSlicerLifetime|SlicerOutput|HandoverSlot|PadBank|PadBankLoading|PadVoices|KestovanAudioProcessorPads|KestovanAudioProcessorRealtime|RealtimeProbe|PluginState|LoopEngineOperations|SlicePreviewPlayer|PadStrip|PadStripPad'

# GCC leaves float-cast-overflow out of "undefined"; sample rates and lengths read from file
# headers go through floating point on their way to integers.
build_tests build-asan address,undefined,float-cast-overflow
ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir "$root/build-asan" -L unit --output-on-failure --timeout 600 -j "$(nproc)"

build_tests build-tsan thread
# No suppressions: the loop copies the engine accepts as races mark themselves in the code
# (engine/realtime/AcceptedRace.h). The longest access history, so that a report keeps both stacks
# as far as it can.
TSAN_OPTIONS="history_size=7:second_deadlock_stack=1" \
  ctest --test-dir "$root/build-tsan" -L unit -R "^($threaded_suites)\." --output-on-failure --timeout 600 -j "$(nproc)"
