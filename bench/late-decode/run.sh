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
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON \
  -DVELK_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target velk-bench-late-decode -j3 > /dev/null
bench="$build/bench/late-decode/velk-bench-late-decode"

clip="$build/bench-decode-1080p30s.mp4"
if [ ! -f "$clip" ]; then
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -bitexact "$clip.tmp.mp4"
  mv "$clip.tmp.mp4" "$clip"
fi

# CPU seconds (user + sys) of a command, its output discarded.
cpu() {
  /usr/bin/time -f "%U %S" -o "$build/bench-late-decode.time" "$@" > /dev/null 2>&1
  awk '{ printf "%.3f", $1 + $2 }' "$build/bench-late-decode.time"
}

runs=${RUNS:-3}
best_late="" best_full=""
for _ in $(seq "$runs"); do
  late=$(cpu "$bench" "$clip" 1 0 0)
  full=$(cpu "$bench" "$clip" 1 1 1)
  # The least CPU of the runs: the figure least disturbed by the rest of the machine.
  best_late=$(awk -v a="$late" -v b="$best_late" 'BEGIN { print (b == "" || a < b) ? a : b }')
  best_full=$(awk -v a="$full" -v b="$best_full" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
echo "late-decode threads=1: switches off ${best_late}s cpu, switches on ${best_full}s cpu" >&2
"$bench" "$clip" 1 0 0 >&2
"$bench" "$clip" 1 1 1 >&2
awk -v o="$best_late" -v p="$best_full" 'BEGIN { printf "ratio late_decode_cpu_threads1 %.3f\n", o / p }'
