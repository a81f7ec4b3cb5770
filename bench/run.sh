#!/usr/bin/env bash
# Benchmarks the built host against nginx on loopback: throughput, proxy latency, start-up, memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

product="$root/build/release/bin/brimvault"
productPort=18583            # fixed in the product
cloudPort=18600              # the product's built-in cloud base URL
staticPort=${BENCH_STATIC_PORT:-18601}
nginxProxyPort=${BENCH_NGINX_PROXY_PORT:-18602}   # nginx as a reverse proxy to the cloud stand-in
curlLoopPort=${BENCH_CURL_LOOP_PORT:-18603}       # the libcurl event-loop reference forwarder
duration=${BENCH_DURATION:-4s}
rounds=${BENCH_ROUNDS:-3}
startRuns=${BENCH_START_RUNS:-10}
uiFiles=(${BENCH_UI_FILES:-app.css icon.png})
resultsDir="$root/bench/results"
loadAtStart=$(cut -d' ' -f1-3 /proc/loadavg)   # other work on the machine skews every figure

for tool in nginx wrk curl; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (run: make setup)" >&2; exit 1; }
done
curlLoop="$root/build/release/bench/bench_curl_loop_proxy"
for exe in "$product" "$root/build/release/bench/bench_first_answer" "$curlLoop"; do
  [ -x "$exe" ] || { echo "bench: $exe is missing (run: make build)" >&2; exit 1; }
done

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in "$productPort" "$cloudPort" "$staticPort" "$nginxProxyPort" "$curlLoopPort"; do
  if listening "$port"; then
    echo "bench: port $port is already in use; stop whatever listens there first" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvault-bench.XXXXXX")
chmod 755 "$work"   # nginx workers may run as another user and must read the www folder
nginxPid="" productPid="" helperPid="" curlLoopPid=""
cleanup() {
  if [ -n "$curlLoopPid" ]; then kill "$curlLoopPid" 2>/dev/null || true; wait "$curlLoopPid" 2>/dev/null || true; fi
  if [ -n "$helperPid" ]; then kill "$helperPid" 2>/dev/null || true; wait "$helperPid" 2>/dev/null || true; fi
  if [ -n "$productPid" ]; then kill "$productPid" 2>/dev/null || true; wait "$productPid" 2>/dev/null || true; fi
  if [ -n "$nginxPid" ]; then kill "$nginxPid" 2>/dev/null || true; wait "$nginxPid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

waitForPort() {  # port, seconds
  local deadline=$((SECONDS + $2))
  until listening "$1"; do
    ((SECONDS < deadline)) || { echo "bench: nothing listens on $1 after $2 s" >&2; return 1; }
    sleep 0.02
  done
}
waitForPortFree() {
  local deadline=$((SECONDS + $2))
  while listening "$1"; do
    ((SECONDS < deadline)) || { echo "bench: port $1 still taken after $2 s" >&2; return 1; }
    sleep 0.02
  done
}
rssKb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Most of the resident set is shared library pages that other processes map too; the pages only this
# process holds and its proportional share say how much memory it really costs.
privateKb() { awk '/^Private_(Clean|Dirty):/ {k += $2} END {print k + 0}' "/proc/$1/smaps_rollup"; }
pssKb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }

# --- nginx: cloud stand-in and static server -------------------------------------------------------
mkdir -p "$work/nginx/www/ui" "$work/product"
chmod -R 755 "$work/nginx"
for f in "${uiFiles[@]}"; do cp "$root/ui/$f" "$work/nginx/www/ui/$f"; done
chmod 644 "$work/nginx/www/ui/"*
sed -e "s|@PREFIX@|$work/nginx|g" -e "s|@CLOUD_PORT@|$cloudPort|g" -e "s|@STATIC_PORT@|$staticPort|g" \
  -e "s|@PROXY_PORT@|$nginxProxyPort|g" \
  "$root/bench/nginx.conf.template" >"$work/nginx/nginx.conf"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" 2>>"$work/nginx/error.log" &
nginxPid=$!
waitForPort "$cloudPort" 5 && waitForPort "$staticPort" 5 && waitForPort "$nginxProxyPort" 5 || { cat "$work/nginx/error.log" >&2; exit 1; }
"$curlLoop" "$curlLoopPort" "http://127.0.0.1:$cloudPort" >"$work/curl-loop.log" 2>&1 &
curlLoopPid=$!
waitForPort "$curlLoopPort" 5

# --- start-up time to the first answer (before the long-running instance takes the port) -----------
productEnv=(env PATH=/nonexistent TMPDIR="$work/product" APPDATA="$work/product")
echo "bench: start-up to first answer, $startRuns runs"
timeout 120 "${productEnv[@]}" "$root/build/release/bench/bench_first_answer" "$startRuns" "$productPort" /api/local/version \
  "$product" >"$work/start-times.txt" &
helperPid=$!
wait "$helperPid" || { echo "bench: start-up measurement failed" >&2; exit 1; }
helperPid=""
startTimes=$(cat "$work/start-times.txt")
startMedian=$(sort -n <<<"$startTimes" | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.2f", m}')
startMin=$(sort -n <<<"$startTimes" | head -1)
startMax=$(sort -n <<<"$startTimes" | tail -1)
waitForPortFree "$productPort" 5

# --- the long-running product --------------------------------------------------------------------
"${productEnv[@]}" "$product" >"$work/product/stdout.log" 2>&1 &
productPid=$!
waitForPort "$productPort" 10
sleep 1
idleRss=$(rssKb "$productPid")
# Again once the collector's first cycle (2 s after start) has run: its cloud calls load the HTTP
# client and its TLS libraries, and the end of the cycle lets go of them; what stays (the libraries
# that cannot be unloaded, the heap) the first second does not see.
deadline=$((SECONDS + 15))
until curl -sf "http://127.0.0.1:$productPort/api/local/worker/status" | grep -q '"last_sync_at":"[0-9]'; do
  ((SECONDS < deadline)) || { echo "bench: the collector's first cycle did not end within 15 s" >&2; exit 1; }
  sleep 0.1
done
sleep 1
cycleRss=$(rssKb "$productPid")
cyclePrivate=$(privateKb "$productPid")
cyclePss=$(pssKb "$productPid")

for f in "${uiFiles[@]}"; do  # the same bytes on both sides, or the static ratio means nothing
  a=$(curl -sf "http://127.0.0.1:$productPort/ui/$f" | cksum)
  b=$(curl -sf "http://127.0.0.1:$staticPort/ui/$f" | cksum)
  [ "$a" = "$b" ] || echo "bench: warning: /ui/$f differs between the product and ui/$f" >&2
done
curl -sf "http://127.0.0.1:$productPort/api/v1/ping" >/dev/null \
  || { echo "bench: the proxied ping fails; is the product's cloud URL $cloudPort?" >&2; exit 1; }
curl -sf "http://127.0.0.1:$nginxProxyPort/api/v1/ping" >/dev/null \
  || { echo "bench: nginx's proxied ping fails" >&2; cat "$work/nginx/error.log" >&2; exit 1; }
curl -sf "http://127.0.0.1:$curlLoopPort/api/v1/ping" >/dev/null \
  || { echo "bench: the libcurl loop's proxied ping fails" >&2; cat "$work/curl-loop.log" >&2; exit 1; }

# --- throughput ----------------------------------------------------------------------------------
mkdir -p "$resultsDir/raw"
cp "$work/start-times.txt" "$resultsDir/raw/start-times-ms.txt"
notes=()
# name, url, wrk options...; prints requests per second and keeps the raw output.
runWrk() {
  local name=$1 url=$2; shift 2
  local out="$resultsDir/raw/$name.txt"
  timeout 60 wrk "$@" --timeout 2s "$url" >"$out" 2>&1 || { echo "bench: wrk failed for $name" >&2; cat "$out" >&2; exit 1; }
  if grep -q -e 'Non-2xx' -e 'Socket errors' "$out"; then
    notes+=("$name: $(grep -e 'Non-2xx' -e 'Socket errors' "$out" | tr -s ' ' | tr '\n' ';')")
  fi
}
# Median over the rounds: one slow round (another process taking the CPU) should not decide a ratio.
rpsOf() {
  local i
  for ((i = 1; i <= rounds; i++)); do awk '/^Requests\/sec:/ {print $2}' "$resultsDir/raw/$1-r$i.txt"; done |
    sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.0f", m}'
}
medianMsOf() {
  awk '/^ +50%/ {v=$2; u=v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
                 f=(u=="us")?0.001:(u=="ms")?1:(u=="s")?1000:(u=="m")?60000:1; printf "%.3f", v*f}' \
    "$resultsDir/raw/$1.txt"
}

load=(-t2 -c16 -d"$duration")
warm=(-t2 -c16 -d1s)
p="http://127.0.0.1:$productPort" n="http://127.0.0.1:$staticPort" c="http://127.0.0.1:$cloudPort"
np="http://127.0.0.1:$nginxProxyPort" cl="http://127.0.0.1:$curlLoopPort"
echo "bench: throughput, 16 keep-alive connections, 2 threads, $rounds rounds of $duration per target"
runWrk warmup "$p/api/local/version" "${warm[@]}"
# Rounds go through every target in turn, so a slow spell of the machine hits both sides of a ratio.
for ((round = 1; round <= rounds; round++)); do
  runWrk "version-r$round" "$p/api/local/version" "${load[@]}"
  runWrk "nginx-ping-r$round" "$c/api/v1/ping" "${load[@]}"
  for f in "${uiFiles[@]}"; do
    runWrk "static-$f-r$round" "$p/ui/$f" "${load[@]}"
    runWrk "nginx-static-$f-r$round" "$n/ui/$f" "${load[@]}"
  done
  runWrk "proxy-r$round" "$p/api/v1/ping" "${load[@]}"
  runWrk "nginx-proxy-r$round" "$np/api/v1/ping" "${load[@]}"
  runWrk "curl-loop-r$round" "$cl/api/v1/ping" "${load[@]}"
done
loadedRss=$(rssKb "$productPid")
threads=$(awk '/^Threads:/ {print $2}' "/proc/$productPid/status")

# --- latency: one connection, direct call against the same call through the proxy ---------------
echo "bench: latency, 1 connection, 5 s each"
lat=(-t1 -c1 -d5s --latency)
runWrk latency-direct "$c/api/v1/ping" "${lat[@]}"
runWrk latency-proxy "$p/api/v1/ping" "${lat[@]}"
runWrk latency-nginx-proxy "$np/api/v1/ping" "${lat[@]}"
runWrk latency-version "$p/api/local/version" "${lat[@]}"

# --- summary -------------------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
verdict() { awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN {
  ok = (op == ">=") ? v >= g : (op == "<=") ? v <= g : v < g; print ok ? "met" : "MISSED" }'; }

summary=$(
  echo "Brimvault WorkStation benchmark  $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  echo "host: $(nproc) CPUs, $(uname -sr), load $loadAtStart at start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; nginx $(nginx -v 2>&1 | sed 's|.*/||'), worker_processes auto"
  echo
  printf '%-40s %12s\n' "req/s, 16 conn, 2 thr, median of $rounds" "req/s"
  printf '%-40s %12s\n' "product /api/local/version" "$(rpsOf version)"
  printf '%-40s %12s\n' "nginx fixed JSON (return 200)" "$(rpsOf nginx-ping)"
  for f in "${uiFiles[@]}"; do
    printf '%-40s %12s\n' "product /ui/$f" "$(rpsOf "static-$f")"
    printf '%-40s %12s\n' "nginx /ui/$f" "$(rpsOf "nginx-static-$f")"
  done
  printf '%-40s %12s\n' "product /api/v1/ping (proxied)" "$(rpsOf proxy)"
  printf '%-40s %12s\n' "nginx /api/v1/ping (direct)" "$(rpsOf nginx-ping)"
  printf '%-40s %12s\n' "nginx /api/v1/ping (nginx as proxy)" "$(rpsOf nginx-proxy)"
  printf '%-40s %12s\n' "libcurl event loop (reference proxy)" "$(rpsOf curl-loop)"
  echo
  printf '%-40s %12s\n' "median latency (1 conn)" "ms"
  printf '%-40s %12s\n' "upstream /api/v1/ping direct" "$(medianMsOf latency-direct)"
  printf '%-40s %12s\n' "upstream /api/v1/ping via product" "$(medianMsOf latency-proxy)"
  printf '%-40s %12s\n' "upstream /api/v1/ping via nginx proxy" "$(medianMsOf latency-nginx-proxy)"
  printf '%-40s %12s\n' "product /api/local/version" "$(medianMsOf latency-version)"
  echo
  printf '%-40s %12s\n' "start-up to first answer ($startRuns runs)" "ms"
  printf '%-40s %12s\n' "median / min / max" "$startMedian / $startMin / $startMax"
  echo
  printf '%-40s %12s\n' "resident memory (VmRSS)" "MB"
  printf '%-40s %12.1f\n' "idle, 1 s after start" "$(awk -v k="$idleRss" 'BEGIN {print k / 1024}')"
  printf '%-40s %12.1f\n' "idle, after the first collection cycle" "$(awk -v k="$cycleRss" 'BEGIN {print k / 1024}')"
  printf '%-40s %12.1f\n' "  private pages only" "$(awk -v k="$cyclePrivate" 'BEGIN {print k / 1024}')"
  printf '%-40s %12.1f\n' "  proportional (PSS)" "$(awk -v k="$cyclePss" 'BEGIN {print k / 1024}')"
  printf '%-40s %12.1f\n' "after the loaded runs ($threads threads)" "$(awk -v k="$loadedRss" 'BEGIN {print k / 1024}')"
  echo
  printf '%-50s %10s %10s %8s\n' "goal" "value" "target" "result"
  for f in "${uiFiles[@]}"; do
    r=$(ratio "$(rpsOf "static-$f")" "$(rpsOf "nginx-static-$f")")
    printf '%-50s %10s %10s %8s\n' "static /ui/$f vs nginx" "${r}x" ">= 0.70x" "$(verdict "$r" '>=' 0.7)"
  done
  r=$(ratio "$(rpsOf version)" "$(rpsOf nginx-ping)")
  printf '%-50s %10s %10s %8s\n' "version route vs nginx fixed JSON" "${r}x" ">= 0.70x" "$(verdict "$r" '>=' 0.7)"
  # The forwarder's floor on Linux is libcurl's own work per transfer, so it is held to the event-loop
  # reference over the same libcurl in the same run; nginx shows how far that floor is from a proxy
  # without libcurl.
  r=$(ratio "$(rpsOf proxy)" "$(rpsOf curl-loop)")
  printf '%-50s %10s %10s %8s\n' "proxied req/s vs the libcurl event-loop reference" "${r}x" ">= 0.90x" "$(verdict "$r" '>=' 0.9)"
  r=$(ratio "$(rpsOf proxy)" "$(rpsOf nginx-proxy)")
  printf '%-50s %10s %10s %8s\n' "proxied req/s vs nginx as proxy (no goal)" "${r}x" "-" "-"
  r=$(ratio "$(rpsOf curl-loop)" "$(rpsOf nginx-proxy)")
  printf '%-50s %10s %10s %8s\n' "libcurl loop vs nginx as proxy (no goal)" "${r}x" "-" "-"
  r=$(ratio "$(rpsOf proxy)" "$(rpsOf nginx-ping)")
  printf '%-50s %10s %10s %8s\n' "proxied vs direct req/s (no goal)" "${r}x" "-" "-"
  added=$(awk -v a="$(medianMsOf latency-proxy)" -v b="$(medianMsOf latency-direct)" 'BEGIN {printf "%.3f", a - b}')
  printf '%-50s %10s %10s %8s\n' "proxy added median latency" "${added} ms" "<= 0.1 ms" "$(verdict "$added" '<=' 0.1)"
  added=$(awk -v a="$(medianMsOf latency-nginx-proxy)" -v b="$(medianMsOf latency-direct)" 'BEGIN {printf "%.3f", a - b}')
  printf '%-50s %10s %10s %8s\n' "nginx proxy added latency (no goal)" "${added} ms" "-" "-"
  printf '%-50s %10s %10s %8s\n' "first answer after exec (median)" "${startMedian} ms" "<= 20 ms" "$(verdict "$startMedian" '<=' 20)"
  idleMb=$(awk -v k="$idleRss" 'BEGIN {printf "%.1f", k / 1024}')
  printf '%-50s %10s %10s %8s\n' "idle RSS, 1 s after start" "${idleMb} MB" "< 10 MB" "$(verdict "$idleRss" '<' 10240)"
  idleMb=$(awk -v k="$cycleRss" 'BEGIN {printf "%.1f", k / 1024}')
  printf '%-50s %10s %10s %8s\n' "idle RSS, after the first cycle" "${idleMb} MB" "< 10 MB" "$(verdict "$cycleRss" '<' 10240)"
  if ((${#notes[@]})); then
    echo
    echo "wrk reported errors (these runs are not clean):"
    printf '  %s\n' "${notes[@]}"
  fi
)

echo
echo "$summary" | tee "$resultsDir/latest.txt"
echo
echo "bench: summary in bench/results/latest.txt, raw wrk output in bench/results/raw/"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED <<<"$summary"; then exit 1; fi

# --- front end -----------------------------------------------------------------------------------
# Page timings in headless chromium and the page's bytes (bench/frontend.sh, its own servers).
if [ "${BENCH_FRONTEND:-1}" = 1 ]; then
  echo
  bash "$root/bench/frontend.sh" || echo "bench: the front-end run failed (see above)" >&2
fi

# --- development cloud login ---------------------------------------------------------------------
# The stand-in's login answer, first after a fresh start and later (bench/login.sh, its own cloud).
if [ "${BENCH_LOGIN:-1}" = 1 ]; then
  echo
  bash "$root/bench/login.sh" || echo "bench: the login run failed (see above)" >&2
fi

# --- collector worker ----------------------------------------------------------------------------
# One collection cycle over 1,000 slow accounts (bench/worker_cycle.sh; needs no servers above).
if [ "${BENCH_WORKER:-1}" = 1 ]; then
  echo
  bash "$root/bench/worker_cycle.sh" || echo "bench: the worker cycle run failed (see above)" >&2
fi

# --- live marketplaces -----------------------------------------------------------------------------
# One cycle over 200 live accounts, three pages each, against the marketplace stand-in at 50 ms a
# call (bench/live_cycle.sh; its own stand-in on a port of its own).
if [ "${BENCH_LIVE:-1}" = 1 ]; then
  echo
  bash "$root/bench/live_cycle.sh" || echo "bench: the live cycle run failed (see above)" >&2
fi

# The hand-over of 50,000 orders the journal kept through an outage (bench/backlog.sh).
if [ "${BENCH_BACKLOG:-1}" = 1 ]; then
  echo
  bash "$root/bench/backlog.sh" || echo "bench: the backlog run failed (see above)" >&2
fi

# --- load, soak and many connections -------------------------------------------------------------
# 1,000 idle and trickling connections, a 100,000-request soak and a 1 GB upload through the proxy
# (bench/soak.sh, its own product and cloud on the same ports, so the ones above stop first).
if [ "${BENCH_LOAD:-1}" = 1 ]; then
  echo
  for pid in "$productPid" "$nginxPid"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  productPid="" nginxPid=""
  bash "$root/bench/soak.sh" || echo "bench: the load run failed (see above)" >&2
fi
