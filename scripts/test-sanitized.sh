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
# A freed block stays poisoned until 64 MB more are freed (the default holds 256 MB): a window
# test's freed images and buffers then no longer push every later allocation onto fresh pages,
# which halved the CPU time of such tests and cut their memory by a third.
# Stacks are symbolized only for a failed test, in its rerun below: matching the leak
# suppression by library needs no symbols, and reading them cost each window test's exit
# about half a second.
# __tls_get_addr is not intercepted: the runtime's record of a loaded library's thread-local
# block now and then held a stale range, and the leak check's scan of it crashed at exit. The
# blocks are still scanned, as heap reached from each thread's own thread-local area.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0:quarantine_size_mb=64:symbolize=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Should LeakSanitizer's own stop-the-world tracer still crash at a passing test's exit
# ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal error"), that is no
# finding. When every failure of the run is that crash and nothing else was reported, the failed
# tests run once more and must pass; any other failure fails the run at once.
log=build-asan/sanitized-tests.log
if ! ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900 2>&1 | tee "$log"; then
  failed=$(grep -c . build-asan/Testing/Temporary/LastTestsFailed.log || true)
  crashes=$(grep -c "LeakSanitizer has encountered a fatal error" "$log" || true)
  tracer=$(grep -c "^Tracer caught signal" "$log" || true)
  findings=$(grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error:|\[  FAILED  \]|\*\*\*(Timeout|Exception)" "$log" || true)
  echo "The failed tests again, with symbolized reports:"
  if ASAN_OPTIONS="${ASAN_OPTIONS/symbolize=0/symbolize=1}" \
      ctest --test-dir build-asan --rerun-failed --output-on-failure -j "$JOBS" --timeout 900 &&
      [ "$failed" -gt 0 ] && [ "$crashes" -eq "$failed" ] && [ "$tracer" -eq "$failed" ] && [ "$findings" -eq 0 ]; then
    echo "Each failure was LeakSanitizer's tracer crashing at exit; the reruns passed."
    exit 0
  fi
  exit 1
fi
