#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs VelkPlayer: installs the dependencies, builds a
# release tree and generates a sample clip. With a display it starts the app, velkplayer, in a
# window on a device root whose media home holds the clip. Without one it plays the clip headless
# through the engine with velk-play on the offscreen renderer, which prints its playback
# statistics as the last line, and says how to start the app under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
sample=build/release/sample
tests/fixtures/make.sh "$sample"
root=build/release/device
mkdir -p "$root/var/mobile/Media"
cp -n "$sample/play_10s.mp4" "$root/var/mobile/Media/" || true
app="build/release/src/velkplayer/velkplayer --root $root"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec $app
fi
echo "No display: playing the clip headless. To start the app under Xvfb: xvfb-run -a -s '-screen 0 800x600x24' $app"
MESA_GLES_VERSION_OVERRIDE=${MESA_GLES_VERSION_OVERRIDE:-2.0} \
  build/release/tools/velk-play/velk-play "$sample/play_10s.mp4" --video offscreen --audio sdl
