#!/usr/bin/env bash
# Peak memory (/usr/bin/time) and seconds of KestrovaCmd runs on oversized and hostile inputs, each
# against a stand-in of its own: records of 1M and 10M columns (CSV header, JSON keys, XML child
# names), hostile shapes (an XML record of 1M attributes, a twelfth XML record of 2M child names or
# of 24M empty elements, one RDF subject of 200,000 predicates in each syntax, read as one record
# per subject, and each stopped by SIGTERM once the run reads it: the seconds from the signal to
# the end), workbooks that inflate (one cell of 200 and 2,000 MiB, 1,100 MiB of shared texts no cell
# uses), one huge value loaded from each source kind into a CLOB column (a workbook's cell read row
# by row, from every sheet, and as the one shared text of a workbook read whole; a Turtle and an
# N-Triples literal), and one huge CLOB value unloaded to each file kind, from a table and from a
# query, and copied into another table (from the table and from a query); and the hostile shapes
# of the workbook, CSV and JSON readers (part "cells"), and a long XML attribute on a record (part
# "attr": 500 MB no column reads, stopped by SIGTERM too; 200 MB read, beside a 200 MB element).
# Prints one line a case:
# the case, exit status, peak MB, seconds, the seconds from the log's first line to "Converting..."
# (the source opened and sampled) and the log's last error (cut), so the memory per value size can
# be read across sizes.
#
#   bench/oversized_inputs_bench.sh BUILD_DIR [SIZES_MB]      (SIZES_MB: "100 200" by default)
#
# Environment:
#   KESTROVA_BENCH_PARTS="wide shapes cells attr xlsx parts in out"   the parts to run (all by
#                                             default); "parts": each XML part of a workbook grown
#                                             (20M cell formats, 1M sheets, 100,000 sheets of one
#                                             name, 200,000 hyperlinks, 2M shared texts, 500,000
#                                             comments)
#   KESTROVA_BENCH_LIMIT_MB=N                 address-space limit of each run (none by default)
#   KESTROVA_BENCH_KEEP=1                     the work folder is kept
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: oversized_inputs_bench.sh BUILD_DIR [SIZES_MB]}
BUILD=$(cd "$BUILD" && pwd)
SIZES=${2:-100 200}
PARTS=${KESTROVA_BENCH_PARTS:-wide shapes cells attr xlsx parts in out}
PROGRAM=$BUILD/app/KestrovaCmd
STANDIN=$ROOT/scripts/standin-db
[[ -x $PROGRAM ]] || { echo "no $PROGRAM" >&2; exit 1; }

source "$ROOT/bench/standin_bench_setup.sh" oversized
export MALLOC_ARENA_MAX=1

"${PSQL[@]}" -c 'create table "BENCH"."T2" ("ID" numeric(10), "NAME" varchar(10))'
"${PSQL[@]}" -c 'create table "BENCH"."BIG" ("ID" numeric(10), "V" text)'
"${PSQL[@]}" -c 'create table "BENCH"."SPO" ("S" varchar(200), "P" varchar(200), "O" text)'
"${PSQL[@]}" -c 'create table "BENCH"."BIG2" ("ID" numeric(10), "V" text)'

# Runs one session: "case exit peak-MB seconds last-error".
run() {
  local name=$1 session=$2
  local log=$WORK/$name.log
  rm -f "$log"
  local limit=""
  [[ -n ${KESTROVA_BENCH_LIMIT_MB:-} ]] && limit="ulimit -v $((KESTROVA_BENCH_LIMIT_MB * 1024));"
  local exit=0
  bash -c "$limit exec /usr/bin/time -f '%M %e' -o '$WORK/time' '$PROGRAM' 'session=$session' \
    'logfile=$log' ${LOGON[*]}" >/dev/null 2>&1 || exit=$?
  local peak seconds
  read -r peak seconds < <(tail -1 "$WORK/time")
  local error opening
  error=$(grep -a '\[error\]' "$log" 2>/dev/null | tail -1 | cut -c 27-170 || true)
  # Stamps "[yyyy-mm-dd hh.nn.ss.zzz]": the first line's and that of "Converting...".
  opening=$(awk '/^\[/ { split(substr($2, 1, 12), t, "."); s = t[1] * 3600 + t[2] * 60 + t[3] + t[4] / 1000
      if (first == "") first = s; if (index($0, "] Converting...")) { printf "%.1f", s - first; exit } }' \
    "$log" 2>/dev/null || true)
  printf '%-38s exit %-3s %6d MB %8s s  start %5s s  %s\n' "$name" "$exit" $((peak / 1024)) \
    "$seconds" "${opening:--}" "$error"
}

# Starts one session, sends SIGTERM once the run has logged on and read 64 KiB more: "case exit
# seconds-from-signal-to-end last-line".
stop_run() {
  local name=$1 session=$2
  local log=$WORK/$name.log
  rm -f "$log"
  "$PROGRAM" "session=$session" "logfile=$log" "${LOGON[@]}" >/dev/null 2>&1 &
  local pid=$! before=-1 now
  while kill -0 "$pid" 2>/dev/null; do
    if ((before < 0)) && grep -q 'Logged on to' "$log" 2>/dev/null; then
      before=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io" 2>/dev/null || echo 0)
    fi
    if ((before >= 0)); then
      now=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io" 2>/dev/null || echo 0)
      ((now - before >= 65536)) && break
    fi
    sleep 0.01
  done
  local sent exit=0
  sent=$(date +%s.%N)
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || exit=$?
  printf '%-38s exit %-3s stop seen in %5.2f s  %s\n' "$name" "$exit" \
    "$(echo "$(date +%s.%N) - $sent" | bc)" "$(grep -a 'Stopped by\|\[error\]' "$log" | tail -1 | cut -c 27-150)"
}

load_session() { # kind file dataitem table fields
  local kind=$1 file=$2 item=$3 table=$4 fields=$5
  case $kind in
  Csv)
    printf '[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceStoreType=File\nSourceFile=%s\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy="\nSourceHeader=1\n' "$file" ;;
  Excel)
    printf '[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\nSourceStoreType=File\nSourceFile=%s\nSheet=%s\nHeader=1\n' "$file" "${item:-Sheet1}" ;;
  Rdf)
    printf '[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=File\nSourceFile=%s\nRdfDataMode=S-P-O\nRdfClassType=\nColumns=1|2|3\nSelectedColumnNames=subject|predicate|object\n' "$file" ;;
  RdfRelational)
    printf '[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=File\nSourceFile=%s\nRdfDataMode=Relational\nRdfClassType=\n' "$file" ;;
  *)
    printf '[Load]\nConvertType=%sToTable\nSourceType=%s\nDestType=Table\nSourceStoreType=File\nSourceFile=%s\nSourceEncodingName=Auto Detect\nDataItem=%s\nSublevel=1\nRecordOn=\n' "$kind" "$kind" "$file" "$item" ;;
  esac
  printf 'DestSchema=BENCH\nDestTable=%s\nLoadType=0\nSaveTo=Database Table\nDestFields=%s\nErrorsToAllow=0\n' "$table" "$fields"
}
SMALL='ID#NUMBER(10)##|NAME#VARCHAR2(10)##'
CLOB='ID#NUMBER(10)##|V#CLOB##'
SPO='S#VARCHAR2(200)##|P#VARCHAR2(200)##|O#CLOB##'

# The files of the hostile cases.
python3 - "$WORK" <<'EOF'
import sys, zipfile
work = sys.argv[1]
def joined(path, before, count, piece, between, after):
    with open(path, 'w') as f:
        f.write(before)
        f.write(between.join(piece(i) for i in range(count)))
        f.write(after)
for n, tag in ((1000000, '1m'), (10000000, '10m')):
    joined(f'{work}/wide{tag}.csv', '', n, lambda i: 'c%d' % i, ',', '\n1,a\n')
joined(f'{work}/wide1m.json', '[{', 1000000, lambda i: '"k%d":1' % i, ',', '}]\n')
for n, tag in ((100000, '100k'), (1000000, '1m')):
    joined(f'{work}/wide{tag}.xml', '<ROWS><ROW>', n, lambda i: '<c%d>1</c%d>' % (i, i), '', '</ROW></ROWS>\n')
eleven = '<ROWS>' + ''.join('<ROW><ID>%d</ID><NAME>n</NAME></ROW>' % i for i in range(1, 12)) + '<ROW><ID>12</ID>'
joined(f'{work}/attributes.xml', '<ROWS><ROW ID="1" ', 1000000, lambda i: 'a%d="1"' % i, ' ', '/></ROWS>\n')
joined(f'{work}/names12.xml', eleven, 2000000, lambda i: '<c%d/>' % i, '', '</ROW></ROWS>\n')
with open(f'{work}/empty12.xml', 'w') as f:
    f.write(eleven)
    for i in range(24):
        f.write('<e/>' * 1000000)
    f.write('</ROW></ROWS>\n')
n = 200000
joined(f'{work}/predicates.nt', '', n, lambda i: '<http://e.org/s> <http://e.org/p%d> "1" .\n' % i, '', '')
joined(f'{work}/predicates.nq', '', n, lambda i: '<http://e.org/s> <http://e.org/p%d> "1" <http://e.org/g> .\n' % i, '', '')
joined(f'{work}/predicates.ttl', '@prefix e: <http://e.org/> .\ne:s ', n, lambda i: 'e:p%d "1"' % i, ' ;\n  ', ' .\n')
joined(f'{work}/predicates.rdf', '<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:e="http://e.org/"><rdf:Description rdf:about="http://e.org/s">', n, lambda i: '<e:p%d>1</e:p%d>' % (i, i), '', '</rdf:Description></rdf:RDF>\n')
joined(f'{work}/predicates.jsonld', '{"@id": "http://e.org/s"', n, lambda i: ', "http://e.org/p%d": "1"' % i, '', '}\n')
EOF

# A workbook of the header ID, NAME and one row; WHAT is "cell" (an inline text of MIB MiB),
# "shared" (MIB shared texts of 1 MiB that no cell uses) or "onetext" (the row's cell uses the one
# shared text, of MIB MiB: the sheet is small, so the workbook is read whole).
xlsx() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys, zipfile
path, kind, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
ns = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9)
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % ns)
z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
block = b'abcdefghijklmnopqrstuvw' * 45590 + b'a' * 6
block = block[:1 << 20]
with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
    f.write(('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>V</t></is></c></row><row r="2"><c r="A2"><v>1</v></c>' % ns).encode())
    if kind == 'onetext':
        f.write(b'<c r="B2" t="s"><v>0</v></c>')
    else:
        f.write(b'<c r="B2" t="inlineStr"><is><t>')
        if kind == 'cell':
            for i in range(mib):
                f.write(block)
        f.write(b'</t></is></c>')
    f.write(b'</row></sheetData></worksheet>')
with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:
    f.write(('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s">' % ns).encode())
    if kind == 'shared':
        for i in range(mib):
            f.write(b'<si><t>' + block + b'</t></si>')
    if kind == 'onetext':
        f.write(b'<si><t>')
        for i in range(mib):
            f.write(block)
        f.write(b'</t></si>')
    f.write(b'</sst>')
z.close()
EOF
}

if [[ " $PARTS " == *" wide "* ]]; then
  for tag in 1m 10m; do
    load_session Csv "$WORK/wide$tag.csv" "" T2 "$SMALL" > "$WORK/s.ldr"
    run "csv header, $tag columns" "$WORK/s.ldr"
  done
  load_session Json "$WORK/wide1m.json" "[]" T2 "$SMALL" > "$WORK/s.ldr"
  run "json record, 1m keys" "$WORK/s.ldr"
  for tag in 100k 1m; do
    load_session Xml "$WORK/wide$tag.xml" "<ROWS>|<ROW>" T2 "$SMALL" > "$WORK/s.ldr"
    run "xml record, $tag names" "$WORK/s.ldr"
  done
fi

if [[ " $PARTS " == *" shapes "* ]]; then
  for shape in attributes.xml names12.xml empty12.xml predicates.nt predicates.nq predicates.ttl \
    predicates.rdf predicates.jsonld; do
    case $shape in
    *.xml) load_session Xml "$WORK/$shape" "<ROWS>|<ROW>" T2 "$SMALL" > "$WORK/s.ldr" ;;
    *) load_session RdfRelational "$WORK/$shape" "" T2 "$SMALL" > "$WORK/s.ldr" ;;
    esac
    run "shape $shape ($(($(stat -c %s "$WORK/$shape") / 1048576)) MB)" "$WORK/s.ldr"
    stop_run "shape $shape, SIGTERM" "$WORK/s.ldr"
  done
fi

if [[ " $PARTS " == *" parts "* ]]; then
  for grown in "styles 20000000" "sheets 1000000" "titles 100000" "hyperlinks 200000" \
    "texts 2000000" "comments 500000"; do
    read -r part count <<< "$grown"
    python3 "$ROOT/bench/workbook_parts.py" "$WORK/parts.xlsx" "$part" "$count"
    load_session Excel "$WORK/parts.xlsx" S T2 'ID#NUMBER(10)##|NAME#VARCHAR2(10)##' > "$WORK/s.ldr"
    run "workbook of $count $part" "$WORK/s.ldr"
    rm -f "$WORK/parts.xlsx"
  done
fi

if [[ " $PARTS " == *" xlsx "* ]]; then
  for mib in 200 2000; do
    xlsx "$WORK/cell.xlsx" cell "$mib"
    load_session Excel "$WORK/cell.xlsx" "" BIG "$CLOB" > "$WORK/s.ldr"
    run "xlsx cell of $mib MiB ($(($(stat -c %s "$WORK/cell.xlsx") / 1024)) KB)" "$WORK/s.ldr"
  done
  xlsx "$WORK/shared.xlsx" shared 1100
  load_session Excel "$WORK/shared.xlsx" "" BIG "$CLOB" > "$WORK/s.ldr"
  run "xlsx 1100 MiB unused shared ($(($(stat -c %s "$WORK/shared.xlsx") / 1024)) KB)" "$WORK/s.ldr"
  rm -f "$WORK/cell.xlsx" "$WORK/shared.xlsx"
fi

# The hostile shapes of the workbook, CSV and JSON readers (tests/data/hostile_shapes.py): a
# comment between two rows, an attribute on a cell, huge column names, a row of big cells, many
# and huge shared texts, a cell at exactly its limit and one byte past it, a value of escapes.
if [[ " $PARTS " == *" cells "* ]]; then
  for shape in xlsx-comment xlsx-attribute xlsx-name xls-name csv-name json-name xlsx-wide-row \
    xlsx-many-shared xlsx-huge-shared xlsx-cell-at-limit xlsx-cell-past-limit json-escapes; do
    case $shape in csv-*) kind=Csv ext=csv item= ;; json-*) kind=Json ext=json item="[]" ;;
      xls-*) kind=Excel ext=xls item= ;; *) kind=Excel ext=xlsx item= ;; esac
    python3 "$ROOT/tests/data/hostile_shapes.py" "$shape" "$WORK/shape.$ext"
    "${PSQL[@]}" -c 'truncate "BENCH"."BIG"'
    load_session "$kind" "$WORK/shape.$ext" "$item" BIG "$CLOB" > "$WORK/s.ldr"
    run "$shape ($(($(stat -c %s "$WORK/shape.$ext") / 1024)) KB)" "$WORK/s.ldr"
    rm -f "$WORK/shape.$ext"
  done
fi

# A long attribute on a record element: one no column reads is passed over, one read costs what an
# element's text does.
if [[ " $PARTS " == *" attr "* ]]; then
  python3 - "$WORK" <<'EOF'
import sys
work = sys.argv[1]
page = bytes(b"abcdefghijklmnopqrstuvw"[i % 23] for i in range(4096))
def write(path, before, mb, after):
    with open(path, 'wb') as f:
        f.write(before)
        for i in range((mb << 20) // 4096):
            f.write(page)
        f.write(after)
write(f'{work}/unread.xml', b'<ROWS><ROW ID="1" NAME="a" note="', 500, b'"/><ROW ID="2" NAME="b"/></ROWS>\n')
write(f'{work}/attribute.xml', b'<ROWS><ROW ID="1" V="', 200, b'"/></ROWS>\n')
write(f'{work}/element.xml', b'<ROWS><ROW><ID>1</ID><V>', 200, b'</V></ROW></ROWS>\n')
EOF
  "${PSQL[@]}" -c 'truncate "BENCH"."T2"'
  { load_session Xml "$WORK/unread.xml" "<ROWS>|<ROW>" T2 "$SMALL"
    printf 'Columns=1|2\nSelectedColumnNames=ID|NAME\n'; } > "$WORK/s.ldr"
  run "xml 500 MB attribute not read" "$WORK/s.ldr"
  stop_run "xml 500 MB attribute not read, SIGTERM" "$WORK/s.ldr"
  for file in attribute element; do
    "${PSQL[@]}" -c 'truncate "BENCH"."BIG"'
    load_session Xml "$WORK/$file.xml" "<ROWS>|<ROW>" BIG "$CLOB" > "$WORK/s.ldr"
    run "xml 200 MB $file read" "$WORK/s.ldr"
  done
  rm -f "$WORK/unread.xml" "$WORK/attribute.xml" "$WORK/element.xml"
fi

for mb in $SIZES; do
  if [[ " $PARTS " == *" in "* ]]; then
    python3 - "$WORK" "$mb" <<'EOF'
import sys
work, mb = sys.argv[1], int(sys.argv[2])
page = bytes(b"abcdefghijklmnopqrstuvw"[i % 23] for i in range(4096))
pages = (mb << 20) // 4096
def write(path, before, after):
    with open(path, 'wb') as f:
        f.write(before)
        for i in range(pages):
            f.write(page)
        f.write(after)
write(f'{work}/huge.csv', b'ID,V\n1,"', b'"\n')
write(f'{work}/huge.json', b'[{"ID":1,"V":"', b'"}]\n')
write(f'{work}/huge.xml', b'<ROWS><ROW><ID>1</ID><V>', b'</V></ROW></ROWS>\n')
for ext in ('ttl', 'nt'):
    write(f'{work}/huge.{ext}', b'<http://e.org/s> <http://e.org/p> "', b'" .\n')
EOF
    xlsx "$WORK/huge.xlsx" cell "$mb"
    xlsx "$WORK/hugeshared.xlsx" onetext "$mb"
    # Excel: a sheet read row by row; ALL: every sheet; shared: the one shared text of a workbook
    # read whole.
    for kind in Csv Json Xml Excel "Excel ALL" "Excel shared" "Excel shared ALL" \
      "Rdf ttl" "Rdf nt"; do
      table=BIG fields=$CLOB
      case $kind in Csv) file=huge.csv item= ;; Json) file=huge.json item="[]" ;;
        Xml) file=huge.xml item="<ROWS>|<ROW>" ;; Excel) file=huge.xlsx item= ;;
        "Excel ALL") file=huge.xlsx item=ALL ;;
        "Excel shared") file=hugeshared.xlsx item= ;;
        "Excel shared ALL") file=hugeshared.xlsx item=ALL ;;
        "Rdf ttl") file=huge.ttl item= table=SPO fields=$SPO ;;
        "Rdf nt") file=huge.nt item= table=SPO fields=$SPO ;; esac
      "${PSQL[@]}" -c "truncate \"BENCH\".\"$table\""
      load_session "${kind%% *}" "$WORK/$file" "$item" "$table" "$fields" > "$WORK/s.ldr"
      run "$mb MB value in from $kind" "$WORK/s.ldr"
    done
    rm -f "$WORK"/huge*
  fi
  if [[ " $PARTS " == *" out "* ]]; then
    "${PSQL[@]}" -c 'truncate "BENCH"."BIG"' \
      -c "insert into \"BENCH\".\"BIG\" select 1, repeat('abcdefghijklmnopqrstuvw', ($mb * 1048576) / 23)"
    for dest in "Csv:out.csv:DestDelimiter=,|DestQuotedBy=\"|DestHeader=1|FileType=csv" \
      "Json:out.json:JsonFormat=Array With Name|ArrayName=rows" "Xml:out.xml:" \
      "Excel:out.xlsx:SheetName=Big|RecordLimit=0" "Html:out.html:Encoding=utf8" \
      "Sql:out.sql:Encoding=utf8|DestDBType=Oracle|DestSchema=BENCH|DestTable=BIG2|DestMode=Insert" \
      "Sql:out.pg.sql:Encoding=utf8|DestDBType=PostgreSQL|DestSchema=BENCH|DestTable=BIG2|DestMode=Insert" \
      "Excel:out.xls:SheetName=Big|RecordLimit=0"; do
      IFS=: read -r kind file keys <<< "$dest"
      {
        printf '[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=%s\n' "$kind"
        printf 'SourceSchema=BENCH\nSourceTable=BIG\nDestFile=%s\nLoadRowsType=All\nErrorsToAllow=0\n' "$WORK/$file"
        tr '|' '\n' <<< "$keys"
        echo
      } > "$WORK/u.uld"
      run "$mb MB CLOB out to $kind (${file#out.})" "$WORK/u.uld"
      rm -f "$WORK/$file"
      sed -i -e 's/^ConvertType=.*/ConvertType=QueryToSelectFile/' -e 's/^SourceType=.*/SourceType=Query/' \
        -e 's/^SourceSchema=.*/Sql=select "ID", "V" from "BENCH"."BIG"/' -e '/^SourceTable=/d' "$WORK/u.uld"
      run "$mb MB CLOB out by query to $kind" "$WORK/u.uld"
      rm -f "$WORK/$file"
    done
    # The value copied into another table, from the table and from a query.
    for source in "Table:SourceSchema=BENCH|SourceTable=BIG" \
      "Query:Sql=select \"ID\", \"V\" from \"BENCH\".\"BIG\""; do
      IFS=: read -r kind keys <<< "$source"
      "${PSQL[@]}" -c 'truncate "BENCH"."BIG2"'
      {
        printf '[Convert]\nConvertType=%sToTable\nSourceType=%s\nDestType=Table\n' "$kind" "$kind"
        tr '|' '\n' <<< "$keys"
        printf 'DestSchema=BENCH\nDestTable=BIG2\nLoadType=0\nDestFields=%s\nErrorsToAllow=0\n' "$CLOB"
      } > "$WORK/t.ulq"
      run "$mb MB CLOB from $kind to a table" "$WORK/t.ulq"
    done
  fi
done
