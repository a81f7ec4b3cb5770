# Thin entry points; the real steps live in scripts/.
.PHONY: setup build run test check bench fuzz screenshots clean

setup:
	bash scripts/install-deps.sh

build:
	cmake --preset release >/dev/null
	cmake --build --preset release

run: setup build
	bash scripts/run.sh

test: setup
	bash scripts/test.sh

# The quick gate before a commit: unit tests, the page's checks, clang-format on changed lines.
check:
	bash scripts/check.sh

bench: setup build
	bash bench/run.sh

# Every fuzz target for FUZZ_SECONDS (default 60) each.
fuzz: setup
	bash scripts/fuzz.sh

# The guide pictures under docs/images/, from the real page (not part of make test).
screenshots: setup build
	bash tests/screenshots/run.sh

clean:
	rm -rf build
