#!/usr/bin/env bash
# Builds and runs the whole test suite twice, in the two configurations of
# CMakePresets.json: the normal build (RelWithDebInfo) in build/, then a
# Release build with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/, so that the suite also shows what a build type without debug
# information keeps (tracebacks still name the driver's and the kernel's
# routines). Each pass ends with the fault sweep's tables.
#
# The Python module and the MPI example need Debian packages that a fresh
# machine may lack: run as root where apt-get works, this installs them
# first; elsewhere their tests are left out and ctest counts them as skipped.
#
#   tests/run_all.sh            both passes
#   JOBS=2 tests/run_all.sh     with another number of parallel jobs (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-4}"

# The last five serve the pip install into a virtual environment and the
# type checks of the stubs; without them those tests skip themselves.
python_packages=(python3 python3-dev python3-numpy python3-pytest pybind11-dev
                 python3-venv python3-pip python3-setuptools python3-wheel python3-mypy)
mpi_packages=(openmpi-bin libopenmpi-dev)

# install_packages WHAT PACKAGE...: installs what is missing, or says that
# the tests of WHAT are left out.
install_packages() {
  local what="$1" missing=() package
  shift
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "run_all.sh: ${missing[*]} missing and not installable here: the $what tests are left out"
    return 0
  fi
  echo "run_all.sh: installing ${missing[*]}"
  if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
           apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >/dev/null 2>&1; then
    echo "run_all.sh: apt-get could not install ${missing[*]}: the $what tests are left out"
  fi
}

# One pass: a configuration of CMakePresets.json and the folder it builds in.
run_pass() {
  local preset="$1" directory="$2"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
  cat "$directory"/tests/faults/fault_sweep_*.txt 2>/dev/null || true
}

install_packages Python "${python_packages[@]}"
install_packages MPI "${mpi_packages[@]}"
run_pass normal build
run_pass sanitized build-asan
