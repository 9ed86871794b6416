#!/usr/bin/env bash
# The ThreadSanitizer build: only the test programs marked TSAN (and what they link), built with
# clang into build-tsan/ (or $AIDRA_TSAN_BUILD_DIR).
#   scripts/tsan.sh              builds them, then runs them
#   scripts/tsan.sh build|test   one of the two
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_TSAN_BUILD_DIR:-$root/build-tsan}
if [ $# -eq 0 ]; then
  "$0" build
  exec "$0" test
fi
case "$1" in
  build)
    # Without optimisation, as the ASan build: two fifths less to compile, and the tests,
    # which spend their time waiting, run about as fast.
    "$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Check -DCMAKE_C_FLAGS_CHECK="-O0 -g1" -DCMAKE_CXX_FLAGS_CHECK="-O0 -g1" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DAIDRA_WARNINGS_AS_ERRORS=ON -DAIDRA_TSAN=ON -DAIDRA_BUILD_BENCH=OFF -DAIDRA_BUILD_UI=OFF
    if ! grep -qw tsan_tests <<<"$(cmake --build "$build" --target help 2>/dev/null)"; then
      echo "tsan: no test program marked TSAN"; exit 0
    fi
    cmake --build "$build" -j "${AIDRA_JOBS:-$(nproc)}" --target tsan_tests ;;
  test)
    "$root/scripts/with-test-services.sh" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
      ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 ;;
  *) echo "usage: $0 [build | test]" >&2; exit 2 ;;
esac
