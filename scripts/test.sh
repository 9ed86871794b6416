#!/usr/bin/env bash
# Installs what the project needs, builds it with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test, then the fuzz smoke runs, then the ThreadSanitizer build of the test
# programs marked TSAN and their run. Prints the time of each stage at the end.
# Usage (as root, from anywhere): scripts/test.sh   (AIDRA_SKIP_FUZZ=1, AIDRA_SKIP_TSAN=1 leave those out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A fresh CI machine has nothing cached: ccache would only add its own work.
[ -z "${CI:-}" ] || export CCACHE_DISABLE=1
. "$root/scripts/stages.sh"
trap report EXIT
stage setup "$root/scripts/setup.sh" || exit 1
stage build "$root/scripts/asan.sh" build || exit 1
stage tests "$root/scripts/asan.sh" test || true
if [ -z "${AIDRA_SKIP_FUZZ:-}" ] && ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  stage fuzz "$root/scripts/fuzz.sh" smoke || true
fi
if [ -z "${AIDRA_SKIP_TSAN:-}" ]; then
  stage tsan-build "$root/scripts/tsan.sh" build && stage tsan-tests "$root/scripts/tsan.sh" test || true
fi
exit $status
