#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs VelkPlayer's main job: installs the dependencies,
# builds a release tree, generates a sample clip and plays it through the engine with velk-play,
# which prints its playback statistics as the last line. With a display the clip plays in a
# window, with sound when a sound device opens (the SDL output falls back to the paced null
# output otherwise); without a display it plays headless on the offscreen renderer.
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
video=offscreen
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  video=window
fi
echo "playing play_10s.mp4 ($video video, sdl audio)"
# The statistics (standard output) are the last line; diagnostics go to the log.
if ! MESA_GLES_VERSION_OVERRIDE=${MESA_GLES_VERSION_OVERRIDE:-2.0} \
  build/release/tools/velk-play/velk-play "$sample/play_10s.mp4" --video "$video" --audio sdl \
  2>>"$VELK_LOG"; then
  echo "FAILED: playing (log: $VELK_LOG)"
  exit 1
fi
