#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# postgresql-test-server.sh start|stop STATE-FILE
#
# start: makes a throw-away PostgreSQL server for the archive tests in a new temporary folder,
# reachable only through a Unix socket in that folder (no TCP), with trust authentication for
# local connections, and a superuser named like the account that runs this script; writes
# "socket=FOLDER" and what stop needs to STATE-FILE. A server an earlier run left behind under
# the same STATE-FILE is stopped first.
# stop: stops the server STATE-FILE names and removes its folder and STATE-FILE; nothing to do
# when STATE-FILE does not exist.
#
# initdb and pg_ctl come from /usr/lib/postgresql/<version>/bin (the newest version), where
# Debian's server package puts them; they are not on PATH. Run as root (as CI runs), the server
# runs as the unprivileged account postgres (else nobody) through runuser.
set -euo pipefail
action=${1:-}
state=${2:-}
[ -n "$state" ] && { [ "$action" = start ] || [ "$action" = stop ]; } ||
  { echo "usage: $0 start|stop STATE-FILE" >&2; exit 1; }

# Runs a command as the server's account.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$account" -- "$@"; else "$@"; fi
}

stop_server() {
  [ -f "$state" ] || return 0
  local folder bin
  folder=$(sed -n 's/^socket=//p' "$state")
  bin=$(sed -n 's/^bin=//p' "$state")
  account=$(sed -n 's/^account=//p' "$state")
  if [ -n "$folder" ] && [ -f "$folder/data/postmaster.pid" ]; then
    if ! as_server "$bin/pg_ctl" -D "$folder/data" -m fast -w -t 30 stop > /dev/null; then
      # A server that does not stop in time is ended: it holds nothing worth keeping.
      kill -KILL "$(head -n 1 "$folder/data/postmaster.pid")" 2> /dev/null || true
    fi
  fi
  case "$folder" in /tmp/orvane-postgresql.*) rm -rf "$folder" ;; esac
  rm -f "$state"
}

if [ "$action" = stop ]; then
  stop_server
  exit 0
fi

stop_server
bin=$(ls -d /usr/lib/postgresql/*/bin 2> /dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "no PostgreSQL server in /usr/lib/postgresql/*/bin: run scripts/install-deps.sh tests" >&2
  exit 1
fi
account=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  account=nobody
  id postgres > /dev/null 2>&1 && account=postgres
fi
superuser=$(id -un)
folder=$(mktemp -d /tmp/orvane-postgresql.XXXXXX)
[ "$(id -u)" -eq 0 ] && chown "$account" "$folder"
mkdir -p "$(dirname "$state")"
printf 'socket=%s\nbin=%s\naccount=%s\n' "$folder" "$bin" "$account" > "$state"

# The folder itself is the working directory, so the server's account never needs to read the
# caller's one.
cd "$folder"
if ! as_server "$bin/initdb" -D "$folder/data" -U "$superuser" --auth=trust --no-locale \
    -E UTF8 > "$folder/initdb.log" 2>&1; then
  cat "$folder/initdb.log" >&2
  stop_server
  exit 1
fi
if ! as_server "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$folder'" start \
    > /dev/null; then
  cat "$folder/server.log" >&2
  stop_server
  exit 1
fi
echo "PostgreSQL test server on $folder"
