#!/usr/bin/env bash
# CTest fixture "kestrova_standin_db": `setup ENV_FILE` starts a private stand-in cluster on a free
# loopback port with the test users and writes its connection facts to ENV_FILE; `cleanup ENV_FILE`
# stops that cluster and removes its folder.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TOOL=$ROOT/scripts/standin-db

[[ $# -eq 2 && ($1 == setup || $1 == cleanup) ]] || {
  echo "usage: $0 setup|cleanup ENV_FILE" >&2
  exit 2
}
ACTION=$1
ENV_FILE=$2

# Stops and removes the cluster an env file names; only folders that hold a stand-in cluster go.
teardown_cluster() {
  local file=$1
  [[ -f $file ]] || return 0
  local dir status=0
  dir=$(sed -n 's/^KESTROVA_DB_DIR=//p' "$file")
  rm -f "$file"
  [[ -n $dir && -d $dir ]] || return 0
  "$TOOL" stop "$dir" || status=$?
  if [[ -f $dir/sids && -d $dir/data ]]; then
    rm -rf "$dir"
  fi
  return $status
}

# The shared cluster, and the one the tests that restart a server share ("<env file>.restart",
# made by the first of them).
teardown() {
  local status=0
  teardown_cluster "$ENV_FILE.restart" || status=$?
  rm -f "$ENV_FILE.restart.lock"
  teardown_cluster "$ENV_FILE" || status=$?
  return $status
}

if [[ $ACTION == cleanup ]]; then
  teardown
  exit
fi

# A run that died before its cleanup leaves its clusters behind: clear them first.
teardown || true

DIR=$(mktemp -d /tmp/kestrova-standin.XXXXXX)
fail() {
  "$TOOL" stop "$DIR" >/dev/null 2>&1 || true
  rm -rf "$DIR"
  exit 1
}
trap fail ERR

"$TOOL" init "$DIR"
"$TOOL" start "$DIR"
# The tests' server alone skips the disk flushes: a killed server leaves its writes to the system's
# page cache, so a commit it confirmed still survives (synchronous_commit stays on).
"$TOOL" psql "$DIR" -q -c "ALTER SYSTEM SET fsync = off" -c "SELECT pg_reload_conf()" >/dev/null
"$TOOL" create-user "$DIR" SCOTT tiger
"$TOOL" create-user "$DIR" KESTROVA_TEST secret

mkdir -p "$(dirname "$ENV_FILE")"
TMP_FILE=$ENV_FILE.tmp.$$
(
  umask 077
  cat >"$TMP_FILE" <<EOF
# Stand-in database of this test run (tests/common/standin_db_fixture.sh); removed by its cleanup.
KESTROVA_DB_HOST=127.0.0.1
KESTROVA_DB_PORT=$(<"$DIR/port")
KESTROVA_DB_SID=ORCL
KESTROVA_DB_DIR=$DIR
KESTROVA_DB_USER=SCOTT
KESTROVA_DB_PASSWORD=tiger
KESTROVA_DB_USER2=KESTROVA_TEST
KESTROVA_DB_PASSWORD2=secret
EOF
)
mv "$TMP_FILE" "$ENV_FILE"
trap - ERR
echo "stand-in database running on 127.0.0.1:$(<"$DIR/port") in $DIR"
