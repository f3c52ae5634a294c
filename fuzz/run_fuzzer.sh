# Shared by scripts/fuzz.sh and scripts/fuzz-long.sh (sourced from the repository root).

root=$PWD
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
# The history and language fuzzers write their files for every input: a memory file system
# keeps that fast.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
mkdir -p fuzz/runs

# run_fuzzer NAME BINARY [libFuzzer options...]: fuzzes from the seed corpus fuzz/corpus/<name>
# and the working corpus fuzz/runs/<NAME>, where new inputs and any crash, leak or timeout go.
run_fuzzer() {
  local name=$1 binary=$2
  shift 2
  local work=$root/fuzz/runs/$name
  mkdir -p "$work"
  "$root/$binary" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$@" "$work" "$root/fuzz/corpus/${name#fuzz_}"
}

# summarize_run NAME LOG...: executions and seconds (summed over the logs of parallel workers)
# and the size of the working corpus.
summarize_run() {
  local name=$1
  shift
  local executions seconds files bytes
  executions=$(grep -h '^stat::number_of_executed_units:' "$@" | awk '{s += $2} END {print s + 0}')
  seconds=$(grep -h '^Done [0-9]* runs in' "$@" | awk '{if ($5 > s) s = $5} END {print s + 0}')
  files=$(find "$root/fuzz/runs/$name" -maxdepth 1 -type f ! -name '*-*' | wc -l)
  bytes=$(find "$root/fuzz/runs/$name" -maxdepth 1 -type f ! -name '*-*' -printf '%s\n' |
    awk '{s += $1} END {print s + 0}')
  echo "   $name: $executions executions in ${seconds}s, corpus $files inputs ($bytes bytes)"
}
