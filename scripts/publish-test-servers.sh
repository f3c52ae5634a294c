#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# publish-test-servers.sh start|stop STATE-FILE
#
# start: starts throw-away servers for the publishing tests in a new temporary folder, each on
# free loopback ports of its own (never the standard 8086 and 1883), with their data and logs in
# that folder: an InfluxDB 1.x (influxd) over HTTP, another over HTTPS, and an MQTT broker
# (mosquitto) with a plain and a TLS listener that lets in only the user "orvane" with the
# password it writes to STATE-FILE. The TLS certificate (for 127.0.0.1 and localhost) is signed by
# a CA made for the run. STATE-FILE gets "influxdb_port=", "influxdbs_port=", "mqtt_port=",
# "mqtts_port=", "ca=", "mqtt_user=", "mqtt_password=" and what stop needs. Servers an earlier
# run left behind under the same STATE-FILE are stopped first.
# stop: stops the servers STATE-FILE names and removes their folder and STATE-FILE; nothing to do
# when STATE-FILE does not exist.
#
# Run as root (as CI runs), mosquitto drops to its own account "mosquitto", which Debian's package
# makes; the folder is then handed to it.
set -euo pipefail
action=${1:-}
state=${2:-}
[ -n "$state" ] && { [ "$action" = start ] || [ "$action" = stop ]; } ||
  { echo "usage: $0 start|stop STATE-FILE" >&2; exit 1; }

stop_servers() {
  [ -f "$state" ] || return 0
  local folder pid
  folder=$(sed -n 's/^folder=//p' "$state")
  for pid in $(sed -n 's/^pid=//p' "$state"); do
    kill -TERM "$pid" 2> /dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
  done
  case "$folder" in /tmp/orvane-publish.*) rm -rf "$folder" ;; esac
  rm -f "$state"
}

if [ "$action" = stop ]; then
  stop_servers
  exit 0
fi
stop_servers

for program in influxd mosquitto mosquitto_passwd curl openssl; do
  command -v "$program" > /dev/null || [ -x "/usr/sbin/$program" ] ||
    { echo "no $program: run scripts/install-deps.sh" >&2; exit 1; }
done
PATH=$PATH:/usr/sbin

# A loopback port nothing listens on now; a server that still loses the race is started again.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    ss -Hltn "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}

# Waits until check succeeds while the process lives; false when it died or took 30 s.
wait_until() {
  local pid=$1
  shift
  for _ in $(seq 300); do
    "$@" && return 0
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

folder=$(mktemp -d /tmp/orvane-publish.XXXXXX)
chmod 755 "$folder"
mkdir -p "$(dirname "$state")"
printf 'folder=%s\n' "$folder" > "$state"

# A CA of the run and the servers' certificate signed by it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=orvane test CA" \
  -keyout "$folder/ca.key" -out "$folder/ca.pem" > /dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
  -keyout "$folder/server.key" -out "$folder/server.csr" > /dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > "$folder/server.ext"
openssl x509 -req -in "$folder/server.csr" -CA "$folder/ca.pem" -CAkey "$folder/ca.key" \
  -CAcreateserial -days 2 -extfile "$folder/server.ext" -out "$folder/server.pem" > /dev/null 2>&1
chmod 600 "$folder/server.key"

# start_influxdb NAME HTTP-PORT RPC-PORT http|https
start_influxdb() {
  local name=$1 http_port=$2 rpc_port=$3 scheme=$4 https=false
  [ "$scheme" = https ] && https=true
  cat > "$folder/$name.conf" << CONFIG
reporting-disabled = true
bind-address = "127.0.0.1:$rpc_port"
[meta]
  dir = "$folder/$name/meta"
  logging-enabled = false
[data]
  dir = "$folder/$name/data"
  wal-dir = "$folder/$name/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
[subscriber]
  enabled = false
[http]
  bind-address = "127.0.0.1:$http_port"
  log-enabled = false
  pprof-enabled = false
  https-enabled = $https
  https-certificate = "$folder/server.pem"
  https-private-key = "$folder/server.key"
CONFIG
  influxd run -config "$folder/$name.conf" > "$folder/$name.log" 2>&1 &
  local pid=$!
  echo "pid=$pid" >> "$state"
  wait_until "$pid" curl -sf --cacert "$folder/ca.pem" -o /dev/null \
    "$scheme://127.0.0.1:$http_port/ping"
}

mqtt_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
mosquitto_passwd -c -b "$folder/mosquitto.passwords" orvane "$mqtt_password" > /dev/null
chmod 600 "$folder/mosquitto.passwords"
mosquitto_user=""
if [ "$(id -u)" -eq 0 ]; then
  chown mosquitto "$folder" "$folder/mosquitto.passwords" "$folder/server.key"
  mosquitto_user="user mosquitto"
fi

start_mosquitto() {
  local port=$1 tls_port=$2
  cat > "$folder/mosquitto.conf" << CONFIG
$mosquitto_user
listener $port 127.0.0.1
listener $tls_port 127.0.0.1
cafile $folder/ca.pem
certfile $folder/server.pem
keyfile $folder/server.key
allow_anonymous false
password_file $folder/mosquitto.passwords
persistence false
log_dest file $folder/mosquitto.log
CONFIG
  mosquitto -c "$folder/mosquitto.conf" > /dev/null 2>&1 &
  local pid=$!
  echo "pid=$pid" >> "$state"
  wait_until "$pid" bash -c "ss -Hltn 'sport = :$tls_port' | grep -q ."
}

for _ in 1 2 3 4 5; do
  influxdb_port=$(free_port)
  start_influxdb influxdb "$influxdb_port" "$(free_port)" http && break
  influxdb_port=""
done
for _ in 1 2 3 4 5; do
  influxdbs_port=$(free_port)
  start_influxdb influxdbs "$influxdbs_port" "$(free_port)" https && break
  influxdbs_port=""
done
for _ in 1 2 3 4 5; do
  mqtt_port=$(free_port)
  mqtts_port=$(free_port)
  start_mosquitto "$mqtt_port" "$mqtts_port" && break
  mqtt_port=""
done
if [ -z "$influxdb_port" ] || [ -z "$influxdbs_port" ] || [ -z "$mqtt_port" ]; then
  cat "$folder"/*.log >&2 2> /dev/null || true
  stop_servers
  exit 1
fi
printf 'influxdb_port=%s\ninfluxdbs_port=%s\nmqtt_port=%s\nmqtts_port=%s\nca=%s\n' \
  "$influxdb_port" "$influxdbs_port" "$mqtt_port" "$mqtts_port" "$folder/ca.pem" >> "$state"
printf 'mqtt_user=orvane\nmqtt_password=%s\n' "$mqtt_password" >> "$state"
echo "InfluxDB test servers on 127.0.0.1:$influxdb_port (HTTPS $influxdbs_port)," \
  "MQTT broker on 127.0.0.1:$mqtt_port (TLS $mqtts_port)"
