#!/usr/bin/env bash
# Builds and runs every test suite: the release build's unit and end-to-end tests, then all of
# them again under AddressSanitizer+UBSan, the unit tests under ThreadSanitizer, and a short
# fuzzing run of the NTFS decoders.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-2}
BUILD=${BUILD:-build}

configure() {  # dir, build type, sanitizer
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" -DFDSA_TESTS=ON -DFDSA_SANITIZE="$3" >/dev/null
}

echo "== release build and tests"
configure "$BUILD/test" RelWithDebInfo ""
ninja -C "$BUILD/test" -j "$JOBS"
ctest --test-dir "$BUILD/test" -j "$JOBS" --output-on-failure

echo "== Windows build, its tests under Wine, and the comparison with the Linux build"
JOBS=$JOBS BUILD=$BUILD scripts/test-windows.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure "$BUILD/asan" Debug address
ninja -C "$BUILD/asan" -j "$JOBS"
# The NTFS image comparison mounts a real volume and runs once, in the release build above; so do
# the page in Chromium and the GTK window, whose browser engines are not ours to check for leaks.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$BUILD/asan" -j "$JOBS" --output-on-failure -E '^(NtfsImage\.|page_|window_)'

echo "== ThreadSanitizer"
configure "$BUILD/tsan" Debug thread
units=()
for suite in base scan app cli report host; do
  ninja -C "$BUILD/tsan" -t query "${suite}_tests" >/dev/null 2>&1 && units+=("${suite}_tests")
done
ninja -C "$BUILD/tsan" -j "$JOBS" "${units[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$BUILD/tsan" -j "$JOBS" --output-on-failure -E '^(cli_e2e|NtfsImage\.|bridge_|page_|window_)'

echo "== NTFS decoders under libFuzzer (a short, fixed number of runs)"
FUZZ_DIR="$(pwd)/$BUILD/fuzz" tests/fuzz/run.sh --runs 100000

echo "== all tests passed"
