#!/usr/bin/env bash
# Builds and runs the whole test suite twice: the normal build (RelWithDebInfo)
# in build/, then a Release build with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, so that the suite also shows what
# a build type without debug information keeps (tracebacks still name the
# driver's and the kernel's routines). Each pass ends with the fault sweep's
# tables.
#
#   tests/run_all.sh            both passes
#   JOBS=2 tests/run_all.sh     with another number of parallel jobs (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-4}"

run_pass() {
  local directory="$1"
  shift
  cmake -S . -B "$directory" "$@"
  cmake --build "$directory" -j"$jobs"
  ctest --test-dir "$directory" --output-on-failure -j"$jobs"
  cat "$directory"/tests/faults/fault_sweep_*.txt 2>/dev/null || true
}

run_pass build -DSM_SANITIZE=OFF
run_pass build-asan -DSM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Release
