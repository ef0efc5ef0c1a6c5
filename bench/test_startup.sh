#!/usr/bin/env bash
# What starting a test program costs: ctest runs each test in a process of its own, so a program
# that builds large data when it starts (a table of cases whose values are made up front) pays it
# once per test. For each test program of a built tree, prints its tests, the CPU seconds (user +
# system, the middle of three) and the largest resident size of `--gtest_list_tests`, and that CPU
# times its tests: what its starts cost a whole run.
#
#   bench/test_startup.sh BUILD_DIR
set -euo pipefail

BUILD=${1:?usage: bench/test_startup.sh BUILD_DIR}
printf '%-24s %6s %8s %9s %10s\n' program tests "CPU s" "max KB" "run CPU s"
for Program in "$BUILD"/tests/test_*; do
  [[ -f $Program && -x $Program ]] || continue
  Tests=$("$Program" --gtest_list_tests 2>/dev/null | grep -c '^  ' || true)
  read -r Cpu Kb < <(for _ in 1 2 3; do
    /usr/bin/time -f '%U %S %M' "$Program" --gtest_list_tests 2>&1 >/dev/null | tail -1
  done | awk '{ print $1 + $2, $3 }' | sort -n | sed -n 2p)
  printf '%-24s %6d %8.2f %9d %10.0f\n' "$(basename "$Program")" "$Tests" "$Cpu" "$Kb" \
    "$(awk -v c="$Cpu" -v t="$Tests" 'BEGIN { print c * t }')"
done
