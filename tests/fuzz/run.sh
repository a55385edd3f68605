#!/usr/bin/env bash
# Builds the NTFS decoders' (and folder placement's) libFuzzer target with clang (AddressSanitizer and UndefinedBehavior-
# Sanitizer) and runs it from seeds: records made by the tests' builder and the records of a
# fresh mkntfs image.
# Usage: tests/fuzz/run.sh [--runs N | --seconds N] [--jobs N]   (default: --runs 100000)
# Build, seeds and corpus live under $FUZZ_DIR (default /tmp/fdsa-fuzz); findings are written
# there as crash-*, leak-* or timeout-* files, and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/../.."
here="$(pwd)"
dir="${FUZZ_DIR:-/tmp/fdsa-fuzz}"
limit=(-runs=100000)
jobs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) limit=(-runs="$2"); shift 2 ;;
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N | --seconds N] [--jobs N]" >&2; exit 2 ;;
  esac
done
mkdir -p "$dir/seeds" "$dir/corpus" "$dir/findings"

src=(src/platform/ntfs/fixup.cpp src/platform/ntfs/runs.cpp src/scan/ntfs/record.cpp src/scan/ntfs/names.cpp
     src/scan/ntfs/plan.cpp src/platform/ntfs/boot.cpp src/scan/ntfs/classify.cpp)
# The target and the seed maker (compiled by the project's own compiler, from the tests' record
# builder) through a small ninja file: each source compiles on its own, side by side, again only
# when it changed, through ccache when it is installed.
cache=""
command -v ccache >/dev/null && cache="ccache "
sanitize="-fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
{
  echo "rule cxx"
  echo "  command = ${cache}clang++ -std=c++2b -O1 -g $sanitize -fsanitize=fuzzer-no-link -I $here/src -MD -MF \$out.d -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "rule fuzzer"
  echo "  command = clang++ $sanitize -fsanitize=fuzzer \$in -o \$out"
  echo "rule seeds"
  echo "  command = ${cache}g++ -std=c++23 -O1 -I $here/src -I $here/tests/scan -MD -MF \$out.d \$in -o \$out"
  echo "  depfile = \$out.d"
  objs=""
  for f in tests/fuzz/ntfs_fuzz.cpp "${src[@]}"; do
    echo "build obj/${f//\//_}.o: cxx $here/$f"
    objs+=" obj/${f//\//_}.o"
  done
  echo "build ntfs_fuzz: fuzzer$objs"
  echo "build seeds-gen: seeds $here/tests/fuzz/seeds.cpp"
} >"$dir/build.ninja"
ninja -C "$dir" --quiet -j "${JOBS:-2}" ntfs_fuzz seeds-gen

# Seeds from the builder and from a real image.
"$dir/seeds-gen" "$dir/seeds"
if command -v mkntfs >/dev/null; then
  img="$dir/seed.img"
  rm -f "$img"
  truncate -s 16M "$img"
  mkntfs -F -Q -q -c 4096 "$img" >/dev/null 2>&1
  python3 - "$img" "$dir/seeds" <<'PY'
import struct, sys
img, out = sys.argv[1], sys.argv[2]
data = open(img, 'rb').read()
cluster = struct.unpack_from('<H', data, 11)[0] * data[13]
mft = struct.unpack_from('<q', data, 48)[0] * cluster
open(out + '/image-boot', 'wb').write(data[:512])
for n in range(40):
    rec = data[mft + n * 1024: mft + (n + 1) * 1024]
    if rec[:4] == b'FILE':
        open('%s/image-record-%d' % (out, n), 'wb').write(rec)
PY
fi

cd "$dir/findings"
echo "fuzzing: ${limit[*]}, $jobs job(s); corpus in $dir/corpus"
# One job runs in this process, so its report lands in this script's output.
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
# libFuzzer's running commentary goes to fuzz.log (with several jobs, each job's also to its own
# fuzz-N.log in the findings folder, copied into fuzz.log as it ends); a finding prints their end
# (the report and stack).
log="$dir/fuzz.log"
rm -f fuzz-*.log
if ! "$dir/ntfs_fuzz" "${limit[@]}" "${parallel[@]}" -max_len=65536 -print_final_stats=1 "$dir/corpus" "$dir/seeds" \
    >"$log" 2>&1; then
  for l in "$log" fuzz-*.log; do [ -f "$l" ] && tail -n 80 "$l" >&2; done
  echo "fuzzing found a fault; the input is in $dir/findings and the whole log in $log" >&2
  exit 1
fi
grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
