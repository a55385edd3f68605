#!/usr/bin/env bash
# Times FerncoveDiskSpaceAnalyzer -scan on chains of nested folders (one folder in each, thousands
# deep) and checks that the time grows in step with the depth, not faster. See bench/README.md.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

cache=${FDSA_BENCH_DIR:-/tmp/fdsa-bench}
bin=${FDSA_BIN:-$repo/build/release/FerncoveDiskSpaceAnalyzer}
depths="2500 5000 10000 20000"
reps=3
strict=0

usage() {
  cat <<EOF
usage: bench/chain.sh [options]

Makes (once, cached) chains of nested folders named "d", one per depth, and times
  $bin -scan CHAIN -q
on each with a warm cache. A walk that is linear in the depth takes the same time per
1,000 folders at every depth.

  --depths LIST   the chains' depths (default "$depths")
  --reps N        timed runs per chain (default $reps)
  --cache DIR     where the chains go (default $cache, env FDSA_BENCH_DIR)
  --bin PATH      our binary (default build/release/FerncoveDiskSpaceAnalyzer, env FDSA_BIN)
  --strict        exit with status 3 when the target is missed
  -h, --help      this text
EOF
}

while (($#)); do
  case "$1" in
    --depths) depths=${2-}; shift 2 ;;
    --reps) need_int "$1" "${2-}"; reps=$2; shift 2 ;;
    --cache) [[ -n ${2-} ]] || die "--cache needs a folder"; cache=$2; shift 2 ;;
    --bin) [[ -n ${2-} ]] || die "--bin needs a path"; bin=$2; shift 2 ;;
    --strict) strict=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown option '$1'" ;;
  esac
done
[[ -x $bin ]] || die "no binary at $bin: run 'make build' or pass --bin"
for d in $depths; do need_int --depths "$d"; done
mkdir -p "$cache"

# chain DEPTH: the chain's root, made through descriptors since its paths outgrow PATH_MAX.
chain() {
  local root="$cache/chain-$1"
  if [[ ! -e $root/done ]]; then
    rm -rf "$root"
    python3 - "$root" "$1" <<'PY'
import os, sys
root, depth = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
fd = os.open(root, os.O_RDONLY)
for _ in range(depth):
    os.mkdir("d", dir_fd=fd)
    nfd = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = nfd
os.close(fd)
open(os.path.join(root, "done"), "w").close()
PY
  fi
  echo "$root"
}

printf '%8s %10s %18s\n' depth "wall s" "s per 1000 folders"
first=""
last=""
for d in $depths; do
  root=$(chain "$d")
  "$bin" -scan "$root" -q >/dev/null # warm-up
  samples=()
  for ((i = 0; i < reps; i++)); do
    start=$EPOCHREALTIME
    "$bin" -scan "$root" -q >/dev/null
    samples+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')")
  done
  wall=$(printf '%s\n' "${samples[@]}" | median)
  per=$(awk -v w="$wall" -v d="$d" 'BEGIN { printf "%.4f", w * 1000 / d }')
  printf '%8s %10s %18s\n' "$d" "$wall" "$per"
  [[ -n $first ]] || first=$per
  last=$per
done
# Linear: the deepest chain costs per folder what the shallowest does. Twice that is allowed for
# the noise of a loaded machine and for the paths, still copied whole once per folder.
echo "targets:"
check "per folder, deep/shallow" "$(ratio "$last" "$first")" 2
if ((strict && misses)); then exit 3; fi
