#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: installs the dependencies, builds the test
# tree (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors) and runs CTest on all
# cores, then builds the thread tests again under ThreadSanitizer (build/tsan, target tsan_tests)
# and runs them (label tsan), and ends with a short fuzzing stage (fuzz/smoke.sh). Arguments go to
# the first CTest run.
# One line per step; the tools' output goes to build/logs/test.log, and a failing step prints
# the end of it (for tests: the failing tests' output and the summary).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/steps.sh
steps_begin test
jobs=$(nproc)

step "installing dependencies" scripts/install-deps.sh

step "configuring the test build (ASan+UBSan)" \
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS="-O1" -DVELK_WERROR=ON
step "building the test build" cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
step_tests "testing" ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600 "$@"

step "configuring the ThreadSanitizer build" \
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=thread \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS="-O1" -DVELK_WERROR=ON
step "building the thread tests" cmake --build build/tsan -j "$jobs" --target tsan_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
step_tests "testing under ThreadSanitizer" \
  ctest --test-dir build/tsan -j "$jobs" -L tsan --output-on-failure --timeout 600

# Every fuzz target for a few seconds and a small media mutation run (fuzz/smoke.sh).
step "fuzzing the parsers and playing damaged media" fuzz/smoke.sh

counts=$(grep -Eo 'tests failed out of [0-9]+' "$VELK_LOG" | grep -Eo '[0-9]+$' | paste -sd+)
echo "all tests passed ($counts tests; log: $VELK_LOG)"
