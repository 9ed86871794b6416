#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test, then the fuzz smoke runs.
# Usage (as root, from anywhere): scripts/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stages=()
# stage NAME COMMAND...: runs a step, notes its time and whether it failed.
stage() {
  local name=$1 start rc=0
  shift
  start=$(date +%s)
  "$@" || rc=$?
  stages+=("$(printf '%-12s %4d s  %s' "$name" $(( $(date +%s) - start )) "$([ $rc -eq 0 ] && echo ok || echo "FAILED ($rc)")")")
  [ $rc -eq 0 ] || status=1
  return 0
}
status=0
total_start=$(date +%s)
stage setup "$root/scripts/setup.sh"
[ $status -eq 0 ] || exit 1
build=${AIDRA_BUILD_DIR:-$root/build}
stage build env AIDRA_BUILD_DIR="$build" "$root/scripts/build.sh"
[ $status -eq 0 ] || exit 1
stage tests "$root/scripts/with-test-services.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
if [ -z "${AIDRA_SKIP_FUZZ:-}" ] && ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  stage fuzz "$root/scripts/fuzz.sh" smoke
fi
if [ -z "${AIDRA_SKIP_TSAN:-}" ]; then
  stage tsan "$root/scripts/tsan.sh"
fi
echo
echo "stage times (on $(nproc) cores):"
printf '  %s\n' "${stages[@]}"
printf '  %-12s %4d s\n' total $(( $(date +%s) - total_start ))
exit $status
