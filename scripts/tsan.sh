#!/usr/bin/env bash
# Builds the test programs marked TSAN with ThreadSanitizer into build-tsan/ and runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAIDRA_TSAN=ON -DAIDRA_BUILD_BENCH=OFF -DAIDRA_BUILD_UI=OFF >/dev/null
if ! cmake --build "$build" --target help 2>/dev/null | grep tsan_tests >/dev/null; then
  echo "tsan: no test program marked TSAN"; exit 0
fi
cmake --build "$build" -j "$(nproc)" --target tsan_tests
"$root/scripts/with-test-services.sh" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
