#!/usr/bin/env bash
# Installs every Debian package that building, running and testing orvane needs.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 libqcustomplot-dev libhidapi-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev xvfb xauth xdotool x11-utils openbox fonts-dejavu-core
  desktop-file-utils shared-mime-info systemd
  libqt6sql6-sqlite libqt6sql6-psql postgresql libsqlite3-dev libpq-dev
  libmosquitto-dev libcurl4-openssl-dev mosquitto influxdb curl openssl
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
