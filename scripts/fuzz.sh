#!/usr/bin/env bash
# The libFuzzer targets, built in the sanitizer build (scripts/asan.sh: clang, ASan, UBSan).
#   scripts/fuzz.sh smoke           runs every target briefly over its committed corpus (CI):
#                                   AIDRA_FUZZ_SECONDS each (default 4), AIDRA_FUZZ_JOBS at once (default: cores)
#   scripts/fuzz.sh run NAME [N]    runs fuzz_NAME for N executions (default 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AIDRA_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/asan.sh" build fuzz_targets
run_one() {
  local name=$1 corpus work rc=0
  shift
  corpus="$root/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  "$build/fuzz/fuzz_$name" "$work" "$@" || rc=$?
  rm -rf "$work"
  return $rc
}
smoke() {
  local seconds=${AIDRA_FUZZ_SECONDS:-4} jobs=${AIDRA_FUZZ_JOBS:-$(nproc)} logs n f status=0
  logs=$(mktemp -d)
  for f in "$root"/fuzz/*.cpp; do
    n=$(basename "$f" .cpp)
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    (rc=0; run_one "$n" -max_total_time="$seconds" -print_final_stats=1 >"$logs/$n.log" 2>&1 || rc=$?; echo $rc >"$logs/$n.rc") &
  done
  wait
  for f in "$root"/fuzz/*.cpp; do
    n=$(basename "$f" .cpp)
    if [ "$(cat "$logs/$n.rc")" = 0 ]; then
      echo "fuzz smoke: $n ok, $(grep -m1 -oE 'stat::number_of_executed_units: *[0-9]+' "$logs/$n.log" | grep -oE '[0-9]+$') runs"
    else
      echo "fuzz smoke: $n FAILED"; tail -n 60 "$logs/$n.log"; status=1
    fi
  done
  rm -rf "$logs"
  return $status
}
case "${1:-smoke}" in
  smoke) smoke ;;
  run) run_one "$2" -runs="${3:-1000000}" -print_final_stats=1 ;;
  *) echo "usage: $0 smoke | run NAME [RUNS]" >&2; exit 2 ;;
esac
