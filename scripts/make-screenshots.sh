#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make-screenshots.sh [BUILD-DIR]: renders the main window offscreen on the bundled sample history
# and saves the pictures that README.md shows into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/build.sh "$build" -DORVANE_BENCH=ON --target ui_window_screenshot
export QT_QPA_PLATFORM=offscreen
tool=$build/bench/ui_window_screenshot
sample=samples/Quarex_140401_18h30m00.phd
mkdir -p docs
# The sample display with both string voltages, a string current and a grid voltage; the energy
# display on the newest month (day view) and on the last whole year (month view); the years of
# the sample imported into an archive, compared; a year of an archive of the simulated inverter;
# the tooltip of the samples under the pointer.
"$tool" docs/sample-display.png "$sample" 1235
"$tool" docs/energy-day-view.png "$sample" day
"$tool" docs/energy-month-view.png "$sample" month-1
"$tool" docs/energy-compare-years.png "$sample" compare
"$tool" docs/archive-year.png - archive-year
"$tool" docs/sample-hover.png "$sample" hover
echo "docs/sample-display.png docs/energy-day-view.png docs/energy-month-view.png" \
  "docs/energy-compare-years.png docs/archive-year.png docs/sample-hover.png"
