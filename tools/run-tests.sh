#!/usr/bin/env bash
# Builds everything and runs every test (unit, plug-in load, standalone smoke), then the unit tests
# again under the sanitizers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TAPEWISE_BUILD_DIR:-$root/build}"
"$root/tools/build.sh"
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j "$(nproc)"
"$root/tools/run-sanitizer-tests.sh"
