# Sourced by scripts/test.sh and scripts/load-check.sh: steps run as timed stages, and a report
# of their times at the end (`trap report EXIT`).
stages=()
status=0
stage_context=
total_start=$(date +%s)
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
  echo "stage times (on $(nproc) cores$stage_context):"
  [ ${#stages[@]} -eq 0 ] || printf '  %s\n' "${stages[@]}"
  printf '  %-12s %5d s\n' total $(($(date +%s) - total_start))
}
