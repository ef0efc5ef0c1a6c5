// Guards the stand-in server's Oracle compatibility schema over plain libpq: catalogue views and
// their Oracle type texts, SYS_CONTEXT, and the Oracle date masks of to_date/to_timestamp/to_char.
#include "tests/common/StandinDb.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::optional<std::string>>;

/// One libpq session; statements are sent as the database layer sends them after its rewriting.
class PgSession {
public:
    PgSession(const testsupport::StandinDb& Db, const std::string& User,
              const std::string& Password) {
        // Keys and Values are read in parallel up to the null that ends both, so a new key needs
        // its value at the same position.
        const char* Keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout",
                              nullptr};
        // Values keeps bare pointers, so the port text needs a named string that lives until the
        // connect call has returned.
        const std::string Port = std::to_string(Db.Port);
        const char* Values[] = {Db.Host.c_str(),  Port.c_str(), Db.Sid.c_str(), User.c_str(),
                                Password.c_str(), "10",         nullptr};
        // With expand_dbname at 0 the database name is taken literally and is not parsed as a
        // connection string.
        Conn_ = PQconnectdbParams(Keys, Values, /*expand_dbname=*/0);
        if (PQstatus(Conn_) != CONNECTION_OK)
            throw std::runtime_error("logon as " + User + " failed: " + PQerrorMessage(Conn_));
        // The expected texts depend on these two settings. An instant is printed in the session's
        // zone, as in "2020-07-01 10:00:00+00", a zoned conversion without a zone in its input
        // answers UTC, and a cast of a date to text uses the ISO form.
        Exec("SET TimeZone = 'UTC'");
        Exec("SET DateStyle = 'ISO, YMD'");
    }
    // The session owns the connection. Copying is deleted because two owners would finish the same
    // connection twice.
    ~PgSession() { PQfinish(Conn_); }
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    /// Rows of a statement that must succeed.
    std::vector<Row> Exec(const std::string& Sql, const std::vector<std::string>& Params = {}) {
        // The deleter releases the result on each way out, including the throw below.
        std::unique_ptr<PGresult, decltype(&PQclear)> Result(Run(Sql, Params), &PQclear);
        ExecStatusType Status = PQresultStatus(Result.get());
        // Commands such as CREATE TABLE end with PGRES_COMMAND_OK, queries with PGRES_TUPLES_OK
        // even when they find no row. Any other status becomes an exception carrying the
        // statement, and inside a transaction block the server then refuses further statements
        // until a rollback.
        if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK)
            throw std::runtime_error(Sql + "\n" + PQresultErrorMessage(Result.get()));
        std::vector<Row> Rows;
        // A command without a result set has zero tuples, so the loop is skipped and the caller
        // gets an empty vector.
        for (int RowIdx = 0; RowIdx < PQntuples(Result.get()); ++RowIdx) {
            Row Values;
            for (int ColumnIdx = 0; ColumnIdx < PQnfields(Result.get()); ++ColumnIdx) {
                // PQgetvalue returns an empty text for NULL as well, so the null flag has to be
                // asked first to keep the two apart.
                if (PQgetisnull(Result.get(), RowIdx, ColumnIdx))
                    Values.emplace_back(std::nullopt);
                else
                    Values.emplace_back(PQgetvalue(Result.get(), RowIdx, ColumnIdx));
            }
            Rows.push_back(std::move(Values));
        }
        return Rows;
    }

    /// First column of the only row.
    std::optional<std::string> Value(const std::string& Sql,
                                     const std::vector<std::string>& Params = {}) {
        std::vector<Row> Rows = Exec(Sql, Params);
        // Two rows are refused just like none, so a query that matches more than intended cannot
        // pass on the strength of its first row.
        if (Rows.size() != 1 || Rows[0].empty())
            throw std::runtime_error(Sql + ": expected one row, got " +
                                     std::to_string(Rows.size()));
        return Rows[0][0];
    }

    /// The primary error message of a statement that must fail (empty when it succeeded).
    std::string Error(const std::string& Sql, const std::vector<std::string>& Params = {}) {
        // A failed statement aborts the whole PostgreSQL transaction. Rolling back to this
        // savepoint makes it usable again, which lets one test check many errors in a row.
        // SAVEPOINT needs an open transaction block, so this method works on a session that has
        // sent BEGIN and throws on one that has not.
        Exec("SAVEPOINT before_error");
        std::unique_ptr<PGresult, decltype(&PQclear)> Result(Run(Sql, Params), &PQclear);
        ExecStatusType Status = PQresultStatus(Result.get());
        std::string Message;
        if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK) {
            // The primary field holds the bare message without severity, detail or position, so it
            // can be compared with an exact ORA text. It can be null for an error raised by libpq
            // itself, and then the complete message is taken.
            const char* Primary = PQresultErrorField(Result.get(), PG_DIAG_MESSAGE_PRIMARY);
            Message = Primary ? Primary : PQresultErrorMessage(Result.get());
        }
        // This runs after success too, so whatever the statement changed is undone in both cases.
        // The savepoint is not released; the next call sets one of the same name, and a rollback
        // goes to the newest.
        Exec("ROLLBACK TO SAVEPOINT before_error");
        return Message;
    }

private:
    // Parameters and results travel as text, and the server infers the parameter types because
    // none are given. PQexecParams accepts a single statement per call. A parameter cannot be NULL
    // here, so a test that needs NULL writes it into the SQL.
    PGresult* Run(const std::string& Sql, const std::vector<std::string>& Params) {
        std::vector<const char*> Values;
        // The pointers refer to the caller's strings, which outlive the call, so nothing is
        // copied.
        for (const auto& Param : Params)
            Values.push_back(Param.c_str());
        return PQexecParams(Conn_, Sql.c_str(), static_cast<int>(Values.size()), nullptr,
                            Values.data(), nullptr, nullptr, 0);
    }

    PGconn* Conn_ = nullptr;
};

// Turns NULL into a visible marker, which lets the case tables below state expected values as
// plain C strings.
std::string Text(const std::optional<std::string>& Value) {
    return Value ? *Value : "<null>";
}

/// Every test runs as SCOTT inside a transaction that is rolled back, so its tables vanish again.
class OracleCompatTest : public testsupport::StandinDbTest {
protected:
    void SetUp() override {
        StandinDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each test logs on with a session of its own, so settings and an aborted transaction do
        // not carry over to the next test.
        Scott = std::make_unique<PgSession>(Db(), Db().User, Db().Password);
        // PostgreSQL rolls back DDL along with data, so tables created after this leave no trace.
        // The savepoint in Error depends on this transaction as well.
        Scott->Exec("BEGIN");
    }
    void TearDown() override {
        // The pointer is null when SetUp was skipped or the logon threw, and TearDown is called
        // even then. ROLLBACK is also accepted after a failed statement has aborted the
        // transaction.
        if (Scott)
            Scott->Exec("ROLLBACK");
    }

    std::unique_ptr<PgSession> Scott;
};

// The catalogue query of the table-description reader, as sent after identifier folding.
std::vector<Row> TableColumns(PgSession& Session, const std::string& Table) {
    // Callers address the result by position: 0 name, 1 type, 2 byte length, 3 character length, 4
    // precision, 5 scale, 6 nullable, 7 default, 8 column number. A change to the select list
    // shifts those indexes. Sorting by COLUMN_ID returns rows in declaration order, so they can be
    // matched with a case table by index. The table name is pasted into a quoted literal and must
    // not contain a quote itself.
    return Session.Exec(
        "SELECT \"COLUMN_NAME\",\"DATA_TYPE\",\"DATA_LENGTH\",\"CHAR_LENGTH\",\"DATA_PRECISION\","
        "\"DATA_SCALE\", \"NULLABLE\", \"DATA_DEFAULT\", \"COLUMN_ID\" FROM \"ALL_TAB_COLUMNS\" "
        "WHERE \"TABLE_NAME\"='" +
        Table + "'  and \"OWNER\"='SCOTT'  order by \"COLUMN_ID\"");
}

// Creates one table with a column per case and reads it back through the catalogue view, so each
// declared PostgreSQL type is checked against the Oracle type text, lengths, precision and scale
// it must appear with.
TEST_F(OracleCompatTest, CatalogueReportsOracleTypeTextsForEveryColumnType) {
    struct Case {
        const char* Column;
        const char* Declared; // the column type the layer writes for the Oracle type
        const char* DataType;
        const char* DataLength;
        const char* CharLength;
        const char* Precision;
        const char* Scale;
    };
    // Some expectations do not follow from the declaration. An nvarchar2(40) counts two bytes per
    // character, so its data length is 80 while its character length stays 40. Types that are not
    // character types report character length 0. A timestamp puts its fractional digits in the
    // scale, so timestamp(3) gives "3" with no precision. Plain text and bytea columns must appear
    // as CLOB and BLOB.
    const Case Cases[] = {
        {"C_VARCHAR2", "oracle.varchar2(30)", "VARCHAR2", "30", "30", "<null>", "<null>"},
        {"C_VARCHAR2_CHAR", "varchar(20)", "VARCHAR2", "20", "20", "<null>", "<null>"},
        {"C_NVARCHAR2", "oracle.nvarchar2(40)", "NVARCHAR2", "80", "40", "<null>", "<null>"},
        {"C_CHAR", "char(10)", "CHAR", "10", "10", "<null>", "<null>"},
        {"C_NUMBER", "numeric", "NUMBER", "22", "0", "<null>", "<null>"},
        {"C_NUMBER_10", "numeric(10,0)", "NUMBER", "22", "0", "10", "0"},
        {"C_NUMBER_10_2", "numeric(10,2)", "NUMBER", "22", "0", "10", "2"},
        {"C_BINARY_FLOAT", "real", "BINARY_FLOAT", "4", "0", "<null>", "<null>"},
        {"C_BINARY_DOUBLE", "double precision", "BINARY_DOUBLE", "8", "0", "<null>", "<null>"},
        {"C_DATE", "oracle.date", "DATE", "7", "0", "<null>", "<null>"},
        {"C_TIMESTAMP", "timestamp(6)", "TIMESTAMP(6)", "11", "0", "<null>", "6"},
        {"C_TIMESTAMP_3", "timestamp(3)", "TIMESTAMP(3)", "11", "0", "<null>", "3"},
        {"C_TSTZ", "timestamp(6) with time zone", "TIMESTAMP(6) WITH TIME ZONE", "13", "0",
         "<null>", "6"},
        {"C_TSLTZ", "\"SYS\".timestamp_ltz", "TIMESTAMP(6) WITH LOCAL TIME ZONE", "11", "0",
         "<null>", "6"},
        {"C_CLOB", "\"SYS\".clob", "CLOB", "4000", "0", "<null>", "<null>"},
        {"C_NCLOB", "\"SYS\".nclob", "NCLOB", "4000", "0", "<null>", "<null>"},
        {"C_BLOB", "\"SYS\".blob", "BLOB", "4000", "0", "<null>", "<null>"},
        {"C_RAW", "\"SYS\".raw", "RAW", "2000", "0", "<null>", "<null>"},
        {"C_LONG", "\"SYS\".long", "LONG", "0", "0", "<null>", "<null>"},
        {"C_LONG_RAW", "\"SYS\".long_raw", "LONG RAW", "0", "0", "<null>", "<null>"},
        {"C_BFILE", "\"SYS\".bfile", "BFILE", "530", "0", "<null>", "<null>"},
        {"C_INTERVAL", "interval", "INTERVAL DAY(2) TO SECOND(6)", "11", "0", "2", "6"},
        {"C_TEXT", "text", "CLOB", "4000", "0", "<null>", "<null>"},
        {"C_BYTEA", "bytea", "BLOB", "4000", "0", "<null>", "<null>"},
    };
    // Every column is appended with a trailing comma, and the last comma is then overwritten by
    // the closing parenthesis, which saves a special case for the final column.
    std::string Ddl = "CREATE TABLE \"SCOTT\".\"COMPAT_ALL_TYPES\" (";
    for (const auto& Item : Cases)
        Ddl += std::string("\"") + Item.Column + "\" " + Item.Declared + ",";
    Ddl.back() = ')';
    Scott->Exec(Ddl);

    std::vector<Row> Rows = TableColumns(*Scott, "COMPAT_ALL_TYPES");
    // A fatal check, because the loop uses the row number as an index into Cases; a surplus row
    // would read past the end of the array.
    ASSERT_EQ(Rows.size(), std::size(Cases));
    for (size_t RowIdx = 0; RowIdx < Rows.size(); ++RowIdx) {
        const Case& Expected = Cases[RowIdx];
        const Row& Got = Rows[RowIdx];
        SCOPED_TRACE(Expected.Column);
        EXPECT_EQ(Text(Got[0]), Expected.Column);
        EXPECT_EQ(Text(Got[1]), Expected.DataType);
        EXPECT_EQ(Text(Got[2]), Expected.DataLength);
        EXPECT_EQ(Text(Got[3]), Expected.CharLength);
        EXPECT_EQ(Text(Got[4]), Expected.Precision);
        EXPECT_EQ(Text(Got[5]), Expected.Scale);
        // No column is declared NOT NULL, so the answer is the same for each of them; the next
        // test covers the other value.
        EXPECT_EQ(Text(Got[6]), "Y");
        // COLUMN_ID counts from 1, so row 0 must carry "1".
        EXPECT_EQ(Text(Got[8]), std::to_string(RowIdx + 1));
    }
}

// Checks the facts the type test leaves out: a NOT NULL column, default expressions as Oracle
// would print them, and column numbers after a column has been dropped.
TEST_F(OracleCompatTest, ColumnFactsNullabilityDefaultsAndGaplessColumnIds) {
    Scott->Exec(
        "CREATE TABLE \"COMPAT_EMP\" (\"ID\" numeric(10,0) NOT NULL, \"GONE\" numeric, "
        "\"NAME\" oracle.varchar2(20) DEFAULT 'abc', \"QUOTE\" oracle.varchar2(20) DEFAULT "
        "'it''s', "
        "\"HIRED\" oracle.date DEFAULT CAST(statement_timestamp() AS oracle.date), "
        "\"SEEN\" oracle.date DEFAULT oracle.sysdate(), \"BONUS\" numeric DEFAULT -1, "
        "\"RATE\" numeric(5,2) DEFAULT 2.5, \"AT\" timestamp(6) DEFAULT CURRENT_TIMESTAMP)");
    // PostgreSQL never reuses the number of a dropped column: GONE held 2 and NAME keeps 3
    // internally. The view has to close the gap, so NAME is expected with COLUMN_ID 2.
    Scott->Exec("ALTER TABLE \"COMPAT_EMP\" DROP COLUMN \"GONE\"");

    struct Case {
        const char* Column;
        const char* Nullable;
        const char* Default;
    };
    // HIRED and SEEN are declared with different expressions, a cast of statement_timestamp() and
    // a call of oracle.sysdate(), yet both must read "sysdate". Text defaults keep their quotes,
    // including the doubled one in 'it''s', and a column without a default gives NULL.
    const Case Cases[] = {{"ID", "N", "<null>"},     {"NAME", "Y", "'abc'"},
                          {"QUOTE", "Y", "'it''s'"}, {"HIRED", "Y", "sysdate"},
                          {"SEEN", "Y", "sysdate"},  {"BONUS", "Y", "-1"},
                          {"RATE", "Y", "2.5"},      {"AT", "Y", "CURRENT_TIMESTAMP"}};
    std::vector<Row> Rows = TableColumns(*Scott, "COMPAT_EMP");
    ASSERT_EQ(Rows.size(), std::size(Cases));
    for (size_t RowIdx = 0; RowIdx < Rows.size(); ++RowIdx) {
        SCOPED_TRACE(Cases[RowIdx].Column);
        EXPECT_EQ(Text(Rows[RowIdx][0]), Cases[RowIdx].Column);
        EXPECT_EQ(Text(Rows[RowIdx][6]), Cases[RowIdx].Nullable);
        EXPECT_EQ(Text(Rows[RowIdx][7]), Cases[RowIdx].Default);
        EXPECT_EQ(Text(Rows[RowIdx][8]), std::to_string(RowIdx + 1));
    }

    // The field-type reader of any owner: only name and type.
    std::vector<Row> Types =
        Scott->Exec("SELECT \"COLUMN_NAME\",\"DATA_TYPE\" FROM \"ALL_TAB_COLUMNS\" WHERE "
                    "\"TABLE_NAME\"='COMPAT_EMP'  order by \"COLUMN_ID\"");
    // Nine columns were declared and one was dropped. Index 1 is therefore NAME and index 3 is
    // HIRED.
    ASSERT_EQ(Types.size(), 8u);
    EXPECT_EQ(Text(Types[1][1]), "VARCHAR2");
    EXPECT_EQ(Text(Types[3][1]), "DATE");
}

// Two indexes come from constraints and two from CREATE INDEX, so the queries must show both
// origins alike and differ only in uniqueness.
TEST_F(OracleCompatTest, IndexQueriesKeepColumnOrderAndShowThePrimaryKeyAsUniqueIndex) {
    Scott->Exec(
        "CREATE TABLE \"COMPAT_ORDERS\" (\"ID\" numeric(10,0), \"CODE\" oracle.varchar2(10), "
        "\"NAME\" oracle.varchar2(30), \"D\" oracle.date, \"N\" numeric, "
        "CONSTRAINT \"PK_COMPAT_ORDERS\" PRIMARY KEY (\"ID\"), CONSTRAINT "
        "\"UQ_COMPAT_ORDERS_CODE\" "
        "UNIQUE (\"CODE\"))");
    // NAME is declared before D in the table as well, so this index alone would not show whether
    // index order or table order is reported; the next one starts with N, the last table column.
    Scott->Exec("CREATE INDEX \"IX_COMPAT_ORDERS\" ON \"COMPAT_ORDERS\" (\"NAME\", \"D\")");
    Scott->Exec(
        "CREATE INDEX \"IX_COMPAT_ORDERS_3\" ON \"COMPAT_ORDERS\" (\"N\", \"NAME\" DESC, \"D\")");

    // The table-description reader's index query, verbatim after folding.
    std::vector<Row> Rows =
        Scott->Exec("SELECT c.\"COLUMN_NAME\", i.\"INDEX_NAME\", i.\"UNIQUENESS\" FROM "
                    "\"USER_IND_COLUMNS\" c, \"USER_INDEXES\" i "
                    "where c.\"INDEX_NAME\"=i.\"INDEX_NAME\" and c.\"TABLE_NAME\"=i.\"TABLE_NAME\" "
                    "and i.\"TABLE_NAME\"='COMPAT_ORDERS'  "
                    "and i.\"TABLE_OWNER\"='SCOTT' ");
    // The query returns one row per indexed column. The rows are gathered under their index name
    // here, with the column names joined in the order of arrival.
    std::map<std::string, std::string> Columns;
    std::map<std::string, std::string> Uniqueness;
    for (const auto& Got : Rows) {
        std::string& Line = Columns[Text(Got[1])];
        // For IX_COMPAT_ORDERS the line grows from "NAME" to "NAME,D". The query has no ORDER BY,
        // so the comparison below also pins the order in which the view delivers the columns.
        Line += (Line.empty() ? "" : ",") + Text(Got[0]);
        // Each column row of an index repeats its uniqueness, so overwriting the entry is
        // harmless.
        Uniqueness[Text(Got[1])] = Text(Got[2]);
    }
    // Looking up a missing index adds an empty entry, so its absence shows up as a failed
    // comparison and not as an exception.
    EXPECT_EQ(Columns["PK_COMPAT_ORDERS"], "ID");
    EXPECT_EQ(Uniqueness["PK_COMPAT_ORDERS"], "UNIQUE");
    EXPECT_EQ(Columns["UQ_COMPAT_ORDERS_CODE"], "CODE");
    EXPECT_EQ(Uniqueness["UQ_COMPAT_ORDERS_CODE"], "UNIQUE");
    EXPECT_EQ(Columns["IX_COMPAT_ORDERS"], "NAME,D");
    EXPECT_EQ(Uniqueness["IX_COMPAT_ORDERS"], "NONUNIQUE");
    EXPECT_EQ(Columns["IX_COMPAT_ORDERS_3"], "N,NAME,D");
    // The four names have been looked up by now and are in the map in any case, so a larger size
    // means the query returned an index that was not expected.
    EXPECT_EQ(Columns.size(), 4u);

    // The primary-key query, verbatim after folding.
    std::vector<Row> Keys = Scott->Exec(
        "SELECT cols.\"COLUMN_NAME\" FROM \"ALL_CONSTRAINTS\" cons, \"ALL_CONS_COLUMNS\" cols "
        "WHERE "
        "cons.\"CONSTRAINT_TYPE\" = 'P' AND cons.\"CONSTRAINT_NAME\" = cols.\"CONSTRAINT_NAME\" "
        "AND "
        "cons.\"TABLE_NAME\" = cols.\"TABLE_NAME\" AND cons.\"OWNER\" = cols.\"OWNER\" AND "
        "cons.\"TABLE_NAME\"='COMPAT_ORDERS' AND cons.\"OWNER\"='SCOTT' ");
    // CODE has a unique constraint on the same table, so a second row would mean that the filter
    // on type 'P' lets other constraints through.
    ASSERT_EQ(Keys.size(), 1u);
    EXPECT_EQ(Text(Keys[0][0]), "ID");

    // The metadata views the layer reads.
    EXPECT_EQ(Text(Scott->Value(
                  "SELECT \"DESCEND\" FROM \"ALL_IND_COLUMNS\" WHERE \"INDEX_OWNER\"='SCOTT' AND "
                  "\"INDEX_NAME\"='IX_COMPAT_ORDERS_3' AND \"COLUMN_POSITION\"=2")),
              "DESC");
    EXPECT_EQ(
        Text(Scott->Value("SELECT \"UNIQUENESS\" FROM \"ALL_INDEXES\" WHERE \"OWNER\"='SCOTT' AND "
                          "\"TABLE_OWNER\"='SCOTT' AND \"INDEX_NAME\"='PK_COMPAT_ORDERS'")),
        "UNIQUE");
    // The unique constraint must be listed under type "U", and the view must also answer when its
    // name is qualified with SYS.
    EXPECT_EQ(Text(Scott->Value("SELECT \"CONSTRAINT_TYPE\" FROM \"SYS\".\"ALL_CONSTRAINTS\" WHERE "
                                "\"CONSTRAINT_NAME\"='UQ_COMPAT_ORDERS_CODE'")),
              "U");
}

TEST_F(OracleCompatTest, SchemaListAndCurrentSchemaQueries) {
    std::vector<Row> Rows =
        Scott->Exec("select \"USERNAME\" from \"SYS\".\"ALL_USERS\"  union all  select 'PUBLIC' "
                    "\"USERNAME\" from \"DUAL\"  order by 1");
    std::vector<std::string> Names;
    for (const auto& Got : Rows)
        Names.push_back(Text(Got[0]));
    // std::string compares character codes, so the server's ORDER BY must sort the names the same
    // way and not by the rules of a language.
    EXPECT_TRUE(std::is_sorted(Names.begin(), Names.end()));
    // A count of exactly one rejects a duplicate as well as a missing name. PUBLIC is contributed
    // by the second half of the union, so a view that listed it too would give 2.
    for (const std::string& Expected :
         {Db().User2, std::string("SCOTT"), std::string("SYS"), std::string("PUBLIC")})
        EXPECT_EQ(std::count(Names.begin(), Names.end(), Expected), 1) << Expected;
    // Only Oracle users: none of the server's own schemas or roles.
    for (const char* Other : {"postgres", "public", "pg_catalog", "oracle", "information_schema"})
        EXPECT_EQ(std::count(Names.begin(), Names.end(), Other), 0) << Other;

    EXPECT_EQ(
        Text(Scott->Value(
            "select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') \"CURRENT_SCHEMA\" from \"DUAL\"")),
        "SCOTT");
    // A session of the other user shows that the answer follows the logon and is not fixed to
    // SCOTT.
    PgSession Second(Db(), Db().User2, Db().Password2);
    EXPECT_EQ(
        Text(Second.Value("select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') from \"SYS\".\"DUAL\"")),
        Db().User2);

    // Unqualified and SYS-qualified names reach the same views.
    EXPECT_EQ(Scott->Value("select count(*) from \"ALL_USERS\""),
              Scott->Value("select count(*) from \"SYS\".\"ALL_USERS\""));
}

TEST_F(OracleCompatTest, SysContextAnswersUserenvKeys) {
    // Expected is a std::string because two of the answers are taken from the test database's
    // settings at run time.
    struct Case {
        const char* Parameter;
        std::string Expected;
    };
    // The keys are written in upper and lower case, and the query passes the namespace in lower
    // case, so neither may be case sensitive. DB_DOMAIN is a known key without a value: it answers
    // NULL, unlike an unknown key, which raises an error.
    const Case Cases[] = {{"CURRENT_SCHEMA", "SCOTT"}, {"current_user", "SCOTT"},
                          {"SESSION_USER", "SCOTT"},   {"DB_NAME", Db().Sid},
                          {"SERVICE_NAME", Db().Sid},  {"ISDBA", "FALSE"},
                          {"IP_ADDRESS", "127.0.0.1"}, {"DB_DOMAIN", "<null>"}};
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Parameter);
        EXPECT_EQ(Text(Scott->Value("select sys_context('userenv', $1)", {Item.Parameter})),
                  Item.Expected);
    }
    // The third argument limits the length of the answer, so "SCOTT" cut to 3 characters gives
    // "SCO".
    EXPECT_EQ(Text(Scott->Value("select sys_context('USERENV', 'CURRENT_SCHEMA', 3)")), "SCO");
    // An unknown namespace gives NULL, while an unknown key inside USERENV fails with ORA-02003.
    EXPECT_EQ(Text(Scott->Value("select sys_context('MY_APP_CTX', 'ANYTHING')")), "<null>");
    EXPECT_EQ(Scott->Error("select sys_context('USERENV', 'NO_SUCH_KEY')"),
              "ORA-02003: invalid USERENV parameter");
}

TEST_F(OracleCompatTest, AllViewsListOnlyObjectsTheUserMayUse) {
    // Committed by the second user, so SCOTT's session can see it; removed at the end.
    PgSession Second(Db(), Db().User2, Db().Password2);
    // The second session sends no BEGIN, so each of its statements commits at once. A table left
    // by a run that stopped before the clean-up would otherwise make the create fail.
    Second.Exec("DROP TABLE IF EXISTS \"COMPAT_PRIVATE\"");
    Second.Exec("CREATE TABLE \"COMPAT_PRIVATE\" (\"SECRET\" oracle.varchar2(10))");
    const std::string Count =
        "select count(*) from \"ALL_TABLES\" where \"TABLE_NAME\"='COMPAT_PRIVATE'";
    const std::string Columns =
        "select count(*) from \"ALL_TAB_COLUMNS\" where \"TABLE_NAME\"='COMPAT_PRIVATE'";
    // SCOTT has no right on the table yet, so both views must hide it although it exists; the
    // owner's count of 1 below shows that it does.
    EXPECT_EQ(Text(Scott->Value(Count)), "0");
    EXPECT_EQ(Text(Scott->Value(Columns)), "0");
    EXPECT_EQ(Text(Second.Value(Count)), "1");

    // Both grants are needed to use the table, one for the schema and one for the table itself.
    // SCOTT's transaction is still open but sees them, because under PostgreSQL's default
    // isolation level each statement reads what has been committed by then.
    Second.Exec("GRANT USAGE ON SCHEMA \"" + Db().User2 + "\" TO \"SCOTT\"");
    Second.Exec("GRANT SELECT ON \"COMPAT_PRIVATE\" TO \"SCOTT\"");
    EXPECT_EQ(Text(Scott->Value(Count)), "1");
    EXPECT_EQ(Text(Scott->Value(
                  "select \"OWNER\" from \"ALL_TABLES\" where \"TABLE_NAME\"='COMPAT_PRIVATE'")),
              Db().User2);
    // Dropping the table takes its SELECT grant with it. The schema grant is not tied to the table
    // and would outlast the test, so it is revoked separately.
    Second.Exec("DROP TABLE \"COMPAT_PRIVATE\"");
    Second.Exec("REVOKE USAGE ON SCHEMA \"" + Db().User2 + "\" FROM \"SCOTT\"");
}

// Each case converts a text with a mask and compares the result cast to text. The zoned function
// must keep the zone as it was written, whether an offset or a region name, and falls back to the
// session's UTC when the text has none.
TEST_F(OracleCompatTest, TextToDateConversionsFollowOracleMasks) {
    struct Case {
        const char* Function;
        const char* Input;
        const char* Mask;
        const char* Expected;
    };
    // Missing time parts become midnight. Under RR the year 49 reads as 2049 and 50 as 1950. Day
    // 366 exists because 2020 is a leap year, and 86399 seconds after midnight are 23:59:59. Nine
    // fractional digits are rounded to six, so .123456789 ends as .123457. Differing punctuation,
    // missing leading zeros and surrounding blanks in the input are tolerated.
    const Case Cases[] = {
        {"to_date", "2020-01-02", "YYYY-MM-DD", "2020-01-02 00:00:00"},
        {"to_date", "2020-01-02 13:14:15", "YYYY-MM-DD HH24:MI:SS", "2020-01-02 13:14:15"},
        {"to_date", "2020-02-29", "YYYY-MM-DD", "2020-02-29 00:00:00"},
        {"to_date", "2020-1-2", "YYYY-MM-DD", "2020-01-02 00:00:00"},
        {"to_date", "  2020/01/02 ", "YYYY-MM-DD", "2020-01-02 00:00:00"},
        {"to_date", "20200102", "YYYYMMDD", "2020-01-02 00:00:00"},
        {"to_date", "2020-01-02", "YYYY-MM-DD HH24:MI:SS", "2020-01-02 00:00:00"},
        {"to_date", "02-JAN-2020", "DD-MON-YYYY", "2020-01-02 00:00:00"},
        {"to_date", "02 january 2020", "DD MONTH YYYY", "2020-01-02 00:00:00"},
        {"to_date", "Thu, 02 Jan 2020", "DY, DD Mon YYYY", "2020-01-02 00:00:00"},
        {"to_date", "Thursday 02.01.2020", "DAY DD.MM.YYYY", "2020-01-02 00:00:00"},
        {"to_date", "01/02/2020 01:05:00 PM", "MM/DD/YYYY HH:MI:SS AM", "2020-01-02 13:05:00"},
        {"to_date", "01/02/2020 12:05 a.m.", "MM/DD/YYYY HH12:MI P.M.", "2020-01-02 00:05:00"},
        {"to_date", "2020-01-02T13:14", "YYYY-MM-DD\"T\"HH24:MI", "2020-01-02 13:14:00"},
        {"to_date", "02-JAN-49", "DD-MON-RR", "2049-01-02 00:00:00"},
        {"to_date", "02-JAN-50", "DD-MON-RR", "1950-01-02 00:00:00"},
        {"to_date", "2020-366", "YYYY-DDD", "2020-12-31 00:00:00"},
        {"to_date", "2020-01-02 86399", "YYYY-MM-DD SSSSS", "2020-01-02 23:59:59"},
        {"to_date", "2451545", "J", "2000-01-01 00:00:00"},
        {"to_timestamp", "2020-01-02 13:14:15.123456", "YYYY-MM-DD HH24:MI:SS.FF6",
         "2020-01-02 13:14:15.123456"},
        {"to_timestamp", "2020-01-02 13:14:15.12", "YYYY-MM-DD HH24:MI:SS.FF3",
         "2020-01-02 13:14:15.12"},
        {"to_timestamp", "2020-01-02 13:14:15.123456789", "YYYY-MM-DD HH24:MI:SS.FF9",
         "2020-01-02 13:14:15.123457"},
        {"to_timestamp", "2020-01-02T13:14:15.5", "YYYY-MM-DD\"T\"HH24:MI:SS.FF",
         "2020-01-02 13:14:15.5"},
        {"to_timestamp", "2020-01-02 13:14:15", "YYYY-MM-DD HH24:MI:SS", "2020-01-02 13:14:15"},
        {"to_timestamp_tz", "2020-01-02 13:14:15 +02:00", "YYYY-MM-DD HH24:MI:SS TZH:TZM",
         "2020-01-02 13:14:15.000000 +02:00"},
        {"to_timestamp_tz", "2020-01-02 13:14:15 -05:30", "YYYY-MM-DD HH24:MI:SS TZH:TZM",
         "2020-01-02 13:14:15.000000 -05:30"},
        {"to_timestamp_tz", "2020-07-01 12:00:00 Europe/Berlin", "YYYY-MM-DD HH24:MI:SS TZR",
         "2020-07-01 12:00:00.000000 Europe/Berlin"},
        {"to_timestamp_tz", "2020-07-01 12:00:00", "YYYY-MM-DD HH24:MI:SS",
         "2020-07-01 12:00:00.000000 UTC"},
        {"to_timestamp_tz", "2020-07-01 12:00-03", "YYYY-MM-DD HH24:MITZH",
         "2020-07-01 12:00:00.000000 -03:00"},
        {"to_timestamp_tz", "2020-07-01 12:00 -03:30", "YYYY-MM-DD HH24:MI TZR",
         "2020-07-01 12:00:00.000000 -03:30"},
        {"to_date", "-0044-03-15", "SYYYY-MM-DD", "0044-03-15 00:00:00 BC"},
        {"to_date", "2020-02-03", "YYYY-MM-DD", "2020-02-03 00:00:00"},
    };
    for (const auto& Item : Cases) {
        // The trace prints the call in SQL form, so a failing case can be recognised without
        // counting table rows.
        SCOPED_TRACE(std::string(Item.Function) + "('" + Item.Input + "', '" + Item.Mask + "')");
        // As the load statements bind them: the text as a parameter, the mask inline.
        EXPECT_EQ(Text(Scott->Value(std::string("select ") + Item.Function + "($1, '" + Item.Mask +
                                        "')::text",
                                    {Item.Input})),
                  Item.Expected);
    }
    EXPECT_EQ(Text(Scott->Value("select to_date('', 'YYYY-MM-DD')")), "<null>");
    // NULL input must yield NULL and not a conversion error.
    EXPECT_EQ(Text(Scott->Value("select to_timestamp_tz(NULL, 'YYYY-MM-DD')")), "<null>");
}

// Checks that a bad input or a bad mask fails with the exact Oracle code and text, first with
// literals in the statement and then with the text as a parameter.
TEST_F(OracleCompatTest, FailedConversionsRaiseOracleErrors) {
    struct Case {
        const char* Expression;
        const char* Expected;
    };
    // Neighbouring cases separate similar errors. Day 32 fits no month and gives ORA-01847, while
    // 29 February 2019 fails only against its own month and gives ORA-01839. Hour 13 is refused
    // under HH but 24 under HH24. Some masks are refused for themselves: a fraction in to_date, a
    // repeated year, or HH24 together with a meridian.
    const Case Cases[] = {
        {"to_date('2020-13-01','YYYY-MM-DD')", "ORA-01843: not a valid month"},
        {"to_date('2020-00-01','YYYY-MM-DD')", "ORA-01843: not a valid month"},
        {"to_date('02-XYZ-2020','DD-MON-YYYY')", "ORA-01843: not a valid month"},
        {"to_date('2020-01-32','YYYY-MM-DD')",
         "ORA-01847: day of month must be between 1 and last day of month"},
        {"to_date('2019-02-29','YYYY-MM-DD')", "ORA-01839: date not valid for month specified"},
        {"to_date('0000-01-01','YYYY-MM-DD')",
         "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
        {"to_date('2020-01-02 24:00','YYYY-MM-DD HH24:MI')",
         "ORA-01850: hour must be between 0 and 23"},
        {"to_date('2020-01-02 13:00','YYYY-MM-DD HH:MI')",
         "ORA-01849: hour must be between 1 and 12"},
        {"to_date('2020-01-02 10:60','YYYY-MM-DD HH24:MI')",
         "ORA-01851: minutes must be between 0 and 59"},
        {"to_date('2020-01-02 10:00:60','YYYY-MM-DD HH24:MI:SS')",
         "ORA-01852: seconds must be between 0 and 59"},
        {"to_date('2020-01-02 10:00','YYYY-MM-DD\"T\"HH24:MI')",
         "ORA-01861: literal does not match format string"},
        {"to_date('02-JAN-2020','MM-MON-YYYY')", "ORA-01816: month may only be specified once"},
        {"to_date('2020-01-ab','YYYY-MM-DD')",
         "ORA-01858: a non-numeric character was found where a numeric was expected"},
        {"to_date('2020-01-02 trailing','YYYY-MM-DD')",
         "ORA-01830: date format picture ends before converting entire input string"},
        {"to_date('Xyz 2020','DY YYYY')", "ORA-01846: not a valid day of the week"},
        {"to_date('2020-01-02 10 XM','YYYY-MM-DD HH AM')",
         "ORA-01855: AM/A.M. or PM/P.M. required"},
        {"to_date('2020','YYYY BAD')", "ORA-01821: date format not recognized"},
        {"to_date('2020-01-02 10:00:00.5','YYYY-MM-DD HH24:MI:SS.FF')",
         "ORA-01821: date format not recognized"},
        {"to_date('2020-2020','YYYY-YYYY')", "ORA-01810: format code appears twice"},
        {"to_date('2020-20','YYYY-RR')", "ORA-01812: year may only be specified once"},
        {"to_date('10 AM','HH24 AM')", "ORA-01818: 'HH24' precludes use of meridian indicator"},
        {"to_date('2020 1','YYYY Q')", "ORA-01820: format code cannot appear in date input format"},
        {"to_timestamp_tz('2020-01-02 10:00 +16:00','YYYY-MM-DD HH24:MI TZH:TZM')",
         "ORA-01874: time zone hour must be between -15 and 15"},
        {"to_timestamp_tz('2020-01-02 10:00 Mars/Olympus','YYYY-MM-DD HH24:MI TZR')",
         "ORA-01882: timezone region not found"},
        {"to_char(timestamp '2020-01-02 10:00','YYYY BAD')",
         "ORA-01821: date format not recognized"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Expression);
        // Error returns to its savepoint after each case, so the next one starts in a usable
        // transaction. A conversion that wrongly succeeds returns no message and fails the
        // comparison.
        EXPECT_EQ(Scott->Error(std::string("select ") + Item.Expression), Item.Expected);
    }
    // The same failures when the text arrives as a bind parameter, as the load statements send it.
    EXPECT_EQ(Scott->Error("select to_date($1, 'YYYY-MM-DD')", {"2020-13-01"}),
              "ORA-01843: not a valid month");
    // The time part of this input is valid, so the error must still come from the day: 2019 is not
    // a leap year.
    EXPECT_EQ(Scott->Error("select to_date($1, 'YYYY-MM-DD HH24:MI:SS')", {"2019-02-29 10:00:00"}),
              "ORA-01839: date not valid for month specified");
}

// The reverse direction: a date or timestamp expression is formatted with a mask and the text is
// compared exactly, padding blanks included.
TEST_F(OracleCompatTest, DateToTextFollowsOracleMasks) {
    struct Case {
        const char* Value;
        const char* Mask;
        const char* Expected;
    };
    // Names are padded to nine characters, hence "THURSDAY " and "JANUARY  ", unless fm switches
    // the padding off; fm also drops the leading zero, so DD gives "2". The letter case of the
    // mask sets that of the output. FF9 fills six stored digits up with zeros. A timestamptz is
    // shown in the session's zone, so 13:04 +02 prints as 11:04 +00:00, while a to_timestamp_tz
    // value prints in the zone it was written with.
    const Case Cases[] = {
        {"timestamp '2020-01-02 13:04:05'", "YYYY-MM-DD HH24:MI:SS", "2020-01-02 13:04:05"},
        {"timestamp '2020-01-02 13:04:05.123456'", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3",
         "2020-01-02T13:04:05.123"},
        {"timestamp '2020-01-02 13:04:05.123456'", "HH24:MI:SS.FF9", "13:04:05.123456000"},
        {"timestamp '2020-01-02 13:04:05.123456'", "SS.FF", "05.123456"},
        {"timestamp '2020-01-02 03:04:05'", "HH:MI AM", "03:04 AM"},
        {"timestamp '2020-01-02 15:04:05'", "HH12:MI p.m.", "03:04 p.m."},
        {"timestamp '2020-01-02 00:00:00'", "DY Dy dy", "THU Thu thu"},
        {"timestamp '2020-01-02 00:00:00'", "DAY|fmDAY|", "THURSDAY |THURSDAY|"},
        {"timestamp '2020-01-02 00:00:00'", "MON Mon MONTH", "JAN Jan JANUARY  "},
        {"timestamp '2020-01-02 00:00:00'", "fmMonth DD, YYYY", "January 2, 2020"},
        {"timestamp '2020-01-02 00:00:00'", "DD.MM.RR RRRR", "02.01.20 2020"},
        {"timestamp '2020-01-02 00:00:00'", "\"Day\" DDD \"of\" YYYY", "Day 002 of 2020"},
        {"date '2020-01-02'", "YYYYMMDD", "20200102"},
        {"timestamptz '2020-01-02 13:04:05+02'", "YYYY-MM-DD HH24:MI TZH:TZM",
         "2020-01-02 11:04 +00:00"},
        {"to_timestamp_tz('2020-01-02 13:04:05 +02:00','YYYY-MM-DD HH24:MI:SS TZH:TZM')",
         "YYYY-MM-DD HH24:MI:SS TZH:TZM", "2020-01-02 13:04:05 +02:00"},
        {"to_timestamp_tz('2020-07-01 12:00:00 Europe/Berlin','YYYY-MM-DD HH24:MI:SS TZR')",
         "HH24:MI TZH:TZM TZR", "12:00 +02:00 Europe/Berlin"},
    };
    // Here the value is pasted into the statement because it is an SQL expression, and the mask is
    // the parameter, the other way round from the text-to-date test.
    for (const auto& Item : Cases) {
        SCOPED_TRACE(std::string(Item.Value) + " / " + Item.Mask);
        EXPECT_EQ(
            Text(Scott->Value(std::string("select to_char(") + Item.Value + ", $1)", {Item.Mask})),
            Item.Expected);
    }
}

// Formatting the zoned value to text without its zone and parsing it again leaves the local time
// as written. Converting to the session's zone instead would move the hours.
TEST_F(OracleCompatTest, ZonedLoadExpressionsKeepTheWallTimeAsWritten) {
    // The expressions the load statements build for date formats with a zone.
    EXPECT_EQ(Text(Scott->Value(
                  "select TO_TIMESTAMP(to_char(TO_TIMESTAMP_TZ($1,'YYYY-MM-DD HH24:MI:SS TZH:TZM'),"
                  "'YYYY-MM-DD HH24:MI:SS.FF6'),'YYYY-MM-DD HH24:MI:SS.FF6')::text",
                  {"2020-01-02 13:14:15 +02:00"})),
              "2020-01-02 13:14:15");
    // At -05:30 this input is 18:44:15 in UTC, so an answer of 13:14:15 shows that no shift took
    // place. The fraction is lost because the intermediate mask stops at the seconds.
    EXPECT_EQ(
        Text(Scott->Value(
            "select TO_DATE(to_char(TO_TIMESTAMP_TZ($1,'YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM'),"
            "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')::text",
            {"2020-01-02T13:14:15.123-05:30"})),
        "2020-01-02 13:14:15");

    // Stored into columns: the instant for TIMESTAMP WITH TIME ZONE, the wall time for DATE and
    // TIMESTAMP.
    Scott->Exec(
        "CREATE TABLE \"COMPAT_ZONED\" (\"TZ\" timestamp(6) with time zone, \"D\" oracle.date, "
        "\"TS\" timestamp(6))");
    // One parameter feeds three columns, so the differences read back below come only from the
    // conversion to each column's type on insert.
    Scott->Exec(
        "insert into \"COMPAT_ZONED\" values (TO_TIMESTAMP_TZ($1,'YYYY-MM-DD HH24:MI:SS TZH:TZM'), "
        "TO_TIMESTAMP_TZ($1,'YYYY-MM-DD HH24:MI:SS TZH:TZM'), TO_TIMESTAMP_TZ($1,'YYYY-MM-DD "
        "HH24:MI:SS TZH:TZM'))",
        {"2020-07-01 12:00:00 +02:00"});
    std::vector<Row> Rows =
        Scott->Exec("select \"TZ\"::text, \"D\"::text, \"TS\"::text from \"COMPAT_ZONED\"");
    ASSERT_EQ(Rows.size(), 1u);
    // 12:00 at +02:00 is 10:00 in UTC, the zone the session was set to; the other two columns keep
    // 12:00 and know no zone.
    EXPECT_EQ(Text(Rows[0][0]), "2020-07-01 10:00:00+00");
    EXPECT_EQ(Text(Rows[0][1]), "2020-07-01 12:00:00");
    EXPECT_EQ(Text(Rows[0][2]), "2020-07-01 12:00:00");
    // Comparisons use the instant.
    EXPECT_EQ(
        Text(Scott->Value(
            "select TO_TIMESTAMP_TZ('2020-07-01 12:00 +02:00','YYYY-MM-DD HH24:MI TZH:TZM') = "
            "TO_TIMESTAMP_TZ('2020-07-01 11:00 +01:00','YYYY-MM-DD HH24:MI TZH:TZM')")),
        "t");
}

TEST_F(OracleCompatTest, MergeUsingDualUpdatesOrInserts) {
    // The update-or-insert statement of the Oracle dialect, with dual as its source.
    Scott->Exec("CREATE TABLE \"COMPAT_UPSERTS\" (\"ID\" numeric(10,0) PRIMARY KEY, \"NAME\" "
                "oracle.varchar2(20), "
                "\"BORN\" oracle.date)");
    // DUAL supplies a single source row, so one execution either updates the row with the given
    // key or inserts one. The parameters are numbered and used in both branches, so three values
    // serve the whole statement.
    const std::string Merge =
        "MERGE INTO \"SCOTT\".\"COMPAT_UPSERTS\" USING \"DUAL\" ON (\"ID\"=$1)\r\n"
        "WHEN MATCHED THEN UPDATE SET \"NAME\"=$2,\"BORN\"=to_date($3,'YYYY-MM-DD')\r\n"
        "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"BORN\")\r\n"
        "VALUES ($1,$2,to_date($3,'YYYY-MM-DD'))";
    // Key 1 is inserted, then updated by the second call, and key 2 is inserted. If the second
    // call tried to insert again, the primary key would refuse it and Exec would throw.
    Scott->Exec(Merge, {"1", "first", "2020-01-02"});
    Scott->Exec(Merge, {"1", "second", "2021-03-04"});
    Scott->Exec(Merge, {"2", "other", "1999-12-31"});
    std::vector<Row> Rows =
        Scott->Exec("select \"ID\", \"NAME\", \"BORN\"::text from \"COMPAT_UPSERTS\" order by 1");
    // A fatal check, since the lines below index both rows.
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Text(Rows[0][1]), "second");
    // The column type carries a time of day, so a date parsed without one reads back as midnight.
    EXPECT_EQ(Text(Rows[0][2]), "2021-03-04 00:00:00");
    EXPECT_EQ(Text(Rows[1][1]), "other");
}

} // namespace
