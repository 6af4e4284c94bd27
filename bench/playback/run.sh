#!/usr/bin/env bash
# Playback benchmark on a generated 30 s 1080p25 H.264/AAC clip, played in real time:
#  - CPU seconds of velk-play with the null audio and video outputs against
#    `mpv --no-config --vo=null --ao=null` (ratio playback_cpu_null; goal 1.0 or lower);
#  - CPU seconds of velk-play with the offscreen GL renderer against ffplay on SDL's offscreen
#    video driver with the dummy audio driver (ratio playback_cpu_offscreen; goal 1.0 or lower).
#  - CPU seconds of the same playback through the real player screen (velk-bench-screen-play:
#    offscreen renderer, null audio) beside velk-play's, against the same ffplay run (ratio
#    screen_playback_cpu_offscreen), with its A/V offset and share of pictures shown.
# Also prints velk-play's statistics (A/V offset, pictures shown, first-picture and key-frame seek
# latencies) and the time codec_pause and codec_continue take while 1080p video decodes.
# Installs its peers (Debian's mpv and ffmpeg) itself; not part of CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/h-play-release}
if ! command -v mpv > /dev/null || ! command -v ffplay > /dev/null; then
  apt-get install -y mpv ffmpeg > /dev/null
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON \
  -DVELK_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target velk-play velk-bench-pause velk-bench-screen-play > /dev/null
play="$build/tools/velk-play/velk-play"
clip=$("$root/bench/playback/make_clip.sh" "$build/bench-media")
export MESA_GLES_VERSION_OVERRIDE=2.0

# CPU seconds (user + sys) of a command; its standard output goes to $build/bench-playback.out.
cpu() {
  /usr/bin/time -f "%U %S" -o "$build/bench-playback.time" "$@" > "$build/bench-playback.out" 2> /dev/null
  awk '{ printf "%.3f", $1 + $2 }' "$build/bench-playback.time"
}

ours_null=$(cpu "$play" "$clip" --audio null --video null)
echo "velk-play null outputs: $(cat "$build/bench-playback.out")" >&2
peer_null=$(cpu mpv --no-config --vo=null --ao=null "$clip")
echo "playback null: ours ${ours_null}s cpu, mpv ${peer_null}s cpu" >&2

ours_gl=$(cpu "$play" "$clip" --audio null --video offscreen)
echo "velk-play offscreen: $(cat "$build/bench-playback.out")" >&2
peer_gl=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy cpu ffplay -autoexit -loglevel error "$clip")
echo "playback offscreen: ours ${ours_gl}s cpu, ffplay ${peer_gl}s cpu" >&2

ours_screen=$(VELK_RESOURCES="$root/resources" cpu "$build/bench/playback/velk-bench-screen-play" "$clip")
echo "player screen offscreen: $(cat "$build/bench-playback.out")" >&2
echo "playback offscreen: player screen ${ours_screen}s cpu, velk-play ${ours_gl}s cpu, ffplay ${peer_gl}s cpu" >&2

"$play" "$clip" --audio null --video null --seek-at 5:20 --stop-at 12 | sed 's/^/velk-play seek: /' >&2
"$build/bench/playback/velk-bench-pause" "$clip" | sed 's/^/pause and continue: /' >&2

awk -v o="$ours_null" -v p="$peer_null" 'BEGIN { printf "ratio playback_cpu_null %.3f\n", o / p }'
awk -v o="$ours_gl" -v p="$peer_gl" 'BEGIN { printf "ratio playback_cpu_offscreen %.3f\n", o / p }'
awk -v o="$ours_screen" -v p="$peer_gl" 'BEGIN { printf "ratio screen_playback_cpu_offscreen %.3f\n", o / p }'
