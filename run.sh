#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs VelkPlayer: installs the dependencies, builds a
# release tree and generates a sample clip. With a display it starts the app, velkplayer, in a
# window on a device root whose media home holds the clip. Without one it plays the clip headless
# through the engine with velk-play on the offscreen renderer, which prints its playback
# statistics as the last line, and says how to start the app under Xvfb.
# One line per step; the tools' output goes to build/logs/run.log.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/steps.sh
steps_begin run

step "installing dependencies" scripts/install-deps.sh
step "configuring the release build" \
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF
step "building" cmake --build build/release -j "$(nproc)"
sample=build/release/sample
step "making the sample clip" tests/fixtures/make.sh "$sample"
root=build/release/device
mkdir -p "$root/var/mobile/Media"
cp -n "$sample/play_10s.mp4" "$root/var/mobile/Media/" || true
app="build/release/src/velkplayer/velkplayer --root $root"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "starting the app: $app"
  exec $app 2>>"$VELK_LOG"
fi
echo "no display: to start the app under Xvfb: xvfb-run -a -s '-screen 0 800x600x24' $app"
echo "playing play_10s.mp4 headless (offscreen video, sdl audio)"
# The statistics (standard output) are the last line; diagnostics go to the log.
if ! MESA_GLES_VERSION_OVERRIDE=${MESA_GLES_VERSION_OVERRIDE:-2.0} \
  build/release/tools/velk-play/velk-play "$sample/play_10s.mp4" --video offscreen --audio sdl \
  2>>"$VELK_LOG"; then
  echo "FAILED: playing (log: $VELK_LOG)"
  exit 1
fi
