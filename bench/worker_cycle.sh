#!/usr/bin/env bash
# Benchmarks one collection cycle of the collector worker over many accounts (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

accounts=${BENCH_WORKER_ACCOUNTS:-1000}
delayMs=${BENCH_WORKER_DELAY_MS:-50}
rounds=${BENCH_WORKER_ROUNDS:-3}
program="$root/build/release/bench/bench_worker_cycle"   # built with the release build (bench/CMakeLists.txt)
[ -x "$program" ] || { echo "bench: $program is missing (run: make build)" >&2; exit 1; }

mkdir -p "$root/bench/results"
# The process's own memory figures are the point: /usr/bin/time adds its view of the peak.
status=0
/usr/bin/time -f "max RSS (time -f %%M)  %M KB" "$program" "$accounts" "$delayMs" "$rounds" \
  >"$root/bench/results/worker_cycle.txt" 2>&1 || status=$?
cat "$root/bench/results/worker_cycle.txt"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED "$root/bench/results/worker_cycle.txt"; then exit 1; fi
exit "$status"
