#!/usr/bin/env bash
# Front-end benchmark: page timings in headless chromium (bench/frontend.mjs) and the bytes of the
# page's own files. Runs in a network namespace of its own where it can, so the fixed ports are free.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
resultsDir="$root/bench/results"
loadAtStart=$(cut -d' ' -f1-3 /proc/loadavg)
mkdir -p "$resultsDir"

[ -x build/release/bin/brimvault ] && [ -x build/release/bin/brimvault-devcloud ] ||
  { echo "bench: build the release preset first (make build)" >&2; exit 1; }
[ -d node_modules/@playwright/test ] || { echo "bench: node_modules missing (run: npm ci)" >&2; exit 1; }

if unshare -n true 2>/dev/null; then
  timings=$(unshare -n -- bash -c 'ip link set lo up && exec node bench/frontend.mjs')
else
  timings=$(node bench/frontend.mjs)
fi

# The page's own files: what the browser fetched for the login view and the home screen (fonts
# apart); for comparison, every file under ui/ but the fonts, screens opened on demand included.
allPageBytes=$(find ui -type f ! -path 'ui/fonts/*' -printf '%s\n' | awk '{s += $1} END {print s}')
fontBytes=$(find ui/fonts -type f -printf '%s\n' | awk '{s += $1} END {print s}')

field() { node -e "const t = JSON.parse(process.argv[1]); console.log(t.$2.toFixed(1))" "$timings" "$1"; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v + 0 <= g + 0) ? "met" : "MISSED" }'; }
pageBytes=$(node -e "console.log(JSON.parse(process.argv[1]).startFiles.bytes)" "$timings")
pageFiles=$(node -e "console.log(JSON.parse(process.argv[1]).startFiles.files)" "$timings")
[ "$pageFiles" -gt 1 ] || { echo "bench: the page's own files were not seen in the browser" >&2; exit 1; }
readyMedian=$(field x ready.median) drawnMedian=$(field x drawn.median) homeMedian=$(field x home.median)
loginMedian=$(field x login.median) shareMedian=$(field x pageShare.median)

summary=$(
  echo "Brimvault WorkStation front-end benchmark  $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  echo "host: $(nproc) CPUs, load $loadAtStart at start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; $(/usr/bin/chromium --version 2>/dev/null | head -1), headless; product + devcloud on loopback"
  echo
  printf '%-46s %8s %8s %8s\n' "ms, $(field x runs | cut -d. -f1) runs after one warm-up" "median" "min" "max"
  printf '%-46s %8s %8s %8s\n' "navigation -> interactive login view" "$readyMedian" "$(field x ready.min)" "$(field x ready.max)"
  printf '%-46s %8s %8s %8s\n' "  navigation -> login view first drawn" "$drawnMedian" "$(field x drawn.min)" "$(field x drawn.max)"
  printf '%-46s %8s %8s %8s\n' "login submit -> home screen drawn" "$homeMedian" "$(field x home.min)" "$(field x home.max)"
  printf '%-46s %8s %8s %8s\n' "  of which the cloud's login answer" "$loginMedian" "$(field x login.min)" "$(field x login.max)"
  printf '%-46s %8s %8s %8s\n' "  the rest: the page's own share" "$shareMedian" "$(field x pageShare.min)" "$(field x pageShare.max)"
  echo
  printf '%-46s %8s\n' "page files at start without fonts (bytes)" "$pageBytes"
  printf '%-46s %8s\n' "  files fetched (document included)" "$pageFiles"
  printf '%-46s %8s\n' "all page files under ui/ without fonts" "$allPageBytes"
  printf '%-46s %8s\n' "fonts (bytes)" "$fontBytes"
  echo
  printf '%-46s %10s %10s %8s\n' "goal" "value" "target" "result"
  printf '%-46s %10s %10s %8s\n' "login view first drawn" "${drawnMedian} ms" "<= 600 ms" "$(verdict "$drawnMedian" 600)"
  printf '%-46s %10s %10s %8s\n' "home screen after submit" "${homeMedian} ms" "<= 500 ms" "$(verdict "$homeMedian" 500)"
  printf '%-46s %10s %10s %8s\n' "home screen, minus the cloud's login answer" "${shareMedian} ms" "<= 200 ms" "$(verdict "$shareMedian" 200)"
  printf '%-46s %10s %10s %8s\n' "the cloud's login answer" "${loginMedian} ms" "<= 100 ms" "$(verdict "$loginMedian" 100)"
  printf '%-46s %10s %10s %8s\n' "page files at start without fonts" "$((pageBytes / 1024)) KB" "< 200 KB" "$(verdict "$pageBytes" 204799)"
)
echo "$summary" | tee "$resultsDir/frontend.txt"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED <<<"$summary"; then exit 1; fi
