# Shell functions the benchmark run scripts share; sourced, not run.

# bench_build BUILD TARGET...: configures BUILD as a Release tree with the benchmarks and without
# the tests, and builds the targets given.
bench_build() {
  local build=$1
  shift
  cmake -S "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON -DVELK_BUILD_TESTS=OFF > /dev/null
  cmake --build "$build" --target "$@" -j "${JOBS:-3}" > /dev/null
}

# bench_h264_clip DIR: prints the path of a generated 30 s 1080p25 H.264 clip (no audio, key frame
# every 2 s) in DIR, made once and kept. Fails (status 1) when the clip cannot be made; callers
# use it in a command substitution, where errexit does not reach.
bench_h264_clip() {
  local clip="$1/bench-decode-1080p30s.mp4"
  if [ ! -f "$clip" ]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y \
      -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -bitexact "$clip.tmp.mp4" || return 1
    mv "$clip.tmp.mp4" "$clip" || return 1
  fi
  echo "$clip"
}

# bench_cpu TIMEFILE COMMAND...: prints the CPU seconds (user + sys) of COMMAND, its output
# discarded; TIMEFILE holds /usr/bin/time's record.
bench_cpu() {
  local timefile=$1
  shift
  /usr/bin/time -f "%U %S" -o "$timefile" "$@" > /dev/null 2>&1
  awk '{ printf "%.3f", $1 + $2 }' "$timefile"
}

# bench_least A B: prints the smaller of two figures, or A when B is empty.
bench_least() {
  awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'
}

# bench_timed COMMAND...: runs COMMAND (its output kept) and prints the wall-clock seconds it took.
bench_timed() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
