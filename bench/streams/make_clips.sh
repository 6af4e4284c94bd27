#!/usr/bin/env bash
# Generates the streams benchmark's media into OUTDIR (kept when they exist): 40 s of 720p25
# H.264 at about 2 Mb/s (x264's defaults but for the bit rate, held by a VBV so that any stretch
# of the file carries about the mean rate) with 44.1 kHz stereo AAC, in Matroska (clip.mkv), MP4
# with the index in front (clip.mp4), MPEG-TS (clip.ts) and HLS (hls/index.m3u8 and its
# segments, cut at the key frames). Prints OUTDIR.
set -euo pipefail
out=${1:?usage: make_clips.sh OUTDIR}
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
if [ ! -f "$out/clip.mkv" ]; then
  # Temporal noise keeps the test picture from compressing far below the target rate.
  ff -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=40,noise=alls=10:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=40" \
    -ac 2 -c:v libx264 -b:v 1850k -maxrate 2200k -bufsize 2000k -pix_fmt yuv420p \
    -c:a aac -b:a 128k -shortest "$out/clip.tmp.mkv"
  mv "$out/clip.tmp.mkv" "$out/clip.mkv"
fi
if [ ! -f "$out/clip.mp4" ]; then
  ff -i "$out/clip.mkv" -c copy -movflags +faststart "$out/clip.tmp.mp4"
  mv "$out/clip.tmp.mp4" "$out/clip.mp4"
fi
if [ ! -f "$out/clip.ts" ]; then
  ff -i "$out/clip.mkv" -c copy -f mpegts "$out/clip.tmp.ts"
  mv "$out/clip.tmp.ts" "$out/clip.ts"
fi
if [ ! -f "$out/hls/index.m3u8" ]; then
  rm -rf "$out/hls.tmp"
  mkdir -p "$out/hls.tmp"
  ff -i "$out/clip.mkv" -c copy -f hls -hls_time 4 -hls_list_size 0 -hls_playlist_type vod \
    -hls_segment_filename "$out/hls.tmp/seg%03d.ts" "$out/hls.tmp/index.m3u8"
  rm -rf "$out/hls"
  mv "$out/hls.tmp" "$out/hls"
fi
echo "$out"
