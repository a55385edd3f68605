#!/usr/bin/env bash
# Times the duplicate search (FerncoveDiskSpaceAnalyzer -scan DIR -dupes -q) against jdupes,
# rmlint and fdupes on a generated tree with a warm cache, and against the hashing bound: the
# bytes that must be digested in full divided by two cores' SHA-256 speed. See bench/README.md.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

cache=${FDSA_BENCH_DIR:-/tmp/fdsa-bench}
bin=${FDSA_BIN:-$repo/build/release/FerncoveDiskSpaceAnalyzer}
seed=1
reps=5
install_deps=1
strict=0
regen=0
tools_wanted="ours jdupes rmlint fdupes"

usage() {
  cat <<EOF
usage: bench/dupes.sh [options]

Generates (once, cached) 3,000 files of 1 to 8 MiB: 300 groups of three identical files,
300 pairs that differ only in the middle, 1,500 files of sizes of their own. Then times, on a
warm cache, in interleaved rounds:
  ours     $bin -scan DIR -dupes -q
  jdupes   jdupes -r -Q DIR
  rmlint   rmlint -o summary DIR
  fdupes   fdupes -r DIR
and measures SHA-256 on two cores (openssl speed -multi 2 -evp sha256) for the hashing bound.

  --reps N        timed runs per tool (default $reps)
  --tools LIST    which tools, e.g. "ours jdupes" (default "$tools_wanted")
  --cache DIR     where the tree, the generator and the run logs go (default $cache,
                  env FDSA_BENCH_DIR); must be outside the repository
  --bin PATH      our binary (default build/release/FerncoveDiskSpaceAnalyzer, env FDSA_BIN)
  --seed N        generator seed (default $seed); part of the tree's name
  --regen         delete and regenerate the tree
  --no-deps       do not install missing packages
  --strict        exit with status 3 when a target is missed
  -h, --help      this text
EOF
}

while (($#)); do
  case "$1" in
    --reps) need_int "$1" "${2-}"; reps=$2; shift 2 ;;
    --seed) need_int "$1" "${2-}"; seed=$2; shift 2 ;;
    --tools) tools_wanted=${2-}; shift 2 ;;
    --cache) [[ -n ${2-} ]] || die "--cache needs a folder"; cache=$2; shift 2 ;;
    --bin) [[ -n ${2-} ]] || die "--bin needs a path"; bin=$2; shift 2 ;;
    --regen) regen=1; shift ;;
    --no-deps) install_deps=0; shift ;;
    --strict) strict=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown option '$1'" ;;
  esac
done

read -r -a tools <<<"$tools_wanted"
for t in "${tools[@]}"; do
  case "$t" in ours | jdupes | rmlint | fdupes) ;; *) die "unknown tool '$t'" ;; esac
done
has_tool() { [[ " ${tools[*]} " == *" $1 "* ]]; }

# ---------------------------------------------------------------- helpers
gib() { awk -v b="$1" 'BEGIN { printf "%.2f GiB", b / 1073741824 }'; }

tool_cmd() {
  case "$1" in
    ours) cmd=("$bin" -scan "$2" -dupes -q) ;;
    jdupes) cmd=(jdupes -r -Q "$2") ;;
    rmlint) cmd=(rmlint -o summary "$2") ;;  # to stdout: given a file, rmlint replaces it (even /dev/null)
    fdupes) cmd=(fdupes -r "$2") ;;
  esac
}

# run_one TOOL TAG: one run, stdout to $run/TOOL.TAG.out; appends "TOOL wall cpu" unless warm.
run_one() {
  local tool=$1 tag=$2 t0 t1 rc=0 tm=$run/$1.$2.time
  tool_cmd "$tool" "$tree"
  t0=$EPOCHREALTIME
  (cd "$run" && /usr/bin/time -f '%U %S' -o "$tm" "${cmd[@]}" >"$run/$tool.$tag.out" 2>"$run/$tool.$tag.err" </dev/null) || rc=$?
  t1=$EPOCHREALTIME
  ((rc == 0)) || die "'${cmd[*]}' failed with status $rc: $(tail -n 3 "$run/$tool.$tag.err")"
  [[ $tag == warm ]] && return 0
  local user sys
  read -r user sys <"$tm"
  awk -v t="$tool" -v a="$t0" -v b="$t1" -v u="$user" -v s="$sys" 'BEGIN { printf "%s %.4f %.2f\n", t, b - a, u + s }' >>"$run/samples"
}

# ---------------------------------------------------------------- setup
want=(time gcc libc6-dev openssl python3)
for t in jdupes rmlint fdupes; do has_tool "$t" && want+=("$t"); done
deps_install "${want[@]}"
if has_tool ours && [[ ! -x $bin ]]; then
  die "our binary is missing: $bin
  build it first (make build), or point --bin / FDSA_BIN at it"
fi
cache=$(realpath -m -- "$cache")
case "$cache/" in "$(realpath -- "$repo")/"*) die "the cache ($cache) must be outside the repository" ;; esac
mkdir -p "$cache/bin"
if [[ ! -x $cache/bin/dupgen || $here/dupgen.c -nt $cache/bin/dupgen ]]; then
  gcc -O2 -Wall -Wextra -o "$cache/bin/dupgen.tmp" "$here/dupgen.c"
  mv "$cache/bin/dupgen.tmp" "$cache/bin/dupgen"
fi

tree=$cache/dupes-tree-s$seed
manifest=$tree.manifest
if ((regen)) || [[ ! -s $manifest ]]; then
  rm -rf -- "$tree" "$manifest"
  echo "generating 3,000 files of 1 to 8 MiB into $tree ..."
  "$cache/bin/dupgen" "$tree" "$seed" >"$manifest.tmp"
  mv "$manifest.tmp" "$manifest"
  sync
fi
mget() { tr ' ' '\n' <"$manifest" | awk -F= -v k="$1" '$1 == k { print $2 }'; }
bytes=$(mget bytes)
full=$(mget full_bytes)

load_start=$(cut -d' ' -f1 /proc/loadavg)
run=$cache/runs/$(date +%Y%m%d-%H%M%S)-dupes
mkdir -p "$run"
: >"$run/samples"

# ---------------------------------------------------------------- hashing bound
# SHA-256 bytes per second from openssl speed on 1 MiB blocks; with "-multi 2" two processes at
# once: what two cores digest together. Measured in every round, between the tools' runs, so that
# the bound sees the same load on the machine as the runs do.
sha_speed() { # [-multi 2] -> bytes/s
  local v
  v=$(openssl speed "$@" -seconds 2 -evp sha256 -bytes 1048576 2>/dev/null |
    awk '/^evp|^sha256/ { v = $NF } END { sub(/k$/, "", v); printf "%.0f", v * 1000 }')
  [[ $v =~ ^[0-9]+$ ]] && ((v > 0)) || die "could not read openssl's speed"
  echo "$v"
}
measure_sha() {
  echo "sha2 $(sha_speed -multi 2)" >>"$run/speeds"
  echo "sha1 $(sha_speed)" >>"$run/speeds"
}
: >"$run/speeds"

# ---------------------------------------------------------------- runs
echo "warming the cache (one untimed run each) ..."
cat "$tree"/*/* >/dev/null
for t in "${tools[@]}"; do run_one "$t" warm; done
echo "timing: $reps runs each, interleaved, with a SHA-256 measurement in every round ..."
for ((r = 1; r <= reps; r++)); do
  measure_sha
  for t in "${tools[@]}"; do run_one "$t" "r$r"; done
  printf '  round %d/%d done\n' "$r" "$reps"
done
sha2=$(awk '$1 == "sha2" { print $2 }' "$run/speeds" | median)
sha1=$(awk '$1 == "sha1" { print $2 }' "$run/speeds" | median)
bound=$(awk -v f="$full" -v s="$sha2" 'BEGIN { printf "%.4f", f / s }')
cpubound=$(awk -v f="$full" -v s="$sha1" 'BEGIN { printf "%.4f", f / s }')

declare -A wall cpu wmin
for t in "${tools[@]}"; do
  wall[$t]=$(awk -v t="$t" '$1 == t { print $2 }' "$run/samples" | median)
  wmin[$t]=$(awk -v t="$t" '$1 == t { print $2 }' "$run/samples" | sort -g | head -n 1)
  cpu[$t]=$(awk -v t="$t" '$1 == t { print $3 }' "$run/samples" | median)
done

echo
echo "tree:    $tree: $(mget files) files, $(gib "$bytes"); $(mget groups) groups of 3 identical files," \
  "$(mget pairs) pairs differing in the middle, $(mget unique) files of sizes of their own"
echo "machine: $(nproc) CPUs ($(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)), $(uname -sr)," \
  "tree on $(stat -f -c %T "$tree")"
echo "load:    1-min load average $load_start before the runs (well above 0: other work competes with the timings)"
echo "bound:   $(gib "$full") to digest in full / $(awk -v s="$sha2" 'BEGIN { printf "%.2f GB/s", s / 1e9 }')" \
  "SHA-256 on two cores (median of $reps measurements) = $bound s"
echo "         in CPU time: / $(awk -v s="$sha1" 'BEGIN { printf "%.2f GB/s", s / 1e9 }') on one core = $cpubound s"
echo
printf '%-7s %-44s %8s %8s %8s %10s\n' tool command "wall s" "min s" "cpu s" "ours/that"
printf '%-7s %-44s %8s %8s %8s %10s\n' ------- -------------------------------------------- -------- -------- -------- ----------
for t in "${tools[@]}"; do
  tool_cmd "$t" DIR
  r=-
  has_tool ours && r=$(ratio "${wall[ours]}" "${wall[$t]}")
  printf '%-7s %-44s %8.3f %8.3f %8.2f %10s\n' "$t" "${cmd[*]/#$bin/FerncoveDiskSpaceAnalyzer}" "${wall[$t]}" \
    "${wmin[$t]}" "${cpu[$t]}" "$r"
done
echo "(medians of $reps runs; min s is the fastest run; cpu s is user + system)"

echo
echo "targets:"
if has_tool ours; then
  has_tool jdupes && check "ours/jdupes -Q time" "$(ratio "${wall[ours]}" "${wall[jdupes]}")" 1.0
  has_tool rmlint && check "ours/rmlint time" "$(ratio "${wall[ours]}" "${wall[rmlint]}")" 0.4
  check "ours/hashing bound" "$(ratio "${wall[ours]}" "$bound")" 1.2
  printf '  %-24s    %-5s measured %-6s (CPU seconds; steadier under load)\n' "ours/bound, CPU time" "" \
    "$(ratio "${cpu[ours]}" "$cpubound")"

  # Did we find what the tree holds?
  "$bin" -scan "$tree" -dupes -q -json "$run/ours.json"
  python3 - "$run/ours.json" "$(mget groups)" "$(mget wasted)" <<'EOF'
import json, sys
d = json.load(open(sys.argv[1]))["Dupes"]
ok = len(d["Groups"]) == int(sys.argv[2]) and d["Wasted"] == int(sys.argv[3]) and d["Skipped"] == 0
print("sanity:  ours found %d groups, %d bytes wasted, %d checked, %d skipped: %s" % (
    len(d["Groups"]), d["Wasted"], d["Checked"], d["Skipped"], "as generated" if ok else "DIFFERS from the tree"))
EOF
fi
if has_tool jdupes; then
  echo "         jdupes -Q found $(grep -c '^$' "$run/jdupes.r1.out" || true) groups"
fi

echo
echo "raw samples and outputs: $run"
if ((strict && misses)); then exit 3; fi
exit 0
