#!/usr/bin/env bash
# make screenshots: takes every guide picture from the real page and writes docs/images/*.png,
# scaled to 960 pixels wide in a 256-colour palette so the repository stays small. Runs in a network
# namespace of its own where one can be made (the programs take their fixed ports).
set -euo pipefail
cd "$(dirname "$0")/../.."
raw=build/screenshots/raw
rm -rf "$raw"
mkdir -p "$raw" docs/images
pictures=(npx playwright test -c tests/screenshots/playwright.config.js)
if unshare -n true 2>/dev/null; then
  unshare -n -- bash -c 'ip link set lo up && exec "$@"' bash "${pictures[@]}"
else
  echo "screenshots: no private network namespace here; using the shared loopback" >&2
  "${pictures[@]}"
fi
for f in "$raw"/*.png; do
  convert "$f" -resize 960x -strip +dither -colors 256 "PNG8:docs/images/$(basename "$f")"
done
node tests/screenshots/check-made.js
du -ch docs/images/*.png | tail -n1 | sed 's/^/screenshots: docs\/images total /'
