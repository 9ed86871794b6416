#!/usr/bin/env bash
# Installs and builds the project, then starts the development service (tools/devservice) on
# 127.0.0.1:8787, the address of the console's "local development service" preset, then the
# console (build/src/app/console/aidra-console) against that service; the service stops when
# the console ends.
#
# Usage: scripts/run.sh [--no-build] [--service-only] [console arguments...]
#   --no-build      skip the installation and the build
#   --service-only  start the development service only, even when the console exists
# Environment: AIDRA_BUILD_DIR (default build/), AIDRA_DEVSERVICE_PORT (default 8787).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_BUILD_DIR:-$root/build}
port=${AIDRA_DEVSERVICE_PORT:-8787}
doBuild=yes
console=yes
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) doBuild= ;;
    --service-only) console= ;;
    *) break ;;
  esac
  shift
done
if [ -n "$doBuild" ]; then
  "$root/scripts/setup.sh"
  AIDRA_BUILD_DIR=$build "$root/scripts/build.sh"
fi

service=$build/tools/devservice/aidra-devservice
consoleProgram=$build/src/app/console/aidra-console
if [ ! -x "$service" ]; then
  echo "run.sh: $service is not built" >&2
  exit 1
fi

# The service says that it listens once its port is bound; nothing is claimed before that line.
fifo=$(mktemp -u "${TMPDIR:-/tmp}/aidra-run.XXXXXX")
mkfifo -m 600 "$fifo"
"$service" --port "$port" >"$fifo" 2>&1 &
dev=$!
relay=
trap 'kill $dev $relay 2>/dev/null || true; wait $dev 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
exec 3<"$fifo"
rm -f "$fifo"
started=
while IFS= read -r line <&3; do
  printf '%s\n' "$line"
  case $line in
    *" listening on "*) started=yes; break ;;
  esac
done
if [ -z "$started" ]; then
  echo "run.sh: the development service did not start" >&2
  exit 1
fi
cat <&3 &  # what the service says from now on
relay=$!

if [ -n "$console" ] && [ -x "$consoleProgram" ]; then
  "$consoleProgram" --service "http://127.0.0.1:$port" "$@"
else
  [ -n "$console" ] && echo "run.sh: the console is not built yet ($consoleProgram)"
  echo "run.sh: the development service runs until Ctrl-C"
  wait "$dev"
fi
