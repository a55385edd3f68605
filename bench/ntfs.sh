#!/usr/bin/env bash
# NTFS fast scan benchmark: on an NTFS image with 200,000 files in 20,000 folders, mounted with
# ntfs-3g, times our fast scan of the mount point (the file table read directly), our walk of
# the same mount, and `du -s` of it; reports the engine's own record-parsing rate and the fast
# scan's peak memory, and checks them against the targets.
#
#   bench/ntfs.sh [--reps N] [--files N] [--dirs N] [--regen] [--cache DIR]
#
# Needs root (mounting, reading the image raw), FUSE, ntfs-3g (mkntfs, lowntfs-3g), cmake,
# ninja, g++, gcc and awk. The image is made once and kept under the cache folder (default
# /tmp/fdsa-bench, or FDSA_BENCH_DIR); nothing is written inside the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
# shellcheck source=bench/lib.sh
source bench/lib.sh
reps=3
files=200000
dirs=20000
regen=0
cache="${FDSA_BENCH_DIR:-/tmp/fdsa-bench}"
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --dirs) dirs="$2"; shift 2 ;;
    --regen) regen=1; shift ;;
    --cache) cache="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "bench/ntfs.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

[ "$(id -u)" -eq 0 ] || die "run as root: the image is mounted and read raw"
[ -e /dev/fuse ] || die "FUSE is unavailable (no /dev/fuse)"
for t in mkntfs lowntfs-3g cmake ninja g++ gcc du; do command -v "$t" >/dev/null || die "$t not found"; done

mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
image="$cache/ntfs-${files}f-${dirs}d.img"
mnt="$cache/ntfs-mnt"
build="$cache/ntfs-build"
mkdir -p "$mnt" "$build"

# The bench program, built with the engine in a project of its own outside the repository.
cat >"$build/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(fdsa_ntfs_bench CXX)
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(FDSA_TESTS OFF CACHE BOOL "" FORCE)
add_subdirectory($repo fdsa)
add_executable(ntfs_bench $repo/bench/ntfs_bench.cpp)
target_include_directories(ntfs_bench PRIVATE $repo/src)
target_link_libraries(ntfs_bench PRIVATE fdsa_scan)
EOF
cmake -S "$build" -B "$build/out" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build/out" ntfs_bench >"$build/ninja.log" || { cat "$build/ninja.log" >&2; die "the bench program did not build"; }
bench="$build/out/ntfs_bench"
gcc -O2 -o "$build/gentree" bench/gentree.c -lm

driver=""
unmount() {
  if [ -n "$driver" ]; then
    mountpoint -q "$mnt" && umount "$mnt"
    wait "$driver" 2>/dev/null || true
    driver=""
  fi
}
mount_image() {
  lowntfs-3g -o no_detach "$image" "$mnt" >/dev/null 2>&1 &
  driver=$!
  for _ in $(seq 1 500); do mountpoint -q "$mnt" && return 0; sleep 0.02; done
  die "the image could not be mounted"
}
trap unmount EXIT

if [ "$regen" -eq 1 ] || [ ! -f "$image.done" ]; then
  echo "== making the image: $files files in $dirs folders (once; kept in $cache)"
  rm -f "$image" "$image.done"
  truncate -s 8G "$image"
  mkntfs -F -Q -q -c 4096 "$image" >/dev/null 2>&1
  mount_image
  start=$(date +%s)
  "$build/gentree" "$mnt/tree" "$files" "$dirs" 1 >"$image.manifest"
  unmount
  echo "   made in $(( $(date +%s) - start )) s: $(cat "$image.manifest")"
  touch "$image.done"
fi

mount_image
echo "== warming the caches"
du -s "$mnt" >/dev/null
"$bench" walk "$mnt" 1 >/dev/null
"$bench" fast "$mnt" 1 >/dev/null

echo "== timing ($reps runs each, median)"
du_times=()
for _ in $(seq 1 "$reps"); do
  s=$(date +%s.%N)
  du -s "$mnt" >/dev/null
  e=$(date +%s.%N)
  du_times+=("$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.4f", e - s }')")
done
du_median=$(printf '%s\n' "${du_times[@]}" | median)
idle=$("$bench" idle "$mnt")
fast=$("$bench" fast "$mnt" "$reps")
walk=$("$bench" walk "$mnt" "$reps")
echo "du:   median_s=$du_median"
echo "$fast"
echo "$walk"
echo "$idle"

field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
fast_s=$(field "$fast" median_s)
walk_s=$(field "$walk" median_s)
records=$(field "$fast" table_records)
rate=$(field "$fast" read_parse_rate)
per_parser=$(field "$fast" per_parser_rate)
rss=$(field "$fast" peak_rss_kib)
base=$(field "$idle" peak_rss_kib)

echo
echo "== against the targets"
ok=1
target() {  # description, passed (1/0)
  if [ "$2" -eq 1 ]; then echo "  ok    $1"; else echo "  MISS  $1"; ok=0; fi
}
calc() { awk "BEGIN { print $1 }"; }
walk_x=$(calc "$walk_s / $fast_s")
du_x=$(calc "$du_median / $fast_s")
target "fast scan $(printf '%.1f' "$walk_x")x faster than our walk (target 10x)" "$(calc "($walk_x >= 10) ? 1 : 0")"
target "fast scan $(printf '%.1f' "$du_x")x faster than du -s (target 10x)" "$(calc "($du_x >= 10) ? 1 : 0")"
target "reading and parsing $(printf '%.0f' "$rate") records/s over the read phase, $(printf '%.0f' "$per_parser") per parser (target 2,000,000)" \
  "$(calc "($rate >= 2000000) ? 1 : 0")"
limit_kib=$(( (records * 300 + 24 * 1048576) / 1024 ))
used_kib=$(( rss - base ))
target "peak memory $(( used_kib / 1024 )) MiB above the idle process ($(( rss / 1024 )) MiB in all) for $records records; target $(( limit_kib / 1024 )) MiB (300 B per record + 24 MiB)" \
  "$([ "$used_kib" -le "$limit_kib" ] && echo 1 || echo 0)"
[ "$ok" -eq 1 ] && echo "all targets met" || { echo "some targets missed"; exit 1; }
