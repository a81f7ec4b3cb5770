#!/usr/bin/env bash
# Runs the product as a developer sees it: the local cloud stand-in (when built) and the desktop host.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/bin

if [ -x "$bin/brimvault-devcloud" ]; then
  "$bin/brimvault-devcloud" &
  cloud=$!
  trap 'kill $cloud 2>/dev/null || true' EXIT
fi

echo "Brimvault WorkStation: http://127.0.0.1:18583  (debug log: ${TMPDIR:-/tmp}/brimvault_client_debug.log)"
"$bin/brimvault"
