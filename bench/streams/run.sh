#!/usr/bin/env bash
# Network stream benchmark: velk-play and mpv on the same throttled HTTP server, as slow or bursty
# links deliver a stream. The media (make_clips.sh) are a 40 s ~2 Mb/s H.264/AAC clip in MKV, MP4,
# MPEG-TS and HLS; paced_server.py serves each over loopback in bursts of BURST_BYTES (128 KiB)
# whose mean rate is 3x, 1.2x, 0.8x and 0.4x the file's own byte rate (its size over its
# duration; for HLS the playlist and segments together), a fresh server for every run.
#
# Each player plays each shape for a fixed wall-clock window of WINDOW_S seconds (15) with null
# outputs, and the script prints, side by side, the pictures shown in the window and the time to
# the first picture:
#  - velk-play FILE --audio null --video null --stop-at WINDOW_S: "frames_shown" (pictures handed
#    to the output) and "first_frame_ms", both counted from the tool's start of playback; the
#    JSON's wall time shows a playback that ended before the window, its A/V offset's p95 how
#    well sound and picture kept together, and "end" (when the tool prints it) how it ended. A run that prints no JSON counts as 0 pictures.
#  - mpv --no-config --vo=null --ao=null --dump-stats=FILE, ended by SIGINT one second after the
#    window: the "start video-flip" samples mpv records each time its output presents a picture
#    (dropped pictures are not presented). Their times are on mpv's clock, which starts at its
#    core's creation plus 10 s (the same clock as --msg-time's, checked against its "first video
#    frame after restart shown"), so the pictures counted are those presented within WINDOW_S of
#    mpv's start, and the first one's time is the time to the first picture.
# Then "ratio streams_pictures_SHAPE ours/mpv" (goal 1.0 or more) and "ratio
# streams_first_picture_SHAPE ours/mpv" (goal 1.0 or less; "inf" when only mpv showed a picture,
# "nan" when neither did) for each shape, SHAPE being e.g. mkv_120pct. The 1-minute load average
# at each run is printed beside its figures: other work on the machine skews them.
#
# Installs its peers (Debian's mpv and ffmpeg) itself; not part of CI. PLAY=PATH measures another
# velk-play build; BUILD_DIR overrides the build folder, JOBS the build parallelism (3).
# 16 shapes x 2 players x (WINDOW_S + ~1 s): about 9 minutes with the defaults.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/h-streams-release}
window_s=${WINDOW_S:-15}
burst_bytes=${BURST_BYTES:-131072}
. "$root/bench/lib.sh"
if ! command -v mpv > /dev/null || ! command -v ffmpeg > /dev/null; then
  apt-get install -y mpv ffmpeg > /dev/null
fi
if [ -z "${PLAY:-}" ]; then
  bench_build "$build" velk-play
  PLAY="$build/tools/velk-play/velk-play"
fi
mkdir -p "$build"
media=$("$root/bench/streams/make_clips.sh" "$build/bench-streams-media")
work=$(mktemp -d "$build/streams-bench.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

duration_s=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$media/clip.mkv")
# The byte rate of each container: all the bytes a player fetches over the clip's duration.
byte_rate() { echo "$(cat "$@" | wc -c) / $duration_s" | bc -l; }

# serve RATE: starts a fresh paced server on the media folder; sets server_pid and port.
serve() {
  python3 "$root/bench/streams/paced_server.py" "$media" --rate "$1" --burst "$burst_bytes" \
    --run-s "$((window_s + 40))" > "$work/port" &
  server_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(head -n 1 "$work/port" 2> /dev/null || true)
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "the paced server did not start" >&2
  exit 1
}
unserve() {
  kill "$server_pid" 2> /dev/null || true
  wait "$server_pid" 2> /dev/null || true
  server_pid=""
}
load() { cut -d ' ' -f 1 /proc/loadavg; }

# ours URL: prints "PICTURES FIRST_MS NOTE" for velk-play; FIRST_MS is "-" without a picture.
ours() {
  timeout -k 5 "$((window_s + 20))" "$PLAY" "$1" --audio null --video null --stop-at "$window_s" \
    > "$work/ours.json" 2> "$work/ours.err" || true
  python3 - "$work/ours.json" << 'PY'
import json, sys
lines = [l for l in open(sys.argv[1]) if l.startswith("{")]
if not lines:
    print("0 - no-JSON")
    sys.exit()
j = json.loads(lines[-1])
first = j.get("first_frame_ms")
end = j.get("end")
note = "wall=%.1fs" % j["wall_s"]
if j.get("av_offset_ms"):
    note += ",av_p95=%.0fms" % j["av_offset_ms"]["p95"]
if isinstance(end, dict):
    note += ",end=%s" % end.get("kind")
    if end.get("detail"):
        note += "(%s)" % str(end["detail"]).replace(" ", "_")
print(j["frames_shown"], "-" if first is None else "%.0f" % first, note)
PY
}

# peer URL: prints "PICTURES FIRST_MS" for mpv.
peer() {
  rm -f "$work/mpv.stats"
  timeout -s INT -k 5 "$((window_s + 1))" mpv --no-config --ytdl=no --vo=null --ao=null \
    --dump-stats="$work/mpv.stats" "$1" > /dev/null 2>&1 || true
  awk -v w="$window_s" '
    $2 == "start" && $3 == "video-flip" {
      t = ($1 - 10000000) / 1000
      if (t < w * 1000) { n++; if (first == "") first = t }
    }
    END { printf "%d %s\n", n, first == "" ? "-" : sprintf("%.0f", first) }' "$work/mpv.stats" 2> /dev/null ||
    echo "0 -"
}

ratios=()
for container in mkv mp4 ts hls; do
  case $container in
    hls) url_path=hls/index.m3u8; rate=$(byte_rate "$media"/hls/*) ;;
    *) url_path=clip.$container; rate=$(byte_rate "$media/clip.$container") ;;
  esac
  for pct in 300 120 80 40; do
    shape="${container}_${pct}pct"
    link_rate=$(echo "$rate * $pct / 100" | bc -l)
    serve "$link_rate"
    load_ours=$(load)
    read -r ours_n ours_first ours_note <<< "$(ours "http://127.0.0.1:$port/$url_path")"
    unserve
    serve "$link_rate"
    load_peer=$(load)
    read -r peer_n peer_first <<< "$(peer "http://127.0.0.1:$port/$url_path")"
    unserve
    printf '%-11s %4.0f KB/s: velk-play %4d pictures, first %6s ms (%s, load %s) | mpv %4d pictures, first %6s ms (load %s)\n' \
      "$shape" "$(echo "$link_rate / 1000" | bc -l)" "$ours_n" "$ours_first" "$ours_note" "$load_ours" \
      "$peer_n" "$peer_first" "$load_peer" >&2
    ratios+=("$(awk -v s="$shape" -v o="$ours_n" -v p="$peer_n" \
      'BEGIN { printf "ratio streams_pictures_%s %s", s, (p > 0 ? sprintf("%.3f", o / p) : (o > 0 ? "inf" : "nan")) }')")
    ratios+=("$(awk -v s="$shape" -v o="$ours_first" -v p="$peer_first" 'BEGIN {
      if (o == "-") r = (p == "-") ? "nan" : "inf"; else if (p == "-") r = "0.000"; else r = sprintf("%.3f", o / p)
      printf "ratio streams_first_picture_%s %s", s, r }')")
  done
done
printf '%s\n' "${ratios[@]}"
