#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# build.sh DIR [cmake options...] [--target TARGET...]: configures orvane into DIR and builds it
# (all of it, or only the targets named after --target).
set -euo pipefail
dir=$1; shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--target" ]; do options+=("$1"); shift; done
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${options[@]}" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" --parallel "$(nproc)" "$@"
