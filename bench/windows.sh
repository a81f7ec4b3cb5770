#!/usr/bin/env bash
# The Windows executable: size of the stripped Brimvault.exe and its start-up time under Wine, from
# starting it to the first answer of /api/local/version (median of BENCH_START_RUNS runs).
# Builds the windows-release preset when Brimvault.exe is missing. Runs in a private network
# namespace when one can be made, so a running instance on 18583 is not disturbed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows-release
exe="$build/bin/Brimvault.exe"
runs=${BENCH_START_RUNS:-7}
mkdir -p bench/results

if [ ! -f "$exe" ]; then
  cmake --preset windows-release >/dev/null
  cmake --build --preset windows-release -j "$(nproc 2>/dev/null || echo 2)" --target brimvault
fi

export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wineserver -p 2>/dev/null || true  # a server may still run for this prefix (an earlier run)
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

stripped=$(mktemp --suffix=.exe)
x86_64-w64-mingw32-strip -o "$stripped" "$exe"
size=$(stat -c %s "$stripped")
unstripped=$(stat -c %s "$exe")
rm -f "$stripped"

# One start: milliseconds from starting the program to its first 200 on the version route.
startOnce() {
  local t0 t1 pid
  t0=$(date +%s%N)
  wine "$1" >/dev/null 2>&1 &
  pid=$!
  until curl -fsS -o /dev/null http://127.0.0.1:18583/api/local/version 2>/dev/null; do
    sleep 0.005
    if [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 20000 ]; then echo "no answer" >&2; kill "$pid"; return 1; fi
  done
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The next start must find the port free.
  while curl -fsS -o /dev/null http://127.0.0.1:18583/api/local/version 2>/dev/null; do sleep 0.05; done
}

startRuns() {
  local exe=$1 runs=$2
  startOnce "$exe" >/dev/null  # warm-up: Wine's own files into the page cache
  for _ in $(seq 1 "$runs"); do startOnce "$exe"; done
}

if unshare -n true 2>/dev/null; then
  # Wine's sockets are made by its server process: the server runs inside the namespace as well.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  export -f startOnce startRuns
  times=$(unshare -n bash -c 'ip link set lo up && wineserver -p && trap "wineserver -k" EXIT && startRuns "$1" "$2"' \
    bash "$exe" "$runs")
else
  times=$(startRuns "$exe" "$runs")
fi
sorted=$(tr ' ' '\n' <<<"$times" | sort -n)
median=$(sed -n "$(( (runs + 1) / 2 ))p" <<<"$sorted")

{
  echo "Brimvault.exe (windows-release, mingw-w64, static)"
  echo "  size stripped:   $size bytes ($(awk -v s="$size" 'BEGIN{printf "%.2f", s/1048576}') MiB; goal under 4 MiB)"
  echo "  size as built:   $unstripped bytes"
  echo "  start-up under Wine to the first /api/local/version answer: median ${median} ms over $runs runs" \
       "(min $(head -1 <<<"$sorted"), max $(tail -1 <<<"$sorted"))"
} | tee bench/results/windows.txt
