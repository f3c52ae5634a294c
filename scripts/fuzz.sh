#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds (default 30), two at a time,
# from its seed corpus alone, so that every run takes the same bounded time. Findings go to
# fuzz/runs/<target>/, its output to fuzz/runs/<target>/short.log. Fails when a target finds a
# fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
source fuzz/run_fuzzer.sh
build_fuzzers

# Two at a time: the CI machine may have two cores only.
targets=(build-fuzz/fuzz/fuzz_*)
status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    name=$(basename "$target")
    work=fuzz/runs/$name
    rm -rf "$work/short"
    mkdir -p "$work"
    echo "-- $name for ${seconds}s"
    run_fuzzer "$name" "$target" "$work/short" -max_total_time="$seconds" > "$work/short.log" 2>&1 &
    pids+=($!)
  done
  for ((j = 0; j < ${#pids[@]}; ++j)); do
    name=$(basename "${targets[i + j]}")
    work=fuzz/runs/$name
    if wait "${pids[j]}"; then
      summarize_run "$name" "$work/short" "$work/short.log"
    else
      echo "!! $name found a fault (fuzz/runs/$name/):"
      tail -n 40 "$work/short.log"
      status=1
    fi
  done
done
exit $status
