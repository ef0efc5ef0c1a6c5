# Sourced by the benchmarks of what the tests cost: a work folder named after $1 (removed at exit)
# holding a private stand-in with the tests' two users and their env file, as the tests' fixture
# makes them. Sets WORK, PORT, ENV_FILE and PSQL; defines two_row_load SESSION LOADTYPE, which
# writes a session loading in.csv's two rows into SCOTT.T. Needs HERE (the tree) and STANDIN.
PSQL=/usr/lib/postgresql/15/bin/psql
[[ -x $PSQL ]] || PSQL=psql

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-$1.XXXXXX")
chmod 755 "$WORK"
cleanup() {
  "$STANDIN" stop "$WORK/db" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

"$STANDIN" init "$WORK/db" >/dev/null
"$STANDIN" start "$WORK/db"
"$STANDIN" create-user "$WORK/db" SCOTT tiger
"$STANDIN" create-user "$WORK/db" KESTROVA_TEST secret
PORT=$(<"$WORK/db/port")
ENV_FILE=$WORK/standin-db.env
cat >"$ENV_FILE" <<ENV
KESTROVA_DB_HOST=127.0.0.1
KESTROVA_DB_PORT=$PORT
KESTROVA_DB_SID=ORCL
KESTROVA_DB_DIR=$WORK/db
KESTROVA_DB_USER=SCOTT
KESTROVA_DB_PASSWORD=tiger
KESTROVA_DB_USER2=KESTROVA_TEST
KESTROVA_DB_PASSWORD2=secret
ENV

two_row_load() {
  printf 'ID,NAME\n1,one\n2,two\n' >"$WORK/in.csv"
  cat >"$1" <<SESSION
[Load]
ConvertType=CsvToTable
SourceType=Csv
DestType=Table
SourceEncodingName=utf8
SourceQuotedBy="
SourceHeader=1
SourceDelimiter=,
SourceStoreType=File
SourceFile=$WORK/in.csv
DestSchema=SCOTT
DestTable=T
LoadType=$2
DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##
ErrorsToAllow=0
SESSION
}
