#!/usr/bin/env sh
# Runs a test program in a network namespace of its own, so the fixed port 18583 of the product
# under test never meets a product a developer is running, nor another test. Falls back to the
# shared network when namespaces are not allowed.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh "$@"
fi
exec "$@"
