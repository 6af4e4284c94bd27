#!/usr/bin/env bash
# Evening benchmark: one process plays PLAYBACKS (30) films and streams one after another through
# the real player screen (velk-bench-evening: headless, null audio; H.264/AAC MP4 files go to the
# system player as with the app's default setting), each for PLAY_S seconds (7), and prints the
# resident memory after each playback, its peak during it and the heap memory in use. The media
# are the streams benchmark's 40 s 720p H.264/AAC clip (MKV, MP4, MPEG-TS, HLS) and the playback
# benchmark's 30 s 1080p clip, in turn as local files and as streams from a paced HTTP server on
# loopback (paced_server.py at 3x the clip's byte rate). About 4 minutes a run with the defaults;
# LONG=1 plays the 40-minute evening (80 playbacks of 30 s).
#
# The evening runs twice in the same script: with the process's allocator policy
# (platform/core/memory_policy) and with glibc's defaults (VELK_MALLOC_DEFAULTS=1, the policy
# off). The last line of each run is its summary; then "ratio evening_peak_rss VALUE" (the highest
# peak of a playback) and "ratio evening_last_rss VALUE" (the resident size after the last
# playback), ours over glibc's defaults, lower is better, and each run's growth over its second
# half in MB (goal under 5 over the 40-minute evening). The heap in use staying level while the
# defaults' resident size climbs shows the growth is the allocator's.
#
# TOGETHER=1 runs the two evenings side by side (half the wall time; they share the cores and
# the paced server, which moves their memory little). Installs ffmpeg (the clips) itself; not
# part of CI. EVENING=PATH measures another build;
# BUILD_DIR overrides the build folder, JOBS the build parallelism (3). Each run's lines are kept in
# BUILD_DIR/evening-ours.out and evening-glibc.out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/h-evening-release}
if [ "${LONG:-0}" = 1 ]; then playbacks=${PLAYBACKS:-80} play_s=${PLAY_S:-30}; else playbacks=${PLAYBACKS:-30} play_s=${PLAY_S:-7}; fi
. "$root/bench/lib.sh"
if ! command -v ffmpeg > /dev/null; then apt-get install -y ffmpeg > /dev/null; fi
if [ -z "${EVENING:-}" ]; then
  bench_build "$build" velk-bench-evening
  EVENING="$build/bench/evening/velk-bench-evening"
fi
mkdir -p "$build"
media=$("$root/bench/streams/make_clips.sh" "$build/bench-streams-media")
cp -n "$("$root/bench/playback/make_clip.sh" "$build/bench-media")" "$media/clip_1080p.mp4"
work=$(mktemp -d "$build/evening-bench.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

duration_s=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$media/clip.mkv")
rate=$(echo "3 * $(wc -c < "$media/clip.mkv") / $duration_s" | bc -l)
python3 "$root/bench/streams/paced_server.py" "$media" --rate "$rate" --run-s "$((2 * playbacks * (play_s + 30) + 60))" > "$work/port" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(head -n 1 "$work/port" 2> /dev/null || true)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the paced server did not start" >&2; exit 1; }

# The evening's order: files and streams alternate, each container in turn.
shapes=("$media/clip_1080p.mp4" "http://127.0.0.1:$port/clip.mkv" "$media/clip.mkv"
  "http://127.0.0.1:$port/clip.ts" "$media/clip.ts" "http://127.0.0.1:$port/hls/index.m3u8"
  "$media/clip.mp4" "http://127.0.0.1:$port/clip.mp4")
list=()
for i in $(seq 0 $((playbacks - 1))); do list+=("${shapes[i % ${#shapes[@]}]}"); done

# evening LABEL [ENV...]: plays the list, its lines on standard error, the summary kept.
evening() {
  local label=$1
  shift
  echo "== evening: $label ($playbacks playbacks of ${play_s}s)" >&2
  env "$@" "$EVENING" --system-player --play-s "$play_s" "${list[@]}" | tee "$build/evening-$label.out" >&2
}
if [ "${TOGETHER:-0}" = 1 ]; then
  evening ours VELK_MALLOC_DEFAULTS=0 &
  ours_pid=$!
  evening glibc VELK_MALLOC_DEFAULTS=1
  wait "$ours_pid"
else
  evening ours VELK_MALLOC_DEFAULTS=0
  evening glibc VELK_MALLOC_DEFAULTS=1
fi

figure() { python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readlines()[-1])[sys.argv[2]])' "$build/evening-$1.out" "$2"; }
for f in peak_rss_mb rss_last_mb growth_second_half_mb heap_first_mb heap_last_mb; do
  echo "$f: ours $(figure ours $f), glibc defaults $(figure glibc $f)" >&2
done
awk -v o="$(figure ours peak_rss_mb)" -v p="$(figure glibc peak_rss_mb)" 'BEGIN { printf "ratio evening_peak_rss %.3f\n", o / p }'
awk -v o="$(figure ours rss_last_mb)" -v p="$(figure glibc rss_last_mb)" 'BEGIN { printf "ratio evening_last_rss %.3f\n", o / p }'
