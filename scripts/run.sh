#!/usr/bin/env bash
# Runs the product as a developer sees it: the local cloud stand-in (brimvault-devcloud), the
# marketplace stand-in (brimvault-marketplaces) and the desktop host together. The host opens its
# app window when a browser is found; Ctrl-C stops all three. Once the product listens, the keys of
# the stand-in's live accounts are stored on the workstation through its local key route, as a
# person would type them, so collection runs through signed HTTP.
# Arguments go to brimvault-devcloud, e.g. `bash scripts/run.sh --reset`.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/bin
cloudPort=18600 # the cloud base URL of a development build
marketsPort=18620 # the marketplace base URLs of a development build
page=http://127.0.0.1:18583

for exe in brimvault brimvault-devcloud brimvault-marketplaces; do
  if [ ! -x "$bin/$exe" ]; then
    echo "run: $bin/$exe is missing; run 'make build' first" >&2
    exit 1
  fi
done

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

pids=()
stopAll() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap 'stopAll; exit 130' INT
trap 'stopAll; exit 143' TERM
trap stopAll EXIT

# Starts a stand-in (program, port, its other arguments) and waits until it listens.
startStandIn() {
  local name=$1 port=$2
  shift 2
  "$bin/$name" --port "$port" "$@" &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    listening "$port" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "run: $name stopped before it listened" >&2
      exit 1
    fi
    sleep 0.1
  done
}

if listening "$cloudPort"; then
  echo "run: 127.0.0.1:$cloudPort is already taken; the product will use whatever answers there as its cloud"
else
  # First start on this machine: it seeds its database and prints the staff passwords once.
  startStandIn brimvault-devcloud "$cloudPort" "$@"
fi

if listening "$marketsPort"; then
  echo "run: 127.0.0.1:$marketsPort is already taken; the product will use whatever answers there as its marketplaces"
else
  # A new paid order on every live account each minute, so collection has something to find.
  startStandIn brimvault-marketplaces "$marketsPort" --new-order-every 60
fi

if listening 18583; then
  echo "run: the product already runs at $page; this start brings its window to the front and ends"
fi
"$bin/brimvault" &
pids+=($!)

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Brimvault WorkStation: $page (opening the app window)"
else
  echo "Brimvault WorkStation: open $page in a browser (no display for an app window here)"
fi
echo "debug log: ${TMPDIR:-/tmp}/brimvault_client_debug.log; Ctrl-C stops the product and the cloud"
# The stand-in's live accounts get their keys on this workstation, so collection goes through signed calls.
bash scripts/store-marketplace-keys.sh "$bin/brimvault-marketplaces" || echo "run: not every marketplace key was stored (see above)" >&2

# When either program ends, the other one is stopped too.
status=0
wait -n "${pids[@]}" || status=$?
exit "$status"
