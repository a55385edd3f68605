#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 and tests them under Wine: the
# unit suites (one ctest per suite, through scripts/wine-run.sh), the resources of the .exe, and
# the Windows program against the Linux one: reports, bad input, -serve and the window's fallback
# to a browser. All of them run side by side in one ctest.
# Installs nothing: scripts/install-deps.sh does (the MinGW-w64 compilers and wine64).
# Run alone, or sourced by scripts/test.sh, which calls windows_prefix_start early and
# windows_stages after its release build.

# The Windows build's directory, the Wine prefix and the locale; $build must be set.
windows_setup() {
  win="$build/windows"
  exe="$win/FerncoveDiskSpaceAnalyzer.exe"
  # One private Wine prefix for every run below; Linux file names reach Wine as UTF-8.
  export FDSA_WINEPREFIX="${FDSA_WINEPREFIX:-$build/wineprefix}"
  export LC_ALL=C.UTF-8
  windows_prefix_pid=""
}

# Makes the Wine prefix in the background when there is none.
windows_prefix_start() {
  windows_setup
  [ -f "$FDSA_WINEPREFIX/system.reg" ] && return 0
  echo "== Wine prefix ($FDSA_WINEPREFIX), made in the background"
  timeout 900 scripts/wine-run.sh wineboot -i >"$build/wineprefix.log" 2>&1 &
  windows_prefix_pid=$!
}

windows_prefix_wait() {
  # Called in a stage's subshell, which cannot `wait` for its parent's job: tail waits for its end.
  [ -n "$windows_prefix_pid" ] && tail --pid="$windows_prefix_pid" -f /dev/null
  if [ ! -f "$FDSA_WINEPREFIX/system.reg" ]; then
    echo "test-windows: the Wine prefix could not be made (see $build/wineprefix.log)" >&2
    return 1
  fi
}

windows_build() {
  cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DFDSA_TESTS=ON -DFDSA_LINUX_PROGRAM="$1" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/wine-run.sh" "${launcher[@]}" "${unity[@]}" >/dev/null
  build_in "$win"
}

windows_tests() {
  windows_prefix_wait
  ctest --test-dir "$win" -j "${CTEST_JOBS:-$JOBS}" --output-on-failure
}

# windows_stages LINUX_PROGRAM [STAGE]: the Windows stages; STAGE names the stage that made the
# Linux program, whose failure the comparisons wait on.
windows_stages() {
  stage "windows build" windows_build "$1"
  if [ -n "${2:-}" ] && ! stage_ok "$2"; then
    stage_skipped "windows: Wine, vs Linux" "$2"
  else
    stage_after_bg "windows build" "windows: Wine, vs Linux" windows_tests
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  here="$(pwd)"
  JOBS=${JOBS:-2}
  BUILD=${BUILD:-build}
  mkdir -p "$BUILD"
  build="$(cd "$BUILD" && pwd)"
  started=$(date +%s.%N)
  . scripts/stages.sh
  use_ccache
  windows_prefix_start
  # The Linux program to compare with: the test build's when there is one, else the release one.
  if [ -f "$build/test/build.ninja" ]; then linux="$build/test"; else linux="$build/release"; fi
  linux_build() {
    [ -f "$linux/build.ninja" ] ||
      cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDSA_TESTS=OFF >/dev/null
    ninja -C "$linux" -j "$JOBS" FerncoveDiskSpaceAnalyzer
  }
  stage "linux program" linux_build
  windows_stages "$linux/FerncoveDiskSpaceAnalyzer" "linux program"
  stages_end "Windows tests" "$started"
fi
