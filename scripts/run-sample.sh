#!/usr/bin/env bash
# Installs what orvane needs, builds it and opens the bundled sample history.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
sample=$(ls samples/*.phd 2>/dev/null | head -n 1 || true)
exec build/bin/orvane ${sample:+"$sample"}
