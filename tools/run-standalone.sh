#!/usr/bin/env bash
# Builds and starts the standalone program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TAPEWISE_BUILD_DIR:-$root/build}"
"$root/tools/build.sh"
exec "$build_dir/Tapewise_artefacts/RelWithDebInfo/Standalone/Tapewise" "$@"
