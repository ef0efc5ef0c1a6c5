// Guards the Oracle texts of server and logon failures.
#include "platform/db/OracleErrors.h"

#include <gtest/gtest.h>

using db::FailedStatementKind;
using db::ServerErrorInfo;

namespace {

// Feeds hand-built server errors and libpq logon messages to the two mapping functions and
// compares the exceptions they return with the expected Oracle codes and texts. No connection is
// opened. The helpers here build the input: this one fills the fields of an ordinary server
// report, and the other two start from such a report and add what a RAISE or a server hint brings.
// Each test walks a table of cases in one loop, so covering a new mapping usually means adding a
// row.
ServerErrorInfo Info(std::string State, std::string Message, std::string Detail = {},
                     std::string Schema = {}, std::string Table = {}, std::string Column = {},
                     std::string Constraint = {}) {
    // Hint, Raised and RaisedIn are not touched here and keep their defaults, so a row built by
    // this helper alone stands for an error reported without a hint. The other helpers set those
    // fields afterwards.
    ServerErrorInfo Result;
    Result.SqlState = std::move(State);
    Result.Message = std::move(Message);
    Result.Detail = std::move(Detail);
    Result.SchemaName = std::move(Schema);
    Result.TableName = std::move(Table);
    Result.ColumnName = std::move(Column);
    Result.ConstraintName = std::move(Constraint);
    return Result;
}

/// The error as a RAISE in the function In gives it, with the server's Hint.
ServerErrorInfo RaisedInfo(std::string State, std::string Message, std::string Hint = {},
                           std::string In = "check_row") {
    // Only state and message are passed on, so detail, schema, table, column and constraint stay
    // empty. That is why the raised 23514 row expects "raised by the trigger or procedure
    // check_row" where a constraint name would otherwise stand.
    ServerErrorInfo Result = Info(std::move(State), std::move(Message));
    Result.Hint = std::move(Hint);
    Result.Raised = true;
    // An empty name is a case of its own: the expected text then ends in "raised by a trigger or
    // procedure", while the default gives "raised by the trigger or procedure check_row".
    Result.RaisedIn = std::move(In);
    return Result;
}

// Takes the report by value, changes the hint and hands it back, so it can wrap a call to Info
// inside a table row. Unlike RaisedInfo it leaves Raised alone, which lets the rows show that the
// "Action:" line does not depend on a RAISE.
ServerErrorInfo WithServerHint(ServerErrorInfo Result, std::string Hint) {
    Result.Hint = std::move(Hint);
    return Result;
}

} // namespace

// Compares the whole text, so line order and line breaks count as well as the code. The statement
// kind takes part in the choice: state 23502 gives ORA-01400 for an Insert, ORA-01407 for an
// Update and ORA-02296 for the two ALTER kinds. The server's message normally follows on its own
// line, but the ORA-12899 rows expect none, since the lengths are already worked into the first
// line: "length is 16" and "varchar2(10)" become "actual: 16, maximum: 10".
TEST(OracleErrors, ServerStatesMapToOracleCodesWithTheServerDetailAfter) {
    struct Case {
        ServerErrorInfo Info;
        FailedStatementKind Kind;
        // The full expected text. It must begin with the nine-character Oracle code, because the
        // loop cuts the expected Code out of it.
        const char* Message;
    };
    // Some rows leave fields empty on purpose, so that the names have to come out of the message.
    // The second NOTE row passes only the schema, yet expects "SCOTT"."EMP2"."NOTE"; the last row
    // passes no constraint, yet expects T_V_POS. Among the raised states, P0099 becomes ORA-20099
    // and P0999 becomes ORA-20999, but P0001 becomes ORA-20000 and not ORA-20001.
    const Case Cases[] = {
        {Info("42P01", "relation \"EMP\" does not exist"), FailedStatementKind::Other,
         "ORA-00942: table or view does not exist\nrelation \"EMP\" does not exist"},
        {Info("23505", "duplicate key value violates unique constraint \"PK_T\"",
              "Key (\"ID\")=(1) already exists.", "SCOTT", "T", "", "PK_T"),
         FailedStatementKind::Insert,
         "ORA-00001: unique constraint (SCOTT.PK_T) violated\nduplicate key value violates unique "
         "constraint "
         "\"PK_T\"\nKey (\"ID\")=(1) already exists."},
        {Info("23502", "null value in column \"ID\"", "", "SCOTT", "T", "ID"),
         FailedStatementKind::Insert,
         "ORA-01400: cannot insert NULL into (\"SCOTT\".\"T\".\"ID\")\nnull value in column "
         "\"ID\""},
        {Info("23502", "null value in column \"ID\"", "", "SCOTT", "T", "ID"),
         FailedStatementKind::Update,
         "ORA-01407: cannot update (\"SCOTT\".\"T\".\"ID\") to NULL\nnull value in column \"ID\""},
        {Info("22023", "input value length is 16; too long for type varchar2(10)"),
         FailedStatementKind::Insert,
         "ORA-12899: value too large for column (actual: 16, maximum: 10)"},
        {Info("22001", "value too long for type character varying(3)"), FailedStatementKind::Insert,
         "ORA-12899: value too large for column (maximum: 3)"},
        // A MODIFY that would cut values, and a NOT NULL that rows refuse, as Oracle says them.
        {Info("22023", "input value length is 5; too long for type varchar2(3)"),
         FailedStatementKind::AlterColumnType,
         "ORA-01441: cannot decrease column length because some value is too big\ninput value "
         "length is 5; too long for type varchar2(3)"},
        {Info("23502", "column \"NOTE\" of relation \"EMP2\" contains null values", "", "SCOTT",
              "EMP2", "NOTE"),
         FailedStatementKind::AlterTable,
         "ORA-02296: cannot enable (\"SCOTT\".\"EMP2\".\"NOTE\") - null values found\ncolumn "
         "\"NOTE\" of relation \"EMP2\" contains null values"},
        {Info("23502", "column \"NOTE\" of relation \"EMP2\" contains null values", "", "SCOTT"),
         FailedStatementKind::AlterColumnType,
         "ORA-02296: cannot enable (\"SCOTT\".\"EMP2\".\"NOTE\") - null values found\ncolumn "
         "\"NOTE\" of relation \"EMP2\" contains null values"},
        {Info("22P02", "invalid input syntax for type numeric: \"abc\""),
         FailedStatementKind::Insert,
         "ORA-01722: invalid number\ninvalid input syntax for type numeric: \"abc\""},
        {Info("42703", "column \"NOPE\" does not exist"), FailedStatementKind::Other,
         "ORA-00904: \"NOPE\": invalid identifier\ncolumn \"NOPE\" does not exist"},
        {Info("42883", "function nosuch(integer) does not exist"), FailedStatementKind::Other,
         "ORA-00904: \"NOSUCH\": invalid identifier\nfunction nosuch(integer) does not exist"},
        {Info("22012", "division by zero"), FailedStatementKind::Other,
         "ORA-01476: divisor is equal to zero\ndivision by zero"},
        {Info("42P07", "relation \"T\" already exists"), FailedStatementKind::Ddl,
         "ORA-00955: name is already used by an existing object\nrelation \"T\" already exists"},
        // The compatibility functions raise Oracle texts themselves: they pass unchanged.
        {Info("22007", "ORA-01843: not a valid month"), FailedStatementKind::Insert,
         "ORA-01843: not a valid month"},
        // A trigger's RAISE: its own text, as Oracle shows a raised application error.
        {Info("P0001", "row 2 refused at commit"), FailedStatementKind::Insert,
         "ORA-20000: row 2 refused at commit"},
        {Info("P0001", "amount too high", "limit is 100"), FailedStatementKind::Update,
         "ORA-20000: amount too high\nlimit is 100"},
        {Info("P0002", "query returned no rows"), FailedStatementKind::Other,
         "ORA-01403: no data found\nquery returned no rows"},
        {Info("XX999", "something new"), FailedStatementKind::Other,
         "ORA-20000: server error XX999\nsomething new"},
        // A RAISE given no text, or none at all, says who raised it, never the server's report.
        {RaisedInfo("P0001", ""), FailedStatementKind::Insert,
         "ORA-20000: an error without a text, raised by the trigger or procedure check_row"},
        {RaisedInfo("P0001", "P0001", "", ""), FailedStatementKind::Insert,
         "ORA-20000: an error without a text, raised by a trigger or procedure"},
        {RaisedInfo("0Z002", "RAISE without parameters cannot be used outside an exception "
                             "handler"),
         FailedStatementKind::Insert,
         "ORA-06510: PL/SQL: unhandled user-defined exception\na RAISE naming no error, outside "
         "an exception handler, in the trigger or procedure check_row"},
        // The server's hint is a line of its own, whatever the error.
        {RaisedInfo("P0001", "amount too high", "ask for a higher limit"),
         FailedStatementKind::Update, "ORA-20000: amount too high\nAction: ask for a higher limit"},
        {WithServerHint(Info("42883", "function nosuch(integer) does not exist"),
                        "No function matches the given name and argument types."),
         FailedStatementKind::Other,
         "ORA-00904: \"NOSUCH\": invalid identifier\nfunction nosuch(integer) does not "
         "exist\nAction: No function matches the given name and argument types."},
        {WithServerHint(Info("22007", "ORA-01843: not a valid month"), "write the month as MM"),
         FailedStatementKind::Insert,
         "ORA-01843: not a valid month\nAction: write the month as MM"},
        // A state of the user-defined range keeps its number as an application error's.
        {RaisedInfo("P0099", "custom fault", "call the desk"), FailedStatementKind::Insert,
         "ORA-20099: custom fault\nAction: call the desk"},
        {RaisedInfo("P0999", "last of the range"), FailedStatementKind::Insert,
         "ORA-20999: last of the range"},
        {RaisedInfo("U0001", "own class"), FailedStatementKind::Insert,
         "ORA-20000: own class (error code U0001)"},
        // An integrity error names its constraint: the server's field, the message's name, or
        // who raised it without one.
        {RaisedInfo("23514", "bad 5"), FailedStatementKind::Insert,
         "ORA-02290: check constraint (raised by the trigger or procedure check_row) violated\n"
         "bad 5"},
        {Info("23514", "new row for relation \"T\" violates check constraint \"T_V_POS\""),
         FailedStatementKind::Insert,
         "ORA-02290: check constraint (T_V_POS) violated\nnew row for relation \"T\" violates "
         "check constraint \"T_V_POS\""},
    };
    for (const Case& Item : Cases) {
        // All rows share the same checks, so the trace is what tells which row failed. The checks
        // are EXPECT and not ASSERT, so the rows after a failing one still run.
        SCOPED_TRACE(Item.Message);
        // The mapper returns the exception as a value and does not throw it, so its fields can be
        // read without a try block.
        db::EDatabaseError Error = db::MapServerError(Item.Info, Item.Kind);
        EXPECT_EQ(std::string(Error.what()), Item.Message);
        // "ORA-" and five digits make nine characters: "ORA-00942: table or view..." gives
        // "ORA-00942".
        EXPECT_EQ(Error.Code, std::string(Item.Message).substr(0, 9));
        // The server's own state has to survive the mapping: the error that reads ORA-00942 still
        // carries 42P01.
        EXPECT_EQ(Error.SqlState, Item.Info.SqlState);
    }
}

// A logon failure is told apart by its message text and by how the database was named, as no
// SQLSTATE is passed in. Text that matches nothing known falls back to ORA-12560.
TEST(OracleErrors, LogonMessagesMapToTnsAndLogonCodes) {
    struct Case {
        const char* Libpq;
        // Decides between two codes for the same message: a missing database is ORA-12505 when
        // false and ORA-12514 when true.
        bool ByService;
        const char* Code;
    };
    const Case Cases[] = {
        {"connection to server at \"127.0.0.1\", port 5 failed: FATAL:  password authentication "
         "failed for user "
         "\"SCOTT\"",
         false, "ORA-01017"},
        {"connection to server at \"127.0.0.1\", port 5 failed: Connection refused\n\tIs the "
         "server running",
         false, "ORA-12541"},
        {"connection to server at \"127.0.0.1\", port 5 failed: FATAL:  database \"NOPE\" does not "
         "exist",
         false, "ORA-12505"},
        {"connection to server at \"127.0.0.1\", port 5 failed: FATAL:  database \"NOPE\" does not "
         "exist",
         true, "ORA-12514"},
        {"could not translate host name \"nohost\" to address: Name or service not known", false,
         "ORA-12545"},
        {"FATAL:  role \"X\" is not permitted to log in", false, "ORA-01045"},
        {"something else entirely", false, "ORA-12560"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Libpq);
        db::EDatabaseError Error = db::MapLogonError(Item.Libpq, Item.ByService);
        EXPECT_EQ(Error.Code, Item.Code);
        // Asks only that the libpq text appears somewhere in the result, unaltered, including the
        // line break and tab in the refused connection row. The exact layout is checked once,
        // after the loop.
        EXPECT_NE(std::string(Error.what()).find(Item.Libpq), std::string::npos)
            << "server detail kept";
    }
    // Pins the layout: the Oracle line first, then a line break, then the libpq text. The message
    // here lacks the "connection to server" prefix that the table's password row has, so both
    // forms must be recognised.
    EXPECT_EQ(std::string(
                  db::MapLogonError("FATAL:  password authentication failed for user \"A\"", false)
                      .what()),
              "ORA-01017: invalid username/password; logon denied\nFATAL:  password authentication "
              "failed for user "
              "\"A\"");
}
