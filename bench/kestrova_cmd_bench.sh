#!/usr/bin/env bash
# Timed command-line runs on one stand-in server, side by side: a CSV file of N rows (number, text,
# decimal, date, timestamp, text; the date as yyyy-mm-dd and the timestamp as yyyy-mm-dd
# hh24:mi:ss, both given in the task) loaded by psql's \copy and by KestrovaCmd (File To Table,
# batch_operate), and the loaded table unloaded by psql's \copy (select ...) to and by KestrovaCmd
# (Table To File). Prints wall seconds, the ratios to psql and KestrovaCmd's peak memory
# (/usr/bin/time -v). With a second build folder it also runs the in-process writer benchmark
# (bench_db_writer_load: batch_operate and one_by_one beside \copy) on the same server.
#
#   bench/kestrova_cmd_bench.sh BUILD_DIR [ROWS]      (ROWS: 1000000 by default)
#
# Environment:
#   KESTROVA_BENCH_UNLOAD_ONLY=1  the table is filled by psql's \copy; only the unloads run
#   KESTROVA_BENCH_BASE=DIR       a second build whose KestrovaCmd unloads the same table in turn
#                                 with BUILD_DIR's (the two files are compared with cmp)
#   KESTROVA_BENCH_ROUNDS=N       unload rounds, the best of them printed (1 by default)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: kestrova_cmd_bench.sh BUILD_DIR [ROWS]}
BUILD=$(cd "$BUILD" && pwd)
ROWS=${2:-1000000}
PROGRAM=$BUILD/app/KestrovaCmd
UNLOAD_ONLY=${KESTROVA_BENCH_UNLOAD_ONLY:-0}
ROUNDS=${KESTROVA_BENCH_ROUNDS:-1}
BASE_PROGRAM=
if [[ -n ${KESTROVA_BENCH_BASE:-} ]]; then
  BASE_PROGRAM=$(cd "$KESTROVA_BENCH_BASE" && pwd)/app/KestrovaCmd
  [[ -x $BASE_PROGRAM ]] || { echo "no $BASE_PROGRAM" >&2; exit 1; }
fi
STANDIN=$ROOT/scripts/standin-db
[[ -x $PROGRAM ]] || { echo "no $PROGRAM" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kestrova-cmd-bench.XXXXXX)
chmod 755 "$WORK"
DB=$WORK/db
cleanup() {
  "$STANDIN" stop "$DB" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

"$STANDIN" init "$DB"
"$STANDIN" start "$DB"
PORT=$(<"$DB/port")
PASSWORD=bench$$
"$STANDIN" create-user "$DB" BENCH "$PASSWORD"
export PGPASSWORD=$PASSWORD KESTROVA_ORACLE_PASSWORD=$PASSWORD XDG_DATA_HOME=$WORK/data
PSQL=(psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PORT" -U BENCH -d ORCL)
LOGON=(oracle_username=BENCH "oracle_database=127.0.0.1:$PORT:ORCL")

python3 - "$WORK/load.csv" "$ROWS" <<'EOF'
import sys
rows = int(sys.argv[2])
with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as out:
    out.write("ID,NAME,AMOUNT,BORN,CREATED,NOTE\n")
    for i in range(1, rows + 1):
        born = "%04d-%02d-%02d" % (1950 + i % 60, 1 + i % 12, 1 + i % 28)
        created = "%04d-%02d-%02d %02d:%02d:%02d" % (2000 + i % 25, 1 + i % 12, 1 + i % 28,
                                                     i % 24, i % 60, (i * 7) % 60)
        out.write("%d,customer %d,%d.%02d,%s,%s,Grüße aus Zürich #%d\n"
                  % (i, i, i % 100000, i % 100, born, created, i))
EOF

create_table() {
  "$PROGRAM" "${LOGON[@]}" "sql=$WORK/create_$1.sql" "logfile=$WORK/create.log" >/dev/null
}
for table in COPY_IN KESTROVA_IN; do
  cat >"$WORK/create_$table.sql" <<EOF
CREATE TABLE $table (ID NUMBER(10), NAME VARCHAR2(40), AMOUNT NUMBER(12,2), BORN DATE, CREATED TIMESTAMP, NOTE NVARCHAR2(60));
EOF
  create_table $table
done

cat >"$WORK/load.ldr" <<EOF
[Load]
ConvertType=CsvToTable
SourceType=Csv
DestType=Table
SourceStoreType=File
SourceFile=$WORK/load.csv
SourceEncodingName=utf8
SourceDelimiter=,
SourceQuotedBy="
SourceHeader=1
DestSchema=BENCH
DestTable=KESTROVA_IN
LoadType=0
SaveTo=Database Table
DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|AMOUNT#NUMBER(12,2)##|BORN#DATE#yyyy-mm-dd#|CREATED#TIMESTAMP#yyyy-mm-dd hh24:mi:ss#|NOTE#NVARCHAR2(60)##
ErrorsToAllow=0
EOF

# The unload session of one program, writing DIR/<name>_out.csv.
write_unload() {
  cat >"$WORK/unload_$1.uld" <<EOF
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Csv
SourceSchema=BENCH
SourceTable=KESTROVA_IN
DestFile=$WORK/$1_out.csv
Encoding=utf8
DestDelimiter=,
DestQuotedBy="
DestHeader=1
DestReplaceCRLF=0
FileType=csv
EOF
}
write_unload kestrova
[[ -n $BASE_PROGRAM ]] && write_unload base

now() { date +%s.%N; }
# Runs a command under /usr/bin/time -v; sets SECONDS_TAKEN and PEAK_KB.
timed() {
  local stats=$WORK/time.txt start end
  start=$(now)
  /usr/bin/time -v -o "$stats" "$@" >/dev/null
  end=$(now)
  SECONDS_TAKEN=$(python3 -c "print(f'{$end - $start:.3f}')")
  PEAK_KB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stats")
}
# The smaller of two second counts (the first may be empty).
best() { python3 -c "import sys; print(min(float(a) for a in sys.argv[1:] if a))" "$@"; }
ratio() { python3 -c "print(f'{$1 / $2:.3f}')"; }

echo "$ROWS rows x 6 columns (number, text, decimal, date, timestamp, text)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ $UNLOAD_ONLY == 1 ]]; then
  timed "${PSQL[@]}" -c "\\copy \"BENCH\".\"KESTROVA_IN\" from '$WORK/load.csv' with (format csv, header)"
else
  timed "${PSQL[@]}" -c "\\copy \"BENCH\".\"COPY_IN\" from '$WORK/load.csv' with (format csv, header)"
  COPY_LOAD=$SECONDS_TAKEN
  timed "$PROGRAM" "${LOGON[@]}" "session=$WORK/load.ldr" "logfile=$WORK/load.log"
  CMD_LOAD=$SECONDS_TAKEN
  CMD_LOAD_KB=$PEAK_KB
  LOADED=$("${PSQL[@]}" -At -c 'select count(*) from "BENCH"."KESTROVA_IN"')
  SAME=$("${PSQL[@]}" -At -c 'select count(*) from (select * from "BENCH"."COPY_IN" except select * from "BENCH"."KESTROVA_IN") d')
  printf '%-44s %8s s\n' "load: psql \\copy" "$COPY_LOAD"
  printf '%-44s %8s s  %s x \\copy  peak %s MB  (%s rows, %s rows differ from \\copy)\n' \
    "load: KestrovaCmd File To Table (batch)" "$CMD_LOAD" "$(ratio "$COPY_LOAD" "$CMD_LOAD")" \
    "$((CMD_LOAD_KB / 1024))" "$LOADED" "$SAME"
fi

# Rounds alternate psql, this build and the base build, so that load changes hit all alike.
COPY_UNLOAD= CMD_UNLOAD= CMD_UNLOAD_KB=0 BASE_UNLOAD= BASE_UNLOAD_KB=0
for ((round = 1; round <= ROUNDS; round++)); do
  timed "${PSQL[@]}" -c "\\copy (select * from \"BENCH\".\"KESTROVA_IN\") to '$WORK/copy_out.csv' with (format csv, header)"
  COPY_UNLOAD=$(best "$COPY_UNLOAD" "$SECONDS_TAKEN")
  timed "$PROGRAM" "${LOGON[@]}" "session=$WORK/unload_kestrova.uld" "logfile=$WORK/unload.log"
  CMD_UNLOAD=$(best "$CMD_UNLOAD" "$SECONDS_TAKEN")
  ((PEAK_KB > CMD_UNLOAD_KB)) && CMD_UNLOAD_KB=$PEAK_KB
  if [[ -n $BASE_PROGRAM ]]; then
    timed "$BASE_PROGRAM" "${LOGON[@]}" "session=$WORK/unload_base.uld" "logfile=$WORK/unload_base.log"
    BASE_UNLOAD=$(best "$BASE_UNLOAD" "$SECONDS_TAKEN")
    ((PEAK_KB > BASE_UNLOAD_KB)) && BASE_UNLOAD_KB=$PEAK_KB
  fi
done
UNLOADED=$(($(wc -l <"$WORK/kestrova_out.csv") - 1))

((ROUNDS > 1)) && echo "unloads: best of $ROUNDS rounds"
printf '%-44s %8s s\n' "unload: psql \\copy (select ...) to" "$COPY_UNLOAD"
printf '%-44s %8s s  %s x \\copy  peak %s MB  (%s rows)\n' \
  "unload: KestrovaCmd Table To File" "$CMD_UNLOAD" "$(ratio "$COPY_UNLOAD" "$CMD_UNLOAD")" \
  "$((CMD_UNLOAD_KB / 1024))" "$UNLOADED"
if [[ -n $BASE_PROGRAM ]]; then
  printf '%-44s %8s s  %s x \\copy  peak %s MB  (%s)\n' \
    "unload: base KestrovaCmd Table To File" "$BASE_UNLOAD" "$(ratio "$COPY_UNLOAD" "$BASE_UNLOAD")" \
    "$((BASE_UNLOAD_KB / 1024))" \
    "$(cmp -s "$WORK/kestrova_out.csv" "$WORK/base_out.csv" && echo "same file" || echo "FILES DIFFER")"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

if [[ $UNLOAD_ONLY != 1 && -x $BUILD/bench/bench_db_writer_load ]]; then
  printf 'KESTROVA_DB_HOST=127.0.0.1\nKESTROVA_DB_PORT=%s\nKESTROVA_DB_SID=ORCL\nKESTROVA_DB_USER=BENCH\nKESTROVA_DB_PASSWORD=%s\n' \
    "$PORT" "$PASSWORD" >"$WORK/env"
  KESTROVA_STANDIN_DB_ENV=$WORK/env "$BUILD/bench/bench_db_writer_load" "--rows=$ROWS"
fi
