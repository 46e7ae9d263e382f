#!/usr/bin/env bash
# Builds the project twice and runs every test in each build:
#   build/          the normal build (RelWithDebInfo), all tests
#   build-sanitize/ AddressSanitizer + UndefinedBehaviorSanitizer, all tests
# then builds the fuzz targets with clang and runs each for 15 seconds
# (tools/fuzz.sh, in build-fuzz/). Fails on any failing test, any sanitizer
# report and any fuzz finding.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
bash tools/check_format.sh

jobs=$(nproc)

# Sanitizer reports end the test process with a failure, so CTest counts
# them. The programs carry the sanitizer options they need
# (tests/support/sanitizer_options.cpp), so none are exported here: a
# program run by hand runs as it does under CTest.

run_build() {
  local dir=$1 type=$2
  echo "== $dir ($type)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVARNOCK_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_build build RelWithDebInfo
run_build build-sanitize Sanitize
bash tools/fuzz.sh -t 15
echo "== all tests passed"
