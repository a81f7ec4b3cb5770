#!/usr/bin/env bash
# Benchmarks one collection cycle over 200 live accounts against the marketplace stand-in, with a
# fixed latency per call and three pages of orders per account (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

accounts=${BENCH_LIVE_ACCOUNTS:-200}
latencyMs=${BENCH_LIVE_LATENCY_MS:-50}
ordersPerAccount=${BENCH_LIVE_ORDERS:-120}   # three pages of at most 50
program="$root/build/release/bench/bench_live_cycle"
standIn="$root/build/release/bin/brimvault-marketplaces"
for exe in "$program" "$standIn"; do
  [ -x "$exe" ] || { echo "bench: $exe is missing (run: make build)" >&2; exit 1; }
done

mkdir -p "$root/bench/results"
status=0
/usr/bin/time -f "max RSS (time -f %%M)  %M KB" "$program" "$standIn" "$accounts" "$latencyMs" "$ordersPerAccount" \
  >"$root/bench/results/live_cycle.txt" 2>&1 || status=$?
cat "$root/bench/results/live_cycle.txt"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED "$root/bench/results/live_cycle.txt"; then exit 1; fi
exit "$status"
