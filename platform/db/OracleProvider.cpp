// The Oracle provider: libpq sessions to the stand-in server, with Oracle statement and transaction
// semantics.
#include "platform/db/OracleProviderInternal.h"

#include "platform/db/BulkInsert.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbTextInternal.h"
#include "platform/text/TextBasics.h"
#include "platform/db/OracleErrors.h"
#include "platform/db/StatementsSent.h"
#include "platform/db/OracleSql.h"
#include "platform/db/TnsNames.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/base/NetworkProbes.h"
#include "platform/base/StopRequest.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <poll.h>
#include <memory>
#include <set>
#include <thread>
#include <utility>

namespace db {

static NoticeHandler& RegisteredNoticeHandler() {
    static NoticeHandler Handler;
    return Handler;
}

void SetNoticeHandler(NoticeHandler Handler) {
    RegisteredNoticeHandler() = std::move(Handler);
}

static NoticeHandler& RegisteredLogonNoteHandler() {
    static NoticeHandler Handler;
    return Handler;
}

void SetLogonNoteHandler(NoticeHandler Handler) {
    RegisteredLogonNoteHandler() = std::move(Handler);
}

void NoteOnLogon(const std::string& Note) {
    if (const NoticeHandler& Handler = RegisteredLogonNoteHandler())
        Handler(Note);
}

/// Whether a logon error says the address could not be reached, so that the next address of a
/// network alias is worth a try (a refused password or an unknown SID is the same everywhere).
static bool IsUnreachedAddress(const EDatabaseError& Error) {
    static const char* const Codes[] = {"ORA-12541", "ORA-12545", "ORA-12170",
                                        "ORA-12560", "ORA-12537", "ORA-01033"};
    for (const char* Code : Codes)
        if (Error.Code == Code || std::string_view(Error.what()).rfind(Code, 0) == 0)
            return true;
    return false;
}

/// Hands a server notice to the registered handler instead of the library's printing.
static void ForwardNotice(void* /*Argument*/, const char* Message) {
    const NoticeHandler& Handler = RegisteredNoticeHandler();
    if (!Handler || !Message)
        return;
    std::string Text = QuotedRunsForMessage(Message);
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
        Text.pop_back();
    Handler(Text);
}

namespace {

// Built-in type OIDs of the server.
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid NameOid = 19;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid TextOid = 25;
constexpr Oid OidOid = 26;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid BpcharOid = 1042;
constexpr Oid VarcharOid = 1043;
constexpr Oid DateOid = 1082;
constexpr Oid TimeOid = 1083;
constexpr Oid TimestampOid = 1114;
constexpr Oid TimestampTzOid = 1184;
constexpr Oid IntervalOid = 1186;
constexpr Oid NumericOid = 1700;

// Every statement inside a transaction runs under this savepoint, so that a failure undoes only
// that statement (Oracle's statement-level rollback) instead of aborting the transaction.
constexpr const char* StatementSavepoint = "kestrova_statement";
// COPY text goes to the connection in pieces of about this size, so that neither our text nor
// libpq's buffer holds much more than a piece, whatever the rows or a single value weigh.
constexpr size_t CopyPieceBytes = size_t{1} << 20;

// Every statement sent on any connection, for StatementsSent: the libpq calls that send one go
// through these.
std::atomic<uint64_t> SentStatements{0};

template <typename... Args> PGresult* SendCountedExecParams(Args... Given) {
    ++SentStatements;
    return PQexecParams(Given...);
}
PGresult* SendCountedExec(PGconn* Conn, const char* Sql) {
    ++SentStatements;
    return PQexec(Conn, Sql);
}
template <typename... Args> int SendCountedQueryParams(Args... Given) {
    ++SentStatements;
    return PQsendQueryParams(Given...);
}
template <typename... Args> int SendCountedQueryPrepared(Args... Given) {
    ++SentStatements;
    return PQsendQueryPrepared(Given...);
}
int SendCountedQuery(PGconn* Conn, const char* Sql) {
    ++SentStatements;
    return PQsendQuery(Conn, Sql);
}
template <typename... Args> int SendCountedPrepare(Args... Given) {
    ++SentStatements;
    return PQsendPrepare(Given...);
}

struct ResultDeleter {
    void operator()(PGresult* Result) const { PQclear(Result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

ResultPtr MakeResult(PGresult* Result) {
    return ResultPtr(Result);
}

ServerErrorInfo ErrorInfoOf(const PGresult* Result) {
    auto Field = [&](int Code) {
        const char* Value = PQresultErrorField(Result, Code);
        return Value ? std::string(Value) : std::string();
    };
    ServerErrorInfo Info;
    Info.SqlState = Field(PG_DIAG_SQLSTATE);
    // A name the server quotes may be a huge one from a session file: it is cut for the log.
    Info.Message = QuotedRunsForMessage(Field(PG_DIAG_MESSAGE_PRIMARY));
    // Without a primary message the whole report stands in, unless the server sent a state: then
    // the message is empty (a RAISE of an empty text), not the report's severity and context.
    if (Info.Message.empty() && Info.SqlState.empty())
        Info.Message = QuotedRunsForMessage(PQresultErrorMessage(Result));
    Info.Hint = QuotedRunsForMessage(Field(PG_DIAG_MESSAGE_HINT));
    Info.Raised = Field(PG_DIAG_SOURCE_FUNCTION) == "exec_stmt_raise";
    if (Info.Raised) {
        // "PL/pgSQL function et_trg() line 7 at RAISE": the innermost function is the first.
        const std::string Context = Field(PG_DIAG_CONTEXT);
        static constexpr std::string_view Lead = "PL/pgSQL function ";
        if (Context.compare(0, Lead.size(), Lead) == 0) {
            const size_t End = Context.find('(', Lead.size());
            if (End != std::string::npos && End - Lead.size() <= 200)
                Info.RaisedIn = Context.substr(Lead.size(), End - Lead.size());
        }
    }
    Info.Detail = QuotedRunsForMessage(Field(PG_DIAG_MESSAGE_DETAIL));
    Info.SchemaName = Field(PG_DIAG_SCHEMA_NAME);
    Info.TableName = Field(PG_DIAG_TABLE_NAME);
    Info.ColumnName = Field(PG_DIAG_COLUMN_NAME);
    Info.ConstraintName = Field(PG_DIAG_CONSTRAINT_NAME);
    return Info;
}

FailedStatementKind FailureKindOf(const OracleStatement& Statement) {
    if (Statement.ChangesColumnType)
        return FailedStatementKind::AlterColumnType;
    if (Statement.IsAlterTable)
        return FailedStatementKind::AlterTable;
    if (Statement.Kind == OracleStatementKind::Ddl)
        return FailedStatementKind::Ddl;
    if (Statement.Verb == "INSERT" || Statement.Verb == "MERGE")
        return FailedStatementKind::Insert;
    if (Statement.Verb == "UPDATE")
        return FailedStatementKind::Update;
    if (Statement.Verb == "DELETE")
        return FailedStatementKind::Delete;
    return FailedStatementKind::Other;
}

// The data line (from 1) a failed COPY names in its context ("COPY t, line 7, column ..."); 0
// when it names none (a failure after the last line, such as a key checked at the statement's
// end).
int64_t CopyLineOf(const PGresult* Result) {
    const char* Context = PQresultErrorField(Result, PG_DIAG_CONTEXT);
    if (!Context)
        return 0;
    const std::string_view Text(Context);
    const size_t Copy = Text.rfind("COPY ");
    if (Copy == std::string_view::npos)
        return 0;
    const size_t Line = Text.find(", line ", Copy);
    if (Line == std::string_view::npos)
        return 0;
    int64_t Number = 0;
    for (size_t At = Line + 7; At < Text.size() && Text[At] >= '0' && Text[At] <= '9'; ++At)
        Number = Number * 10 + (Text[At] - '0');
    return Number;
}

// --- Values
// ----------------------------------------------------------------------------------------

// How a column's wire text becomes the layer's text.
enum class WireKind : uint8_t {
    Plain,
    Numeric,
    Boolean,
    Bytea,
    FixedChar,
    // An interval whose kind its value tells, one of years and months, one of days and time.
    Interval,
    YearMonthInterval,
    DaySecondInterval,
    // A TIMESTAMP WITH TIME ZONE as the stand-in keeps it, written with its own zone.
    Zoned,
};

// How a column's wire text becomes the layer's text: its kind, and for an interval of days and
// time the fraction digits of a second its type declares (SECOND(3) writes three).
struct WireColumn {
    WireKind Kind = WireKind::Plain;
    uint8_t FractionDigits = 6;
};

std::string HexUpper(std::string_view Bytes) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    Text.reserve(Bytes.size() * 2);
    for (unsigned char Byte : Bytes) {
        Text += Digits[Byte >> 4];
        Text += Digits[Byte & 15];
    }
    return Text;
}

int HexValue(char Ch) {
    if (Ch >= '0' && Ch <= '9')
        return Ch - '0';
    if (Ch >= 'a' && Ch <= 'f')
        return Ch - 'a' + 10;
    if (Ch >= 'A' && Ch <= 'F')
        return Ch - 'A' + 10;
    return -1;
}

// bytea in hex output form ("\x0a1b") to bytes.
std::string DecodeBytea(std::string_view Text) {
    if (Text.size() >= 2 && Text[0] == '\\' && Text[1] == 'x') {
        std::string Bytes;
        Bytes.reserve((Text.size() - 2) / 2);
        for (size_t Pos = 2; Pos + 1 < Text.size(); Pos += 2)
            Bytes += static_cast<char>(HexValue(Text[Pos]) * 16 + HexValue(Text[Pos + 1]));
        return Bytes;
    }
    return std::string(Text);
}

// Oracle shows numbers without trailing zeros in the fraction; the result is a part of Text or a
// literal.
std::string_view TrimNumber(std::string_view Text) {
    if (Text.find('.') == std::string_view::npos ||
        Text.find_first_of("eE") != std::string_view::npos)
        return Text;
    size_t End = Text.find_last_not_of('0');
    if (End != std::string_view::npos && Text[End] == '.')
        --End;
    const std::string_view Value =
        End == std::string_view::npos ? std::string_view() : Text.substr(0, End + 1);
    if (Value == "-0" || Value.empty())
        return "0";
    return Value;
}

// An interval in the server's text ("1 year 2 mons", "-1 days +02:03:04.5") written as Oracle
// writes one: "+01-02" for years and months, "-01 02:03:04.500000" for days and time, the sign
// standing for the whole value (the months of a mixed value count 30 days each, as the server
// counts them). Kind chooses the form where the column's type tells it. Text that is no interval
// stays as it is.
// The stand-in's zoned text "2024-06-01 12:00:00.250000[ BC] +05:30" in the server's own form of
// a zoned time stamp, which the readers and writers take: "2024-06-01 12:00:00.250000+05:30", the
// era last ("... BC"); a region stays a word after a blank.
std::string ZonedStampText(std::string_view Text) {
    const size_t Blank = Text.rfind(' ');
    if (Blank == std::string_view::npos)
        return std::string(Text);
    std::string_view Wall = Text.substr(0, Blank);
    std::string_view Zone = Text.substr(Blank + 1);
    const bool BeforeOurEra = Wall.size() > 3 && Wall.substr(Wall.size() - 3) == " BC";
    if (BeforeOurEra)
        Wall.remove_suffix(3);
    std::string Out(Wall);
    if (!(Zone.size() == 6 && (Zone[0] == '+' || Zone[0] == '-') && Zone[3] == ':'))
        Out += ' ';
    Out += Zone;
    if (BeforeOurEra)
        Out += " BC";
    return Out;
}

std::string OracleIntervalText(std::string_view Text, WireKind Kind, int FractionDigits) {
    int64_t Months = 0;
    int64_t Micros = 0;
    size_t Pos = 0;
    auto Blank = [&] {
        while (Pos < Text.size() && Text[Pos] == ' ')
            ++Pos;
    };
    auto Digits = [&](int64_t& Number) {
        const size_t From = Pos;
        Number = 0;
        while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9' && Pos - From < 15)
            Number = Number * 10 + (Text[Pos++] - '0');
        return Pos > From;
    };
    for (Blank(); Pos < Text.size(); Blank()) {
        int Sign = 1;
        if (Text[Pos] == '-' || Text[Pos] == '+')
            Sign = Text[Pos++] == '-' ? -1 : 1;
        int64_t Number = 0;
        if (!Digits(Number))
            return std::string(Text);
        if (Pos < Text.size() && Text[Pos] == ':') {
            int64_t Minutes = 0;
            int64_t Seconds = 0;
            ++Pos;
            if (!Digits(Minutes) || Pos >= Text.size() || Text[Pos] != ':')
                return std::string(Text);
            ++Pos;
            if (!Digits(Seconds))
                return std::string(Text);
            int64_t Fraction = 0;
            if (Pos < Text.size() && Text[Pos] == '.') {
                ++Pos;
                for (int Place = 0; Place < 6; ++Place) {
                    Fraction *= 10;
                    if (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9')
                        Fraction += Text[Pos++] - '0';
                }
                if (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9')
                    return std::string(Text);
            }
            Micros += Sign * (((Number * 60 + Minutes) * 60 + Seconds) * 1000000 + Fraction);
            continue;
        }
        Blank();
        const size_t Word = Pos;
        while (Pos < Text.size() && Text[Pos] != ' ')
            ++Pos;
        const std::string_view Unit = Text.substr(Word, Pos - Word);
        if (Unit == "year" || Unit == "years")
            Months += Sign * Number * 12;
        else if (Unit == "mon" || Unit == "mons")
            Months += Sign * Number;
        else if (Unit == "day" || Unit == "days")
            Micros += Sign * Number * 86400000000LL;
        else
            return std::string(Text);
    }
    auto Padded = [](int64_t Number, size_t Width) {
        std::string Digits = std::to_string(Number);
        return std::string(Digits.size() < Width ? Width - Digits.size() : 0, '0') + Digits;
    };
    if (Kind == WireKind::YearMonthInterval ||
        (Kind == WireKind::Interval && Micros == 0 && Months != 0)) {
        const uint64_t Whole = static_cast<uint64_t>(Months < 0 ? -Months : Months);
        return std::string(Months < 0 ? "-" : "+") + Padded(static_cast<int64_t>(Whole / 12), 2) +
               "-" + Padded(static_cast<int64_t>(Whole % 12), 2);
    }
    Micros += Months * 30 * 86400000000LL;
    const int64_t Whole = Micros < 0 ? -Micros : Micros;
    return std::string(Micros < 0 ? "-" : "+") + Padded(Whole / 86400000000LL, 2) + " " +
           Padded(Whole % 86400000000LL / 3600000000LL, 2) + ":" +
           Padded(Whole % 3600000000LL / 60000000, 2) + ":" +
           Padded(Whole % 60000000 / 1000000, 2) +
           (FractionDigits > 0
                ? "." + Padded(Whole % 1000000, 6)
                            .substr(0, static_cast<size_t>(std::min(FractionDigits, 6)))
                : std::string());
}

class PgRowBlock : public RowBlock {
public:
    /// Rows First .. First+Count-1 of a result that several blocks may share.
    PgRowBlock(std::shared_ptr<PGresult> Result, int First, int Count,
               std::vector<WireColumn> Kinds, bool TrimFixedChar)
        : Result_(std::move(Result)), First_(First), Count_(Count), Kinds_(std::move(Kinds)),
          TrimFixedChar_(TrimFixedChar) {}

    int64_t RowCount() const override { return Result_ ? Count_ : 0; }
    bool IsNull(int64_t Row, int Column) const override {
        return PQgetisnull(Result_.get(), First_ + static_cast<int>(Row), Column) != 0;
    }
    std::string Text(int64_t Row, int Column) const override {
        const WireColumn& Wire = Kinds_[static_cast<size_t>(Column)];
        const WireKind Kind = Wire.Kind;
        if (Kind == WireKind::Interval || Kind == WireKind::YearMonthInterval ||
            Kind == WireKind::DaySecondInterval)
            return OracleIntervalText(RawValue(Row, Column), Kind, Wire.FractionDigits);
        if (Kind == WireKind::Zoned)
            return ZonedStampText(RawValue(Row, Column));
        std::string_view View;
        if (TextView(Row, Column, View))
            return std::string(View);
        return HexUpper(DecodeBytea(RawValue(Row, Column)));
    }
    bool TextView(int64_t Row, int Column, std::string_view& View) const override {
        const std::string_view Raw = RawValue(Row, Column);
        switch (Kinds_[static_cast<size_t>(Column)].Kind) {
        case WireKind::Plain:
            View = Raw;
            return true;
        case WireKind::Numeric:
            View = TrimNumber(Raw);
            return true;
        case WireKind::Boolean:
            View = Raw == "t" ? "True" : "False";
            return true;
        case WireKind::Bytea:
        case WireKind::Interval:
        case WireKind::YearMonthInterval:
        case WireKind::DaySecondInterval:
        case WireKind::Zoned:
            return false;
        case WireKind::FixedChar: {
            if (!TrimFixedChar_) {
                View = Raw;
                return true;
            }
            size_t End = Raw.find_last_not_of(' ');
            View = Raw.substr(0, End == std::string_view::npos ? 0 : End + 1);
            return true;
        }
        }
        View = Raw;
        return true;
    }
    std::string Bytes(int64_t Row, int Column) const override {
        if (Kinds_[static_cast<size_t>(Column)].Kind == WireKind::Bytea)
            return DecodeBytea(RawValue(Row, Column));
        return Text(Row, Column);
    }

private:
    std::string_view RawValue(int64_t Row, int Column) const {
        const int R = First_ + static_cast<int>(Row);
        return std::string_view(PQgetvalue(Result_.get(), R, Column),
                                static_cast<size_t>(PQgetlength(Result_.get(), R, Column)));
    }

    std::shared_ptr<PGresult> Result_;
    int First_;
    int Count_;
    std::vector<WireColumn> Kinds_;
    bool TrimFixedChar_;
};

class EmptyBlock : public RowBlock {
public:
    int64_t RowCount() const override { return 0; }
    bool IsNull(int64_t, int) const override { return true; }
    std::string Text(int64_t, int) const override { return {}; }
};

// --- Pipeline
// ----------------------------------------------------------------------------------------

// The outcome of one statement sent in a pipeline (kept small: a batch holds thousands).
struct ItemOutcome {
    int64_t Rows = 0;
    bool Failed = false;
};

class PgSession;

// Statements sent in one round trip: everything is queued, then one sync, then the results are
// read. The socket is non-blocking while sending, and arriving results are read as they come, so a
// long pipeline cannot dead-lock on full socket buffers.
class Pipeline {
public:
    explicit Pipeline(PgSession& Session);
    ~Pipeline();

    /// Queues a statement; KeepResult keeps its result (rows) for the caller.
    size_t SendParams(const std::string& Sql, int Count, const char* const* Values,
                      const int* Lengths, const int* Formats, const Oid* Types,
                      bool KeepResult = false);
    size_t SendPrepared(const std::string& Name, int Count, const char* const* Values,
                        const int* Lengths, const int* Formats, bool KeepResult = false);
    size_t SendPrepare(const std::string& Name, const std::string& Sql, int Count,
                       const Oid* Types);
    /// Queues the description of a prepared statement; its result is kept.
    size_t SendDescribe(const std::string& Name);
    /// Sends the sync and reads every result.
    void Finish();
    /// Sends the sync without waiting: the results are read as they come by Poll, and by Finish.
    void SendSync();
    /// Reads what has arrived without waiting, so the server is not held up by full buffers.
    void Poll() { Pump(false); }
    /// Forgets the round trip of a connection that is gone (nothing is read or sent any more).
    void Abandon() { Active_ = false; }
    void Reserve(size_t Items) {
        Outcomes_.reserve(Items);
        Keep_.reserve(Items);
    }

    const ItemOutcome& Outcome(size_t Item) const { return Outcomes_[Item]; }
    /// The result kept for Item (null when it failed or kept nothing).
    ResultPtr TakeResult(size_t Item);
    size_t Count() const { return Outcomes_.size(); }
    /// The first item that failed, or Count().
    size_t FirstFailure() const { return FirstFailure_ == None ? Outcomes_.size() : FirstFailure_; }
    /// The server's report of the first failure.
    const ServerErrorInfo& Failure() const { return FailureInfo_; }

private:
    void Queued(int Sent, bool KeepResult);
    void Pump(bool WaitForProgress);
    void Drain();
    [[noreturn]] void Broken();

    static constexpr size_t None = static_cast<size_t>(-1);

    PgSession& Session_;
    PGconn* Conn_;
    std::vector<ItemOutcome> Outcomes_;
    std::vector<bool> Keep_;
    std::map<size_t, ResultPtr> Kept_;
    size_t FirstFailure_ = None;
    ServerErrorInfo FailureInfo_;
    size_t Completed_ = 0; // statements whose results have all been read
    bool SyncSent_ = false;
    bool SyncSeen_ = false;
    bool Active_ = false;
};

// --- Session
// -----------------------------------------------------------------------------------------

class PgCursor;
class PgStatement;

class PgSession : public ProviderConnection {
public:
    explicit PgSession(const TraceHook* Trace) : Trace_(Trace) {}
    ~PgSession() override { Disconnect(); }

    void Connect(const ConnectionSettings& Settings) override;
    void Disconnect() override;
    bool Connected() const override { return Conn_ != nullptr && PQstatus(Conn_) == CONNECTION_OK; }
    std::string ServerVersion() const override { return ServerVersion_; }
    std::string ReachedAddress() const override {
        if (!Conn_)
            return {};
        const char* Host = PQhost(Conn_);
        const char* Port = PQport(Conn_);
        const char* Name = PQdb(Conn_);
        return std::string(Host ? Host : "") + ":" + (Port ? Port : "") + ":" + (Name ? Name : "");
    }
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return UserTransaction_; }
    std::unique_ptr<ProviderStatement> CreateStatement(std::string_view Sql) override;
    std::unique_ptr<ProviderCursor> OpenMetaData(const std::string& Kind,
                                                 const OptionMap& Restrictions) override;
    std::shared_ptr<StatementCanceller> MakeCanceller() override;
    bool TryUserLock(const std::string& Name) override;
    void ReleaseUserLock(const std::string& Name) override;
    bool ChecksRowsAtCommit(const std::string& QualifiedTable) override;
    std::string ImmediateDeclaredChecksSql() override;
    std::optional<std::string> CurrentSchema() override;
    /// The answer of a catalogue query of Count parameters, sent so that a stop or a lost
    /// connection ends the wait; a refusal is thrown.
    ResultPtr CatalogueQuery(const char* Sql, int Count, const char* const* Values);
    /// A statement that may change the current schema (DDL, a rollback) was sent: it is read
    /// again when next asked for.
    void ForgetCurrentSchema() { CurrentSchema_.reset(); }

    // --- For statements and cursors ---
    PGconn* Conn() {
        // A stop that cancelled the rows read ahead ends the statement that waited for them too:
        // run now, it would fail on the transaction the cancel aborted, and hide the stop.
        if (FetchAhead_ && SettleFetchAhead())
            throw MakeOracleError("ORA-01013", "user requested cancel of current operation",
                                  "the run was asked to stop");
        if (OpenStream_)
            DropOpenStream();
        if (PendingArray_)
            SettlePendingArray();
        if (!Conn_)
            throw MakeOracleError("ORA-03114", "not connected to ORACLE");
        if (PendingBegin_) {
            PendingBegin_ = false;
            RunControl("BEGIN");
        }
        return Conn_;
    }
    /// Whether the caller's transaction is started but its BEGIN not sent yet; the caller then
    /// sends BEGIN with its own first statement.
    /// The connection as it is, without taking a pending outcome or sending a pending BEGIN.
    PGconn* RawConn() const { return Conn_; }
    bool TakePendingBegin() {
        const bool Pending = PendingBegin_ && Conn_ != nullptr;
        PendingBegin_ = false;
        return Pending;
    }
    /// Whether the statement savepoint of a successful COPY is still to be released; the caller
    /// then releases it with its own first statement (a commit or rollback releases it anyway).
    bool TakePendingRelease() {
        const bool Pending = PendingRelease_;
        PendingRelease_ = false;
        return Pending;
    }
    void SetPendingRelease() { PendingRelease_ = true; }
    /// A statement whose COPY data went out without waiting for the server; everything else on
    /// the connection first takes its outcome.
    void SetPendingArray(PgStatement* Statement) { PendingArray_ = Statement; }
    void SettlePendingArray();
    PgStatement* PendingArray() const { return PendingArray_; }
    /// A statement whose COPY is open and fed with elements as they are filled; anything else on
    /// the connection first drops it (the server undoes its rows).
    void SetOpenStream(PgStatement* Statement) { OpenStream_ = Statement; }
    PgStatement* OpenStream() const { return OpenStream_; }
    void DropOpenStream();
    /// A cursor whose next FETCH went out while its caller works through the rows at hand;
    /// everything else on the connection first takes that result (kept for the cursor).
    void SetFetchAhead(PgCursor* Cursor) { FetchAhead_ = Cursor; }
    PgCursor* FetchAhead() const { return FetchAhead_; }
    /// Takes the result of the FETCH sent ahead; true when a stop cancelled it.
    bool SettleFetchAhead();
    /// Forgets the FETCH sent ahead of a connection that is closed or lost.
    void DropFetchAhead();
    /// Queues the release of a pending statement savepoint as the pipeline's first statement.
    void SendPendingRelease(Pipeline& Work);
    uint64_t Generation() const { return Generation_; }
    bool UseUnicode() const { return UseUnicode_; }
    std::string NextName(const char* Prefix) {
        return std::string(Prefix) + std::to_string(++NameCounter_);
    }

    /// Whether a statement now runs inside a transaction (the caller's or the one held for open
    /// cursors).
    bool InAnyTransaction() const { return UserTransaction_ || CursorTransaction_; }
    /// Ends the transaction held for cursors (they are held and survive), so that auto-commit
    /// statements commit on their own.
    void EndCursorTransaction();
    /// Opens the transaction held for cursors when no transaction is open.
    void BeginCursorTransaction();
    /// Runs Send (which queues the statements of one step) guarded by the statement savepoint when
    /// a transaction is open; throws the mapped error of the first failing item and undoes the
    /// step.
    /// Without Guard (a statement that sets or goes back to the caller's own savepoint, which the
    /// release of the statement savepoint would drop) the step runs as it is.
    void RunStep(Pipeline& Work, const std::function<void(Pipeline&)>& Send,
                 FailedStatementKind Kind, bool Guard = true);
    /// RunStep in two halves: QueueStep queues the guarded step and tells whether it is guarded,
    /// EndStep reads its outcome.
    bool QueueStep(Pipeline& Work, const std::function<void(Pipeline&)>& Send, bool Guard = true);
    void EndStep(Pipeline& Work, bool Guarded, FailedStatementKind Kind);
    /// A simple statement without parameters, outside any guard (transaction control); its
    /// command tag.
    std::string RunControl(const char* Sql);
    /// Sends COMMIT for the caller's transaction. The server answers a COMMIT of a transaction it
    /// holds as failed with the tag ROLLBACK and no error: that is ORA-02091, never a commit.
    void CommitUserTransaction();
    [[noreturn]] void ThrowFromResult(const ServerErrorInfo& Info, FailedStatementKind Kind);
    [[noreturn]] void ConnectionLost();
    /// Closes a connection that is lost or given up, and forgets what it held.
    void CloseBroken();
    /// Waits until the server's answer on Conn can be read without blocking, or the connection
    /// fails (the caller's read then tells). When the process is asked to stop and the answer is
    /// late, asks the server once to cancel the statement; ThrowIfStopCancelled then ends it.
    void AwaitAnswer(PGconn* Conn);
    /// The first result of what was sent on Conn (waited for as AwaitAnswer waits), the rest
    /// read and dropped.
    ResultPtr AwaitResult(PGconn* Conn);
    /// Once per wait (Waited tells how long it has lasted): when the process is asked to stop and
    /// the server has not answered within a moment, sends the cancel request. Whether it did.
    bool CancelForStop(std::chrono::steady_clock::duration Waited);
    /// Whether the server has had its time to answer the cancel that CancelForStop sent: a
    /// server that stopped answering (a frozen process, a tunnel that no longer carries data)
    /// must not hold a stopped run.
    bool StopWaitOver() const;
    /// Closes the connection of a wait given up for a stop and throws ORA-01013.
    [[noreturn]] void AbandonForStop();
    /// Closes the connection of data given up for a stop before all of it was sent, and throws
    /// ORA-01013.
    [[noreturn]] void AbandonSendingForStop();
    /// Sends what libpq holds for Conn (in non-blocking mode) without blocking on a server that
    /// does not read, so that a stop is seen meanwhile.
    void FlushUnlessStopped(PGconn* Conn);
    /// Hands data to libpq with Put (libpq's put call: 1 queued, 0 not yet, -1 failed) in
    /// non-blocking mode and sends it: a server that does not read (it waits on a lock, or stopped
    /// answering) fills the socket, and a stop must still be seen.
    void QueueUnlessStopped(PGconn* Conn, const std::function<int()>& Put);
    /// Throws ORA-01013 when a wait of the statement just finished cancelled it for a stop: its
    /// failure is the stop's, not the statement's or a row's.
    void ThrowIfStopCancelled();
    /// Forgets a cancel sent for a stop: what it was sent for ended without it.
    void ForgetStopCancel() { StopCancelled_ = false; }

    void CursorOpened(PgCursor* Cursor) { Cursors_.insert(Cursor); }
    void CursorClosed(PgCursor* Cursor);
    bool CursorTransaction() const { return CursorTransaction_; }
    uint64_t TransactionSerial() const { return TransactionSerial_; }
    /// The caller's savepoints open in this transaction, oldest first. Oracle erases a savepoint
    /// set again under its name, where the server would keep both, one inside the other, and
    /// with them a subtransaction and its locks each, to the commit.
    std::vector<std::string>& CallerSavepoints() {
        if (SavepointSerial_ != TransactionSerial_) {
            CallerSavepoints_.clear();
            SavepointSerial_ = TransactionSerial_;
        }
        return CallerSavepoints_;
    }

    /// Field definitions and value kinds of a result's columns.
    void DescribeColumns(const PGresult* Result, std::vector<FieldDef>& Fields,
                         std::vector<WireColumn>& Kinds);

    void SetCurrentSchema(const std::string& Schema);
    void ImplicitCommitForDdl();
    void ResumeAfterDdl(bool WasInTransaction);

    void Trace(TraceEvent::Kind Kind, const std::string& Text, const std::string& ServerText,
               int64_t ArraySize, int64_t Rows) const;
    bool Tracing() const { return Trace_ && *Trace_; }

private:
    struct ColumnType {
        std::string TypeName; // the declared type (a domain's own name)
        std::string TypeSchema;
    };

    void LoadColumnTypes(const std::vector<std::pair<Oid, int>>& Columns);
    std::string TypeNameOf(Oid Type);
    void ApplySearchPath(const std::string& Schema);
    /// Keeps the current schema a result's first value names (empty for NULL).
    void KeepCurrentSchema(const PGresult* Result);

    const TraceHook* Trace_;
    PGconn* Conn_ = nullptr;
    bool StopCancelled_ = false;
    std::chrono::steady_clock::time_point StopCancelAt_{};
    uint64_t Generation_ = 0;
    uint64_t NameCounter_ = 0;
    uint64_t TransactionSerial_ = 0;
    std::vector<std::string> CallerSavepoints_;
    uint64_t SavepointSerial_ = 0;
    bool UserTransaction_ = false;
    bool CursorTransaction_ = false;
    // Round trips saved per batch: BEGIN goes with the first statement of the transaction, and
    // the savepoint of a COPY is released with the next statement or by the commit.
    bool PendingBegin_ = false;
    bool PendingRelease_ = false;
    PgStatement* PendingArray_ = nullptr;
    PgStatement* OpenStream_ = nullptr;
    PgCursor* FetchAhead_ = nullptr;
    bool UseUnicode_ = false;
    std::string ServerVersion_;
    /// The current schema as last read, and the connection (generation) it was read on.
    std::optional<std::string> CurrentSchema_;
    uint64_t CurrentSchemaGeneration_ = 0;
    std::string Caption_;
    std::set<PgCursor*> Cursors_;
    /// The user locks this session holds (the server counts a second take, so it is not made).
    std::set<std::string> UserLocks_;
    std::map<std::pair<Oid, int>, ColumnType> ColumnTypes_;
    std::map<Oid, std::string> TypeNames_;
};

// --- Cursor
// ------------------------------------------------------------------------------------------

class PgCursor : public ProviderCursor {
public:
    PgCursor(PgSession& Session, std::string Name, bool InUserTransaction, bool TrimFixedChar)
        : Session_(Session), Name_(std::move(Name)), Generation_(Session.Generation()),
          InUserTransaction_(InUserTransaction), Serial_(Session.TransactionSerial()),
          TrimFixedChar_(TrimFixedChar) {
        Session_.CursorOpened(this);
    }
    ~PgCursor() override { Close(); }

    /// Takes the rows that came with the cursor; with AheadAtOnce the next are asked for as soon as
    /// the caller takes these.
    void Start(ResultPtr FirstResult, int64_t Requested, bool AheadAtOnce);
    const std::vector<FieldDef>& Fields() const override { return Fields_; }
    std::unique_ptr<RowBlock> Fetch(int64_t MaxRows) override;
    bool Exhausted() const override { return Exhausted_; }
    void Close() override;

    /// The caller's transaction rolled back: a cursor declared in it is gone on the server.
    void TransactionRolledBack(uint64_t Serial) {
        if (InUserTransaction_ && Serial == Serial_)
            Lost_ = true;
    }
    /// The transaction it was declared in committed: it is held from now on.
    void TransactionCommitted() { InUserTransaction_ = false; }
    bool HeldByCursorTransaction() const { return !InUserTransaction_; }
    /// Reads the result of the FETCH sent ahead into the rows fetched ahead; a failure is kept and
    /// raised by the Fetch that reaches those rows. True when the FETCH was cancelled.
    bool SettleAhead();
    /// Forgets the FETCH sent ahead without touching the connection (closed or lost).
    void DropAhead();

private:
    std::unique_ptr<RowBlock> MakeBlock(ResultPtr Result);
    /// The next rows (at most MaxRows) of the rows fetched ahead.
    std::unique_ptr<RowBlock> TakeAhead(int64_t MaxRows);
    /// Rows asked of the server per FETCH: about 4 MB (judged by the rows fetched before), at
    /// least MaxRows.
    int64_t FetchSize(int64_t MaxRows) const;
    /// Takes the result of a FETCH of Wanted rows as the rows fetched ahead.
    void Received(ResultPtr Result, int64_t Wanted);
    /// Sends the FETCH of the next rows without waiting for them, so the server produces them
    /// while the caller writes the rows at hand.
    void SendAhead(int64_t MaxRows);

    PgSession& Session_;
    std::string Name_;
    uint64_t Generation_;
    bool InUserTransaction_;
    uint64_t Serial_;
    bool TrimFixedChar_;
    bool Exhausted_ = false;
    bool Closed_ = false;
    bool Lost_ = false;
    std::vector<FieldDef> Fields_;
    std::vector<WireColumn> Kinds_;
    std::unique_ptr<RowBlock> Pending_;
    /// Whether the rows after Pending_ are asked for as soon as it is taken.
    bool AheadAtOnce_ = true;
    // Rows fetched ahead of the caller: the server sends large blocks (a round trip each), the
    // caller gets them in blocks of its own size.
    std::shared_ptr<PGresult> Ahead_;
    int AheadNext_ = 0;
    int AheadRows_ = 0;
    bool ServerExhausted_ = false;
    int64_t AverageRowBytes_ = 0;
    // The FETCH in flight: its round trip, the index of its result, its size and whether it runs
    // under the statement savepoint.
    std::unique_ptr<Pipeline> InFlight_;
    size_t InFlightItem_ = 0;
    int64_t InFlightWanted_ = 0;
    bool InFlightGuarded_ = false;
    int64_t RowsSincePoll_ = 0;
    // The result of the FETCH sent ahead, once read, and its failure: both wait for the Fetch that
    // reaches their rows.
    ResultPtr Settled_;
    int64_t SettledWanted_ = 0;
    bool HasSettled_ = false;
    std::exception_ptr AheadError_;
};

// --- Statement
// ---------------------------------------------------------------------------------------

class PgStatement : public ProviderStatement {
public:
    PgStatement(PgSession& Session, std::string Original, OracleStatement Rewritten)
        : Session_(Session), Original_(std::move(Original)), Rewritten_(std::move(Rewritten)),
          Types_(Rewritten_.ParamNames.size(), 0) {}
    ~PgStatement() override;

    const std::vector<std::string>& ParamNames() const override { return Rewritten_.ParamNames; }
    bool ReturnsRows() const override { return Rewritten_.ReturnsRows(); }
    const std::string& ServerText() const override { return Rewritten_.ServerSql; }
    void Prepare() override;
    void Unprepare() override;
    bool Prepared() const override {
        return !PreparedName_.empty() && PreparedGeneration_ == Session_.Generation();
    }
    std::unique_ptr<ProviderCursor> Open(const BindSource& Binds,
                                         const CursorOptions& Options) override;
    int64_t Execute(const BindSource& Binds) override;
    int64_t ExecuteArray(const BindSource& Binds, int64_t Iters, int64_t Offset) override;
    void StartArray(const BindSource& Binds, int64_t Iters, int64_t Offset) override;
    void PrepareArray(const BindSource& Binds, int64_t Iters, int64_t Offset) override;
    void DropPreparedArray() override { PreparedCopy_ = {}; }
    void StreamArray(const BindSource& Binds, int64_t Iters, int64_t Offset) override;
    void DropStream() override;
    bool SetLongStreams(bool On) override {
        LongStreams_ = On;
        return true;
    }
    bool StreamOpen() const override {
        return Stream_.Kind == CopyStream::State::Open &&
               Stream_.Generation == Session_.Generation();
    }
    void RestartStream() override;
    int64_t EndStream() override;
    int64_t FinishArray() override;
    int64_t CountRows(const BindSource& Binds) override;
    std::vector<FieldDef> Describe() override;
    int64_t ExecuteEach(const BindSource& Binds, int64_t Iters, int64_t Offset, int64_t MaxFailures,
                        std::vector<RowFailure>& Failures) override;
    /// Takes the outcome of the COPY that StartArray left running; never throws (FinishArray
    /// reports).
    void SettleCopy();

private:
    // Values of one element in libpq's arrays; '' travels as NULL (Oracle has no empty string).
    struct BoundElement {
        std::vector<const char*> Values;
        std::vector<int> Lengths;
        std::vector<int> Formats;
    };
    void Bind(const BindSource& Binds, int64_t Element, BoundElement& Out) const;
    /// Runs Action; when the server cannot type a parameter, types the parameters as text and
    /// retries.
    template <typename Action> auto WithTypeRetry(Action&& Run);
    void LearnParamTypes();
    std::string TraceText() const { return RedactSecrets(Original_); }
    /// Whether the statement can load its elements with COPY (checked once per session).
    bool CopyUsable();
    bool CopyTargetAllows(const CopyInsertPlan& Plan);
    /// The result of a catalogue question with at most one text parameter; null when the server
    /// refused it. A lost connection is raised.
    ResultPtr AskCatalogue(const std::string& Sql, const char* Value = nullptr);
    /// The COPY text of the elements; false when some value needs the statement itself.
    bool BuildCopyData(const BindSource& Binds, int64_t Iters, int64_t Offset);
    /// Appends the element's COPY line to the text; InPieces sends a long value's text as it is
    /// made (the COPY is open). False when some value needs the statement itself.
    bool AppendCopyElement(const BindSource& Binds, int64_t Element, bool InPieces);
    /// Sends the COPY statement (with the transaction control queued ahead of it, and with Guard
    /// under the statement savepoint); true when the server waits for the data, false when it
    /// refused the statement (nothing applied).
    bool OpenCopy(bool Guard = true);
    /// Sends the COPY text of elements From .. To-1 in pieces; false when some value needs the
    /// statement itself (the text sent so far stays sent).
    bool PutCopyElements(const BindSource& Binds, int64_t From, int64_t To);
    /// Hands the text made so far to the connection; gives the elements up (the connection
    /// closed, ORA-01013) once a stop has waited its moment since PutCopyElements began.
    void PutCopyPiece();
    /// Ends the open COPY: with its data, or refused by us so that the server undoes it.
    void EndCopy(bool Keep);
    /// Whether a value of the element is longer than a piece of COPY text: a single row with one
    /// goes as COPY too, so that the value is sent in pieces instead of copied whole.
    bool HoldsLongValue(const BindSource& Binds, int64_t Element) const;
    /// Whether the open stream (of this session) continues at element Offset.
    bool StreamContinuesAt(int64_t Offset) const;
    /// Waits for the outcome of the sent COPY and undoes a failed one.
    void ReceiveCopy();
    /// Runs the statement element by element in one round trip (naming a failing element).
    int64_t ExecuteElements(const BindSource& Binds, int64_t Iters, int64_t Offset);
    /// Runs the element alone under a savepoint and undoes it whatever happens; throws what the
    /// statement says when it fails (ErrorIndex set), returns when it would be stored.
    void ProbeElement(const BindSource& Binds, int64_t Element);
    /// A single row of a plain INSERT with all-numeric date masks: the client reads its dates
    /// (as COPY does) and a twin statement hands them to the server's timestamp input, which
    /// saves the compatibility functions per value. False when the row needs the statement
    /// itself (no twin, a date the client cannot read), so that the server reports on it.
    bool TryDirectRow(const BoundElement& Element);
    /// Prepares Sql under a new name of the session and returns the name.
    std::string PrepareNamed(const std::string& Sql, int Count, const Oid* Types);
    /// Execute without naming the column of a value too large for it.
    int64_t ExecuteRow(const BindSource& Binds);
    /// FinishArray without naming the column of a value too large for it.
    int64_t FinishElements();
    /// A value too large for its column (ORA-12899) named as Oracle names it, "S"."T"."C" with
    /// the value's size: the server names no column. The column is the one of the statement's
    /// target whose parameter's value (Binds at Element) it cannot hold, else the only one of the
    /// reported size; the error as it was when neither tells.
    EDatabaseError WithTooLargeColumn(const EDatabaseError& Error, const BindSource* Binds,
                                      int64_t Element);
    /// The same for ALTER TABLE ... ADD of a column whose default is too large for it.
    EDatabaseError WithTooLargeDefault(const EDatabaseError& Error, int64_t Actual,
                                       int64_t Maximum);
    /// The text columns of the statement's target with the size each holds.
    struct SizedColumn {
        std::string Schema;
        std::string Table;
        std::string Name;
        int64_t Limit = 0;
        /// The size counts bytes (VARCHAR2 of bytes), else characters.
        bool Bytes = false;
        /// Blanks past the size are dropped, not refused (the server's own text types).
        bool DropsBlanks = false;
    };

    /// The twin statement of TryDirectRow and the values of the row being sent through it.
    struct DirectRow {
        std::string Name;
        uint64_t Generation = 0;
        std::string Sql;
        std::vector<const char*> Values;
        std::vector<int> Lengths;
        std::vector<int> Formats;
        std::vector<std::string> Dates;
        /// The twin of any statement (PlanDateParams): parameters in the same places, the masks
        /// of those read on the client.
        bool ByParam = false;
        std::vector<std::optional<NumericDateMask>> ParamMasks;
    };
    std::optional<DirectRow> Direct_;
    /// Whether to_date and to_timestamp of two texts are the compatibility schema's (no schema
    /// of the search path has its own); asked once per session.
    bool OwnDateFunctions();
    bool DirectChecked_ = false;
    uint64_t DirectCheckGeneration_ = 0;

    PgSession& Session_;
    std::string Original_;
    OracleStatement Rewritten_;
    std::vector<Oid> Types_;
    std::string PreparedName_;
    uint64_t PreparedGeneration_ = 0;

    // COPY loading of array elements.
    enum class CopyCheck : uint8_t { NotChecked, Usable, Unusable };
    CopyCheck CopyCheck_ = CopyCheck::NotChecked;
    uint64_t CopyGeneration_ = 0;
    std::optional<CopyInsertPlan> CopyPlan_;
    std::vector<std::optional<NumericDateMask>> CopyMasks_;
    std::string CopySql_;
    std::string CopyData_;
    std::string CopyScratch_;
    /// When PutCopyPiece first saw the stop in the elements being sent; none before.
    std::optional<std::chrono::steady_clock::time_point> PieceStopSeen_;
    // CopyData_ made by PrepareArray for these elements, not sent yet.
    struct PreparedCopy {
        bool Valid = false;
        int64_t Iters = 0;
        int64_t Offset = 0;
        uint64_t Generation = 0;
    };
    PreparedCopy PreparedCopy_;
    // The COPY in flight: what was sent ahead of it and how it went.
    struct CopyRun {
        bool Guarded = false;
        int Before = 0;
        bool SavepointSet = false;
        bool Started = false;
        bool Failed = false;
        int64_t Rows = 0;
        /// The data line (from 1) that the server names in a failure; 0 when it names none.
        int64_t FailedLine = 0;
        /// What the server said of the first failure.
        ServerErrorInfo FailedInfo;
    };
    CopyRun Copy_;
    // A COPY opened by StreamArray and fed as elements are filled, until StartArray ends it; or
    // the elements that it could not take (Refused: StartArray runs them through the statement).
    struct CopyStream {
        enum class State : uint8_t { None, Open, Refused };
        State Kind = State::None;
        int64_t Offset = 0;
        int64_t Sent = 0;
        uint64_t Generation = 0;
    };
    CopyStream Stream_;
    // Streams opened without the statement savepoint and kept open across executions.
    bool LongStreams_ = false;

    // An array execution started by StartArray.
    enum class ArrayState : uint8_t { Idle, CopySent, Settled };
    ArrayState Array_ = ArrayState::Idle;
    const BindSource* ArrayBinds_ = nullptr;
    int64_t ArrayIters_ = 0;
    int64_t ArrayOffset_ = 0;
    bool ArrayByCopy_ = false;
    std::exception_ptr ArrayError_;
};

// --- Pipeline implementation
// ---------------------------------------------------------------------------

Pipeline::Pipeline(PgSession& Session) : Session_(Session), Conn_(Session.Conn()) {
    if (PQenterPipelineMode(Conn_) != 1)
        Broken();
    PQsetnonblocking(Conn_, 1);
    Active_ = true;
}

Pipeline::~Pipeline() {
    if (!Active_)
        return;
    // Leaving early (an exception while queueing): finish the round trip so the connection stays
    // usable. Finish leaves pipeline mode; a broken connection is closed by the session and left
    // alone here.
    try {
        Finish();
    } catch (const EDatabaseError&) {
    }
}

void Pipeline::Broken() {
    Active_ = false;
    Session_.ConnectionLost();
}

void Pipeline::Queued(int Sent, bool KeepResult) {
    if (Sent != 1)
        Broken();
    Outcomes_.emplace_back();
    Keep_.push_back(KeepResult);
    // libpq sends on its own as its buffer fills; reading the results that arrived now and then
    // keeps the server from stalling on a full socket, without a system call per statement.
    if (Outcomes_.size() % 128 == 0)
        Pump(false);
}

size_t Pipeline::SendParams(const std::string& Sql, int Count, const char* const* Values,
                            const int* Lengths, const int* Formats, const Oid* Types,
                            bool KeepResult) {
    Queued(SendCountedQueryParams(Conn_, Sql.c_str(), Count, Types, Values, Lengths, Formats, 0),
           KeepResult);
    return Outcomes_.size() - 1;
}

size_t Pipeline::SendPrepared(const std::string& Name, int Count, const char* const* Values,
                              const int* Lengths, const int* Formats, bool KeepResult) {
    Queued(SendCountedQueryPrepared(Conn_, Name.c_str(), Count, Values, Lengths, Formats, 0),
           KeepResult);
    return Outcomes_.size() - 1;
}

size_t Pipeline::SendPrepare(const std::string& Name, const std::string& Sql, int Count,
                             const Oid* Types) {
    Queued(SendCountedPrepare(Conn_, Name.c_str(), Sql.c_str(), Count, Types), false);
    return Outcomes_.size() - 1;
}

size_t Pipeline::SendDescribe(const std::string& Name) {
    Queued(PQsendDescribePrepared(Conn_, Name.c_str()), true);
    return Outcomes_.size() - 1;
}

void Pipeline::SendSync() {
    if (PQpipelineSync(Conn_) != 1)
        Broken();
    SyncSent_ = true;
    Pump(false);
}

void Pipeline::Finish() {
    if (!SyncSent_) {
        if (PQpipelineSync(Conn_) != 1)
            Broken();
        SyncSent_ = true;
    }
    while (!SyncSeen_)
        Pump(true);
    PQexitPipelineMode(Conn_);
    PQsetnonblocking(Conn_, 0);
    Active_ = false;
    // A cancel that came after the server had done every statement cancelled nothing: they
    // stand (committed, outside a transaction), and the caller sees the stop at its next step.
    if (FirstFailure_ == None)
        Session_.ForgetStopCancel();
    Session_.ThrowIfStopCancelled();
}

void Pipeline::Pump(bool WaitForProgress) {
    const auto Started = std::chrono::steady_clock::now();
    bool Cancelled = false;
    for (;;) {
        int Flush = PQflush(Conn_);
        if (Flush < 0)
            Broken();
        if (PQconsumeInput(Conn_) == 0)
            Broken();
        size_t Before = Completed_;
        bool SyncBefore = SyncSeen_;
        Drain();
        bool Progress = Completed_ != Before || SyncSeen_ != SyncBefore;
        if (Flush == 0 && (!WaitForProgress || Progress || SyncSeen_))
            return;
        pollfd Socket{PQsocket(Conn_), static_cast<short>(POLLIN | (Flush == 1 ? POLLOUT : 0)), 0};
        // A bounded wait, so that a stop asked meanwhile is seen.
        if (poll(&Socket, 1, 100) < 0 && errno != EINTR)
            Broken();
        WaitTick();
        if (!Cancelled) {
            Cancelled = Session_.CancelForStop(std::chrono::steady_clock::now() - Started);
        } else if (Session_.StopWaitOver()) {
            Active_ = false;
            Session_.AbandonForStop();
        }
    }
}

void Pipeline::Drain() {
    while (!SyncSeen_ && (Completed_ < Outcomes_.size() || SyncSent_) && !PQisBusy(Conn_)) {
        PGresult* Raw = PQgetResult(Conn_);
        if (Raw == nullptr) {
            // End of one statement's results.
            if (Completed_ < Outcomes_.size())
                ++Completed_;
            else
                return;
            continue;
        }
        ResultPtr Result = MakeResult(Raw);
        ExecStatusType Status = PQresultStatus(Raw);
        if (Status == PGRES_PIPELINE_SYNC) {
            SyncSeen_ = true;
            return;
        }
        if (Completed_ >= Outcomes_.size()) {
            // An error at the sync is the commit of statements run outside a transaction (a
            // deferred check refused them, or a stop cancelled it): the server rolled them back,
            // so the last of them failed with it.
            if ((Status == PGRES_FATAL_ERROR || Status == PGRES_NONFATAL_ERROR) &&
                !Outcomes_.empty()) {
                Outcomes_.back().Failed = true;
                if (FirstFailure_ == None) {
                    FirstFailure_ = Outcomes_.size() - 1;
                    FailureInfo_ = ErrorInfoOf(Raw);
                }
            }
            continue;
        }
        ItemOutcome& Item = Outcomes_[Completed_];
        if (Status == PGRES_PIPELINE_ABORTED)
            continue;
        if (Status == PGRES_FATAL_ERROR || Status == PGRES_NONFATAL_ERROR) {
            Item.Failed = true;
            if (FirstFailure_ == None) {
                FirstFailure_ = Completed_;
                FailureInfo_ = ErrorInfoOf(Raw);
            }
            continue;
        }
        const char* Tuples = PQcmdTuples(Raw);
        if (Tuples && *Tuples)
            Item.Rows += std::atoll(Tuples);
        if (Keep_[Completed_])
            Kept_[Completed_] = std::move(Result);
    }
}

ResultPtr Pipeline::TakeResult(size_t Item) {
    auto Found = Kept_.find(Item);
    if (Found == Kept_.end())
        return MakeResult(nullptr);
    ResultPtr Result = std::move(Found->second);
    Kept_.erase(Found);
    return Result;
}

// --- Session implementation
// --------------------------------------------------------------------------

namespace {

/// The server's cancel request for one session; the request opens a connection of its own, so it
/// may be sent from any thread while the session waits.
class PgCanceller : public StatementCanceller {
public:
    explicit PgCanceller(PGcancel* Handle) : Handle_(Handle) {}
    ~PgCanceller() override { PQfreeCancel(Handle_); }
    PgCanceller(const PgCanceller&) = delete;
    PgCanceller& operator=(const PgCanceller&) = delete;

    bool Cancel(std::string& Error) override {
        char Reason[256] = {};
        if (PQcancel(Handle_, Reason, sizeof Reason) == 1)
            return true;
        Error = Reason;
        return false;
    }

private:
    PGcancel* Handle_;
};

} // namespace

std::shared_ptr<StatementCanceller> PgSession::MakeCanceller() {
    if (!Conn_)
        throw MakeOracleError("ORA-03114", "not connected to ORACLE");
    PGcancel* Handle = PQgetCancel(Conn_);
    if (!Handle)
        return nullptr;
    return std::make_shared<PgCanceller>(Handle);
}

bool PgSession::CancelForStop(std::chrono::steady_clock::duration Waited) {
    // A moment's grace lets what a stop itself runs (the last batch, the commit) finish; a
    // statement waiting on a lock or running long is cancelled within about a second.
    if (ProcessStopSignal().load() == 0 ||
        (Waited < std::chrono::milliseconds(500) && !IsStopUrgent()) || !Conn_)
        return false;
    // One cancel a statement: a second one, sent while the server waits for the pipeline's end
    // after a statement that ran, would undo that statement at its commit. The wait for the
    // answer starts again.
    if (StopCancelled_) {
        StopCancelAt_ = std::chrono::steady_clock::now();
        return true;
    }
    PGcancel* Handle = PQgetCancel(Conn_);
    if (!Handle)
        return false;
    // Sent from a thread of its own: a cancel request that is never answered (through a tunnel
    // whose server process stopped) must not hold the stop. Whether or not it gets through, the
    // wait is given up a little later (StopWaitOver).
    std::thread([Handle] {
        char Reason[256] = {};
        PQcancel(Handle, Reason, sizeof Reason);
        PQfreeCancel(Handle);
    }).detach();
    StopCancelled_ = true;
    StopCancelAt_ = std::chrono::steady_clock::now();
    return true;
}

bool PgSession::StopWaitOver() const {
    // A second stop does not wait for the answer.
    return StopCancelled_ && ProcessStopSignal().load() != 0 &&
           (IsStopUrgent() ||
            std::chrono::steady_clock::now() - StopCancelAt_ > std::chrono::seconds(1));
}

void PgSession::AbandonForStop() {
    CloseBroken();
    StopCancelled_ = false;
    throw MakeOracleError("ORA-01013", "user requested cancel of current operation",
                          "the run was asked to stop, and the server did not answer its cancel: "
                          "the connection was closed");
}

void PgSession::AbandonSendingForStop() {
    CloseBroken();
    StopCancelled_ = false;
    throw MakeOracleError("ORA-01013", "user requested cancel of current operation",
                          "the run was asked to stop while rows were being sent: the connection "
                          "was closed");
}

void PgSession::FlushUnlessStopped(PGconn* Conn) {
    const auto Started = std::chrono::steady_clock::now();
    bool Cancelled = false;
    const bool Blocking = PQisnonblocking(Conn) == 0;
    if (Blocking && PQsetnonblocking(Conn, 1) != 0)
        ConnectionLost();
    for (;;) {
        const int Left = PQflush(Conn);
        if (Left == 0) {
            if (Blocking)
                PQsetnonblocking(Conn, 0);
            return;
        }
        if (Left < 0)
            ConnectionLost();
        pollfd Socket{PQsocket(Conn), POLLIN | POLLOUT, 0};
        const int Ready = poll(&Socket, 1, 100);
        if (Ready < 0 && errno != EINTR)
            ConnectionLost();
        // What the server says meanwhile (an error) is taken in, so that it never waits on us.
        if (Ready > 0 && (Socket.revents & POLLIN) != 0 && PQconsumeInput(Conn) != 1)
            ConnectionLost();
        WaitTick();
        if (!Cancelled)
            Cancelled = CancelForStop(std::chrono::steady_clock::now() - Started);
        else if (StopWaitOver())
            AbandonForStop();
    }
}

void PgSession::AwaitAnswer(PGconn* Conn) {
    const auto Started = std::chrono::steady_clock::now();
    bool Cancelled = false;
    while (PQisBusy(Conn) && PQsocket(Conn) >= 0) {
        pollfd Socket{PQsocket(Conn), POLLIN, 0};
        const int Ready = poll(&Socket, 1, 100);
        if (Ready < 0 && errno != EINTR)
            return;
        if (Ready > 0 && PQconsumeInput(Conn) != 1)
            return;
        WaitTick();
        if (!Cancelled)
            Cancelled = CancelForStop(std::chrono::steady_clock::now() - Started);
        else if (StopWaitOver())
            AbandonForStop();
    }
}

ResultPtr PgSession::AwaitResult(PGconn* Conn) {
    ResultPtr First;
    for (;;) {
        AwaitAnswer(Conn);
        ResultPtr Result = MakeResult(PQgetResult(Conn));
        if (!Result)
            return First ? std::move(First) : MakeResult(nullptr);
        if (!First)
            First = std::move(Result);
    }
}

void PgSession::ThrowIfStopCancelled() {
    if (std::exchange(StopCancelled_, false))
        throw MakeOracleError("ORA-01013", "user requested cancel of current operation",
                              "the run was asked to stop");
}

void PgSession::Trace(TraceEvent::Kind Kind, const std::string& Text, const std::string& ServerText,
                      int64_t ArraySize, int64_t Rows) const {
    if (!Trace_ || !*Trace_)
        return;
    TraceEvent Event;
    Event.EventKind = Kind;
    Event.Text = Text;
    Event.ServerText = ServerText;
    Event.ArraySize = ArraySize;
    Event.RowsAffected = Rows;
    (*Trace_)(Event);
}

/// Logs on step by step, so that a stop asked meanwhile gives the logon up at once (ORA-01013)
/// rather than after the connect timeout. The timeout (seconds, as libpq counts them: at least 2,
/// none when 0 or less) is kept here: libpq keeps it only for a logon made in one call.
// How long a logon waits for a server that says it is starting up.
constexpr std::chrono::seconds ServerStartingWait{60};

// Half a second between logons to a starting server, given up at once on a stop.
static void WaitBeforeLogonRetry() {
    for (int Slice = 0; Slice < 5; ++Slice) {
        if (ProcessStopSignal().load() != 0)
            throw MakeOracleError("ORA-01013", "user requested cancel of current operation",
                                  "the logon was given up: the run was asked to stop");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

static PGconn* ConnectUnlessStopped(const char* const* Keywords, const char* const* Values,
                                    const std::string& Timeout, bool ByServiceName) {
    PGconn* Conn = PQconnectStartParams(Keywords, Values, /*expand_dbname=*/0);
    if (Conn == nullptr)
        throw MakeOracleError("ORA-12560", "TNS:protocol adapter error", "out of memory");
    const int Seconds = std::atoi(Timeout.c_str());
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(Seconds, 2));
    PostgresPollingStatusType Polling =
        PQstatus(Conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    std::string Message;
    while (Polling != PGRES_POLLING_OK && Polling != PGRES_POLLING_FAILED) {
        pollfd Socket{PQsocket(Conn),
                      static_cast<short>(Polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int Ready = poll(&Socket, 1, 100);
        if (Ready < 0 && errno != EINTR) {
            Message = std::string("could not wait for the server: ") + std::strerror(errno);
            break;
        }
        WaitTick();
        if (ProcessStopSignal().load() != 0) {
            PQfinish(Conn);
            throw MakeOracleError("ORA-01013", "user requested cancel of current operation",
                                  "the logon was given up: the run was asked to stop");
        }
        if (Ready > 0)
            Polling = PQconnectPoll(Conn);
        else if (Seconds > 0 && std::chrono::steady_clock::now() >= Deadline) {
            Message = "timeout expired";
            break;
        }
    }
    if (Message.empty() && PQstatus(Conn) != CONNECTION_OK)
        Message = PQerrorMessage(Conn);
    if (!Message.empty()) {
        PQfinish(Conn);
        throw MapLogonError(Message, ByServiceName);
    }
    return Conn;
}

void PgSession::Connect(const ConnectionSettings& Settings) {
    Disconnect();
    const std::string Mode =
        Settings.Options.count("ConnectMode") ? Settings.Options.at("ConnectMode") : "";
    if (!Mode.empty() && AsciiUpper(Mode) != "CMNORMAL") {
        // The setting carries the library's "cm" prefix; the user wrote the mode without it.
        const std::string Written = AsciiUpper(Mode.substr(0, 2)) == "CM" ? Mode.substr(2) : Mode;
        throw MakeOracleError("ORA-01031", "insufficient privileges",
                              "connect mode " + Written +
                                  " is not available on this server, only Normal is");
    }
    if (Settings.Username.empty())
        throw MakeOracleError("ORA-01017", "invalid username/password; logon denied",
                              "no user name given");
    if (Settings.Password.empty())
        throw MakeOracleError("ORA-01005", "null password given; logon denied");

    ServerAddress Address = ResolveServerText(Settings.Server, Settings.Port, Settings.Database);

    // Oracle user names are case-insensitive unless quoted; the server's role has the upper-case
    // name.
    std::string User = Settings.Username;
    if (User.size() >= 2 && User.front() == '"' && User.back() == '"')
        User = User.substr(1, User.size() - 2);
    else
        User = AsciiUpper(User);

    std::string Timeout = "15";
    if (auto Found = Settings.Options.find("ConnectionTimeout");
        Found != Settings.Options.end() && !Found->second.empty())
        Timeout = Found->second;
    const std::string Port = std::to_string(Address.Port);
    const netprobe::Probes Probes = netprobe::FromEnvironment();
    // Through an SSH tunnel the peer is this process's own end of it, which always answers; the
    // tunnel's socket is probed instead.
    const bool Tunnelled = Settings.Options.count("ThroughTunnel") > 0 &&
                           Settings.Options.at("ThroughTunnel") == "True";
    const std::string ProbeIdle = std::to_string(Probes.IdleSeconds);
    const std::string ProbeInterval = std::to_string(Probes.IntervalSeconds);
    const std::string ProbeCount = std::to_string(Probes.Count);
    const std::string UserTimeout = std::to_string(Probes.UserTimeoutMs);
    // Settings reach libpq as separate keywords, never pasted into a conninfo text; no password
    // file or environment default can stand in for the password. (The logon step by step keeps
    // the timeout itself.)
    const char* Keywords[] = {"host",
                              "port",
                              "dbname",
                              "user",
                              "password",
                              "connect_timeout",
                              "application_name",
                              "client_encoding",
                              "options",
                              "passfile",
                              "gssencmode",
                              "keepalives",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              nullptr};
    const char* Values[] = {
        Address.Host.c_str(), Port.c_str(), Address.Database.c_str(), User.c_str(),
        Settings.Password.c_str(), Timeout.c_str(), "Kestrova", "UTF8",
        "-c DateStyle=ISO,YMD -c bytea_output=hex -c standard_conforming_strings=on "
        "-c extra_float_digits=1 -c IntervalStyle=postgres",
        "/dev/null", "disable",
        // A peer that is gone (a host switched off, a dropped route) is noticed within about
        // three minutes: an idle connection is probed, and data the peer never acknowledges
        // ends the connection. A live server that is slow or waits on a lock still answers the
        // probes, and is waited for.
        Tunnelled ? "0" : "1", ProbeIdle.c_str(), ProbeInterval.c_str(), ProbeCount.c_str(),
        Tunnelled ? "0" : UserTimeout.c_str(), nullptr};
    // A network alias may list several addresses: each is tried in turn until one answers.
    PGconn* Conn = nullptr;
    std::string TriedPort;
    bool ByServiceName = Address.ByServiceName;
    // A server still starting (after a restart) refuses logons for a while: the last address is
    // waited for, as a lost connection is logged on again, rather than the run failed.
    const auto StartingDeadline = std::chrono::steady_clock::now() + ServerStartingWait;
    bool StartingNoted = false;
    for (size_t Next = 0;; ++Next) {
        try {
            Conn = ConnectUnlessStopped(Keywords, Values, Timeout, ByServiceName);
            break;
        } catch (const EDatabaseError& Error) {
            if (Next >= Address.MoreAddresses.size() && Error.Code == "ORA-01033" &&
                std::chrono::steady_clock::now() < StartingDeadline) {
                if (!std::exchange(StartingNoted, true))
                    if (const NoticeHandler& Note = RegisteredLogonNoteHandler())
                        Note("The database at " + std::string(Values[0]) + ":" + Values[1] +
                             " is starting up (ORA-01033); the logon is tried again for up to " +
                             std::to_string(ServerStartingWait.count()) + " seconds.");
                WaitBeforeLogonRetry();
                --Next;
                continue;
            }
            if (Next >= Address.MoreAddresses.size() || !IsUnreachedAddress(Error))
                throw;
            if (const NoticeHandler& Note = RegisteredLogonNoteHandler())
                Note("The address " + std::string(Values[0]) + ":" + Values[1] +
                     " of the network alias " + Address.Alias + " was not reached (" +
                     Error.what() + "); the next address is tried.");
            const ServerEndpoint& Other = Address.MoreAddresses[Next];
            TriedPort = std::to_string(Other.Port);
            Values[0] = Other.Host.c_str();
            Values[1] = TriedPort.c_str();
            // The address's own description says which database it serves.
            if (!Other.Database.empty()) {
                Values[2] = Other.Database.c_str();
                ByServiceName = Other.ByServiceName;
            }
        }
    }
    PQsetNoticeProcessor(Conn, &ForwardNotice, nullptr);
    Conn_ = Conn;
    ++Generation_;
    UserTransaction_ = false;
    CursorTransaction_ = false;
    PendingBegin_ = false;
    PendingRelease_ = false;
    ColumnTypes_.clear();
    TypeNames_.clear();
    const std::string Unicode =
        Settings.Options.count("UseUnicode") ? Settings.Options.at("UseUnicode") : "";
    UseUnicode_ = AsciiUpper(Unicode) == "TRUE" || Unicode == "1" || AsciiUpper(Unicode) == "-1";
    const char* Version = PQparameterStatus(Conn_, "server_version");
    ServerVersion_ = Version ? Version : "";
    Caption_ = User + "@" + Settings.Server;
    try {
        ApplySearchPath(User);
    } catch (...) {
        Disconnect();
        throw;
    }
    Trace(TraceEvent::Kind::Connect, Caption_, {}, 0, -1);
}

void PgSession::ApplySearchPath(const std::string& Schema) {
    // The user's schema first, then the catalogue views and Oracle functions, then the server's
    // own.
    std::string Path =
        QuoteIdentifier(Schema) + ", \"SYS\", \"PUBLIC\", oracle, pg_catalog, public";
    const char* Values[] = {Path.c_str()};
    // The schema the server makes current (the first of the path that exists and may be used)
    // comes in the same round trip: catalogue readers ask for it again and again.
    CurrentSchema_.reset();
    Pipeline Work(*this);
    Work.SendParams("SELECT set_config('search_path', $1, false)", 1, Values, nullptr, nullptr,
                    nullptr);
    const size_t Item = Work.SendParams("SELECT pg_catalog.current_schema()", 0, nullptr, nullptr,
                                        nullptr, nullptr, true);
    Work.Finish();
    if (Work.FirstFailure() != Work.Count())
        ThrowFromResult(Work.Failure(), FailedStatementKind::Other);
    KeepCurrentSchema(Work.TakeResult(Item).get());
}

void PgSession::KeepCurrentSchema(const PGresult* Result) {
    CurrentSchema_ = Result && PQntuples(Result) > 0 && !PQgetisnull(Result, 0, 0)
                         ? std::string(PQgetvalue(Result, 0, 0))
                         : std::string();
    CurrentSchemaGeneration_ = Generation_;
}

std::optional<std::string> PgSession::CurrentSchema() {
    if (CurrentSchema_ && CurrentSchemaGeneration_ == Generation_ && Conn_)
        return CurrentSchema_;
    Pipeline Work(*this);
    size_t Item = 0;
    RunStep(
        Work,
        [&](Pipeline& Steps) {
            Item = Steps.SendParams("SELECT pg_catalog.current_schema()", 0, nullptr, nullptr,
                                    nullptr, nullptr, true);
        },
        FailedStatementKind::Other);
    KeepCurrentSchema(Work.TakeResult(Item).get());
    return CurrentSchema_;
}

void PgSession::SettlePendingArray() {
    if (PgStatement* Statement = std::exchange(PendingArray_, nullptr))
        Statement->SettleCopy();
}

void PgSession::DropOpenStream() {
    if (PgStatement* Statement = std::exchange(OpenStream_, nullptr))
        Statement->DropStream();
}

void PgSession::Disconnect() {
    // Closing the connection ends an open COPY without its end: the server undoes it.
    OpenStream_ = nullptr;
    SettlePendingArray();
    DropFetchAhead();
    if (!Conn_)
        return;
    for (PgCursor* Cursor : std::set<PgCursor*>(Cursors_))
        Cursor->TransactionRolledBack(TransactionSerial_);
    Cursors_.clear();
    PQfinish(Conn_);
    Conn_ = nullptr;
    ++Generation_;
    UserTransaction_ = false;
    CursorTransaction_ = false;
    PendingBegin_ = false;
    PendingRelease_ = false;
    // The server frees a session's locks with the session.
    UserLocks_.clear();
    Trace(TraceEvent::Kind::Disconnect, Caption_, {}, 0, -1);
}

void PgSession::ConnectionLost() {
    std::string Message = Conn_ ? PQerrorMessage(Conn_) : "";
    CloseBroken();
    throw MakeOracleError("ORA-03113", "end-of-file on communication channel", Message);
}

void PgSession::CloseBroken() {
    DropFetchAhead();
    OpenStream_ = nullptr;
    if (Conn_) {
        PQfinish(Conn_);
        Conn_ = nullptr;
        ++Generation_;
        Cursors_.clear();
        UserTransaction_ = false;
        CursorTransaction_ = false;
    }
    UserLocks_.clear();
    PendingBegin_ = false;
    PendingRelease_ = false;
}

void PgSession::ThrowFromResult(const ServerErrorInfo& Info, FailedStatementKind Kind) {
    if (Conn_ && PQstatus(Conn_) != CONNECTION_OK)
        ConnectionLost();
    throw MapServerError(Info, Kind);
}

std::string PgSession::RunControl(const char* Sql) {
    // Sent and awaited as a statement is: a commit on a server that stopped answering must not
    // hold a stop.
    PGconn* Connection = Conn();
    if (SendCountedQuery(Connection, Sql) != 1)
        ConnectionLost();
    ResultPtr Failed;
    std::string Tag;
    for (;;) {
        AwaitAnswer(Connection);
        ResultPtr Result = MakeResult(PQgetResult(Connection));
        if (!Result)
            break;
        if (PQresultStatus(Result.get()) != PGRES_COMMAND_OK && !Failed)
            Failed = std::move(Result);
        else if (!Failed)
            Tag = PQcmdStatus(Result.get());
    }
    if (Failed)
        ThrowFromResult(ErrorInfoOf(Failed.get()), FailedStatementKind::Other);
    if (PQstatus(Connection) != CONNECTION_OK)
        ConnectionLost();
    // Done although a stop asked to cancel it: nothing to give up.
    StopCancelled_ = false;
    return Tag;
}

void PgSession::CommitUserTransaction() {
    if (RunControl("COMMIT") != "ROLLBACK") {
        for (PgCursor* Cursor : Cursors_)
            Cursor->TransactionCommitted();
        return;
    }
    ForgetCurrentSchema();
    for (PgCursor* Cursor : Cursors_)
        Cursor->TransactionRolledBack(TransactionSerial_);
    throw MakeOracleError("ORA-02091", "transaction rolled back",
                          "the server had failed the transaction before the commit and undid "
                          "its changes");
}

void PgSession::EndCursorTransaction() {
    if (!CursorTransaction_)
        return;
    CursorTransaction_ = false;
    PendingRelease_ = false;
    RunControl("COMMIT");
}

void PgSession::BeginCursorTransaction() {
    if (UserTransaction_ || CursorTransaction_)
        return;
    RunControl("BEGIN");
    CursorTransaction_ = true;
}

void PgSession::SendPendingRelease(Pipeline& Work) {
    if (TakePendingRelease())
        Work.SendParams(std::string("RELEASE SAVEPOINT ") + StatementSavepoint, 0, nullptr, nullptr,
                        nullptr, nullptr);
}

void PgSession::RunStep(Pipeline& Work, const std::function<void(Pipeline&)>& Send,
                        FailedStatementKind Kind, bool Guard) {
    EndStep(Work, QueueStep(Work, Send, Guard), Kind);
}

bool PgSession::QueueStep(Pipeline& Work, const std::function<void(Pipeline&)>& Send, bool Guard) {
    const bool Guarded = Guard && InAnyTransaction();
    SendPendingRelease(Work);
    if (Guarded)
        Work.SendParams(std::string("SAVEPOINT ") + StatementSavepoint, 0, nullptr, nullptr,
                        nullptr, nullptr);
    Send(Work);
    if (Guarded)
        Work.SendParams(std::string("RELEASE SAVEPOINT ") + StatementSavepoint, 0, nullptr, nullptr,
                        nullptr, nullptr);
    return Guarded;
}

void PgSession::EndStep(Pipeline& Work, bool Guarded, FailedStatementKind Kind) {
    Work.Finish();
    size_t Failed = Work.FirstFailure();
    if (Failed == Work.Count())
        return;
    ServerErrorInfo Info = Work.Failure();
    if (Guarded) {
        ResultPtr Undo = MakeResult(
            SendCountedExec(Conn(), (std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint +
                                     "; RELEASE SAVEPOINT " + StatementSavepoint)
                                        .c_str()));
        if (PQresultStatus(Undo.get()) != PGRES_COMMAND_OK && PQstatus(Conn()) != CONNECTION_OK)
            ConnectionLost();
    }
    ThrowFromResult(Info, Kind);
}

// The advisory-lock key of a user lock name (FNV-1a): every session derives the same one.
static std::string UserLockKey(const std::string& Name) {
    uint64_t Hash = 14695981039346656037ull;
    for (const unsigned char Byte : Name) {
        Hash ^= Byte;
        Hash *= 1099511628211ull;
    }
    return std::to_string(static_cast<int64_t>(Hash));
}

bool PgSession::TryUserLock(const std::string& Name) {
    if (UserLocks_.count(Name) > 0)
        return true;
    // A session-level advisory lock: unlike a table lock it outlives the commits of a load.
    const std::string Key = UserLockKey(Name);
    const char* Values[] = {Key.c_str()};
    ResultPtr Result =
        MakeResult(SendCountedExecParams(Conn(), "SELECT pg_try_advisory_lock($1::bigint)", 1,
                                         nullptr, Values, nullptr, nullptr, 0));
    if (PQresultStatus(Result.get()) != PGRES_TUPLES_OK)
        ThrowFromResult(ErrorInfoOf(Result.get()), FailedStatementKind::Other);
    if (std::string(PQgetvalue(Result.get(), 0, 0)) != "t")
        return false;
    UserLocks_.insert(Name);
    return true;
}

void PgSession::ReleaseUserLock(const std::string& Name) {
    if (UserLocks_.erase(Name) == 0 || !Conn_)
        return;
    const std::string Key = UserLockKey(Name);
    const char* Values[] = {Key.c_str()};
    ResultPtr Result = MakeResult(SendCountedExecParams(
        Conn(), "SELECT pg_advisory_unlock($1::bigint)", 1, nullptr, Values, nullptr, nullptr, 0));
    if (PQresultStatus(Result.get()) != PGRES_TUPLES_OK)
        ThrowFromResult(ErrorInfoOf(Result.get()), FailedStatementKind::Other);
}

ResultPtr PgSession::CatalogueQuery(const char* Sql, int Count, const char* const* Values) {
    PGconn* Connection = Conn();
    if (SendCountedQueryParams(Connection, Sql, Count, nullptr, Values, nullptr, nullptr, 0) != 1)
        ConnectionLost();
    ResultPtr Result = AwaitResult(Connection);
    if (PQresultStatus(Result.get()) != PGRES_TUPLES_OK)
        ThrowFromResult(ErrorInfoOf(Result.get()), FailedStatementKind::Other);
    return Result;
}

bool PgSession::ChecksRowsAtCommit(const std::string& QualifiedTable) {
    // A table that is not found is taken to check at the commit: that is the careful answer.
    const char* Values[] = {QualifiedTable.c_str()};
    const ResultPtr Result =
        CatalogueQuery("SELECT t.oid IS NULL OR EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k "
                       "WHERE k.conrelid = t.oid AND k.condeferrable) "
                       "FROM (SELECT pg_catalog.to_regclass($1) AS oid) t",
                       1, Values);
    return std::string(PQgetvalue(Result.get(), 0, 0)) != "f";
}

std::string PgSession::ImmediateDeclaredChecksSql() {
    // A name given to SET CONSTRAINTS stands for every constraint of that name in its schema: one
    // some of whose holders are made at once makes them all so (the careful side), and one that
    // is not deferrable would be refused. Few checks are declared so; most lists are empty.
    const ResultPtr Result = CatalogueQuery(
        "SELECT coalesce(string_agg('\"' || replace(n.nspname, '\"', '\"\"') || '\".\"' || "
        "replace(d.conname, '\"', '\"\"') || '\"', ', ' ORDER BY n.nspname, d.conname), '') "
        "FROM (SELECT k.connamespace, k.conname FROM pg_catalog.pg_constraint k "
        "GROUP BY k.connamespace, k.conname "
        "HAVING bool_and(k.condeferrable) AND bool_or(NOT k.condeferred)) d "
        "JOIN pg_catalog.pg_namespace n ON n.oid = d.connamespace",
        0, nullptr);
    const std::string Names = PQgetvalue(Result.get(), 0, 0);
    return Names.empty() ? std::string() : "SET CONSTRAINTS " + Names + " IMMEDIATE";
}

void PgSession::StartTransaction() {
    if (UserTransaction_)
        return;
    EndCursorTransaction();
    if (!Conn_)
        throw MakeOracleError("ORA-03114", "not connected to ORACLE");
    PendingBegin_ = true;
    UserTransaction_ = true;
    ++TransactionSerial_;
    Trace(TraceEvent::Kind::StartTransaction, "START TRANSACTION", "BEGIN", 0, -1);
}

void PgSession::Commit() {
    if (!UserTransaction_)
        return;
    UserTransaction_ = false;
    PendingRelease_ = false;
    Trace(TraceEvent::Kind::Commit, "COMMIT", "COMMIT", 0, -1);
    // A transaction that sent nothing has nothing to commit.
    if (!TakePendingBegin()) {
        try {
            CommitUserTransaction();
        } catch (EDatabaseError& Error) {
            // The connection closed before the answer: the server may have committed.
            if (!Conn_)
                Error.CommitOutcomeUnknown = true;
            throw;
        }
        return;
    }
    for (PgCursor* Cursor : Cursors_)
        Cursor->TransactionCommitted();
}

void PgSession::Rollback() {
    if (!UserTransaction_)
        return;
    // A change of the current schema inside the transaction is undone with it.
    ForgetCurrentSchema();
    UserTransaction_ = false;
    PendingRelease_ = false;
    Trace(TraceEvent::Kind::Rollback, "ROLLBACK", "ROLLBACK", 0, -1);
    for (PgCursor* Cursor : Cursors_)
        Cursor->TransactionRolledBack(TransactionSerial_);
    if (!TakePendingBegin())
        RunControl("ROLLBACK");
}

void PgSession::ImplicitCommitForDdl() {
    // DDL commits the open work first, as on Oracle; it then runs in its own transaction.
    if (UserTransaction_) {
        Trace(TraceEvent::Kind::Commit, "COMMIT", "COMMIT", 0, -1);
        UserTransaction_ = false;
        PendingRelease_ = false;
        if (TakePendingBegin())
            for (PgCursor* Cursor : Cursors_)
                Cursor->TransactionCommitted();
        else
            CommitUserTransaction();
    }
    EndCursorTransaction();
}

void PgSession::ResumeAfterDdl(bool WasInTransaction) {
    if (WasInTransaction && !UserTransaction_) {
        RunControl("BEGIN");
        UserTransaction_ = true;
        ++TransactionSerial_;
    }
}

void PgSession::SetCurrentSchema(const std::string& Schema) {
    EndCursorTransaction();
    // The server skips a schema the user may not use, which would leave another schema current
    // without a word: refuse such a schema instead.
    const char* Values[] = {Schema.c_str()};
    ResultPtr Result = MakeResult(SendCountedExecParams(
        Conn(),
        "SELECT has_schema_privilege(oid, 'USAGE') FROM pg_catalog.pg_namespace WHERE nspname = $1",
        1, nullptr, Values, nullptr, nullptr, 0));
    if (PQresultStatus(Result.get()) != PGRES_TUPLES_OK)
        ThrowFromResult(ErrorInfoOf(Result.get()), FailedStatementKind::Other);
    if (PQntuples(Result.get()) == 0)
        throw MakeOracleError("ORA-01435", "user does not exist",
                              "schema \"" + Schema + "\" does not exist");
    if (std::string(PQgetvalue(Result.get(), 0, 0)) != "t")
        throw MakeOracleError("ORA-01031", "insufficient privileges",
                              "no access to schema \"" + Schema + "\"");
    ApplySearchPath(Schema);
}

void PgSession::CursorClosed(PgCursor* Cursor) {
    Cursors_.erase(Cursor);
    if (!CursorTransaction_)
        return;
    for (PgCursor* Other : Cursors_)
        if (Other->HeldByCursorTransaction())
            return;
    // No cursor needs the held transaction any more.
    EndCursorTransaction();
}

std::unique_ptr<ProviderStatement> PgSession::CreateStatement(std::string_view Sql) {
    OracleStatement Rewritten = RewriteOracleSql(Sql);
    return std::make_unique<PgStatement>(*this, std::string(Sql), std::move(Rewritten));
}

std::string PgSession::TypeNameOf(Oid Type) {
    auto Found = TypeNames_.find(Type);
    if (Found != TypeNames_.end())
        return Found->second;
    std::string Text = std::to_string(Type);
    const char* Values[] = {Text.c_str()};
    ResultPtr Result = MakeResult(
        SendCountedExecParams(Conn(), "SELECT typname FROM pg_catalog.pg_type WHERE oid = $1::oid",
                              1, nullptr, Values, nullptr, nullptr, 0));
    std::string Name;
    if (PQresultStatus(Result.get()) == PGRES_TUPLES_OK && PQntuples(Result.get()) == 1)
        Name = PQgetvalue(Result.get(), 0, 0);
    TypeNames_[Type] = Name;
    return Name;
}

void PgSession::LoadColumnTypes(const std::vector<std::pair<Oid, int>>& Columns) {
    std::string Tables = "{";
    std::string Numbers = "{";
    for (const auto& [Table, Number] : Columns) {
        if (Tables.size() > 1) {
            Tables += ',';
            Numbers += ',';
        }
        Tables += std::to_string(Table);
        Numbers += std::to_string(Number);
    }
    Tables += '}';
    Numbers += '}';
    const char* Values[] = {Tables.c_str(), Numbers.c_str()};
    ResultPtr Result = MakeResult(SendCountedExecParams(
        Conn(),
        "SELECT a.attrelid, a.attnum, t.typname, n.nspname "
        "FROM unnest($1::oid[], $2::int2[]) AS c(rel, num) "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.rel AND a.attnum = c.num "
        "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace",
        2, nullptr, Values, nullptr, nullptr, 0));
    for (const auto& Column : Columns)
        ColumnTypes_[Column] = ColumnType{};
    if (PQresultStatus(Result.get()) != PGRES_TUPLES_OK)
        return;
    for (int Row = 0; Row < PQntuples(Result.get()); ++Row) {
        Oid Table = static_cast<Oid>(std::strtoul(PQgetvalue(Result.get(), Row, 0), nullptr, 10));
        int Number = std::atoi(PQgetvalue(Result.get(), Row, 1));
        ColumnTypes_[{Table, Number}] =
            ColumnType{PQgetvalue(Result.get(), Row, 2), PQgetvalue(Result.get(), Row, 3)};
    }
}

void PgSession::DescribeColumns(const PGresult* Result, std::vector<FieldDef>& Fields,
                                std::vector<WireColumn>& Kinds) {
    const int Count = PQnfields(Result);
    std::vector<std::pair<Oid, int>> Unknown;
    for (int Column = 0; Column < Count; ++Column) {
        Oid Table = PQftable(Result, Column);
        int Number = PQftablecol(Result, Column);
        if (Table != InvalidOid && Number > 0 && !ColumnTypes_.count({Table, Number}))
            Unknown.emplace_back(Table, Number);
    }
    if (!Unknown.empty())
        LoadColumnTypes(Unknown);

    Fields.clear();
    Kinds.clear();
    for (int Column = 0; Column < Count; ++Column) {
        FieldDef Def;
        Def.Name = PQfname(Result, Column);
        const Oid Type = PQftype(Result, Column);
        const int Modifier = PQfmod(Result, Column);
        std::string Declared;
        Oid Table = PQftable(Result, Column);
        int Number = PQftablecol(Result, Column);
        if (Table != InvalidOid && Number > 0) {
            auto Found = ColumnTypes_.find({Table, Number});
            if (Found != ColumnTypes_.end())
                Declared = Found->second.TypeName;
        }
        if (Declared.empty())
            Declared = TypeNameOf(Type);
        WireKind Kind = WireKind::Plain;
        uint8_t FractionDigits = 6;
        const bool Wide = UseUnicode_;
        const int Length = Modifier >= 4 ? Modifier - 4 : 0;

        if (Declared == "clob" || Declared == "nclob") {
            Def.DataType = TFieldType::ftOraClob;
        } else if (Declared == "long") {
            Def.DataType = TFieldType::ftMemo;
        } else if (Declared == "blob") {
            Def.DataType = TFieldType::ftOraBlob;
            Kind = WireKind::Bytea;
        } else if (Declared == "raw") {
            Def.DataType = TFieldType::ftVarBytes;
            Kind = WireKind::Bytea;
        } else if (Declared == "long_raw") {
            Def.DataType = TFieldType::ftBlob;
            Kind = WireKind::Bytea;
        } else if (Declared == "nvarchar2") {
            Def.DataType = TFieldType::ftWideString;
            Def.Size = Length;
        } else if (Declared == "date" && Type == TimestampOid) {
            // Oracle DATE: date and time to the second.
            Def.DataType = TFieldType::ftDateTime;
        } else if (Declared == "timestamp_ltz") {
            Def.DataType = TFieldType::ftTimeStamp;
        } else if (Declared == "timestamp_tz") {
            Def.DataType = TFieldType::ftTimeStamp;
            Kind = WireKind::Zoned;
        } else {
            switch (Type) {
            case BoolOid:
                Def.DataType = TFieldType::ftBoolean;
                Kind = WireKind::Boolean;
                break;
            case ByteaOid:
                Def.DataType = TFieldType::ftVarBytes;
                Kind = WireKind::Bytea;
                break;
            case Int2Oid:
                Def.DataType = TFieldType::ftSmallint;
                break;
            case Int4Oid:
                Def.DataType = TFieldType::ftInteger;
                break;
            case Int8Oid:
            case OidOid:
                Def.DataType = TFieldType::ftLargeint;
                break;
            case Float4Oid:
            case Float8Oid:
                Def.DataType = TFieldType::ftFloat;
                break;
            case NumericOid: {
                Kind = WireKind::Numeric;
                if (Modifier >= 4) {
                    Def.Precision = ((Modifier - 4) >> 16) & 0xFFFF;
                    Def.Scale = static_cast<int16_t>((Modifier - 4) & 0xFFFF);
                }
                if (Def.Precision > 0 && Def.Scale == 0 && Def.Precision <= 9)
                    Def.DataType = TFieldType::ftInteger;
                else if (Def.Precision > 0 && Def.Scale == 0 && Def.Precision <= 18)
                    Def.DataType = TFieldType::ftLargeint;
                else
                    Def.DataType = TFieldType::ftFloat;
                break;
            }
            case BpcharOid:
                Def.DataType = Wide ? TFieldType::ftFixedWideChar : TFieldType::ftFixedChar;
                Def.Size = Length;
                Kind = WireKind::FixedChar;
                break;
            case DateOid:
                Def.DataType = TFieldType::ftDate;
                break;
            case TimeOid:
                Def.DataType = TFieldType::ftTime;
                break;
            case TimestampOid:
                Def.DataType = Modifier == 0 ? TFieldType::ftDateTime : TFieldType::ftTimeStamp;
                break;
            case TimestampTzOid:
                Def.DataType = TFieldType::ftTimeStamp;
                break;
            case IntervalOid:
                Def.DataType = Wide ? TFieldType::ftWideString : TFieldType::ftString;
                Def.Interval = true;
                // The range of the column's type: years and months (bits 2 and 1), else days
                // and time.
                if (Modifier < 0)
                    Kind = WireKind::Interval;
                else if (((Modifier >> 16) & 0x7FFF & ~6) == 0)
                    Kind = WireKind::YearMonthInterval;
                else
                    Kind = WireKind::DaySecondInterval;
                // The fraction's digits of the type (0xFFFF: not declared, six).
                if (Modifier >= 0 && (Modifier & 0xFFFF) <= 6)
                    FractionDigits = static_cast<uint8_t>(Modifier & 0xFFFF);
                break;
            case VarcharOid:
            case TextOid:
            case NameOid:
            default:
                Def.DataType = Wide ? TFieldType::ftWideString : TFieldType::ftString;
                Def.Size = Length;
                break;
            }
        }
        Fields.push_back(std::move(Def));
        Kinds.push_back({Kind, FractionDigits});
    }
}

std::unique_ptr<ProviderCursor> PgSession::OpenMetaData(const std::string& Kind,
                                                        const OptionMap& Restrictions) {
    auto Restriction = [&](const char* Name) {
        auto Found = Restrictions.find(Name);
        return Found == Restrictions.end() ? std::string() : Found->second;
    };
    std::string Sql;
    std::vector<std::string> Values;
    auto Filter = [&](const char* Column, const char* Name) {
        std::string Value = Restriction(Name);
        if (Value.empty())
            return std::string();
        Values.push_back(Value);
        return std::string(" AND ") + Column + " = $" + std::to_string(Values.size());
    };
    if (Kind == "Tables") {
        const std::string Type = AsciiUpper(Restriction("TABLE_TYPE"));
        // Each select takes its binds as it is built, so only the selects used take any.
        auto TablesSelect = [&] {
            return "SELECT CAST(NULL AS text) AS \"TABLE_CATALOG\", \"OWNER\" AS \"TABLE_SCHEMA\", "
                   "\"TABLE_NAME\", CAST('TABLE' AS text) AS \"TABLE_TYPE\" FROM \"ALL_TABLES\" "
                   "WHERE true" +
                   Filter("\"OWNER\"", "TABLE_SCHEMA") + Filter("\"TABLE_NAME\"", "TABLE_NAME");
        };
        auto ViewsSelect = [&] {
            return "SELECT CAST(NULL AS text) AS \"TABLE_CATALOG\", \"OWNER\" AS \"TABLE_SCHEMA\", "
                   "\"VIEW_NAME\" AS \"TABLE_NAME\", CAST('VIEW' AS text) AS \"TABLE_TYPE\" "
                   "FROM \"ALL_VIEWS\" WHERE true" +
                   Filter("\"OWNER\"", "TABLE_SCHEMA") + Filter("\"VIEW_NAME\"", "TABLE_NAME");
        };
        if (Type == "TABLE") {
            Sql = TablesSelect();
        } else if (Type == "VIEW") {
            Sql = ViewsSelect();
        } else if (Type.empty()) {
            Sql = TablesSelect();
            Sql += " UNION ALL " + ViewsSelect();
        } else {
            Sql = "SELECT CAST(NULL AS text) AS \"TABLE_CATALOG\", CAST(NULL AS text) AS "
                  "\"TABLE_SCHEMA\", "
                  "CAST(NULL AS text) AS \"TABLE_NAME\", CAST(NULL AS text) AS \"TABLE_TYPE\" "
                  "WHERE false";
        }
        Sql += " ORDER BY 2, 3";
    } else if (Kind == "Columns") {
        Sql = "SELECT CAST(NULL AS text) AS \"TABLE_CATALOG\", \"OWNER\" AS \"TABLE_SCHEMA\", "
              "\"TABLE_NAME\", "
              "\"COLUMN_NAME\", \"COLUMN_ID\" AS \"COLUMN_POSITION\", \"DATA_TYPE\", "
              "\"DATA_LENGTH\", "
              "\"DATA_PRECISION\", \"DATA_SCALE\", CASE WHEN \"NULLABLE\" = 'N' THEN 0 ELSE 1 END "
              "AS \"NULLABLE\", "
              "\"DATA_DEFAULT\" AS \"DEFAULT_VALUE\" FROM \"ALL_TAB_COLUMNS\" WHERE true" +
              Filter("\"OWNER\"", "TABLE_SCHEMA") + Filter("\"TABLE_NAME\"", "TABLE_NAME") +
              Filter("\"COLUMN_NAME\"", "COLUMN_NAME") + " ORDER BY 2, 3, 5";
    } else if (Kind == "Indexes") {
        Sql = "SELECT CAST(NULL AS text) AS \"TABLE_CATALOG\", \"TABLE_OWNER\" AS "
              "\"TABLE_SCHEMA\", \"TABLE_NAME\", "
              "CAST(NULL AS text) AS \"INDEX_CATALOG\", \"OWNER\" AS \"INDEX_SCHEMA\", "
              "\"INDEX_NAME\", "
              "CASE WHEN \"UNIQUENESS\" = 'UNIQUE' THEN 1 ELSE 0 END AS \"UNIQUE\" FROM "
              "\"ALL_INDEXES\" WHERE true" +
              Filter("\"TABLE_OWNER\"", "TABLE_SCHEMA") + Filter("\"TABLE_NAME\"", "TABLE_NAME") +
              Filter("\"INDEX_NAME\"", "INDEX_NAME") + " ORDER BY 2, 3, 6";
    } else if (Kind == "IndexColumns") {
        Sql = "SELECT CAST(NULL AS text) AS \"TABLE_CATALOG\", \"TABLE_OWNER\" AS "
              "\"TABLE_SCHEMA\", \"TABLE_NAME\", "
              "CAST(NULL AS text) AS \"INDEX_CATALOG\", \"INDEX_OWNER\" AS \"INDEX_SCHEMA\", "
              "\"INDEX_NAME\", "
              "\"COLUMN_NAME\", \"COLUMN_POSITION\", CASE WHEN \"DESCEND\" = 'DESC' THEN 'DESC' "
              "ELSE 'ASC' END AS "
              "\"SORT_ORDER\" FROM \"ALL_IND_COLUMNS\" WHERE true" +
              Filter("\"TABLE_OWNER\"", "TABLE_SCHEMA") + Filter("\"TABLE_NAME\"", "TABLE_NAME") +
              Filter("\"INDEX_NAME\"", "INDEX_NAME") + " ORDER BY 2, 3, 6, 8";
    } else {
        throw EDatabaseError("Unknown metadata kind \"" + Kind + "\"");
    }

    OracleStatement Native;
    Native.ServerSql = Sql;
    Native.Kind = OracleStatementKind::Query;
    Native.Verb = "SELECT";
    for (size_t Index = 0; Index < Values.size(); ++Index)
        Native.ParamNames.push_back("R" + std::to_string(Index + 1));
    PgStatement Statement(*this, "metadata " + Kind, std::move(Native));

    class ValueBinds : public BindSource {
    public:
        explicit ValueBinds(const std::vector<std::string>& Values) : Values_(Values) {}
        BindValue Value(size_t ParamIndex, int64_t) const override {
            return BindValue{BindValue::Kind::Text, Values_[ParamIndex]};
        }

    private:
        const std::vector<std::string>& Values_;
    };
    CursorOptions Options;
    Options.Whole = true;
    return Statement.Open(ValueBinds(Values), Options);
}

// --- Cursor implementation
// ---------------------------------------------------------------------------

std::unique_ptr<RowBlock> PgCursor::MakeBlock(ResultPtr Result) {
    const int Rows = Result ? PQntuples(Result.get()) : 0;
    return std::make_unique<PgRowBlock>(std::shared_ptr<PGresult>(Result.release(), PQclear), 0,
                                        Rows, Kinds_, TrimFixedChar_);
}

std::unique_ptr<RowBlock> PgCursor::TakeAhead(int64_t MaxRows) {
    const int Count = static_cast<int>(std::min<int64_t>(MaxRows, AheadRows_ - AheadNext_));
    auto Block = std::make_unique<PgRowBlock>(Ahead_, AheadNext_, Count, Kinds_, TrimFixedChar_);
    AheadNext_ += Count;
    if (InFlight_) {
        // Rows of the FETCH in flight are read now and then, so the server never waits on a full
        // socket.
        RowsSincePoll_ += Count;
        if (RowsSincePoll_ >= 1000) {
            RowsSincePoll_ = 0;
            // Held here while it reads: a lost connection makes the session forget it.
            std::unique_ptr<Pipeline> Work = std::move(InFlight_);
            try {
                Work->Poll();
                InFlight_ = std::move(Work);
            } catch (const EDatabaseError&) {
                // The connection is gone: the Fetch that reaches those rows says so.
                if (Session_.FetchAhead() == this)
                    Session_.SetFetchAhead(nullptr);
                AheadError_ = std::current_exception();
            }
        }
    }
    if (AheadNext_ >= AheadRows_) {
        Ahead_.reset();
        AheadNext_ = AheadRows_ = 0;
        if (ServerExhausted_) {
            Exhausted_ = true;
            Close();
        }
    }
    return Block;
}

void PgCursor::Start(ResultPtr FirstResult, int64_t Requested, bool AheadAtOnce) {
    AheadAtOnce_ = AheadAtOnce;
    Session_.DescribeColumns(FirstResult.get(), Fields_, Kinds_);
    if (PQntuples(FirstResult.get()) < Requested)
        Exhausted_ = true;
    Pending_ = MakeBlock(std::move(FirstResult));
    if (Exhausted_)
        Close();
}

int64_t PgCursor::FetchSize(int64_t MaxRows) const {
    // Small blocks cost a round trip each: fetch about 4 MB of rows at once (judged by the rows
    // fetched before), at least the rows asked for, at most 20,000.
    int64_t Wanted = std::max<int64_t>(MaxRows, 1000);
    if (AverageRowBytes_ > 0)
        Wanted = std::clamp<int64_t>((4 << 20) / AverageRowBytes_, MaxRows,
                                     std::max<int64_t>(MaxRows, 20000));
    return Wanted;
}

void PgCursor::Received(ResultPtr Result, int64_t Wanted) {
    const int Rows = Result ? PQntuples(Result.get()) : 0;
    int64_t Bytes = 0;
    const int Sample = std::min(Rows, 100);
    for (int Row = 0; Row < Sample; ++Row)
        for (int Column = 0; Column < PQnfields(Result.get()); ++Column)
            Bytes += PQgetlength(Result.get(), Row, Column) + 8;
    if (Sample > 0)
        AverageRowBytes_ = std::max<int64_t>(Bytes / Sample, 1);
    ServerExhausted_ = Rows < Wanted;
    Ahead_ = Rows > 0 ? std::shared_ptr<PGresult>(Result.release(), PQclear) : nullptr;
    AheadNext_ = 0;
    AheadRows_ = Rows;
}

void PgCursor::SendAhead(int64_t MaxRows) {
    if (InFlight_ || HasSettled_ || Closed_ || Lost_ || ServerExhausted_ || AheadError_ ||
        Generation_ != Session_.Generation() || !Session_.Connected())
        return;
    const int64_t Wanted = FetchSize(MaxRows);
    const std::string Sql =
        "FETCH FORWARD " + std::to_string(Wanted) + " FROM " + QuoteIdentifier(Name_);
    try {
        auto Work = std::make_unique<Pipeline>(Session_);
        InFlightGuarded_ = Session_.QueueStep(*Work, [&](Pipeline& Steps) {
            InFlightItem_ = Steps.SendParams(Sql, 0, nullptr, nullptr, nullptr, nullptr, true);
        });
        Work->SendSync();
        InFlight_ = std::move(Work);
    } catch (const EDatabaseError&) {
        // Raised where the rows are asked for, as a FETCH sent then would have raised it.
        AheadError_ = std::current_exception();
        return;
    }
    InFlightWanted_ = Wanted;
    RowsSincePoll_ = 0;
    Session_.SetFetchAhead(this);
}

bool PgSession::SettleFetchAhead() {
    if (PgCursor* Cursor = std::exchange(FetchAhead_, nullptr))
        return Cursor->SettleAhead();
    return false;
}

void PgSession::DropFetchAhead() {
    if (PgCursor* Cursor = std::exchange(FetchAhead_, nullptr))
        Cursor->DropAhead();
}

bool PgCursor::SettleAhead() {
    std::unique_ptr<Pipeline> Work = std::move(InFlight_);
    if (!Work)
        return false;
    try {
        Session_.EndStep(*Work, InFlightGuarded_, FailedStatementKind::Other);
        // Other statements may come before the caller is through the rows at hand.
        Settled_ = Work->TakeResult(InFlightItem_);
        SettledWanted_ = InFlightWanted_;
        HasSettled_ = true;
    } catch (const EDatabaseError& Error) {
        AheadError_ = std::current_exception();
        return Error.IsCancelled();
    }
    return false;
}

void PgCursor::DropAhead() {
    if (InFlight_)
        InFlight_->Abandon();
    InFlight_.reset();
}

std::unique_ptr<RowBlock> PgCursor::Fetch(int64_t MaxRows) {
    MaxRows = std::max<int64_t>(MaxRows, 1);
    if (Pending_) {
        // The first rows came with the cursor: the next go out while the caller writes these.
        std::unique_ptr<RowBlock> First = std::move(Pending_);
        if (AheadAtOnce_)
            SendAhead(MaxRows);
        return First;
    }
    if (!Ahead_) {
        // The rows at hand are passed on before the next ones (or their failure) are taken.
        if (InFlight_) {
            Session_.SetFetchAhead(nullptr);
            SettleAhead();
        }
        if (AheadError_)
            std::rethrow_exception(std::exchange(AheadError_, nullptr));
        if (HasSettled_) {
            HasSettled_ = false;
            Received(std::move(Settled_), SettledWanted_);
        }
    }
    if (Exhausted_ && !Ahead_)
        return std::make_unique<EmptyBlock>();
    if (Lost_ || Generation_ != Session_.Generation()) {
        // A connection found lost while rows were read ahead fails with that loss.
        if (AheadError_ && !Lost_)
            std::rethrow_exception(std::exchange(AheadError_, nullptr));
        throw MakeOracleError("ORA-01002", "fetch out of sequence",
                              "the result was closed by a rollback or a lost connection");
    }
    if (!Ahead_ && !Closed_ && !ServerExhausted_) {
        // Nothing was sent ahead (a failure to send is raised above): fetch now.
        const int64_t Wanted = FetchSize(MaxRows);
        const std::string Sql =
            "FETCH FORWARD " + std::to_string(Wanted) + " FROM " + QuoteIdentifier(Name_);
        Pipeline Work(Session_);
        size_t Item = 0;
        Session_.RunStep(
            Work,
            [&](Pipeline& Steps) {
                Item = Steps.SendParams(Sql, 0, nullptr, nullptr, nullptr, nullptr, true);
            },
            FailedStatementKind::Other);
        Received(Work.TakeResult(Item), Wanted);
    }
    if (!Ahead_) {
        if (!Closed_) {
            // The server had no more rows.
            Exhausted_ = true;
            Close();
        }
        return std::make_unique<EmptyBlock>();
    }
    const bool Fresh = AheadNext_ == 0;
    std::unique_ptr<RowBlock> Block = TakeAhead(MaxRows);
    if (Fresh)
        SendAhead(MaxRows);
    return Block;
}

void PgCursor::Close() {
    if (Closed_)
        return;
    Closed_ = true;
    // A FETCH still in flight is read to its end first (dropped when its connection is gone).
    if (Session_.FetchAhead() == this)
        Session_.SettleFetchAhead();
    DropAhead();
    // A result read whole has no cursor on the server.
    if (!Name_.empty() && !Lost_ && Generation_ == Session_.Generation() && Session_.Connected()) {
        try {
            Pipeline Work(Session_);
            Session_.RunStep(
                Work,
                [&](Pipeline& Steps) {
                    Steps.SendParams("CLOSE " + QuoteIdentifier(Name_), 0, nullptr, nullptr,
                                     nullptr, nullptr);
                },
                FailedStatementKind::Other);
        } catch (const EDatabaseError&) {
            // The cursor is gone on the server already; nothing to release.
        }
    }
    if (Generation_ == Session_.Generation())
        Session_.CursorClosed(this);
}

// --- Statement implementation
// ------------------------------------------------------------------------

PgStatement::~PgStatement() {
    if (Session_.PendingArray() == this)
        Session_.SettlePendingArray();
    try {
        DropStream();
        Unprepare();
    } catch (const EDatabaseError&) {
        // The session is gone; so is the prepared statement.
    }
}

void PgStatement::Bind(const BindSource& Binds, int64_t Element, BoundElement& Out) const {
    const size_t Count = Rewritten_.ParamNames.size();
    Out.Values.assign(Count, nullptr);
    Out.Lengths.assign(Count, 0);
    Out.Formats.assign(Count, 0);
    for (size_t Index = 0; Index < Count; ++Index) {
        BindValue Value = Binds.Value(Index, Element);
        if (Value.ValueKind == BindValue::Kind::Null || Value.Data.empty())
            continue;
        Out.Values[Index] = Value.Data.data();
        Out.Lengths[Index] = static_cast<int>(Value.Data.size());
        Out.Formats[Index] = Value.ValueKind == BindValue::Kind::Bytes ? 1 : 0;
    }
}

template <typename Action> auto PgStatement::WithTypeRetry(Action&& Run) {
    try {
        return Run();
    } catch (const EDatabaseError& Error) {
        // A parameter whose type the server cannot infer ("$1 IS NULL", also inside a cursor
        // declaration, where it shows as a plan mismatch): send such parameters as text.
        const bool Untyped =
            Error.SqlState == "42P18" ||
            (Error.SqlState == "42804" && std::strstr(Error.what(), "when preparing the plan"));
        if (!Untyped ||
            std::all_of(Types_.begin(), Types_.end(), [](Oid Type) { return Type != 0; }))
            throw;
        LearnParamTypes();
        if (Prepared())
            Unprepare();
        return Run();
    }
}

void PgStatement::LearnParamTypes() {
    // The server names the first parameter it cannot type; that one becomes text and the probe is
    // parsed again, until the server types the rest itself. A cursor declaration is not typed at
    // parse time, so the probe is always the bare statement. The probe is a named statement: the
    // savepoint statements around it take the unnamed one.
    std::vector<Oid> Trial = Types_;
    std::vector<Oid> Learned(Types_.size(), 0);
    const std::string Name = Session_.NextName("kestrova_probe_");
    for (size_t Attempt = 0; Attempt <= Types_.size(); ++Attempt) {
        try {
            Pipeline Work(Session_);
            Session_.RunStep(
                Work,
                [&](Pipeline& Steps) {
                    Steps.SendPrepare(Name, Rewritten_.ServerSql, static_cast<int>(Trial.size()),
                                      Trial.data());
                },
                FailedStatementKind::Other);
        } catch (const EDatabaseError& Error) {
            if (Error.Code == "ORA-03113")
                throw;
            const char* Where = std::strstr(Error.what(), "data type of parameter $");
            size_t Number =
                Where ? std::strtoul(Where + std::strlen("data type of parameter $"), nullptr, 10)
                      : 0;
            if (Error.SqlState != "42P18" || Number == 0 || Number > Trial.size())
                break;
            Trial[Number - 1] = TextOid;
            continue;
        }
        ResultPtr Described = MakeResult(PQdescribePrepared(Session_.Conn(), Name.c_str()));
        if (PQresultStatus(Described.get()) == PGRES_COMMAND_OK &&
            PQnparams(Described.get()) == static_cast<int>(Trial.size()))
            for (size_t Index = 0; Index < Trial.size(); ++Index)
                Learned[Index] = PQparamtype(Described.get(), static_cast<int>(Index));
        ResultPtr Dropped = MakeResult(
            SendCountedExec(Session_.Conn(), ("DEALLOCATE " + QuoteIdentifier(Name)).c_str()));
        break;
    }
    constexpr Oid UnknownOid = 705;
    for (size_t Index = 0; Index < Types_.size(); ++Index)
        if (Types_[Index] == 0)
            Types_[Index] =
                Learned[Index] == 0 || Learned[Index] == UnknownOid ? TextOid : Learned[Index];
}

std::string PgStatement::PrepareNamed(const std::string& Sql, int Count, const Oid* Types) {
    std::string Name = Session_.NextName("kestrova_statement_");
    if (!Session_.InAnyTransaction()) {
        // Sent and awaited: the server locks the statement's table while it prepares it, and a
        // stop must be seen while it waits for that lock.
        PGconn* Conn = Session_.Conn();
        if (SendCountedPrepare(Conn, Name.c_str(), Sql.c_str(), Count, Types) != 1)
            Session_.ConnectionLost();
        ResultPtr Result = Session_.AwaitResult(Conn);
        if (PQresultStatus(Result.get()) != PGRES_COMMAND_OK)
            Session_.ThrowFromResult(ErrorInfoOf(Result.get()), FailureKindOf(Rewritten_));
    } else {
        Pipeline Work(Session_);
        Session_.RunStep(
            Work, [&](Pipeline& Steps) { Steps.SendPrepare(Name, Sql, Count, Types); },
            FailureKindOf(Rewritten_));
    }
    return Name;
}

void PgStatement::Prepare() {
    if (Prepared())
        return;
    if (Rewritten_.Kind != OracleStatementKind::Dml &&
        Rewritten_.Kind != OracleStatementKind::Query &&
        Rewritten_.Kind != OracleStatementKind::Other)
        return;
    WithTypeRetry([&] {
        std::string Name =
            PrepareNamed(Rewritten_.ServerSql, static_cast<int>(Types_.size()), Types_.data());
        PreparedName_ = Name;
        PreparedGeneration_ = Session_.Generation();
        if (Session_.Tracing())
            Session_.Trace(TraceEvent::Kind::Prepare, TraceText(),
                           RedactSecrets(Rewritten_.ServerSql), 0, -1);
        return 0;
    });
}

void PgStatement::Unprepare() {
    if (Direct_ && DirectCheckGeneration_ == Session_.Generation() && Session_.Connected())
        MakeResult(SendCountedExec(Session_.Conn(),
                                   ("DEALLOCATE " + QuoteIdentifier(Direct_->Name)).c_str()));
    Direct_.reset();
    DirectChecked_ = false;
    if (PreparedName_.empty())
        return;
    std::string Name = std::move(PreparedName_);
    PreparedName_.clear();
    if (PreparedGeneration_ != Session_.Generation() || !Session_.Connected())
        return;
    // Deallocation never fails for an existing name, so it needs no savepoint.
    ResultPtr Result = MakeResult(
        SendCountedExec(Session_.Conn(), ("DEALLOCATE " + QuoteIdentifier(Name)).c_str()));
}

std::unique_ptr<ProviderCursor> PgStatement::Open(const BindSource& Binds,
                                                  const CursorOptions& Options) {
    if (!ReturnsRows())
        throw EDatabaseError("SQL statement doesn't return rows");
    BoundElement Element;
    Bind(Binds, 0, Element);
    const int64_t Rows = std::max<int64_t>(Options.FirstFetch, 1);
    if (Options.Whole)
        return WithTypeRetry([&]() -> std::unique_ptr<ProviderCursor> {
            // One statement: a held cursor would cost a transaction, a DECLARE, a FETCH and a
            // CLOSE around it.
            const bool InUserTransaction = Session_.InTransaction();
            Pipeline Work(Session_);
            size_t Item = 0;
            Session_.RunStep(
                Work,
                [&](Pipeline& Steps) {
                    Item = Steps.SendParams(Rewritten_.ServerSql, static_cast<int>(Types_.size()),
                                            Element.Values.data(), Element.Lengths.data(),
                                            Element.Formats.data(), Types_.data(), true);
                },
                FailedStatementKind::Other);
            auto Cursor = std::make_unique<PgCursor>(Session_, std::string(), InUserTransaction,
                                                     Options.TrimFixedChar);
            if (Session_.Tracing())
                Session_.Trace(TraceEvent::Kind::Open, TraceText(),
                               RedactSecrets(Rewritten_.ServerSql), 1, -1);
            Cursor->Start(Work.TakeResult(Item), std::numeric_limits<int64_t>::max(), false);
            return Cursor;
        });
    return WithTypeRetry([&]() -> std::unique_ptr<ProviderCursor> {
        const std::string Name = Session_.NextName("kestrova_cursor_");
        const bool InUserTransaction = Session_.InTransaction();
        bool Began = false;
        if (!Session_.InAnyTransaction()) {
            Session_.BeginCursorTransaction();
            Began = true;
        }
        // Held cursors survive the commits of the caller's writes on the same connection, as Oracle
        // cursors do.
        const std::string Declare = "DECLARE " + QuoteIdentifier(Name) +
                                    " NO SCROLL CURSOR WITH HOLD FOR " + Rewritten_.ServerSql;
        const std::string Fetch =
            "FETCH FORWARD " + std::to_string(Rows) + " FROM " + QuoteIdentifier(Name);
        Pipeline Work(Session_);
        size_t FetchItem = 0;
        try {
            auto Send = [&](Pipeline& Steps) {
                Steps.SendParams(Declare, static_cast<int>(Types_.size()), Element.Values.data(),
                                 Element.Lengths.data(), Element.Formats.data(), Types_.data());
                FetchItem = Steps.SendParams(Fetch, 0, nullptr, nullptr, nullptr, nullptr, true);
            };
            if (Began) {
                // A transaction of its own: nothing else to protect, a failure ends it.
                Send(Work);
                Work.Finish();
                size_t Failed = Work.FirstFailure();
                if (Failed != Work.Count()) {
                    ServerErrorInfo Info = Work.Failure();
                    Session_.EndCursorTransaction();
                    Session_.ThrowFromResult(Info, FailedStatementKind::Other);
                }
            } else {
                Session_.RunStep(Work, Send, FailedStatementKind::Other);
            }
        } catch (const EDatabaseError&) {
            if (Began && Session_.Connected() && Session_.CursorTransaction())
                Session_.EndCursorTransaction();
            throw;
        }
        auto Cursor =
            std::make_unique<PgCursor>(Session_, Name, InUserTransaction, Options.TrimFixedChar);
        if (Session_.Tracing())
            Session_.Trace(TraceEvent::Kind::Open, TraceText(), RedactSecrets(Rewritten_.ServerSql),
                           1, -1);
        Cursor->Start(Work.TakeResult(FetchItem), Rows, Options.AheadAtOnce);
        return Cursor;
    });
}

// SAVEPOINT and ROLLBACK TO SAVEPOINT: the caller's own savepoints, as Oracle keeps them.
static bool SetsSavepoint(const OracleStatement& Statement) {
    return Statement.Kind == OracleStatementKind::Other &&
           (Statement.Verb == "SAVEPOINT" || Statement.Verb == "ROLLBACK");
}

// The savepoint a SAVEPOINT or ROLLBACK TO names (its last word), as the server compares it:
// quoted as written, else in lower case.
static std::string SavepointName(const std::string& Sql) {
    size_t End = Sql.find_last_not_of(" \t\r\n;");
    if (End == std::string::npos)
        return {};
    size_t Start = Sql.find_last_of(" \t\r\n", End);
    Start = Start == std::string::npos ? 0 : Start + 1;
    std::string Name = Sql.substr(Start, End + 1 - Start);
    if (Name.empty() || Name.front() != '"')
        std::transform(Name.begin(), Name.end(), Name.begin(),
                       [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Name;
}

int64_t PgStatement::Execute(const BindSource& Binds) {
    try {
        return ExecuteRow(Binds);
    } catch (const EDatabaseError& Error) {
        if (Error.Code != "ORA-12899")
            throw;
        throw WithTooLargeColumn(Error, &Binds, 0);
    }
}

int64_t PgStatement::ExecuteRow(const BindSource& Binds) {
    switch (Rewritten_.Kind) {
    case OracleStatementKind::Commit:
        Session_.Commit();
        return 0;
    case OracleStatementKind::Rollback:
        Session_.Rollback();
        return 0;
    case OracleStatementKind::SetCurrentSchema:
        Session_.SetCurrentSchema(Rewritten_.Schema);
        if (Session_.Tracing())
            Session_.Trace(TraceEvent::Kind::Execute, TraceText(), {}, 1, 0);
        return 0;
    case OracleStatementKind::Query:
        throw EDatabaseError("A query must be opened, not executed");
    case OracleStatementKind::Ddl:
    case OracleStatementKind::Dml:
    case OracleStatementKind::Other:
        break;
    }
    const bool Ddl = Rewritten_.Kind == OracleStatementKind::Ddl;
    // A schema created, dropped or granted, or a savepoint gone back to, may change it.
    if (Ddl || Rewritten_.Kind == OracleStatementKind::Other)
        Session_.ForgetCurrentSchema();
    const bool WasInTransaction = Session_.InTransaction();
    if (Ddl)
        Session_.ImplicitCommitForDdl();
    else if (!Session_.InTransaction())
        Session_.EndCursorTransaction();

    BoundElement Element;
    Bind(Binds, 0, Element);
    // A savepoint set again under its name is released first: Oracle keeps one of a name.
    const std::string Savepoint =
        SetsSavepoint(Rewritten_) ? SavepointName(Rewritten_.ServerSql) : std::string();
    const bool SetAgain = Rewritten_.Verb == "SAVEPOINT" && !Savepoint.empty() &&
                          std::ranges::count(Session_.CallerSavepoints(), Savepoint) > 0;
    int64_t Rows = 0;
    try {
        Rows = WithTypeRetry([&] {
            // Before the pipeline: the first row looks at the target in a round trip of its own.
            const bool UseTwin = !Ddl && Prepared() && TryDirectRow(Element);
            Pipeline Work(Session_);
            size_t Item = 0;
            if (UseTwin) {
                const DirectRow& Twin = *Direct_;
                Session_.RunStep(
                    Work,
                    [&](Pipeline& Steps) {
                        Item = Steps.SendPrepared(Twin.Name, static_cast<int>(Twin.Values.size()),
                                                  Twin.Values.data(), Twin.Lengths.data(),
                                                  Twin.Formats.data());
                    },
                    FailureKindOf(Rewritten_));
                return Work.Outcome(Item).Rows;
            }
            Session_.RunStep(
                Work,
                [&](Pipeline& Steps) {
                    const int Count = static_cast<int>(Types_.size());
                    if (SetAgain)
                        Steps.SendParams("RELEASE SAVEPOINT " + Savepoint, 0, nullptr, nullptr,
                                         nullptr, nullptr);
                    if (Prepared())
                        Item = Steps.SendPrepared(PreparedName_, Count, Element.Values.data(),
                                                  Element.Lengths.data(), Element.Formats.data());
                    else
                        Item = Steps.SendParams(Rewritten_.ServerSql, Count, Element.Values.data(),
                                                Element.Lengths.data(), Element.Formats.data(),
                                                Types_.data());
                },
                FailureKindOf(Rewritten_), !SetsSavepoint(Rewritten_));
            return Work.Outcome(Item).Rows;
        });
        if (SetsSavepoint(Rewritten_)) {
            // A savepoint set (again) ends those after it, as does one gone back to.
            std::vector<std::string>& Open = Session_.CallerSavepoints();
            const auto At = std::find(Open.begin(), Open.end(), Savepoint);
            if (Rewritten_.Verb == "SAVEPOINT") {
                Open.erase(At, Open.end());
                Open.push_back(Savepoint);
            } else if (At != Open.end()) {
                Open.erase(At + 1, Open.end());
            }
        }
    } catch (const EDatabaseError&) {
        if (Ddl)
            Session_.ResumeAfterDdl(WasInTransaction);
        throw;
    }
    if (Ddl)
        Session_.ResumeAfterDdl(WasInTransaction);
    if (Session_.Tracing())
        Session_.Trace(TraceEvent::Kind::Execute, TraceText(), RedactSecrets(Rewritten_.ServerSql),
                       1, Rows);
    return Rows;
}

bool PgStatement::TryDirectRow(const BoundElement& Element) {
    if (Rewritten_.Kind != OracleStatementKind::Dml)
        return false;
    if (!DirectChecked_ || DirectCheckGeneration_ != Session_.Generation()) {
        DirectChecked_ = true;
        DirectCheckGeneration_ = Session_.Generation();
        Direct_.reset();
        DirectRow Twin;
        std::vector<Oid> TwinTypes;
        if (CopyUsable() &&
            std::any_of(CopyMasks_.begin(), CopyMasks_.end(),
                        [](const std::optional<NumericDateMask>& Mask) { return Mask; })) {
            Twin.Sql =
                "INSERT INTO " + CopyPlan_->Table + " (" + CopyPlan_->ColumnList + ") VALUES (";
            for (size_t Column = 0; Column < CopyPlan_->Sources.size(); ++Column) {
                Twin.Sql += (Column ? ", $" : "$") + std::to_string(Column + 1);
                if (CopyMasks_[Column])
                    Twin.Sql += "::timestamp";
            }
            Twin.Sql += ")";
            TwinTypes.assign(CopyPlan_->Sources.size(), 0);
        } else if (std::optional<DateParamPlan> Plan =
                       PlanDateParams(Rewritten_.ServerSql, Types_.size());
                   Plan && OwnDateFunctions()) {
            // Any other statement (an update, a merge): its date parameters go as timestamps
            // where it uses them only through the compatibility functions.
            Twin.ByParam = true;
            Twin.Sql = Plan->TwinSql;
            TwinTypes = Types_;
            for (size_t Param = 0; Param < Types_.size(); ++Param) {
                Twin.ParamMasks.push_back(
                    Plan->Masks[Param].empty()
                        ? std::nullopt
                        : CompileNumericDateMask(Plan->Masks[Param], Plan->Timestamp[Param]));
                if (Twin.ParamMasks.back())
                    TwinTypes[Param] = 0;
            }
        } else {
            return false;
        }
        try {
            Twin.Name = PrepareNamed(Twin.Sql, static_cast<int>(TwinTypes.size()),
                                     TwinTypes.empty() ? nullptr : TwinTypes.data());
        } catch (const EDatabaseError& Error) {
            if (Error.Code == "ORA-03113")
                throw;
            return false; // the statement itself still runs every row
        }
        Twin.Dates.resize(TwinTypes.size());
        Direct_ = std::move(Twin);
    }
    if (Direct_ && Direct_->ByParam) {
        DirectRow& Twin = *Direct_;
        const size_t Count = Twin.ParamMasks.size();
        Twin.Values.assign(Element.Values.begin(), Element.Values.end());
        Twin.Lengths.assign(Element.Lengths.begin(), Element.Lengths.end());
        Twin.Formats.assign(Element.Formats.begin(), Element.Formats.end());
        for (size_t Param = 0; Param < Count; ++Param) {
            const std::optional<NumericDateMask>& Mask = Twin.ParamMasks[Param];
            const char* Value = Element.Values[Param];
            if (!Mask || !Value)
                continue;
            if (Element.Formats[Param] != 0 ||
                !ValueToTimestampText(
                    std::string_view(Value, static_cast<size_t>(Element.Lengths[Param])), *Mask,
                    Twin.Dates[Param]))
                return false;
            Twin.Values[Param] = Twin.Dates[Param].c_str();
            Twin.Lengths[Param] = static_cast<int>(Twin.Dates[Param].size());
        }
        return true;
    }
    if (!Direct_)
        return false;
    DirectRow& Twin = *Direct_;
    const size_t Count = CopyPlan_->Sources.size();
    Twin.Values.assign(Count, nullptr);
    Twin.Lengths.assign(Count, 0);
    Twin.Formats.assign(Count, 0);
    for (size_t Column = 0; Column < Count; ++Column) {
        const size_t Param = CopyPlan_->Sources[Column].Param;
        const char* Value = Element.Values[Param];
        if (!Value)
            continue;
        if (CopyPlan_->Sources[Column].Converted) {
            const std::optional<NumericDateMask>& Mask = CopyMasks_[Column];
            if (!Mask || Element.Formats[Param] != 0 ||
                !ValueToTimestampText(
                    std::string_view(Value, static_cast<size_t>(Element.Lengths[Param])), *Mask,
                    Twin.Dates[Column]))
                return false;
            Twin.Values[Column] = Twin.Dates[Column].c_str();
            Twin.Lengths[Column] = static_cast<int>(Twin.Dates[Column].size());
            continue;
        }
        Twin.Values[Column] = Value;
        Twin.Lengths[Column] = Element.Lengths[Param];
        Twin.Formats[Column] = Element.Formats[Param];
    }
    return true;
}

// Counts the to_date and to_timestamp of two texts that a schema of the search path has of its own.
static const std::string OwnDateFunctionCount =
    "SELECT count(*) FROM pg_catalog.pg_proc p WHERE p.proname IN ('to_date', "
    "'to_timestamp') AND p.pronargs = 2 AND pg_catalog.pg_function_is_visible(p.oid) AND "
    "p.pronamespace <> '\"SYS\"'::regnamespace";

ResultPtr PgStatement::AskCatalogue(const std::string& Sql, const char* Value) {
    try {
        Pipeline Work(Session_);
        size_t Item = 0;
        const char* Values[] = {Value};
        const Oid Types[] = {TextOid};
        const int Count = Value ? 1 : 0;
        Session_.RunStep(
            Work,
            [&](Pipeline& Steps) {
                Item = Steps.SendParams(Sql, Count, Count ? Values : nullptr, nullptr, nullptr,
                                        Count ? Types : nullptr, true);
            },
            FailedStatementKind::Other);
        return Work.TakeResult(Item);
    } catch (const EDatabaseError& Error) {
        if (Error.Code == "ORA-03113")
            throw;
        return nullptr;
    }
}

EDatabaseError PgStatement::WithTooLargeColumn(const EDatabaseError& Error, const BindSource* Binds,
                                               int64_t Element) {
    const FailedStatementKind Kind = FailureKindOf(Rewritten_);
    const std::string Text = Error.what();
    const bool AddsDefault =
        Kind == FailedStatementKind::AlterTable && !Rewritten_.AddedDefaults.empty();
    if ((Kind != FailedStatementKind::Insert && Kind != FailedStatementKind::Update &&
         !AddsDefault) ||
        Text.find("for column \"") != std::string::npos || !Session_.Connected())
        return Error;
    const auto NumberAfter = [&Text](std::string_view Prefix) -> int64_t {
        const size_t At = Text.find(Prefix);
        if (At == std::string::npos)
            return -1;
        int64_t Number = 0;
        size_t Digit = At + Prefix.size();
        if (Digit >= Text.size() || !std::isdigit(static_cast<unsigned char>(Text[Digit])))
            return -1;
        for (; Digit < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Digit])) &&
               Number < 1'000'000'000'000;
             ++Digit)
            Number = Number * 10 + (Text[Digit] - '0');
        return Number;
    };
    const int64_t Maximum = NumberAfter("maximum: ");
    int64_t Actual = NumberAfter("actual: ");
    if (AddsDefault)
        return WithTooLargeDefault(Error, Actual, Maximum);
    const std::optional<DmlParamColumns> Plan = PlanDmlParamColumns(Rewritten_.ServerSql);
    if (!Plan)
        return Error;
    // Asked at each refusal, not kept: the table may have changed since.
    std::vector<SizedColumn> Columns;
    try {
        // The size from the type as the catalogue writes it: oracle.varchar2(10),
        // character varying(10), character(3), oracle.nvarchar2(5).
        static const std::string Sql =
            "SELECT n.nspname::text, c.relname::text, a.attname::text, "
            "pg_catalog.format_type(a.atttypid, a.atttypmod) FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT "
            "a.attisdropped WHERE c.oid = pg_catalog.to_regclass($1) ORDER BY a.attnum";
        const ResultPtr Result = AskCatalogue(Sql, Plan->Table.c_str());
        if (!Result)
            return Error;
        for (int Row = 0; Row < PQntuples(Result.get()); ++Row) {
            const std::string Type = PQgetvalue(Result.get(), Row, 3);
            const size_t Open = Type.rfind('(');
            if (Open == std::string::npos || Type.back() != ')')
                continue;
            const std::string Base = Type.substr(0, Open);
            const bool Bytes = Base == "oracle.varchar2" || Base == "varchar2";
            const bool Server = Base == "character varying" || Base == "character";
            if (!Bytes && !Server && Base != "oracle.nvarchar2" && Base != "nvarchar2")
                continue;
            const std::string Digits = Type.substr(Open + 1, Type.size() - Open - 2);
            if (Digits.empty() || Digits.size() > 9 ||
                Digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            Columns.push_back({PQgetvalue(Result.get(), Row, 0), PQgetvalue(Result.get(), Row, 1),
                               PQgetvalue(Result.get(), Row, 2), std::stoll(Digits), Bytes,
                               Server});
        }
    } catch (const EDatabaseError& Failed) {
        if (Failed.IsConnectionLost())
            throw;
        return Error;
    }
    // Each column a parameter or a literal alone fills, with its value.
    std::vector<std::pair<const SizedColumn*, std::string_view>> Given;
    const auto Sized = [&Columns](const std::string& Name) -> const SizedColumn* {
        for (const SizedColumn& Column : Columns)
            if (Column.Name == Name)
                return &Column;
        return nullptr;
    };
    if (Binds)
        for (const auto& [Name, Param] : Plan->Columns)
            if (const SizedColumn* Column = Sized(Name);
                Column && Param < Rewritten_.ParamNames.size()) {
                const BindValue Value = Binds->Value(Param, Element);
                if (Value.ValueKind == BindValue::Kind::Text)
                    Given.emplace_back(Column, Value.Data);
            }
    for (const auto& [Name, Literal] : Plan->Literals)
        if (const SizedColumn* Column = Sized(Name))
            Given.emplace_back(Column, Literal);
    const SizedColumn* Found = nullptr;
    // A column whose value it cannot hold; of several, one of the size the server reported.
    for (const auto& [Column, Value] : Given) {
        std::string_view Data = Value;
        if (Column->DropsBlanks)
            while (!Data.empty() && Data.back() == ' ')
                Data.remove_suffix(1);
        // Blanks the server's own types drop past the size are no reason to refuse the value;
        // the size told is the whole value's, as Oracle tells it.
        const auto Size = static_cast<int64_t>(Column->Bytes ? Data.size() : Utf8CharCount(Data));
        const auto Whole =
            static_cast<int64_t>(Column->Bytes ? Value.size() : Utf8CharCount(Value));
        if (Size <= Column->Limit)
            continue;
        if (!Found || (Found->Limit != Maximum && Column->Limit == Maximum)) {
            Found = Column;
            Actual = Whole;
        }
    }
    if (!Found) {
        for (const SizedColumn& Column : Columns) {
            if (Column.Limit != Maximum)
                continue;
            if (Found)
                return Error;
            Found = &Column;
        }
    }
    if (!Found)
        return Error;
    return NameTooLargeColumn(Error, Found->Schema, Found->Table, Found->Name, Actual,
                              Found->Limit);
}

EDatabaseError PgStatement::WithTooLargeDefault(const EDatabaseError& Error, int64_t Actual,
                                                int64_t Maximum) {
    // The added column whose default the rows cannot take: the only one with a default, else
    // the only one of the size the server reported.
    const std::pair<std::string, int64_t>* Found = nullptr;
    for (const auto& Added : Rewritten_.AddedDefaults) {
        if (Rewritten_.AddedDefaults.size() > 1 && Added.second != Maximum)
            continue;
        if (Found)
            return Error;
        Found = &Added;
    }
    if (!Found || (Maximum < 0 && Found->second <= 0))
        return Error;
    if (Maximum < 0)
        Maximum = Found->second;
    try {
        static const std::string Sql =
            "SELECT n.nspname::text, c.relname::text FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.oid = pg_catalog.to_regclass($1)";
        const ResultPtr Result = AskCatalogue(Sql, Rewritten_.AlteredTable.c_str());
        if (!Result || PQntuples(Result.get()) != 1)
            return Error;
        return NameTooLargeColumn(Error, PQgetvalue(Result.get(), 0, 0),
                                  PQgetvalue(Result.get(), 0, 1), Found->first, Actual, Maximum);
    } catch (const EDatabaseError& Failed) {
        if (Failed.IsConnectionLost())
            throw;
        return Error;
    }
}

bool PgStatement::OwnDateFunctions() {
    const ResultPtr Result = AskCatalogue(OwnDateFunctionCount);
    return Result && PQntuples(Result.get()) == 1 &&
           std::string(PQgetvalue(Result.get(), 0, 0)) == "0";
}

bool PgStatement::CopyTargetAllows(const CopyInsertPlan& Plan) {
    // COPY skips rules and refuses views and row-level security; the date functions must be the
    // compatibility schema's, and converted dates must land in timestamp columns (also through a
    // domain), where the server's timestamp input gives the function's value. A zoned column's
    // input takes any text: only a statement checks and normalises its values.
    static const std::string Sql =
        "SELECT c.relkind::text, c.relhasrules, c.relrowsecurity, (" + OwnDateFunctionCount +
        ")::int, a.attname::text, "
        "coalesce(nullif(t.typbasetype, 0), t.oid)::int, (t.typname = 'timestamp_tz' AND "
        "t.typnamespace::pg_catalog.regnamespace::text = '\"SYS\"') FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT "
        "a.attisdropped JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "WHERE c.oid = pg_catalog.to_regclass($1)";
    const ResultPtr Result = AskCatalogue(Sql, Plan.Table.c_str());
    if (!Result || PQntuples(Result.get()) == 0)
        return false;
    const std::string Kind = PQgetvalue(Result.get(), 0, 0);
    if ((Kind != "r" && Kind != "p") || std::string(PQgetvalue(Result.get(), 0, 1)) != "f" ||
        std::string(PQgetvalue(Result.get(), 0, 2)) != "f" ||
        std::string(PQgetvalue(Result.get(), 0, 3)) != "0")
        return false;
    for (size_t Column = 0; Column < Plan.Columns.size(); ++Column) {
        for (int Row = 0; Row < PQntuples(Result.get()); ++Row)
            if (Plan.Columns[Column] == PQgetvalue(Result.get(), Row, 4) &&
                std::string(PQgetvalue(Result.get(), Row, 6)) == "t")
                return false;
        if (!Plan.Sources[Column].Converted)
            continue;
        bool Timestamp = false;
        for (int Row = 0; Row < PQntuples(Result.get()); ++Row)
            if (Plan.Columns[Column] == PQgetvalue(Result.get(), Row, 4))
                Timestamp =
                    std::strtoul(PQgetvalue(Result.get(), Row, 5), nullptr, 10) == TimestampOid;
        if (!Timestamp)
            return false;
    }
    return true;
}

bool PgStatement::CopyUsable() {
    if (CopyCheck_ != CopyCheck::NotChecked && CopyGeneration_ == Session_.Generation())
        return CopyCheck_ == CopyCheck::Usable;
    CopyGeneration_ = Session_.Generation();
    CopyCheck_ = CopyCheck::Unusable;
    // Parameters typed by hand would be read another way than the column's own input.
    if (std::any_of(Types_.begin(), Types_.end(), [](Oid Type) { return Type != 0; }))
        return false;
    if (!CopyPlan_)
        CopyPlan_ = PlanCopyInsert(Rewritten_.ServerSql, Types_.size());
    if (!CopyPlan_ || !CopyTargetAllows(*CopyPlan_))
        return false;
    CopyMasks_.clear();
    for (const CopyInsertPlan::Source& Source : CopyPlan_->Sources)
        CopyMasks_.push_back(Source.Converted
                                 ? CompileNumericDateMask(Source.Mask, Source.Timestamp)
                                 : std::nullopt);
    CopySql_ = "COPY " + CopyPlan_->Table + " (" + CopyPlan_->ColumnList + ") FROM STDIN";
    CopyCheck_ = CopyCheck::Usable;
    return true;
}

bool PgStatement::AppendCopyElement(const BindSource& Binds, int64_t Element, bool InPieces) {
    const CopyInsertPlan& Plan = *CopyPlan_;
    for (size_t Column = 0; Column < Plan.Sources.size(); ++Column) {
        if (Column > 0)
            CopyData_ += '\t';
        const CopyInsertPlan::Source& Source = Plan.Sources[Column];
        const BindValue Value = Binds.Value(Source.Param, Element);
        // '' travels as NULL, as with the statement (Oracle has no empty string).
        if (Value.ValueKind == BindValue::Kind::Null || Value.Data.empty()) {
            CopyData_ += "\\N";
            continue;
        }
        if (Value.ValueKind == BindValue::Kind::Bytes)
            return false;
        if (!Source.Converted) {
            std::string_view Rest = Value.Data;
            // A long value goes out a piece at a time, never whole into one more buffer.
            while (InPieces && Rest.size() > CopyPieceBytes) {
                AppendCopyText(CopyData_, Rest.substr(0, CopyPieceBytes));
                Rest.remove_prefix(CopyPieceBytes);
                PutCopyPiece();
            }
            AppendCopyText(CopyData_, Rest);
            continue;
        }
        const std::optional<NumericDateMask>& Mask = CopyMasks_[Column];
        if (!Mask || !ValueToTimestampText(Value.Data, *Mask, CopyScratch_))
            return false;
        CopyData_ += CopyScratch_;
    }
    CopyData_ += '\n';
    return true;
}

bool PgStatement::BuildCopyData(const BindSource& Binds, int64_t Iters, int64_t Offset) {
    PreparedCopy_ = {};
    CopyData_.clear();
    for (int64_t Element = Offset; Element < Offset + Iters; ++Element)
        if (!AppendCopyElement(Binds, Element, false))
            return false;
    return true;
}

bool PgStatement::OpenCopy(bool Guard) {
    Copy_ = CopyRun{};
    Copy_.Guarded = Guard && Session_.InAnyTransaction();
    std::string Sql;
    if (Session_.TakePendingBegin()) {
        Sql += "BEGIN; ";
        ++Copy_.Before;
    }
    PGconn* Conn = Session_.Conn();
    if (Session_.TakePendingRelease()) {
        Sql += std::string("RELEASE SAVEPOINT ") + StatementSavepoint + "; ";
        ++Copy_.Before;
    }
    if (Copy_.Guarded) {
        Sql += std::string("SAVEPOINT ") + StatementSavepoint + "; ";
        ++Copy_.Before;
    }
    Sql += CopySql_;
    if (SendCountedQuery(Conn, Sql.c_str()) != 1)
        Session_.ConnectionLost();
    // The statements ahead of the COPY answer first; the data goes out once the server asks.
    for (;;) {
        Session_.AwaitAnswer(Conn);
        ResultPtr Result = MakeResult(PQgetResult(Conn));
        if (!Result)
            break;
        const ExecStatusType Status = PQresultStatus(Result.get());
        if (Status == PGRES_COPY_IN) {
            Copy_.Started = true;
            return true;
        }
        if (Status != PGRES_COMMAND_OK) {
            if (!Copy_.Failed)
                Copy_.FailedInfo = ErrorInfoOf(Result.get());
            Copy_.Failed = true;
            continue;
        }
        Copy_.SavepointSet = Copy_.Guarded && --Copy_.Before == 0;
    }
    if (PQstatus(Conn) != CONNECTION_OK)
        Session_.ConnectionLost();
    ReceiveCopy();
    return false;
}

void PgStatement::PutCopyPiece() {
    if (CopyData_.empty())
        return;
    // Each piece is taken at once by a server that reads: a long value sent whole would hold a
    // stop for as long as its sending takes. The moment's grace lets a batch that is almost out
    // finish, as a wait on the server does.
    if (ProcessStopSignal().load() != 0) {
        const auto Now = std::chrono::steady_clock::now();
        if (!PieceStopSeen_)
            PieceStopSeen_ = Now;
        if (IsStopUrgent() || Now - *PieceStopSeen_ >= std::chrono::milliseconds(500))
            Session_.AbandonSendingForStop();
    }
    // Raw libpq: the session's Conn() would drop this very COPY.
    PGconn* Conn = Session_.RawConn();
    Session_.QueueUnlessStopped(Conn, [&] {
        return PQputCopyData(Conn, CopyData_.data(), static_cast<int>(CopyData_.size()));
    });
    CopyData_.clear();
}

void PgSession::QueueUnlessStopped(PGconn* Conn, const std::function<int()>& Put) {
    if (!Conn || PQsetnonblocking(Conn, 1) != 0)
        ConnectionLost();
    for (;;) {
        const int Queued = Put();
        if (Queued < 0)
            ConnectionLost();
        FlushUnlessStopped(Conn);
        if (Queued == 1)
            break;
    }
    PQsetnonblocking(Conn, 0);
}

bool PgStatement::PutCopyElements(const BindSource& Binds, int64_t From, int64_t To) {
    CopyData_.clear();
    PieceStopSeen_.reset();
    for (int64_t Element = From; Element < To; ++Element) {
        if (!AppendCopyElement(Binds, Element, true)) {
            CopyData_.clear();
            return false;
        }
        if (CopyData_.size() >= CopyPieceBytes)
            PutCopyPiece();
    }
    PutCopyPiece();
    return true;
}

void PgStatement::EndCopy(bool Keep) {
    PGconn* Conn = Session_.RawConn();
    Session_.QueueUnlessStopped(Conn, [&] {
        return PQputCopyEnd(Conn, Keep ? nullptr : "the rows are sent again another way");
    });
    if (Keep)
        return;
    // Refused by us: the server's answer and the undoing are taken now.
    ReceiveCopy();
}

bool PgStatement::HoldsLongValue(const BindSource& Binds, int64_t Element) const {
    for (size_t Param = 0; Param < Types_.size(); ++Param)
        if (Binds.Value(Param, Element).Data.size() > CopyPieceBytes)
            return true;
    return false;
}

bool PgStatement::StreamContinuesAt(int64_t Offset) const {
    return Stream_.Kind != CopyStream::State::None && Stream_.Generation == Session_.Generation() &&
           Stream_.Offset + Stream_.Sent == Offset;
}

void PgStatement::StreamArray(const BindSource& Binds, int64_t Iters, int64_t Offset) {
    if (Session_.PendingArray() == this)
        Session_.SettlePendingArray();
    if (Stream_.Kind != CopyStream::State::None && !StreamContinuesAt(Offset))
        DropStream();
    if (Stream_.Kind == CopyStream::State::None) {
        if (Iters < 1 || (Rewritten_.Kind != OracleStatementKind::Dml &&
                          Rewritten_.Kind != OracleStatementKind::Other))
            return;
        PreparedCopy_ = {};
        Stream_ = {CopyStream::State::Refused, Offset, 0, Session_.Generation()};
        try {
            if (!Session_.InTransaction())
                Session_.EndCursorTransaction();
            if (!CopyUsable() || !OpenCopy(!LongStreams_))
                return;
        } catch (const EDatabaseError& Error) {
            // StartArray runs the elements and reports; only a lost connection ends the stream.
            if (Error.IsConnectionLost() || Error.IsCancelled())
                throw;
            return;
        }
        Stream_.Kind = CopyStream::State::Open;
        Stream_.Generation = Session_.Generation();
        Session_.SetOpenStream(this);
    }
    if (Stream_.Kind == CopyStream::State::Open) {
        if (PutCopyElements(Binds, Offset, Offset + Iters)) {
            // The server gets the rows now, not when libpq's buffer is full. A write to a closed
            // connection does not fail at once: reading what came tells that it is gone.
            PGconn* Conn = Session_.RawConn();
            if (!Conn)
                Session_.ConnectionLost();
            Session_.FlushUnlessStopped(Conn);
            if (PQconsumeInput(Conn) != 1 && PQstatus(Conn) != CONNECTION_OK)
                Session_.ConnectionLost();
        } else {
            Session_.SetOpenStream(nullptr);
            Stream_.Kind = CopyStream::State::Refused;
            EndCopy(false);
        }
    }
    Stream_.Sent += Iters;
}

void PgStatement::DropStream() {
    if (Session_.OpenStream() == this)
        Session_.SetOpenStream(nullptr);
    const bool Open =
        Stream_.Kind == CopyStream::State::Open && Stream_.Generation == Session_.Generation();
    Stream_ = {};
    if (Open)
        EndCopy(false);
}

void PgStatement::RestartStream() {
    if (Stream_.Kind == CopyStream::State::None)
        return;
    Stream_.Offset = 0;
    Stream_.Sent = 0;
}

int64_t PgStatement::EndStream() {
    if (Session_.OpenStream() == this)
        Session_.SetOpenStream(nullptr);
    const bool Open = StreamOpen();
    Stream_ = {};
    if (!Open && !Session_.Connected())
        throw MakeOracleError("ORA-03114", "not connected to ORACLE");
    if (!Open)
        throw EDatabaseError("Not every row could be sent in one statement");
    EndCopy(true);
    ReceiveCopy();
    if (Copy_.Failed)
        Session_.ThrowFromResult(Copy_.FailedInfo, FailureKindOf(Rewritten_));
    if (Session_.Tracing())
        Session_.Trace(TraceEvent::Kind::ArrayExecute, TraceText(),
                       RedactSecrets(Rewritten_.ServerSql), Copy_.Rows, Copy_.Rows);
    return Copy_.Rows;
}

void PgStatement::ReceiveCopy() {
    // Raw libpq: the session's Conn() would settle this very COPY.
    PGconn* Conn = Session_.RawConn();
    if (!Conn)
        Session_.ConnectionLost();
    if (Copy_.Started) {
        for (;;) {
            Session_.AwaitAnswer(Conn);
            ResultPtr Result = MakeResult(PQgetResult(Conn));
            if (!Result)
                break;
            if (PQresultStatus(Result.get()) != PGRES_COMMAND_OK) {
                if (!Copy_.Failed) {
                    Copy_.FailedLine = CopyLineOf(Result.get());
                    Copy_.FailedInfo = ErrorInfoOf(Result.get());
                }
                Copy_.Failed = true;
                continue;
            }
            const char* Tuples = PQcmdTuples(Result.get());
            Copy_.Rows = Tuples && *Tuples ? std::atoll(Tuples) : 0;
        }
    }
    if (PQstatus(Conn) != CONNECTION_OK)
        Session_.ConnectionLost();
    if (Copy_.Guarded && Copy_.SavepointSet && !Copy_.Failed)
        Session_.SetPendingRelease();
    if (Copy_.Guarded && Copy_.SavepointSet && Copy_.Failed) {
        const std::string Undo = std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint +
                                 "; RELEASE SAVEPOINT " + StatementSavepoint;
        ResultPtr Done = MakeResult(SendCountedExec(Conn, Undo.c_str()));
        if (PQresultStatus(Done.get()) != PGRES_COMMAND_OK) {
            if (PQstatus(Conn) != CONNECTION_OK)
                Session_.ConnectionLost();
            Session_.ThrowFromResult(ErrorInfoOf(Done.get()), FailedStatementKind::Other);
        }
    }
    Session_.ThrowIfStopCancelled();
}

void PgStatement::SettleCopy() {
    if (Array_ != ArrayState::CopySent)
        return;
    Array_ = ArrayState::Settled;
    try {
        ReceiveCopy();
    } catch (...) {
        ArrayError_ = std::current_exception();
    }
}

void PgStatement::StartArray(const BindSource& Binds, int64_t Iters, int64_t Offset) {
    if (Session_.PendingArray() == this)
        Session_.SettlePendingArray();
    // The elements streamed ahead are the first ones of this execution, or dropped.
    CopyStream Stream;
    if (Stream_.Kind != CopyStream::State::None && Stream_.Offset == Offset &&
        Stream_.Sent <= Iters && Stream_.Generation == Session_.Generation()) {
        Stream = std::exchange(Stream_, {});
        if (Session_.OpenStream() == this)
            Session_.SetOpenStream(nullptr);
    } else {
        DropStream();
    }
    Array_ = ArrayState::Settled;
    ArrayBinds_ = &Binds;
    ArrayIters_ = Iters;
    ArrayOffset_ = Offset;
    ArrayError_ = nullptr;
    if (Stream.Kind != CopyStream::State::Open)
        Copy_ = CopyRun{};
    Copy_.Failed = true; // until a COPY says otherwise: FinishArray then runs the elements
    try {
        if (Rewritten_.Kind != OracleStatementKind::Dml &&
            Rewritten_.Kind != OracleStatementKind::Other)
            throw EDatabaseError(
                "Array execution needs an INSERT, UPDATE, DELETE or MERGE statement");
        if (!Session_.InTransaction())
            Session_.EndCursorTransaction();
        const PreparedCopy Prepared = std::exchange(PreparedCopy_, {});
        const bool IsPrepared = Prepared.Valid && Prepared.Iters == Iters &&
                                Prepared.Offset == Offset &&
                                Prepared.Generation == Session_.Generation();
        // OpenCopy leaves the text made ahead alone; it goes out in pieces, as streamed text does.
        const std::string Made = IsPrepared ? std::exchange(CopyData_, {}) : std::string();
        bool Sent = false;
        if (Stream.Kind == CopyStream::State::Open) {
            Copy_.Failed = false;
            Sent = PutCopyElements(Binds, Offset + Stream.Sent, Offset + Iters);
            EndCopy(Sent);
        } else if (Stream.Kind == CopyStream::State::None &&
                   (Iters > 1 || HoldsLongValue(Binds, Offset)) && CopyUsable() && OpenCopy()) {
            if (IsPrepared) {
                for (size_t At = 0; At < Made.size(); At += CopyPieceBytes) {
                    CopyData_.assign(Made, At, CopyPieceBytes);
                    PutCopyPiece();
                }
                Sent = true;
            } else {
                Sent = PutCopyElements(Binds, Offset, Offset + Iters);
            }
            EndCopy(Sent);
        }
        if (Sent) {
            Array_ = ArrayState::CopySent;
            ArrayByCopy_ = true;
            Session_.SetPendingArray(this);
            return;
        }
        // Without COPY the elements run now, as ExecuteArray runs them.
        ArrayByCopy_ = false;
        Copy_ = CopyRun{};
        Copy_.Failed = true;
        Copy_.Rows = ExecuteElements(Binds, Iters, Offset);
        Copy_.Failed = false;
    } catch (...) {
        ArrayError_ = std::current_exception();
    }
}

void PgStatement::PrepareArray(const BindSource& Binds, int64_t Iters, int64_t Offset) {
    PreparedCopy_ = {};
    // Only work that needs no answer from the server: the connection may be busy with another
    // statement's rows meanwhile.
    if (Iters < 2 || Array_ != ArrayState::Idle || Session_.PendingArray() == this ||
        CopyCheck_ != CopyCheck::Usable || CopyGeneration_ != Session_.Generation() ||
        (Rewritten_.Kind != OracleStatementKind::Dml &&
         Rewritten_.Kind != OracleStatementKind::Other))
        return;
    try {
        if (BuildCopyData(Binds, Iters, Offset))
            PreparedCopy_ = {true, Iters, Offset, Session_.Generation()};
    } catch (...) {
        // StartArray makes the text again and reports what went wrong.
        PreparedCopy_ = {};
    }
}

int64_t PgStatement::FinishArray() {
    const BindSource* Binds = ArrayBinds_;
    try {
        return FinishElements();
    } catch (const EDatabaseError& Error) {
        if (Error.Code != "ORA-12899")
            throw;
        throw WithTooLargeColumn(Error, Error.ErrorIndex >= 0 ? Binds : nullptr, Error.ErrorIndex);
    }
}

int64_t PgStatement::FinishElements() {
    if (Session_.PendingArray() == this)
        Session_.SettlePendingArray();
    if (Array_ == ArrayState::Idle)
        throw EDatabaseError("No array execution is waiting for its outcome");
    Array_ = ArrayState::Idle;
    if (ArrayError_)
        std::rethrow_exception(std::exchange(ArrayError_, nullptr));
    if (!Copy_.Failed) {
        if (ArrayByCopy_ && Session_.Tracing())
            Session_.Trace(TraceEvent::Kind::ArrayExecute, TraceText(),
                           RedactSecrets(Rewritten_.ServerSql), ArrayIters_, Copy_.Rows);
        return Copy_.Rows;
    }
    // The server named the failing line: that element alone tells the statement's own message,
    // which spares running every element before it. When it passes alone (it failed only with
    // the rows before it), the elements run as usual.
    if (ArrayByCopy_ && Copy_.FailedLine >= 1 && Copy_.FailedLine <= ArrayIters_ &&
        Session_.InAnyTransaction() && Session_.Connected())
        ProbeElement(*ArrayBinds_, ArrayOffset_ + Copy_.FailedLine - 1);
    return ExecuteElements(*ArrayBinds_, ArrayIters_, ArrayOffset_);
}

void PgStatement::ProbeElement(const BindSource& Binds, int64_t Element) {
    const int Count = static_cast<int>(Types_.size());
    const std::string Probe = "kestrova_probe";
    Pipeline Work(Session_);
    Session_.SendPendingRelease(Work);
    const size_t Savepoint =
        Work.SendParams("SAVEPOINT " + Probe, 0, nullptr, nullptr, nullptr, nullptr);
    std::string Name = PreparedName_;
    if (!Prepared()) {
        Name.clear();
        Work.SendPrepare(Name, Rewritten_.ServerSql, Count, Types_.data());
    }
    BoundElement Values;
    Bind(Binds, Element, Values);
    const size_t Item = Work.SendPrepared(Name, Count, Values.Values.data(), Values.Lengths.data(),
                                          Values.Formats.data());
    Work.Finish();
    const size_t FirstFailure = Work.FirstFailure();
    const ServerErrorInfo Info = Work.Failure();
    // Not the element's fault: the transaction is in doubt, the caller hears why.
    if (FirstFailure <= Savepoint)
        Session_.ThrowFromResult(Info, FailedStatementKind::Other);
    ResultPtr Undo = MakeResult(SendCountedExec(
        Session_.Conn(),
        ("ROLLBACK TO SAVEPOINT " + Probe + "; RELEASE SAVEPOINT " + Probe).c_str()));
    if (PQresultStatus(Undo.get()) != PGRES_COMMAND_OK) {
        if (PQstatus(Session_.Conn()) != CONNECTION_OK)
            Session_.ConnectionLost();
        Session_.ThrowFromResult(ErrorInfoOf(Undo.get()), FailedStatementKind::Other);
    }
    if (FirstFailure != Item)
        return;
    try {
        Session_.ThrowFromResult(Info, FailureKindOf(Rewritten_));
    } catch (EDatabaseError& Error) {
        Error.ErrorIndex = Element;
        throw;
    }
}

int64_t PgStatement::ExecuteArray(const BindSource& Binds, int64_t Iters, int64_t Offset) {
    // The two halves at once: a plain INSERT goes as COPY, the server's bulk path; a failing COPY
    // leaves nothing behind and the statement then runs the elements, which names the failing one
    // with its own message.
    StartArray(Binds, Iters, Offset);
    return FinishArray();
}

int64_t PgStatement::ExecuteElements(const BindSource& Binds, int64_t Iters, int64_t Offset) {
    const int Count = static_cast<int>(Types_.size());
    int64_t Rows = 0;
    WithTypeRetry([&] {
        Pipeline Work(Session_);
        Work.Reserve(static_cast<size_t>(Iters) + 4);
        const bool Guarded = Session_.InAnyTransaction();
        Session_.SendPendingRelease(Work);
        if (Guarded)
            Work.SendParams(std::string("SAVEPOINT ") + StatementSavepoint, 0, nullptr, nullptr,
                            nullptr, nullptr);
        // The unnamed statement is parsed once for the whole batch.
        std::string Name = PreparedName_;
        if (!Prepared()) {
            Name.clear();
            Work.SendPrepare(Name, Rewritten_.ServerSql, Count, Types_.data());
        }
        const size_t FirstElement = Work.Count();
        BoundElement Element;
        for (int64_t Index = 0; Index < Iters; ++Index) {
            Bind(Binds, Offset + Index, Element);
            Work.SendPrepared(Name, Count, Element.Values.data(), Element.Lengths.data(),
                              Element.Formats.data());
        }
        if (Guarded)
            Work.SendParams(std::string("RELEASE SAVEPOINT ") + StatementSavepoint, 0, nullptr,
                            nullptr, nullptr, nullptr);
        Work.Finish();
        size_t Failed = Work.FirstFailure();
        if (Failed != Work.Count()) {
            ServerErrorInfo Info = Work.Failure();
            if (Guarded) {
                ResultPtr Undo = MakeResult(SendCountedExec(
                    Session_.Conn(), (std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint +
                                      "; RELEASE SAVEPOINT " + StatementSavepoint)
                                         .c_str()));
                if (PQresultStatus(Undo.get()) != PGRES_COMMAND_OK &&
                    PQstatus(Session_.Conn()) != CONNECTION_OK)
                    Session_.ConnectionLost();
            }
            try {
                Session_.ThrowFromResult(Info, FailureKindOf(Rewritten_));
            } catch (EDatabaseError& Error) {
                if (Failed >= FirstElement && Failed < FirstElement + static_cast<size_t>(Iters))
                    Error.ErrorIndex = Offset + static_cast<int64_t>(Failed - FirstElement);
                throw;
            }
        }
        for (size_t Item = FirstElement; Item < FirstElement + static_cast<size_t>(Iters); ++Item)
            Rows += Work.Outcome(Item).Rows;
        return 0;
    });
    if (Session_.Tracing())
        Session_.Trace(TraceEvent::Kind::ArrayExecute, TraceText(),
                       RedactSecrets(Rewritten_.ServerSql), Iters, Rows);
    return Rows;
}

int64_t PgStatement::ExecuteEach(const BindSource& Binds, int64_t Iters, int64_t Offset,
                                 int64_t MaxFailures, std::vector<RowFailure>& Failures) {
    // The rows share round trips only as prepared DML in the caller's transaction, where a
    // savepoint can undo a failing row; anything else runs as Execute runs it.
    if (Rewritten_.Kind != OracleStatementKind::Dml || !Prepared() || !Session_.InTransaction() ||
        Iters < 1)
        return ProviderStatement::ExecuteEach(Binds, Iters, Offset, MaxFailures, Failures);
    EachRows_.assign(static_cast<size_t>(Iters), -1);
    const int Count = static_cast<int>(Types_.size());
    BoundElement Element;
    // The twin statement is looked at before the pipeline: that takes round trips of its own.
    Bind(Binds, Offset, Element);
    TryDirectRow(Element);

    // Every row of a pipeline sits in one savepoint with the rows around it: a failing row
    // aborts the rest, so the rows before it are run again (in a savepoint of their own, kept
    // when a later row fails), the failing row is listed, and the rows after it follow. Each
    // good row runs at most twice.
    std::vector<int64_t> Redo;
    std::vector<int64_t> Todo;
    Todo.reserve(static_cast<size_t>(Iters));
    for (int64_t Index = Offset; Index < Offset + Iters; ++Index)
        Todo.push_back(Index);
    const size_t Listed = Failures.size();
    int64_t Failed = 0;
    int64_t NotRun = 0;
    bool Undo = false;
    const std::string Savepoint = std::string("SAVEPOINT ") + StatementSavepoint;
    const std::string Release = std::string("RELEASE SAVEPOINT ") + StatementSavepoint;
    const std::string Rollback = std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint;
    std::vector<size_t> RedoItems;
    std::vector<size_t> TodoItems;
    while (Undo || !Redo.empty() || !Todo.empty()) {
        if (MaxFailures >= 0 && Failed >= MaxFailures) {
            NotRun += static_cast<int64_t>(Todo.size());
            Todo.clear();
        }
        Pipeline Work(Session_);
        Work.Reserve(Redo.size() + Todo.size() + 8);
        Session_.SendPendingRelease(Work);
        size_t FirstRowItem = Work.Count();
        if (std::exchange(Undo, false)) {
            Work.SendParams(Rollback, 0, nullptr, nullptr, nullptr, nullptr);
            Work.SendParams(Release, 0, nullptr, nullptr, nullptr, nullptr);
            FirstRowItem = Work.Count();
        }
        auto SendRows = [&](const std::vector<int64_t>& Rows, std::vector<size_t>& Items) {
            Items.clear();
            if (Rows.empty())
                return;
            Work.SendParams(Savepoint, 0, nullptr, nullptr, nullptr, nullptr);
            for (const int64_t Row : Rows) {
                Bind(Binds, Row, Element);
                if (TryDirectRow(Element)) {
                    const DirectRow& Twin = *Direct_;
                    Items.push_back(Work.SendPrepared(
                        Twin.Name, static_cast<int>(Twin.Values.size()), Twin.Values.data(),
                        Twin.Lengths.data(), Twin.Formats.data()));
                } else {
                    Items.push_back(Work.SendPrepared(PreparedName_, Count, Element.Values.data(),
                                                      Element.Lengths.data(),
                                                      Element.Formats.data()));
                }
            }
            Work.SendParams(Release, 0, nullptr, nullptr, nullptr, nullptr);
        };
        SendRows(Redo, RedoItems);
        SendRows(Todo, TodoItems);
        Work.Finish();
        auto Applied = [&](const std::vector<int64_t>& Rows, const std::vector<size_t>& Items,
                           size_t Upto) {
            for (size_t Row = 0; Row < Upto; ++Row) {
                const int64_t Changed = Work.Outcome(Items[Row]).Rows;
                EachRows_[static_cast<size_t>(Rows[Row] - Offset)] = Changed;
                if (Session_.Tracing())
                    Session_.Trace(TraceEvent::Kind::Execute, TraceText(),
                                   RedactSecrets(Rewritten_.ServerSql), 1, Changed);
            }
        };
        const size_t FailedItem = Work.FirstFailure();
        if (FailedItem == Work.Count()) {
            Applied(Redo, RedoItems, Redo.size());
            Applied(Todo, TodoItems, Todo.size());
            break;
        }
        // Rows run after the failure were skipped: the savepoint undoes the rest of the attempt.
        Undo = FailedItem >= FirstRowItem;
        const ServerErrorInfo Info = Work.Failure();
        auto Position = [](const std::vector<size_t>& Items, size_t Item) {
            const auto Found = std::find(Items.begin(), Items.end(), Item);
            return static_cast<size_t>(Found - Items.begin());
        };
        const size_t InRedo = Position(RedoItems, FailedItem);
        const size_t InTodo = Position(TodoItems, FailedItem);
        int64_t FailedRow = -1;
        if (InRedo < Redo.size()) {
            FailedRow = Redo[InRedo];
            Redo.erase(Redo.begin() + static_cast<std::ptrdiff_t>(InRedo));
        } else if (InTodo < Todo.size()) {
            Applied(Redo, RedoItems, Redo.size());
            FailedRow = Todo[InTodo];
            Redo.assign(Todo.begin(), Todo.begin() + static_cast<std::ptrdiff_t>(InTodo));
            Todo.erase(Todo.begin(), Todo.begin() + static_cast<std::ptrdiff_t>(InTodo) + 1);
        }
        if (FailedRow < 0) {
            // The savepoint handling itself failed: the rows of the attempt are undone and none
            // is tried again; each carries the error.
            if (Undo) {
                ResultPtr Done = MakeResult(
                    SendCountedExec(Session_.Conn(), (Rollback + "; " + Release).c_str()));
                if (PQresultStatus(Done.get()) != PGRES_COMMAND_OK &&
                    PQstatus(Session_.Conn()) != CONNECTION_OK)
                    Session_.ConnectionLost();
            }
            try {
                Session_.ThrowFromResult(Info, FailureKindOf(Rewritten_));
            } catch (const EDatabaseError& Error) {
                if (Error.IsConnectionLost() || Error.IsCancelled())
                    throw;
                std::vector<int64_t> Rest = Redo;
                Rest.insert(Rest.end(), Todo.begin(), Todo.end());
                std::sort(Rest.begin(), Rest.end());
                for (const int64_t Row : Rest)
                    Failures.push_back({Row, std::current_exception()});
            }
            break;
        }
        try {
            Session_.ThrowFromResult(Info, FailureKindOf(Rewritten_));
        } catch (const EDatabaseError& Error) {
            if (Error.IsConnectionLost() || Error.IsCancelled())
                throw;
            Failures.push_back({FailedRow, std::current_exception()});
            ++Failed;
        }
    }
    // A row run again may fail after a later one did: the list goes in row order.
    std::stable_sort(Failures.begin() + static_cast<std::ptrdiff_t>(Listed), Failures.end(),
                     [](const RowFailure& Left, const RowFailure& Right) {
                         return Left.Element < Right.Element;
                     });
    for (size_t Index = Listed; Index < Failures.size(); ++Index) {
        try {
            std::rethrow_exception(Failures[Index].Error);
        } catch (const EDatabaseError& Error) {
            if (Error.Code == "ORA-12899")
                Failures[Index].Error = std::make_exception_ptr(
                    WithTooLargeColumn(Error, &Binds, Failures[Index].Element));
        } catch (...) {
        }
    }
    return Iters - NotRun;
}

int64_t PgStatement::CountRows(const BindSource& Binds) {
    if (!ReturnsRows())
        return 0;
    BoundElement Element;
    Bind(Binds, 0, Element);
    const std::string Sql =
        "SELECT count(*) FROM (" + Rewritten_.ServerSql + ") AS \"KESTROVA_COUNT\"";
    return WithTypeRetry([&] {
        Pipeline Work(Session_);
        size_t Item = 0;
        Session_.RunStep(
            Work,
            [&](Pipeline& Steps) {
                Item = Steps.SendParams(Sql, static_cast<int>(Types_.size()), Element.Values.data(),
                                        Element.Lengths.data(), Element.Formats.data(),
                                        Types_.data(), true);
            },
            FailedStatementKind::Other);
        ResultPtr Result = Work.TakeResult(Item);
        if (!Result || PQntuples(Result.get()) != 1)
            return int64_t{0};
        return static_cast<int64_t>(std::atoll(PQgetvalue(Result.get(), 0, 0)));
    });
}

std::vector<FieldDef> PgStatement::Describe() {
    if (!ReturnsRows())
        throw EDatabaseError("SQL statement doesn't return rows");
    // The server plans the statement and names its columns without running it.
    return WithTypeRetry([&] {
        Pipeline Work(Session_);
        size_t Item = 0;
        Session_.RunStep(
            Work,
            [&](Pipeline& Steps) {
                Steps.SendPrepare("", Rewritten_.ServerSql, static_cast<int>(Types_.size()),
                                  Types_.data());
                Item = Steps.SendDescribe("");
            },
            FailedStatementKind::Other);
        ResultPtr Result = Work.TakeResult(Item);
        std::vector<FieldDef> Fields;
        std::vector<WireColumn> Kinds;
        if (Result)
            Session_.DescribeColumns(Result.get(), Fields, Kinds);
        return Fields;
    });
}

// --- Provider
// ----------------------------------------------------------------------------------------

class OracleProvider : public Provider {
public:
    std::string Name() const override { return "Oracle"; }
    std::unique_ptr<ProviderConnection> CreateConnection(const TraceHook* Trace) override {
        return std::make_unique<PgSession>(Trace);
    }
};

} // namespace

uint64_t StatementsSent() {
    return SentStatements.load();
}

std::unique_ptr<Provider> MakeOracleProvider() {
    return std::make_unique<OracleProvider>();
}

} // namespace db
