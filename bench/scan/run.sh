#!/usr/bin/env bash
# Scanning and sorting by name a folder of 10,000 files, against find | sort over the same folder.
# Prints "ratio scan_sort VALUE" (our time divided by the peer's; lower is better; goal 2.0).
# BUILD_DIR (default build/bench) is configured as a Release tree; FILES and RUNS may be set.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$repo/build/bench}
files=${FILES:-10000}
runs=${RUNS:-30}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON \
  -DVELK_BUILD_TESTS=OFF -DVELK_SANITIZE= >/dev/null
cmake --build "$build" --target velk_scan_bench >/dev/null
bench=$build/bench/scan/velk_scan_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
home=$root/var/mobile/Media
mkdir -p "$home"
# Mixed case, several extensions, small files of differing sizes.
exts=(mkv MP4 avi srt mov mp3 txt)
for ((i = 0; i < files; i++)); do
  if ((i % 2)); then name="Clip_$((i * 7919 % files))"; else name="clip_$i"; fi
  printf '%*s' $((i % 97)) '' >"$home/$name.${exts[i % ${#exts[@]}]}"
done

# Warm both up once (page cache, settings file, the folders the scan makes), and check the count.
out=$("$bench" "$root" 2>/dev/null)
case "$out" in "entries $files "*) ;; *) echo "unexpected scan result: $out" >&2; exit 1 ;; esac
find "$home" -maxdepth 1 -printf '%s %T@ %p\n' | sort >/dev/null

now_ns() { date +%s%N; }

start=$(now_ns)
for ((r = 0; r < runs; r++)); do "$bench" "$root" >/dev/null 2>&1; done
ours=$(($(now_ns) - start))

start=$(now_ns)
for ((r = 0; r < runs; r++)); do find "$home" -maxdepth 1 -printf '%s %T@ %p\n' | sort >/dev/null; done
peer=$(($(now_ns) - start))

echo "scan_sort ours $((ours / runs / 1000)) us, find|sort $((peer / runs / 1000)) us per run ($files files, $runs runs)"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio scan_sort %.2f\n", a / b }'
