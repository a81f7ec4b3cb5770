#!/usr/bin/env bash
# Benchmarks one collection cycle of the collector worker over many accounts (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

accounts=${BENCH_WORKER_ACCOUNTS:-1000}
delayMs=${BENCH_WORKER_DELAY_MS:-50}
rounds=${BENCH_WORKER_ROUNDS:-3}
core="$root/build/release/src/libbrimvault_core.a"
[ -f "$core" ] || { echo "bench: $core is missing (run: make build)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvault-worker-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Built against the release library, with the fake cloud of the tests as the cloud server.
c++ -std=c++20 -O2 -DNDEBUG -DBOOST_BEAST_USE_STD_STRING_VIEW -I"$root/src" -I"$root/build/release/generated" \
  -I"$root/tests" -o "$work/worker_cycle" "$root/bench/worker_cycle.cpp" "$root/tests/support/fake_cloud.cpp" \
  "$core" -lcrypto -ldl -lpthread

mkdir -p "$root/bench/results"
# The process's own memory figures are the point: /usr/bin/time adds its view of the peak.
status=0
/usr/bin/time -f "max RSS (time -f %%M)  %M KB" "$work/worker_cycle" "$accounts" "$delayMs" "$rounds" \
  >"$root/bench/results/worker_cycle.txt" 2>&1 || status=$?
cat "$root/bench/results/worker_cycle.txt"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED "$root/bench/results/worker_cycle.txt"; then exit 1; fi
exit "$status"
