#!/usr/bin/env bash
# Runs clang-tidy 14 (.clang-tidy: the naming rule, bugprone-*, performance-*) on
# the folders that pass it, with the compile commands of build/ (configure first:
# cmake -S . -B build). Any finding fails the run.
#
#   scripts/tidy.sh [FOLDER…]    default: the folders kept clean
#
# Debian package clang-tidy-14; -j follows the cores (JOBS=n to change it).
set -euo pipefail
cd "$(dirname "$0")/.."
# Folders checked and clean; add a folder here once scripts/tidy.sh FOLDER passes.
CLEAN_FOLDERS=(src/names src/history src/base)
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=("${CLEAN_FOLDERS[@]}")
[ -f build/compile_commands.json ] || { echo "build/compile_commands.json is missing: cmake -S . -B build" >&2; exit 2; }
command -v run-clang-tidy-14 >/dev/null || { echo "run-clang-tidy-14 is missing: apt-get install clang-tidy-14" >&2; exit 2; }
mapfile -t files < <(git ls-files "${folders[@]/%//*.cpp}")
[ ${#files[@]} -eq 0 ] && { echo "no C++ files in ${folders[*]}" >&2; exit 2; }
here="$(pwd)"
# run-clang-tidy takes regular expressions of files; each is anchored to the tree.
patterns=()
for f in "${files[@]}"; do patterns+=("^$here/${f//./\\.}\$"); done
run-clang-tidy-14 -quiet -p build -j "${JOBS:-$(nproc)}" "${patterns[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >build/tidy.log ||
  status=$?
grep -E '(warning|error): ' build/tidy.log | grep -v 'warnings generated' | sort -u || true
if [ "${status:-0}" -ne 0 ]; then echo "clang-tidy found problems (full output: build/tidy.log)" >&2; exit 1; fi
echo "clang-tidy: ${#files[@]} files in ${folders[*]} pass"
