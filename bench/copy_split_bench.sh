#!/usr/bin/env bash
# What splitting one load into several COPY statements costs the server. The CSV file of
# csv_load_bench.sh (6 columns: a number, a name, an amount, a date, a timestamp, a note) goes into
# a table made just before by another server process, through psql, in one transaction: once as a
# single COPY, and once per chunk size as one COPY of CHUNK rows after another, each in a savepoint
# of its own (as a batch load of KestrovaCmd sends its groups). Per chunk size: the COPY
# statements, the medians of the server process's CPU seconds and minor page faults (from /proc, so
# the stand-in runs here) and of the seconds; then the same chunks loaded again by the same server
# process, whose shared buffers it has already touched.
#
#   bench/copy_split_bench.sh [ROWS [CHUNK ...]]     (500000 rows, chunks of 100000 and 10000)
#
# KESTROVA_BENCH_ROUNDS (3 here) and KESTROVA_BENCH_KEEP as in bench/kestrova_cmd_bench.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROWS=${1:-500000}
shift || true
CHUNKS=("$@")
((${#CHUNKS[@]})) || CHUNKS=(100000 10000)
ROUNDS=${KESTROVA_BENCH_ROUNDS:-3}
STANDIN=$ROOT/scripts/standin-db
source "$ROOT/bench/standin_bench_setup.sh" copysplit

python3 - "$WORK/load.csv" "$ROWS" <<'EOF'
import sys
path, rows = sys.argv[1], int(sys.argv[2])
with open(path, "w", encoding="utf-8", newline="\n") as out:
    for i in range(1, rows + 1):
        born = "%04d-%02d-%02d" % (1950 + i % 60, 1 + i % 12, 1 + i % 28)
        created = "%04d-%02d-%02d %02d:%02d:%02d" % (2000 + i % 25, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60)
        out.write(",".join((str(i), "customer %d" % i, "%d.%02d" % (i % 100000, i % 100), born, created,
                            "Grüße aus Zürich #%d" % i)) + "\n")
EOF

TABLE='"BENCH"."T" ("ID" numeric(10,0), "NAME" oracle.varchar2(40), "AMOUNT" numeric(12,2), "BORN" oracle.date, "CREATED" timestamp(6), "NOTE" oracle.nvarchar2(60))'
# The script that loads the chunks of folder $1 into the table made before it, then into a fresh
# one, in one server process, printing after each load that process's CPU ticks and minor faults.
write_script() {
  local folder=$1 script=$2 chunk pass
  {
    echo 'select pg_backend_pid() as pid \gset'
    echo '\setenv BENCH_PID :pid'
    echo 'set client_min_messages = warning;'
    for pass in 1 2; do
      if ((pass == 2)); then
        echo 'drop table "BENCH"."T";'
        echo "create table $TABLE;"
      fi
      echo 'begin;'
      for chunk in "$folder"/c*; do
        echo 'savepoint s;'
        echo "\\copy \"BENCH\".\"T\" from '$chunk' with (format csv)"
        echo 'release savepoint s;'
      done
      echo 'commit;'
      echo "\\! awk '{print \$14 + \$15, \$10}' /proc/\$BENCH_PID/stat"
    done
  } >"$script"
}

TICK=$(getconf CLK_TCK)
median() { python3 -c "import statistics, sys; print(f'{statistics.median(float(a) for a in sys.argv[1:]):.2f}')" "$@"; }
declare -A CPU FAULTS TAKEN AGAIN STATEMENTS
SIZES=("$ROWS" "${CHUNKS[@]}")
for size in "${SIZES[@]}"; do
  mkdir -p "$WORK/chunks$size"
  split -l "$size" -d -a 4 "$WORK/load.csv" "$WORK/chunks$size/c"
  STATEMENTS[$size]=$(find "$WORK/chunks$size" -type f | wc -l)
  write_script "$WORK/chunks$size" "$WORK/load$size.sql"
done

echo "$ROWS rows x 6 columns; $ROUNDS rounds; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= ROUNDS; round++)); do
  line="round $round"
  for size in "${SIZES[@]}"; do
    # The table is made by another server process, as a load's table is.
    "${PSQL[@]}" -c 'set client_min_messages = warning' -c 'drop table if exists "BENCH"."T"' \
      -c "create table $TABLE"
    start=$(date +%s.%N)
    mapfile -t passes < <("${PSQL[@]}" -f "$WORK/load$size.sql")
    end=$(date +%s.%N)
    read -r first_ticks first_faults <<<"${passes[0]}"
    read -r second_ticks _ <<<"${passes[1]}"
    CPU[$size]+=" $(python3 -c "print($first_ticks / $TICK)")"
    FAULTS[$size]+=" $first_faults"
    AGAIN[$size]+=" $(python3 -c "print(($second_ticks - $first_ticks) / $TICK)")"
    TAKEN[$size]+=" $(python3 -c "print($end - $start)")"
    line+="  ${STATEMENTS[$size]} COPY: $(python3 -c "print(f'{$first_ticks / $TICK:.2f}')") s cpu"
  done
  echo "$line"
done

echo "medians (server process; both passes' seconds together)"
for size in "${SIZES[@]}"; do
  printf '%6s COPY of %8s rows: cpu %s s, %s minor faults; loaded again by the same process: cpu %s s; %s s\n' \
    "${STATEMENTS[$size]}" "$size" "$(median ${CPU[$size]})" "$(median ${FAULTS[$size]} | cut -d. -f1)" \
    "$(median ${AGAIN[$size]})" "$(median ${TAKEN[$size]})"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
