#!/usr/bin/env bash
# A CSV file loaded into a table (batch mode, 6 columns: a number, a name, an amount, a date, a
# timestamp, a note) beside psql's \copy of the same file into the same stand-in, at 500,000 and
# 5,000,000 rows unless other sizes are given. Per size: each round's seconds, the medians, the
# ratio (\copy seconds / KestrovaCmd seconds: 1.0 or more means as fast as \copy), the client CPU
# seconds of each side and the server's CPU seconds during each.
#
#   bench/csv_load_bench.sh BUILD_DIR [ROWS ...]
#
# KESTROVA_BENCH_ROUNDS (5 here) and KESTROVA_BENCH_BASE (an earlier build run beside) as in
# bench/kestrova_cmd_bench.sh.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
build=${1:?usage: csv_load_bench.sh BUILD_DIR [ROWS ...]}
shift
sizes=("$@")
((${#sizes[@]})) || sizes=(500000 5000000)
for rows in "${sizes[@]}"; do
  KESTROVA_BENCH_MODES=csv KESTROVA_BENCH_ROUNDS=${KESTROVA_BENCH_ROUNDS:-5} \
    bash "$here/kestrova_cmd_bench.sh" "$build" "$rows"
done
