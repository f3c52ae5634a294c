#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-installed-program.sh BUILD-DIR SOURCE-DIR: installs a build into a temporary prefix and
# runs orvane-archive through its link <prefix>/bin/orvane-archive on the bundled sample.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/lib/orvane/orvane-archive" ] || fail "orvane-archive is not in lib/orvane"
[ "$(readlink "$prefix/bin/orvane-archive")" = ../lib/orvane/orvane-archive ] ||
  fail "bin/orvane-archive is no relative link to lib/orvane/orvane-archive"
program=$prefix/bin/orvane-archive
"$program" --version | grep -Eqx 'orvane-archive [0-9]+\.[0-9]+\.[0-9]+ \(archive schema version [0-9]+\)' ||
  fail "--version"
output=$("$program" --database "sqlite:$prefix/archive.sqlite" import \
  "$source/samples/Quarex_140401_18h30m00.phd")
grep -q 'Quarex_140401_18h30m00.ped: 730 read, 730 new' <<< "$output" || fail "import: $output"
echo "installed orvane-archive: ok"
