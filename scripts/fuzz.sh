#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang-16) and runs each for FUZZ_SECONDS (default
# 60), one after another on one core. The seed corpus of a target is tests/fuzz/corpus/<target>/;
# inputs a run discovers go to build/fuzz/corpus/<target>/ and crashes, leaks and time-outs to
# build/fuzz/findings/<target>/. Prints the executions of every target and exits non-zero when
# anything was found.
#   FUZZ_SECONDS=300 make fuzz
#   FUZZ_TARGETS="request workbook" bash scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
# OpenSSL's per-thread state of threads still running at exit is not a leak of ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Stack traces with function names and lines, from any LLVM symbolizer there is.
for s in /usr/bin/llvm-symbolizer-16 /usr/lib/llvm-16/bin/llvm-symbolizer /usr/bin/llvm-symbolizer; do
  [ -x "$s" ] && { export ASAN_SYMBOLIZER_PATH="$s"; break; }
done

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for seeds in tests/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

echo "== fuzz: build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

failed=()
printf '%-18s %14s %10s  %s\n' target executions exec/s findings
for t in "${targets[@]}"; do
  bin="$build/bin/fuzz_$t"
  [ -x "$bin" ] || { echo "no fuzz target $t ($bin)"; exit 2; }
  work="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  # Slow-unit notes are not findings: under load any input can stall for a while.
  count() { find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l; }
  before=$(count)
  status=0
  nice -n 10 "$bin" "$work" "tests/fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  after=$(count)
  new=$((after - before))
  printf '%-18s %14s %10s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$new"
  if [ "$status" -ne 0 ] || [ "$new" -gt 0 ]; then
    failed+=("$t")
    grep -m1 -E 'ERROR: |runtime error|fuzz check failed|Test unit written' "$log" || true
    ls -t "$findings" | grep -E '^(crash|leak|timeout|oom)-' | head -n "$new" | sed "s|^|  saved $findings/|" || true
  fi
done

if ((${#failed[@]})); then
  echo "findings in: ${failed[*]} (logs under $build/logs/; replay one with $build/bin/fuzz_<target> <file>)"
  exit 1
fi
echo "no findings"
