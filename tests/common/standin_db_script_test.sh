#!/usr/bin/env bash
# Guards scripts/standin-db end to end on a cluster of its own: init, start, status, create-user,
# password logons over loopback only, stop (twice), restart, committed rows kept when the server is
# killed, and the refusals of bad input.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TOOL=$ROOT/scripts/standin-db
PSQL=psql
[[ -x /usr/lib/postgresql/15/bin/psql ]] && PSQL=/usr/lib/postgresql/15/bin/psql

# shellcheck source=script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_checks.sh"
# Succeeds when the command fails.
fails() { ! "$@"; }
quiet() { "$@" >/dev/null 2>&1; }

DIR=$(mktemp -d /tmp/kestrova-standin-script.XXXXXX)
cleanup() {
  "$TOOL" stop "$DIR" >/dev/null 2>&1
  rm -rf "$DIR"
}
trap cleanup EXIT

tcp_sql() { # user password database sql
  PGPASSWORD=$2 PGCONNECT_TIMEOUT=5 "$PSQL" -X -A -t -w -h 127.0.0.1 -p "$PORT" -U "$1" -d "$3" -c "$4" 2>&1
}

out=$("$TOOL" init "$DIR" 2>&1)
check "init succeeds quietly" test $? -eq 0 -a -z "$out"
PORT=$(<"$DIR/port")
check "init records a port" test -n "$PORT"
check "init leaves the server stopped" fails quiet "$TOOL" status "$DIR"
check "init refuses a folder that holds a cluster" fails "$TOOL" init "$DIR"

out=$("$TOOL" start "$DIR" 2>&1)
check "start succeeds quietly" test $? -eq 0 -a -z "$out"
check "start again is a no-op" "$TOOL" start "$DIR"
check "status reports the port" bash -c "'$TOOL' status '$DIR' | grep -q '^running 127.0.0.1:$PORT'"

check "create-user folds the name to upper case" "$TOOL" create-user "$DIR" scott "t'i\\ger"
check "create-user refuses a reserved name" fails "$TOOL" create-user "$DIR" SYS x
check "create-user refuses an invalid name" fails "$TOOL" create-user "$DIR" "a b" x

out=$(tcp_sql SCOTT "t'i\\ger" ORCL "select current_schema()")
check "password logon over loopback lands in the user's schema ($out)" test "$out" = SCOTT
out=$(tcp_sql SCOTT "t'i\\ger" ORCL "select sys_context('USERENV','CURRENT_SCHEMA') from \"SYS\".\"DUAL\"")
check "compat schema is installed ($out)" test "$out" = SCOTT
out=$(tcp_sql SCOTT wrong ORCL "select 1")
check "a wrong password is refused" grep -q "password authentication failed" <<<"$out"
out=$(tcp_sql SCOTT "t'i\\ger" NOSUCHSID "select 1")
check "an unknown database is refused" grep -q 'database "NOSUCHSID" does not exist' <<<"$out"
out=$(tcp_sql postgres "" ORCL "select 1")
check "the superuser has no TCP logon" fails test "$out" = 1
check "a second create-user changes the password" "$TOOL" create-user "$DIR" SCOTT tiger
out=$(tcp_sql SCOTT tiger ORCL "select 1")
check "the new password works" test "$out" = 1
check "the server listens on 127.0.0.1 only" \
  grep -qx "listen_addresses = '127.0.0.1'" "$DIR/data/postgresql.conf"
out=$("$TOOL" psql "$DIR" -A -t -c "select current_database()" 2>&1)
check "psql reaches the SID database as superuser ($out)" test "$out" = ORCL

out=$("$TOOL" stop "$DIR" 2>&1)
check "stop succeeds quietly" test $? -eq 0 -a -z "$out"
check "stop again is a no-op" "$TOOL" stop "$DIR"
"$TOOL" status "$DIR" >/dev/null
check "status of a stopped server exits 3" test $? -eq 3
check "stop of a missing folder is a no-op" "$TOOL" stop "$DIR/nothing-here"
check "restart works" "$TOOL" start "$DIR"
out=$(tcp_sql SCOTT tiger ORCL "select 1")
check "users survive a restart" test "$out" = 1

# A commit reported to the client survives the server being killed at once afterwards.
out=$("$TOOL" psql "$DIR" -A -t -c "show synchronous_commit" 2>&1)
check "commits are synchronous ($out)" test "$out" = on
tcp_sql SCOTT tiger ORCL "create table KEPT (ID int)" >/dev/null
for row in $(seq 1 20); do
  tcp_sql SCOTT tiger ORCL "insert into KEPT values ($row)" >/dev/null
done
postmaster=$(head -n 1 "$DIR/data/postmaster.pid")
children=$(ps -o pid= --ppid "$postmaster")
# The server and its children at once, as a machine that loses power would end them.
kill -KILL "$postmaster" $children
# Waits for the killed server to be gone (tail returns when the process ends).
timeout 60 tail --pid="$postmaster" -f /dev/null || true
rm -f "$DIR/data/postmaster.pid"
check "start after a kill works" "$TOOL" start "$DIR"
out=$(tcp_sql SCOTT tiger ORCL "select count(*) from KEPT")
check "every committed row is back after the kill ($out)" test "$out" = 20
check "final stop" "$TOOL" stop "$DIR"

checks_summary
