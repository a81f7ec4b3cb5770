#!/usr/bin/env bash
# Load of the running product (see bench/README.md, "Load, soak and many connections"): the product
# with the development cloud on its built-in cloud port, then many connections, the soak, and a
# 1 GB upload through the proxy to a sink that takes the cloud's place.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

product="$root/build/release/bin/brimvault"
devcloud="$root/build/release/bin/brimvault-devcloud"
benchDir="$root/build/release/bench"
productPort=18583
cloudPort=18600
connections=${BENCH_CONNECTIONS:-1000}
trickleSeconds=${BENCH_TRICKLE_SECONDS:-10}
soakRequests=${BENCH_SOAK_REQUESTS:-100000}
uploadMb=${BENCH_UPLOAD_MB:-1024}
for exe in "$product" "$devcloud" "$benchDir/bench_upload" "$benchDir/bench_connections" "$benchDir/bench_soak"; do
  [ -x "$exe" ] || { echo "bench: $exe is missing (run: make build)" >&2; exit 1; }
done
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in "$productPort" "$cloudPort"; do
  if listening "$port"; then echo "bench: port $port is already in use" >&2; exit 1; fi
done
# Two connections per bench connection on the product's side plus our own: well above the default 1024.
ulimit -n $(( (connections * 2 + 256) > 4096 ? connections * 2 + 256 : 4096 ))

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvault-soak.XXXXXX")
productPid="" cloudPid=""
stopPid() { if [ -n "$1" ]; then kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; fi; }
cleanup() { stopPid "$productPid"; stopPid "$cloudPid"; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
waitForPort() {
  local deadline=$((SECONDS + $2))
  until listening "$1"; do
    ((SECONDS < deadline)) || { echo "bench: nothing listens on $1 after $2 s" >&2; return 1; }
    sleep 0.05
  done
}

mkdir -p "$work/product" "$root/bench/results"
"$devcloud" --port "$cloudPort" --db "$work/cloud.db" --quiet >"$work/cloud.log" 2>&1 &
cloudPid=$!
waitForPort "$cloudPort" 30
env PATH=/nonexistent TMPDIR="$work/product" APPDATA="$work/product" "$product" >"$work/product/stdout.log" 2>&1 &
productPid=$!
waitForPort "$productPort" 10

out="$root/bench/results/load.txt"
status=0
exec > >(tee "$out") 2>&1
echo "Load of the product  $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo
"$benchDir/bench_connections" "$productPid" "$productPort" "$connections" "$trickleSeconds" || status=1
echo
"$benchDir/bench_soak" "$productPid" "$productPort" "$soakRequests" || status=1
echo
# The sink takes the cloud's port for the upload.
stopPid "$cloudPid"; cloudPid=""
"$benchDir/bench_upload" "$productPid" "$productPort" "$cloudPort" "$uploadMb" || status=1
echo
echo "load $(cut -d' ' -f1-3 /proc/loadavg) at the end; product alive: $(kill -0 "$productPid" 2>/dev/null && echo yes || echo NO)"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED "$out"; then exit 1; fi
exit "$status"
