#!/usr/bin/env bash
# The README's test command: set-up with the test packages, build everything
# into build/, then run the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --with-tests
ctest --test-dir build -j2 --output-on-failure
