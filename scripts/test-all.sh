#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the program and the tests need, checks the code's format, then builds and runs every test: the
# normal build (warnings as errors), the AddressSanitizer + UndefinedBehaviorSanitizer build, the
# ThreadSanitizer build of the transport library, and a short run of every fuzzer. The archive
# tests of the first two run against SQLite and against a PostgreSQL server that ctest starts and
# stops itself; in both, CTest also runs the window's desktop tests on a real X server (xvfb-run)
# besides the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh program tests
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
passed=0

# The archive and publishing tests start servers of their own for each ctest run and stop them at
# the end of the run, failed tests or not; this also stops those an interrupted run left behind.
stop_test_servers() {
  for build in build build-asan; do
    bash scripts/postgresql-test-server.sh stop "$build/tests/postgresql-test-server.state"
    bash scripts/publish-test-servers.sh stop "$build/tests/publish-test-servers.state"
  done
}
trap stop_test_servers EXIT

# Runs ctest with the given arguments and adds the number of tests it ran to $passed.
run_ctest() {
  local log
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local count
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  passed=$((passed + ${count:-0}))
  rm -f "$log"
  return "$status"
}

echo "== format"
bash scripts/check-format.sh

echo "== normal build"
# The tests and benchmarks are asked for by name: run-sample.sh may have configured build
# without them.
bash scripts/build.sh build -DORVANE_WERROR=ON -DORVANE_TESTS=ON -DORVANE_BENCH=ON
run_ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

echo "== address and undefined-behaviour sanitizers"
bash scripts/build.sh build-asan -DORVANE_WERROR=ON -DORVANE_SANITIZE=address,undefined -DORVANE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  run_ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

echo "== thread sanitizer (transport library)"
bash scripts/build.sh build-tsan -DORVANE_WERROR=ON -DORVANE_SANITIZE=thread -DORVANE_GUI=OFF \
  -DORVANE_BENCH=OFF --target tolvex_concurrency_tests tolvex_hidapi_concurrency_tests
TSAN_OPTIONS=halt_on_error=1 run_ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L concurrency --timeout 600

echo "== fuzzers (short run)"
bash scripts/fuzz.sh 30

echo "tests: $passed passed, 0 failed"
