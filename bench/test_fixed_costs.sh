#!/usr/bin/env bash
# What a test pays before it checks anything: ctest starts a program per test, most database tests
# start KestrovaCmd or psql a few times, each of which logs on, and each commit and each table made
# or dropped waits on the server. Prints, as the middle of ROUNDS runs, the CPU seconds (user +
# system of the command and what it starts) and the wall seconds of:
#   - a test program listing its tests (a database, a window and a unit program), and one typical
#     row of each kind run alone (a database row running KestrovaCmd, one in process, an offscreen
#     window row, a unit row);
#   - KestrovaCmd's own start (the launcher and the program proper, without a task) and its
#     dynamic loader's share;
#   - psql's start, and a psql logon (password over TCP) with one statement;
#   - a KestrovaCmd load of two rows into a table, with what the server sees of it: the statements
#     and round trips of its logon and of the rest, the server's own time for them;
#   - a table made, filled with a row and dropped, with the disk flushed at each commit and without
#     (fsync on and off: whether the disk's flushes weigh on the tests);
#   - the first and second DROP TABLE of a new connection (the stand-in's drop trigger, which
#     forgets the dropped columns' notes, runs cold in each new connection).
# The stand-in is a private cluster of this script's own, stopped and removed at its end.
#
#   bench/test_fixed_costs.sh BUILD_DIR [ROUNDS]
set -euo pipefail

BUILD=$(cd "${1:?usage: bench/test_fixed_costs.sh BUILD_DIR [ROUNDS]}" && pwd)
ROUNDS=${2:-5}
HERE=$(cd "$(dirname "$0")/.." && pwd)
STANDIN=$HERE/scripts/standin-db
# shellcheck source=bench/standin_tests_setup.sh
source "$HERE/bench/standin_tests_setup.sh" fixed-costs

# "CPU WALL" of one run of the command (output thrown away).
one() {
  local start end cpu
  start=$(date +%s.%N)
  /usr/bin/time -o "$WORK/time" -f '%U %S' "$@" >/dev/null 2>&1 || true
  cpu=$(tail -1 "$WORK/time")
  end=$(date +%s.%N)
  awk -v c="$cpu" -v s="$start" -v e="$end" 'BEGIN { split(c, p, " "); printf "%.3f %.3f\n", p[1] + p[2], e - s }'
}

# Prints "LABEL  CPU  WALL" as the middle of ROUNDS runs (by CPU).
measure() {
  local label=$1
  shift
  local i
  for ((i = 0; i < ROUNDS; i++)); do one "$@"; done | sort -n | sed -n "$(((ROUNDS + 1) / 2))p" |
    awk -v l="$label" '{ printf "  %-58s %7.3f %7.3f\n", l, $1, $2 }'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, rounds: $ROUNDS"
printf '  %-58s %7s %7s\n' "" "CPU s" "wall s"

export KESTROVA_STANDIN_DB_ENV=$ENV_FILE
admin() { "$STANDIN" psql "$WORK/db" -q -X -tA "$@"; }

echo "test programs (ctest starts one per test):"
for Program in test_app_db test_ui_gui test_platform_unit; do
  [[ -x $BUILD/tests/$Program ]] &&
    measure "$Program --gtest_list_tests" "$BUILD/tests/$Program" --gtest_list_tests
done
echo "one typical row, run alone by its program:"
row() {
  local label=$1 program=$2 filter=$3
  [[ -x $BUILD/tests/$program ]] || return 0
  QT_QPA_PLATFORM=offscreen measure "$label" "$BUILD/tests/$program" --gtest_filter="$filter"
}
row "database, runs KestrovaCmd (KestrovaCmdDbTest)" test_app_db \
  'KestrovaCmdDbTest.LoadsAndUnloadsWithLogonArguments'
row "database, in process (OracleStatementsTest)" test_db_db \
  'OracleStatementsTest.DeclaredTypesAndDefaultsReadBackAsWritten'
row "window, offscreen (TableDialogStatementsTest)" test_ui_gui \
  'TableDialogStatementsTest.CreateTableBuildsTheKeysDefaultsAndIndexesAsSet'
row "unit (TextBasics)" test_platform_unit 'TextBasics.OnlyAsciiLettersChangeCase'

echo "KestrovaCmd's own start (no task: its usage):"
measure "KestrovaCmd (static launcher + KestrovaCmdMain)" "$BUILD/app/KestrovaCmd"
measure "KestrovaCmdMain alone" "$BUILD/app/KestrovaCmdMain"
measure "a static program's start (the launcher's share: /bin/true)" /bin/true
{ LD_DEBUG=statistics "$BUILD/app/KestrovaCmdMain" 2>&1 >/dev/null || true; } |
  sed -n 's/.*total startup time in dynamic loader: \([0-9]*\) cycles.*/  dynamic loader: \1 cycles/p' |
  head -1
echo "  libraries loaded: $(ldd "$BUILD/app/KestrovaCmdMain" | grep -c '=>')"

echo "psql:"
measure "psql --version (its start)" "$PSQL" --version
measure "psql logon over TCP (SCRAM) and select 1" env PGPASSWORD=tiger "$PSQL" -X -q -h 127.0.0.1 \
  -p "$PORT" -U SCOTT -d ORCL -c 'select 1'

echo "a KestrovaCmd load of two rows:"
admin -d ORCL -c 'create table "SCOTT"."T" ("ID" numeric(10), "NAME" varchar(20)); alter table "SCOTT"."T" owner to "SCOTT"'
two_row_load "$WORK/load.ldr" 0
LOAD=(env KESTROVA_ORACLE_PASSWORD=tiger "$BUILD/app/KestrovaCmd" session="$WORK/load.ldr"
  logfile="$WORK/load.log" oracle_username=SCOTT oracle_database=127.0.0.1:$PORT:ORCL)
measure "KestrovaCmd session=load.ldr (logon, describe, 2 rows)" "${LOAD[@]}"
grep -q "Total Convert Records: 2" "$WORK/load.log" || { echo "the load failed: $WORK/load.log" >&2; exit 1; }
admin -d ORCL -c "alter system set log_min_duration_statement = 0" -c "alter system set log_connections = on" \
  -c "select pg_reload_conf()" >/dev/null
LOG=$WORK/db/log/server.log
SKIP=$(wc -l <"$LOG")
"${LOAD[@]}" >/dev/null 2>&1
sleep 1
tail -n +"$((SKIP + 1))" "$LOG" >"$WORK/load.server.log"
python3 - "$WORK/load.server.log" <<'PY'
import re, sys
# One round trip per simple statement, and per extended-protocol execute (its parse and bind
# travel with it).
lines = open(sys.argv[1], errors="replace").read().splitlines()
stamp = re.compile(r"^(\S+ \S+) UTC \[\d+\] LOG:  (.*)")
phase, seen = "logon", {"logon": [0, 0, 0.0], "the rest": [0, 0, 0.0]}
t_received = t_authorized = None
catalogue = 0
for line in lines:
    m = stamp.match(line)
    if not m:
        continue
    text = m.group(2)
    if text.startswith("connection received"):
        t_received = m.group(1)
    if text.startswith("connection authorized"):
        t_authorized = m.group(1)
    d = re.match(r"duration: ([\d.]+) ms  (parse|bind|execute|statement)[^:]*: (.*)", text)
    if not d:
        continue
    ms, kind, sql = float(d.group(1)), d.group(2), d.group(3)
    row = seen[phase]
    row[2] += ms
    if kind in ("execute", "statement"):
        row[0] += 1
        row[1] += 1
        if re.search(r"ALL_TAB_COLUMNS|ALL_OBJECTS|ALL_TABLES|pg_catalog\.", sql):
            catalogue += 1
    # The logon ends with the current schema's reading (in the round trip that sets the path).
    if phase == "logon" and re.search(r"CURRENT_SCHEMA|current_schema\(\)", sql) and kind == "execute":
        phase = "the rest"
for name, (statements, trips, ms) in seen.items():
    print(f"  server, {name}: {statements} statements, {ms:.1f} ms of server time")
print(f"  server, catalogue reads (dictionary views, pg_catalog): {catalogue}")
if t_received and t_authorized:
    from datetime import datetime
    f = "%Y-%m-%d %H:%M:%S.%f"
    print(f"  server, connection received to authorized (fork, SCRAM): "
          f"{(datetime.strptime(t_authorized, f) - datetime.strptime(t_received, f)).total_seconds() * 1000:.1f} ms")
PY

echo "a table made, filled with a row and dropped (server time, ms a statement):"
ddl() {
  local i
  for ((i = 0; i < 20; i++)); do
    echo "create table t_$i (a numeric(10), b varchar(20)); insert into t_$i values (1, 'x'); drop table t_$i;"
  done | PGPASSWORD=tiger "$PSQL" -X -q -h 127.0.0.1 -p "$PORT" -U SCOTT -d ORCL
}
for Fsync in on off; do
  admin -d ORCL -c "alter system set fsync = $Fsync" -c "select pg_reload_conf()" >/dev/null
  SKIP=$(wc -l <"$LOG")
  ddl
  sleep 0.5
  tail -n +"$((SKIP + 1))" "$LOG" | grep -o 'duration: [0-9.]* ms  statement: [a-z]*' |
    awk -v f="$Fsync" '{ s[$5] += $2; c[$5]++ } END { printf "  fsync %-3s create %6.2f  insert %6.2f  drop %6.2f\n", f, s["create"] / c["create"], s["insert"] / c["insert"], s["drop"] / c["drop"] }'
done
admin -d ORCL -c "alter system set fsync = on" -c "select pg_reload_conf()" >/dev/null

echo "the first and the second DROP TABLE of a new connection (ms, psql's own timing):"
for ((i = 0; i < ROUNDS; i++)); do
  PGPASSWORD=tiger "$PSQL" -X -q -h 127.0.0.1 -p "$PORT" -U SCOTT -d ORCL -c 'create table d1 (a int)' \
    -c 'create table d2 (a int)' -c '\timing on' -c 'select 1' -c 'drop table d1' -c 'drop table d2' |
    sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | tr '\n' ' ' | awk '{ printf "  select 1 %6.1f  first drop %6.1f  second drop %6.1f\n", $1, $2, $3 }'
done
