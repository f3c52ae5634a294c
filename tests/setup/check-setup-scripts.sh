#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-setup-scripts.sh SOURCE-DIR: checks that scripts/run-sample.sh installs only the
# program's package list, that this list holds none of the tests' packages (no database server,
# compiler for the fuzzers, X server or test library on a desktop machine), and that the
# program's targets configure with run-sample.sh's options while GoogleTest and Google Benchmark
# cannot be found.
set -euo pipefail
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
deps=$source_dir/scripts/install-deps.sh
sample=$source_dir/scripts/run-sample.sh

installs=$(grep -E '^[^#]*install-deps\.sh' "$sample")
[ "$installs" = "bash scripts/install-deps.sh program" ] ||
  fail "run-sample.sh installs more than the program's list: $installs"

program=$(bash "$deps" --list program)
tests=$(bash "$deps" --list tests)
both=$(comm -12 <(sort <<< "$program") <(sort <<< "$tests"))
[ -z "$both" ] || fail "packages on both lists: $both"
for package in postgresql clang clang-format libclang-rt-14-dev xvfb xauth xdotool openbox \
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libpq-dev; do
  grep -qx "$package" <<< "$program" && fail "the program's list holds the test package $package"
  grep -qx "$package" <<< "$tests" || fail "the tests' list lacks $package"
done
for package in cmake ninja-build g++ qt6-base-dev libqcustomplot-dev libhidapi-dev \
  libqt6sql6-sqlite libqt6sql6-psql; do
  grep -qx "$package" <<< "$program" || fail "the program's list lacks $package"
done

eval "$(grep -E '^(options|targets)=' "$sample")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source_dir" -B "$work" -G Ninja "${options[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > "$work.log" 2>&1 ||
  { cat "$work.log"; rm -f "$work.log"; fail "the program does not configure without the tests' packages"; }
rm -f "$work.log"
known=$(ninja -C "$work" -t targets all)
for target in "${targets[@]}"; do
  grep -qx "$target: phony" <<< "$known" || fail "run-sample.sh builds $target, which is no target"
done
echo "set-up scripts: ok"
