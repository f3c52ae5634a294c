#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-readme-commands.sh BUILD-DIR SOURCE-DIR POSTGRESQL-STATE: runs the commands README.md
# shows where they can run here, in a home folder of their own, and compares what they print
# with what README shows:
# - the usage blocks of orvane and orvane-archive against their --help;
# - every "$ orvane-archive ..." example (a README example this script does not know fails it),
#   downloads from a program folder whose libtolvex.so is the simulated library, linked as
#   README says;
# - the SQL examples with sqlite3, and with psql on the test PostgreSQL server (POSTGRESQL-STATE,
#   see scripts/postgresql-test-server.sh);
# - make_sample_history, which writes the bundled sample again.
# Output is compared after masking what changes from run to run: the seconds of a download, the
# stamps of downloaded pairs and the times of imports. Not run here: systemctl, journalctl,
# loginctl, sudo, apt-get, Grafana's queries and the window.
set -euo pipefail
build=$1
source_dir=$2
state=$3
readme=$source_dir/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The block of lines README shows after the line "    $ COMMAND", without their indent.
shown_after() {
  awk -v line="    \$ $1" '
    found && (/^$/ || /^    \$ /) { exit }
    found { print substr($0, 5) }
    $0 == line { found = 1 }' "$readme"
}
mask() {
  sed -E -e "s#^\.\.\./#$HOME/.local/share/Brinol/#" -e "s#/home/you#$HOME#g" \
    -e 's/seconds [0-9.]+/seconds S/' -e 's/Quarex_[0-9]{6}_[0-9]{2}h[0-9]{2}m[0-9]{2}/Quarex_STAMP/g' \
    -e 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} /TIME /'
}
checked=()
# Runs a "$" example of README in the home folder and compares its standard output.
example() {
  local command=$1
  grep -Fqx "    \$ $command" "$readme" || fail "README shows no example \$ $command"
  checked+=("$command")
  local out
  out=$(cd "$HOME" && bash -c "$command" 2> "$work/err") ||
    fail "\$ $command ended with $?: $(cat "$work/err")"
  diff <(shown_after "$command" | mask) <([ -z "$out" ] || mask <<< "$out") > "$work/diff" ||
    fail "\$ $command does not print what README shows:"$'\n'"$(cat "$work/diff")"
}

# Homes of their own; the archive and data folder are the defaults under them.
unset XDG_DATA_HOME XDG_CONFIG_HOME ORVANE_ARCHIVE
export ORVANE_ADAPTER_LOCK=$work/adapter.lock ORVANE_SIM_REPLY_MS=0
program=$work/program
mkdir -p "$program"
cp "$build/bin/orvane-archive" "$build/bin/libtolvex-sim.so" "$program/"
(cd "$program" && ln -sf libtolvex-sim.so libtolvex.so)
export PATH=$program:$PATH

# The usage blocks.
readme_block() { awk -v first="    $1" '$0 == first { found = 1 } found && /^$/ { exit } found { print substr($0, 5) }' "$readme"; }
# The usage lines that begin a --help, up to its first empty line.
usage_of() { "$@" --help | sed -n -E '/^$/q; s/^(usage: |       )//p'; }
diff <(readme_block "orvane-archive [--database URL] [--inverter NAME] import FILE...") \
  <(usage_of orvane-archive) > "$work/diff" ||
  fail "README's usage of orvane-archive is not its --help's:"$'\n'"$(cat "$work/diff")"
diff <(readme_block "orvane [-debug] [-nosample] [history-file]") \
  <(usage_of env -u DISPLAY "$build/bin/orvane") > "$work/diff" || fail "README's usage of orvane is not its --help's:"$'\n'"$(cat "$work/diff")"

# The archive's examples, on the bundled sample.
export HOME=$work/home
mkdir -p "$HOME/.local/share/Brinol"
cp "$source_dir"/samples/Quarex_140401_18h30m00.* "$HOME/.local/share/Brinol/"
sample_import="orvane-archive --inverter roof import ~/.local/share/Brinol/Quarex_140401_18h30m00.phd"
example "$sample_import"
example "orvane-archive status"
example "orvane-archive --inverter roof imports"
example "orvane-archive --inverter roof forget ~/.local/share/Brinol/Quarex_140401_18h30m00.phd"
(cd "$HOME" && bash -c "$sample_import" > /dev/null)
example "orvane-archive --inverter roof export samples --from 2014-04-01 > april.csv"
example "orvane-archive --inverter roof export energy --format tsv > energy.tsv"
[ "$(head -n 1 "$HOME/april.csv")" = $'time,temperature_C,string1_V,string1_A,string2_V,string2_A,grid_L1_V,grid_L1_A,grid_L2_V,grid_L2_A,grid_L3_V,grid_L3_A,power_W\r' ] ||
  fail "april.csv begins with $(head -n 1 "$HOME/april.csv" | od -c | head -n 2)"
[ "$(head -n 1 "$HOME/energy.tsv")" = $'date\tenergy_kWh\r' ] || fail "energy.tsv has no CR LF header"
[ "$(grep -c $'\r$' "$HOME/energy.tsv")" = "$(wc -l < "$HOME/energy.tsv")" ] ||
  fail "energy.tsv has lines without CR LF"
example "orvane-archive --inverter roof pair --to 2014-03-25 --out ~/pairs"
example 'orvane-archive --inverter roof health --at 2014-04-10; echo "exit $?"'

# The SQL examples: each runs and gives rows.
run_sql_examples() {
  local tool=$1 count=0 command rows
  while IFS= read -r -d '' command; do
    [ -n "$command" ] || continue
    rows=$(cd "$HOME" && bash -c "$command" 2>&1) || fail "$command: $rows"
    [ "$(wc -l <<< "$rows")" -ge 2 ] || fail "$command gives no rows: $rows"
    count=$((count + 1))
  done < <(awk -v tool="    $tool " '
      index($0, tool) == 1 { if (c != "") printf "%s%c", c, 0; c = substr($0, 5); next }
      c != "" && /^      / { c = c "\n" substr($0, 5); next }
      c != "" { printf "%s%c", c, 0; c = "" }
      END { if (c != "") printf "%s%c", c, 0 }' "$readme")
  [ "$count" -ge 3 ] || fail "only $count $tool examples found in README"
  echo "$tool examples: $count"
}
run_sql_examples sqlite3

socket=$(sed -n 's/^socket=//p' "$state" 2> /dev/null || true)
[ -n "$socket" ] || fail "no PostgreSQL test server (see $state)"
export PGHOST=$socket
createdb solar
createuser grafana
ORVANE_ARCHIVE="postgresql:///solar?host=$socket" orvane-archive --inverter roof import \
  "$HOME/.local/share/Brinol/Quarex_140401_18h30m00.phd" > /dev/null
run_sql_examples psql
grant="psql solar -c 'GRANT SELECT ON sample_values, energy_days TO grafana'"
grep -Fq "\`$grant\`" "$readme" || fail "README gives no grant to grafana"
(cd "$HOME" && bash -c "$grant" > /dev/null) || fail "$grant"
dropdb solar
dropuser grafana

# Downloads from the simulated inverter into an archive of their own: everything, then the
# records of a day later, as README shows them.
export HOME=$work/download-home
mkdir -p "$HOME"
example "orvane-archive --inverter roof download"
export ORVANE_SIM_WRITTEN_UNTIL=2014-04-02T18:10
example "orvane-archive --inverter roof download --new"

# Every "$" example of README is one of those above.
while IFS= read -r line; do
  command=${line#    \$ }
  printf '%s\n' "${checked[@]}" | grep -Fqx "$command" || fail "README's \$ $command is not checked here"
done < <(grep -E '^    \$ ' "$readme")

"$build/tools/make_sample_history" "$work/sample" > /dev/null
for file in "$source_dir"/samples/Quarex_140401_18h30m00.*; do
  cmp -s "$file" "$work/sample/$(basename "$file")" || fail "make_sample_history does not write $file again"
done
echo "README commands: ok (${#checked[@]} examples of orvane-archive)"
