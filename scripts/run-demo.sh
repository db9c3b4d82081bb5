#!/usr/bin/env bash
# Builds everything, starts the reference application server on 127.0.0.1 with
# the demo account, and starts the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_TESTS=OFF -DZELVO_BENCH=OFF
# Every program the client loads or starts (Lumeno.so, Sarnet.so, Dravik, the packages), not only
# the client and the server.
cmake --build build -j "${JOBS:-$(nproc)}"
BIN=build/bin
DATA=${ZELVO_DEMO_DATA:-$HOME/.local/share/zelvo-demo}
PORT=${ZELVO_PORT:-4848}
mkdir -p "$DATA"
"$BIN/appserver" --listen 127.0.0.1 --port "$PORT" --data "$DATA" > "$DATA/appserver.log" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
[ -f "$BIN/VK.ini" ] || printf '127.0.0.1:%s\n' "$PORT" > "$BIN/VK.ini"
sleep 1
if ! kill -0 "$SERVER" 2>/dev/null; then
  echo "appserver did not start; see $DATA/appserver.log:" >&2
  tail -n 20 "$DATA/appserver.log" >&2
  exit 1
fi
"$BIN/Zelvo"
