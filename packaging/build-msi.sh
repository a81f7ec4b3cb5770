#!/usr/bin/env bash
# Builds the per-user Windows Installer package from a Windows build tree:
#   bash packaging/build-msi.sh [build/windows-release]
# writes <build>/bin/Brimvault-<version>.msi from <build>/bin/Brimvault.exe. The version and the
# signing settings are the build's own (its CMakeCache.txt): when BRIMVAULT_SIGNING_CERT is set the
# package is signed by the same step that signs the program (cmake/WindowsSigning.cmake), so an
# installer and the program it carries always have the same signer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows-release}" && pwd)
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "build-msi: $cache is missing: configure the windows-release preset first" >&2; exit 1; }
exe="$build/bin/Brimvault.exe"
[ -f "$exe" ] || { echo "build-msi: $exe is missing: build the windows-release preset first" >&2; exit 1; }
command -v wixl >/dev/null || { echo "build-msi: wixl is missing (Debian package wixl, from msitools)" >&2; exit 1; }

# A cache entry's value ("NAME:TYPE=value"); "" when absent.
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n1; }
# BRIMVAULT_MSI_VERSION stamps another version on the same program: the upgrade test's newer package.
version=${BRIMVAULT_MSI_VERSION:-$(setting CMAKE_PROJECT_VERSION)}
[ -n "$version" ] || { echo "build-msi: no CMAKE_PROJECT_VERSION in $cache" >&2; exit 1; }
out="$build/bin/Brimvault-$version.msi"

# wixl takes its source files relative to the folder it runs in.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/Brimvault.exe"
cp "$root/src/app/brimvault.ico" "$stage/brimvault.ico"
(cd "$stage" && wixl -a x64 -D "Version=$version" -D ExePath=Brimvault.exe -D IconPath=brimvault.ico \
  -o package.msi "$root/packaging/brimvault.wxs")

cert=$(setting BRIMVAULT_SIGNING_CERT)
if [ -n "$cert" ]; then
  timestamp=$(setting BRIMVAULT_SIGNING_TIMESTAMP_URL)
  [ "$(setting BRIMVAULT_SIGNING_TEST_NO_TIMESTAMP)" = ON ] && timestamp=""
  cmake "-DFILE=$stage/package.msi" "-DCERT=$cert" "-DKEY=$(setting BRIMVAULT_SIGNING_KEY)" \
    "-DPKCS11_MODULE=$(setting BRIMVAULT_SIGNING_PKCS11_MODULE)" "-DPKCS11_ENGINE=$(setting BRIMVAULT_SIGNING_PKCS11_ENGINE)" \
    "-DPASSWORD_FILE=$(setting BRIMVAULT_SIGNING_PASSWORD_FILE)" "-DTIMESTAMP_URL=$timestamp" \
    -P "$root/cmake/WindowsSigning.cmake"
fi
mv "$stage/package.msi" "$out"
echo "$out"
