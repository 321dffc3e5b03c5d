#!/usr/bin/env bash
# Builds the Debian package of Corvane from a build folder (default build/, as
# made by scripts/setup.sh) and prints its path. Install it with
#   sudo apt install ./build/corvane_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"

# dpkg-shlibdeps (dpkg-dev) works out the package's dependencies from the linked libraries.
if ! command -v dpkg-shlibdeps >/dev/null; then
  echo "dpkg-shlibdeps is missing: apt-get install dpkg-dev" >&2
  exit 1
fi
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs go into the package.
targets=()
for src in src/tools/*.cpp; do
  stem="$(basename "$src" .cpp)"
  targets+=("${stem//_/-}")
done
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}"
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
ls -1 "$BUILD_DIR"/corvane_*.deb
