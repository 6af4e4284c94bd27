#!/usr/bin/env bash
# Decode benchmark: the whole video of a generated 30 s 1080p H.264 clip decoded through the
# decode API (velk-bench-decode) against `ffmpeg -threads N -i clip -an -f null -`, with one
# thread per core and with one thread. Prints "ratio decode_cpu_threadsN VALUE" lines: our CPU
# time (user + sys) divided by ffmpeg's; lower is better, the goal is 1.10 or lower.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/h-decoder-rel}
. "$root/bench/lib.sh"
bench_build "$build" velk-bench-decode
bench="$build/bench/decode/velk-bench-decode"
clip=$(bench_h264_clip "$build")
cpu() { bench_cpu "$build/bench-decode.time" "$@"; }

runs=${RUNS:-3}
for threads in "$(nproc)" 1; do
  best_ours="" best_peer=""
  for _ in $(seq "$runs"); do
    ours=$(cpu "$bench" "$clip" "$threads")
    peer=$(cpu ffmpeg -nostdin -loglevel error -threads "$threads" -i "$clip" -an -f null -)
    # The least CPU of the runs: the figure least disturbed by the rest of the machine.
    best_ours=$(bench_least "$ours" "$best_ours")
    best_peer=$(bench_least "$peer" "$best_peer")
  done
  echo "decode threads=$threads: ours ${best_ours}s cpu, ffmpeg ${best_peer}s cpu" >&2
  awk -v o="$best_ours" -v p="$best_peer" -v n="$threads" \
    'BEGIN { printf "ratio decode_cpu_threads%d %.3f\n", n, o / p }'
done
