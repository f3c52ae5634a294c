#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds (default 30) from its seed corpus.
# New inputs go to fuzz/runs/<target>/, crashes to fuzz/runs/<target>/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DORVANE_FUZZ=ON -DORVANE_GUI=OFF \
  -DORVANE_BENCH=OFF -DORVANE_SANITIZE=address,undefined
status=0
for target in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  work=fuzz/runs/$name
  mkdir -p "$work"
  echo "-- $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work" "fuzz/corpus/${name#fuzz_}" > "$work.log" 2>&1; then
    tail -n 40 "$work.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$work.log" || true
  fi
done
exit $status
