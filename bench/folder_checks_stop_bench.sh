#!/usr/bin/env bash
# The checks a folder load makes of its files before the logon: a DataFolder of one-line CSV
# files (100,000 unless another count is given), a script asked for outside it. Prints how long
# the checks take when the run is let go on (its logon then fails at once: the port refuses), and
# how long the run takes to end after a SIGTERM sent 1 s after its start, with the stop line of
# its log. With strace installed, also how often the folder is listed and a file of it looked at.
#
#   bench/folder_checks_stop_bench.sh BUILD_DIR [FILES]
set -euo pipefail
build=$(cd "${1:?usage: folder_checks_stop_bench.sh BUILD_DIR [FILES]}" && pwd)
files=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
(cd "$work/in" && seq 1 "$files" | xargs -n 1000 sh -c 'for i; do echo "ID" > "f$i.csv"; done' _)
cat > "$work/s.ldm" <<SESSION
[Load]
ConvertType=CsvSetToTable
DataFolder=$work/in
Filter=*.csv
DestTable=T
LoadType=0
SaveTo=SQL File
SaveToSqlFile=$work/out.sql
SESSION
cmd=("$build/app/KestrovaCmd" "session=$work/s.ldm" "logfile=$work/run.log"
     oracle_username=U oracle_database=127.0.0.1:1:ORCL)
start=$(date +%s.%N)
KESTROVA_ORACLE_PASSWORD=x "${cmd[@]}" 2>/dev/null || true
echo "files $files: checks and a refused logon: $(echo "$(date +%s.%N) - $start" | bc) s"
rm -f "$work/run.log"
KESTROVA_ORACLE_PASSWORD=x "${cmd[@]}" 2>/dev/null &
pid=$!
sleep 1
sent=$(date +%s.%N)
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
echo "SIGTERM 1 s after the start: ended $(echo "$(date +%s.%N) - $sent" | bc) s later"
grep -m1 "Stopped by" "$work/run.log" || echo "(no stop line: the run had ended before the stop)"
if command -v strace >/dev/null; then
  rm -f "$work/run.log"
  KESTROVA_ORACLE_PASSWORD=x strace -f -e trace=openat,getdents64,stat,newfstatat,statx \
    -o "$work/trace" "${cmd[@]}" 2>/dev/null || true
  echo "folder listings (opens of the folder): $(grep -c "\"$work/in/*\", O_RDONLY.*O_DIRECTORY" "$work/trace")," \
    "looks at f1.csv: $(grep -c '/f1.csv"' "$work/trace")"
fi
