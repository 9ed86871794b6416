#!/usr/bin/env bash
# Installs, builds and starts the console, with the local development service on 127.0.0.1:8787.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${AIDRA_BUILD_DIR:-$root/build}
if [ -x "$build/tools/devservice/aidra-devservice" ]; then
  "$build/tools/devservice/aidra-devservice" --port 8787 &
  dev=$!
  trap 'kill $dev 2>/dev/null || true' EXIT
fi
if [ -x "$build/src/app/aidra-console" ]; then
  "$build/src/app/aidra-console" "$@"
elif [ -n "${dev:-}" ]; then
  echo "development service listening on 127.0.0.1:8787 (Ctrl-C to stop)"
  wait "$dev"
else
  echo "built; nothing to start yet"
fi
