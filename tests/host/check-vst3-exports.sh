#!/usr/bin/env bash
# A Linux VST3 module exports its three entry points and nothing of its own code or of the
# framework: a host (or another plug-in) with its own copy of the framework must not bind to ours.
# Weak instantiations of the C++ standard library stay visible, as its headers ask, and so do the
# linker's own section markers (__bss_start, _edata, _end), which GNU ld adds to some modules.
#
# Usage: check-vst3-exports.sh <module .so inside the bundle>
set -euo pipefail
module="$1"

exports="$(nm -D --defined-only --format=posix "$module" | awk '{ print $1 }' | sort -u)"
for entry in GetPluginFactory ModuleEntry ModuleExit; do
  grep -qx "$entry" <<<"$exports" || { echo "FAILED: $module does not export $entry"; exit 1; }
done

unexpected="$(grep -vx -e GetPluginFactory -e ModuleEntry -e ModuleExit -e __bss_start -e _edata -e _end <<<"$exports" \
  | grep -v -e '^_ZNSt' -e '^_ZNKSt' -e '^_ZSt' -e '^_ZTISt' -e '^_ZTSSt' -e '^_ZTVSt' -e '^_ZGVZNSt' -e '^_ZZNSt' -e '^_ZZNKSt' \
  | c++filt || true)"
if [ -n "$unexpected" ]; then
  echo "FAILED: $module exports $(wc -l <<<"$unexpected") further symbols, e.g.:"
  head -n 20 <<<"$unexpected"
  exit 1
fi
echo "PASSED: $module exports GetPluginFactory, ModuleEntry and ModuleExit"
