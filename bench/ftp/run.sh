#!/usr/bin/env bash
# FTP transfer benchmark over loopback with a 1 GiB file: velk-serve's FTP service against vsftpd
# serving the same file from the same disk, both driven by curl in passive mode.
#   download: goal time ratio <= 1.25;  upload: goal time ratio <= 1.25.
# Builds velk-serve in a Release tree, installs vsftpd when missing (apt-get) and runs it on
# 127.0.0.1 with its own configuration; ends with "ratio NAME VALUE" lines. Not part of CI.
#   bench/ftp/run.sh [SIZE_MIB] [RUNS]      BUILD_DIR overrides the build folder (build/bench),
#                                           JOBS the build parallelism (3)
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source bench/lib.sh
size_mib=${1:-1024}
runs=${2:-5}
build=${BUILD_DIR:-build/bench}

if [ ! -x /usr/sbin/vsftpd ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # The package's own service is not wanted: policy-rc.d keeps it from starting.
  $SUDO apt-get install -y -qq --no-install-recommends vsftpd >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target velk-serve >/dev/null

# Everything on the disk of the build tree.
work=$(mktemp -d "$PWD/$build/ftp-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
home="$work/device/var/mobile/Media"
mkdir -p "$home" "$work/vs/upload" "$work/empty"
chmod 755 "$work" "$work/vs" "$work/empty"
chmod 777 "$work/vs/upload"
echo "making a ${size_mib} MiB file"
dd if=/dev/urandom of="$home/big.bin" bs=1M count="$size_mib" status=none
chmod 644 "$home/big.bin"
# The same file (one inode) for both servers, so both read the same cached pages.
ln "$home/big.bin" "$work/vs/big.bin"
cp "$home/big.bin" "$work/upload.bin"

# velk-serve, FTP on a free port.
VELK_RESOURCES="$PWD/resources" "$build/tools/velk-serve/velk-serve" \
  --root "$work/device" --port 0 --ftp-port 0 >"$work/serve.json" 2>"$work/serve.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/serve.json" ] && break; sleep 0.05; done
ours_port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ftp_port"])' "$work/serve.json")

# vsftpd on a free port: anonymous as the package's "ftp" user, uploads allowed, in the foreground,
# sendfile on (its default).
vs_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$vs_port
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/vs
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_umask=022
allow_writeable_chroot=YES
secure_chroot_dir=$work/empty
ftp_username=ftp
nopriv_user=nobody
seccomp_sandbox=NO
xferlog_enable=NO
pasv_enable=YES
CONF
/usr/sbin/vsftpd "$work/vsftpd.conf" &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "ftp://127.0.0.1:$vs_port/" && break; sleep 0.05; done


expected=$(stat -c %s "$home/big.bin")
# The download size is checked against the file.
download() {
  local got
  got=$(curl -s -S -f -o /dev/null -w '%{size_download}' "$1")
  [ "$got" = "$expected" ] || { echo "download from $1 gave $got bytes" >&2; exit 1; }
}
upload() { curl -s -S -f -T "$work/upload.bin" "$1"; }

# Sessions start in the media home, so names are relative to it.
ours_dl_url="ftp://127.0.0.1:$ours_port/big.bin"
vs_dl_url="ftp://127.0.0.1:$vs_port/big.bin"
ours_ul_url="ftp://127.0.0.1:$ours_port/up.bin"
vs_ul_url="ftp://127.0.0.1:$vs_port/upload/up.bin"

# Runs alternate between the two servers so that both meet the same page-cache and write-back
# state; the previous upload is removed and dirty pages are flushed outside the timing. The best
# run of each side counts.
cat "$home/big.bin" "$work/upload.bin" >/dev/null
download "$ours_dl_url"
download "$vs_dl_url"
ours_dl="" vs_dl="" ours_ul="" vs_ul=""
for _ in $(seq "$runs"); do
  ours_dl=$(bench_least "$(bench_timed download "$ours_dl_url")" "$ours_dl")
  vs_dl=$(bench_least "$(bench_timed download "$vs_dl_url")" "$vs_dl")
done
for _ in $(seq "$runs"); do
  rm -f "$home/up.bin" "$work/vs/upload/up.bin"
  sync
  ours_ul=$(bench_least "$(bench_timed upload "$ours_ul_url")" "$ours_ul")
  cmp "$work/upload.bin" "$home/up.bin"
  sync
  vs_ul=$(bench_least "$(bench_timed upload "$vs_ul_url")" "$vs_ul")
  cmp "$work/upload.bin" "$work/vs/upload/up.bin"
done

mib_s() { echo "scale=1; $size_mib / $1" | bc -l; }
echo "download: velk-serve ${ours_dl}s ($(mib_s "$ours_dl") MiB/s), vsftpd ${vs_dl}s ($(mib_s "$vs_dl") MiB/s)"
echo "upload:   velk-serve ${ours_ul}s ($(mib_s "$ours_ul") MiB/s), vsftpd ${vs_ul}s ($(mib_s "$vs_ul") MiB/s)"
printf "ratio ftp_download_time %.3f\n" "$(echo "$ours_dl / $vs_dl" | bc -l)"
printf "ratio ftp_upload_time %.3f\n" "$(echo "$ours_ul / $vs_ul" | bc -l)"
