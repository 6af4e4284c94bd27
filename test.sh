#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: installs the dependencies, builds the test
# tree (AddressSanitizer + UndefinedBehaviorSanitizer) and runs CTest on all cores, then builds the
# thread tests again under ThreadSanitizer (build/tsan, target tsan_tests) and runs them (label tsan).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS="-O1"
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600 "$@"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=thread \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS="-O1"
cmake --build build/tsan -j "$jobs" --target tsan_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
ctest --test-dir build/tsan -j "$jobs" -L tsan --output-on-failure --timeout 600

# Fuzzing: every libFuzzer target for a few seconds and a small media mutation run (fuzz/).
fuzz/smoke.sh
