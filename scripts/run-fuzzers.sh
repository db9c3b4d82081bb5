#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, as many at once as the
# machine has cores (FUZZ_JOBS at once, default the core count). Each runs FUZZ_SECONDS when set,
# else its share of a wall-clock budget for the stage (FUZZ_BUDGET, default 150 s) over the jobs,
# between 10 and 20 s: a machine with few cores or a tree with many fuzzers keeps the stage short.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
JOBS=${JOBS:-$(nproc)}
FUZZ_JOBS=${FUZZ_JOBS:-$JOBS}
FUZZ_BUDGET=${FUZZ_BUDGET:-150}
# Without NDEBUG: the code's assertions of its invariants stay on while fuzzing. File by file (no
# batches): each source this build compiles shows it includes what it uses.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" \
  -DZELVO_FUZZ=ON -DZELVO_TESTS=OFF -DZELVO_BENCH=OFF -DZELVO_UNITY=OFF -DZELVO_WERROR=ON >/dev/null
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
fuzzers=()
for f in build-fuzz/fuzzers/*; do
  [ -x "$f" ] && fuzzers+=("$f")
done
if [ -n "${FUZZ_SECONDS:-}" ]; then
  SECONDS_EACH=$FUZZ_SECONDS
else
  share=$((FUZZ_BUDGET * FUZZ_JOBS / (${#fuzzers[@]} > 0 ? ${#fuzzers[@]} : 1)))
  SECONDS_EACH=$((share > 20 ? 20 : share < 10 ? 10 : share))
fi
echo "${#fuzzers[@]} fuzzers, ${SECONDS_EACH}s each, $FUZZ_JOBS at once"
failed=0
running=0
for f in "${fuzzers[@]}"; do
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
