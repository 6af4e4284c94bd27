#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for N seconds (default 60) on a corpus seeded with a few valid inputs.
#   fuzz/run.sh [SECONDS]        BUILD_DIR overrides the build folder (default build/fuzz),
#                                JOBS the build parallelism (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${BUILD_DIR:-build/fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVELK_FUZZ=ON -DVELK_BUILD_TESTS=OFF \
  -DVELK_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target fuzz_http_head fuzz_multipart

seed() {  # seed DIR NAME BYTES...
  mkdir -p "$1"
  printf "%b" "$3" >"$1/$2"
}
corpus="$build/corpus"
seed "$corpus/http_head" get '\x05GET /files/a%20b.mp4 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9,20-\r\n\r\n'
seed "$corpus/http_head" post '\x00POST /files HTTP/1.1\r\nContent-Type: multipart/form-data; boundary="xY"\r\nContent-Length: 12\r\n\r\n'
seed "$corpus/http_head" abs '\x09GET http://h:8080/../index.html?x HTTP/1.0\r\n\r\n'
seed "$corpus/multipart" upload '\x02\x03abc--abc\r\nContent-Disposition: form-data; name="newfile"; filename="C:\\\\x\\\\a\\"b.mp4"\r\n\r\nDATA\r\n--ab\r\n--abc--\r\n'

status=0
for target in http_head multipart; do
  echo "== fuzz_$target for ${seconds}s"
  mkdir -p "$build/artifacts/$target"
  "$build/fuzz/fuzz_$target" "$corpus/$target" -max_total_time="$seconds" -max_len=20000 \
    -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 2>&1 | tail -n 12 || status=1
done
exit $status
