#!/usr/bin/env bash
# One huge JSON string loaded into a CLOB column of the stand-in by KestrovaCmd, as the command line
# runs it, beside python3's json.load of the same file: the record [{"ID":1,"V":"<MB MiB of
# letters>"},{"ID":2,"V":"b"}] at each size (past 1024 MiB the string is longer than a column
# holds and the run refuses it, naming the column and the limit), and a value of 300 MiB of
# "\u00e9" escapes (100 MiB of text). One line a case: size, case, exit status, CPU seconds (user +
# system), wall seconds, peak MB, the bytes of the JSON file the run read (its own reads of the
# file, summed from strace in a second run) as a multiple of the file's size, and the log's error
# (cut); then python3's seconds and peak MB for json.load of the file.
#
#   bench/json_huge_string_bench.sh BUILD_DIR [SIZES_MB]      (SIZES_MB: "300 1025" by default)
#
# Environment:
#   KESTROVA_BENCH_KEEP=1   the work folder is kept
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: json_huge_string_bench.sh BUILD_DIR [SIZES_MB]}
BUILD=$(cd "$BUILD" && pwd)
SIZES=${2:-300 1025}
PROGRAM=$BUILD/app/KestrovaCmd
STANDIN=$ROOT/scripts/standin-db
PY=/usr/bin/python3
[[ -x $PY ]] || PY=python3
[[ -x $PROGRAM ]] || { echo "no $PROGRAM" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 1; }

source "$ROOT/bench/standin_bench_setup.sh" json-string
export MALLOC_ARENA_MAX=1
"${PSQL[@]}" -c 'create table "BENCH"."BIG" ("ID" numeric(10), "V" text)'

# Writes FILE: the record of MB mebibytes of PIECE (repeated), then a small record.
write() {
  "$PY" - "$@" <<'PY'
import sys
path, piece, mb = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
block = piece * ((1 << 20) // len(piece))
with open(path, 'wb') as out:
    out.write(b'[{"ID":1,"V":"')
    left = mb << 20
    while left >= len(block):
        out.write(block)
        left -= len(block)
    out.write(piece * (left // len(piece)))
    out.write(b'"},\n{"ID":2,"V":"b"}]\n')
PY
}

session() {
  printf '[Load]\nConvertType=JsonToTable\nSourceType=Json\nDestType=Table\nSourceStoreType=File\nSourceFile=%s\nSourceEncodingName=Auto Detect\nDataItem=[]\nSublevel=1\nRecordOn=\nDestSchema=BENCH\nDestTable=BIG\nLoadType=0\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|V#CLOB##\nErrorsToAllow=0\n' "$1"
}

run() {
  local mb=$1 name=$2 file=$3
  local log=$WORK/$name.log size
  size=$(stat -c %s "$file")
  session "$file" >"$WORK/s.ldr"
  "${PSQL[@]}" -c 'truncate "BENCH"."BIG"'
  rm -f "$log"
  local exit=0
  /usr/bin/time -f '%U %S %e %M' -o "$WORK/time" "$PROGRAM" "session=$WORK/s.ldr" "logfile=$log" \
    "${LOGON[@]}" >/dev/null 2>&1 || exit=$?
  local user sys wall peak
  read -r user sys wall peak < <(tail -1 "$WORK/time")
  # The bytes of the file the run read, in a second run under strace (its time not counted).
  "${PSQL[@]}" -c 'truncate "BENCH"."BIG"'
  strace -f -qq -yy -e trace=read,pread64 -e signal=none -s 0 -o "$WORK/trace" "$PROGRAM" \
    "session=$WORK/s.ldr" "logfile=$WORK/trace.log" "${LOGON[@]}" >/dev/null 2>&1 || true
  local read
  read=$(awk -v f="<$file>" 'index($0, f) && /= [0-9]+$/ { s += $NF } END { printf "%.2f", s / '"$size"' }' \
    "$WORK/trace")
  rm -f "$WORK/trace"
  local error
  error=$(grep -a -A1 '\[error\]' "$log" 2>/dev/null | tail -1 | cut -c 27-150 || true)
  printf '%5s MiB %-18s exit %-2s CPU %6.2f s  wall %6.2f s  %6d MB  file read %sx  %s\n' "$mb" "$name" \
    "$exit" "$(echo "$user + $sys" | bc)" "$wall" $((peak / 1024)) "$read" "$error"
  local pexit=0
  /usr/bin/time -f '%U %S %e %M' -o "$WORK/time" "$PY" -c \
    'import json,sys; d=json.load(open(sys.argv[1],encoding="utf-8")); print(len(d[0]["V"]))' \
    "$file" >/dev/null 2>&1 || pexit=$?
  read -r user sys wall peak < <(tail -1 "$WORK/time")
  printf '%5s MiB %-18s python3 json.load exit %-2s CPU %6.2f s  wall %6.2f s  %6d MB\n' "$mb" "$name" \
    "$pexit" "$(echo "$user + $sys" | bc)" "$wall" $((peak / 1024))
}

for mb in $SIZES; do
  write "$WORK/string.json" a "$mb"
  run "$mb" string "$WORK/string.json"
  rm -f "$WORK/string.json"
done
write "$WORK/escapes.json" '\u00e9' 300
run 300 escapes "$WORK/escapes.json"
rm -f "$WORK/escapes.json"
