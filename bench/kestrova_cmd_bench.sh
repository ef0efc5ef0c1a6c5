#!/usr/bin/env bash
# Timed command-line runs on one stand-in server, each beside the tool a user would pick instead,
# alternating the two for several rounds so that a busy machine hits both alike; each run starts
# after a checkpoint, with the table the run before it filled dropped. Rows of 6 columns
# (number, text, decimal, a date as yyyy-mm-dd, a timestamp as yyyy-mm-dd hh24:mi:ss, text):
#
#   csv      CSV file -> table, batch              peer: psql \copy from
#   csvdetect the same, the date and timestamp formats left to Auto Detect (each value read in the
#            detected format)                      peer: psql \copy from
#   rowbyrow CSV file -> table, row by row (upsert on ID into an empty table, one MERGE a row)
#                                                  peer: psql \copy from
#   update   CSV file -> table holding its keys, row by row (update on ID, one UPDATE a row; the
#            row-by-row mode's rows)               peer: psql \copy into a temporary table and one
#                                                        UPDATE from it, one transaction
#   replace  CSV file -> table holding as many rows, batch, load type Replace (the old rows
#            deleted in the load's transaction)    peer: psql truncate and \copy from, one
#                                                        transaction
#   unload   table -> CSV file                     peer: psql \copy (select ...) to
#   unloadxlsx table -> XLSX file (a sheet a 1,048,575 rows)
#                                                  peer: psql \copy (select ...) to stdout into
#                                                        python3-xlsxwriter's constant-memory mode
#   xml      XML file (one element a record) -> table   peer: python3-lxml iterparse of the file
#   json     JSON array of objects -> table        peer: python3 json.load of the file
#   jsonmember the same records under the member "data" of an object, with members before and
#            after the array (data item "data") -> table   peer: python3 json.load of the file
#   xlsx     XLSX sheet -> table                   peer: openpyxl read-only, every cell read
#
# Prints each round's seconds, then per mode the median of the rounds, the ratio (peer seconds /
# Kestrova seconds: above 1 means Kestrova is faster), KestrovaCmd's peak memory and the peer's
# (/usr/bin/time -v; the peer's is its largest process), the CPU seconds of each client and of the
# stand-in's processes during its run
# and the rows the table holds. When BUILD_DIR has bench/ it also runs the in-process writer
# benchmark (bench_db_writer_load: batch_operate and one_by_one beside \copy) on the same server.
#
#   bench/kestrova_cmd_bench.sh BUILD_DIR [ROWS]      (ROWS: 1000000 by default)
#
# Environment:
#   KESTROVA_BENCH_MODES="csv unload"  the modes to run (all by default, in the order above)
#   KESTROVA_BENCH_ROUNDS=N            rounds (3 by default)
#   KESTROVA_BENCH_ROWBYROW_ROWS=N     rows of the row-by-row and update modes (ROWS / 5 by default)
#   KESTROVA_BENCH_XLSX_ROWS=N         rows of the XLSX mode (ROWS / 5 by default)
#   KESTROVA_BENCH_PYTHON=PATH         the python with lxml and openpyxl (/usr/bin/python3)
#   KESTROVA_BENCH_KEEP=1              the work folder (files, sessions, logs) is kept
#   KESTROVA_BENCH_BASE=DIR            a second build whose KestrovaCmd runs each mode in turn with
#                                      BUILD_DIR's (its ratio printed beside)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: kestrova_cmd_bench.sh BUILD_DIR [ROWS]}
BUILD=$(cd "$BUILD" && pwd)
ROWS=${2:-1000000}
PROGRAM=$BUILD/app/KestrovaCmd
MODES=${KESTROVA_BENCH_MODES:-csv csvdetect rowbyrow update replace unload unloadxlsx xml json jsonmember xlsx}
ROUNDS=${KESTROVA_BENCH_ROUNDS:-3}
RBR_ROWS=${KESTROVA_BENCH_ROWBYROW_ROWS:-$((ROWS / 5))}
XLSX_ROWS=${KESTROVA_BENCH_XLSX_ROWS:-$((ROWS / 5))}
PY=${KESTROVA_BENCH_PYTHON:-/usr/bin/python3}
BASE_PROGRAM=
if [[ -n ${KESTROVA_BENCH_BASE:-} ]]; then
  BASE_PROGRAM=$(cd "$KESTROVA_BENCH_BASE" && pwd)/app/KestrovaCmd
  [[ -x $BASE_PROGRAM ]] || { echo "no $BASE_PROGRAM" >&2; exit 1; }
fi
STANDIN=$ROOT/scripts/standin-db
[[ -x $PROGRAM ]] || { echo "no $PROGRAM" >&2; exit 1; }
for mode in $MODES; do
  case $mode in
  csv | csvdetect | rowbyrow | update | replace | unload | json | jsonmember) ;;
  unloadxlsx) "$PY" -c 'import xlsxwriter' 2>/dev/null ||
    { echo "unloadxlsx: $PY has no xlsxwriter (python3-xlsxwriter)" >&2; exit 1; } ;;
  xml) "$PY" -c 'import lxml' 2>/dev/null || { echo "xml: $PY has no lxml (python3-lxml)" >&2; exit 1; } ;;
  xlsx) "$PY" -c 'import openpyxl, xlsxwriter' 2>/dev/null ||
    { echo "xlsx: $PY has no openpyxl or xlsxwriter (python3-openpyxl, python3-xlsxwriter)" >&2; exit 1; } ;;
  *) echo "unknown mode: $mode" >&2; exit 2 ;;
  esac
done

source "$ROOT/bench/standin_bench_setup.sh" cmd

# The source files: CSV always (it fills the unload's table), the others for their modes.
"$PY" - "$WORK" "$ROWS" "$RBR_ROWS" "$XLSX_ROWS" "$MODES" <<'EOF'
import json, sys
work, rows, rbr_rows, xlsx_rows, modes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5].split()
def row(i):
    born = "%04d-%02d-%02d" % (1950 + i % 60, 1 + i % 12, 1 + i % 28)
    created = "%04d-%02d-%02d %02d:%02d:%02d" % (2000 + i % 25, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60)
    return (str(i), "customer %d" % i, "%d.%02d" % (i % 100000, i % 100), born, created, "Grüße aus Zürich #%d" % i)
names = ("ID", "NAME", "AMOUNT", "BORN", "CREATED", "NOTE")
def write_csv(path, count):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(",".join(names) + "\n")
        for i in range(1, count + 1):
            out.write(",".join(row(i)) + "\n")
write_csv(work + "/load.csv", rows)
if "rowbyrow" in modes or "update" in modes:
    write_csv(work + "/rowbyrow.csv", rbr_rows)
if "xml" in modes:
    with open(work + "/load.xml", "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<rows>\n')
        for i in range(1, rows + 1):
            out.write("<row>" + "".join("<%s>%s</%s>" % (n, v, n) for n, v in zip(names, row(i))) + "</row>\n")
        out.write("</rows>\n")
def write_json(path, head, tail):
    with open(path, "w", encoding="utf-8") as out:
        out.write(head + "[\n")
        for i in range(1, rows + 1):
            r = row(i)
            item = {"ID": i, "NAME": r[1], "AMOUNT": float(r[2]), "BORN": r[3], "CREATED": r[4], "NOTE": r[5]}
            out.write(("," if i > 1 else "") + json.dumps(item, ensure_ascii=False) + "\n")
        out.write("]" + tail + "\n")
if "json" in modes:
    write_json(work + "/load.json", "", "")
if "jsonmember" in modes:
    write_json(work + "/member.json",
               '{"meta": {"source": "export", "fields": ["ID", "NAME", "AMOUNT"], "page": 1},\n "data": ',
               ',\n "links": {"next": null, "pages": [1, 2]}}')
if "xlsx" in modes:
    import xlsxwriter
    book = xlsxwriter.Workbook(work + "/load.xlsx", {"constant_memory": True})
    sheet = book.add_worksheet("Sheet1")
    sheet.write_row(0, 0, names)
    for i in range(1, xlsx_rows + 1):
        r = row(i)
        sheet.write_row(i, 0, (i, r[1], float(r[2]), r[3], r[4], r[5]))
    book.close()
EOF

COLUMNS="ID NUMBER(10), NAME VARCHAR2(40), AMOUNT NUMBER(12,2), BORN DATE, CREATED TIMESTAMP, NOTE NVARCHAR2(60)"
FIELDS="DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|AMOUNT#NUMBER(12,2)##|BORN#DATE#yyyy-mm-dd#|CREATED#TIMESTAMP#yyyy-mm-dd hh24:mi:ss#|NOTE#NVARCHAR2(60)##"
DETECT_FIELDS="DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|AMOUNT#NUMBER(12,2)##|BORN#DATE#Auto Detect#|CREATED#TIMESTAMP#Auto Detect#|NOTE#NVARCHAR2(60)##"
# A fresh table NAME (dropped when it exists); with a second argument its ID is the primary key
# (the upsert finds its rows by it).
recreate() {
  "${PSQL[@]}" -c "drop table if exists \"BENCH\".\"$1\"" >/dev/null 2>&1 || true
  local columns=$COLUMNS
  [[ -n ${2:-} ]] && columns=${COLUMNS/ID NUMBER(10)/ID NUMBER(10) PRIMARY KEY}
  printf 'CREATE TABLE %s (%s);\n' "$1" "$columns" >"$WORK/create.sql"
  "$PROGRAM" "${LOGON[@]}" "sql=$WORK/create.sql" "logfile=$WORK/create.log" >/dev/null
}
count() { "${PSQL[@]}" -At -c "select count(*) from \"BENCH\".\"$1\""; }
# The table of a replace holds the file's rows before the run (an update's, its own file's),
# written out by a checkpoint.
fill() {
  "${PSQL[@]}" -c "\\copy \"BENCH\".\"$1\" from '$WORK/${2:-load.csv}' with (format csv, header)" >/dev/null
  "$STANDIN" psql "$DB" -c checkpoint >/dev/null
}

# The session of MODE into TABLE.
write_session() {
  local mode=$1 table=$2 file=$3
  case $mode in
  csv | csvdetect | rowbyrow | update | replace)
    cat >"$file" <<EOF
[Load]
ConvertType=CsvToTable
SourceType=Csv
DestType=Table
SourceStoreType=File
SourceFile=$WORK/$([[ $mode == rowbyrow || $mode == update ]] && echo rowbyrow.csv || echo load.csv)
SourceEncodingName=utf8
SourceDelimiter=,
SourceQuotedBy="
SourceHeader=1
DestSchema=BENCH
DestTable=$table
LoadType=$(case $mode in csv | csvdetect) echo 0 ;; replace) echo 1 ;; update) echo 2 ;; *) echo 3 ;; esac)
UpdateKey=ID
SaveTo=Database Table
$([[ $mode == csvdetect ]] && echo "$DETECT_FIELDS" || echo "$FIELDS")
ErrorsToAllow=0
EOF
    ;;
  xml)
    cat >"$file" <<EOF
[Load]
ConvertType=XmlToTable
SourceType=Xml
DestType=Table
SourceStoreType=File
SourceFile=$WORK/load.xml
DataItem=<rows>|<row>
Sublevel=1
RecordOn=
DestSchema=BENCH
DestTable=$table
LoadType=0
SaveTo=Database Table
$FIELDS
ErrorsToAllow=0
EOF
    ;;
  json | jsonmember)
    cat >"$file" <<EOF
[Load]
ConvertType=JsonToTable
SourceType=Json
DestType=Table
SourceStoreType=File
SourceFile=$WORK/$([[ $mode == json ]] && echo load.json || echo member.json)
SourceEncodingName=Auto Detect
DataItem=$([[ $mode == json ]] && echo "[]" || echo data)
Sublevel=1
DestSchema=BENCH
DestTable=$table
LoadType=0
SaveTo=Database Table
$FIELDS
ErrorsToAllow=0
EOF
    ;;
  xlsx)
    cat >"$file" <<EOF
[Load]
ConvertType=ExcelToTable
SourceType=Excel
DestType=Table
SourceStoreType=File
SourceFile=$WORK/load.xlsx
Sheet=Sheet1
Header=1
DestSchema=BENCH
DestTable=$table
LoadType=0
SaveTo=Database Table
$FIELDS
ErrorsToAllow=0
EOF
    ;;
  unload)
    cat >"$file" <<EOF
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Csv
SourceSchema=BENCH
SourceTable=UNLOAD_SRC
DestFile=$WORK/${table}_out.csv
Encoding=utf8
DestDelimiter=,
DestQuotedBy="
DestHeader=1
DestReplaceCRLF=0
FileType=csv
EOF
    ;;
  unloadxlsx)
    cat >"$file" <<EOF
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Excel
SourceSchema=BENCH
SourceTable=UNLOAD_SRC
DestFile=$WORK/${table}_out.xlsx
SheetName=Data
RecordLimit=1048576
EOF
    ;;
  esac
}

# The peer's command for MODE in RUN (its table made fresh first).
peer() {
  case $1 in
  csv | csvdetect | rowbyrow)
    recreate PEER_IN "$([[ $1 == rowbyrow ]] && echo key)"
    RUN=("${PSQL[@]}" -c "\\copy \"BENCH\".\"PEER_IN\" from '$WORK/$([[ $1 == rowbyrow ]] && echo rowbyrow.csv || echo load.csv)' with (format csv, header)") ;;
  update)
    recreate PEER_IN key
    fill PEER_IN rowbyrow.csv
    RUN=("${PSQL[@]}" -1 -c "create temporary table u (like \"BENCH\".\"PEER_IN\")" -c "\\copy u from '$WORK/rowbyrow.csv' with (format csv, header)" -c "update \"BENCH\".\"PEER_IN\" t set \"NAME\" = u.\"NAME\", \"AMOUNT\" = u.\"AMOUNT\", \"BORN\" = u.\"BORN\", \"CREATED\" = u.\"CREATED\", \"NOTE\" = u.\"NOTE\" from u where t.\"ID\" = u.\"ID\"") ;;
  replace)
    recreate PEER_IN
    fill PEER_IN
    RUN=("${PSQL[@]}" -1 -c "truncate \"BENCH\".\"PEER_IN\"" -c "\\copy \"BENCH\".\"PEER_IN\" from '$WORK/load.csv' with (format csv, header)") ;;
  unload)
    RUN=("${PSQL[@]}" -c "\\copy (select * from \"BENCH\".\"UNLOAD_SRC\") to '$WORK/peer_out.csv' with (format csv, header)") ;;
  unloadxlsx)
    RUN=(bash -c '"${@:3}" -c "\\copy (select * from \"BENCH\".\"UNLOAD_SRC\") to stdout with (format csv, header)" | "$1" -c "
import csv, sys, xlsxwriter
book = xlsxwriter.Workbook(sys.argv[1], {\"constant_memory\": True})
sheet = None
for n, r in enumerate(csv.reader(sys.stdin)):
    if n == 0:
        head = r
        continue
    if (n - 1) % 1048575 == 0:
        sheet = book.add_worksheet()
        sheet.write_row(0, 0, head)
    sheet.write_row((n - 1) % 1048575 + 1, 0, r)
book.close()
" "$2"' peer "$PY" "$WORK/peer_out.xlsx" "${PSQL[@]}") ;;
  xml)
    RUN=("$PY" -c '
import sys
from lxml import etree
n = 0
for _, e in etree.iterparse(sys.argv[1], tag="row"):
    n += len([c.text for c in e])
    e.clear()
    while e.getprevious() is not None:
        del e.getparent()[0]
' "$WORK/load.xml") ;;
  json)
    RUN=("$PY" -c '
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    rows = json.load(f)
n = sum(len(r) for r in rows)
' "$WORK/load.json") ;;
  jsonmember)
    RUN=("$PY" -c '
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    rows = json.load(f)["data"]
n = sum(len(r) for r in rows)
' "$WORK/member.json") ;;
  xlsx)
    RUN=("$PY" -c '
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for r in book["Sheet1"].iter_rows(values_only=True):
    n += len(r)
' "$WORK/load.xlsx") ;;
  esac
}

# The command of KestrovaCmd (PROGRAM) running MODE in RUN; the table it loads is made fresh.
kestrova() {
  local program=$1 mode=$2 name=$3
  [[ $mode != unload* ]] && recreate "${name}_IN" "$([[ $mode == rowbyrow || $mode == update ]] && echo key)"
  [[ $mode == replace ]] && fill "${name}_IN"
  [[ $mode == update ]] && fill "${name}_IN" rowbyrow.csv
  local session=$WORK/$name.$mode.$([[ $mode == unload* ]] && echo uld || echo ldr)
  write_session "$mode" "${name}_IN" "$session"
  RUN=("$program" "${LOGON[@]}" "session=$session" "logfile=$WORK/$name.$mode.log")
}

# Each run starts on a quiet server: the table a load filled is dropped once counted (autovacuum
# would work on it during the next run) and a checkpoint writes out what the run left dirty.
settle() {
  [[ $1 == unload* ]] || "${PSQL[@]}" -c "drop table if exists \"BENCH\".\"$2\"" >/dev/null 2>&1 || true
  "$STANDIN" psql "$DB" -c checkpoint >/dev/null
}

now() { date +%s.%N; }
# CPU seconds the stand-in's processes have used so far: the postmaster, its live children and the
# children it has reaped (backends of runs that ended).
server_cpu() {
  local postmaster ticks=0 pid
  postmaster=$(head -n 1 "$DB/data/postmaster.pid")
  ticks=$(awk '{print $14 + $15 + $16 + $17}' "/proc/$postmaster/stat")
  for pid in $(pgrep -P "$postmaster"); do
    [[ -r /proc/$pid/stat ]] && ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  "$PY" -c "print($ticks / $(getconf CLK_TCK))"
}
# Runs a command under /usr/bin/time -v; sets TAKEN, PEAK_KB, CLIENT_CPU (the command's user and
# system seconds) and SERVER_CPU (the stand-in's CPU seconds meanwhile).
timed() {
  local stats=$WORK/time.txt start end server_before
  server_before=$(server_cpu)
  start=$(now)
  /usr/bin/time -v -o "$stats" "$@" >/dev/null
  end=$(now)
  TAKEN=$("$PY" -c "print(f'{$end - $start:.3f}')")
  PEAK_KB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stats")
  CLIENT_CPU=$("$PY" -c "print(f'{$(sed -n 's/.*User time (seconds): //p' "$stats") + $(sed -n 's/.*System time (seconds): //p' "$stats"):.2f}')")
  SERVER_CPU=$("$PY" -c "print(f'{$(server_cpu) - $server_before:.2f}')")
}
median() { "$PY" -c "import statistics, sys; print(f'{statistics.median(float(a) for a in sys.argv[1:]):.3f}')" "$@"; }
ratio() { "$PY" -c "print(f'{$1 / $2:.3f}')"; }

if [[ " $MODES " == *" unload "* || " $MODES " == *" unloadxlsx "* ]]; then
  recreate UNLOAD_SRC
  "${PSQL[@]}" -c "\\copy \"BENCH\".\"UNLOAD_SRC\" from '$WORK/load.csv' with (format csv, header)"
fi

echo "$ROWS rows x 6 columns (number, text, decimal, date, timestamp, text); row by row $RBR_ROWS rows, XLSX $XLSX_ROWS rows; $ROUNDS rounds"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A PEER_T CMD_T BASE_T PEER_KB CMD_KB BASE_KB CMD_ROWS PEER_CPU CMD_CPU BASE_CPU PEER_SRV CMD_SRV BASE_SRV
for ((round = 1; round <= ROUNDS; round++)); do
  for mode in $MODES; do
    peer "$mode"
    timed "${RUN[@]}"
    PEER_T[$mode]+=" $TAKEN"
    PEER_CPU[$mode]+=" $CLIENT_CPU"
    PEER_SRV[$mode]+=" $SERVER_CPU"
    ((PEAK_KB > ${PEER_KB[$mode]:-0})) && PEER_KB[$mode]=$PEAK_KB
    settle "$mode" PEER_IN
    line="round $round  $mode: peer $TAKEN s"
    kestrova "$PROGRAM" "$mode" KESTROVA
    timed "${RUN[@]}"
    CMD_T[$mode]+=" $TAKEN"
    CMD_CPU[$mode]+=" $CLIENT_CPU"
    CMD_SRV[$mode]+=" $SERVER_CPU"
    ((PEAK_KB > ${CMD_KB[$mode]:-0})) && CMD_KB[$mode]=$PEAK_KB
    line+="  KestrovaCmd $TAKEN s"
    if [[ $mode == unload ]]; then
      CMD_ROWS[$mode]=$(($(wc -l <"$WORK/KESTROVA_IN_out.csv") - 1))
    elif [[ $mode == unloadxlsx ]]; then
      CMD_ROWS[$mode]=$("$PY" -c '
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
parts = [n for n in z.namelist() if n.startswith("xl/worksheets/sheet")]
rows = 0
for n in parts:
    with z.open(n) as part:
        tail = b""
        for piece in iter(lambda: part.read(1 << 20), b""):
            # A tag cut between two pieces is counted in the second.
            piece = tail + piece
            rows += piece.count(b"<row ")
            tail = piece[-4:]
print(rows - len(parts))
' "$WORK/KESTROVA_IN_out.xlsx")
    else
      CMD_ROWS[$mode]=$(count KESTROVA_IN)
    fi
    settle "$mode" KESTROVA_IN
    if [[ -n $BASE_PROGRAM ]]; then
      kestrova "$BASE_PROGRAM" "$mode" BASE
      timed "${RUN[@]}"
      BASE_T[$mode]+=" $TAKEN"
      BASE_CPU[$mode]+=" $CLIENT_CPU"
      BASE_SRV[$mode]+=" $SERVER_CPU"
      ((PEAK_KB > ${BASE_KB[$mode]:-0})) && BASE_KB[$mode]=$PEAK_KB
      line+="  base $TAKEN s"
      settle "$mode" BASE_IN
    fi
    echo "$line"
  done
done

echo "medians of $ROUNDS rounds (ratio = peer seconds / KestrovaCmd seconds)"
for mode in $MODES; do
  p=$(median ${PEER_T[$mode]})
  k=$(median ${CMD_T[$mode]})
  printf '%-10s peer %8s s  KestrovaCmd %8s s  ratio %s  peak %s MB (peer %s MB)  (%s rows)' \
    "$mode" "$p" "$k" "$(ratio "$p" "$k")" "$((CMD_KB[$mode] / 1024))" \
    "$((PEER_KB[$mode] / 1024))" "${CMD_ROWS[$mode]}"
  printf '\n%-10s cpu s: peer client %s server %s  KestrovaCmd client %s server %s' "" \
    "$(median ${PEER_CPU[$mode]})" "$(median ${PEER_SRV[$mode]})" "$(median ${CMD_CPU[$mode]})" \
    "$(median ${CMD_SRV[$mode]})"
  if [[ -n $BASE_PROGRAM ]]; then
    b=$(median ${BASE_T[$mode]})
    printf '  base %8s s  ratio %s  peak %s MB  cpu s client %s server %s' "$b" "$(ratio "$p" "$b")" \
      "$((BASE_KB[$mode] / 1024))" "$(median ${BASE_CPU[$mode]})" "$(median ${BASE_SRV[$mode]})"
  fi
  echo
done
if [[ -n ${CMD_T[json]:-} && -n ${CMD_T[jsonmember]:-} ]]; then
  echo "JSON shapes side by side: KestrovaCmd under \"data\" / root array $(ratio "$(median ${CMD_T[jsonmember]})" "$(median ${CMD_T[json]})") of the time, peaks $((CMD_KB[jsonmember] / 1024)) MB and $((CMD_KB[json] / 1024)) MB"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

if [[ -x $BUILD/bench/bench_db_writer_load ]]; then
  printf 'KESTROVA_DB_HOST=127.0.0.1\nKESTROVA_DB_PORT=%s\nKESTROVA_DB_SID=ORCL\nKESTROVA_DB_USER=BENCH\nKESTROVA_DB_PASSWORD=%s\n' \
    "$PORT" "$PASSWORD" >"$WORK/env"
  KESTROVA_STANDIN_DB_ENV=$WORK/env "$BUILD/bench/bench_db_writer_load" "--rows=$ROWS"
fi
