#!/usr/bin/env bash
# What a python peer check costs the tests: ROUNDS runs of a peer reading a workbook with
# openpyxl, started as /usr/bin/python3 and through the tests' python client (tests/common/
# python_peer.c, which forks from the server that has the peers imported). Prints the CPU seconds
# of each way, the server's included (a server of this script's own, stopped at its end).
#
#   bench/python_peer_cost.sh BUILD_DIR [ROUNDS]
set -euo pipefail

BUILD=$(cd "${1:?usage: bench/python_peer_cost.sh BUILD_DIR [ROUNDS]}" && pwd)
ROUNDS=${2:-20}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-python-peer-cost.XXXXXX")
cp "$BUILD/tests/python-peer" "$BUILD/tests/python_peer_server.py" "$WORK/"
cleanup() {
  [[ -f $WORK/python-peer.d/pid ]] && kill "$(cat "$WORK/python-peer.d/pid")" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
/usr/bin/python3 -c 'import openpyxl; b = openpyxl.Workbook(); b.active.append([1, "a"]); b.save("b.xlsx")'
READ='import openpyxl, sys; print(list(openpyxl.load_workbook(sys.argv[1]).active.values))'

# CPU seconds (user + system) of the command and of what it waited for.
cpu() {
  /usr/bin/time -f '%U %S' -o time.txt "$@" >/dev/null
  awk '{ print $1 + $2 }' time.txt
}
runs() {
  local i
  for ((i = 0; i < ROUNDS; i++)); do "$@" -c "$READ" b.xlsx >/dev/null; done
}
# The server's own CPU so far (itself and the runs it forked and waited for).
server_cpu() { awk '{ print ($14 + $15 + $16 + $17) / 100 }' "/proc/$(cat python-peer.d/pid)/stat"; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), rounds: $ROUNDS"
direct=$(cpu bash -c "$(declare -f runs); READ='$READ' ROUNDS=$ROUNDS runs /usr/bin/python3")
./python-peer -c 'pass'
before=$(server_cpu)
client=$(cpu bash -c "$(declare -f runs); READ='$READ' ROUNDS=$ROUNDS runs ./python-peer")
after=$(server_cpu)
awk -v d="$direct" -v c="$client" -v b="$before" -v a="$after" -v n="$ROUNDS" 'BEGIN {
  printf "  %-44s %8.2f CPU s (%.3f a run)\n", "python3 started for each run", d, d / n
  printf "  %-44s %8.2f CPU s (%.3f a run)\n", "through the client (server included)", c + a - b, (c + a - b) / n
}'
