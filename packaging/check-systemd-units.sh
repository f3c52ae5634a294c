#!/usr/bin/env bash
# check-systemd-units.sh BUILD-DIR: installs the build into a temporary prefix and checks the
# installed download service and timer and the watch service: ExecStart naming the installed orvane-archive, the daily
# time and the retry rules, and units that systemd-analyze verifies without a remark; and the
# tmpfiles.d entry, applied under a temporary root, making the adapter lock open to every user.
set -euo pipefail
build=$1
command -v systemd-analyze > /dev/null ||
  { echo "systemd-analyze is missing: run scripts/install-deps.sh tests" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
units=$prefix/lib/systemd/user
for unit in orvane-download.service orvane-download.timer orvane-watch.service; do
  [ -f "$units/$unit" ] || fail "$unit is not installed"
done
grep -Fqx "ExecStart=$prefix/lib/orvane/orvane-archive download --new" "$units/orvane-download.service" ||
  fail "ExecStart does not name the installed orvane-archive"

grep -Fqx "ExecStart=$prefix/lib/orvane/orvane-archive watch" "$units/orvane-watch.service" ||
  fail "the watch service's ExecStart does not name the installed orvane-archive"

has() { grep -Fqx "$2" "$units/$1" || fail "$1 lacks the line $2"; }
has orvane-download.timer "OnCalendar=*-*-* 12:30:00"
has orvane-download.timer "Persistent=true"
for line in "Restart=on-failure" "RestartPreventExitStatus=1 2 3 5" "RestartSec=30min" \
  "StartLimitIntervalSec=4h" "StartLimitBurst=7" "TimeoutStartSec=15min"; do
  has orvane-download.service "$line"
done

for line in "Restart=on-failure" "RestartPreventExitStatus=1 5" "WantedBy=default.target"; do
  has orvane-watch.service "$line"
done

# A private runtime folder: the check needs no running user manager. Any remark is a fault.
mkdir -m 700 "$work/runtime"
remarks=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify \
  "$units/orvane-download.timer" "$units/orvane-download.service" \
  "$units/orvane-watch.service" 2>&1) ||
  fail "systemd-analyze refuses the units: $remarks"
[ -z "$remarks" ] || fail "systemd-analyze remarks: $remarks"

tmpfiles=$prefix/lib/tmpfiles.d/orvane.conf
[ -f "$tmpfiles" ] || fail "the tmpfiles.d entry is not installed"
mkdir -p "$work/root/run/lock"
systemd-tmpfiles --root="$work/root" --create "$tmpfiles" ||
  fail "systemd-tmpfiles refuses $tmpfiles"
lock=$work/root/run/lock/orvane-adapter.lock
[ -f "$lock" ] && [ ! -L "$lock" ] || fail "the tmpfiles.d entry makes no adapter lock file"
[ "$(stat -c %a "$lock")" = 666 ] || fail "the adapter lock is not open to every user"

echo "systemd units: ok"
