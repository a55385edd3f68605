#!/usr/bin/env bash
# The page's tests: unit tests of its pure functions, then the browser tests against the binary.
# Usage: tests/page/run.sh path/to/FerncoveDiskSpaceAnalyzer [unit|e2e|types]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
bin="${1:?usage: run.sh BINARY [unit|e2e|types]}"
what="${2:-all}"
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"

cd "$repo"
# npm ci when node_modules is missing or was installed from another lockfile. The suites start side
# by side and npm ci empties node_modules first: one installs, the others wait on the lock.
lock_sum="$(sha256sum package-lock.json | cut -d' ' -f1)"
{
  flock 9
  if [ ! -d node_modules/playwright-core ] || [ "$(cat node_modules/.lock-sum 2>/dev/null)" != "$lock_sum" ]; then
    npm ci --no-audit --no-fund --loglevel=error
    echo "$lock_sum" > node_modules/.lock-sum
  fi
} 9<package-lock.json

if [ "$what" = all ] || [ "$what" = types ]; then
  # The page's modules, type-checked in strict mode from their JSDoc (tsconfig.json); nothing is emitted.
  node_modules/.bin/tsc -p tsconfig.json
fi
if [ "$what" = all ] || [ "$what" = unit ]; then
  node --test "$here"/unit/*.test.mjs
fi
if [ "$what" = all ] || [ "$what" = e2e ]; then
  # Each file has its own servers, homes, trees and browser: the files run side by side.
  FDSA_BIN="$bin" node --test --test-concurrency="${JOBS:-2}" "$here"/e2e/*.test.mjs
fi
