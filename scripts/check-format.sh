#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-format.sh: fails when a C or C++ file of ours is not in the format of .clang-format and
# shows where (clang-format --dry-run -Werror), or when a source file's first comment lacks the
# licence's SPDX line. Only files under version control are checked, so build folders never are.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 -r clang-format --dry-run -Werror
unlicensed=$(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.sh' '*.py' '*CMakeLists.txt' |
  while read -r file; do
    head -n 2 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$file"
  done)
if [ -n "$unlicensed" ]; then
  echo "no SPDX-License-Identifier line in the first comment of:" >&2
  echo "$unlicensed" >&2
  exit 1
fi
