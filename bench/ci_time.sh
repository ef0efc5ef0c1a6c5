#!/usr/bin/env bash
# Where CI's time goes: builds a fresh clone of this tree's HEAD (or a build folder given) and runs
# every test as CI does, then prints the build time (wall and CPU seconds, and whether the compiler
# cache held any of it: only a build that missed it throughout gives a fresh machine's cold CPU
# figure) and its slowest steps, the test time, the sum of the tests' own times, the 20 slowest
# tests and the time projected on 2 cores.
#
#   bench/ci_time.sh [--cores LIST] [--jobs N] [--cold] [--steps] [--build DIR] [-- CTEST_ARGS...]
#
#   --cores LIST   run everything under `taskset -c LIST` (e.g. 0,1: two cores)
#   --jobs N       build and test jobs (by default the number of cores it may use)
#   --cold         an empty private ccache, as a machine that never built the tree
#   --steps        also record each compile's and link's CPU seconds (bench/build_step_cpu.sh) and
#                  print the costliest steps and the CPU by kind (bench/build_steps.py)
#   --build DIR    no clone: configure and build DIR from this tree (an incremental figure)
#   CTEST_ARGS     passed on to ctest (e.g. -R Regex to time a few suites; CI runs them all)
#
# Environment: KESTROVA_BENCH_KEEP=1 keeps the clone and its build; CI=true as .ci/run sets it.
#
# The projection on 2 cores: the build's CPU seconds over 2, and the larger of the tests' own times
# and their CPU (the servers' included) over 2 (or the slowest test, when that is longer). On a
# machine loaded by other work each test's time is longer than on an idle one, so the projection is
# high there; run with --cores 0,1 --jobs 2 on a quiet machine for the measured figure itself.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CORES=""
JOBS=""
COLD=0
STEPS=0
BUILD=""
CTEST_ARGS=()
while (($#)); do
  case $1 in
    --cores) CORES=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --cold) COLD=1; shift ;;
    --steps) STEPS=1; shift ;;
    --build) BUILD=$2; shift 2 ;;
    --) shift; CTEST_ARGS=("$@"); break ;;
    *) echo "ci_time.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ -n $CORES && -z ${KESTROVA_CI_TIME_PINNED:-} ]]; then
  export KESTROVA_CI_TIME_PINNED=1
  args=(--cores "$CORES")
  [[ -n $JOBS ]] && args+=(--jobs "$JOBS")
  ((COLD)) && args+=(--cold)
  ((STEPS)) && args+=(--steps)
  [[ -n $BUILD ]] && args+=(--build "$BUILD")
  exec taskset -c "$CORES" bash "${BASH_SOURCE[0]}" "${args[@]}" -- "${CTEST_ARGS[@]}"
fi
[[ -n $JOBS ]] || JOBS=$(nproc)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-ci-time.XXXXXX")
cleanup() {
  if [[ ${KESTROVA_BENCH_KEEP:-} == 1 ]]; then
    echo "kept: $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT

if [[ -z $BUILD ]]; then
  git clone --quiet --no-hardlinks "$ROOT" "$WORK/src"
  SRC=$WORK/src
  BUILD=$SRC/build/ci
else
  SRC=$ROOT
  mkdir -p "$BUILD"
  BUILD=$(cd "$BUILD" && pwd)
fi
if ((COLD)); then
  export CCACHE_DIR=$WORK/ccache
  mkdir -p "$CCACHE_DIR"
fi

# Each step's CPU: the step launcher stands where ccache stood (and runs ccache for the compiles).
CONFIGURE_ARGS=()
if ((STEPS)); then
  export KESTROVA_STEP_LOG=$WORK/steps.log KESTROVA_STEP_CCACHE=$(command -v ccache || true)
  : >"$KESTROVA_STEP_LOG"
  CONFIGURE_ARGS=(-DCCACHE_PROGRAM="$ROOT/bench/build_step_cpu.sh"
    -DCMAKE_CXX_LINKER_LAUNCHER="$ROOT/bench/build_step_cpu.sh"
    -DCMAKE_C_LINKER_LAUNCHER="$ROOT/bench/build_step_cpu.sh")
fi

echo "tree: $(git -C "$SRC" rev-parse --short HEAD), cores: $(nproc), jobs: $JOBS, load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The compiler cache's hits and misses, before and after the build: its CPU figure is a cold
# build's only when every compile missed.
cache_counts() {
  if command -v ccache >/dev/null 2>&1; then
    ccache --print-stats 2>/dev/null |
      awk -F'\t' '$1 ~ /^(direct|preprocessed)_cache_hit$/ {h += $2} $1 == "cache_miss" {m = $2}
                   END {print h + 0, m + 0}'
  else
    echo "0 0"
  fi
}
read -r HITS_BEFORE MISSES_BEFORE < <(cache_counts)

# The build: wall seconds, and the CPU seconds of the compilers and linkers (user + system).
/usr/bin/time -o "$WORK/build.time" -f '%e %U %S' bash -c '
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_TESTS=ON "${@:5}" >/dev/null &&
  cmake --build "$2" -j "$3" >"$4" 2>&1' build "$SRC" "$BUILD" "$JOBS" "$WORK/build.log" "${CONFIGURE_ARGS[@]}" ||
  { tail -50 "$WORK/build.log"; echo "ci_time.sh: the build failed" >&2; exit 1; }
read -r BUILD_WALL BUILD_USER BUILD_SYS <"$WORK/build.time"
read -r HITS_AFTER MISSES_AFTER < <(cache_counts)
CACHE_HITS=$((HITS_AFTER - HITS_BEFORE))
CACHE_MISSES=$((MISSES_AFTER - MISSES_BEFORE))
((STEPS)) && python3 "$ROOT/bench/build_steps.py" "$KESTROVA_STEP_LOG"

# The tests, as scripts/test runs them.
# The CPU of everything the tests start, the servers they start as daemons included (perf counts
# every descendant; time(1) only those reaped).
status=0
PERF=()
command -v perf >/dev/null && PERF=(perf stat -x, -e task-clock -o "$WORK/perf.txt")
/usr/bin/time -o "$WORK/test.time" -f '%e %U %S' "${PERF[@]}" \
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 120 "${CTEST_ARGS[@]}" \
  >"$WORK/ctest.log" 2>&1 || status=$?
read -r TEST_WALL TEST_USER TEST_SYS <"$WORK/test.time"
TEST_CPU=0
[[ -f $WORK/perf.txt ]] && TEST_CPU=$(awk -F, '$3 == "task-clock" { printf "%.0f", $1 / 1000 }' "$WORK/perf.txt")

python3 - "$WORK/ctest.log" "$BUILD/.ninja_log" "$BUILD_WALL" "$BUILD_USER" "$BUILD_SYS" "$TEST_WALL" "$TEST_USER" \
  "$TEST_SYS" "$CACHE_HITS" "$CACHE_MISSES" "$TEST_CPU" <<'PY'
import re, sys
log, ninja_log = sys.argv[1], sys.argv[2]
bw, bu, bs, tw, tu, ts = map(float, sys.argv[3:9])
hits, misses = map(int, sys.argv[9:11])
all_cpu = float(sys.argv[11])
line = re.compile(r"Test +#\d+: (\S+).*? (?:\.+ +|\.*\*+)(\w[\w :]*?)\s+([\d.]+) sec")
tests = []
for text in open(log, errors="replace"):
    m = line.search(text)
    if m:
        tests.append((float(m.group(3)), m.group(1), m.group(2).strip()))
# A row that skips itself (a shape its reader does not meet) is neither passed nor failed.
skipped = [t for t in tests if t[2] == "Skipped"]
failed = [t for t in tests if t[2] not in ("Passed", "Skipped")]
total = sum(t[0] for t in tests)
slowest = max((t[0] for t in tests), default=0)
cold = hits == 0
if misses == 0 and hits == 0:
    cache = "cold: no compile went through the compiler cache"
elif cold:
    cache = f"cold: all {misses} compiles missed the compiler cache"
else:
    cache = f"compiler cache: {hits} hits, {misses} misses; --cold for a fresh machine's figure"
print(f"build: {bw:.0f} s wall, {bu + bs:.0f} s CPU (user {bu:.0f}, system {bs:.0f}; {cache})")
# Ninja's log of this build: each step's wall time (the last entry of a target counts).
steps = {}
try:
    for text in open(ninja_log, errors="replace"):
        part = text.rstrip("\n").split("\t")
        if len(part) == 5 and part[0].isdigit():
            steps[part[3]] = (int(part[1]) - int(part[0])) / 1000
except OSError:
    pass
if steps:
    print("10 slowest build steps (wall; a unity batch names its test program):")
    for target, seconds in sorted(steps.items(), key=lambda s: -s[1])[:10]:
        print(f"  {seconds:8.1f} s  {target}")
print(f"tests: {tw:.0f} s wall, {len(tests)} run, {len(tests) - len(failed) - len(skipped)} passed, "
      f"{len(skipped)} skipped themselves; "
      f"their own times add up to {total:.0f} s; the test processes' CPU (without the servers "
      f"they start as daemons): {tu + ts:.0f} s" +
      (f"; with the servers: {all_cpu:.0f} s" if all_cpu else ""))
print(f"total: {bw + tw:.0f} s ({(bw + tw) / 60:.1f} min)")
print("20 slowest tests:")
for seconds, name, result in sorted(tests, reverse=True)[:20]:
    print(f"  {seconds:8.1f} s  {name}{'' if result == 'Passed' else '  (' + result + ')'}")
for bound in (60, 20):
    over = [t[0] for t in tests if t[0] > bound]
    print(f"tests over {bound} s: {len(over)}, {sum(over):.0f} s")
build2 = (bu + bs) / 2
# Two cores run at most two CPU seconds a second: a test that runs the program and a server
# beside it takes longer on them than its time on a larger machine says.
tests2 = max(total / 2, all_cpu / 2, slowest)
print(f"projected on 2 cores: build {build2:.0f} s{'' if cold else ' (cache as found)'} + tests "
      f"{tests2:.0f} s = {(build2 + tests2) / 60:.1f} min")
for seconds, name, result in failed:
    print(f"not passed: {name} ({result}, {seconds:.0f} s)")
PY
exit $status
