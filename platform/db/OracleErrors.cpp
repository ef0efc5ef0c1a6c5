// Mapping of the stand-in server's SQLSTATEs and logon messages to Oracle error texts.
#include "platform/db/OracleErrors.h"

#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace db {

static bool Contains(std::string_view Text, std::string_view Part) {
    return Text.find(Part) != std::string_view::npos;
}

/// The first double-quoted name of a server message ("column \"X\" does not exist" gives X).
static std::string FirstQuotedName(const std::string& Message) {
    size_t Open = Message.find('"');
    if (Open == std::string::npos)
        return {};
    size_t Close = Message.find('"', Open + 1);
    if (Close == std::string::npos)
        return {};
    return Message.substr(Open + 1, Close - Open - 1);
}

/// The text between Prefix and the next non-digit, as a number text ("" when absent).
static std::string NumberAfter(const std::string& Message, std::string_view Prefix) {
    size_t Pos = Message.find(Prefix);
    if (Pos == std::string::npos)
        return {};
    Pos += Prefix.size();
    size_t End = Pos;
    while (End < Message.size() && std::isdigit(static_cast<unsigned char>(Message[End])))
        ++End;
    return Message.substr(Pos, End - Pos);
}

/// Who raised an error of a trigger's or procedure's own code.
static std::string RaisedBy(const ServerErrorInfo& Info) {
    return Info.RaisedIn.empty() ? "a trigger or procedure"
                                 : "the trigger or procedure " + Info.RaisedIn;
}

/// The constraint an integrity error names: its own, the one the message quotes, or, for one a
/// trigger or procedure raised without naming a constraint, who raised it.
static std::string QualifiedConstraint(const ServerErrorInfo& Info) {
    std::string Name = Info.ConstraintName;
    if (Name.empty()) {
        if (const size_t At = Info.Message.find("constraint \""); At != std::string::npos)
            Name = FirstQuotedName(Info.Message.substr(At));
    }
    if (Name.empty())
        return Info.Raised ? "raised by " + RaisedBy(Info) : "name not given by the server";
    if (Info.SchemaName.empty())
        return Name;
    return Info.SchemaName + "." + Name;
}

/// The lines after the error's own: Detail, then the server's hint as the advice to act on.
static std::string WithHint(std::string Detail, const ServerErrorInfo& Info) {
    const std::string Hint = TrimWhitespace(Info.Hint);
    if (Hint.empty())
        return Detail;
    return Detail + (Detail.empty() ? "" : "\n") + "Action: " + Hint;
}

// Each line of a server's text as a message shows it: a name the server echoes back (a column
// named in a session, a table of a script) may hold control bytes, which would end the log's line
// or reach the reader's terminal as they stand. Tabs and line breaks are the text's layout.
static std::string ShownServerText(std::string_view Text) {
    std::string Shown;
    for (size_t Start = 0; Start <= Text.size();) {
        size_t End = Text.find('\n', Start);
        if (End == std::string_view::npos)
            End = Text.size();
        std::string_view Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        if (Start)
            Shown += '\n';
        // The client library's own lines begin with a tab: it is layout, kept as it is.
        for (size_t Piece = 0; Piece <= Line.size();) {
            const size_t Tab = std::min(Line.find('\t', Piece), Line.size());
            Shown += EscapeBytesForMessage(Line.substr(Piece, Tab - Piece));
            if (Tab < Line.size())
                Shown += '\t';
            Piece = Tab + 1;
        }
        Start = End + 1;
    }
    return Shown;
}

EDatabaseError MakeOracleError(const std::string& Code, const std::string& Text,
                               const std::string& Detail) {
    std::string Message = Code + ": " + ShownServerText(Text);
    if (!Detail.empty())
        Message += "\n" + ShownServerText(Detail);
    return EDatabaseError(Message, Code);
}

static std::string ServerDetail(const ServerErrorInfo& Info) {
    std::string Detail = TrimWhitespace(Info.Message);
    // A raised error given no text says its code as its text: no line of its own.
    if (Info.Raised && Detail == Info.SqlState)
        Detail.clear();
    std::string Extra = TrimWhitespace(Info.Detail);
    if (!Extra.empty())
        Detail += (Detail.empty() ? "" : "\n") + Extra;
    return WithHint(Detail, Info);
}

/// The Oracle code of an error in the user-defined range: P0001 (RAISE's own) and P0004 (a
/// failed ASSERT) are ORA-20000, P0005 to P0999 are ORA-20005 to ORA-20999 as an application
/// error's number; empty for any other state.
static std::string UserDefinedCode(const std::string& State) {
    if (State == "P0001" || State == "P0004")
        return "ORA-20000";
    if (State.size() != 5 || State.compare(0, 2, "P0") != 0)
        return {};
    for (size_t At = 2; At < 5; ++At)
        if (!std::isdigit(static_cast<unsigned char>(State[At])))
            return {};
    if (State.compare(2, 3, "004") <= 0)
        return {};
    return "ORA-20" + State.substr(2);
}

/// Messages that the compatibility functions raise already carry an Oracle code.
static bool StartsWithOracleCode(const std::string& Message) {
    if (Message.size() < 10 || Message.compare(0, 4, "ORA-") != 0)
        return false;
    for (size_t Pos = 4; Pos < 9; ++Pos)
        if (!std::isdigit(static_cast<unsigned char>(Message[Pos])))
            return false;
    return true;
}

/// Code and text for input that does not read as a value of the target type.
static std::pair<const char*, const char*> InvalidInput(const std::string& Message) {
    static const std::string_view DateTypes[] = {"type timestamp", "type date", "type time",
                                                 "type oracle.date"};
    for (std::string_view Type : DateTypes)
        if (Contains(Message, Type))
            return {"ORA-01861", "literal does not match format string"};
    if (Contains(Message, "type bytea"))
        return {"ORA-01465", "invalid hex number"};
    return {"ORA-01722", "invalid number"};
}

/// The column a NOT NULL could not be set on, as schema, table and column; the server's message
/// names them when its fields do not.
static std::string NotNullTarget(const ServerErrorInfo& Info) {
    std::string Column = Info.ColumnName;
    std::string Table = Info.TableName;
    if (Column.empty()) {
        // column "NOTE" of relation "EMP2" contains null values
        Column = FirstQuotedName(Info.Message);
        if (const size_t Of = Info.Message.find(" of relation ");
            Table.empty() && Of != std::string::npos)
            Table = FirstQuotedName(Info.Message.substr(Of));
    }
    std::string Target;
    for (const std::string* Part : {&Info.SchemaName, static_cast<const std::string*>(&Table),
                                    static_cast<const std::string*>(&Column)})
        if (!Part->empty())
            Target += (Target.empty() ? "\"" : ".\"") + *Part + "\"";
    return Target;
}

EDatabaseError NameTooLargeColumn(const EDatabaseError& Error, const std::string& Schema,
                                  const std::string& Table, const std::string& Column,
                                  int64_t Actual, int64_t Maximum) {
    std::string Text =
        "value too large for column \"" + Schema + "\".\"" + Table + "\".\"" + Column + "\" (";
    if (Actual >= 0)
        Text += "actual: " + std::to_string(Actual) + ", ";
    Text += "maximum: " + std::to_string(Maximum) + ")";
    EDatabaseError Named = MakeOracleError(Error.Code, Text, "");
    Named.SqlState = Error.SqlState;
    Named.ErrorIndex = Error.ErrorIndex;
    Named.Statement = Error.Statement;
    Named.StatementIndex = Error.StatementIndex;
    Named.CommitOutcomeUnknown = Error.CommitOutcomeUnknown;
    return Named;
}

EDatabaseError MapServerError(const ServerErrorInfo& Info, FailedStatementKind Kind) {
    const std::string& State = Info.SqlState;
    const std::string Detail = ServerDetail(Info);
    auto Make = [&](const std::string& Code, const std::string& Text) {
        EDatabaseError Error = MakeOracleError(Code, Text, Detail);
        Error.SqlState = State;
        return Error;
    };

    if (StartsWithOracleCode(Info.Message)) {
        const std::string Hint = WithHint({}, Info);
        EDatabaseError Error(
            ShownServerText(TrimWhitespace(Info.Message) + (Hint.empty() ? "" : "\n" + Hint)),
            Info.Message.substr(0, 9), State);
        return Error;
    }
    // A trigger's or procedure's own error (RAISE in the stand-in, RAISE_APPLICATION_ERROR's
    // place) is its text, as the user-defined error range shows it; one raised with a state of its
    // own in that range keeps the state's number.
    const std::string UserCode = UserDefinedCode(State);
    const bool UserRaised = !UserCode.empty() || (Info.Raised && State.empty());
    if (UserRaised) {
        std::string Text = TrimWhitespace(Info.Message);
        if (Text.empty() || Text == State)
            Text = "an error without a text, raised by " + RaisedBy(Info);
        EDatabaseError Error = MakeOracleError(UserCode.empty() ? "ORA-20000" : UserCode, Text,
                                               WithHint(TrimWhitespace(Info.Detail), Info));
        Error.SqlState = State;
        return Error;
    }
    // A RAISE with nothing after it outside an exception handler: the server's words are about
    // its own language.
    if (State == "0Z002" && Info.Raised) {
        EDatabaseError Error = MakeOracleError(
            "ORA-06510", "PL/SQL: unhandled user-defined exception",
            WithHint("a RAISE naming no error, outside an exception handler, in " + RaisedBy(Info),
                     Info));
        Error.SqlState = State;
        return Error;
    }
    if (State == "P0002")
        return Make("ORA-01403", "no data found");
    if (State == "P0003")
        return Make("ORA-01422", "exact fetch returns more than requested number of rows");
    if (State == "42P01")
        return Make("ORA-00942", "table or view does not exist");
    if (State == "23505")
        return Make("ORA-00001", "unique constraint (" + QualifiedConstraint(Info) + ") violated");
    if (State == "23502") {
        std::string Target =
            "(\"" + Info.SchemaName + "\".\"" + Info.TableName + "\".\"" + Info.ColumnName + "\")";
        if (Kind == FailedStatementKind::Update)
            return Make("ORA-01407", "cannot update " + Target + " to NULL");
        if (Kind == FailedStatementKind::AlterTable || Kind == FailedStatementKind::AlterColumnType)
            return Make("ORA-02296",
                        "cannot enable (" + NotNullTarget(Info) + ") - null values found");
        return Make("ORA-01400", "cannot insert NULL into " + Target);
    }
    if (State == "22001" || (State == "22023" && Contains(Info.Message, "too long for type"))) {
        if (Kind == FailedStatementKind::AlterColumnType)
            return Make("ORA-01441", "cannot decrease column length because some value is too big");
        std::string Actual = NumberAfter(Info.Message, "input value length is ");
        std::string Maximum = NumberAfter(Info.Message, "(");
        std::string Text = "value too large for column";
        if (!Actual.empty() && !Maximum.empty())
            Text += " (actual: " + Actual + ", maximum: " + Maximum + ")";
        else if (!Maximum.empty())
            Text += " (maximum: " + Maximum + ")";
        // Oracle's one line: the server's own wording of the sizes says nothing more.
        EDatabaseError Error = MakeOracleError("ORA-12899", Text, "");
        Error.SqlState = State;
        return Error;
    }
    if (State == "22P02") {
        auto [Code, Text] = InvalidInput(Info.Message);
        return Make(Code, Text);
    }
    // 22009: a sign before a date's year reads to the server as a time zone offset.
    if (State == "22007" || State == "22008" || State == "22009")
        return Make("ORA-01861", "literal does not match format string");
    if (State == "22003") {
        if (Contains(Info.Message, "numeric field overflow"))
            return Make("ORA-01438",
                        "value larger than specified precision allowed for this column");
        return Make("ORA-01426", "numeric overflow");
    }
    if (State == "22012")
        return Make("ORA-01476", "divisor is equal to zero");
    if (State == "42703") {
        std::string Name = FirstQuotedName(Info.Message);
        return Make("ORA-00904", "\"" + Name + "\": invalid identifier");
    }
    if (State == "42883") {
        if (Contains(Info.Message, "operator does not exist"))
            return Make("ORA-00932", "inconsistent datatypes");
        std::string Name = Info.Message;
        size_t Start = Name.find("function ");
        if (Start != std::string::npos) {
            Name = Name.substr(Start + 9);
            size_t Paren = Name.find('(');
            if (Paren != std::string::npos)
                Name = Name.substr(0, Paren);
        }
        return Make("ORA-00904", "\"" + AsciiUpper(Name) + "\": invalid identifier");
    }
    if (State == "42804" || State == "42846" || State == "42P18")
        return Make("ORA-00932", "inconsistent datatypes");
    if (State == "42704") {
        if (Contains(Info.Message, "type "))
            return Make("ORA-00902", "invalid datatype");
        if (Contains(Info.Message, "index "))
            return Make("ORA-01418", "specified index does not exist");
        return Make("ORA-04043", "object does not exist");
    }
    if (State == "42P07" || State == "42710")
        return Make("ORA-00955", "name is already used by an existing object");
    if (State == "42701")
        return Kind == FailedStatementKind::AlterTable ||
                       Kind == FailedStatementKind::AlterColumnType
                   ? Make("ORA-01430", "column being added already exists in table")
                   : Make("ORA-00957", "duplicate column name");
    if (State == "42601")
        return Make("ORA-00900", "invalid SQL statement");
    if (State == "42501")
        return Make("ORA-01031", "insufficient privileges");
    if (State == "3F000")
        return Make("ORA-01918", "user '" + FirstQuotedName(Info.Message) + "' does not exist");
    if (State == "23503") {
        if (Contains(Info.Message, "still referenced") || Kind == FailedStatementKind::Delete)
            return Make("ORA-02292", "integrity constraint (" + QualifiedConstraint(Info) +
                                         ") violated - child record found");
        return Make("ORA-02291", "integrity constraint (" + QualifiedConstraint(Info) +
                                     ") violated - parent key not found");
    }
    if (State == "23514")
        return Make("ORA-02290", "check constraint (" + QualifiedConstraint(Info) + ") violated");
    if (State == "40001")
        return Make("ORA-08177", "can't serialize access for this transaction");
    if (State == "40P01")
        return Make("ORA-00060", "deadlock detected while waiting for resource");
    if (State == "55P03")
        return Make("ORA-00054",
                    "resource busy and acquire with NOWAIT specified or timeout expired");
    if (State == "57014")
        return Make("ORA-01013", "user requested cancel of current operation");
    if (State == "0A000")
        return Make("ORA-03001", "unimplemented feature");
    if (State == "34000")
        return Make("ORA-01001", "invalid cursor");
    if (State.size() == 5 && State.compare(0, 2, "08") == 0)
        return Make("ORA-03113", "end-of-file on communication channel");
    if (State == "57P01" || State == "57P02" || State == "57P03")
        return Make("ORA-01089",
                    "immediate shutdown or close in progress - no operations are permitted");
    // A state of the user's own choosing raised by a trigger or procedure: its text, as an
    // application error.
    if (Info.Raised) {
        std::string Text = TrimWhitespace(Info.Message);
        if (Text.empty() || Text == State)
            Text = "an error without a text, raised by " + RaisedBy(Info);
        EDatabaseError Error = MakeOracleError("ORA-20000", Text + " (error code " + State + ")",
                                               WithHint(TrimWhitespace(Info.Detail), Info));
        Error.SqlState = State;
        return Error;
    }
    return Make("ORA-20000", "server error " + State);
}

EDatabaseError MapLogonError(const std::string& LibpqMessage, bool ByServiceName) {
    const std::string Detail = TrimWhitespace(LibpqMessage);
    auto Make = [&](const char* Code, const char* Text) {
        return MakeOracleError(Code, Text, Detail);
    };

    if (Contains(LibpqMessage, "password authentication failed") ||
        (Contains(LibpqMessage, "role \"") && Contains(LibpqMessage, "does not exist")) ||
        Contains(LibpqMessage, "no password supplied"))
        return Make("ORA-01017", "invalid username/password; logon denied");
    if (Contains(LibpqMessage, "database \"") && Contains(LibpqMessage, "does not exist"))
        return ByServiceName
                   ? Make("ORA-12514", "TNS:listener does not currently know of service requested "
                                       "in connect descriptor")
                   : Make(
                         "ORA-12505",
                         "TNS:listener does not currently know of SID given in connect descriptor");
    if (Contains(LibpqMessage, "is not permitted to log in"))
        return Make("ORA-01045", "user lacks CREATE SESSION privilege; logon denied");
    if (Contains(LibpqMessage, "Connection refused"))
        return Make("ORA-12541", "TNS:no listener");
    if (Contains(LibpqMessage, "could not translate host name") ||
        Contains(LibpqMessage, "Name or service not known"))
        return Make("ORA-12545", "Connect failed because target host or object does not exist");
    if (Contains(LibpqMessage, "timeout expired") || Contains(LibpqMessage, "timed out"))
        return Make("ORA-12170", "TNS:Connect timeout occurred");
    if (Contains(LibpqMessage, "too many clients") ||
        Contains(LibpqMessage, "remaining connection slots"))
        return Make("ORA-00020", "maximum number of processes exceeded");
    if (Contains(LibpqMessage, "starting up") || Contains(LibpqMessage, "shutting down") ||
        Contains(LibpqMessage, "in recovery mode"))
        return Make("ORA-01033", "ORACLE initialization or shutdown in progress");
    if (Contains(LibpqMessage, "no pg_hba.conf entry"))
        return Make("ORA-12537", "TNS:connection closed");
    return Make("ORA-12560", "TNS:protocol adapter error");
}

} // namespace db
