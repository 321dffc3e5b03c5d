#!/usr/bin/env bash
# Installs what Corvane needs on Debian 12 and builds the programs into build/
# (with their manual pages): what `./build/corvane --cli` and `cmake --install`
# need, nothing more. With --with-tests it also installs what the tests need and
# builds everything, tests and benchmarks included (scripts/test.sh does that).
# Safe to run again: packages already present are not reinstalled.
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=0
case "${1:-}" in
  --with-tests) with_tests=1 ;;
  "") ;;
  *) echo "用法: scripts/setup.sh [--with-tests]" >&2; exit 2 ;;
esac

PACKAGES=(
  build-essential cmake pkg-config
  nlohmann-json3-dev libfmt-dev libspdlog-dev libcli11-dev
  libcurl4-openssl-dev libsqlite3-dev libicu-dev libssl-dev
  libsimdjson-dev libmimalloc-dev qt6-base-dev qt6-translations-l10n fonts-noto-cjk
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  chromium chromium-driver desktop-file-utils locales clang-format-14 clang-tidy-14
)
((with_tests)) && PACKAGES+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A build folder made for the programs alone has the tests switched off (their
# packages may be missing); --with-tests switches them on. The programs' objects
# are the same either way, so switching builds nothing twice.
config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}")
if ((with_tests)); then
  config+=(-DCORVANE_TESTS=ON -DCORVANE_BENCH=ON)
elif [ ! -f build/CMakeCache.txt ]; then
  config+=(-DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF)
fi
cmake -S . -B build "${config[@]}" >/dev/null
if ((with_tests)); then
  cmake --build build -j"$(nproc)"
else
  cmake --build build -j"$(nproc)" --target corvane-programs
fi
