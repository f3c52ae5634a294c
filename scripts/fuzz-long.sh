#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz-long.sh [SECONDS] [WORKERS]: builds the libFuzzer targets as fuzz.sh does and runs all of
# them at once, each with WORKERS parallel workers (default: the cores shared out), until SECONDS
# have passed (default 1800) or the workers of a target have run RUNS inputs together (default
# 10,000,000). The working corpus fuzz/runs/<target>/long/ is kept from one long run to the
# next; the workers' logs go to fuzz/runs/<target>/long-logs/. Prints executions, time and
# corpus size per target; fails when a target found a crash, a leak, a timeout or a sanitizer
# report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1800}
source fuzz/run_fuzzer.sh
build_fuzzers

targets=(build-fuzz/fuzz/fuzz_*)
workers=${2:-$(( $(nproc) / ${#targets[@]} > 0 ? $(nproc) / ${#targets[@]} : 1 ))}
runs=${RUNS:-10000000}
pids=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  logs=fuzz/runs/$name/long-logs
  rm -rf "$logs"
  mkdir -p "$logs"
  echo "-- $name: $workers workers, ${seconds}s or $runs inputs"
  # Each worker writes fuzz-<n>.log into the current folder.
  (cd "$logs" && run_fuzzer "$name" "$target" "$root/fuzz/runs/$name/long" -jobs="$workers" \
    -workers="$workers" -max_total_time="$seconds" -runs=$(( (runs + workers - 1) / workers )) \
    > main.log 2>&1) &
  pids+=($!)
done
wait "${pids[@]}" || true

status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  logs=fuzz/runs/$name/long-logs
  summarize_run "$name" "fuzz/runs/$name/long" "$logs"/fuzz-*.log
  if [ "$(findings "$name")" -gt 0 ] ||
      grep -qE '^(==[0-9]+==ERROR|SUMMARY: )' "$logs"/*.log; then
    echo "!! $name found a fault: see fuzz/runs/$name/ and $logs/"
    status=1
  fi
done
exit $status
