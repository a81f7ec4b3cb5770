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
echo "== windows: PE hardening and planted DLLs" && bash scripts/check-pe.sh "$build/bin/Brimvault.exe"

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
wine+=':IntakeCalls.accountListTimeOutAndRefusals:ApiProxy.clientGivingUpClosesTheUpstreamRequest'
# Under Wine a streamed answer's first piece reaches the page only once the next one arrives (the
# answer is complete and correct, only not piece by piece); not yet checked on Windows itself.
wine+=':ApiProxy.streamsEachPieceBeforeTheUpstreamSendsTheNext'
# Under Wine a cloud that stops in the middle of an answer is noticed only after seconds, and the
# pages giving up leave their calls blocked as above; not yet checked on Windows itself.
wine+=':ProxyFaults.eachCloudFaultEndsCleanlyForThePage:ProxyFaults.pagesGivingUpUnderLoadCancelEveryCloudCall'
# Wine's WinHTTP answers a call over a kept connection the server has just closed with an error
# instead of sending it again over a fresh one; not yet checked on Windows itself.
wine+=':ApiProxy.writeOnADeadKeptConnectionIsSentAgainWhole'
# What WinHTTP cannot do: it adds "Connection: Keep-Alive" itself, hands over no trailers and no raw
# connection after a protocol switch (such a request is answered 502 with a proxy error line).
winhttp='ApiProxy.rewritesHostAndForwardedForAndKeepsEndToEndHeaders:ApiProxy.passesTrailersAfterTheBody'
winhttp+=':ApiProxy.upgradeTunnelsBytesBothWays:ApiProxy.refusedUpgradePassesTheAnswerOn'
excluded="$posix:$wine:$winhttp"

# Signing as the build does it when BRIMVAULT_SIGNING_CERT is set (cmake/WindowsSigning.cmake), on
# copies, with two throwaway self-signed certificates made for this run: A (the build's own) and B
# (another signer). The copies stay in $signed for the signer tests of integration_tests.exe
# (BRIMVAULT_TEST_SIGNED_DIR): signed by A, by B, not at all, and A's with a changed byte.
echo "== windows: code signing (throwaway certificates)"
sign=$(mktemp -d)
signed="$PWD/$build/signed-test"
rm -rf "$signed"
mkdir -p "$signed"
head -c 24 /dev/urandom | base64 >"$sign/pass.txt"
for who in a b; do
  openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Brimvault throwaway signer $who" -days 1 \
    -addext "extendedKeyUsage=codeSigning" -keyout "$sign/$who.key" -out "$sign/$who.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$sign/$who.key" -in "$sign/$who.pem" -out "$sign/$who.p12" -passout "file:$sign/pass.txt"
  cp "$build/bin/Brimvault.exe" "$signed/signed_$who.exe"
  cmake "-DFILE=$signed/signed_$who.exe" "-DCERT=$sign/$who.p12" "-DPASSWORD_FILE=$sign/pass.txt" -P cmake/WindowsSigning.cmake
done
cp "$build/bin/Brimvault.exe" "$signed/unsigned.exe"
openssl x509 -in "$sign/a.pem" -outform DER | sha256sum | cut -d' ' -f1 >"$signed/pin_a.txt"
osslsigncode verify -CAfile "$sign/a.pem" -in "$signed/signed_a.exe" >"$sign/verify.txt" 2>&1 ||
  { cat "$sign/verify.txt" >&2; echo "signing: the signed copy does not verify" >&2; exit 1; }
cp "$signed/signed_a.exe" "$signed/tampered_a.exe"
printf 'X' | dd of="$signed/tampered_a.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$sign/a.pem" -in "$signed/tampered_a.exe" >/dev/null 2>&1; then
  echo "signing: a changed file still verifies" >&2
  exit 1
fi
echo "signing: signed copy verifies, a changed byte does not"

# A key in a hardware token: the same script hands osslsigncode the PKCS#11 module, the certificate
# file and the key's URI (a stand-in osslsigncode records its arguments; no token on this machine).
cat >"$sign/osslsigncode" <<'SH'
#!/bin/sh
printf '%s\n' "$@" >"$(dirname "$0")/args.txt"
while [ $# -gt 0 ]; do [ "$1" = -out ] && cp /dev/null "$2"; shift; done
SH
chmod +x "$sign/osslsigncode"
cp "$build/bin/Brimvault.exe" "$sign/token.exe"
cmake "-DOSSLSIGNCODE=$sign/osslsigncode" "-DFILE=$sign/token.exe" "-DCERT=$sign/a.pem" \
  "-DKEY=pkcs11:token=Brimvault;object=signing" "-DPKCS11_MODULE=/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so" \
  "-DPASSWORD_FILE=$sign/pass.txt" "-DTIMESTAMP_URL=http://timestamp.example" -P cmake/WindowsSigning.cmake
want="sign -pkcs11module /usr/lib/x86_64-linux-gnu/opensc-pkcs11.so -certs $sign/a.pem -key pkcs11:token=Brimvault;object=signing"
want+=" -h sha256 -n Brimvault WorkStation -readpass $sign/pass.txt -ts http://timestamp.example -in $sign/token.exe"
want+=" -out $sign/token.exe.signed"
[ "$(tr '\n' ' ' <"$sign/args.txt" | sed 's/ $//')" = "$want" ] ||
  { echo "signing: PKCS#11 arguments differ:" >&2; cat "$sign/args.txt" >&2; exit 1; }
echo "signing: a token's key goes to osslsigncode as -pkcs11module/-certs/-key"

# What the configure step insists on (configure only, into throwaway trees, tests off):
# a certificate without a time stamp, a plain-http cloud in a release build; and that a signed
# build pins the certificate's SHA-256.
configure() { cmake -S . -B "$sign/cfg" -G Ninja -DBRIMVAULT_TESTS=OFF "$@" >"$sign/cfg.txt" 2>&1; }
# CMake wraps its messages: compared with the line breaks and indents taken out.
said() { tr -s ' \n' '  ' <"$sign/cfg.txt" | grep -qF -- "$1" || { cat "$sign/cfg.txt" >&2; exit 1; }; }
if configure --toolchain cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release "-DBRIMVAULT_SIGNING_CERT=$sign/a.p12"; then
  echo "signing: a certificate without a time-stamp URL was accepted" >&2; exit 1
fi
said 'BRIMVAULT_SIGNING_TIMESTAMP_URL is not'

rm -rf "$sign/cfg"
if configure -DCMAKE_BUILD_TYPE=Release -DBRIMVAULT_CLOUD_BASE_URL=http://erp.example.co.kr; then
  echo "configure: a release build with a plain-http cloud was accepted" >&2; exit 1
fi
said 'needs an https:// cloud URL'

rm -rf "$sign/cfg"
configure --toolchain cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release "-DBRIMVAULT_SIGNING_CERT=$sign/a.p12" \
  "-DBRIMVAULT_SIGNING_PASSWORD_FILE=$sign/pass.txt" -DBRIMVAULT_SIGNING_TEST_NO_TIMESTAMP=ON ||
  { cat "$sign/cfg.txt" >&2; exit 1; }
grep -qF "kPinnedSigners = \"$(cat "$signed/pin_a.txt")\"" "$sign/cfg/generated/update/signer_pin.h" ||
  { echo "configure: the signed build does not pin its certificate" >&2; cat "$sign/cfg/generated/update/signer_pin.h" >&2; exit 1; }

# The installer package: built by the script a release uses, which signs it as the build signs the
# program; here through the throwaway configure tree above (signer A, no time stamp).
echo "== windows: installer package (wixl)"
msi=$(bash packaging/build-msi.sh "$build")
mkdir -p "$sign/cfg/bin"
cp "$build/bin/Brimvault.exe" "$sign/cfg/bin/Brimvault.exe"
signedMsi=$(bash packaging/build-msi.sh "$sign/cfg")
osslsigncode verify -CAfile "$sign/a.pem" -in "$signedMsi" >"$sign/verify.txt" 2>&1 ||
  { cat "$sign/verify.txt" >&2; echo "installer: the signed package does not verify" >&2; exit 1; }
if osslsigncode verify -CAfile "$sign/a.pem" -in "$msi" >/dev/null 2>&1; then
  echo "installer: a package of an unsigned build verifies as signed" >&2; exit 1
fi
echo "installer: $msi built; with a certificate set it is signed and verifies"
rm -rf "$sign"
echo "configure: time stamp required, plain http refused in a release build, signer pinned"

echo "== windows: unit tests (Wine)"
wine "$build/bin/unit_tests.exe" --gtest_brief=1 --gtest_filter="-$excluded"
echo "== windows: integration tests (Wine)"
# The signer tests read the signed copies made above.
BRIMVAULT_TEST_SIGNED_DIR=$(winepath -w "$signed" 2>/dev/null)
export BRIMVAULT_TEST_SIGNED_DIR
# Under a loaded machine one run of these hung once under Wine (a process spinning for 17 minutes;
# the same build passed before and after): bound the run, and on a time-out run it once more with
# every test's name printed, so a second hang names its test instead of holding CI.
status=0
timeout 900 wine "$build/bin/integration_tests.exe" --gtest_brief=1 --gtest_filter="-$excluded" || status=$?
if [ "$status" -eq 124 ]; then
  echo "integration tests (Wine): no end after 900 s; once more, naming each test" >&2
  wineserver -k >/dev/null 2>&1 || true
  timeout 900 wine "$build/bin/integration_tests.exe" --gtest_filter="-$excluded"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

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

# The self-update end to end: a local cloud announces 2.3.0 and serves the same build with its
# version text changed; the copy under test lives in a folder whose name carries cmd's special
# characters. A program folder that takes no files is refused before the download (where a mount
# namespace allows a read-only folder); a wrong digest replaces nothing; the right one ends with the
# new version answering from the same path and no leftovers, although the fresh file is held open
# (as a virus scanner would) while the script tries to move it into place.
update_e2e() {
  local exe=$1 hold=$2 base=http://127.0.0.1:18583
  local work app temp log
  work=$(mktemp -d)
  # No % in the name: Wine's cmd expands one inside a variable's value again, where Windows does not.
  app="$work/앱 폴더 (A&B)"
  mkdir -p "$app"
  cp "$exe" "$app/Brimvault.exe"
  python3 - "$exe" "$work/new.exe" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
assert data.count(b'2.2.0') > 0
# "2.2." also as the first four bytes of the text built from immediates in code (the compiler
# writes a short literal that way), so that the version answer changes with the banner.
open(sys.argv[2], 'wb').write(data.replace(b'2.2.', b'2.3.'))
PY
  temp=$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
  temp=$(winepath -u "$temp" 2>/dev/null)
  log="$temp/brimvault_client_debug.log"
  # The cloud stand-in: the check answers with the digest in $work/digest, the download serves new.exe.
  python3 - "$work" <<'PY' &
import http.server, json, socketserver, sys
work = sys.argv[1]
class Cloud(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def answer(self, status, ctype, body):
        self.send_response(status)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length') or 0))
        if self.path == '/api/v1/update/check':
            digest = open(work + '/digest').read().strip()
            body = {"latest_version": "2.3.0", "update_needed": True, "download_url": "/download/Brimvault.exe",
                    "sha256": digest, "mandatory": True, "changelog": "test"}
            return self.answer(200, 'application/json', json.dumps(body).encode())
        self.answer(404, 'text/plain', b'not found')
    def do_GET(self):
        if self.path == '/download/Brimvault.exe':
            return self.answer(200, 'application/octet-stream', open(work + '/new.exe', 'rb').read())
        self.answer(404, 'text/plain', b'not found')
# socketserver's own server: http.server's would look its host name up first, which in a network
# namespace without DNS takes until the resolver gives up.
socketserver.ThreadingTCPServer.daemon_threads = True
socketserver.ThreadingTCPServer(('127.0.0.1', 18600), Cloud).serve_forever()
PY
  local cloud=$!
  fail() { echo "update: $*" >&2; [ -f "$log" ] && sed 's/^/  log: /' "$log" >&2; kill "$cloud" 2>/dev/null; exit 1; }
  until_true() { local n=$1; shift; for _ in $(seq 1 "$n"); do if "$@"; then return 0; fi; sleep 0.2; done; return 1; }
  version_is() { curl -fsS "$base/api/local/version" 2>/dev/null | grep -q "\"version\":\"$1\""; }
  logged() { grep -qF -- "$1" "$log" 2>/dev/null; }
  local found='[Updater] 신규 버전 발견: 2.3.0 (현재: 2.2.0)'

  status_has() { curl -fsS "$base/api/local/updater/status" 2>/dev/null | grep -qF -- "$1"; }
  # Starts the copy with a fresh log and waits until it answers and has found the update; its
  # process id is left in $running.
  local running
  start_copy() {
    rm -f "$log"
    wine "$app/Brimvault.exe" >/dev/null 2>&1 &
    running=$!
    until_true 100 version_is 2.2.0 || fail "the copy did not start ($1)"
    until_true 100 logged "$found" || fail "no update was found ($1)"
  }

  # A program folder that takes no files: refused before anything is downloaded, and the toast (the
  # status route's "error") says where to install instead.
  printf '%064d\n' 0 >"$work/digest"
  if mount --bind "$app" "$app" 2>/dev/null && mount -o remount,ro,bind "$app" 2>/dev/null; then
    start_copy "read-only folder"
    curl -fsS -X POST "$base/api/local/updater/apply" >/dev/null || fail "apply refused"
    until_true 100 logged '[Updater] Cannot install the update into ' || fail "no refusal for a read-only folder"
    until_true 20 status_has '에 쓸 수 없어 업데이트를 설치할 수 없습니다.' || fail "the toast does not say why"
    status_has 'Programs\\Brimvault' || fail "the toast does not say where to install instead"
    ! logged '[Updater] Downloading new binary' || fail "downloaded although the folder takes no files"
    version_is 2.2.0 || fail "the program stopped after refusing a read-only folder"
    kill "$running" 2>/dev/null || true
    wait "$running" 2>/dev/null || true
    umount "$app"
    echo "update: a read-only program folder is refused before the download, the toast says why and where"
  else
    echo "update: (no read-only bind mount here: the read-only folder case is left out)"
  fi

  # A digest that does not match: nothing is replaced and the old version keeps running.
  start_copy "wrong digest"
  curl -fsS -X POST "$base/api/local/updater/apply" >/dev/null || fail "apply refused"
  until_true 150 logged 'does not match the announced SHA-256 digest' || fail "no digest mismatch line"
  version_is 2.2.0 || fail "the old version stopped answering after a wrong digest"
  cmp -s "$exe" "$app/Brimvault.exe" || fail "a wrong digest changed the executable"
  [ ! -e "$temp/brimvault_updater.bat" ] || fail "a script was written for a wrong digest"
  kill "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true

  # The announced digest: the script swaps the file and the new version answers from the same path.
  sha256sum "$work/new.exe" | cut -d' ' -f1 >"$work/digest"
  start_copy "announced digest"
  # The fresh copy beside the executable is held open without delete sharing from the moment it is
  # written until 3 s later: the script's move must wait for it and then succeed.
  wine "$hold" "$(winepath -w "$app/Brimvault.exe.new")" 3 >/dev/null 2>&1 &
  local holder=$!
  curl -fsS -X POST "$base/api/local/updater/apply" >/dev/null || fail "apply refused"
  until_true 450 version_is 2.3.0 || fail "the new version never answered"
  wait "$running" 2>/dev/null || true
  local held=0
  wait "$holder" || held=$?
  [ "$held" -eq 0 ] || fail "the holder never saw the fresh file written (status $held)"
  cmp -s "$work/new.exe" "$app/Brimvault.exe" || fail "the executable is not the new build"
  local leftovers=("$temp/brimvault_new.exe" "$app/Brimvault.exe.old" "$app/Brimvault.exe.new")
  until_true 50 test ! -e "$temp/brimvault_updater.bat" || fail "the script did not delete itself"
  for f in "${leftovers[@]}"; do [ ! -e "$f" ] || fail "left behind: $f"; done
  logged '[Updater] Launching updater batch script and terminating for clean file replacement...' ||
    fail "no launch line"
  kill "$cloud" 2>/dev/null || true
  rm -rf "$work"
  echo "update: wrong digest kept the old version; the announced build, held open for 3 s, replaced it and answers 2.3.0"
}

# The installer under Wine's msiexec, as office IT deploys it (quiet): the program lands in the
# user's Programs folder with its Start-menu shortcut and uninstall entry, starts from there and
# answers; a newer package replaces it (one entry, the new version); the uninstall removes the
# program and leaves the user's state folder.
msi_e2e() {
  local msi=$1 newer=$2 built=$3 base=http://127.0.0.1:18583
  local local_app roaming dir exe state
  local_app=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
  roaming=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
  dir="$local_app/Programs/Brimvault"
  exe="$dir/Brimvault.exe"
  state="$roaming/Brimvault"
  fail() { echo "installer: $*" >&2; exit 1; }
  # The registry keys of the product's uninstall entries (Wine keeps a per-user package's under HKLM).
  entries() {
    local hive
    for hive in HKCU HKLM; do
      wine reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ {key=$0} /DisplayName.*Brimvault WorkStation/ {print key}'
    done | sort -u
  }
  entry_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n {$1=""; $2=""; sub(/^ +/, ""); print}'; }

  wine msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i ended with $?"
  [ -f "$exe" ] || fail "no $exe after the install"
  cmp -s "$exe" "$built" || fail "the installed program is not the build's"
  ls "$roaming/Microsoft/Windows/Start Menu/Programs/Brimvault WorkStation.lnk" >/dev/null 2>&1 ||
    fail "no Start-menu shortcut"
  local key
  key=$(entries)
  [ "$(wc -l <<<"$key")" -eq 1 ] && [ -n "$key" ] || fail "not one uninstall entry: $key"
  [ "$(entry_value "$key" DisplayVersion)" = 2.2.0 ] || fail "uninstall entry version: $(entry_value "$key" DisplayVersion)"
  [ "$(entry_value "$key" Publisher)" = Brimvault ] || fail "uninstall entry publisher: $(entry_value "$key" Publisher)"

  wine "$exe" >/dev/null 2>&1 &
  local pid=$! ok=""
  for _ in $(seq 1 150); do
    if curl -fsS "$base/api/local/version" 2>/dev/null | grep -q '"version":"2.2.0"'; then ok=1; break; fi
    sleep 0.1
  done
  [ -n "$ok" ] || fail "the installed program did not answer the version route within 15 s"
  [ -d "$state" ] || fail "the installed program made no state folder ($state)"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Ended when its port no longer answers: the upgrade then replaces a file nobody holds.
  for _ in $(seq 1 100); do curl -fsS -o /dev/null "$base/api/local/version" 2>/dev/null || break; sleep 0.1; done

  wine msiexec /i "$(winepath -w "$newer")" /qn || fail "msiexec /i of the newer package ended with $?"
  key=$(entries)
  [ "$(wc -l <<<"$key")" -eq 1 ] && [ -n "$key" ] || fail "not one uninstall entry after the upgrade: $key"
  [ "$(entry_value "$key" DisplayVersion)" = 2.2.1 ] || fail "the upgrade left version $(entry_value "$key" DisplayVersion)"
  [ -f "$exe" ] || fail "the upgrade removed the program"

  wine msiexec /x "$(winepath -w "$newer")" /qn || fail "msiexec /x ended with $?"
  [ ! -e "$exe" ] || fail "the program is still there after the uninstall"
  [ -z "$(entries)" ] || fail "an uninstall entry is left: $(entries)"
  [ ! -e "$roaming/Microsoft/Windows/Start Menu/Programs/Brimvault WorkStation.lnk" ] || fail "the shortcut is left"
  [ -d "$state" ] || fail "the uninstall removed the user's state folder"
  echo "installer: installed per user, started and answered, upgraded in place, uninstalled; the state folder stays"
}

# Runs one of this script's functions with its arguments in a network namespace of its own, with
# a Wine server inside (see the smoke test below), or in the shared network where none can be made.
namespaced() {
  if unshare -n true 2>/dev/null; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    export -f "$1"
    unshare -n bash -c 'ip link set lo up && wineserver -p && trap "wineserver -k" EXIT && "$@"' bash "$@"
  else
    "$@"
  fi
}

echo "== windows: installer under msiexec (Wine)"
newerMsi=$(BRIMVAULT_MSI_VERSION=2.2.1 bash packaging/build-msi.sh "$build")
# No menu entries on this machine for the shortcut Wine would otherwise mirror.
msiStart=$SECONDS
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" namespaced msi_e2e "$msi" "$newerMsi" "$build/bin/Brimvault.exe"
rm -f "$newerMsi"
echo "installer: $((SECONDS - msiStart)) s"

echo "== windows: Brimvault.exe smoke test (Wine)"
if unshare -n true 2>/dev/null; then
  # Wine's sockets are made by its server process, so the server must live in the namespace too:
  # the tests' server stops here and a new one runs inside for the smoke test.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  export -f smoke update_e2e
  unshare -n bash -c 'ip link set lo up && wineserver -p && trap "wineserver -k" EXIT && smoke "$1"' \
    bash "$build/bin/Brimvault.exe"
  echo "== windows: self-update end to end (Wine)"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  # A mount namespace too where one can be made, for the read-only program folder.
  namespaces=-n
  if unshare -mn true 2>/dev/null; then namespaces=-mn; fi
  unshare "$namespaces" bash -c 'ip link set lo up && wineserver -p && trap "wineserver -k" EXIT && update_e2e "$1" "$2"' \
    bash "$build/bin/Brimvault.exe" "$build/bin/hold_file.exe"
else
  echo "(no private network namespace: using the shared network)"
  smoke "$build/bin/Brimvault.exe"
  echo "== windows: self-update end to end (Wine)"
  update_e2e "$build/bin/Brimvault.exe" "$build/bin/hold_file.exe"
fi
