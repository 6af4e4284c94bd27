#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs VelkPlayer's main job: installs the dependencies,
# builds a release tree, generates a sample clip and probes it with velk-probe.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
sample=build/release/sample
tests/fixtures/make.sh "$sample"
build/release/tools/velk-probe/velk-probe "$sample/sample.mp4"
