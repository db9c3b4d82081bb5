#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}
# Without NDEBUG: the code's assertions of its invariants stay on while fuzzing.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
  -DZELVO_FUZZ=ON -DZELVO_TESTS=OFF -DZELVO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzzers
shopt -s nullglob
for f in build-fuzz/fuzzers/*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  # The readers of outside files bound their memory by their input: hold them to it.
  case "$name" in
    fuzz_exchange_xlsx | fuzz_dataset_xml_packet) rss=512 ;;
    *) rss=2048 ;;
  esac
  echo "fuzzing $name for ${SECONDS_EACH}s"
  "$f" -max_total_time="$SECONDS_EACH" -rss_limit_mb="$rss" -print_final_stats=0 "$corpus" "${seeds[@]}" \
    > "build-fuzz/$name.log" 2>&1 || { tail -n 60 "build-fuzz/$name.log"; echo "fuzzer $name failed"; exit 1; }
done
echo "fuzzers done"
