// Mapping of the stand-in server's SQLSTATEs and logon messages to Oracle error texts.
#include "platform/db/OracleErrors.h"

#include "platform/text/TextBasics.h"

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

static std::string QualifiedConstraint(const ServerErrorInfo& Info) {
    if (Info.SchemaName.empty())
        return Info.ConstraintName;
    return Info.SchemaName + "." + Info.ConstraintName;
}

EDatabaseError MakeOracleError(const std::string& Code, const std::string& Text,
                               const std::string& Detail) {
    std::string Message = Code + ": " + Text;
    if (!Detail.empty())
        Message += "\n" + Detail;
    return EDatabaseError(Message, Code);
}

static std::string ServerDetail(const ServerErrorInfo& Info) {
    std::string Detail = TrimWhitespace(Info.Message);
    std::string Extra = TrimWhitespace(Info.Detail);
    if (!Extra.empty())
        Detail += "\n" + Extra;
    return Detail;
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

EDatabaseError MapServerError(const ServerErrorInfo& Info, FailedStatementKind Kind) {
    const std::string& State = Info.SqlState;
    const std::string Detail = ServerDetail(Info);
    auto Make = [&](const std::string& Code, const std::string& Text) {
        EDatabaseError Error = MakeOracleError(Code, Text, Detail);
        Error.SqlState = State;
        return Error;
    };

    if (StartsWithOracleCode(Info.Message)) {
        EDatabaseError Error(TrimWhitespace(Info.Message), Info.Message.substr(0, 9), State);
        return Error;
    }
    // A trigger's or procedure's own error (RAISE in the stand-in, RAISE_APPLICATION_ERROR's
    // place) is its text, as the user-defined error range shows it.
    if (State == "P0001" || State == "P0004") {
        EDatabaseError Error =
            MakeOracleError("ORA-20000", TrimWhitespace(Info.Message), TrimWhitespace(Info.Detail));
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
    if (State == "22007" || State == "22008")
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
