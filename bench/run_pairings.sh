#!/usr/bin/env bash
# Runs the kernel benchmark once per pairing of a vector build with the
# OpenBLAS kernels of the same instruction set, each in its own process
# (OpenBLAS reads OPENBLAS_CORETYPE when it loads): the AVX-512 build against
# SkylakeX, the AVX build against Haswell. Each run prints its tables and its
# target lines; a pairing the processor cannot run says so and is left out.
#
#   bench/run_pairings.sh BUILD_DIR [kernel_benchmarks flags...]
#   e.g. bench/run_pairings.sh build --benchmark_filter='/n:(8|16|32|64|128)/'
set -euo pipefail
build="${1:?usage: run_pairings.sh BUILD_DIR [flags...]}"
shift
benchmark="$build/bench/kernel_benchmarks"
[ -x "$benchmark" ] || { echo "run_pairings.sh: no $benchmark (configure with -DSM_BUILD_BENCHMARKS=ON)" >&2; exit 2; }

pairings=("avx512 SkylakeX" "avx Haswell")
for pairing in "${pairings[@]}"; do
  read -r vector core <<<"$pairing"
  echo "=== the kernel's $vector build against OpenBLAS $core"
  output="$(mktemp)"
  SM_VECTOR_BUILD="$vector" OPENBLAS_CORETYPE="$core" "$benchmark" "$@" | tee "$output"
  grep -q "the kernel's $vector build" "$output" ||
    echo "run_pairings.sh: this processor has no $vector build; the run above used another"
  rm -f "$output"
done
