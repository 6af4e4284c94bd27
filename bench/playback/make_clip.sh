#!/usr/bin/env bash
# Generates the playback benchmark's clip: 30 s of 1080p25 H.264 (key frame every 2 s) with
# 44.1 kHz stereo AAC, into OUTDIR/clip_1080p_30s.mp4 (kept when it exists).
set -euo pipefail
out=${1:?usage: make_clip.sh OUTDIR}
mkdir -p "$out"
clip="$out/clip_1080p_30s.mp4"
[ -f "$clip" ] && { echo "$clip"; exit 0; }
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
  -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -b:a 128k -shortest \
  "$clip.tmp.mp4"
mv "$clip.tmp.mp4" "$clip"
echo "$clip"
