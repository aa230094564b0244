#!/usr/bin/env bash
# Configures (once) and builds Tapewise in ./build. A build directory that is already there is
# reused, so a second run only rebuilds what changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TAPEWISE_BUILD_DIR:-$root/build}"

# Lets ccache hit across clones of the repository on the same machine.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="${TAPEWISE_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
# TAPEWISE_BUILD_TARGET builds one target (and what it needs) instead of everything.
target=()
[ -n "${TAPEWISE_BUILD_TARGET:-}" ] && target=(--target "$TAPEWISE_BUILD_TARGET")
# TAPEWISE_JOBS caps the compile jobs when several builds share the machine.
cmake --build "$build_dir" "${target[@]}" --parallel "${TAPEWISE_JOBS:-$(nproc)}"
