# Sourced by the command-line benchmarks: a work folder named after $1 (removed at exit unless
# KESTROVA_BENCH_KEEP=1) holding a private stand-in with user BENCH; sets WORK, DB, PORT,
# PASSWORD, PSQL and LOGON, and exports the passwords and XDG_DATA_HOME. Needs STANDIN.
WORK=$(mktemp -d "/tmp/kestrova-$1-bench.XXXXXX")
chmod 755 "$WORK"
DB=$WORK/db
cleanup() {
  "$STANDIN" stop "$DB" >/dev/null 2>&1 || true
  [[ ${KESTROVA_BENCH_KEEP:-0} == 1 ]] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

"$STANDIN" init "$DB" >/dev/null
"$STANDIN" start "$DB" >/dev/null
PORT=$(<"$DB/port")
PASSWORD=bench$$
"$STANDIN" create-user "$DB" BENCH "$PASSWORD" >/dev/null
export PGPASSWORD=$PASSWORD KESTROVA_ORACLE_PASSWORD=$PASSWORD XDG_DATA_HOME=$WORK/data
PSQL=(psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PORT" -U BENCH -d ORCL)
LOGON=(oracle_username=BENCH "oracle_database=127.0.0.1:$PORT:ORCL")
