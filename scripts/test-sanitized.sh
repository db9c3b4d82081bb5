#!/usr/bin/env bash
# Builds what the tests run with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan (optimised at -O1, line tables only, without benchmarks) and runs every test there.
# Any sanitizer finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
flags="-O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_C_FLAGS_SANITIZE="$flags" -DCMAKE_CXX_FLAGS_SANITIZE="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS_SANITIZE="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS_SANITIZE="-fsanitize=address,undefined" \
  -DZELVO_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS" --target zelvo_tests
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900
