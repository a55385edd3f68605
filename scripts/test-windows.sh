#!/usr/bin/env bash
# Cross-builds the Windows program and its unit tests with MinGW-w64 and tests them under Wine:
# the unit tests (one ctest run per suite, through scripts/wine-run.sh), the resources of the
# .exe, and the Windows program against the Linux one on one generated tree.
# Installs nothing: scripts/install-deps.sh does (the MinGW-w64 compilers and wine64).
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"
JOBS=${JOBS:-2}
BUILD=${BUILD:-build}
mkdir -p "$BUILD"
build="$(cd "$BUILD" && pwd)"
win="$build/windows"
exe="$win/FerncoveDiskSpaceAnalyzer.exe"

# One private Wine prefix for every run below; Linux file names reach Wine as UTF-8.
export FDSA_WINEPREFIX="${FDSA_WINEPREFIX:-$build/wineprefix}"
export LC_ALL=C.UTF-8

echo "== Windows cross build"
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DFDSA_TESTS=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/wine-run.sh" >/dev/null
ninja -C "$win" -j "$JOBS"

if [ ! -f "$FDSA_WINEPREFIX/system.reg" ]; then
  echo "== Wine prefix ($FDSA_WINEPREFIX)"
  if ! timeout 300 scripts/wine-run.sh wineboot -i >/dev/null 2>&1; then
    echo "test-windows: the Wine prefix could not be made" >&2
    exit 1
  fi
fi

echo "== unit tests under Wine"
ctest --test-dir "$win" -j "$JOBS" --output-on-failure

if [ -f tests/windows/resources_check.py ]; then
  echo "== resources of the .exe"
  python3 tests/windows/resources_check.py "$exe"
fi

echo "== Windows program against the Linux one"
if [ -f "$build/test/build.ninja" ]; then
  linux="$build/test"
else
  linux="$build/release"
  [ -f "$linux/build.ninja" ] ||
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDSA_TESTS=OFF >/dev/null
fi
ninja -C "$linux" -j "$JOBS" FerncoveDiskSpaceAnalyzer
python3 tests/windows/compare.py "$linux/FerncoveDiskSpaceAnalyzer" "$exe"

echo "== window mode without WebView2 or Edge: the browser fallback"
python3 tests/windows/window_fallback.py "$linux/FerncoveDiskSpaceAnalyzer" "$exe"

echo "== the Windows program's bridge, called from Linux"
python3 tests/windows/bridge_serve.py "$linux/FerncoveDiskSpaceAnalyzer" "$exe"

echo "== all Windows tests passed"
