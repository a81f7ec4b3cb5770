#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on a fresh Debian 12 machine.
# Safe to run again: apt-get skips what is present, npm ci reinstalls from the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libboost1.81-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsqlite3-dev libsodium-dev
  libgtest-dev libgmock-dev
  libzip-dev libexpat1-dev
  clang-16 libclang-rt-16-dev  # the fuzz preset: libFuzzer with AddressSanitizer and UBSan (make fuzz)
  clang-format ccache  # make check: clang-format (14 on Debian 12, with git clang-format) on changed lines
  imagemagick
  chromium nginx-light wrk hyperfine
  # Korean text and emoji icons in the page (make run, screenshots), as a Windows PC draws them.
  fonts-noto-cjk fonts-noto-color-emoji
  # make screenshots: every program starts from the same moment (libfaketime).
  faketime
  curl procps iproute2 util-linux
  # The Windows build: mingw-w64 cross compiler (POSIX threads), its binutils (windres, strip) and
  # Wine to run the cross-built tests and Brimvault.exe; GoogleTest's sources for the cross build.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine googletest
  # libxcrypt's sources: its bcrypt is compiled into the Windows build (Naver's token signature).
  libxcrypt-source
  # Authenticode signing of Brimvault.exe (BRIMVAULT_SIGNING_CERT) and its test.
  osslsigncode
  # The per-user installer package (packaging/build-msi.sh) and the tools to read one back.
  wixl msitools
)
# Node.js may come from another packaging that already bundles npm; only add what is absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
