#!/usr/bin/env bash
# Every test: the optimised build, then the same C++ tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# OpenSSL's per-thread state of threads still running at exit is not a leak of ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

for preset in release asan; do
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done

# The collector worker's threads under ThreadSanitizer: its state, scheduler, watchdog, cycles and
# routes must run without a data race or a deadlock. Only the two test programs are built.
workerSuites='^(WorkerState|WorkerRoutes|WorkerRoutesServed|WorkerCycle|WorkerScheduler|IntakeCalls|CollectionPool|TriggerSlot|RandomSource|AdapterManager)\.'
echo "== tsan: build (worker tests)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target unit_tests integration_tests
echo "== tsan: worker tests"
ctest --preset tsan -j "$jobs" -R "$workerSuites"

# The front end: type check, lint and unit tests of the page's modules, then the browser tests
# against the release build (scripts/install-deps.sh has run `npm ci`).
echo "== front end: tsc, eslint, node --test"
npx tsc -p jsconfig.json --noEmit
npx eslint ui tests/js tests/e2e bench
node --test tests/js/
echo "== front end: browser tests (release build)"
bash tests/e2e/run.sh

# The Windows executable: cross-built with mingw-w64, its C++ tests and a smoke test under Wine.
echo "== windows: cross build and tests under Wine"
bash scripts/test-windows.sh
