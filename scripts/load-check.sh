#!/usr/bin/env bash
# The test stages of .ci/run (ASan tests, fuzz smoke, ThreadSanitizer tests) on the builds that
# are there, with a CPU-bound busy loop per core beside them, so that a test that counts on a
# quick machine fails here and not in CI. The cores are those of its CPU set: pin it to mimic a
# small machine, for example
#   taskset -c 0,1 scripts/load-check.sh
# It builds nothing: run scripts/asan.sh build and scripts/tsan.sh build first.
# AIDRA_LOAD_LOOPS sets the number of busy loops (default: one per core); AIDRA_SKIP_FUZZ=1 and
# AIDRA_SKIP_TSAN=1 leave those stages out. Prints the stage times; exits non-zero when a stage failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asan=${AIDRA_ASAN_BUILD_DIR:-$root/build-asan}
tsan=${AIDRA_TSAN_BUILD_DIR:-$root/build-tsan}
[ -f "$asan/CTestTestfile.cmake" ] || { echo "load-check: no sanitizer build in $asan (scripts/asan.sh build)" >&2; exit 2; }
if [ -z "${AIDRA_SKIP_TSAN:-}" ] && [ ! -f "$tsan/CTestTestfile.cmake" ]; then
  echo "load-check: no ThreadSanitizer build in $tsan (scripts/tsan.sh build)" >&2
  exit 2
fi
. "$root/scripts/stages.sh"

loops=${AIDRA_LOAD_LOOPS:-$(nproc)}
busy=()
# Each loop also ends by itself once this script is gone, however it ended.
for _ in $(seq 1 "$loops"); do
  (while kill -0 $$ 2>/dev/null; do :; done) &
  busy+=($!)
done
stop_busy() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
  wait "${busy[@]}" 2>/dev/null || true
  busy=()
}
stage_context=", $loops busy loops beside the tests"
trap 'stop_busy; report' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
echo "load-check: $loops busy loops on $(nproc) cores (CPU set $(taskset -pc $$ | sed 's/.*: //'))"

stage tests "$root/scripts/asan.sh" test || true
if [ -z "${AIDRA_SKIP_FUZZ:-}" ] && ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  stage fuzz "$root/scripts/fuzz.sh" smoke || true
fi
[ -n "${AIDRA_SKIP_TSAN:-}" ] || stage tsan-tests "$root/scripts/tsan.sh" test || true
exit $status
