#!/usr/bin/env bash
# Benchmarks the hand-over of 50,000 orders left in the journal by an outage (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

orders=${BENCH_BACKLOG_ORDERS:-50000}
program="$root/build/release/bench/bench_backlog_handover"
[ -x "$program" ] || { echo "bench: $program is missing (run: make build)" >&2; exit 1; }

mkdir -p "$root/bench/results"
status=0
"$program" "$orders" >"$root/bench/results/backlog.txt" 2>&1 || status=$?
cat "$root/bench/results/backlog.txt"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED "$root/bench/results/backlog.txt"; then exit 1; fi
exit "$status"
