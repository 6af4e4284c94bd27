#!/usr/bin/env bash
# Builds the kernel benchmark on a Release tree and runs it: one "ratio NAME VALUE" line per
# kernel (its time over its scalar reference's; the goal is 0.67 or lower).
# VELK_BENCH_BUILD names the build directory (default build/bench); extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELK_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON -DVELK_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build" --target velk_kernels_bench >/dev/null
"$build/bench/kernels/velk_kernels_bench"
