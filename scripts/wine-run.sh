#!/usr/bin/env bash
# Runs a Windows program under Wine, in the project's own Wine prefix, without Wine's debug output.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${FDSA_WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
exec /usr/lib/wine/wine64 "$@"
