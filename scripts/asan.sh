#!/usr/bin/env bash
# The sanitizer build: everything (tests, fuzz targets, benchmarks, tools, interface) built with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or $AIDRA_ASAN_BUILD_DIR).
# scripts/fuzz.sh uses this same build.
#   scripts/asan.sh                   builds everything, then runs every test
#   scripts/asan.sh build [TARGET...] builds everything (or the targets named)
#   scripts/asan.sh test              runs every test of the last build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_ASAN_BUILD_DIR:-$root/build-asan}
if [ $# -eq 0 ]; then
  "$0" build
  exec "$0" test
fi
step=$1
shift
case "$step" in
  build)
    # Without optimisation: a third less to compile, and the tests run about as fast.
    "$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Check -DCMAKE_C_FLAGS_CHECK="-O0 -g1" -DCMAKE_CXX_FLAGS_CHECK="-O0 -g1" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DAIDRA_SANITIZE=ON -DAIDRA_FUZZ=ON -DAIDRA_WARNINGS_AS_ERRORS=ON
    targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$build" -j "${AIDRA_JOBS:-$(nproc)}" "${targets[@]}" ;;
  test)
    # Leak reports stay off until the programs that exit with connections and queues still
    # running are mended (AIDRA_DETECT_LEAKS=1 shows them); the fuzz targets check for leaks.
    ASAN_OPTIONS="detect_leaks=${AIDRA_DETECT_LEAKS:-0} ${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}" \
      "$root/scripts/with-test-services.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 ;;
  *) echo "usage: $0 [build [TARGET...] | test]" >&2; exit 2 ;;
esac
