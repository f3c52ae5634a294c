#!/usr/bin/env bash
# check-systemd-units.sh BUILD-DIR: installs the build into a temporary prefix and checks the
# installed download service and timer with systemd-analyze: valid units, and ExecStart naming the
# installed orvane-archive.
set -euo pipefail
build=$1
command -v systemd-analyze > /dev/null ||
  { echo "systemd-analyze is missing: run scripts/install-deps.sh" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
units=$prefix/lib/systemd/user
for unit in orvane-download.service orvane-download.timer; do
  [ -f "$units/$unit" ] || fail "$unit is not installed"
done
grep -Fqx "ExecStart=$prefix/lib/orvane/orvane-archive download" "$units/orvane-download.service" ||
  fail "ExecStart does not name the installed orvane-archive"

# A private runtime folder: the check needs no running user manager.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify \
  "$units/orvane-download.timer" "$units/orvane-download.service"
echo "systemd units: ok"
