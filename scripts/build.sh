#!/usr/bin/env bash
# Configures and builds the project into build/ (or $AIDRA_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_BUILD_DIR:-$root/build}
"$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=${AIDRA_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" -j "$(nproc)"
