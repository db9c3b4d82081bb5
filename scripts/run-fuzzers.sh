#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, as many at once as the
# machine has cores (FUZZ_SECONDS each, default 20; FUZZ_JOBS at once, default the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
SECONDS_EACH=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}
FUZZ_JOBS=${FUZZ_JOBS:-$JOBS}
# Without NDEBUG: the code's assertions of its invariants stay on while fuzzing.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" \
  -DZELVO_FUZZ=ON -DZELVO_TESTS=OFF -DZELVO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzzers

# Memory limit of a fuzzer run in MB: the readers of outside files are held to a bound that a
# desktop can afford; the rest keep libFuzzer's usual room.
rss_limit() {
  case "$1" in
    fuzz_exchange_xlsx | fuzz_dataset_xml_packet) echo 512 ;;
    *) echo 2048 ;;
  esac
}

run_one() {
  local f=$1 name corpus seeds=()
  name=$(basename "$f")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "fuzzing $name for ${SECONDS_EACH}s"
  if ! "$f" -max_total_time="$SECONDS_EACH" -rss_limit_mb="$(rss_limit "$name")" -print_final_stats=0 \
      "$corpus" "${seeds[@]}" > "build-fuzz/$name.log" 2>&1; then
    tail -n 60 "build-fuzz/$name.log"
    echo "fuzzer $name failed"
    return 1
  fi
}

shopt -s nullglob
failed=0
running=0
for f in build-fuzz/fuzzers/*; do
  [ -x "$f" ] || continue
  run_one "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$FUZZ_JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzers failed"
  exit 1
fi
echo "fuzzers done"
