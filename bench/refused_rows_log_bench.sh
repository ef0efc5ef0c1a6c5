#!/usr/bin/env bash
# A File To Table load whose every row is refused (a NUMBER column given no number), with no error
# limit, as the command line runs it: the sizes of the input, the log and the bad-row file, and
# the seconds. The log quotes only the first refusals; the bad-row file keeps every row.
#
#   bench/refused_rows_log_bench.sh BUILD_DIR [ROWS]      (ROWS: 100000 by default)
#
# KESTROVA_BENCH_KEEP=1 keeps the work folder (file, session, log).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: refused_rows_log_bench.sh BUILD_DIR [ROWS]}
BUILD=$(cd "$BUILD" && pwd)
ROWS=${2:-100000}
PROGRAM=$BUILD/app/KestrovaCmd
STANDIN=$ROOT/scripts/standin-db
[[ -x $PROGRAM ]] || { echo "no $PROGRAM" >&2; exit 1; }

source "$ROOT/bench/standin_bench_setup.sh" refused

"${PSQL[@]}" -c 'create table "BENCH"."REFUSED" ("ID" numeric(10), "NAME" varchar(40))'
python3 - "$WORK/all.csv" "$ROWS" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("ID,NAME\n")
    for i in range(int(sys.argv[2])):
        f.write("x%d,name number %d padded\n" % (i, i))
PY
cat >"$WORK/s.ldr" <<INI
[Load]
ConvertType=TxtToTable
SourceType=Txt
DestType=Table
SourceStoreType=File
SourceFile=$WORK/all.csv
SourceEncodingName=utf8
SourceDelimiter=,
SourceQuotedBy="
SourceHeader=1
DestSchema=BENCH
DestTable=REFUSED
LoadType=0
DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##
ErrorsToAllow=0
INI
start=$(date +%s.%N)
status=0
"$PROGRAM" "session=$WORK/s.ldr" "logfile=$WORK/s.log" "${LOGON[@]}" >/dev/null 2>&1 || status=$?
end=$(date +%s.%N)
bad=$XDG_DATA_HOME/Kestrova/all_bad.txt
printf 'rows %s, exit %s, %.2f s\n' "$ROWS" "$status" "$(echo "$end - $start" | bc)"
printf 'input %s bytes, log %s bytes, bad-row file %s bytes (%s lines)\n' \
  "$(stat -c %s "$WORK/all.csv")" "$(stat -c %s "$WORK/s.log")" "$(stat -c %s "$bad")" \
  "$(wc -l <"$bad")"
grep -o '[0-9]* rows can not convert' "$WORK/s.log"
