#!/usr/bin/env bash
# Installs what the project needs, builds it with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test, then the fuzz smoke runs, then the ThreadSanitizer build of the test
# programs marked TSAN and their run. Prints the time of each stage at the end.
# Usage (as root, from anywhere): scripts/test.sh   (AIDRA_SKIP_FUZZ=1, AIDRA_SKIP_TSAN=1 leave those out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A fresh CI machine has nothing cached: ccache would only add its own work.
[ -z "${CI:-}" ] || export CCACHE_DISABLE=1
stages=()
status=0
# stage NAME COMMAND...: runs a step, notes its time and whether it failed.
stage() {
  local name=$1 start rc=0
  shift
  echo "=== $name"
  start=$(date +%s)
  "$@" || rc=$?
  stages+=("$(printf '%-12s %5d s  %s' "$name" $(($(date +%s) - start)) "$([ $rc -eq 0 ] && echo ok || echo "FAILED ($rc)")")")
  [ $rc -eq 0 ] || status=1
  return $rc
}
report() {
  echo
  echo "stage times (on $(nproc) cores):"
  printf '  %s\n' "${stages[@]}"
  printf '  %-12s %5d s\n' total $(($(date +%s) - total_start))
}
total_start=$(date +%s)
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
