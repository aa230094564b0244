#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Tapewise needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git clang clang-format python3
  # the framework and what its modules link on Linux
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl-dev
  # codecs that Debian's framework leaves to the system
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
  # tests
  libgtest-dev xvfb xdotool openbox x11-apps x11-utils imagemagick fonts-dejavu-core jackd2 sox lame procps stress-ng
  # a real DAW that loads the plug-in in the host tests (headless, on its dummy backend)
  ardour
  # profiling the benchmark's hot paths
  linux-perf valgrind
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # jackd2 asks whether to enable real-time priority; answer it up front.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
