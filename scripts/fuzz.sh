#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds (default 30) from its seed corpus,
# two at a time. New inputs go to fuzz/runs/<target>/, crashes to fuzz/runs/<target>/crash-*,
# each run's output to fuzz/runs/<target>.log. Fails when a target finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DORVANE_FUZZ=ON -DORVANE_GUI=OFF \
  -DORVANE_BENCH=OFF -DORVANE_SANITIZE=address,undefined -DORVANE_WERROR=ON
source fuzz/run_fuzzer.sh

# Two at a time: the CI machine may have two cores only.
targets=(build-fuzz/fuzz/fuzz_*)
status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    name=$(basename "$target")
    echo "-- $name for ${seconds}s"
    run_fuzzer "$name" "$target" -max_total_time="$seconds" > "fuzz/runs/$name.log" 2>&1 &
    pids+=($!)
  done
  for ((j = 0; j < ${#pids[@]}; ++j)); do
    name=$(basename "${targets[i + j]}")
    if wait "${pids[j]}"; then
      summarize_run "$name" "fuzz/runs/$name.log"
    else
      echo "!! $name found a fault:"
      tail -n 40 "fuzz/runs/$name.log"
      status=1
    fi
  done
done
exit $status
