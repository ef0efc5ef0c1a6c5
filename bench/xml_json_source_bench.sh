#!/usr/bin/env bash
# Timed command-line runs of the XML and JSON file sources beside their python peers, in one run:
# a ~204 MB XML file of one element per record read by bench_source_read (open to the last value)
# and by python3-lxml's iterparse (each record's values touched, then the element cleared), and a
# ~204 MB JSON array of objects read by bench_source_read and by python3's json.load, and the same
# records under the member "data" of an object with members before and after the array (data item
# path "data"), so that both shapes stand side by side (time and peak memory). Rounds
# alternate the program and its peer (Debian's python3, which has python3-lxml); prints the best wall seconds, the ratio (peer / Kestrova,
# above 1 means Kestrova is faster) and each side's peak resident memory (/usr/bin/time -v).
#
#   bench/xml_json_source_bench.sh BUILD_DIR [MB] [ROUNDS]      (204 MB and 3 rounds by default)
set -euo pipefail

BUILD=${1:?usage: xml_json_source_bench.sh BUILD_DIR [MB] [ROUNDS]}
BUILD=$(cd "$BUILD" && pwd)
MB=${2:-204}
ROUNDS=${3:-3}
PROGRAM=$BUILD/bench/bench_source_read
[[ -x $PROGRAM ]] || { echo "no $PROGRAM (configure with -DKESTROVA_BENCH=ON)" >&2; exit 1; }
PY=/usr/bin/python3
[[ -x $PY ]] || PY=python3
"$PY" -c "import lxml" 2>/dev/null || { echo "python3-lxml is not installed" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kestrova-source-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

"$PY" - "$WORK" "$MB" <<'PY'
import json, random, sys
work, mb = sys.argv[1], int(sys.argv[2])
size = mb * 1000 * 1000
rnd = random.Random(42)
cities = ["München", "Zürich", "Paris", "New York", "São Paulo"]
with open(work + "/records.xml", "w", encoding="utf-8") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<records>\n')
    written, i = 0, 0
    while written < size:
        i += 1
        note = "plain note" if rnd.random() < 0.75 else '<![CDATA[said "hi" & <left>]]>'
        rec = ('  <record id="%d" active="%s"><name>Customer %d</name><city>%s</city>'
               '<amount>%d.%02d</amount><created>2024-0%d-1%dT12:34:56Z</created>'
               '<note>%s</note><street>Main &amp; %d</street></record>\n'
               % (i, "true" if i % 2 else "false", rnd.randrange(100000), rnd.choice(cities),
                  rnd.randrange(1000000), rnd.randrange(100), 1 + i % 9, i % 10, note,
                  rnd.randrange(300)))
        out.write(rec)
        written += len(rec.encode("utf-8"))
    out.write("</records>\n")
with open(work + "/records.json", "w", encoding="utf-8") as out, \
        open(work + "/records_member.json", "w", encoding="utf-8") as member:
    out.write("[\n")
    member.write('{"meta": {"source": "export", "fields": ["id", "name", "city"], "page": 1},\n'
                 ' "data": [\n')
    written, i = 0, 0
    while written < size:
        i += 1
        rec = json.dumps({"id": i, "active": i % 2 == 0, "name": "Customer %d" % rnd.randrange(100000),
                          "city": rnd.choice(cities), "amount": rnd.randrange(100000000) / 100,
                          "created": "2024-0%d-1%dT12:34:56Z" % (1 + i % 9, i % 10),
                          "address": {"street": "Main & %d" % rnd.randrange(300), "zip": "%05d" % i},
                          "tags": ["a", "b"]}, ensure_ascii=False)
        out.write(("  " if i == 1 else ",\n  ") + rec)
        member.write(("  " if i == 1 else ",\n  ") + rec)
        written += len(rec.encode("utf-8")) + 4
    out.write("\n]\n")
    member.write('\n ],\n "links": {"next": null, "pages": [1, 2]}}\n')
PY

cat >"$WORK/lxml_peer.py" <<'PY'
import sys
from lxml import etree
rows = size = 0
for _, elem in etree.iterparse(sys.argv[1], events=("end",), tag="record"):
    rows += 1
    for key, value in elem.attrib.items():
        size += len(value)
    for child in elem:
        size += len(child.text or "")
    elem.clear()
    while elem.getprevious() is not None:
        del elem.getparent()[0]
print(rows, "rows", size, "value bytes")
PY
cat >"$WORK/json_peer.py" <<'PY'
import json, sys
rows = size = 0
for item in json.load(open(sys.argv[1], encoding="utf-8")):
    rows += 1
    for value in item.values():
        size += len(str(value))
print(rows, "rows", size, "value bytes")
PY
cat >"$WORK/json_member_peer.py" <<'PY'
import json, sys
rows = size = 0
for item in json.load(open(sys.argv[1], encoding="utf-8"))["data"]:
    rows += 1
    for value in item.values():
        size += len(str(value))
print(rows, "rows", size, "value bytes")
PY

now() { date +%s.%N; }
# Runs a command under /usr/bin/time -v; sets TAKEN and PEAK_KB, and OUTPUT to its first line.
timed() {
  local stats=$WORK/time.txt start end
  start=$(now)
  OUTPUT=$(/usr/bin/time -v -o "$stats" "$@" | head -1)
  end=$(now)
  TAKEN=$(python3 -c "print(f'{$end - $start:.3f}')")
  PEAK_KB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stats")
}
best() { python3 -c "import sys; print(min(float(a) for a in sys.argv[1:] if a))" "$@"; }
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }

echo "files: $(du -m "$WORK/records.xml" | cut -f1) MB XML, $(du -m "$WORK/records.json" | cut -f1) MB JSON; $ROUNDS rounds"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
report() { # name, program command..., --, peer command...
  local name=$1; shift
  local cmd=() peer=()
  while [[ $1 != -- ]]; do cmd+=("$1"); shift; done; shift
  peer=("$@")
  local k_best= p_best= k_peak=0 p_peak=0 k_out p_out
  for ((round = 1; round <= ROUNDS; round++)); do
    timed "${cmd[@]}"; k_best=$(best "$k_best" "$TAKEN"); ((PEAK_KB > k_peak)) && k_peak=$PEAK_KB; k_out=$OUTPUT
    timed "${peer[@]}"; p_best=$(best "$p_best" "$TAKEN"); ((PEAK_KB > p_peak)) && p_peak=$PEAK_KB; p_out=$OUTPUT
  done
  printf '%-6s Kestrova %7.3f s peak %5d MB (%s)\n' "$name" "$k_best" $((k_peak / 1024)) "$k_out"
  printf '%-6s peer     %7.3f s peak %5d MB (%s)\n' "$name" "$p_best" $((p_peak / 1024)) "$p_out"
  printf '%-6s ratio peer/Kestrova %s\n' "$name" "$(ratio "$p_best" "$k_best")"
  K_BEST=$k_best K_PEAK=$k_peak
}
report XML "$PROGRAM" xml "$WORK/records.xml" "<records>|<record>" -- "$PY" "$WORK/lxml_peer.py" "$WORK/records.xml"
report JSON "$PROGRAM" json "$WORK/records.json" -- "$PY" "$WORK/json_peer.py" "$WORK/records.json"
JSON_BEST=$K_BEST JSON_PEAK=$K_PEAK
report MEMBER "$PROGRAM" json "$WORK/records_member.json" data -- "$PY" "$WORK/json_member_peer.py" "$WORK/records_member.json"
echo "JSON shapes side by side: root array $JSON_BEST s peak $((JSON_PEAK / 1024)) MB, under \"data\" $K_BEST s peak $((K_PEAK / 1024)) MB, time ratio member/root $(ratio "$K_BEST" "$JSON_BEST")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
