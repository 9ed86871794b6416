#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test, then the fuzz smoke runs.
# Usage (as root, from anywhere): scripts/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${AIDRA_BUILD_DIR:-$root/build}
AIDRA_BUILD_DIR=$build "$root/scripts/build.sh"
status=0
"$root/scripts/with-test-services.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 || status=1
if [ -z "${AIDRA_SKIP_FUZZ:-}" ] && ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  "$root/scripts/fuzz.sh" smoke || status=1
fi
if [ -z "${AIDRA_SKIP_TSAN:-}" ]; then
  "$root/scripts/tsan.sh" || status=1
fi
exit $status
