#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz/.
#   scripts/fuzz.sh smoke           runs every target briefly over its committed corpus (CI)
#   scripts/fuzz.sh run NAME [N]    runs fuzz_NAME for N executions (default 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DAIDRA_FUZZ=ON -DAIDRA_BUILD_TESTS=OFF -DAIDRA_BUILD_BENCH=OFF -DAIDRA_BUILD_UI=OFF >/dev/null
targets=()
for f in "$root"/fuzz/*.cpp; do targets+=("fuzz_$(basename "$f" .cpp)"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
mode=${1:-smoke}
run_one() {
  local name=$1; shift
  local corpus="$root/fuzz/corpus/$name" work
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  "$build/fuzz/fuzz_$name" "$work" "$@"
  rm -rf "$work"
}
case "$mode" in
  smoke)
    for f in "$root"/fuzz/*.cpp; do
      n=$(basename "$f" .cpp)
      echo "fuzz smoke: $n"
      run_one "$n" -max_total_time=${AIDRA_FUZZ_SECONDS:-15} -print_final_stats=1 2>&1 | tail -n 3
      [ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
    done ;;
  run)
    run_one "$2" -runs="${3:-1000000}" -print_final_stats=1 ;;
  *) echo "usage: $0 smoke | run NAME [RUNS]" >&2; exit 2 ;;
esac
