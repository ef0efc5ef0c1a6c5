#!/usr/bin/env bash
# How busy the test run keeps the cores: runs ctest on a built tree under `perf stat -e task-clock`
# (the CPU time of ctest and of every process it starts, the servers it starts as daemons
# included) and prints the wall time, that CPU time, the sum of the tests' own times, and the cores
# the run kept busy on average. A run whose CPU time is well under its wall time times the cores it
# may use waits (on servers starting, on sleeps, on disk) and gains from more jobs than cores.
#
#   bench/ctest_cpu.sh BUILD_DIR [--cores LIST] [CTEST_ARGS...]
#
#   --cores LIST   run ctest under `taskset -c LIST` (e.g. 0,1: two cores)
#   CTEST_ARGS     passed on to ctest (e.g. -j 4 -R Regex; by default -j 2 and every test)
set -euo pipefail

BUILD=${1:?usage: bench/ctest_cpu.sh BUILD_DIR [--cores LIST] [CTEST_ARGS...]}
shift
PIN=()
if [[ ${1:-} == --cores ]]; then
  PIN=(taskset -c "$2")
  shift 2
fi
ARGS=("$@")
((${#ARGS[@]})) || ARGS=(-j 2)
command -v perf >/dev/null || { echo "ctest_cpu.sh: perf is not installed (linux-perf)" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-ctest-cpu.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

echo "cores: ${PIN[*]:-all $(nproc)}, ctest ${ARGS[*]}, load: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
start=$(date +%s.%N)
"${PIN[@]}" perf stat -x, -e task-clock -o "$WORK/perf.txt" \
  ctest --test-dir "$BUILD" --timeout 120 "${ARGS[@]}" >"$WORK/ctest.log" 2>&1 || status=$?
end=$(date +%s.%N)

python3 - "$WORK/ctest.log" "$WORK/perf.txt" "$start" "$end" "${#PIN[@]}" "${PIN[2]:-}" <<'PY'
import os, re, sys
log, perf, start, end, pinned, cores = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
line = re.compile(r"Test +#\d+: (\S+).*? (?:\.+ +|\.*\*+)(\w[\w :]*?)\s+([\d.]+) sec")
tests = [(float(m.group(3)), m.group(1), m.group(2).strip())
         for m in map(line.search, open(log, errors="replace")) if m]
cpu = 0.0
for text in open(perf):
    part = text.split(",")
    if len(part) > 2 and part[2] == "task-clock":
        cpu = float(part[0]) / 1000
wall = end - start
ncores = len(cores.split(",")) if pinned else os.cpu_count()
own = sum(t[0] for t in tests)
failed = [t for t in tests if t[2] != "Passed"]
print(f"tests: {len(tests)} run, {len(tests) - len(failed)} passed")
print(f"wall {wall:.0f} s; CPU {cpu:.0f} s (every process the run started); "
      f"the tests' own times add up to {own:.0f} s")
print(f"cores kept busy: {cpu / wall:.2f} of {ncores}; CPU per second of a test's own time: "
      f"{cpu / own if own else 0:.2f}")
for seconds, name, result in failed:
    print(f"not passed: {name} ({result}, {seconds:.0f} s)")
PY
exit $status
