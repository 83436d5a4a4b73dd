#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# every one, or the ones named, from its seed corpus for a given time, a few at a time; then reports,
# per target, how long it ran, how many inputs it tried and what it found.
#
#   scripts/fuzz.sh [-t seconds] [-p parallel] [-T timeout] [-j build-jobs] [--keep-going] [--no-build]
#                   [target...]
#
# -t: seconds per target (default 600); -p: targets run at once (default 2); -T: seconds one input may
# take before it counts as a hang (default 10; more on a loaded machine); -j: build jobs (default 4);
# --keep-going: a target goes on after a finding (libFuzzer's fork mode) and keeps every one.
# The inputs found while running and the targets' own scratch files live in a folder under $TMPDIR
# (or /tmp) that is deleted at the end. Findings (crash-, leak-, timeout- and oom- inputs) are kept in
# build/fuzz/findings/<target>/ with the end of the target's output, and so are the inputs that took
# more than the timeout without stopping the run (slow-unit-, listed but no finding), to reproduce with
#   ASAN_OPTIONS=detect_leaks=1 build/fuzz/bin/<target> build/fuzz/findings/<target>/<input>
# The exit status is 1 when any target found something or failed to run, else 0.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
parallel=2
timeout=10
jobs=4
build_first=1
keep_going=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -p) parallel="$2"; shift 2 ;;
    -T) timeout="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    --no-build) build_first=0; shift ;;
    --keep-going) keep_going=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1); shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# Every target that fuzz/CMakeLists.txt declares, in its order.
mapfile -t all < <(sed -n 's/^ostr_fuzz_target(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${all[@]}")
else
  for t in "${targets[@]}"; do
    printf '%s\n' "${all[@]}" | grep -qx "$t" || { echo "fuzz: no target $t (fuzz/CMakeLists.txt)" >&2; exit 2; }
  done
fi

build=build/fuzz
if [ "$build_first" = 1 ]; then
  scripts/setup.sh --fuzz
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTR_FUZZ=ON -DOSTR_TESTS=OFF >/dev/null
  cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ostr_fuzz.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs one target into $scratch/<target>/; its own scratch files go to the folder it is given as TMPDIR.
run_one() {
  local t="$1" dir="$scratch/$1"
  mkdir -p "$dir/corpus" "$dir/tmp" "$dir/found"
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  local start=$SECONDS
  TMPDIR="$dir/tmp" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$timeout" \
    -report_slow_units="$timeout" -print_final_stats=1 \
    "${keep_going[@]}" -artifact_prefix="$dir/found/" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1
  echo $? >"$dir/status"
  echo $((SECONDS - start)) >"$dir/seconds"
}

for t in "${targets[@]}"; do
  [ -x "$build/bin/$t" ] || { echo "fuzz: $build/bin/$t is not built" >&2; exit 2; }
done
echo "fuzz: ${#targets[@]} target(s), ${seconds} s each, ${parallel} at a time"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$t" &
  pids+=($!)
done
wait || true

failed=0
printf '%-32s %8s %12s %8s  %s\n' target seconds runs edges findings
for t in "${targets[@]}"; do
  dir="$scratch/$t"
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | cut -d' ' -f2)
  mapfile -t found < <(ls "$dir/found" 2>/dev/null | grep -v '^slow-unit-')
  mapfile -t slow < <(ls "$dir/found" 2>/dev/null | grep '^slow-unit-')
  summary="none"
  if [ ${#found[@]} -gt 0 ] || [ ${#slow[@]} -gt 0 ] || [ "$status" != 0 ]; then
    keep="$build/findings/$t"
    mkdir -p "$keep"
    cp "$dir/found/"* "$keep/"
    tail -n 60 "$dir/log" >"$keep/log.txt"
    if [ ${#found[@]} -gt 0 ] || [ "$status" != 0 ]; then
      failed=1
      summary="${found[*]:-exit status $status}"
    fi
    [ ${#slow[@]} -gt 0 ] && summary="$summary, ${#slow[@]} slow input(s)"
    summary="$summary (kept in $keep)"
  fi
  printf '%-32s %8s %12s %8s  %s\n' "$t" "$(cat "$dir/seconds" 2>/dev/null || echo 0)" "${runs:-?}" "${edges:-?}" "$summary"
done
exit "$failed"
