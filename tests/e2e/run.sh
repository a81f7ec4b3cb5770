#!/usr/bin/env bash
# Runs the browser tests in a network namespace of their own, so the product and the development
# cloud can take their fixed ports (18583, 18600) without meeting a developer's running instance.
set -euo pipefail
cd "$(dirname "$0")/../.."
run='ip link set lo up && exec npx playwright test -c tests/e2e/playwright.config.js "$@"'
if unshare -n true 2>/dev/null; then
  exec unshare -n -- bash -c "$run" bash "$@"
fi
echo "e2e: no private network namespace here; using the shared loopback" >&2
exec npx playwright test -c tests/e2e/playwright.config.js "$@"
