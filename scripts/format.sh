#!/usr/bin/env bash
# Keeps the house style (.clang-format) by tool, with Debian's clang-format 14 (other versions format differently):
#   scripts/format.sh [FILES…|--all]    format the files (default: the C++ files changed since main's last commit)
#   scripts/format.sh --check [FILES…|--all]  list the files that differ from the style; status 1 when any does
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
if [ "${1:-}" = "--all" ]; then
  mapfile -t files < <(git ls-files '*.h' '*.cpp')
elif [ $# -eq 0 ]; then
  mapfile -t files < <( { git diff --name-only HEAD; git ls-files --others --exclude-standard; } |
                        grep -E '\.(h|cpp)$' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  files=("$@")
fi
[ ${#files[@]} -eq 0 ] && exit 0
if [ $check -eq 0 ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  if ! clang-format-14 "$f" | cmp -s - "$f"; then echo "$f"; status=1; fi
done
exit $status
