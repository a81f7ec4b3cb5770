#!/usr/bin/env bash
# The development cloud's staff login: the answer time of POST /api/v1/auth/login over loopback,
# for the first login right after a fresh start (the database is seeded while the server already
# answers) and for the logins after it; and, for the first login, the time from the program's start
# to its answer. Runs in a network namespace of its own where it can.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cloud=${BENCH_LOGIN_CLOUD:-$root/build/release/bin/brimvault-devcloud}  # another build to compare against
starts=${BENCH_LOGIN_STARTS:-5}   # fresh starts, each with a first login
later=${BENCH_LOGIN_RUNS:-20}     # logins after the first, per start
port=${BENCH_LOGIN_PORT:-18690}
resultsDir="$root/bench/results"

[ -x "$cloud" ] || { echo "bench: $cloud is missing (run: make build)" >&2; exit 1; }
command -v curl >/dev/null || { echo "bench: curl is missing (run: make setup)" >&2; exit 1; }

if [ -z "${BENCH_LOGIN_INSIDE:-}" ] && unshare -n true 2>/dev/null; then
  exec unshare -n -- env BENCH_LOGIN_INSIDE=1 bash -c 'ip link set lo up && exec bash "$0"' "$0"
fi

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if listening "$port"; then
  echo "bench: port $port is already in use (BENCH_LOGIN_PORT picks another)" >&2
  exit 1
fi

loadAtStart=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/brimvault-login.XXXXXX")
cloudPid=""
cleanup() {
  if [ -n "$cloudPid" ]; then kill "$cloudPid" 2>/dev/null || true; wait "$cloudPid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One login; prints the answer time in ms, or fails when the answer is not 200.
login() {
  local out
  out=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 30 -H 'Content-Type: application/json' \
    -d '{"username":"superadmin","password":"bench-admin-pw"}' "http://127.0.0.1:$port/api/v1/auth/login")
  [ "${out%% *}" = 200 ] || { echo "bench: login answered ${out%% *}" >&2; return 1; }
  awk -v s="${out#* }" 'BEGIN {printf "%.1f\n", s * 1000}'
}

echo "bench: login, $starts fresh starts, a first login and $later more after each"
: >"$work/first.txt"
: >"$work/fromStart.txt"
: >"$work/later.txt"
for ((i = 0; i < starts; i++)); do
  started=$EPOCHREALTIME
  "$cloud" --db :memory: --port "$port" --quiet --admin-password bench-admin-pw --staff-password bench-staff-pw \
    >"$work/cloud.log" 2>&1 &
  cloudPid=$!
  deadline=$((SECONDS + 20))
  until listening "$port"; do
    ((SECONDS < deadline)) || { cat "$work/cloud.log" >&2; echo "bench: the cloud did not listen" >&2; exit 1; }
    sleep 0.005
  done
  login >>"$work/first.txt"
  awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f\n", (b - a) * 1000}' >>"$work/fromStart.txt"
  for ((j = 0; j < later; j++)); do login >>"$work/later.txt"; done
  kill "$cloudPid"
  wait "$cloudPid" 2>/dev/null || true
  cloudPid=""
done

stats() { sort -n "$1" | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "%.1f %.1f %.1f\n", m, v[1], v[NR]}'; }
read -r firstMedian firstMin firstMax < <(stats "$work/first.txt")
read -r fromStartMedian fromStartMin fromStartMax < <(stats "$work/fromStart.txt")
read -r laterMedian laterMin laterMax < <(stats "$work/later.txt")
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v + 0 <= g + 0) ? "met" : "MISSED" }'; }

summary=$(
  echo "Brimvault development cloud login benchmark  $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  echo "host: $(nproc) CPUs, load $loadAtStart at start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; in-memory database, loopback"
  echo
  printf '%-46s %8s %8s %8s\n' "login answer, ms" "median" "min" "max"
  printf '%-46s %8s %8s %8s\n' "first login once the port accepts ($starts starts)" "$firstMedian" "$firstMin" "$firstMax"
  printf '%-46s %8s %8s %8s\n' "  the same, from the program's start" "$fromStartMedian" "$fromStartMin" "$fromStartMax"
  printf '%-46s %8s %8s %8s\n' "later logins ($((starts * later)))" "$laterMedian" "$laterMin" "$laterMax"
  echo
  printf '%-46s %10s %10s %8s\n' "goal" "value" "target" "result"
  printf '%-46s %10s %10s %8s\n' "login answer (median)" "$laterMedian ms" "<= 100 ms" "$(verdict "$laterMedian" 100)"
  printf '%-46s %10s %10s %8s\n' "first login after a fresh start (median)" "$firstMedian ms" "<= 100 ms" "$(verdict "$firstMedian" 100)"
)
echo
mkdir -p "$resultsDir"
echo "$summary" | tee "$resultsDir/login.txt"
if [ "${BENCH_STRICT:-0}" = 1 ] && grep -q MISSED <<<"$summary"; then exit 1; fi
exit 0
