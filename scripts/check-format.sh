#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format (the Debian
# package install-deps.sh installs) makes of it. `--fix` formats in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
if [ "${1:-}" = "--fix" ]; then mode=(-i); fi
git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 40 clang-format --style=file "${mode[@]}"
