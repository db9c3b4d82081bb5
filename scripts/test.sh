#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (headless),
# then again built with AddressSanitizer and UndefinedBehaviorSanitizer, then
# runs each fuzzer for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
# The sources as clang-format writes them (scripts/check-format.sh --fix formats them).
bash scripts/check-format.sh
JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
# Line tables only: backtraces keep their lines while objects, links and the disk stay small.
# A warning fails the build here (GCC) and in the fuzz build (clang).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DZELVO_WERROR=ON
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600
if [ "${ZELVO_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/test-sanitized.sh
fi
if [ "${ZELVO_SKIP_FUZZ:-0}" != "1" ]; then
  bash scripts/run-fuzzers.sh
fi
