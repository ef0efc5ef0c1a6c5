#!/usr/bin/env bash
# Reading a session file of many sections, as the command line runs it: a File To Table load of a
# 3-row CSV file whose session holds N sections beside its task ("[ExtraI]" with one key each),
# timed with its peak memory (/usr/bin/time -v) for each N. The time should grow with the file's
# size, not with its square; the rows loaded are checked against the file.
#
#   bench/session_read_bench.sh BUILD_DIR [N...]      (N: 20000 40000 100000 by default)
#
# Environment:
#   KESTROVA_BENCH_ROUNDS=N      rounds (3 by default); the median is printed
#   KESTROVA_BENCH_KEEP=1        the work folder (sessions, logs) is kept
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: session_read_bench.sh BUILD_DIR [N...]}
BUILD=$(cd "$BUILD" && pwd)
shift
SIZES=("$@")
[[ ${#SIZES[@]} -gt 0 ]] || SIZES=(20000 40000 100000)
PROGRAM=$BUILD/app/KestrovaCmd
ROUNDS=${KESTROVA_BENCH_ROUNDS:-3}
[[ -x $PROGRAM ]] || { echo "no $PROGRAM" >&2; exit 1; }
STANDIN=$ROOT/scripts/standin-db

source "$ROOT/bench/standin_bench_setup.sh" session

printf 'ID,NAME\n1,one\n2,two\n3,three\n' >"$WORK/in.csv"
printf 'CREATE TABLE T (ID NUMBER(10), NAME VARCHAR2(20));\n' >"$WORK/create.sql"
"$PROGRAM" "${LOGON[@]}" "sql=$WORK/create.sql" "logfile=$WORK/create.log" >/dev/null

# The session of N extra sections.
write_session() {
  python3 - "$WORK/in.csv" "$1" "$2" <<'EOF'
import sys
source, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w") as out:
    out.write("[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
              "SourceStoreType=File\nSourceFile=%s\nSourceEncodingName=utf8\n"
              "SourceDelimiter=,\nSourceHeader=1\nDestSchema=BENCH\nDestTable=T\n"
              "LoadType=1\nSaveTo=Database Table\n"
              "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\nErrorsToAllow=0\n" % source)
    out.write("".join("[Extra%d]\nKey=%d\n" % (i, i) for i in range(count)))
EOF
}

# Runs one program on one session; prints "seconds peak-KB".
run_one() {
  local Program=$1 Session=$2 Times=$WORK/time.txt
  /usr/bin/time -v -o "$Times" "$Program" "${LOGON[@]}" "session=$Session" \
    "logfile=$WORK/run.log" >/dev/null 2>&1 || { echo "run failed: $(tail -3 "$WORK/run.log")" >&2; exit 1; }
  local Rows
  Rows=$("${PSQL[@]}" -At -c 'select count(*) from "BENCH"."T"')
  [[ $Rows == 3 ]] || { echo "the table holds $Rows rows, not 3" >&2; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
                for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%s ", s}
              /Maximum resident/ {printf "%s\n", $2}' "$Times"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '%-9s %8s %10s %10s\n' sections MB seconds peak-KB
for Count in "${SIZES[@]}"; do
  Session=$WORK/s$Count.ldr
  write_session "$Count" "$Session"
  Seconds=() Peaks=()
  for ((Round = 0; Round < ROUNDS; ++Round)); do
    read -r S P < <(run_one "$PROGRAM" "$Session")
    Seconds+=("$S") Peaks+=("$P")
  done
  printf '%-9s %8s %10s %10s\n' "$Count" "$(du -m "$Session" | cut -f1)" \
    "$(printf '%s\n' "${Seconds[@]}" | median)" "$(printf '%s\n' "${Peaks[@]}" | median)"
done
