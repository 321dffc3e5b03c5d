#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one on a copy of its corpus.
#   scripts/fuzz.sh [seconds-per-target] [target...]
# Default: 60 seconds each, every target. New inputs go to build-fuzz/corpus/<target>;
# a finding is written to build-fuzz/findings/<target>/ and stops with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(graph_file onsale_answer results_row stored_files numbers_days csv_reader window_layout)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/corpus/$t/* "$corpus"/ 2>/dev/null || true
  echo "== $t: $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/fuzz/fuzz-$t -max_total_time="$seconds" -max_len=65536 \
        -close_fd_mask=3 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" 2>&1 |
        grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|oracle failed|Done)"; then
    :
  fi
  if ls "$findings"/* >/dev/null 2>&1; then
    echo "finding(s) in $findings"
    status=1
  fi
done
exit $status
