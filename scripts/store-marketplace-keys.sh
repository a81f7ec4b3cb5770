#!/usr/bin/env bash
# Stores the keys of the marketplace stand-in's accounts on the running workstation through its
# local key route, as a person would type them into the settings screen.
#   scripts/store-marketplace-keys.sh <brimvault-marketplaces> [its options, e.g. --db FILE]
# Each account of `brimvault-marketplaces --print-accounts` (one JSON object a line) goes to
# POST /api/local/mall-keys through stdin: never on a command line, never to the terminal.
set -euo pipefail
markets=$1
shift
page=http://127.0.0.1:18583

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 100); do
  listening 18583 && break
  sleep 0.1
done

stored=0
refused=0
while IFS= read -r line; do
  line=${line%,}
  [[ $line == "{"* ]] || continue
  status=$(printf '%s' "$line" | curl -s -o /dev/null -w '%{http_code}' -X POST \
    -H 'Content-Type: application/json' --data-binary @- "$page/api/local/mall-keys") || status=000
  if [[ $status == 2* ]]; then
    stored=$((stored + 1))
  else
    refused=$((refused + 1))
    echo "store-marketplace-keys: the key route refused a marketplace account (HTTP $status)" >&2
  fi
done < <("$markets" "$@" --print-accounts)
echo "stored marketplace keys for $stored accounts"
[ "$refused" = 0 ]
