#!/usr/bin/env bash
# Builds each test configuration once, with only what its tests need, and runs each suite where
# it finds faults:
#   release  the program with its window: the page in Chromium, the window under Xvfb
#   windows  the MinGW build under Wine: its own suites, its reports and -serve against the Linux
#            program's, the window's fallback (scripts/test-windows.sh)
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer at -O1: every unit suite, the NTFS image,
#            the console and the bridge end to end
#   tsan     ThreadSanitizer on the suites that run threads: scan, App and the bridge's gate
#   fuzz     the NTFS decoders under libFuzzer, a fixed number of runs
# Every stage runs and prints its wall time, its CPU time and its result; the script then fails
# with the list of the failed stages. JOBS (default 2) is the build's and ctest's parallelism.
# Each configuration's tests run in the background while the next configuration builds; the
# builds run at a lower priority, so the tests' waits and timings see the CPU they would alone.
# Usage: scripts/test.sh [release|windows|asan|tsan|fuzz]...   (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"
JOBS=${JOBS:-2}
BUILD=${BUILD:-build}
mkdir -p "$BUILD"
build="$(cd "$BUILD" && pwd)"
started=$(date +%s.%N)
# shellcheck source=scripts/stages.sh
. scripts/stages.sh
# shellcheck source=scripts/test-windows.sh
. scripts/test-windows.sh

use_ccache

configure() {  # dir, build type, sanitizer, more cmake arguments
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" -DFDSA_TESTS=ON -DFDSA_SANITIZE="$3" \
    "${launcher[@]}" "${unity[@]}" "${@:4}" >/dev/null
}

# ctest runs independent tests side by side; the end-to-end tests wait on processes and files
# much of their time, so one more than the cores keeps them busy.
CTEST_JOBS=${CTEST_JOBS:-$((JOBS + 1))}
ctest_in() {  # dir, ctest arguments
  ctest --test-dir "$1" -j "$CTEST_JOBS" --output-on-failure "${@:2}"
}
targets_present() {  # dir, targets: those of them the build defines
  local t
  for t in "${@:2}"; do ninja -C "$1" -t query "$t" >/dev/null 2>&1 && echo "$t"; done
}

# The program as shipped, with its window: the page and the window are tested against it, and the
# Windows program is compared with it.
release_build() {
  # Line tables are all that a crash's trace needs.
  configure "$build/test" RelWithDebInfo "" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  build_in "$build/test" $(targets_present "$build/test" FerncoveDiskSpaceAnalyzer window_x_helper)
}
# The page and the window: their browser engines are not built with the sanitizers.
release_tests() { ctest_in "$build/test" -L '^(page|window)$'; }

# Every unit suite, the NTFS image, the console and the bridge end to end.
asan_build() {
  configure "$build/asan" Debug address -DFDSA_WINDOW=OFF
  build_in "$build/asan"
}
asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest_in "$build/asan" -L '^(unit|e2e|bridge)$'
}

# The suites that run threads. The NTFS image comparison runs once, under AddressSanitizer.
tsan_build() {
  configure "$build/tsan" Debug thread -DFDSA_WINDOW=OFF
  build_in "$build/tsan" $(targets_present "$build/tsan" scan_tests app_tests host_tests)
}
# A test that forks a child to act as another user sees the parent's threads as leaked in the
# child; it runs under AddressSanitizer. So do the scan-file writer's and reader's tests: one
# thread, up to ten million entries.
tsan_tests() {
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest_in "$build/tsan" -L '^unit$' \
    -E '^(NtfsImage\.|AppExportPosix\.AReadOnlyFolderIsNamedInTheError$|ScanFileTest\.)'
}

# The same 100,000 inputs, shared among JOBS fuzzing processes (each runs its share).
fuzz() { FUZZ_DIR="$build/fuzz" tests/fuzz/run.sh --runs $((100000 / JOBS)) --jobs "$JOBS"; }

wanted() { [ ${#groups[@]} -eq 0 ] || [[ " ${groups[*]} " == *" $1 "* ]]; }
groups=("$@")
for g in "${groups[@]}"; do
  case "$g" in
    release | windows | asan | tsan | fuzz) ;;
    *) echo "usage: $0 [release|windows|asan|tsan|fuzz]...   (default: all)" >&2; exit 2 ;;
  esac
done

# The Wine prefix takes a minute to make and little of the builds' CPU: made in the background.
wanted windows && windows_prefix_start

if wanted release || wanted windows; then
  stage "release build" release_build
fi
wanted release && stage_after_bg "release build" "release: page, window" release_tests
wanted windows && windows_stages "$build/test/FerncoveDiskSpaceAnalyzer" "release build"
if wanted asan; then
  stage "asan build" asan_build
  stage_after_bg "asan build" "asan: unit, console, bridge" asan_tests
fi
if wanted tsan; then
  stage "tsan build" tsan_build
  stage_after_bg "tsan build" "tsan: scan, App, bridge gate" tsan_tests
fi
wanted fuzz && stage "fuzz" fuzz

[ -n "${windows_prefix_pid:-}" ] && { wait "$windows_prefix_pid" || true; }
stages_end "make test" "$started"
