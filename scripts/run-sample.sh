#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running orvane needs (no test packages, no database server), builds
# only the program's targets and opens the bundled sample history.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without the tests and benchmarks, which need packages of the tests' list (checked by
# tests/setup/check-setup-scripts.sh).
options=(-DORVANE_TESTS=OFF -DORVANE_BENCH=OFF)
targets=(orvane orvane-archive tolvex tolvex-sim)
bash scripts/install-deps.sh program
bash scripts/build.sh build "${options[@]}" --target "${targets[@]}"
sample=$(ls samples/*.phd 2>/dev/null | head -n 1 || true)
exec build/bin/orvane ${sample:+"$sample"}
