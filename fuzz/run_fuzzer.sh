# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/fuzz.sh and scripts/fuzz-long.sh (sourced from the repository root). Each
# target works in fuzz/runs/<target>/: findings (crash-*, leak-*, timeout-*, oom-*) go there,
# new inputs into a corpus folder below it.

root=$PWD
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
# The history and language fuzzers write their files for every input: a memory file system
# keeps that fast.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

# build_fuzzers: builds every target into build-fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer.
build_fuzzers() {
  CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$root/build-fuzz" -DORVANE_FUZZ=ON \
    -DORVANE_GUI=OFF -DORVANE_BENCH=OFF -DORVANE_SANITIZE=address,undefined -DORVANE_WERROR=ON
}

# run_fuzzer NAME BINARY CORPUS [libFuzzer options...]: fuzzes from the seed corpus
# fuzz/corpus/<name> and the working corpus CORPUS.
run_fuzzer() {
  local name=$1 binary=$2 corpus=$3
  shift 3
  mkdir -p "$root/fuzz/runs/$name" "$corpus"
  "$root/$binary" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$root/fuzz/runs/$name/" "$@" "$corpus" "$root/fuzz/corpus/${name#fuzz_}"
}

# findings NAME: how many findings the target has left in its folder.
findings() {
  find "$root/fuzz/runs/$1" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l
}

# summarize_run NAME CORPUS LOG...: executions and seconds (summed over the logs of parallel
# workers) and the size of the working corpus.
summarize_run() {
  local name=$1 corpus=$2
  shift 2
  local executions seconds files bytes
  executions=$(grep -h '^stat::number_of_executed_units:' "$@" | awk '{s += $2} END {print s + 0}')
  seconds=$(grep -h '^Done [0-9]* runs in' "$@" | awk '{if ($5 > s) s = $5} END {print s + 0}')
  files=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  bytes=$(find "$corpus" -maxdepth 1 -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  echo "   $name: $executions executions in ${seconds}s, corpus $files inputs ($bytes bytes)"
}
