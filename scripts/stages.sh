# Stages of a test script, sourced by scripts/test.sh and scripts/test-windows.sh, and the
# compiler cache they build with.
# `stage NAME COMMAND...` runs COMMAND in a subshell that stops at its first failing command,
# prints the stage's wall time, the CPU time of its processes and its result, and carries on:
# a failed stage does not hide the later ones. `stages_end` prints every stage's line again and
# fails with the list of failed stages.
# With FDSA_STAGES_FILE set, each result line is also appended there, so that a script run by
# another one adds its stages to the caller's summary.
# `stage_bg NAME COMMAND...` runs a stage beside the ones that follow it (a test run waits on
# processes, browsers and files, and leaves most of the CPU to the next build); its output and
# result are shown when `stages_join` waits for it.

stages_failed=()
stages_lines=()

# CPU time (user + system, in ticks) of the finished children of the shell with process ID $1.
stages_cpu_ticks() {
  local stat
  read -r stat </proc/"$1"/stat
  stat=${stat##*) }  # the fields after the command name
  local -a f
  read -r -a f <<<"$stat"
  echo $((f[13] + f[14]))  # cutime and cstime
}

stage() {
  local name=$1 rc t0 line hz ticks cpu
  shift
  echo "== $name"
  t0=$(date +%s.%N)
  # The stage's own processes, counted by its subshell as it ends: the shell running it also reaps
  # the background stages, whose time is theirs.
  cpu=$(mktemp "${TMPDIR:-/tmp}/fdsa-cpu.XXXXXX")
  set +e
  (trap 'stages_cpu_ticks $BASHPID >"$cpu"' EXIT; set -e; "$@")
  rc=$?
  set -e
  ticks=$(cat "$cpu" 2>/dev/null || echo 0)
  rm -f "$cpu"
  hz=$(getconf CLK_TCK)
  line=$(awk -v n="$name" -v rc="$rc" -v t0="$t0" -v t1="$(date +%s.%N)" -v c="${ticks:-0}" -v hz="$hz" \
    'BEGIN { printf "%-28s %-6s %7.0f s wall %7.0f s CPU", n, (rc == 0 ? "ok" : "FAILED"), t1 - t0, c / hz }')
  echo "== $line"
  stages_lines+=("$line")
  [ -n "${FDSA_STAGES_FILE:-}" ] && echo "$line" >>"$FDSA_STAGES_FILE"
  [ "$rc" -eq 0 ] || stages_failed+=("$name")
  return 0
}

# A stage that cannot run because the one it needs failed.
stage_skipped() {
  local line
  line=$(printf '%-28s %-6s (needs %s)' "$1" FAILED "$2")
  echo "== $line"
  stages_lines+=("$line")
  [ -n "${FDSA_STAGES_FILE:-}" ] && echo "$line" >>"$FDSA_STAGES_FILE"
  stages_failed+=("$1")
}

# `stage_after NEEDED NAME COMMAND...`: the stage NAME, run only if the stage NEEDED passed.
stage_after() {
  local needed=$1
  shift
  if stage_ok "$needed"; then stage "$@"; else stage_skipped "$1" "$needed"; fi
}

stages_bg=()
stage_bg() {
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/fdsa-stage.XXXXXX")
  echo "== $1: in the background"
  (FDSA_STAGES_FILE="$log.result" stage "$@") >"$log" 2>&1 &
  stages_bg+=("$!:$log:$1")
}

# `stage_after_bg NEEDED NAME COMMAND...`: stage_bg, run only if the stage NEEDED passed.
stage_after_bg() {
  local needed=$1
  shift
  if stage_ok "$needed"; then stage_bg "$@"; else stage_skipped "$1" "$needed"; fi
}

# Waits for the background stages, shows their output and counts their results.
stages_join() {
  local entry pid log name line
  for entry in "${stages_bg[@]}"; do
    pid=${entry%%:*}
    log=${entry#*:}
    name=${log#*:}
    log=${log%%:*}
    wait "$pid" || true
    cat "$log"
    line=$(cat "$log.result" 2>/dev/null || printf '%-28s %-6s (did not finish)' "$name" FAILED)
    stages_lines+=("$line")
    [ -n "${FDSA_STAGES_FILE:-}" ] && echo "$line" >>"$FDSA_STAGES_FILE"
    [[ $line == *" ok "* ]] || stages_failed+=("$name")
    rm -f "$log" "$log.result"
  done
  stages_bg=()
}

stage_ok() {  # whether the named stage has passed so far
  local s
  for s in "${stages_failed[@]}"; do [ "$s" = "$1" ] && return 1; done
  return 0
}

stages_end() {
  local title=$1 started=$2 line
  stages_join
  echo
  echo "== $title"
  for line in "${stages_lines[@]}"; do echo "   $line"; done
  awk -v t0="$started" -v t1="$(date +%s.%N)" 'BEGIN { printf "   total %.0f s (%.1f min)\n", t1 - t0, (t1 - t0) / 60 }'
  if [ ${#stages_failed[@]} -gt 0 ]; then
    echo "failed stages: ${stages_failed[*]}" >&2
    return 1
  fi
  echo "all stages passed"
}

# Batches of sources per compiler run for the test builds: a clean build parses and instantiates
# each heavy header once per batch.
unity=(-DFDSA_UNITY=ON)

# Builds in the folder $1 (the targets that follow, or all) at a lower priority, so that the tests
# running beside it see the CPU they would have alone.
build_in() {
  nice -n 10 ninja -C "$1" -j "$JOBS" "${@:2}"
}

# Sets `launcher`, the cmake arguments that compile through ccache when it is installed: one cache
# across the configurations and across runs. Precompiled headers need its sloppiness.
use_ccache() {
  launcher=()
  command -v ccache >/dev/null || return 0
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
}
