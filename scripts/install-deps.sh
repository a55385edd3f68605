#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those already present.
# Usage: scripts/install-deps.sh [build|test|bench|windows]...   (default: build)
set -euo pipefail

build=(cmake ninja-build g++ make pkg-config nlohmann-json3-dev libssl-dev libkainjow-mustache-dev zlib1g-dev libzstd-dev
       libboost1.81-dev libgtk-3-dev libwebkit2gtk-4.1-dev xdg-utils libglib2.0-bin)
windows=(g++-mingw-w64-x86-64-posix wine64 googletest libz-mingw-w64-dev)
test=(ccache libgtest-dev python3 util-linux chromium ntfs-3g jdupes clang libclang-rt-14-dev nodejs xvfb xdotool x11-utils
      imagemagick dbus-x11 fonts-noto-color-emoji gdu ncdu "${windows[@]}")
bench=(gdu ncdu coreutils time gcc jdupes rmlint fdupes)

want=()
[ $# -eq 0 ] && set -- build
for kind in "$@"; do
  case "$kind" in
    build) want+=("${build[@]}") ;;
    test)  want+=("${build[@]}" "${test[@]}")
           # Debian's npm only where Node came without its own (a Node.js package that bundles npm
           # conflicts with it).
           command -v npm >/dev/null || want+=(npm) ;;
    bench) want+=("${build[@]}" "${bench[@]}") ;;
    windows) want+=("${build[@]}" "${windows[@]}") ;;
    *) echo "install-deps: unknown set '$kind'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
