#!/usr/bin/env bash
# The quick gate before a commit (`make check`): an incremental release build of the unit tests and
# their run, the page's type check, lint and node tests, and clang-format on the lines this branch
# changed. It needs no sockets, browser or Wine; `make test` runs everything else.
set -euo pipefail
cd "$(dirname "$0")/.."

# Objects already compiled for the same sources (other worktrees, an earlier build) are reused.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
else
  launcher=()
fi

failed=()
step() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  if "$@"; then
    echo "   ok ($((SECONDS - start)) s)"
  else
    echo "   FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

build() {
  [ -f build/release/CMakeCache.txt ] || cmake --preset release "${launcher[@]}" >/dev/null
  cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target unit_tests
}

# Lines changed since this branch left main (or, without a main branch, since the last commit),
# committed or not. clang-format only ever sees those lines, so old code keeps its layout.
formatCheck() {
  local base
  base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
  local out
  out=$(git clang-format --diff --extensions c,h,cc,cpp,hpp "$base" -- 2>&1) || true
  case "$out" in
    "" | "no modified files to format" | "clang-format did not modify any files") return 0 ;;
  esac
  echo "$out"
  echo "   (apply with: git clang-format --extensions c,h,cc,cpp,hpp $base)"
  return 1
}

step "release build (unit_tests)" build
if [ -x build/release/bin/unit_tests ]; then
  step "unit tests" ./build/release/bin/unit_tests --gtest_brief=1
fi
step "node tests" node --test --test-reporter=dot tests/js/
step "tsc" npx tsc -p jsconfig.json --noEmit
step "eslint" npx eslint ui tests/js tests/e2e bench
step "clang-format on changed lines" formatCheck

echo "== check took $SECONDS s"
if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
