#!/usr/bin/env bash
# What the stand-in server spends for the tests: the CPU of its server processes (the server's own
# and its ended sessions', read from the server's /proc entry) per new session and per piece of
# work a test sends, on a private cluster of this script's own, stopped and removed at its end.
# Prints the mean over ROUNDS runs of each of:
#   - a psql logon over TCP (password) with "select 1", and a "standin-db psql" call (the
#     administrator over the socket);
#   - the same logon reading a table's columns from ALL_TAB_COLUMNS (a load's first catalogue read,
#     on a new session);
#   - a KestrovaCmd load of two rows into a table, and an unload of them into a CSV file;
# then, for each "PROGRAM FILTER" line on standard input (a test program of BUILD_DIR/tests and a
# gtest filter naming one row), that row run alone against the cluster: its server sessions
# (counted in the server's log: over TCP and over the socket), the server's CPU and the test
# program's own CPU (with what it started).
#
#   bench/standin_server_cpu.sh BUILD_DIR [ROUNDS] [< rows]
set -euo pipefail

BUILD=$(cd "${1:?usage: bench/standin_server_cpu.sh BUILD_DIR [ROUNDS] [< rows]}" && pwd)
ROUNDS=${2:-10}
HERE=$(cd "$(dirname "$0")/.." && pwd)
STANDIN=$HERE/scripts/standin-db
# shellcheck source=bench/standin_tests_setup.sh
source "$HERE/bench/standin_tests_setup.sh" server-cpu
# As the tests' fixture sets it up.
"$STANDIN" psql "$WORK/db" -q -c "ALTER SYSTEM SET fsync = off" -c "ALTER SYSTEM SET log_connections = on" \
  -c "SELECT pg_reload_conf()" >/dev/null
LOG=$WORK/db/log/server.log

postmaster() { head -1 "$WORK/db/data/postmaster.pid"; }
# CPU milliseconds of the server: its own and that of every session it has reaped.
server_ms() { awk -v t="$(getconf CLK_TCK)" '{ print ($14 + $15 + $16 + $17) * 1000 / t }' "/proc/$(postmaster)/stat"; }
# The server's standing processes (checkpointer, writers, launchers): sessions ended when it is
# back to them.
BASE=$(pgrep -P "$(postmaster)" | wc -l)
settle() {
  local i
  for ((i = 0; i < 250; i++)); do
    (($(pgrep -P "$(postmaster)" | wc -l) <= BASE)) && return
    sleep 0.02
  done
}
measure() {
  local label=$1 i before after
  shift
  settle
  before=$(server_ms)
  for ((i = 0; i < ROUNDS; i++)); do "$@" >/dev/null 2>&1 || true; done
  settle
  after=$(server_ms)
  awk -v l="$label" -v b="$before" -v a="$after" -v n="$ROUNDS" \
    'BEGIN { printf "  %-62s %7.1f\n", l, (a - b) / n }'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, rounds: $ROUNDS"
printf '  %-62s %7s\n' "" "server CPU ms"
scott() { PGPASSWORD=tiger "$PSQL" -X -q -h 127.0.0.1 -p "$PORT" -U SCOTT -d ORCL "$@"; }
"$STANDIN" psql "$WORK/db" -q -c 'create table "SCOTT"."T" ("ID" numeric(10), "NAME" varchar(20))' \
  -c 'alter table "SCOTT"."T" owner to "SCOTT"'
measure "psql logon over TCP (password), select 1" scott -c 'select 1'
measure "standin-db psql -c 'select 1' (socket, the administrator)" "$STANDIN" psql "$WORK/db" -c 'select 1'
measure "psql logon, one ALL_TAB_COLUMNS read of a table" scott -c \
  'select "COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH", "CHAR_LENGTH", "CHAR_USED" from "ALL_TAB_COLUMNS" where "TABLE_NAME" = '"'T'"' and "OWNER" = '"'SCOTT'"' order by "COLUMN_ID"'

two_row_load "$WORK/load.ldr" 1
cat >"$WORK/unload.ldr" <<EOF
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Csv
SourceSchema=SCOTT
SourceTable=T
DestFile=$WORK/out.csv
Encoding=utf8
DestDelimiter=,
DestQuotedBy="
DestHeader=1
FileType=csv
EOF
cmd() {
  KESTROVA_ORACLE_PASSWORD=tiger "$BUILD/app/KestrovaCmd" session="$1" logfile="$WORK/run.log" \
    oracle_username=SCOTT oracle_database="127.0.0.1:$PORT:ORCL"
}
cmd "$WORK/load.ldr" >/dev/null 2>&1 || { echo "the load failed: $(cat "$WORK/run.log")" >&2; exit 1; }
measure "KestrovaCmd load of two rows (Replace)" cmd "$WORK/load.ldr"
measure "KestrovaCmd unload of two rows into a CSV file" cmd "$WORK/unload.ldr"

[[ -t 0 ]] && exit 0
echo "rows run alone (sessions over TCP / the socket, server CPU ms, the test's CPU ms):"
while read -r Program Filter; do
  [[ -n $Program ]] || continue
  settle
  before=$(server_ms)
  skip=$(wc -l <"$LOG")
  /usr/bin/time -o "$WORK/time" -f '%U %S' env KESTROVA_STANDIN_DB_ENV="$WORK/standin-db.env" \
    "$BUILD/tests/$Program" --gtest_filter="$Filter" >"$WORK/row.out" 2>&1 || true
  settle
  after=$(server_ms)
  # Sessions are the logons the server authorized (a cancel request reaches it as a connection
  # too); those over the socket are the administrator's.
  sessions=$(tail -n +"$((skip + 1))" "$LOG" | grep -c "connection authorized" || true)
  local_=$(tail -n +"$((skip + 1))" "$LOG" | grep "connection received" | grep -c "host=\[local\]" || true)
  tcp=$((sessions - local_))
  passed=$(grep -q '\[  PASSED  \] 1 test' "$WORK/row.out" && echo passed || echo "NOT PASSED")
  awk -v f="$Filter" -v t="$tcp" -v l="$local_" -v b="$before" -v a="$after" -v c="$(cat "$WORK/time")" -v p="$passed" \
    'BEGIN { split(c, u, " "); printf "  %2d / %d  %6.0f  %6.0f  %s %s\n", t, l, a - b, (u[1] + u[2]) * 1000, f, p }'
done
