#!/usr/bin/env bash
# Decode benchmark: the whole video of a generated 30 s 1080p H.264 clip decoded through the
# decode API (velk-bench-decode) against `ffmpeg -threads N -i clip -an -f null -`, with one
# thread per core and with one thread. Prints "ratio decode_cpu_threadsN VALUE" lines: our CPU
# time (user + sys) divided by ffmpeg's; lower is better, the goal is 1.10 or lower.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/h-decoder-rel}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON \
  -DVELK_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target velk-bench-decode > /dev/null
bench="$build/bench/decode/velk-bench-decode"

clip="$build/bench-decode-1080p30s.mp4"
if [ ! -f "$clip" ]; then
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -bitexact "$clip.tmp.mp4"
  mv "$clip.tmp.mp4" "$clip"
fi

# CPU seconds (user + sys) of a command, its output discarded.
cpu() {
  /usr/bin/time -f "%U %S" -o "$build/bench-decode.time" "$@" > /dev/null 2>&1
  awk '{ printf "%.3f", $1 + $2 }' "$build/bench-decode.time"
}

runs=${RUNS:-3}
for threads in "$(nproc)" 1; do
  best_ours="" best_peer=""
  for _ in $(seq "$runs"); do
    ours=$(cpu "$bench" "$clip" "$threads")
    peer=$(cpu ffmpeg -nostdin -loglevel error -threads "$threads" -i "$clip" -an -f null -)
    # The least CPU of the runs: the figure least disturbed by the rest of the machine.
    best_ours=$(awk -v a="$ours" -v b="$best_ours" 'BEGIN { print (b == "" || a < b) ? a : b }')
    best_peer=$(awk -v a="$peer" -v b="$best_peer" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "decode threads=$threads: ours ${best_ours}s cpu, ffmpeg ${best_peer}s cpu" >&2
  awk -v o="$best_ours" -v p="$best_peer" -v n="$threads" \
    'BEGIN { printf "ratio decode_cpu_threads%d %.3f\n", n, o / p }'
done
