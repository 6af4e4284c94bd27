#!/usr/bin/env bash
# HTTP transfer benchmark over loopback with a 1 GiB file:
#   download: velk-serve against nginx serving the same file (goal: throughput ratio >= 0.8);
#   upload:   a multipart POST to velk-serve against dd writing the same bytes to the same disk
#             (goal: time ratio <= 2.0).
# Builds velk-serve in a Release tree, installs nginx when missing (apt-get), and ends with
# "ratio NAME VALUE" lines. Not part of CI.
#   bench/http/run.sh [SIZE_MIB] [RUNS]      BUILD_DIR overrides the build folder (build/bench),
#                                            JOBS the build parallelism (3)
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source bench/lib.sh
size_mib=${1:-1024}
runs=${2:-5}
build=${BUILD_DIR:-build/bench}

if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends nginx-light >/dev/null ||
    $SUDO apt-get install -y -qq --no-install-recommends nginx >/dev/null
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target velk-serve >/dev/null

# Everything on the disk of the build tree.
work=$(mktemp -d "$PWD/$build/http-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp" "$work/nginx"
echo "making a ${size_mib} MiB file"
dd if=/dev/urandom of="$work/home/big.bin" bs=1M count="$size_mib" status=none
cp "$work/home/big.bin" "$work/upload.bin"

# velk-serve, with its upload folder on the same disk.
TMPDIR="$work/tmp" VELK_RESOURCES="$PWD/resources" "$build/tools/velk-serve/velk-serve" \
  --home "$work/home" --port 0 >"$work/serve.json" 2>"$work/serve.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/serve.json" ] && break; sleep 0.05; done
ours_port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/serve.json")

# nginx on a free port, serving the same folder with its stock transfer settings (sendfile on).
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
nginx_user=""
[ "$(id -u)" -eq 0 ] && nginx_user="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$nginx_user
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/home;
    location /files/ { alias $work/home/; }
  }
}
CONF
"$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break; sleep 0.05; done


expected=$(stat -c %s "$work/home/big.bin")
download() {
  local got
  got=$(curl -s -f -o /dev/null -w '%{size_download}' "$1")
  [ "$got" = "$expected" ] || { echo "download from $1 gave $got bytes" >&2; exit 1; }
}
upload() {
  curl -s -f -o /dev/null -H 'Expect:' -F "newfile=@$work/upload.bin;filename=up.bin" \
    "http://127.0.0.1:$ours_port/files"
}
dd_write() {
  dd if="$work/upload.bin" of="$work/dd.bin" bs=1M status=none
}

# Runs alternate between the two sides so that both meet the same page-cache and write-back
# state; the previous output is removed and dirty pages are flushed before each upload or dd run,
# outside the timing. The best run of each side counts.
cat "$work/home/big.bin" "$work/upload.bin" >/dev/null
# Both servers deliver the whole file (checked outside the timed runs, where a failure stops us).
download "http://127.0.0.1:$ours_port/files/big.bin"
download "http://127.0.0.1:$nginx_port/files/big.bin"
ours_dl="" nginx_dl="" ours_ul="" dd_ul=""
for _ in $(seq "$runs"); do
  ours_dl=$(bench_least "$(bench_timed download "http://127.0.0.1:$ours_port/files/big.bin")" "$ours_dl")
  nginx_dl=$(bench_least "$(bench_timed download "http://127.0.0.1:$nginx_port/files/big.bin")" "$nginx_dl")
done
for _ in $(seq "$runs"); do
  rm -f "$work/home/up.bin" "$work/dd.bin"
  sync
  ours_ul=$(bench_least "$(bench_timed upload)" "$ours_ul")
  cmp "$work/upload.bin" "$work/home/up.bin"
  rm -f "$work/home/up.bin"
  sync
  dd_ul=$(bench_least "$(bench_timed dd_write)" "$dd_ul")
done

mib_s() { echo "scale=1; $size_mib / $1" | bc -l; }
echo "download: velk-serve ${ours_dl}s ($(mib_s "$ours_dl") MiB/s), nginx ${nginx_dl}s ($(mib_s "$nginx_dl") MiB/s)"
echo "upload:   velk-serve ${ours_ul}s ($(mib_s "$ours_ul") MiB/s), dd ${dd_ul}s ($(mib_s "$dd_ul") MiB/s)"
printf "ratio http_download_throughput %.3f\n" "$(echo "$nginx_dl / $ours_dl" | bc -l)"
printf "ratio http_download_time %.3f\n" "$(echo "$ours_dl / $nginx_dl" | bc -l)"
printf "ratio http_upload_time %.3f\n" "$(echo "$ours_ul / $dd_ul" | bc -l)"
