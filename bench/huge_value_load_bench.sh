#!/usr/bin/env bash
# The whole File To Table load of one huge CSV value into a CLOB column of the stand-in, as the
# command line runs it: peak memory (/usr/bin/time -v) and seconds, beside psql \copy of the same
# file into the same kind of table. The row is checked in the table (length and md5 of the value).
#
#   batch     LoadType=0 (append): rows bound into arrays and sent in groups
#   rowbyrow  LoadType=3 (upsert on ID): one statement a row with bound parameters
#
#   bench/huge_value_load_bench.sh BUILD_DIR [MB]      (MB: 200 by default)
#
# Environment:
#   KESTROVA_BENCH_MODES="batch rowbyrow"  the modes to run (both by default)
#   KESTROVA_BENCH_ROUNDS=N                rounds (1 by default)
#   KESTROVA_BENCH_BASE=DIR                a second build whose KestrovaCmd runs each mode in turn
#                                          with BUILD_DIR's (its figures printed beside)
#   KESTROVA_BENCH_KEEP=1                  the work folder (file, sessions, logs) is kept
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: huge_value_load_bench.sh BUILD_DIR [MB]}
BUILD=$(cd "$BUILD" && pwd)
MB=${2:-200}
PROGRAM=$BUILD/app/KestrovaCmd
MODES=${KESTROVA_BENCH_MODES:-batch rowbyrow}
ROUNDS=${KESTROVA_BENCH_ROUNDS:-1}
BASE_PROGRAM=
if [[ -n ${KESTROVA_BENCH_BASE:-} ]]; then
  BASE_PROGRAM=$(cd "$KESTROVA_BENCH_BASE" && pwd)/app/KestrovaCmd
  [[ -x $BASE_PROGRAM ]] || { echo "no $BASE_PROGRAM" >&2; exit 1; }
fi
STANDIN=$ROOT/scripts/standin-db
[[ -x $PROGRAM ]] || { echo "no $PROGRAM" >&2; exit 1; }

source "$ROOT/bench/standin_bench_setup.sh" huge

# The file: a header, the huge quoted value (letters, a doubled quote every 4096 bytes) and a
# small row after it. Its md5 is the value's as the table must hold it.
EXPECTED=$(python3 - "$WORK/huge.csv" "$MB" <<'EOF'
import hashlib, sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
page = bytearray(b"abcdefghijklmnopqrstuvw"[i % 23] for i in range(4096))
page[100] = ord('"')
page = bytes(page)
digest = hashlib.md5()
with open(path, "wb") as out:
    out.write(b"ID,BIG\n1,\"")
    left = size
    while left > 0:
        piece = page[:min(left, 4096)]
        out.write(piece.replace(b'"', b'""'))
        digest.update(piece)
        left -= len(piece)
    out.write(b"\"\n2,end\n")
print(size, digest.hexdigest())
EOF
)
echo "$(du -m "$WORK/huge.csv" | cut -f1) MB file, one value of $MB MB; $ROUNDS rounds"

recreate() {
  "${PSQL[@]}" -c "drop table if exists \"BENCH\".\"$1\"" >/dev/null 2>&1 || true
  printf 'CREATE TABLE %s (ID NUMBER(10) PRIMARY KEY, BIG CLOB);\n' "$1" >"$WORK/create.sql"
  "$PROGRAM" "${LOGON[@]}" "sql=$WORK/create.sql" "logfile=$WORK/create.log" >/dev/null
}
# "length md5" of row 1's value and the row count.
check() {
  "${PSQL[@]}" -At -F' ' -c "select length(\"BIG\"), md5(\"BIG\"), (select count(*) from \"BENCH\".\"$1\") \
    from \"BENCH\".\"$1\" where \"ID\" = 1"
}

write_session() {
  cat >"$3" <<EOF
[Load]
ConvertType=CsvToTable
SourceType=Csv
DestType=Table
SourceStoreType=File
SourceFile=$WORK/huge.csv
SourceEncodingName=utf8
SourceDelimiter=,
SourceQuotedBy="
SourceHeader=1
DestSchema=BENCH
DestTable=$2
LoadType=$([[ $1 == batch ]] && echo 0 || echo 3)
UpdateKey=ID
SaveTo=Database Table
DestFields=ID#NUMBER(10)##|BIG#CLOB##
ErrorsToAllow=0
EOF
}

now() { date +%s.%N; }
# Runs a command under /usr/bin/time -v; sets TAKEN, PEAK_MB and STATUS.
timed() {
  local stats=$WORK/time.txt start end
  start=$(now)
  STATUS=0
  /usr/bin/time -v -o "$stats" "$@" >/dev/null 2>&1 || STATUS=$?
  end=$(now)
  TAKEN=$(python3 -c "print(f'{$end - $start:.2f}')")
  PEAK_MB=$(($(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stats") / 1024))
}
verdict() {
  local got
  got=$(check "$1")
  [[ $got == "$EXPECTED 2" ]] && echo "row whole" || echo "ROW WRONG ($got)"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= ROUNDS; round++)); do
  recreate PEER_IN
  timed "${PSQL[@]}" -c "\\copy \"BENCH\".\"PEER_IN\" from '$WORK/huge.csv' with (format csv, header)"
  echo "round $round  psql \\copy: $TAKEN s, peak $PEAK_MB MB, $(verdict PEER_IN)"
  for mode in $MODES; do
    for which in KestrovaCmd base; do
      program=$PROGRAM
      if [[ $which == base ]]; then
        [[ -n $BASE_PROGRAM ]] || continue
        program=$BASE_PROGRAM
      fi
      recreate HUGE_IN
      write_session "$mode" HUGE_IN "$WORK/$mode.ldr"
      timed "$program" "${LOGON[@]}" "session=$WORK/$mode.ldr" "logfile=$WORK/$which.$mode.log"
      echo "round $round  $mode $which: $TAKEN s, peak $PEAK_MB MB, exit $STATUS, $(verdict HUGE_IN)"
    done
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
