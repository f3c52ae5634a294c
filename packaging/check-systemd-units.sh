#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-systemd-units.sh BUILD-DIR: installs the build into a temporary prefix and checks the
# installed download service and timer and the watch service: ExecStart naming the installed
# orvane-archive, the hourly times, no retries of the download service's own, and units that
# systemd-analyze verifies without a remark; and the tmpfiles.d entry, applied under a temporary
# root, making the adapter lock open to every user.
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
grep -Fqx "ExecStart=$prefix/lib/orvane/orvane-archive download --new --if-due" \
  "$units/orvane-download.service" || fail "ExecStart does not name the installed orvane-archive"

grep -Fqx "ExecStart=$prefix/lib/orvane/orvane-archive watch" "$units/orvane-watch.service" ||
  fail "the watch service's ExecStart does not name the installed orvane-archive"

has() { grep -Fqx "$2" "$units/$1" || fail "$1 lacks the line $2"; }
lacks() { ! grep -Eq "$2" "$units/$1" || fail "$1 holds $2"; }
has orvane-download.timer "OnBootSec=5min"
# A missed run made up for at wake-up comes at night, when the inverter sleeps.
lacks orvane-download.timer "^Persistent="
has orvane-download.service "TimeoutStartSec=15min"
# The hourly timer is the retry: no restarts, and no start limit to lock the unit out.
lacks orvane-download.service "^(Restart|RestartSec|RestartPreventExitStatus|StartLimit[A-Za-z]*)="

# The timer's calendar fires at :30 of every hour from 09 to 18 and at no other time.
calendar=$(sed -n 's/^OnCalendar=//p' "$units/orvane-download.timer")
hours=$(TZ=UTC systemd-analyze calendar --iterations=11 "$calendar" |
  grep -E 'elapse|Iter' | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}' | sort -u | tr '\n' ' ')
[ "$hours" = "09:30:00 10:30:00 11:30:00 12:30:00 13:30:00 14:30:00 15:30:00 16:30:00 17:30:00 18:30:00 " ] ||
  fail "the timer fires at $hours"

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
