#!/usr/bin/env bash
# Builds the Debian package of Corvane from a build folder (default build/, as
# made by scripts/setup.sh) and prints its path. Only what goes into the package
# is built (the programs and their manual pages), in parallel. Install it with
#   sudo apt install ./build/corvane_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"

# dpkg-shlibdeps (dpkg-dev) works out the package's dependencies from the linked libraries.
if ! command -v dpkg-shlibdeps >/dev/null; then
  echo "dpkg-shlibdeps is missing: apt-get install dpkg-dev" >&2
  exit 1
fi
[ -f "$BUILD_DIR/CMakeCache.txt" ] ||
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target corvane-programs
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
ls -1 "$BUILD_DIR"/corvane_*.deb
