#!/usr/bin/env bash
# check-format.sh: fails when a C or C++ file of ours is not in the format of .clang-format and
# shows where (clang-format --dry-run -Werror). Only files under version control are checked, so
# build folders never are.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 -r clang-format --dry-run -Werror
