#!/usr/bin/env bash
# Seconds and peak memory (/usr/bin/time) of bench_source_read on one long token of each kind the
# XML and JSON readers pass over or refuse, at the sizes given: an XML comment inside a record, an
# instruction and CDATA before the records, a DOCTYPE identifier and an element name (refused), and
# JSON blanks between two members of a record. One line a case: size, case, exit status, seconds,
# peak MB and the first line of the output (the counts, or the refusal).
#
#   bench/hostile_token_bench.sh BUILD_DIR [SIZES_MB]      (SIZES_MB: "300 1024" by default)
set -euo pipefail

BUILD=${1:?usage: hostile_token_bench.sh BUILD_DIR [SIZES_MB]}
BUILD=$(cd "$BUILD" && pwd)
SIZES=${2:-300 1024}
PROGRAM=$BUILD/bench/bench_source_read
[[ -x $PROGRAM ]] || { echo "no $PROGRAM (configure with -DKESTROVA_BENCH=ON)" >&2; exit 1; }
PY=/usr/bin/python3
[[ -x $PY ]] || PY=python3

WORK=$(mktemp -d /tmp/kestrova-token-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# Writes FILE: BEFORE, MB mebibytes of BYTE (lines of it for blanks), AFTER.
write() {
  "$PY" - "$@" <<'PY'
import sys
path, before, byte, mb, after = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
block = ((' ' * 1023 + '\n') * 1024) if byte == 'blank' else byte * (1 << 20)
with open(path, 'w') as out:
    out.write(before)
    for _ in range(mb):
        out.write(block)
    out.write(after)
PY
}

run() { # size, case, kind, file, path...
  local size=$1 name=$2 stats=$WORK/time.txt code=0 out
  shift 2
  out=$(/usr/bin/time -f '%e %M' -o "$stats" "$PROGRAM" "$@" 2>&1 | head -1) || code=$?
  read -r secs kb <"$stats" || true
  [[ $secs =~ ^[0-9.]+$ ]] || { secs=$(tail -1 "$stats" | cut -d' ' -f1); kb=$(tail -1 "$stats" | cut -d' ' -f2); }
  printf '%5s MB %-22s exit %d %7.2f s peak %5d MB  %s\n' "$size" "$name" "$code" "$secs" \
    $((kb / 1024)) "${out:0:110}"
}

ROWS='<ROW ID="1" NAME="a"/><ROW ID="2" NAME="b"/></ROWS>'
for MB in $SIZES; do
  F=$WORK/t
  write "$F.xml" '<ROWS><ROW ID="1" NAME="a"/><ROW ID="2" NAME="b"><!--' p "$MB" '--></ROW></ROWS>'
  run "$MB" xml-comment-in-record xml "$F.xml" '<ROWS>|<ROW>'
  write "$F.xml" '<ROWS><?pi ' p "$MB" "?>$ROWS"
  run "$MB" xml-instruction xml "$F.xml" '<ROWS>|<ROW>'
  write "$F.xml" '<ROWS><X><![CDATA[' p "$MB" "]]></X>$ROWS"
  run "$MB" xml-cdata-unread xml "$F.xml" '<ROWS>|<ROW>'
  write "$F.xml" '<!DOCTYPE ROWS SYSTEM "' p "$MB" "\"><ROWS>$ROWS"
  run "$MB" xml-doctype-identifier xml "$F.xml" '<ROWS>|<ROW>'
  write "$F.xml" '<ROWS><ROW ID="1" NAME="a"/><' p "$MB" '/></ROWS>'
  run "$MB" xml-element-name xml "$F.xml" '<ROWS>|<ROW>'
  rm -f "$F.xml"
  write "$F.json" '[{"ID":1,' blank "$MB" '"NAME":"a"},{"ID":2,"NAME":"b"}]'
  run "$MB" json-blanks-in-record json "$F.json"
  rm -f "$F.json"
done
