#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install-deps.sh [--list] LIST...: installs the Debian packages of the named lists that are not
# installed yet (with apt-get, through sudo when not run as root); with --list, only prints the
# packages of the lists, one a line.
#   program  what building and running orvane needs: compiler, CMake, Ninja, Qt, QCustomPlot,
#            hidapi and the SQL drivers (run-sample.sh)
#   tests    what the tests, the sanitizer and fuzzer builds, the benchmarks, the screenshots
#            and the packaging checks need besides (test-all.sh installs both lists)
set -euo pipefail

program_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 libqcustomplot-dev libhidapi-dev libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql libmosquitto-dev libcurl4-openssl-dev
)
test_packages=(
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev xvfb xauth xdotool x11-utils openbox fonts-dejavu-core
  desktop-file-utils shared-mime-info systemd python3
  postgresql sqlite3 libsqlite3-dev libpq-dev
  mosquitto influxdb curl openssl dbus-daemon
)

list_only=false
if [ "${1:-}" = "--list" ]; then list_only=true; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [--list] program|tests..." >&2; exit 1; }
packages=()
for list in "$@"; do
  case "$list" in
    program) packages+=("${program_packages[@]}") ;;
    tests) packages+=("${test_packages[@]}") ;;
    *) echo "$0: no package list named $list (program, tests)" >&2; exit 1 ;;
  esac
done
if $list_only; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
