#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for N seconds (default 60) on a corpus seeded with a few valid inputs: the seeds kept in
# fuzz/corpus/<target>/, a few written here, and for the H.264 targets small streams made with
# ffmpeg (skipped when it is missing).
#   fuzz/run.sh [SECONDS] [TARGET...]  BUILD_DIR overrides the build folder (default build/fuzz),
#                                      JOBS the build parallelism (default 3), PARALLEL how many
#                                      targets run at once (default 1)
# Prints one line per target (runs, time, and on a finding the log and the input that found it);
# each target's full output is in BUILD_DIR/logs/<target>.log. Exits non-zero on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(http_head multipart ftp_command h264_readers avcc_record plist settings_store
  record_file favourites byte_ranges url_form request_target subtitles ssdp upnp_xml
  web_links stream_links)
build=${BUILD_DIR:-build/fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVELK_FUZZ=ON -DVELK_BUILD_TESTS=OFF \
  -DVELK_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 >/dev/null
mkdir -p "$build/logs"
if ! cmake --build "$build" -j "${JOBS:-3}" --target "${targets[@]/#/fuzz_}" \
  >"$build/logs/build.log" 2>&1; then
  echo "fuzz: build failed, see $build/logs/build.log"
  exit 1
fi

seed() {  # seed DIR NAME BYTES...
  mkdir -p "$1"
  printf "%b" "$3" >"$1/$2"
}
corpus="$build/corpus"
seed "$corpus/http_head" get '\x05GET /files/a%20b.mp4 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9,20-\r\n\r\n'
seed "$corpus/http_head" post '\x00POST /files HTTP/1.1\r\nContent-Type: multipart/form-data; boundary="xY"\r\nContent-Length: 12\r\n\r\n'
seed "$corpus/http_head" abs '\x09GET http://h:8080/../index.html?x HTTP/1.0\r\n\r\n'
seed "$corpus/ftp_command" port '\x08/var/mobilePORT 127,0,0,1,4,1\r\n'
seed "$corpus/ftp_command" eprt '\x00EPRT |2|::1|2121|\r\n'
seed "$corpus/ftp_command" lprt '\x00LPRT 6,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,2,8,73'
seed "$corpus/ftp_command" path '\x04/a/bRETR -la ../../x/./y//z'
seed "$corpus/ftp_command" names '\x00STOR rlo-\xe2\x80\xaegpm.exe\xc2\x85\xe2\x81\xa6caf\xe9\xed\xa0\x80.mp4\r\n'
seed "$corpus/multipart" upload '\x02\x03abc--abc\r\nContent-Disposition: form-data; name="newfile"; filename="C:\\\\x\\\\a\\"b.mp4"\r\n\r\nDATA\r\n--ab\r\n--abc--\r\n'
seed "$corpus/ssdp" notify '\x0a\x00\x00\x02NOTIFY * HTTP/1.1\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: http://10.0.0.2:8200/rootDesc.xml\r\nNTS:ssdp:alive\r\nUSN: uuid:4d696e69::urn:schemas-upnp-org:device:RenderingControl:1\r\n\r\n'
seed "$corpus/ssdp" answer '\xc0\xa8\x01\x14HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nLOCATION: http://127.0.0.1:49152/desc.xml\r\nST: upnp:rootdevice\r\nUSN: uuid:1234::upnp:rootdevice\r\n\r\n'
seed "$corpus/upnp_xml" description '\x00<root><device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>S</friendlyName><UDN>uuid:1</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>/ctl</controlURL></service></serviceList></device></root>'
seed "$corpus/upnp_xml" didl '\x01<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/"><container id="64" parentID="0"><dc:title>F</dc:title></container><item id="64$1" parentID="64"><dc:title>a &amp; b</dc:title><res protocolInfo="http-get:*:video/mp4:*" size="9">http://h/1.mp4</res><res>http://h/2.mp4</res></item></DIDL-Lite>'
seed "$corpus/upnp_xml" event '\x04<e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0"><e:property><LastChange>&lt;Event&gt;&lt;InstanceID val="0"&gt;&lt;TransportState val="STOPPED"/&gt;&lt;/InstanceID&gt;&lt;/Event&gt;</LastChange></e:property></e:propertyset>'
seed "$corpus/upnp_xml" browse '\x03<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><u:BrowseResponse><Result>&lt;DIDL-Lite&gt;&lt;item id="1"&gt;&lt;res&gt;http://h/a&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;</Result><NumberReturned>1</NumberReturned><TotalMatches>2500</TotalMatches></u:BrowseResponse></s:Body></s:Envelope>'
seed "$corpus/upnp_xml" fault '\x03<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault><detail><UPnPError><errorCode>701</errorCode><errorDescription>No such obj'
seed "$corpus/web_links" page 'http://cat.test/s/list.aspx?t=1\n<html><HEAD><base href="../r/"></HEAD><a href=\x27a.mp3#Radio%20One#forsys\x27>1</a><A HREF=x?a+b&amp;c>2</A><area href="//h/x"><a href="mailto:a@b">'
seed "$corpus/web_links" broken 'about:blank\n<table><a href="http://h.test/a b"><tr><td><a href=#f <template><a href=t></template><svg><a href=s>'
# Deep nesting, formatting elements to clone and an attribute flood for the web page reader (its
# tree is freed without recursion, its parse given up past its limits).
flood() {  # flood NAME HEAD UNIT TIMES TAIL
  mkdir -p "$corpus/web_links"
  { printf 'http://cat.test/s/list.aspx?t=1\n<a href=first.mp3>1</a>%s' "$2"
    awk -v unit="$3" -v times="$4" 'BEGIN { for (i = 0; i < times; i++) printf "%s", unit }'
    printf '%s' "$5"; } >"$corpus/web_links/$1"
}
flood deep-templates '' '<template>' 20000 '<a href=deep.mp3>'
flood deep-tables '' '<table><tr><td>' 13000 '<a href=deep.mp3>'
flood deep-framesets '' '<frameset>' 20000 ''
flood deep-svg-math '' '<svg><math>' 15000 '<a href=deep.mp3>'
flood nested-div-b '' '<div><b>' 25000 '<a href=deep.mp3>'
flood formatting-clones "<div>$(seq -f '<b id=%g>' 2000 | tr -d '\n')</div>" '<div>x</div>' 3000 ''
flood attribute-flood "<a href=x $(seq -f 'a%g' 30000 | tr '\n' ' ')>" '' 0 ''
seed "$corpus/stream_links" stream '\x02http://s.test/a.mp3#Radio%20One#forsys'
seed "$corpus/stream_links" catalogue '\x00http://c.test/list.aspx?cat=9&t=2'
seed "$corpus/stream_links" plus '\x01rtsp://s.test/x?a+b%C3%A9#A#B'
# UPnP documents of nearly the 1 MiB bound: 24,000 nested embedded devices, 100,000 nested elements
# in a DIDL-Lite item, and 16,000 items (the upnp_xml target runs with inputs up to 1.1 MB).
if command -v python3 >/dev/null; then
  python3 - "$corpus/upnp_xml" <<'PY'
import os, sys
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
def seed(name, data):
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)
n = 24000
seed("huge-deep-description", b"\x00<root><device><deviceType>t</deviceType><UDN>uuid:d</UDN>" +
     b"<deviceList><device>" * n + b"</device></deviceList>" * n + b"</device></root>")
seed("huge-deep-didl", b"\x01<DIDL-Lite><item id=\"1\">" + b"<a>" * 100000 + b"</a>" * 100000 + b"</item></DIDL-Lite>")
seed("huge-didl", b"\x01<DIDL-Lite>" + b"<item id=\"1\"><dc:title>t</dc:title><res>http://h/a</res></item>" * 16000 +
     b"</DIDL-Lite>")
PY
fi
# Hand-made H.264 headers for what x264 does not write: reference-list modifications in P and B
# slices, and order counts with a bottom-field delta (SPS, PPS, then IDR, P, P, B slices).
seed "$corpus/h264_readers" modifications '\x00\x00\x00\x00\x00\x00\x01\x67\x4d\x00\x1e\xec\xa0\xa0\xfc\x80\x00\x00\x00\x01\x68\xce\x38\x80\x00\x00\x00\x01\x65\xb8\x40\x80\x00\x00\x00\x01\x41\xe2\x21\x00\x00\x00\x01\x41\xe4\x43\x92\x00\x00\x00\x01\x01\xa9\x85\x36\x48\x00\x00\x00\x01\x01\xa9\x8d\x2a\x48'
seed "$corpus/h264_readers" bottom-delta '\x00\x00\x00\x00\x00\x00\x01\x67\x4d\x00\x1e\xec\xa0\xa0\xfc\x80\x00\x00\x00\x01\x68\xde\x38\x80\x00\x00\x00\x01\x65\xb8\x40\x70\x00\x00\x00\x01\x41\xe3\x41\x48\x00\x00\x00\x01\x41\xe4\x44\x80\x00\x00\x00\x01\x01\xa9\x84\xe2'
# Subtitle seeds: first byte 0 SubRip, 1 SubStation Alpha (both "Auto"; 0x10 picks
# "Unicode(UTF-16LE)"), 2 an ASS packet, 3 a mov_text packet.
seed "$corpus/subtitles" srt '\x00\xef\xbb\xbf1\r\n00:00:01,000 --> 00:00:02,500\r\nOne\r\n\r\n2\n00:00:03,000 --> 00:00:04,000 X1:1\nTwo\nlines\n'
seed "$corpus/subtitles" srt16 '\x10\xff\xfe1\x00\n\x000\x00:\x000\x00:\x001\x00,\x000\x00 \x00-\x00-\x00>\x00 \x000\x00:\x000\x00:\x002\x00,\x000\x00\n\x00A\x00\n\x00'
seed "$corpus/subtitles" srt-utf8 '\x001\r\n00:00:01,000 --> 00:00:02,000\r\nZweite Zeile \xc3\xa4\xc3\xb6\xc3\xbc\r\n\r\n'
seed "$corpus/subtitles" srt-latin1 '\x001\r\n00:00:01,000 --> 00:00:02,000\r\nZweite Zeile \xe4\xf6\xfc\r\n\r\n'
seed "$corpus/subtitles" srt-gb18030 '\x001\r\n00:00:01,000 --> 00:00:02,000\r\n\xd6\xd0\xce\xc4 \x81\x30\x8a\x31\r\n\r\n'
seed "$corpus/subtitles" ass '\x01[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,{\\i1}Hello\\NWorld\nComment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,x\n[Fonts]\n'
seed "$corpus/subtitles" ass-packet '\x32\x33,0,Default,,0,0,0,,a}b{\\b1}c{d'
seed "$corpus/subtitles" mov-text '\x33\x00\x05Hi\nyo\x00\x00\x00\x0cstyl\x00\x00\x00\x00'

# H.264 seeds: per stream kind, the avcC record, the start-code stream and the length-prefixed
# packets of a few tiny pictures (x264's option SEI removed to keep them small).
h264_seeds() {
  command -v ffmpeg >/dev/null || { echo "fuzz: no ffmpeg, H.264 targets start unseeded"; return; }
  local tmp
  tmp=$(mktemp -d)
  ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 "$@"; }
  le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
  local -A kinds=(
    [bframes]="-bf 3 -refs 4 -x264-params b-pyramid=normal"
    [weighted]="-bf 2 -refs 3 -x264-params weightp=2:weightb=1"
    [ponly]="-bf 0 -refs 2"
    [interlaced]="-bf 2 -flags +ildct+ilme -x264-params tff=1"
    [high444]="-bf 2 -pix_fmt yuv444p -x264-params cqm=jvt"
    [main32]="-bf 2 -profile:v main -level 3.2 -refs 5"
  )
  mkdir -p "$corpus/h264_readers" "$corpus/avcc_record"
  for kind in "${!kinds[@]}"; do
    local f="$tmp/$kind"
    # shellcheck disable=SC2086
    ff -f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 -c:v libx264 -preset veryfast \
      -pix_fmt yuv420p ${kinds[$kind]} -bsf:v filter_units=remove_types=6 -bitexact "$f.mp4"
    ff -i "$f.mp4" -map 0:v -c copy -f h264 "$f.annexb"
    ff -i "$f.mp4" -map 0:v -c copy -f data "$f.len"
    # The avcC box's payload: its size is the four bytes before the type.
    local at size
    at=$(grep -obUaP 'avcC' "$f.mp4" | head -n1 | cut -d: -f1)
    size=$(od -An -tu4 --endian=big -j $((at - 4)) -N4 "$f.mp4" | tr -d ' ')
    tail -c +$((at + 5)) "$f.mp4" | head -c $((size - 8)) >"$f.avcc"
    # h264_readers: choices byte, extradata size, extradata, packets.
    { printf '\x00'; le16 0; cat "$f.annexb"; } >"$corpus/h264_readers/$kind-annexb"
    { printf '\x01'; le16 $((size - 8)); cat "$f.avcc" "$f.len"; } >"$corpus/h264_readers/$kind-avcc"
    cp "$f.avcc" "$corpus/avcc_record/$kind-avcc"
    head -c 200 "$f.annexb" >"$corpus/avcc_record/$kind-annexb"
    cp "$f.len" "$corpus/avcc_record/$kind-len"
  done
  rm -rf "$tmp"
}
# Tokens for the H.264 targets: start codes, NAL headers, an avcC head, and exp-Golomb codes of
# 23 and 31 leading zeros (the values near the 32-bit limit, an emulation-prevention byte inside).
h264_dict="$build/h264.dict"
cat >"$h264_dict" <<'DICT'
"\x00\x00\x01"
"\x00\x00\x00\x01"
"\x00\x00\x03"
"\x00\x00\x03\x01"
"\x00\x00\x03\x00\x01"
"\x00\x00\x03\x00\x01\xff\xff\xff"
"\x67\x4d\x00\x1e"
"\x68\xce"
"\x01\x64\x00\x1e\xff\xe1"
DICT
for target in "${targets[@]}"; do
  if [ "$target" = h264_readers ] || [ "$target" = avcc_record ]; then
    h264_seeds
    break
  fi
done

fuzz_one() {  # fuzz_one TARGET: runs it and prints its one-line result; fails on a finding
  local target=$1 log="$build/logs/$1.log" dict=() seeds=() max_len=20000
  mkdir -p "$build/artifacts/$target" "$corpus/$target"
  local max_len=20000
  [ "$target" = upnp_xml ] && max_len=1100000
  case $target in
    h264_readers|avcc_record) dict=(-dict="$h264_dict") ;;
    plist|settings_store|record_file|favourites) dict=(-dict=fuzz/plist.dict) ;;
    web_links) max_len=300000 ;;  # room for nesting deep enough to matter
  esac
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  local status=0
  "$build/fuzz/fuzz_$target" "$corpus/$target" "${seeds[@]}" "${dict[@]}" \
    -max_total_time="$seconds" -max_len="$max_len" -artifact_prefix="$build/artifacts/$target/" \
    -print_final_stats=1 >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  if [ $status -eq 0 ]; then
    echo "fuzz_$target: ${runs:-?} runs in ${seconds}s, no finding"
  else
    local unit
    unit=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n1)
    echo "fuzz_$target: FINDING after ${runs:-?} runs (input ${unit:-none}), see $log"
  fi
  return $status
}

status=0
pids=()
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "${PARALLEL:-1}" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
