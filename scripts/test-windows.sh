#!/usr/bin/env bash
# The Windows build: cross-compiles Brimvault.exe and the C++ tests with mingw-w64, runs the unit and
# integration tests under Wine, then starts Brimvault.exe under Wine and checks it from Linux.
# Wine runs headless in a prefix of its own (build/windows-release/wineprefix); its server is kept
# alive for the whole run and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
build=build/windows-release

echo "== windows: build"
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release -j "$jobs"

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# No .NET or HTML engine installs, and no display: nothing the tests need opens a window.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== windows: creating the Wine prefix"
  wineboot -i >/dev/null 2>&1
fi
wineserver -p 2>/dev/null || true  # a server may still run for this prefix (an earlier run)
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# Left out of the Windows run, with the reason:
# POSIX data and texts (the same logic runs on Linux; WindowsPlatform.* and WindowsAgyDiscovery.*
# cover the Windows side): '/' path joins, ':' PATH lists, strerror and signal texts, the sh updater.
posix='AgyDiscovery.candidatesInOrderThenPathSearch:AgyCli.discoveryOnARealFileTree'
posix+=':AgyRun.runFailuresAndWhatTheyPrinted:UpdaterBatch.posixLaunchPassesPathsAsArgumentsNotAsScriptText'
posix+=':UpdateDigest.knownValuesAndFileDigest:ErpState.stateFolderChoice'
posix+=':DesktopWindow.argumentsInOrderWithProfileAsOneArgument'
# Wine's WinHTTP does not abort a blocked synchronous call when its request handle is closed (Windows
# does), so a cancelled or timed-out call leaves its connection open until the server gives up.
wine='WorkerScheduler.watchdogGivesUpOnAStuckCycle:IntakeCalls.cancellationDuringAnAttemptEndsTheCall'
wine+=':IntakeCalls.accountListTimeOutAndStatusIgnored:ApiProxy.clientGivingUpClosesTheUpstreamRequest'
# Under Wine a streamed answer's first piece reaches the page only once the next one arrives (the
# answer is complete and correct, only not piece by piece); not yet checked on Windows itself.
wine+=':ApiProxy.streamsEachPieceBeforeTheUpstreamSendsTheNext'
# What WinHTTP cannot do: it adds "Connection: Keep-Alive" itself, hands over no trailers and no raw
# connection after a protocol switch (such a request is answered 502 with a proxy error line).
winhttp='ApiProxy.rewritesHostAndForwardedForAndKeepsEndToEndHeaders:ApiProxy.passesTrailersAfterTheBody'
winhttp+=':ApiProxy.upgradeTunnelsBytesBothWays:ApiProxy.refusedUpgradePassesTheAnswerOn'
excluded="$posix:$wine:$winhttp"

echo "== windows: unit tests (Wine)"
wine "$build/bin/unit_tests.exe" --gtest_brief=1 --gtest_filter="-$excluded"
echo "== windows: integration tests (Wine)"
wine "$build/bin/integration_tests.exe" --gtest_brief=1 --gtest_filter="-$excluded"

# The smoke test proper; runs in a network namespace of its own when one can be made, so that a
# developer's running instance on 18583 is neither found nor disturbed.
smoke() {
  local exe=$1 base=http://127.0.0.1:18583
  local temp log
  temp=$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
  temp=$(winepath -u "$temp" 2>/dev/null)
  log="$temp/brimvault_client_debug.log"
  rm -f "$log"
  wine "$exe" >/dev/null 2>&1 &
  local pid=$!
  local ok=""
  for _ in $(seq 1 150); do
    if curl -fsS -o /dev/null "$base/api/local/version" 2>/dev/null; then ok=1; break; fi
    sleep 0.1
  done
  fail() { echo "smoke: $*" >&2; [ -f "$log" ] && sed 's/^/  log: /' "$log" >&2; kill "$pid" 2>/dev/null; exit 1; }
  [ -n "$ok" ] || fail "no answer on $base within 15 s"
  local version page
  version=$(curl -fsS "$base/api/local/version")
  grep -q '"version":"2.2.0"' <<<"$version" || fail "unexpected version answer: $version"
  grep -q '"os":"windows/amd64"' <<<"$version" || fail "unexpected version answer: $version"
  page=$(curl -fsS "$base/")
  grep -q '<title>Brimvault WorkStation' <<<"$page" || fail "the page did not come back"
  # The window task runs 300 ms after the server is up; under Wine there is no Edge, so it falls
  # back to the default browser, which fails harmlessly without a display.
  for _ in $(seq 1 50); do grep -q 'Launching in default browser' "$log" 2>/dev/null && break; sleep 0.1; done
  for line in '   Brimvault Windows WorkStation Client v2.2.0 (windows/amd64)' \
              'Opening Brimvault WorkStation Desktop Window (http://127.0.0.1:18583)...' \
              'Launching in default browser...'; do
    grep -qF -- "$line" "$log" || fail "debug log lacks: $line"
  done
  # A second start finds the port taken (exclusive address use), logs it and exits with 0.
  local status=0
  wine "$exe" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "second instance exited with $status"
  grep -qF '[Port Binding] 시도 4: 포트 18583 바인딩 대기 중...' "$log" || fail "second instance did not retry the bind"
  grep -qF 'Brimvault 포트 18583가 사용 중입니다. 기존 창을 활성화합니다.' "$log" || fail "no port-in-use line"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "smoke: version, page, debug log and second instance ok ($log)"
}

echo "== windows: Brimvault.exe smoke test (Wine)"
if unshare -n true 2>/dev/null; then
  # Wine's sockets are made by its server process, so the server must live in the namespace too:
  # the tests' server stops here and a new one runs inside for the smoke test.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  export -f smoke
  unshare -n bash -c 'ip link set lo up && wineserver -p && trap "wineserver -k" EXIT && smoke "$1"' \
    bash "$build/bin/Brimvault.exe"
else
  echo "(no private network namespace: using the shared network)"
  smoke "$build/bin/Brimvault.exe"
fi
