#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The page benchmark (see page_bench.mjs): the real program in browser mode
# on a generated folder, then the page alone against a stand-in backend.
#
#   bench/page/run.sh [BRIVANTO_BINARY] [FRAMES...]
#
# Default binary: build-release/src/brivanto (scripts/run builds it); default
# sizes 5000, 20000 and 50000 frames. Needs frontend/node_modules, chromium,
# ImageMagick and exiftool (scripts/setup).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build-release/src/brivanto}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5000 20000 50000)
[ -x "$bin" ] || { echo "build the program first (scripts/run, or cmake --build build-release)" >&2; exit 1; }
export BRIVANTO_BIN=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
(cd "$root/frontend" && npm run build --silent >/dev/null)
echo "machine: $(nproc) cores; $(uptime)"
for frames in "${sizes[@]}"; do
  nice -n 19 node "$root/bench/page/page_bench.mjs" --frames "$frames"
  echo
  nice -n 19 node "$root/bench/page/page_bench.mjs" --frames "$frames" --page-only
  echo
done
