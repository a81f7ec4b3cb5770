#!/usr/bin/env bash
# Checks the hardening of Brimvault.exe that Windows applies only when the file asks for it, and that
# no DLL planted beside it runs inside it:
#   1. PE header (objdump -p): ASLR (DYNAMIC_BASE, with HIGH_ENTROPY_VA for 64-bit addresses) and
#      DEP (NX_COMPAT), plus the relocations without which the dynamic base is ignored.
#   2. WinHTTP and BCrypt are not in the import table the loader resolves before main(), where a
#      DLL of that name in the executable's folder (a Downloads folder) would be taken first; they
#      are delay-imported and loaded from the system folder only (cmake/WindowsDelayLoad.cmake).
#   3. Under Wine (when WINEPREFIX is set): a copy of the program started from a folder holding a
#      planted winhttp.dll, with Wine told to prefer such native DLLs, answers a forwarded call (502
#      with no cloud behind it: WinHTTP ran) and the planted DLL never loads. A probe that loads
#      "winhttp.dll" the ordinary way from the same folder must load the planted one, or the check
#      proves nothing. BCrypt is not planted: Wine's own WinHTTP loads bcrypt.dll by its bare name
#      from the program's folder during a call, whatever the program asked for (Windows resolves a
#      system DLL's loads under the program's default DLL directories), and the program itself calls
#      BCrypt only for an update's digest.
# Usage: scripts/check-pe.sh build/windows-release/bin/Brimvault.exe
set -euo pipefail
exe=${1:?usage: check-pe.sh Brimvault.exe}
fail() { echo "check-pe: $*" >&2; exit 1; }

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qw "$flag" <<<"$headers" || fail "$exe lacks $flag in its DllCharacteristics"
done
x86_64-w64-mingw32-objdump -h "$exe" | grep -qw '\.reloc' || fail "$exe has no .reloc section (no ASLR)"

# The ordinary import table runs from "The Import Tables" to the next table's heading.
imports=$(awk '/^The Import Tables/{on=1; next} /^The [A-Z]/{on=0} on && /DLL Name:/{print tolower($3)}' <<<"$headers")
[ -n "$imports" ] || fail "no import table found in the objdump output"
for dll in winhttp.dll bcrypt.dll; do
  if grep -qx "$dll" <<<"$imports"; then fail "$dll is imported the ordinary way (loaded before main, from beside the exe)"; fi
done
echo "check-pe: dynamic base, high-entropy VA, NX, relocations; winhttp and bcrypt not in the import table"

[ -n "${WINEPREFIX:-}" ] || { echo "check-pe: no WINEPREFIX, planted-DLL run skipped"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A DLL that leaves "<its path>.loaded" behind when anything loads it.
cat >"$work/planted.c" <<'C'
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID unused) {
  (void)unused;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH + 16];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    lstrcpyW(path + n, L".loaded");
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  return TRUE;
}
C
cat >"$work/probe.c" <<'C'
#include <windows.h>
int main(void) { return LoadLibraryA("winhttp.dll") ? 0 : 1; }
C
app="$work/Downloads"
mkdir -p "$app"
x86_64-w64-mingw32-gcc -shared -o "$app/winhttp.dll" "$work/planted.c"
x86_64-w64-mingw32-gcc -o "$app/probe.exe" "$work/probe.c"
cp "$exe" "$app/Brimvault.exe"

planted_run() {
  local app=$1 base=http://127.0.0.1:18583
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winhttp=n,b"
  wine "$app/probe.exe" >/dev/null 2>&1 || true
  [ -e "$app/winhttp.dll.loaded" ] || { echo "check-pe: the probe did not load the planted DLL; the run proves nothing" >&2; return 1; }
  rm -f "$app/winhttp.dll.loaded"
  wine "$app/Brimvault.exe" >/dev/null 2>&1 &
  local pid=$! status=""
  for _ in $(seq 1 150); do
    curl -fsS -o /dev/null "$base/api/local/version" 2>/dev/null && break
    sleep 0.1
  done
  status=$(curl -sS -o /dev/null -w '%{http_code}' "$base/api/v1/planted-dll-check" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$status" = 502 ] || { echo "check-pe: a forwarded call answered '$status', not 502" >&2; return 1; }
  [ ! -e "$app/winhttp.dll.loaded" ] || { echo "check-pe: the planted winhttp.dll was loaded" >&2; return 1; }
  echo "check-pe: a planted winhttp.dll beside the exe stayed unloaded; the proxy's WinHTTP call ran"
}

# In a network namespace of its own where one can be made, with a Wine server of its own (Wine makes
# sockets in the server), so that a running instance on 18583 is neither found nor disturbed.
if unshare -n true 2>/dev/null; then
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  export -f planted_run
  # The server's own output (a list of what a killed process left open) is not the check's.
  unshare -n bash -c 'ip link set lo up && wineserver -p 2>/dev/null && trap "wineserver -k" EXIT && planted_run "$1"' \
    bash "$app"
  wineserver -w
  wineserver -p 2>/dev/null || true  # a persistent server again in the shared network, for the runs that follow
else
  planted_run "$app"
fi
