#!/usr/bin/env bash
# Times FerncoveDiskSpaceAnalyzer against du, gdu, ncdu and a minimal C walker
# ("floor") on a generated tree, and checks the ratios against our targets.
# See bench/README.md. Run with --help for the options.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

cache=${FDSA_BENCH_DIR:-/tmp/fdsa-bench}
bin=${FDSA_BIN:-$repo/build/release/FerncoveDiskSpaceAnalyzer}
files_bench=${FDSA_FILES_BENCH:-}
kept=0
files=300000
dirs=25000
seed=1
shape=plain
reps=5
mode=compare
skip_ours=0
exclude_from=""
install_deps=1
strict=0
regen=0

# Sizes for --growth: small and big tree (files, folders).
growth_small=(300000 25000)
growth_big=(1000000 83000)

usage() {
  cat <<EOF
usage: bench/compare.sh [options]

Generates (once, cached) a tree of FILES files in DIRS folders and times
FerncoveDiskSpaceAnalyzer, gdu, du, ncdu and the floor walker on it.

  --files N       files in the tree (default $files)
  --dirs N        folders in the tree (default $dirs)
  --reps N        timed repetitions per tool (default $reps)
  --growth        linear-growth check: ${growth_small[0]} files/${growth_small[1]} folders
                  vs ${growth_big[0]} files/${growth_big[1]} folders, our binary (and the floor)
  --files-kept    with --growth: also one walk with every file kept and one without
                  (files_bench --once), their time ratio and memory per kept file
  --files-bench P files_bench for --files-kept (default: beside --bin, env FDSA_FILES_BENCH)
  --cache DIR     where trees, helper binaries and run logs go (default $cache,
                  env FDSA_BENCH_DIR); must be outside the repository
  --bin PATH      our binary (default build/release/FerncoveDiskSpaceAnalyzer, env FDSA_BIN)
  --peers-only    do not run our binary (measure du, gdu, ncdu and the floor only)
  --exclude-from F  also time our binary with the exclusion patterns of F (ours-x),
                  interleaved with the rest; target ours-x / ours <= 1.03
                  (bench/exclude20.txt: twenty that match nothing)
  --seed N        generator seed (default $seed); part of the cached tree's name
  --shape S       plain (default) or mixed: odd and non-ASCII names, bytes that are
                  not UTF-8, long chains of folders, many hard links and symlinks
  --regen         delete and regenerate the cached tree
  --no-deps       do not try to install missing packages
  --strict        exit with status 3 when a target is missed
  -h, --help      this text
EOF
}

while (($#)); do
  case "$1" in
    --files) need_int "$1" "${2-}"; files=$2; shift 2 ;;
    --dirs) need_int "$1" "${2-}"; dirs=$2; shift 2 ;;
    --reps) need_int "$1" "${2-}"; reps=$2; shift 2 ;;
    --seed) need_int "$1" "${2-}"; seed=$2; shift 2 ;;
    --shape)
      [[ ${2-} == plain || ${2-} == mixed ]] || die "--shape is plain or mixed"
      shape=$2
      shift 2
      ;;
    --cache) [[ -n ${2-} ]] || die "--cache needs a folder"; cache=$2; shift 2 ;;
    --bin) [[ -n ${2-} ]] || die "--bin needs a path"; bin=$2; shift 2 ;;
    --growth) mode=growth; shift ;;
    --files-kept) kept=1; shift ;;
    --files-bench) [[ -n ${2-} ]] || die "--files-bench needs a path"; files_bench=$2; shift 2 ;;
    --peers-only) skip_ours=1; shift ;;
    --exclude-from) [[ -n ${2-} ]] || die "--exclude-from needs a file"; exclude_from=$(realpath -- "$2"); shift 2 ;;
    --regen) regen=1; shift ;;
    --no-deps) install_deps=0; shift ;;
    --strict) strict=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown option '$1'" ;;
  esac
done

# ---------------------------------------------------------------- helpers
commas() { # 1234567 -> 1,234,567
  local n=$1 out=""
  while ((${#n} > 3)); do
    out=",${n: -3}$out"
    n=${n:0:${#n}-3}
  done
  printf '%s%s' "$n" "$out"
}

human() { # bytes -> "3.50 GiB" / "12.3 MiB"
  awk -v b="$1" 'BEGIN { if (b >= 1073741824) printf "%.2f GiB", b / 1073741824; else if (b >= 1048576) printf "%.1f MiB", b / 1048576; else printf "%.1f KiB", b / 1024 }'
}

# Compiles bench/NAME.c into the cache unless the binary is newer than the source.
build_helper() {
  local src=$here/$1.c out=$cache/bin/$1
  if [[ ! -x $out || $src -nt $out ]]; then
    mkdir -p "$cache/bin"
    gcc -O2 -Wall -Wextra -pthread -o "$out.tmp" "$src" -lm
    mv "$out.tmp" "$out"
  fi
}

# Makes sure the tree for (files, dirs) exists; sets tree= and manifest=.
ensure_tree() {
  local f=$1 d=$2
  tree=$cache/tree-${f}f-${d}d-s$seed
  [[ $shape == plain ]] || tree+=-$shape
  manifest=$tree.manifest
  if ((regen)) || [[ ! -s $manifest ]]; then
    rm -rf -- "$tree" "$manifest"
    echo "generating $(commas "$f") files in $(commas "$d") folders into $tree ..."
    local t0=$EPOCHREALTIME
    "$cache/bin/gentree" "$tree" "$f" "$d" "$seed" "$shape" >"$manifest.tmp"
    mv "$manifest.tmp" "$manifest"
    sync # flush the new data now, so write-back does not disturb the timings
    awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "  done in %.1f s\n", b - a }'
  fi
}

manifest_get() { # key -> value from the manifest line
  tr ' ' '\n' <"$manifest" | awk -F= -v k="$1" '$1 == k { print $2 }'
}

# Tool names and their command lines (the tree path is appended).
tool_cmd() {
  case "$1" in
    ours) cmd=("$bin" -scan "$2" -q) ;;
    ours-x) cmd=("$bin" -scan "$2" -q -exclude-from "$exclude_from") ;;
    gdu) cmd=(gdu -nps "$2") ;;
    du) cmd=(du -s "$2") ;;
    ncdu) cmd=(ncdu -x -o /dev/null "$2") ;;
    floor) cmd=("$cache/bin/floor" "$2") ;;
    bare) cmd=("$files_bench" --once bare "$2") ;;
    kept) cmd=("$files_bench" --once kept "$2") ;;
  esac
}

tool_label() {
  case "$1" in
    ours) echo "FerncoveDiskSpaceAnalyzer -scan DIR -q" ;;
    ours-x) echo "... -q -exclude-from $(basename "$exclude_from")" ;;
    gdu) echo "gdu -nps DIR" ;;
    du) echo "du -s DIR" ;;
    ncdu) echo "ncdu -x -o /dev/null DIR" ;;
    floor) echo "floor DIR (C, 2 threads)" ;;
    bare) echo "files_bench --once bare DIR" ;;
    kept) echo "files_bench --once kept DIR" ;;
  esac
}

# run_one TOOL TREE TAG: one run; its stdout goes to $run/TOOL.TAG.out.
# Appends "TOOL TAG wall_s peak_rss_kib cpu_s" to $run/samples when TAG is not "warm".
run_one() {
  local tool=$1 dir=$2 tag=$3 t0 t1 rc=0
  local out=$run/$tool.$tag.out err=$run/$tool.$tag.err tm=$run/$tool.$tag.time
  tool_cmd "$tool" "$dir"
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S' -o "$tm" "${cmd[@]}" >"$out" 2>"$err" </dev/null || rc=$?
  t1=$EPOCHREALTIME
  if ((rc != 0)); then
    echo "compare.sh: '${cmd[*]}' failed with status $rc:" >&2
    tail -n 5 "$err" >&2
    exit 1
  fi
  local rss user sys
  read -r rss user sys <"$tm"
  [[ $tag == warm ]] && return 0
  awk -v t="$tool" -v g="$tag" -v a="$t0" -v b="$t1" -v m="$rss" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%s %s %.4f %d %.2f\n", t, g, b - a, m, u + s }' >>"$run/samples"
}

# stat TOOL TAG FIELD -> median of that field (3 wall, 4 rss KiB, 5 cpu)
stat_med() {
  awk -v t="$1" -v g="$2" -v f="$3" '$1 == t && $2 == g { print $f }' "$run/samples" | median
}
stat_min() {
  awk -v t="$1" -v g="$2" -v f="$3" '$1 == t && $2 == g { print $f }' "$run/samples" | sort -g | head -n 1
}

machine_line() {
  local cpu
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
  echo "machine: $(nproc) CPUs (${cpu:-unknown}), $(uname -sr), tree on $(stat -f -c %T "$1")"
  echo "load:    1-min load average $load_start before the runs (well above 0: other work competes with the timings)"
}

# ---------------------------------------------------------------- setup
want=(time gcc libc6-dev coreutils)
[[ $mode == compare ]] && want+=(gdu ncdu)
deps_install "${want[@]}"
for p in /usr/bin/time gcc; do command -v "$p" >/dev/null || die "$p not found"; done
if [[ $mode == compare ]]; then
  for p in gdu ncdu du; do command -v "$p" >/dev/null || die "$p not found"; done
fi

((kept)) && [[ $mode != growth ]] && die "--files-kept goes with --growth"
((kept && skip_ours)) && die "--files-kept measures our walk; it does not go with --peers-only"
if ((kept)); then
  [[ -n $files_bench ]] || files_bench=$(dirname "$bin")/files_bench
  [[ -x $files_bench ]] || die "files_bench is missing: $files_bench
  build it first (ninja files_bench, with FDSA_TESTS=ON), or point --files-bench at it"
fi

if ((!skip_ours)) && [[ ! -x $bin ]]; then
  die "our binary is missing: $bin
  build it first (make build), or point --bin / FDSA_BIN at it; --peers-only skips it"
fi

cache=$(realpath -m -- "$cache")
case "$cache/" in "$(realpath -- "$repo")/"*) die "the cache ($cache) must be outside the repository" ;; esac
mkdir -p "$cache"

build_helper gentree
build_helper floor

load_start=$(cut -d' ' -f1 /proc/loadavg)
run=$cache/runs/$(date +%Y%m%d-%H%M%S)-$mode
mkdir -p "$run"
: >"$run/samples"

# ---------------------------------------------------------------- compare
compare() {
  ensure_tree "$files" "$dirs"
  local tools=(ours gdu du ncdu floor) t r
  ((skip_ours)) && tools=(gdu du ncdu floor)
  [[ -n $exclude_from ]] && ((!skip_ours)) && tools=(ours ours-x gdu du ncdu floor)

  echo "warming up (one untimed run each) ..."
  for t in "${tools[@]}"; do run_one "$t" "$tree" warm; done
  echo "timing: $reps runs each, interleaved ..."
  for ((r = 1; r <= reps; r++)); do
    for t in "${tools[@]}"; do run_one "$t" "$tree" "r$r"; done
    printf '  round %d/%d done\n' "$r" "$reps"
  done

  # Medians over the timed runs.
  declare -A wall rss cpu wmin
  for t in "${tools[@]}"; do
    wall[$t]=$(awk -v t="$t" '$1 == t { print $3 }' "$run/samples" | median)
    wmin[$t]=$(awk -v t="$t" '$1 == t { print $3 }' "$run/samples" | sort -g | head -n 1)
    rss[$t]=$(awk -v t="$t" '$1 == t { print $4 }' "$run/samples" | median)
    cpu[$t]=$(awk -v t="$t" '$1 == t { print $5 }' "$run/samples" | median)
  done

  echo
  echo "tree:    $tree"
  echo "         $(commas "$(manifest_get files)") files + $(commas "$(manifest_get hardlinks)") hard-link names," \
    "$(commas "$(manifest_get symlinks)") symlinks, $(commas "$(manifest_get dirs)") folders below the root," \
    "depth up to $(manifest_get max_depth) (mean $(manifest_get mean_depth))"
  machine_line "$tree"
  echo "runs:    $reps timed runs per tool, interleaved, after one untimed warm-up run each"
  echo
  printf '%-6s %-40s %9s %8s %9s %8s %11s %10s\n' tool command "wall s" "min s" "RSS MiB" "cpu s" "time ratio" "mem ratio"
  printf '%-6s %-40s %9s %8s %9s %8s %11s %10s\n' ------ ---------------------------------------- \
    --------- -------- --------- -------- ----------- ----------
  for t in "${tools[@]}"; do
    local trat=- mrat=-
    if ((!skip_ours)); then
      trat=$(ratio "${wall[ours]}" "${wall[$t]}")
      mrat=$(ratio "${rss[ours]}" "${rss[$t]}")
    fi
    printf '%-6s %-40s %9.3f %8.3f %9.1f %8.2f %11s %10s\n' "$t" "$(tool_label "$t")" "${wall[$t]}" "${wmin[$t]}" \
      "$(awk -v k="${rss[$t]}" 'BEGIN { print k / 1024 }')" "${cpu[$t]}" "$trat" "$mrat"
  done
  echo "(wall s, RSS MiB (peak) and cpu s (user + system) are medians; min s is the fastest run;"
  echo " time ratio and mem ratio are ours / that tool)"

  echo
  echo "targets:"
  local v
  for t in gdu du floor; do
    v=-
    ((skip_ours)) || v=$(ratio "${wall[ours]}" "${wall[$t]}")
    check "ours/$t time" "$v" "$([[ $t == floor ]] && echo 1.3 || echo 0.5)"
  done
  v=-
  ((skip_ours)) || v=$(ratio "${rss[ours]}" "${rss[gdu]}")
  check "ours/gdu memory" "$v" 0.15
  [[ -n $exclude_from ]] && ((!skip_ours)) && check "ours-x/ours time" "$(ratio "${wall[ours-x]}" "${wall[ours]}")" 1.03

  # Did everyone measure the same tree?
  echo
  echo "sanity (same tree?):"
  local fl
  fl=$(cat "$run/floor.r1.out")
  local ff fd fo fs fa
  ff=$(sed -n 's/.*files=\([0-9]*\).*/\1/p' <<<"$fl")
  fd=$(sed -n 's/.*dirs=\([0-9]*\).*/\1/p' <<<"$fl")
  fo=$(sed -n 's/.*other=\([0-9]*\).*/\1/p' <<<"$fl")
  fs=$(sed -n 's/.*size=\([0-9]*\).*/\1/p' <<<"$fl")
  fa=$(sed -n 's/.*alloc=\([0-9]*\).*/\1/p' <<<"$fl")
  printf '  %-9s %s files + %s hard-link names, %s symlinks, %s folders below the root, %s apparent\n' generated \
    "$(commas "$(manifest_get files)")" "$(commas "$(manifest_get hardlinks)")" "$(commas "$(manifest_get symlinks)")" \
    "$(commas "$(manifest_get dirs)")" "$(human "$(manifest_get apparent)")"
  printf '  %-9s %s file names, %s folders (root included), %s other; %s apparent, %s allocated (hard links counted per name)\n' \
    floor "$(commas "$ff")" "$(commas "$fd")" "$(commas "$fo")" "$(human "$fs")" "$(human "$fa")"
  local dk db
  dk=$(awk '{ print $1; exit }' "$run/du.r1.out")
  db=$(du -sb "$tree" | awk '{ print $1 }')
  printf '  %-9s %s KiB = %s allocated (du -s); %s apparent (du -sb); hard links counted once\n' du \
    "$(commas "$dk")" "$(human $((dk * 1024)))" "$(human "$db")"
  printf '  %-9s %s\n' gdu "$(head -n 1 "$run/gdu.r1.out" | sed 's/^ *//')"
  if ((!skip_ours)); then
    local line of
    "$bin" -scan "$tree" >"$run/ours.summary.out" 2>"$run/ours.summary.err" </dev/null ||
      die "'$bin -scan $tree' failed: $(tail -n 3 "$run/ours.summary.err")"
    line=$(grep -m 1 -E '[0-9][0-9,]* files, [0-9][0-9,]* folders' "$run/ours.summary.out" || true)
    if [[ -z $line ]]; then
      printf '  %-9s no summary line ("N files, N folders") in its output; see %s\n' ours "$run/ours.summary.out"
    else
      of=$(sed -E 's/.*[^0-9,]([0-9][0-9,]*) files,.*/\1/; s/^([0-9][0-9,]*) files,.*/\1/' <<<"$line" | tr -d ,)
      printf '  %-9s %s\n' ours "${line#"${line%%[! ]*}"}"
      [[ $of =~ ^[0-9]+$ ]] || die "could not read the file count from: $line"
      local gen_files gen_links verdict
      gen_files=$(manifest_get files)
      gen_links=$(manifest_get hardlinks)
      if ((of == ff)); then
        verdict="same as the floor's file names"
      elif ((of == gen_files)); then
        verdict="= generated files (hard links counted once); floor counts $(commas "$ff") names"
      elif ((of == ff + fo)); then
        verdict="= floor's files + symlinks"
      else
        verdict="DIFFERS from the floor ($(commas "$ff")) and from the generated $(commas "$gen_files") (+$(commas "$gen_links") links)"
      fi
      printf '  %-9s ours reports %s files: %s\n' check "$(commas "$of")" "$verdict"
    fi
  fi
}

# ---------------------------------------------------------------- growth
growth() {
  local tools=(ours floor) t
  ((skip_ours)) && tools=(floor)
  ((kept)) && tools=(ours bare kept floor)
  local small big
  ensure_tree "${growth_small[@]}"
  small=$tree
  ensure_tree "${growth_big[@]}"
  big=$tree

  echo "warming up (one untimed run each) ..."
  for t in "${tools[@]}"; do
    run_one "$t" "$small" warm
    run_one "$t" "$big" warm
  done
  echo "timing: $reps runs each on both trees, interleaved ..."
  for ((r = 1; r <= reps; r++)); do
    for t in "${tools[@]}"; do
      run_one "$t" "$small" "small$r"
      run_one "$t" "$big" "big$r"
    done
    printf '  round %d/%d done\n' "$r" "$reps"
  done
  # Fold the per-round tags into "small"/"big".
  sed -i -E 's/^([a-z]+) (small|big)[0-9]+ /\1 \2 /' "$run/samples"

  echo
  echo "small:   $small"
  echo "big:     $big"
  machine_line "$big"
  echo "runs:    $reps timed runs per tool and tree, interleaved, after one untimed warm-up run each"
  echo
  printf '%-6s %12s %12s %8s %10s %14s %14s %8s\n' tool "small wall s" "big wall s" ratio "min ratio" \
    "small RSS MiB" "big RSS MiB" ratio
  printf '%-6s %12s %12s %8s %10s %14s %14s %8s\n' ------ ------------ ------------ -------- ---------- \
    -------------- -------------- --------
  declare -A tratio
  for t in "${tools[@]}"; do
    local ws wb ms mb
    ws=$(stat_med "$t" small 3)
    wb=$(stat_med "$t" big 3)
    ms=$(stat_med "$t" small 4)
    mb=$(stat_med "$t" big 4)
    tratio[$t]=$(ratio "$wb" "$ws")
    printf '%-6s %12.3f %12.3f %8s %10s %14.1f %14.1f %8s\n' "$t" "$ws" "$wb" "${tratio[$t]}" \
      "$(ratio "$(stat_min "$t" big 3)" "$(stat_min "$t" small 3)")" \
      "$(awk -v k="$ms" 'BEGIN { print k / 1024 }')" "$(awk -v k="$mb" 'BEGIN { print k / 1024 }')" "$(ratio "$mb" "$ms")"
  done
  echo "(medians; min ratio compares the fastest runs; the big tree has" \
    "$(ratio "${growth_big[0]}" "${growth_small[0]}")x the files)"
  if ((kept)); then
    echo
    echo "files kept (kept) against not (bare), the same walk otherwise:"
    local size n kb bb kc bc
    for size in small big; do
      n=$(awk -F'[= ]' '{ for (i = 1; i < NF; i++) if ($i == "kept") print $(i + 1) }' "$run/kept.${size}1.out")
      kb=$(stat_med kept "$size" 4)
      bb=$(stat_med bare "$size" 4)
      kc=$(stat_med kept "$size" 5)
      bc=$(stat_med bare "$size" 5)
      printf '  %-5s wall %s x, cpu %s x; peak RSS %+.1f MiB for %s kept files: %.1f B a file (arenas: %s)\n' "$size" \
        "$(ratio "$(stat_med kept "$size" 3)" "$(stat_med bare "$size" 3)")" "$(ratio "$kc" "$bc")" \
        "$(awk -v a="$kb" -v b="$bb" 'BEGIN { print (a - b) / 1024 }')" "$(commas "$n")" \
        "$(awk -v a="$kb" -v b="$bb" -v n="$n" 'BEGIN { print (a - b) * 1024 / n }')" \
        "$(sed -E 's/.*arena_bytes=([0-9]+) name_bytes=([0-9]+).*/\1 \2/' "$run/kept.${size}1.out" |
          awk -v n="$n" -v b="$(sed -E 's/.*arena_bytes=([0-9]+).*/\1/' "$run/bare.${size}1.out")" \
            '{ printf "%.1f B a file, of which names %.1f B", ($1 - b) / n, $2 / n }')"
    done
  fi
  echo
  echo "targets:"
  if ((skip_ours)); then
    check "ours big/small time" - 3.5
  else
    check "ours big/small time" "${tratio[ours]}" 3.5
  fi
  if ((kept)); then
    check "kept/bare time, big tree" "$(ratio "$(stat_med kept big 3)" "$(stat_med bare big 3)")" 1.1
  fi
}

case "$mode" in
  compare) compare ;;
  growth) growth ;;
esac

echo
echo "raw samples and outputs: $run"
if ((strict && misses)); then exit 3; fi
exit 0
