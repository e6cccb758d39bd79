#!/usr/bin/env bash
# Runs every fuzz target in turn for FUZZ_SECONDS each (FUZZ_JOBS processes
# of it side by side on one corpus), one line per target; exits non-zero when
# any target found a crash, a hang or a sanitizer report. FUZZ_TARGETS, when
# set, names the only targets to run; FUZZ_FLAGS are passed on to libFuzzer.
# usage: fuzz/run.sh BUILD_DIR
set -uo pipefail
build=${1:?build dir}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(cd "$build" && pwd)/fuzz-work
mkdir -p "$work"
# the targets' scratch files in memory where the machine has it: a target
# that saves files (each save flushed to the disk) runs faster there
tmp=$work/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  tmp=$(mktemp -d /dev/shm/grinbox-fuzz.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
fi
status=0
shopt -s nullglob
targets=("$build"/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built in $build/fuzz"
  exit 1
fi
for bin in "${targets[@]}"; do
  name=$(basename "$bin" _fuzz)
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  corpus=$work/corpus/$name
  mkdir -p "$corpus" "$work/artifacts" "$work/logs"
  # the committed seeds
  [ -d "$src/fuzz/corpus/$name" ] && cp -n "$src/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null
  rm -f "$work/artifacts/$name"-*
  rm -rf "${tmp:?}/$name" && mkdir -p "$tmp/$name"
  pids=()
  for j in $(seq 1 "$jobs"); do
    # -timeout: one input taking longer is a hang; the outer timeout bounds a wedged run
    TMPDIR=$tmp/$name timeout -k 10 $((seconds + 60)) "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" ${FUZZ_FLAGS:-} "$corpus" \
      >"$work/logs/$name.$j.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  execs=0
  for j in $(seq 1 "$jobs"); do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$name.$j.log" | tail -1)
    execs=$((execs + ${n:-0}))
  done
  found=("$work/artifacts/$name"-*)
  if [ $failed -eq 0 ] && [ ${#found[@]} -eq 0 ]; then
    echo "fuzz $name: $execs execs, no crash"
  else
    status=1
    what=$(grep -h -m1 -E '^==[0-9]+==ERROR|runtime error|ALARM: working on the last Unit|deadly signal|out-of-memory|SUMMARY' \
      "$work/logs/$name".*.log | head -1)
    echo "fuzz $name: $execs execs, FOUND: ${what:-exit status non-zero} ${found[*]:-}"
    for j in $(seq 1 "$jobs"); do tail -40 "$work/logs/$name.$j.log"; done
  fi
done
exit $status
