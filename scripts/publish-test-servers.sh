#!/usr/bin/env bash
# publish-test-servers.sh start|stop STATE-FILE
#
# start: starts a throw-away InfluxDB 1.x (influxd) and an MQTT broker (mosquitto) for the
# publishing tests in a new temporary folder, each on a free loopback port of its own (never the
# standard 8086 and 1883), with their data and logs in that folder. The broker lets in only the
# user "orvane" with the password it writes to STATE-FILE, on a plain listener and on a TLS one
# whose certificate (for 127.0.0.1 and localhost) a CA made for the run signed. STATE-FILE gets
# "influxdb_port=", "mqtt_port=", "mqtts_port=", "mqtt_ca=", "mqtt_user=", "mqtt_password=" and
# what stop needs. Servers an earlier run left
# behind under the same STATE-FILE are stopped first.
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

folder=$(mktemp -d /tmp/orvane-publish.XXXXXX)
chmod 755 "$folder"
mkdir -p "$(dirname "$state")"
printf 'folder=%s\n' "$folder" > "$state"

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

start_influxdb() {
  local http_port=$1 rpc_port=$2
  cat > "$folder/influxdb.conf" << EOF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc_port"
[meta]
  dir = "$folder/influxdb/meta"
  logging-enabled = false
[data]
  dir = "$folder/influxdb/data"
  wal-dir = "$folder/influxdb/wal"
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
EOF
  influxd run -config "$folder/influxdb.conf" > "$folder/influxdb.log" 2>&1 &
  influxdb_pid=$!
  echo "pid=$influxdb_pid" >> "$state"
  wait_until "$influxdb_pid" curl -sf -o /dev/null "http://127.0.0.1:$http_port/ping"
}

mqtt_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
mosquitto_passwd -c -b "$folder/mosquitto.passwords" orvane "$mqtt_password" > /dev/null
chmod 600 "$folder/mosquitto.passwords"
# A CA of the run and the broker's certificate signed by it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=orvane test CA" \
  -keyout "$folder/ca.key" -out "$folder/ca.pem" > /dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
  -keyout "$folder/broker.key" -out "$folder/broker.csr" > /dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > "$folder/broker.ext"
openssl x509 -req -in "$folder/broker.csr" -CA "$folder/ca.pem" -CAkey "$folder/ca.key" \
  -CAcreateserial -days 2 -extfile "$folder/broker.ext" -out "$folder/broker.pem" > /dev/null 2>&1
chmod 600 "$folder/broker.key"
if [ "$(id -u)" -eq 0 ]; then
  chown mosquitto "$folder" "$folder/mosquitto.passwords" "$folder/broker.key"
  mosquitto_user="user mosquitto"
else
  mosquitto_user=""
fi

start_mosquitto() {
  local port=$1 tls_port=$2
  cat > "$folder/mosquitto.conf" << EOF
$mosquitto_user
listener $port 127.0.0.1
listener $tls_port 127.0.0.1
cafile $folder/ca.pem
certfile $folder/broker.pem
keyfile $folder/broker.key
allow_anonymous false
password_file $folder/mosquitto.passwords
persistence false
log_dest file $folder/mosquitto.log
EOF
  mosquitto -c "$folder/mosquitto.conf" > /dev/null 2>&1 &
  mosquitto_pid=$!
  echo "pid=$mosquitto_pid" >> "$state"
  wait_until "$mosquitto_pid" bash -c "ss -Hltn 'sport = :$tls_port' | grep -q ."
}

for _ in 1 2 3 4 5; do
  influxdb_port=$(free_port)
  start_influxdb "$influxdb_port" "$(free_port)" && break
  influxdb_port=""
done
for _ in 1 2 3 4 5; do
  mqtt_port=$(free_port)
  mqtts_port=$(free_port)
  start_mosquitto "$mqtt_port" "$mqtts_port" && break
  mqtt_port=""
done
if [ -z "$influxdb_port" ] || [ -z "$mqtt_port" ]; then
  cat "$folder/influxdb.log" "$folder/mosquitto.log" >&2 2> /dev/null || true
  stop_servers
  exit 1
fi
printf 'influxdb_port=%s\nmqtt_port=%s\nmqtts_port=%s\nmqtt_ca=%s\n' \
  "$influxdb_port" "$mqtt_port" "$mqtts_port" "$folder/ca.pem" >> "$state"
printf 'mqtt_user=orvane\nmqtt_password=%s\n' "$mqtt_password" >> "$state"
echo "InfluxDB test server on 127.0.0.1:$influxdb_port, MQTT broker on 127.0.0.1:$mqtt_port (TLS $mqtts_port)"
