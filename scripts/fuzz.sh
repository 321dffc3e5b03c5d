#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one on a copy of its corpus, one after another.
#   scripts/fuzz.sh [seconds-per-target | --runs N] [target...]
# Default: 60 seconds each, every target; --runs N runs each target N inputs
# instead. New inputs go to build-fuzz/corpus/<target>; a finding is written to
# build-fuzz/findings/<target>/ and stops with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(-max_total_time=60)
if [ "${1:-}" = "--runs" ]; then
  limit=(-runs="$2")
  shift 2
elif [ $# -gt 0 ]; then
  limit=(-max_total_time="$1")
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(graph_file onsale_answer results_row stored_files numbers_days csv_reader window_layout)

# The largest input worth trying: whole graph and answer files need room; a CSV
# reader's rules are per line (the block edges are moved by the target itself),
# and a layout file is one short object.
max_len() {
  case $1 in
    csv_reader | window_layout) echo 4096 ;;
    *) echo 65536 ;;
  esac
}

# The targets that read files write each input to a scratch folder: in memory
# when the system has one (a disk's block work per input was most of their time).
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/corpus/$t/* "$corpus"/ 2>/dev/null || true
  echo "== $t: ${limit[*]}"
  if ! ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/fuzz/fuzz-$t "${limit[@]}" -max_len="$(max_len "$t")" \
        -close_fd_mask=3 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" 2>&1 |
        grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|oracle failed|Done)"; then
    :
  fi
  if ls "$findings"/* >/dev/null 2>&1; then
    echo "finding(s) in $findings"
    status=1
  fi
done
exit $status
