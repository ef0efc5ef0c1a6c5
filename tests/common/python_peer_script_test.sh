#!/usr/bin/env bash
# Guards the tests' python client and server (python_peer.c, python_peer_server.py) on a server of
# its own (a copy of both in a folder of this test): a run through the client prints, reads and
# exits as /usr/bin/python3 does; a stale socket, a killed server and clients side by side still
# give every run; a stopped client ends its run; a request the server does not take runs in a
# python of its own.
#
#   python_peer_script_test.sh CLIENT SERVER_SCRIPT
set -uo pipefail

CLIENT_BUILT=${1:?usage: python_peer_script_test.sh CLIENT SERVER_SCRIPT}
SERVER_BUILT=${2:?usage: python_peer_script_test.sh CLIENT SERVER_SCRIPT}
PY=/usr/bin/python3

# shellcheck source=script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_checks.sh"

DIR=$(mktemp -d /tmp/kestrova-python-peer.XXXXXX)
cp "$CLIENT_BUILT" "$DIR/python-peer"
cp "$SERVER_BUILT" "$DIR/python_peer_server.py"
CLIENT=$DIR/python-peer
STATE=$DIR/python-peer.d
server_pid() { cat "$STATE/pid" 2>/dev/null; }
cleanup() {
  local pid
  pid=$(server_pid)
  [[ -n $pid ]] && kill "$pid" 2>/dev/null
  rm -rf "$DIR"
}
trap cleanup EXIT
cd "$DIR" || exit 1

# The same output (both files) and exit status as python3 itself, for each of these runs.
same() {
  local what=$1 input=$2
  shift 2
  local theirs ours their_code our_code
  theirs=$(printf '%s' "$input" | "$PY" "$@" 2>&1)
  their_code=$?
  ours=$(printf '%s' "$input" | "$CLIENT" "$@" 2>&1)
  our_code=$?
  if [[ $theirs == "$ours" && $their_code == "$our_code" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n  python3 (%s): %s\n  client (%s): %s\n' "$what" "$their_code" "$theirs" \
      "$our_code" "$ours" >&2
  fi
}
printf 'import sys\ndef f():\n    raise KeyError(sys.argv[1])\nprint("in", __name__)\nf()\n' >fails.py
printf 'import os, sys\nprint(sys.argv, os.getcwd(), sys.path[0] == os.path.dirname(os.path.realpath(__file__)))\n' >args.py
same "a printed line" "" -c 'print("hello")'
same "the arguments after -c" "" -c 'import sys; print(sys.argv)' one 'two words'
same "standard input" "a,b
c,d
" -c 'import csv, sys; print(list(csv.reader(sys.stdin)))'
same "an exit status" "" -c 'import sys; sys.exit(3)'
same "an exit message" "" -c 'import sys; sys.exit("no such sheet")'
same "an uncaught exception" "" -c 'raise ValueError("bad cell")'
same "a script's exception" "" fails.py K
same "a script's arguments and folder" "" args.py x y
same "the folder and environment" "" -c 'import os; print(os.getcwd(), os.environ.get("PEER_CHECK"))'
PEER_CHECK=set same "a variable of the run" "" -c 'import os; print(os.environ.get("PEER_CHECK"))'
same "the main module's name" "" -c 'print(__name__)'
same "text written in UTF-8" "" -c 'print("\u00e9\u4e2d")'
same "an import of a peer module" "" -c 'import openpyxl, xlrd; print(type(openpyxl.Workbook()).__name__)'
same "a syntax error" "" -c 'print(('
same "a script that is not there" "" missing.py
same "a flag the server does not take" "" -I -c 'import sys; print(sys.flags.isolated)'
check "one server runs" test -n "$(server_pid)"

# A stale socket: the server killed without its end, the socket file left.
first=$(server_pid)
kill -KILL "$first"
timeout 10 tail --pid="$first" -f /dev/null
check "the socket file is left behind" test -S "$STATE/sock"
out=$("$CLIENT" -c 'print(6 * 7)')
check "a run after a killed server ($out)" test "$out" = 42
check "a new server answers" test -n "$(server_pid)" -a "$(server_pid)" != "$first"

# A file that is no socket in its place.
kill "$(server_pid)"
timeout 10 tail --pid="$(server_pid)" -f /dev/null
rm -f "$STATE/sock"
echo junk >"$STATE/sock"
out=$("$CLIENT" -c 'print(6 * 7)')
check "a run after a socket replaced by a file ($out)" test "$out" = 42

# Clients side by side: each gets its own run; one server serves them.
kill "$(server_pid)"
timeout 10 tail --pid="$(server_pid)" -f /dev/null
pids=()
for index in $(seq 1 16); do
  "$CLIENT" -c "import sys; print(sys.argv[1])" "$index" >"out.$index" 2>&1 &
  pids+=($!)
done
codes=0
for pid in "${pids[@]}"; do
  wait "$pid" || codes=$((codes + 1))
done
right=0
for index in $(seq 1 16); do
  [[ $(cat "out.$index") == "$index" ]] && right=$((right + 1))
done
check "16 clients side by side, each its own answer ($right)" test "$right" = 16 -a "$codes" = 0
check "one server for all of them" test "$(pgrep -fc "python_peer_server.py $STATE")" = 1

# A server that ends during a run: the run still ends with its own status.
# The run tells it has started through a FIFO and waits on another until the server is gone.
rm -f started go
mkfifo started go
"$CLIENT" -c 'import sys; open("started", "w").close(); open("go").read(); sys.exit(7)' &
client=$!
timeout 60 cat started >/dev/null
kill -KILL "$(server_pid)"
timeout 60 sh -c 'echo >go'
wait "$client"
code=$?
check "a run whose server was killed ends with its status ($code)" test "$code" = 7

# A stopped client ends its run, a killed one too.
for stop in TERM KILL; do
  # The run is held on a FIFO nobody writes once it has told its id through another.
  rm -f started hold
  mkfifo started hold
  "$CLIENT" -c 'import os; f = open("started", "w"); f.write(str(os.getpid())); f.close(); open("hold").read()' &
  client=$!
  run=$(timeout 60 cat started)
  kill -"$stop" "$client"
  wait "$client" 2>/dev/null
  gone=no
  [[ -n $run ]] && timeout 10 tail --pid="$run" -f /dev/null && gone=yes
  check "a client stopped by SIG$stop ends its run" test "$gone" = yes
done

checks_summary
