#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end tests: the built program in browser mode, driven through
# Debian's Chromium by Playwright. Usage: tests/e2e/run.sh <path-to-brivanto>
# Needs frontend/node_modules (npm ci in frontend/); installs nothing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <path-to-brivanto>" >&2
  exit 2
fi
if [ ! -d "$root/frontend/node_modules/playwright-core" ]; then
  echo "e2e: frontend/node_modules is missing; run 'npm ci' in frontend/ (scripts/setup does)" >&2
  exit 2
fi

export BRIVANTO_BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# Fixture tools are built beside the program (tests/e2e/CMakeLists.txt).
make_dng="$(dirname "$BRIVANTO_BIN")/../tests/e2e/e2e_make_dng"
if [ -x "$make_dng" ]; then
  export BRIVANTO_MAKE_DNG=$(cd "$(dirname "$make_dng")" && pwd)/e2e_make_dng
fi
export BRIVANTO_E2E_ARTIFACTS=${BRIVANTO_E2E_ARTIFACTS:-"$root/test-results/e2e"}
mkdir -p "$BRIVANTO_E2E_ARTIFACTS"
# A sanitizer build reports to standard error, which the tests collect.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cd "$here"
exec node --test --test-concurrency=1 --test-reporter=spec "$here"/*.test.mjs
