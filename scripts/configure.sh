#!/usr/bin/env bash
# Configures a build tree: scripts/configure.sh BUILD_DIR [CMAKE_ARGS...]. A new tree uses Ninja.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" "$@" >/dev/null
