#!/usr/bin/env bash
# Configures and builds the project into build/ (or $AIDRA_BUILD_DIR) with clang, the compiler
# of CI's builds, so that what CI compiled is what this compiles. Another compiler:
#   CC=gcc CXX=g++ AIDRA_BUILD_DIR=build-gcc scripts/build.sh
# Warnings are shown and the build goes on (-DAIDRA_WARNINGS_AS_ERRORS=ON makes them errors,
# as in CI's builds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_BUILD_DIR:-$root/build}
"$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=${AIDRA_BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" "$@"
cmake --build "$build" -j "$(nproc)"
