#!/usr/bin/env bash
# A short fuzzing stage for the test command: every libFuzzer target for a few seconds (four at a
# time), then a small media mutation run with the sanitizer test build's tools and fixtures (run
# after the test tree was built and its fixtures made). One line per step; full output in
# build/fuzz/logs. Exits non-zero on any finding.
#   fuzz/smoke.sh [SECONDS_PER_TARGET (default 10)] [MUTANTS (default 6)]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
mutants=${2:-6}
status=0
echo "fuzzing each target for ${seconds}s"
PARALLEL=4 JOBS=$(nproc) fuzz/run.sh "$seconds" || status=1
echo "media mutation run of $mutants mutants"
fuzz/mutate_media.py -n "$mutants" --seed 1 -j 3 || status=1
exit $status
