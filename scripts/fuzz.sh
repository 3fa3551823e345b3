#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one for a bounded
# time, then prints the executions per target. Not part of the test suite.
#
#   bash scripts/fuzz.sh                 # every target, 60 seconds each
#   FUZZ_SECONDS=10 bash scripts/fuzz.sh fuzz_scrambler
#
# A crash leaves its input in fuzz/artifacts/; replay it with
#   build-fuzz/bin/<target> fuzz/artifacts/<file>
# and turn it into a regular test case. The growing corpus stays in
# fuzz/corpus/<target> between runs (both folders are ignored by git).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null # build-fuzz: clang, the sanitizers, no tests
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -v '^$' build-fuzz/fuzz/targets.txt)
fi
cmake --build build-fuzz -j2 --target "${targets[@]}"

mkdir -p fuzz/artifacts
seeds=build-fuzz/fuzz-seeds
declare -A execs result
failed=0
for t in "${targets[@]}"; do
  corpus=fuzz/corpus/$t
  mkdir -p "$corpus" "$seeds/$t"
  # Small valid inputs to start from, where the target has any.
  if [ -x "build-fuzz/bin/$t" ] && [ -f "fuzz/seeds.sh" ]; then
    bash fuzz/seeds.sh "$t" "$seeds/$t" || true
  fi
  log=build-fuzz/fuzz-$t.log
  echo "== $t: ${seconds}s"
  set +e
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=fuzz/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen \
    "build-fuzz/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="fuzz/artifacts/$t-" \
      "$corpus" "$seeds/$t" >"$log" 2>&1
  rc=$?
  set -e
  execs[$t]=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result[$t]=ok
  else
    result[$t]="FAILED (exit $rc, see $log)"
    failed=1
    grep -m5 -E 'ERROR|SUMMARY|^[^ ].*(differs|survive|outside|Failure|abort)' "$log" || true
  fi
done

echo
printf '%-28s %14s  %s\n' target executions result
for t in "${targets[@]}"; do
  printf '%-28s %14s  %s\n' "$t" "${execs[$t]:-?}" "${result[$t]}"
done
exit $failed
