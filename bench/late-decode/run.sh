#!/usr/bin/env bash
# Late-decode benchmark: the whole video of a generated 30 s 1080p H.264 clip (B pictures, the
# encoder's defaults) decoded at one thread through the decode API with both per-packet switches
# off on every packet (no non-reference B pictures, no deblocking: how the video thread decodes
# late packets) against both on (the normal decode, the peer). Prints
# "ratio late_decode_cpu_threads1 VALUE": CPU time (user + sys) with the switches off divided by
# that with them on; lower is better, the goal is 0.7 or lower.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/h-additions-rel}
. "$root/bench/lib.sh"
bench_build "$build" velk-bench-late-decode
bench="$build/bench/late-decode/velk-bench-late-decode"
clip=$(bench_h264_clip "$build")
cpu() { bench_cpu "$build/bench-late-decode.time" "$@"; }

runs=${RUNS:-3}
best_late="" best_full=""
for _ in $(seq "$runs"); do
  late=$(cpu "$bench" "$clip" 1 0 0)
  full=$(cpu "$bench" "$clip" 1 1 1)
  # The least CPU of the runs: the figure least disturbed by the rest of the machine.
  best_late=$(bench_least "$late" "$best_late")
  best_full=$(bench_least "$full" "$best_full")
done
echo "late-decode threads=1: switches off ${best_late}s cpu, switches on ${best_full}s cpu" >&2
"$bench" "$clip" 1 0 0 >&2
"$bench" "$clip" 1 1 1 >&2
awk -v o="$best_late" -v p="$best_full" 'BEGIN { printf "ratio late_decode_cpu_threads1 %.3f\n", o / p }'
