// Rewriting of Oracle SQL into the stand-in server's dialect: binds, identifiers, ROWNUM, dual,
// types.
#include "platform/db/OracleSql.h"

#include "platform/db/OracleErrors.h"
#include "platform/db/OracleSqlInternal.h"
#include "platform/db/DbTextInternal.h"

#include <charconv>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <set>
#include <unordered_map>

namespace db {

namespace {

// The schema that holds the catalogue views and the Oracle type domains on the server.
constexpr const char* CompatSchema = "\"SYS\"";
// Oracle DATE: orafce's domain over timestamp(0).
constexpr const char* OracleDateType = "oracle.date";
constexpr const char* StatementDate = "CAST(statement_timestamp() AS oracle.date)";

constexpr size_t None = static_cast<size_t>(-1);

std::string TextLiteral(std::string_view Text) {
    std::string Literal = "'";
    for (const char C : Text)
        Literal += C == '\'' ? std::string("''") : std::string(1, C);
    return Literal + "'";
}

/// The compatibility call that refuses, as Oracle does, a MODIFY to ServerType when it lowers the
/// precision or scale of a number column, or the fraction of a timestamp column, that holds values;
/// none for the types that cannot lose digits so.
std::optional<std::string> NarrowingCheck(const std::string& ServerType, const std::string& Table,
                                          const std::string& Column) {
    std::string Kind;
    std::string Precision = "NULL";
    std::string Scale = "NULL";
    if (ServerType.rfind("numeric(", 0) == 0) {
        Kind = "numeric";
        const size_t Comma = ServerType.find(',');
        const size_t Close = ServerType.find(')');
        if (Comma == std::string::npos || Close == std::string::npos || Close < Comma)
            return std::nullopt;
        Precision = ServerType.substr(8, Comma - 8);
        Scale = ServerType.substr(Comma + 1, Close - Comma - 1);
    } else if (const std::string Zoned = std::string(CompatSchema) + ".timestamp_tz(";
               ServerType.rfind("timestamp(", 0) == 0 || ServerType.rfind(Zoned, 0) == 0) {
        Kind = "timestamp";
        const size_t Open = ServerType.find('(');
        const size_t Close = ServerType.find(')');
        if (Close == std::string::npos)
            return std::nullopt;
        Precision = ServerType.substr(Open + 1, Close - Open - 1);
    } else {
        return std::nullopt;
    }
    for (const std::string* Number : {&Precision, &Scale})
        if (*Number != "NULL" &&
            (Number->empty() || Number->find_first_not_of("-0123456789") != std::string::npos))
            return std::nullopt;
    return std::string(CompatSchema) + ".ora_refuse_narrowing(" + Table + ", " +
           TextLiteral(Column) + ", '" + Kind + "', " + Precision + ", " + Scale + ")";
}

[[noreturn]] void Unsupported(const std::string& What) {
    throw MakeOracleError("ORA-03001", "unimplemented feature",
                          "not supported by this server: " + What);
}

// Words that always keep their meaning as keywords: Oracle's reserved words and the structural
// words of the statements the system sends. Everything else unquoted is an identifier unless a
// context rule says otherwise (see Rewriter::IsKeyword).
const std::set<std::string>& AlwaysKeywords() {
    static const std::set<std::string> Words = {"ACCESS",     "ADD",
                                                "ALL",        "ALTER",
                                                "AND",        "ANY",
                                                "AS",         "ASC",
                                                "AUDIT",      "BETWEEN",
                                                "BY",         "CASCADE",
                                                "CASE",       "CHAR",
                                                "CHECK",      "CLUSTER",
                                                "COLUMN",     "COMMENT",
                                                "COMPRESS",   "CONNECT",
                                                "CONSTRAINT", "CREATE",
                                                "CURRENT",    "CURRENT_TIMESTAMP",
                                                "DATE",       "DECIMAL",
                                                "DEFAULT",    "DEFERRABLE",
                                                "DELETE",     "DESC",
                                                "DISTINCT",   "DROP",
                                                "ELSE",       "END",
                                                "EXCEPT",     "EXCLUSIVE",
                                                "EXISTS",     "FALSE",
                                                "FILE",       "FLOAT",
                                                "FOR",        "FOREIGN",
                                                "FROM",       "GRANT",
                                                "GROUP",      "HAVING",
                                                "IDENTIFIED", "IMMEDIATE",
                                                "IN",         "INCREMENT",
                                                "INDEX",      "INITIAL",
                                                "INSERT",     "INTEGER",
                                                "INTERSECT",  "INTERVAL",
                                                "INTO",       "IS",
                                                "JOIN",       "LEVEL",
                                                "LIKE",       "LOCALTIMESTAMP",
                                                "LOCK",       "LONG",
                                                "MAXEXTENTS", "MINUS",
                                                "MLSLABEL",   "MODE",
                                                "MODIFY",     "NOAUDIT",
                                                "NOCOMPRESS", "NOT",
                                                "NOWAIT",     "NULL",
                                                "NUMBER",     "OF",
                                                "OFFLINE",    "ON",
                                                "ONLINE",     "OPTION",
                                                "OR",         "ORDER",
                                                "PCTFREE",    "PRIMARY",
                                                "PRIOR",      "PUBLIC",
                                                "RAW",        "REFERENCES",
                                                "RENAME",     "RESOURCE",
                                                "RETURNING",  "REVOKE",
                                                "ROW",        "ROWID",
                                                "ROWNUM",     "ROWS",
                                                "SELECT",     "SESSION",
                                                "SET",        "SHARE",
                                                "SIZE",       "SMALLINT",
                                                "START",      "SUCCESSFUL",
                                                "SYNONYM",    "SYSDATE",
                                                "TABLE",      "THEN",
                                                "TO",         "TRIGGER",
                                                "TRUE",       "UID",
                                                "UNION",      "UNIQUE",
                                                "UPDATE",     "USER",
                                                "USING",      "VALIDATE",
                                                "VALUES",     "VARCHAR",
                                                "VARCHAR2",   "VIEW",
                                                "WHEN",       "WHENEVER",
                                                "WHERE",      "WITH"};
    return Words;
}

bool IsSetOperator(const std::string& Word) {
    return Word == "UNION" || Word == "INTERSECT" || Word == "MINUS" || Word == "EXCEPT";
}

bool IsConstraintStart(const std::string& Word) {
    return Word == "CONSTRAINT" || Word == "PRIMARY" || Word == "UNIQUE" || Word == "CHECK" ||
           Word == "FOREIGN";
}

std::string StringLiteral(const std::string& Value) {
    std::string Result = "'";
    for (char Ch : Value) {
        if (Ch == '\'')
            Result += '\'';
        Result += Ch;
    }
    return Result + "'";
}

bool IsDigits(const std::string& Text) {
    return !Text.empty() &&
           std::all_of(Text.begin(), Text.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; });
}

struct Token : SqlToken {
    std::string Out;
    std::string Prefix;
    std::string Suffix;
    bool Final = false;
    bool Removed = false;
    /// Token ranges (From, To) whose output follows the suffix as ", CASE WHEN false THEN <range>
    /// END)": the type, never the value, of an expression written once elsewhere.
    std::vector<std::pair<size_t, size_t>> TypeOf;
};

class Rewriter {
public:
    explicit Rewriter(std::string_view Sql);
    OracleStatement Run();

private:
    // --- Token access (k is an index into the significant tokens) ---
    size_t Count() const { return Sig_.size(); }
    Token& At(size_t K) { return Tokens_[Sig_[K]]; }
    const Token& At(size_t K) const { return Tokens_[Sig_[K]]; }
    bool IsWord(size_t K, const char* Upper = nullptr) const;
    bool IsWordIn(size_t K, std::initializer_list<const char*> Words) const;
    bool IsSymbol(size_t K, const char* Symbol) const;
    bool IsValue(size_t K) const;
    bool IsLive(size_t K) const { return K < Count() && !At(K).Removed; }
    size_t MatchingParen(size_t Open) const;
    size_t ScanMatchingParen(size_t Open) const;
    void ComputeMatches();
    size_t SkipGroupBack(size_t K) const;
    size_t SkipGroupAhead(size_t K) const;
    void Remove(size_t K) { At(K).Removed = true; }
    void Replace(size_t K, std::string Text);
    void ComputeDepths();

    // --- Phases ---
    void DropTerminator();
    void Classify();
    void RejectUnsupported();
    void RewriteDdl();
    void RewriteCreateTable();
    void RewriteAlterTable();
    void RewriteAddColumns(size_t AddPos);
    void RewriteModifyColumns(size_t ModifyPos);
    void RewriteDropPrimaryKey(size_t DropPos);
    /// The table of ALTER TABLE <table> <action at ActionPos> as a regclass literal.
    std::string AlteredTable(size_t ActionPos) const;
    /// The table named by the tokens From to To (exclusive) as a regclass literal.
    std::string TableLiteral(size_t From, size_t To) const;
    void RewriteRename();
    void RewriteDropTable();
    void RewriteCreateIndex();
    void RewriteTruncate();
    void RemovePhysicalClauses(size_t From, size_t To);
    void RewriteCasts();
    void RewriteDual();
    void NameSubqueries();
    void NameExpressionColumns();
    void NameExpressionColumn(size_t Begin, size_t End);
    void RewritePseudoColumns();
    void RewriteTimeZones();
    /// The first token of the operand that ends at Last (a name, a call, a group, a literal);
    /// None when the operand is none of those.
    size_t OperandStart(size_t Last) const;
    /// The last token of the operand that starts at First; None likewise.
    size_t OperandEnd(size_t First) const;
    void RewriteLiterals();
    /// The INTERVAL literal whose text is token K; false when it names no fields.
    bool RewriteInterval(size_t K);
    void RewriteConcatenation();
    void RewriteGreatestLeast();
    void RewriteExtractZone();
    void RewriteBinds();
    void RewriteRownum();
    void FoldIdentifiers();
    std::string Output() const;
    /// The output of the tokens From to To (exclusive, indices of all tokens).
    std::string OutputRange(size_t From, size_t To) const;

    // --- Types ---
    /// Maps the Oracle type that starts at K; returns the server type and the index after the type.
    /// Declared, when given, receives the catalogue facts of the Oracle type where the server type
    /// stands for several (the arguments of ora_note_type after the column), else stays empty.
    std::optional<std::pair<std::string, size_t>> MapType(size_t K,
                                                          std::string* Declared = nullptr) const;
    /// Maps the type of one column definition "name type ..." between Begin and End (exclusive)
    /// and notes its declared type and default for the catalogue of Table (a regclass literal).
    void MapColumnDefinition(size_t Begin, size_t End, const std::string& Table);
    /// The end (exclusive) of the default expression that starts at From, before End.
    size_t DefaultEnd(size_t From, size_t End) const;
    /// The source text from token First to token Last, as written.
    std::string SourceText(size_t First, size_t Last) const;
    void NoteType(const std::string& Table, const std::string& Column, const std::string& Declared);
    void NoteDefault(const std::string& Table, const std::string& Column, size_t From, size_t End);
    std::string FoldedName(size_t K) const;

    // --- Folding ---
    bool IsKeyword(size_t K) const;
    bool IsIdentifierBeforeParen(size_t ChainStart) const;

    std::vector<Token> Tokens_;
    std::vector<size_t> Sig_;
    std::vector<int> Depth_;
    /// For each "(" its matching ")" and the other way round; None when unmatched. Parentheses are
    /// only ever removed in matched pairs, so the table computed once stays right.
    std::vector<size_t> Match_;
    OracleStatement Result_;
    size_t First_ = 0; // first significant token after leading parentheses
    /// Calls that refuse, before a MODIFY runs, a narrower number or fraction on a column that
    /// holds values (the server would round them).
    std::vector<std::string> NarrowingChecks_;
    /// Calls that note, after the statement ran, the types and defaults as declared.
    std::vector<std::string> Notes_;
    /// Tables given an interval column or a column's new type: their interval check is set anew
    /// after the notes.
    std::set<std::string> NotedTables_;
};

Rewriter::Rewriter(std::string_view Sql) {
    for (SqlToken& Source : TokenizeOracleSql(Sql)) {
        Token Item;
        static_cast<SqlToken&>(Item) = std::move(Source);
        Item.Out = Item.Text;
        Tokens_.push_back(std::move(Item));
    }
    for (size_t Index = 0; Index < Tokens_.size(); ++Index)
        if (Tokens_[Index].Kind != SqlTokenKind::Space &&
            Tokens_[Index].Kind != SqlTokenKind::Comment)
            Sig_.push_back(Index);
    ComputeMatches();
}

bool Rewriter::IsWord(size_t K, const char* Upper) const {
    if (K >= Count() || At(K).Kind != SqlTokenKind::Word || At(K).Removed)
        return false;
    return Upper == nullptr || At(K).Value == Upper;
}

bool Rewriter::IsWordIn(size_t K, std::initializer_list<const char*> Words) const {
    for (const char* Word : Words)
        if (IsWord(K, Word))
            return true;
    return false;
}

bool Rewriter::IsSymbol(size_t K, const char* Symbol) const {
    return K < Count() && At(K).Kind == SqlTokenKind::Symbol && !At(K).Removed &&
           At(K).Text == Symbol;
}

bool Rewriter::IsValue(size_t K) const {
    return K < Count() && (At(K).Kind == SqlTokenKind::Number || At(K).Kind == SqlTokenKind::Bind);
}

size_t Rewriter::MatchingParen(size_t Open) const {
    if (!IsSymbol(Open, "("))
        return ScanMatchingParen(Open);
    const size_t Close = Match_[Open];
    if (Close != None && IsSymbol(Close, ")"))
        return Close;
    return ScanMatchingParen(Open);
}

size_t Rewriter::ScanMatchingParen(size_t Open) const {
    int Level = 0;
    for (size_t K = Open; K < Count(); ++K) {
        if (IsSymbol(K, "("))
            ++Level;
        else if (IsSymbol(K, ")") && --Level == 0)
            return K;
    }
    return None;
}

// One pass per statement: looking a partner up must not scan, or nested subqueries turn quadratic.
void Rewriter::ComputeMatches() {
    Match_.assign(Count(), None);
    std::vector<size_t> Open;
    for (size_t K = 0; K < Count(); ++K) {
        if (IsSymbol(K, "(")) {
            Open.push_back(K);
        } else if (IsSymbol(K, ")") && !Open.empty()) {
            Match_[K] = Open.back();
            Match_[Open.back()] = K;
            Open.pop_back();
        }
    }
}

// A scan over one level steps over a whole nested group at once: K at its ")" gives its "(".
size_t Rewriter::SkipGroupBack(size_t K) const {
    if (IsSymbol(K, ")") && Match_[K] != None && Match_[K] < K && IsSymbol(Match_[K], "("))
        return Match_[K];
    return K;
}

size_t Rewriter::SkipGroupAhead(size_t K) const {
    if (IsSymbol(K, "(") && Match_[K] != None && Match_[K] > K && IsSymbol(Match_[K], ")"))
        return Match_[K];
    return K;
}

void Rewriter::Replace(size_t K, std::string Text) {
    At(K).Out = std::move(Text);
    At(K).Final = true;
}

void Rewriter::ComputeDepths() {
    Depth_.assign(Count(), 0);
    int Level = 0;
    for (size_t K = 0; K < Count(); ++K) {
        if (IsSymbol(K, ")"))
            --Level;
        Depth_[K] = Level;
        if (IsSymbol(K, "("))
            ++Level;
    }
}

OracleStatement Rewriter::Run() {
    DropTerminator();
    if (Count() == 0)
        throw MakeOracleError("ORA-00900", "invalid SQL statement", "the statement is empty");
    Classify();
    RejectUnsupported();
    if (Result_.Kind == OracleStatementKind::Ddl)
        RewriteDdl();
    RewriteCasts();
    RewriteDual();
    NameSubqueries();
    if (Result_.Kind == OracleStatementKind::Query)
        NameExpressionColumns();
    RewritePseudoColumns();
    RewriteTimeZones();
    RewriteLiterals();
    RewriteConcatenation();
    RewriteGreatestLeast();
    RewriteExtractZone();
    RewriteBinds();
    RewriteRownum();
    FoldIdentifiers();
    Result_.ServerSql = Output();
    for (const std::string& Table : NotedTables_)
        Notes_.push_back(std::string(CompatSchema) + ".ora_note_interval_precisions(" + Table +
                         ")");
    // A block takes no binds: a table made from a query with binds is made as written.
    if (!Result_.ParamNames.empty() && NarrowingChecks_.empty())
        Notes_.clear();
    if (!NarrowingChecks_.empty() || !Notes_.empty()) {
        // One statement: the checks, the change and its notes run together or not at all.
        std::string Tag = "$kestrova$";
        auto Taken = [&] {
            if (Result_.ServerSql.find(Tag) != std::string::npos)
                return true;
            for (const std::string& Note : Notes_)
                if (Note.find(Tag) != std::string::npos)
                    return true;
            return false;
        };
        while (Taken())
            Tag.insert(Tag.size() - 1, "_");
        std::string Block = "DO " + Tag + "BEGIN ";
        for (const std::string& Check : NarrowingChecks_)
            Block += "PERFORM " + Check + "; ";
        Block += "EXECUTE " + TextLiteral(Result_.ServerSql) + "; ";
        for (const std::string& Note : Notes_)
            Block += "PERFORM " + Note + "; ";
        Block += "END" + Tag;
        Result_.ServerSql = std::move(Block);
    }
    return std::move(Result_);
}

void Rewriter::DropTerminator() {
    while (Count() > 0 && (IsSymbol(Count() - 1, ";") || IsSymbol(Count() - 1, "/"))) {
        Remove(Count() - 1);
        Sig_.pop_back();
    }
}

// --- Classification ---------------------------------------------------------------------------

void Rewriter::Classify() {
    First_ = 0;
    while (First_ < Count() && IsSymbol(First_, "("))
        ++First_;
    Result_.Verb = IsWord(First_) ? At(First_).Value : std::string();
    const std::string& Verb = Result_.Verb;
    if (Verb == "SELECT" || Verb == "WITH") {
        Result_.Kind = OracleStatementKind::Query;
    } else if (Verb == "INSERT" || Verb == "UPDATE" || Verb == "DELETE" || Verb == "MERGE") {
        Result_.Kind = OracleStatementKind::Dml;
    } else if (Verb == "ALTER" && IsWord(First_ + 1, "SESSION")) {
        if (IsWord(First_ + 2, "SET") && IsWord(First_ + 3, "CURRENT_SCHEMA") &&
            IsSymbol(First_ + 4, "=") && First_ + 6 == Count()) {
            // A word is folded to upper case by the lexer; a quoted name keeps its case.
            const Token& Name = At(First_ + 5);
            if (Name.Kind != SqlTokenKind::Word && Name.Kind != SqlTokenKind::QuotedName)
                Unsupported("ALTER SESSION SET CURRENT_SCHEMA without a schema name");
            Result_.Kind = OracleStatementKind::SetCurrentSchema;
            Result_.Schema = Name.Value;
            return;
        }
        Unsupported("ALTER SESSION other than SET CURRENT_SCHEMA");
    } else if (Verb == "CREATE" || Verb == "ALTER" || Verb == "DROP" || Verb == "RENAME" ||
               Verb == "TRUNCATE" || Verb == "GRANT" || Verb == "REVOKE" || Verb == "COMMENT" ||
               Verb == "ANALYZE") {
        Result_.Kind = OracleStatementKind::Ddl;
        Result_.IsAlterTable = Verb == "ALTER" && IsWord(First_ + 1, "TABLE");
    } else if ((Verb == "COMMIT" || Verb == "ROLLBACK") &&
               (Count() == First_ + 1 || (Count() == First_ + 2 && IsWord(First_ + 1, "WORK")))) {
        Result_.Kind =
            Verb == "COMMIT" ? OracleStatementKind::Commit : OracleStatementKind::Rollback;
    } else if (Verb == "BEGIN" || Verb == "DECLARE") {
        Unsupported("PL/SQL blocks");
    } else if (Verb == "CALL" || Verb == "EXEC" || Verb == "EXECUTE" || Verb == "EXPLAIN") {
        Unsupported(Verb);
    } else {
        Result_.Kind = OracleStatementKind::Other;
    }
}

void Rewriter::RejectUnsupported() {
    for (size_t K = 0; K + 2 < Count(); ++K)
        if (IsSymbol(K, "(") && IsSymbol(K + 1, "+") && IsSymbol(K + 2, ")"))
            Unsupported("the outer-join operator (+)");
    for (size_t K = 0; K < Count(); ++K) {
        if (IsWord(K, "CONNECT") && IsWord(K + 1, "BY"))
            Unsupported("CONNECT BY");
        if (IsWord(K, "PRIOR"))
            Unsupported("PRIOR");
    }
    if (Result_.Verb == "CREATE") {
        for (size_t K = First_ + 1; K < Count() && K < First_ + 4; ++K)
            if (IsWordIn(K, {"PROCEDURE", "FUNCTION", "PACKAGE", "TRIGGER", "TYPE"}))
                Unsupported("CREATE " + At(K).Value);
    }
}

// --- DDL ----------------------------------------------------------------------------------------

void Rewriter::RewriteDdl() {
    const std::string& Verb = Result_.Verb;
    if (Verb == "CREATE") {
        size_t K = First_ + 1;
        if (IsWord(K, "OR") && IsWord(K + 1, "REPLACE"))
            K += 2;
        if (IsWord(K, "GLOBAL") && IsWord(K + 1, "TEMPORARY"))
            K += 2;
        if (IsWord(K, "TABLE"))
            RewriteCreateTable();
        else if (IsWordIn(K, {"INDEX", "UNIQUE", "BITMAP"}))
            RewriteCreateIndex();
    } else if (Verb == "ALTER" && IsWord(First_ + 1, "TABLE")) {
        RewriteAlterTable();
    } else if (Verb == "RENAME") {
        RewriteRename();
    } else if (Verb == "DROP" && IsWord(First_ + 1, "TABLE")) {
        RewriteDropTable();
    } else if (Verb == "TRUNCATE") {
        RewriteTruncate();
    }
}

std::optional<std::pair<std::string, size_t>> Rewriter::MapType(size_t K,
                                                                std::string* Declared) const {
    if (!IsWord(K) || At(K).Final)
        return std::nullopt;
    // DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_LENGTH, CHAR_USED; "" is NULL.
    auto Declare = [Declared](const std::string& Type, const std::string& Length,
                              const std::string& Precision, const std::string& Scale,
                              const std::string& CharLength, const std::string& CharUsed) {
        if (!Declared)
            return;
        // A size the server would refuse anyway is noted as none.
        auto Number = [](const std::string& Text) {
            return Text.empty() || !IsDigits(Text) || Text.size() > 9 ? std::string("NULL") : Text;
        };
        *Declared = TextLiteral(Type) + ", " + Number(Length) + ", " + Number(Precision) + ", " +
                    Number(Scale) + ", " + Number(CharLength) + ", " +
                    (CharUsed.empty() ? std::string("NULL") : TextLiteral(CharUsed));
    };
    if (Declared)
        Declared->clear();
    const std::string Word = At(K).Value;
    size_t Next = K + 1;

    // The parenthesized arguments: numbers, "*", and the length semantics BYTE or CHAR.
    std::vector<std::string> Args;
    bool CharSemantics = false;
    auto ReadArgs = [&](size_t From) -> size_t {
        Args.clear();
        if (!IsSymbol(From, "("))
            return From;
        size_t Close = MatchingParen(From);
        if (Close == None)
            return From;
        for (size_t Arg = From + 1; Arg < Close; ++Arg) {
            if (At(Arg).Kind == SqlTokenKind::Number || IsSymbol(Arg, "*"))
                Args.push_back(At(Arg).Text);
            else if (IsWord(Arg, "CHAR"))
                CharSemantics = true;
        }
        return Close + 1;
    };
    auto WithLength = [&](const std::string& Base) {
        return Args.empty() ? Base : Base + "(" + Args[0] + ")";
    };
    auto Domain = [](const char* Name) { return std::string(CompatSchema) + "." + Name; };

    if (Word == "VARCHAR2" || Word == "VARCHAR") {
        Next = ReadArgs(Next);
        return std::make_pair(WithLength(CharSemantics ? "varchar" : "oracle.varchar2"), Next);
    }
    if (Word == "NVARCHAR2") {
        Next = ReadArgs(Next);
        return std::make_pair(WithLength("oracle.nvarchar2"), Next);
    }
    if (Word == "CHARACTER" && IsWord(Next, "VARYING")) {
        Next = ReadArgs(Next + 1);
        return std::make_pair(WithLength("oracle.varchar2"), Next);
    }
    if (Word == "CHAR" || Word == "NCHAR" || Word == "CHARACTER") {
        Next = ReadArgs(Next);
        const std::string Length = Args.empty() || !IsDigits(Args[0]) ? "1" : Args[0];
        // NCHAR counts characters of two bytes each.
        if (Word == "NCHAR" && Length.size() <= 9)
            Declare("NCHAR", std::to_string(2 * std::stoll(Length)), "", "", Length, "C");
        else if (CharSemantics)
            Declare("CHAR", Length, "", "", Length, "C");
        return std::make_pair(Args.empty() ? std::string("char(1)") : "char(" + Args[0] + ")",
                              Next);
    }
    if (Word == "NUMBER" || Word == "NUMERIC" || Word == "DECIMAL" || Word == "DEC") {
        Next = ReadArgs(Next);
        if (Args.empty() || (Args.size() == 1 && Args[0] == "*"))
            return std::make_pair(Domain("number"), Next);
        std::string Precision = Args[0] == "*" ? "38" : Args[0];
        std::string Scale = Args.size() > 1 ? Args[1] : "0";
        if (Args[0] == "*")
            Declare("NUMBER", "22", "", Scale, "0", "");
        return std::make_pair("numeric(" + Precision + "," + Scale + ")", Next);
    }
    if (Word == "INTEGER" || Word == "INT" || Word == "SMALLINT") {
        Declare("NUMBER", "22", "", "0", "0", "");
        return std::make_pair(std::string("numeric(38,0)"), Next);
    }
    // Binary precision: FLOAT is FLOAT(126), REAL FLOAT(63).
    if (Word == "FLOAT" || Word == "REAL") {
        Next = ReadArgs(Next);
        const std::string Bits =
            Word == "REAL" ? "63" : (Args.empty() || !IsDigits(Args[0]) ? "126" : Args[0]);
        Declare("FLOAT", "22", Bits, "", "0", "");
        return std::make_pair(Domain("number"), Next);
    }
    if (Word == "DOUBLE" && IsWord(Next, "PRECISION")) {
        Declare("FLOAT", "22", "126", "", "0", "");
        return std::make_pair(Domain("number"), Next + 1);
    }
    if (Word == "BINARY_FLOAT")
        return std::make_pair(std::string("real"), Next);
    if (Word == "BINARY_DOUBLE")
        return std::make_pair(std::string("double precision"), Next);
    if (Word == "BOOLEAN")
        return std::make_pair(std::string("boolean"), Next);
    if (Word == "DATE")
        return std::make_pair(std::string(OracleDateType), Next);
    if (Word == "TIMESTAMP") {
        Next = ReadArgs(Next);
        std::string Precision = Args.empty() ? "6" : Args[0];
        if (IsWord(Next, "WITH") && IsWord(Next + 1, "LOCAL") && IsWord(Next + 2, "TIME") &&
            IsWord(Next + 3, "ZONE")) {
            if (Precision != "6")
                Declare("TIMESTAMP(" + Precision + ") WITH LOCAL TIME ZONE", "11", "", Precision,
                        "0", "");
            return std::make_pair(Domain("timestamp_ltz"), Next + 4);
        }
        // The server's own zoned type keeps the instant alone; Oracle keeps each value's zone.
        if (IsWord(Next, "WITH") && IsWord(Next + 1, "TIME") && IsWord(Next + 2, "ZONE"))
            return std::make_pair(Domain("timestamp_tz") + "(" + Precision + ")", Next + 3);
        return std::make_pair("timestamp(" + Precision + ")", Next);
    }
    if (Word == "INTERVAL" && IsWordIn(Next, {"YEAR", "DAY"})) {
        const bool Years = IsWord(Next, "YEAR");
        size_t Scan = ReadArgs(Next + 1);
        const std::string Leading = Args.empty() ? "2" : Args[0];
        if (IsWord(Scan, "TO") && IsWord(Scan + 1, Years ? "MONTH" : "SECOND")) {
            const size_t After = ReadArgs(Scan + 2);
            const std::string Fraction = Args.empty() ? "6" : Args[0];
            // The server keeps six fraction digits; cutting a declared seventh would lose data.
            if (!Years && IsDigits(Fraction) && Fraction.size() == 1 && Fraction > "6")
                Unsupported("INTERVAL DAY TO SECOND(" + Fraction +
                            "): this server keeps at most 6 fraction digits of an interval");
            // Every interval column is noted: its leading precision is checked on each row.
            if (Years)
                Declare("INTERVAL YEAR(" + Leading + ") TO MONTH", "5", Leading, "0", "0", "");
            else
                Declare("INTERVAL DAY(" + Leading + ") TO SECOND(" + Fraction + ")", "11", Leading,
                        Fraction, "0", "");
            // The range tells a reader which of Oracle's two kinds a value is, zero included.
            return std::make_pair(Years ? std::string("interval year to month")
                                        : "interval day to second(" + Fraction + ")",
                                  After);
        }
        return std::nullopt;
    }
    if (Word == "LONG" && IsWord(Next, "RAW"))
        return std::make_pair(Domain("long_raw"), Next + 1);
    if (Word == "LONG")
        return std::make_pair(Domain("long"), Next);
    if (Word == "RAW") {
        Next = ReadArgs(Next);
        if (!Args.empty() && IsDigits(Args[0]) && Args[0] != "2000")
            Declare("RAW", Args[0], "", "", "0", "");
        return std::make_pair(Domain("raw"), Next);
    }
    if (Word == "CLOB")
        return std::make_pair(Domain("clob"), Next);
    if (Word == "NCLOB")
        return std::make_pair(Domain("nclob"), Next);
    if (Word == "BLOB")
        return std::make_pair(Domain("blob"), Next);
    if (Word == "BFILE")
        return std::make_pair(Domain("bfile"), Next);
    return std::nullopt;
}

std::string Rewriter::FoldedName(size_t K) const {
    // Words carry their upper-case form, quoted names their exact text.
    return QuoteIdentifier(At(K).Value);
}

void Rewriter::MapColumnDefinition(size_t Begin, size_t End, const std::string& Table) {
    if (Begin >= End || !(IsWord(Begin) || At(Begin).Kind == SqlTokenKind::QuotedName))
        return;
    if (IsWord(Begin) && IsConstraintStart(At(Begin).Value))
        return;
    size_t TypeStart = Begin + 1;
    if (TypeStart >= End)
        return;
    const std::string Column = At(Begin).Value;
    std::string Declared;
    size_t Rest = TypeStart + 1;
    if (auto Mapped = MapType(TypeStart, &Declared); Mapped && Mapped->second <= End) {
        Replace(TypeStart, Mapped->first);
        for (size_t K = TypeStart + 1; K < Mapped->second; ++K)
            Remove(K);
        if (!Declared.empty())
            NoteType(Table, Column, Declared);
        Rest = Mapped->second;
    }
    for (size_t K = Rest; K < End; K = SkipGroupAhead(K) + 1) {
        if (IsWord(K, "DEFAULT")) {
            NoteDefault(Table, Column, K + 1, DefaultEnd(K + 1, End));
            break;
        }
    }
}

size_t Rewriter::DefaultEnd(size_t From, size_t End) const {
    if (From >= End)
        return From;
    // The first token is the expression's even when it is NULL.
    size_t K = SkipGroupAhead(From) + 1;
    while (K < End && !IsWordIn(K, {"NOT", "NULL", "CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK",
                                    "REFERENCES", "ENABLE", "DISABLE"}))
        K = SkipGroupAhead(K) + 1;
    return std::min(K, End);
}

std::string Rewriter::SourceText(size_t First, size_t Last) const {
    std::string Text;
    for (size_t Index = Sig_[First]; Index <= Sig_[Last]; ++Index)
        Text += Tokens_[Index].Text;
    return Text;
}

void Rewriter::NoteType(const std::string& Table, const std::string& Column,
                        const std::string& Declared) {
    Notes_.push_back(std::string(CompatSchema) + ".ora_note_type(" + Table + ", " +
                     TextLiteral(Column) + ", " + Declared + ")");
    if (Declared.starts_with("'INTERVAL"))
        NotedTables_.insert(Table);
}

void Rewriter::NoteDefault(const std::string& Table, const std::string& Column, size_t From,
                           size_t End) {
    if (From >= End)
        return;
    Notes_.push_back(std::string(CompatSchema) + ".ora_note_default(" + Table + ", " +
                     TextLiteral(Column) + ", " + TextLiteral(SourceText(From, End - 1)) + ")");
}

void Rewriter::RewriteCreateTable() {
    size_t Table = First_ + 1;
    while (Table < Count() && !IsWord(Table, "TABLE"))
        ++Table;
    size_t Open = Table + 1;
    while (Open < Count() && !IsSymbol(Open, "(") && !IsWord(Open, "AS"))
        ++Open;
    // A table made from a query: its numeric columns of no precision, listed as NUMBER, keep
    // NUMBER's range as a declared one does.
    const auto BoundNumbers = [this](const std::string& Name) {
        Notes_.push_back(std::string(CompatSchema) + ".ora_bound_numbers(" + Name + ")");
    };
    if (IsWord(Open, "AS")) {
        size_t NameEnd = Table + 2;
        while (IsSymbol(NameEnd, "."))
            NameEnd += 2;
        BoundNumbers(TableLiteral(Table + 1, std::min(NameEnd, Open)));
        return;
    }
    if (!IsSymbol(Open, "("))
        return;
    size_t Close = MatchingParen(Open);
    if (Close == None)
        return;
    const std::string Name = TableLiteral(Table + 1, Open);
    size_t ElementStart = Open + 1;
    int Level = 0;
    for (size_t K = Open + 1; K <= Close; ++K) {
        if (IsSymbol(K, "("))
            ++Level;
        else if (IsSymbol(K, ")") && K != Close)
            --Level;
        if ((K == Close || (Level == 0 && IsSymbol(K, ",")))) {
            MapColumnDefinition(ElementStart, K, Name);
            ElementStart = K + 1;
        }
    }
    size_t Tail = Close + 1;
    size_t TailEnd = Tail;
    while (TailEnd < Count() && !IsWord(TailEnd, "AS") &&
           !(IsWord(TailEnd, "ON") && IsWord(TailEnd + 1, "COMMIT")))
        ++TailEnd;
    RemovePhysicalClauses(Tail, TailEnd);
    if (IsWord(TailEnd, "AS"))
        BoundNumbers(Name);
}

void Rewriter::RewriteAlterTable() {
    for (size_t K = First_ + 2; K < Count(); ++K) {
        if (IsWord(K, "ADD") && !IsWord(K + 1, "CONSTRAINT") &&
            !IsWordIn(K + 1, {"PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})) {
            RewriteAddColumns(K);
            return;
        }
        if (IsWord(K, "MODIFY")) {
            RewriteModifyColumns(K);
            return;
        }
        if (IsWord(K, "DROP") && IsWord(K + 1, "PRIMARY") && IsWord(K + 2, "KEY") &&
            K + 3 == Count()) {
            RewriteDropPrimaryKey(K);
            return;
        }
    }
}

void Rewriter::RewriteAddColumns(size_t AddPos) {
    const std::string Table = AlteredTable(AddPos);
    for (size_t Part = First_ + 2; Part < AddPos; ++Part)
        Result_.AlteredTable += IsSymbol(Part, ".") ? std::string(".") : FoldedName(Part);
    // Before the types are mapped: their tokens are replaced.
    const auto NoteAddedDefault = [this](size_t Begin, size_t End) {
        if (Begin + 1 >= End || !(IsWord(Begin) || At(Begin).Kind == SqlTokenKind::QuotedName) ||
            (IsWord(Begin) && IsConstraintStart(At(Begin).Value)))
            return;
        int64_t Size = 0;
        for (size_t K = Begin + 1; K < End; ++K) {
            if (IsWord(K, "DEFAULT")) {
                Result_.AddedDefaults.emplace_back(At(Begin).Value, Size);
                return;
            }
            if (Size == 0 && At(K).Kind == SqlTokenKind::Number && IsSymbol(K - 1, "(")) {
                const std::string& Digits = At(K).Text;
                std::from_chars(Digits.data(), Digits.data() + Digits.size(), Size);
            }
        }
    };
    if (!IsSymbol(AddPos + 1, "(")) {
        NoteAddedDefault(AddPos + 1, Count());
        MapColumnDefinition(AddPos + 1, Count(), Table);
        return;
    }
    size_t Open = AddPos + 1;
    size_t Close = MatchingParen(Open);
    if (Close == None)
        return;
    Remove(Open);
    Remove(Close);
    size_t ElementStart = Open + 1;
    int Level = 0;
    for (size_t K = Open + 1; K <= Close; ++K) {
        if (K != Close && IsSymbol(K, "("))
            ++Level;
        else if (K != Close && IsSymbol(K, ")"))
            --Level;
        if (K == Close || (Level == 0 && IsSymbol(K, ","))) {
            NoteAddedDefault(ElementStart, K);
            MapColumnDefinition(ElementStart, K, Table);
            if (K != Close)
                Replace(K, ", ADD");
            ElementStart = K + 1;
        }
    }
}

std::string Rewriter::AlteredTable(size_t ActionPos) const {
    return TableLiteral(First_ + 2, ActionPos);
}

std::string Rewriter::TableLiteral(size_t From, size_t To) const {
    std::string Table;
    for (size_t Part = From; Part < To; ++Part)
        Table += IsSymbol(Part, ".") ? std::string(".") : FoldedName(Part);
    return TextLiteral(Table) + "::regclass";
}

void Rewriter::RewriteDropPrimaryKey(size_t DropPos) {
    // The server drops a key by its constraint's name, which the statement does not say: a block
    // looks it up and drops it, or refuses as Oracle does when the table has none.
    const std::string Literal = AlteredTable(DropPos);
    Replace(First_,
            "DO $kestrova$DECLARE k name; BEGIN SELECT conname INTO k FROM pg_constraint WHERE "
            "conrelid = " +
                Literal +
                " AND contype = 'p'; IF k IS NULL THEN RAISE EXCEPTION 'ORA-02441: Cannot drop "
                "nonexistent primary key' USING ERRCODE = '42704'; END IF; EXECUTE "
                "format('ALTER TABLE %s DROP CONSTRAINT %I', " +
                Literal + ", k); END$kestrova$");
    for (size_t Part = First_ + 1; Part < Count(); ++Part)
        Remove(Part);
}

void Rewriter::RewriteModifyColumns(size_t ModifyPos) {
    const std::string Table = AlteredTable(ModifyPos);
    size_t Begin = ModifyPos + 1;
    size_t End = Count();
    if (IsSymbol(Begin, "(")) {
        size_t Close = MatchingParen(Begin);
        if (Close == None)
            return;
        Remove(Begin);
        Remove(Close);
        ++Begin;
        End = Close;
    }
    Remove(ModifyPos);

    size_t ElementStart = Begin;
    int Level = 0;
    for (size_t K = Begin; K <= End; ++K) {
        bool AtEnd = K == End;
        if (!AtEnd && IsSymbol(K, "("))
            ++Level;
        else if (!AtEnd && IsSymbol(K, ")"))
            --Level;
        if (!AtEnd && !(Level == 0 && IsSymbol(K, ",")))
            continue;
        // One element: name [type] [DEFAULT expr] [NOT NULL | NULL].
        size_t Name = ElementStart;
        ElementStart = K + 1;
        if (Name >= K)
            continue;
        const std::string Column = FoldedName(Name);
        const std::string AlterColumn = "ALTER COLUMN " + Column + " ";
        bool FirstAction = true;
        auto ActionPrefix = [&]() {
            std::string Prefix = FirstAction ? AlterColumn : ", " + AlterColumn;
            FirstAction = false;
            return Prefix;
        };
        Remove(Name);
        size_t Scan = Name + 1;
        std::string Declared;
        if (auto Mapped = MapType(Scan, &Declared); Mapped && Mapped->second <= K) {
            // A type with a length takes the text by assignment, which refuses a value too long
            // for it; an explicit cast would cut the value short without a word.
            bool HasLength = false;
            for (const char* Text : {"oracle.varchar2(", "oracle.nvarchar2(", "varchar(", "char("})
                HasLength = HasLength || Mapped->first.rfind(Text, 0) == 0;
            Replace(Scan, ActionPrefix() + "TYPE " + Mapped->first + " USING " + Column +
                              (HasLength ? "::text" : "::text::" + Mapped->first));
            Result_.ChangesColumnType = true;
            if (auto Check = NarrowingCheck(Mapped->first, Table, At(Name).Value))
                NarrowingChecks_.push_back(std::move(*Check));
            NarrowingChecks_.push_back(std::string(CompatSchema) + ".ora_refuse_type_change(" +
                                       Table + ", " + TextLiteral(At(Name).Value) + ", " +
                                       TextLiteral(Mapped->first) + ")");
            // A new type replaces the one declared before, also where the server type stays;
            // the column may have been an interval.
            NotedTables_.insert(Table);
            NoteType(Table, At(Name).Value,
                     Declared.empty() ? "NULL, NULL, NULL, NULL, NULL, NULL" : Declared);
            for (size_t Part = Scan + 1; Part < Mapped->second; ++Part)
                Remove(Part);
            Scan = Mapped->second;
        }
        while (Scan < K) {
            if (IsWord(Scan, "DEFAULT")) {
                At(Scan).Prefix = ActionPrefix();
                Replace(Scan, "SET DEFAULT");
                const size_t Expression = Scan + 1;
                Scan = DefaultEnd(Expression, K);
                NoteDefault(Table, At(Name).Value, Expression, Scan);
                continue;
            }
            if (IsWord(Scan, "NOT") && IsWord(Scan + 1, "NULL")) {
                Replace(Scan, ActionPrefix() + "SET NOT NULL");
                Remove(Scan + 1);
                Scan += 2;
                continue;
            }
            if (IsWord(Scan, "NULL")) {
                Replace(Scan, ActionPrefix() + "DROP NOT NULL");
                ++Scan;
                continue;
            }
            Unsupported("ALTER TABLE MODIFY with " + At(Scan).Text);
        }
        if (FirstAction)
            Unsupported("ALTER TABLE MODIFY without a change");
    }
}

void Rewriter::RewriteRename() {
    // RENAME a TO b  ->  ALTER TABLE a RENAME TO b (the new name stays in the table's schema).
    size_t To = First_ + 1;
    while (To < Count() && !IsWord(To, "TO"))
        ++To;
    if (To >= Count())
        return;
    Replace(First_, "ALTER TABLE");
    Replace(To, "RENAME TO");
    if (To + 3 < Count() && IsSymbol(To + 2, ".")) {
        Remove(To + 1);
        Remove(To + 2);
    }
}

void Rewriter::RewriteDropTable() {
    for (size_t K = First_ + 2; K < Count(); ++K) {
        if (IsWord(K, "PURGE"))
            Remove(K);
        else if (IsWord(K, "CASCADE") && IsWord(K + 1, "CONSTRAINTS"))
            Remove(K + 1);
    }
}

void Rewriter::RewriteCreateIndex() {
    size_t K = First_ + 1;
    if (IsWord(K, "BITMAP"))
        Remove(K++);
    if (IsWord(K, "UNIQUE"))
        ++K;
    if (!IsWord(K, "INDEX"))
        return;
    // An index lives in its table's schema: drop a schema in front of the index name.
    if (IsSymbol(K + 2, ".")) {
        Remove(K + 1);
        Remove(K + 2);
    }
    size_t Open = K + 1;
    while (Open < Count() && !IsSymbol(Open, "("))
        ++Open;
    size_t Close = MatchingParen(Open);
    if (Close != None)
        RemovePhysicalClauses(Close + 1, Count());
}

void Rewriter::RewriteTruncate() {
    for (size_t K = First_ + 1; K + 1 < Count(); ++K) {
        if (IsWordIn(K, {"DROP", "REUSE"}) && IsWord(K + 1, "STORAGE")) {
            Remove(K);
            Remove(K + 1);
        }
    }
}

/// Storage and logging clauses that have no meaning on the server are dropped.
void Rewriter::RemovePhysicalClauses(size_t From, size_t To) {
    for (size_t K = From; K < To && K < Count(); ++K) {
        if (IsWordIn(K, {"TABLESPACE"}) && K + 1 < To) {
            Remove(K);
            Remove(++K);
        } else if (IsWordIn(K, {"PCTFREE", "PCTUSED", "INITRANS", "MAXTRANS"}) && K + 1 < To) {
            Remove(K);
            Remove(++K);
        } else if (IsWord(K, "STORAGE") && IsSymbol(K + 1, "(")) {
            size_t Close = MatchingParen(K + 1);
            if (Close == None)
                return;
            for (size_t Part = K; Part <= Close; ++Part)
                Remove(Part);
            K = Close;
        } else if (IsWordIn(K, {"LOGGING", "NOLOGGING", "NOCOMPRESS", "CACHE", "NOCACHE",
                                "NOPARALLEL", "MONITORING", "NOMONITORING", "ROWDEPENDENCIES",
                                "NOROWDEPENDENCIES", "ONLINE"})) {
            Remove(K);
        } else if (IsWordIn(K, {"COMPRESS", "PARALLEL"})) {
            Remove(K);
            if (K + 1 < To && At(K + 1).Kind == SqlTokenKind::Number)
                Remove(++K);
        } else if (IsWord(K, "SEGMENT") && IsWord(K + 1, "CREATION")) {
            Remove(K);
            Remove(K + 1);
            if (IsWordIn(K + 2, {"IMMEDIATE", "DEFERRED"}))
                Remove(K + 2);
            K += 2;
        } else if (IsWord(K, "ORGANIZATION") && IsWord(K + 1, "HEAP")) {
            Remove(K);
            Remove(++K);
        } else if (IsWord(K, "COMPUTE") && IsWord(K + 1, "STATISTICS")) {
            Remove(K);
            Remove(++K);
        }
    }
}

void Rewriter::RewriteCasts() {
    for (size_t K = 0; K < Count(); ++K) {
        if (!IsWord(K, "CAST") || !IsSymbol(K + 1, "("))
            continue;
        size_t Close = MatchingParen(K + 1);
        if (Close == None)
            continue;
        size_t As = None;
        int Level = 0;
        for (size_t Part = K + 2; Part < Close; ++Part) {
            if (IsSymbol(Part, "("))
                ++Level;
            else if (IsSymbol(Part, ")"))
                --Level;
            else if (Level == 0 && IsWord(Part, "AS"))
                As = Part;
        }
        if (As == None)
            continue;
        auto Mapped = MapType(As + 1);
        if (!Mapped || Mapped->second != Close)
            continue;
        Replace(As + 1, Mapped->first);
        for (size_t Part = As + 2; Part < Close; ++Part)
            Remove(Part);
    }
}

// --- Expressions ---------------------------------------------------------------------------------

void Rewriter::RewriteDual() {
    for (size_t K = 1; K < Count(); ++K) {
        if (!IsWord(K, "DUAL") || At(K).Final)
            continue;
        size_t Before = K - 1;
        bool Qualified = false;
        if (IsSymbol(Before, ".") && Before >= 2 && IsWord(Before - 1, "SYS")) {
            Qualified = true;
            Before -= 2;
        }
        if (!IsWordIn(Before, {"FROM", "JOIN", "USING"}))
            continue;
        if (Qualified) {
            Remove(K - 1);
            Remove(K - 2);
        }
        Replace(K, "(SELECT 'X' AS \"DUMMY\")");
        bool HasAlias =
            K + 1 < Count() && (At(K + 1).Kind == SqlTokenKind::QuotedName ||
                                (IsWord(K + 1) && !IsKeyword(K + 1) && !IsWord(K + 1, "AS")));
        if (!HasAlias)
            At(K).Suffix = " \"DUAL\"";
    }
}

/// The server wants a name for every subquery in FROM; Oracle does not.
void Rewriter::NameSubqueries() {
    // Whether the clause open at each token's level is a FROM list: the nearest FROM, SELECT,
    // WHERE... before it on its own level decides. Kept per level in one pass, never by scanning
    // back from each comma.
    std::vector<bool> InFromList(Count(), false);
    std::vector<bool> Outer;
    bool Current = false;
    for (size_t K = 0; K < Count(); ++K) {
        InFromList[K] = Current;
        if (IsSymbol(K, "(")) {
            Outer.push_back(Current);
            Current = false;
        } else if (IsSymbol(K, ")")) {
            Current = Outer.empty() ? false : Outer.back();
            if (!Outer.empty())
                Outer.pop_back();
        } else if (IsWord(K, "FROM")) {
            Current = true;
        } else if (IsWordIn(K, {"SELECT", "WHERE", "GROUP", "ORDER", "HAVING", "SET", "VALUES",
                                "ON", "BY"})) {
            Current = false;
        }
    }
    int Counter = 0;
    for (size_t K = 1; K < Count(); ++K) {
        if (!IsSymbol(K, "(") || !IsWordIn(K + 1, {"SELECT", "WITH"}))
            continue;
        // A comma in a FROM list: FROM comes before any other clause at this level.
        const bool InFrom =
            IsWordIn(K - 1, {"FROM", "JOIN"}) || (IsSymbol(K - 1, ",") && InFromList[K]);
        if (!InFrom)
            continue;
        size_t Close = MatchingParen(K);
        if (Close == None)
            continue;
        const bool HasAlias =
            Close + 1 < Count() &&
            (At(Close + 1).Kind == SqlTokenKind::QuotedName || IsWord(Close + 1, "AS") ||
             (IsWord(Close + 1) && !IsKeyword(Close + 1)));
        if (!HasAlias)
            At(Close).Suffix += " \"KESTROVA_SUBQUERY_" + std::to_string(++Counter) + "\"";
    }
}

// Oracle names a select-list column without an alias by its expression: the text in upper case
// without blanks ("AMOUNT*2", "COUNT(*)", "SYSDATE"); the server would name it "?column?" or by
// a function. A plain column keeps its own name either way.
void Rewriter::NameExpressionColumns() {
    for (size_t K = 0; K < Count(); ++K) {
        if (!IsWord(K, "SELECT"))
            continue;
        size_t Begin = K + 1;
        while (IsWordIn(Begin, {"DISTINCT", "UNIQUE", "ALL"}))
            ++Begin;
        for (size_t Part = Begin;; ++Part) {
            if (IsSymbol(Part, "(")) {
                Part = SkipGroupAhead(Part);
                continue;
            }
            const bool End = Part >= Count() || IsSymbol(Part, ")") ||
                             IsWordIn(Part, {"FROM", "INTO", "BULK", "WHERE", "HAVING", "FETCH",
                                             "UNION", "INTERSECT", "MINUS", "EXCEPT"}) ||
                             (IsWordIn(Part, {"GROUP", "ORDER", "CONNECT"}) &&
                              IsWord(Part + 1, "BY") && !IsWord(Part - 1, "WITHIN")) ||
                             (IsWord(Part, "START") && IsWord(Part + 1, "WITH")) ||
                             (IsWord(Part, "FOR") && IsWord(Part + 1, "UPDATE"));
            if (End || IsSymbol(Part, ",")) {
                if (Part > Begin)
                    NameExpressionColumn(Begin, Part);
                Begin = Part + 1;
            }
            if (End)
                break;
        }
    }
}

void Rewriter::NameExpressionColumn(size_t Begin, size_t End) {
    static const std::set<std::string> Rewritten = {"SYSTIMESTAMP",
                                                    "CURRENT_DATE",
                                                    "LOCALTIMESTAMP",
                                                    "NEXTVAL",
                                                    "CURRVAL",
                                                    "BINARY_DOUBLE_NAN",
                                                    "BINARY_FLOAT_NAN",
                                                    "BINARY_DOUBLE_INFINITY",
                                                    "BINARY_FLOAT_INFINITY",
                                                    "SESSIONTIMEZONE",
                                                    "DBTIMEZONE"};
    const size_t Last = End - 1;
    if (IsSymbol(Last, "*"))
        return;
    // An alias: a name after AS or after a value.
    if (Last > Begin &&
        (At(Last).Kind == SqlTokenKind::QuotedName || (IsWord(Last) && !IsKeyword(Last)))) {
        const Token& Before = At(Last - 1);
        if (IsWord(Last - 1, "AS"))
            return;
        const bool AfterValue =
            (Before.Kind == SqlTokenKind::Word &&
             !IsWordIn(Last - 1,
                       {"PRIOR", "NOT", "CONNECT_BY_ROOT", "DISTINCT", "UNIQUE", "ALL"})) ||
            Before.Kind == SqlTokenKind::QuotedName || Before.Kind == SqlTokenKind::Number ||
            Before.Kind == SqlTokenKind::String || IsSymbol(Last - 1, ")");
        if (AfterValue)
            return;
    }
    // A column, maybe qualified: name or name.name...
    bool Plain = true;
    for (size_t Part = Begin; Part < End && Plain; ++Part) {
        const bool Name = (IsWord(Part) && !IsKeyword(Part) && !Rewritten.count(At(Part).Value)) ||
                          At(Part).Kind == SqlTokenKind::QuotedName;
        Plain = (Part - Begin) % 2 == 0 ? Name : IsSymbol(Part, ".");
    }
    if (Plain && (End - Begin) % 2 == 1)
        return;
    std::string Name;
    if (IsWordIn(Last, {"NEXTVAL", "CURRVAL"}) && IsSymbol(Last - 1, "."))
        Begin = Last;
    for (size_t Part = Begin; Part < End; ++Part) {
        const Token& Item = At(Part);
        if (Item.Kind == SqlTokenKind::QuotedName) {
            Name += Item.Text;
        } else {
            for (char Ch : Item.Text)
                Name += static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
        }
    }
    // The server keeps 63 bytes of a name; cut at a character's start.
    if (Name.size() > 63) {
        size_t Cut = 63;
        while (Cut > 0 && (static_cast<unsigned char>(Name[Cut]) & 0xC0) == 0x80)
            --Cut;
        Name.resize(Cut);
    }
    std::string Quoted = "\"";
    for (char Ch : Name) {
        if (Ch == '"')
            Quoted += '"';
        Quoted += Ch;
    }
    At(Last).Suffix += " AS " + Quoted + "\"";
}

void Rewriter::RewritePseudoColumns() {
    for (size_t K = 0; K < Count(); ++K) {
        if (!IsWord(K) || At(K).Final)
            continue;
        const std::string& Word = At(K).Value;
        if (Word == "MINUS") {
            Replace(K, "EXCEPT");
            continue;
        }
        if (IsSymbol(K + 1, "(") || IsSymbol(K + 1, ".") || (K > 0 && IsSymbol(K - 1, ".")))
            continue;
        if (Word == "SYSDATE" || Word == "CURRENT_DATE")
            Replace(K, StatementDate);
        else if (Word == "SYSTIMESTAMP")
            Replace(K, "statement_timestamp()");
        else if (Word == "BINARY_DOUBLE_NAN" || Word == "BINARY_FLOAT_NAN")
            Replace(K, "'NaN'::float8");
        else if (Word == "BINARY_DOUBLE_INFINITY" || Word == "BINARY_FLOAT_INFINITY")
            Replace(K, "'Infinity'::float8");
    }
}

size_t Rewriter::OperandStart(size_t Last) const {
    if (Last >= Count() || At(Last).Removed)
        return None;
    size_t Start = Last;
    if (IsSymbol(Last, ")")) {
        Start = SkipGroupBack(Last);
        if (Start == Last)
            return None;
        if (Start == 0 || !((IsWord(Start - 1) && !IsKeyword(Start - 1)) ||
                            At(Start - 1).Kind == SqlTokenKind::QuotedName))
            return Start;
        --Start;
    } else if (At(Last).Kind == SqlTokenKind::String) {
        return Last > 0 && IsWordIn(Last - 1, {"TIMESTAMP", "DATE"}) ? Last - 1 : Last;
    } else if (At(Last).Kind == SqlTokenKind::Bind) {
        return Last;
    } else if (!(IsWord(Last) && !IsKeyword(Last)) && At(Last).Kind != SqlTokenKind::QuotedName) {
        return None;
    }
    // A qualified name: schema.table.column or schema.function.
    while (Start >= 2 && IsSymbol(Start - 1, ".") &&
           (IsWord(Start - 2) || At(Start - 2).Kind == SqlTokenKind::QuotedName))
        Start -= 2;
    return Start;
}

size_t Rewriter::OperandEnd(size_t First) const {
    if (First >= Count() || At(First).Removed)
        return None;
    if (At(First).Kind == SqlTokenKind::String || At(First).Kind == SqlTokenKind::Bind)
        return First;
    if (IsSymbol(First, "(")) {
        const size_t Close = SkipGroupAhead(First);
        return Close == First ? None : Close;
    }
    if (!IsWord(First) && At(First).Kind != SqlTokenKind::QuotedName)
        return None;
    size_t End = First;
    while (IsSymbol(End + 1, ".") &&
           (IsWord(End + 2) || At(End + 2).Kind == SqlTokenKind::QuotedName))
        End += 2;
    if (IsSymbol(End + 1, "(")) {
        const size_t Close = SkipGroupAhead(End + 1);
        return Close == End + 1 ? None : Close;
    }
    return End;
}

// value AT TIME ZONE zone and value AT LOCAL: the server's own operator reads an offset's sign the
// other way round ('+05:00' is five hours west of UTC there) and gives a value without a zone, so
// the operator becomes the compat's call, which keeps the zone as Oracle does.
void Rewriter::RewriteTimeZones() {
    for (size_t K = 1; K < Count(); ++K) {
        if (!IsWord(K, "AT") || At(K).Final)
            continue;
        const bool Local = IsWord(K + 1, "LOCAL");
        if (!Local && !(IsWord(K + 1, "TIME") && IsWord(K + 2, "ZONE")))
            continue;
        const size_t Start = OperandStart(K - 1);
        const size_t ZoneAt = Local ? K + 1 : K + 3;
        const size_t End = Local ? ZoneAt : OperandEnd(ZoneAt);
        if (Start == None || End == None)
            continue;
        At(Start).Prefix += "\"SYS\".ora_at_time_zone(";
        Replace(K, ",");
        if (Local) {
            Replace(ZoneAt, "pg_catalog.current_setting('TimeZone')");
        } else {
            Remove(K + 1);
            Remove(K + 2);
            if (ZoneAt == End && IsWordIn(ZoneAt, {"SESSIONTIMEZONE", "DBTIMEZONE"}))
                Replace(ZoneAt, IsWord(ZoneAt, "DBTIMEZONE")
                                    ? "'+00:00'"
                                    : "pg_catalog.current_setting('TimeZone')");
        }
        At(End).Suffix.insert(0, ")");
    }
}

static bool IsLiteralSpace(char C) {
    return C == ' ' || (C >= '\t' && C <= '\r');
}

static bool IsLiteralDigit(char C) {
    return C >= '0' && C <= '9';
}

// The digits from At on, at most Most of them: how many there are.
static size_t LiteralDigits(const std::string& Text, size_t At, size_t Most) {
    size_t K = At;
    while (K < Text.size() && K - At < Most && IsLiteralDigit(Text[K]))
        ++K;
    return K - At;
}

// A TIMESTAMP literal's text that goes on after its date and time with a zone ("+05:30", "UTC",
// "US/Pacific PDT"), as the text and format to_timestamp_tz reads it with; nullopt without a zone.
static std::optional<std::pair<std::string, std::string>>
ZonedTimestampLiteral(const std::string& Value) {
    const size_t Size = Value.size();
    size_t K = 0;
    while (K < Size && IsLiteralSpace(Value[K]))
        ++K;
    // The date: [-]y{1,4}-m{1,2}-d{1,2}.
    const size_t DateStart = K;
    if (K < Size && Value[K] == '-')
        ++K;
    size_t Digits = LiteralDigits(Value, K, 5);
    if (Digits == 0 || Digits > 4 || K + Digits >= Size || Value[K + Digits] != '-')
        return std::nullopt;
    K += Digits + 1;
    Digits = LiteralDigits(Value, K, 3);
    if (Digits == 0 || Digits > 2 || K + Digits >= Size || Value[K + Digits] != '-')
        return std::nullopt;
    K += Digits + 1;
    Digits = LiteralDigits(Value, K, 2);
    if (Digits == 0)
        return std::nullopt;
    K += Digits;
    std::string Text = Value.substr(DateStart, K - DateStart);
    std::string Format = "YYYY-MM-DD";
    // The time, when blanks and hh:mi follow: hh:mi[:ss[.fraction]].
    size_t Time = K;
    while (Time < Size && IsLiteralSpace(Value[Time]))
        ++Time;
    const size_t Hour = LiteralDigits(Value, Time, 3);
    if (Time > K && Hour >= 1 && Hour <= 2 && Time + Hour < Size && Value[Time + Hour] == ':') {
        const size_t MinuteAt = Time + Hour + 1;
        const size_t Minute = LiteralDigits(Value, MinuteAt, 2);
        if (Minute > 0) {
            K = MinuteAt + Minute;
            Format += " HH24:MI";
            const size_t Second =
                K + 1 < Size && Value[K] == ':' ? LiteralDigits(Value, K + 1, 2) : 0;
            if (Second > 0) {
                K += 1 + Second;
                if (K < Size && Value[K] == '.') {
                    size_t End = K + 1;
                    while (End < Size && IsLiteralDigit(Value[End]))
                        ++End;
                    Format += End - K > 1 ? ":SS.FF" : ":SS.";
                    K = End;
                } else {
                    Format += ":SS";
                }
            }
            Text += " " + Value.substr(Time, K - Time);
        }
    }
    // The zone: the rest after blanks, on one line.
    while (K < Size && IsLiteralSpace(Value[K]))
        ++K;
    if (K == Size)
        return std::nullopt;
    const std::string Zone = Value.substr(K);
    if (Zone.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    Text += " " + Zone;
    // +hh:mm, or one or two words (a region and its abbreviation), blanks after them aside.
    size_t End = Zone.size();
    while (End > 0 && IsLiteralSpace(Zone[End - 1]))
        --End;
    const std::string_view Word(Zone.data(), End);
    const size_t OffsetHour = LiteralDigits(Zone, 1, 3);
    const size_t OffsetMinute = LiteralDigits(Zone, 2 + OffsetHour, 3);
    size_t Words = 0;
    for (size_t At = 0; At < Word.size(); ++At)
        if (!IsLiteralSpace(Word[At]) && (At == 0 || IsLiteralSpace(Word[At - 1])))
            ++Words;
    if ((Zone[0] == '+' || Zone[0] == '-') && OffsetHour >= 1 && OffsetHour <= 2 &&
        Word.size() > 1 + OffsetHour && Word[1 + OffsetHour] == ':' && OffsetMinute >= 1 &&
        OffsetMinute <= 2 && Word.size() == 2 + OffsetHour + OffsetMinute)
        Format += " TZH:TZM";
    else if (Words == 1)
        Format += " TZR";
    else if (Words == 2)
        Format += " TZR TZD";
    else
        throw MakeOracleError("ORA-01882", "timezone region not found",
                              "the TIMESTAMP literal '" + Value + "' names no zone Oracle reads");
    return std::make_pair(Text, Format);
}

void Rewriter::RewriteLiterals() {
    for (size_t K = 0; K < Count(); ++K) {
        Token& Item = At(K);
        if (Item.Kind == SqlTokenKind::Number && !Item.Removed && !Item.Text.empty() &&
            std::strchr("dDfF", Item.Text.back())) {
            // Oracle's binary floating-point literals: 1.5d is a BINARY_DOUBLE, 2f a BINARY_FLOAT.
            const bool Double = Item.Text.back() == 'd' || Item.Text.back() == 'D';
            Replace(K,
                    Item.Text.substr(0, Item.Text.size() - 1) + (Double ? "::float8" : "::float4"));
            continue;
        }
        if (Item.Kind != SqlTokenKind::String || Item.Removed)
            continue;
        if (K > 0 && IsWord(K - 1, "INTERVAL") && !At(K - 1).Removed && RewriteInterval(K))
            continue;
        // A TIMESTAMP literal that names a zone is one WITH TIME ZONE, read as to_timestamp_tz
        // reads it: the value keeps its written time and zone, so that a column without a zone
        // keeps the written time as Oracle does, and one with a zone keeps the instant.
        if (K > 0 && IsWord(K - 1, "TIMESTAMP") && !At(K - 1).Removed) {
            if (auto Zoned = ZonedTimestampLiteral(Item.Value)) {
                Remove(K - 1);
                Replace(K, "\"SYS\".to_timestamp_tz(" + StringLiteral(Zoned->first) + ", " +
                               StringLiteral(Zoned->second) + ")");
                continue;
            }
        }
        bool Concatenated = (K > 0 && IsSymbol(K - 1, "||")) || IsSymbol(K + 1, "||");
        // Oracle stores and compares the empty string as NULL.
        if (Item.Value.empty() && !Concatenated)
            Replace(K, "NULL");
        else
            Replace(K, StringLiteral(Item.Value));
    }
}

// INTERVAL 'text' lead[(p)] [TO trail[(f)]] (SECOND(p, f) as the leading field): the server
// reads a sign as the first field's alone and knows no leading precision, so the literal becomes
// the compat's call, which reads it as Oracle does. A literal without its fields is the server's
// own and stays.
bool Rewriter::RewriteInterval(size_t K) {
    static const std::set<std::string> Fields = {"YEAR", "MONTH",  "DAY",
                                                 "HOUR", "MINUTE", "SECOND"};
    size_t Next = K + 1;
    if (!IsWord(Next) || !Fields.count(At(Next).Value))
        return false;
    // A field's precisions in parentheses: digits, at most two of them.
    auto Precisions = [&](size_t From, std::vector<std::string>& Numbers) {
        Numbers.clear();
        if (!IsSymbol(From, "("))
            return From;
        const size_t Close = MatchingParen(From);
        if (Close == None)
            throw MakeOracleError("ORA-00907", "missing right parenthesis");
        for (size_t Part = From + 1; Part < Close; ++Part) {
            if ((Part - From) % 2 == 1 && At(Part).Kind == SqlTokenKind::Number &&
                IsDigits(At(Part).Text) && At(Part).Text.size() <= 9)
                Numbers.push_back(At(Part).Text);
            else if ((Part - From) % 2 == 0 && IsSymbol(Part, ","))
                continue;
            else
                throw MakeOracleError("ORA-00907", "missing right parenthesis");
        }
        if (Numbers.empty() || Numbers.size() > 2 || (Close - From) % 2 != 0)
            throw MakeOracleError("ORA-00907", "missing right parenthesis");
        return Close + 1;
    };
    const std::string Lead = At(Next).Value;
    std::vector<std::string> Numbers;
    size_t End = Precisions(Next + 1, Numbers);
    if (Numbers.size() > (Lead == "SECOND" ? 2u : 1u))
        throw MakeOracleError("ORA-00907", "missing right parenthesis");
    std::string LeadPrecision = Numbers.empty() ? "2" : Numbers[0];
    std::string Fraction = Numbers.size() > 1 ? Numbers[1] : "6";
    std::string Trail = "NULL";
    if (IsWord(End, "TO") && IsWord(End + 1) && Fields.count(At(End + 1).Value)) {
        Trail = "'" + At(End + 1).Value + "'";
        const bool Seconds = At(End + 1).Value == "SECOND";
        End = Precisions(End + 2, Numbers);
        if (!Numbers.empty() && (!Seconds || Numbers.size() > 1))
            throw MakeOracleError("ORA-00907", "missing right parenthesis");
        if (!Numbers.empty())
            Fraction = Numbers[0];
    }
    Replace(K - 1, "\"SYS\".ora_interval(");
    Replace(K, StringLiteral(At(K).Value));
    Replace(Next, ", '" + Lead + "', " + LeadPrecision + ", " + Trail + ", " + Fraction + ")");
    for (size_t Part = Next + 1; Part < End; ++Part)
        Remove(Part);
    return true;
}

void Rewriter::RewriteConcatenation() {
    // Oracle's || takes a NULL as empty text and a number in its shortest form; the server's
    // gives NULL and the column's scale. The stand-in's own forms are named so that only they
    // are candidates.
    for (size_t K = 0; K < Count(); ++K)
        if (IsSymbol(K, "||") && !At(K).Removed)
            Replace(K, "OPERATOR(\"SYS\".||)");
    // CONCAT(a, b) likewise; the server's own takes any number of arguments, gives '' for two
    // NULLs and writes a number with its column's scale. Each argument is made text on its own,
    // so any two types are taken, as Oracle takes them.
    for (size_t K = 0; K + 1 < Count(); ++K) {
        if (!IsWord(K, "CONCAT") || !IsSymbol(K + 1, "(") || (K > 0 && IsSymbol(K - 1, ".")))
            continue;
        const size_t Close = MatchingParen(K + 1);
        if (Close == None)
            continue;
        size_t Comma = None;
        bool Two = true;
        for (size_t Part = K + 2; Part < Close && Two; Part = SkipGroupAhead(Part) + 1) {
            if (!IsSymbol(Part, ","))
                continue;
            Two = Comma == None;
            Comma = Part;
        }
        // The server's own takes any count; Oracle's exactly two.
        if (!Two || Comma == None || Comma == K + 2 || Comma + 1 == Close)
            throw MakeOracleError("ORA-00909", "invalid number of arguments");
        Replace(K, "\"SYS\".ora_concat");
        Replace(K + 1, "(\"SYS\".ora_concat_arg(");
        Replace(Comma, "), \"SYS\".ora_concat_arg(");
        Replace(Close, "))");
    }
}

void Rewriter::RewriteGreatestLeast() {
    // Oracle's GREATEST and LEAST give NULL when any argument is NULL; the server's skip it. The
    // arguments go into one array, so each is evaluated once and typed as the server types them.
    for (size_t K = 0; K + 1 < Count(); ++K) {
        if (!IsWordIn(K, {"GREATEST", "LEAST"}) || !IsSymbol(K + 1, "(") ||
            (K > 0 && IsSymbol(K - 1, ".")))
            continue;
        const size_t Close = MatchingParen(K + 1);
        if (Close == None || Close == K + 2)
            continue;
        Replace(K, IsWord(K, "GREATEST") ? "\"SYS\".ora_greatest" : "\"SYS\".ora_least");
        Replace(K + 1, "(VARIADIC ARRAY[");
        Replace(Close, "])");
        // Oracle converts each later argument to the first one's type (a zoned value beside a
        // DATE becomes its written time, a DATE beside a zoned value one in the session's zone);
        // the server would look for one type all of them take. The first argument's type is
        // given without evaluating it again. A first argument of no type of its own (a text
        // literal, a bind, NULL) leaves the server's choice.
        size_t FirstEnd = K + 2;
        while (FirstEnd < Close && !IsSymbol(FirstEnd, ","))
            FirstEnd = SkipGroupAhead(FirstEnd) + 1;
        if (FirstEnd >= Close)
            continue;
        // A text literal is a text, as in Oracle: a number beside it is compared as its text.
        const bool Untyped =
            FirstEnd == K + 3 && (At(K + 2).Kind == SqlTokenKind::Bind || IsWord(K + 2, "NULL"));
        if (Untyped)
            continue;
        for (size_t Begin = FirstEnd + 1; Begin < Close;) {
            size_t End = Begin;
            while (End < Close && !IsSymbol(End, ","))
                End = SkipGroupAhead(End) + 1;
            if (End > Begin) {
                At(Begin).Prefix.insert(0, "\"SYS\".ora_like(");
                At(End - 1).TypeOf.emplace_back(Sig_[K + 2], Sig_[FirstEnd]);
            }
            Begin = End + 1;
        }
    }
}

void Rewriter::RewriteExtractZone() {
    // EXTRACT of a zone field: the server's takes the session's zone, Oracle's the value's own.
    for (size_t K = 0; K + 4 < Count(); ++K) {
        if (!IsWord(K, "EXTRACT") || !IsSymbol(K + 1, "(") || !IsWord(K + 3, "FROM") ||
            (K > 0 && IsSymbol(K - 1, ".")) || At(K).Final)
            continue;
        const bool Number = IsWordIn(K + 2, {"TIMEZONE_HOUR", "TIMEZONE_MINUTE"});
        if (!Number && !IsWordIn(K + 2, {"TIMEZONE_REGION", "TIMEZONE_ABBR"}))
            continue;
        const size_t Close = MatchingParen(K + 1);
        if (Close == None)
            continue;
        Replace(K, "\"SYS\".ora_extract_zone");
        Replace(K + 2, "'" + At(K + 2).Value + "'");
        Replace(K + 3, ",");
        if (Number)
            At(Close).Suffix.insert(0, "::numeric");
    }
}

void Rewriter::RewriteBinds() {
    std::unordered_map<std::string, size_t> Numbers;
    for (size_t K = 0; K < Count(); ++K) {
        Token& Item = At(K);
        if (Item.Kind != SqlTokenKind::Bind || Item.Removed)
            continue;
        auto Found = Numbers.find(Item.Value);
        size_t Number;
        if (Found == Numbers.end()) {
            Result_.ParamNames.push_back(Item.Text.substr(1));
            Number = Result_.ParamNames.size();
            Numbers.emplace(Item.Value, Number);
        } else {
            Number = Found->second;
        }
        Replace(K, "$" + std::to_string(Number));
    }
}

void Rewriter::RewriteRownum() {
    ComputeDepths();
    std::set<size_t> LimitedBlocks;
    for (size_t K = 0; K < Count(); ++K) {
        if (!IsWord(K, "ROWNUM"))
            continue;
        const int Level = Depth_[K];
        // The condition: ROWNUM op value, or value op ROWNUM.
        size_t PredStart = K;
        size_t PredEnd = K;
        std::string Op;
        size_t ValuePos = None;
        if (K + 2 < Count() &&
            (IsSymbol(K + 1, "<=") || IsSymbol(K + 1, "<") || IsSymbol(K + 1, "=")) &&
            IsValue(K + 2)) {
            Op = At(K + 1).Text;
            ValuePos = K + 2;
            PredEnd = K + 2;
        } else if (K >= 2 &&
                   (IsSymbol(K - 1, ">=") || IsSymbol(K - 1, ">") || IsSymbol(K - 1, "=")) &&
                   IsValue(K - 2)) {
            Op = At(K - 1).Text == ">=" ? "<=" : At(K - 1).Text == ">" ? "<" : "=";
            ValuePos = K - 2;
            PredStart = K - 2;
        } else {
            Unsupported("ROWNUM other than in a condition ROWNUM <= n");
        }
        if (Result_.Kind != OracleStatementKind::Query)
            Unsupported("ROWNUM in " + Result_.Verb);

        // The condition must be a top-level AND term of the block's WHERE clause.
        size_t Where = None;
        for (size_t Back = PredStart; Back-- > 0;) {
            if (Depth_[Back] < Level)
                break;
            if (Depth_[Back] > Level)
                continue;
            Back = SkipGroupBack(Back);
            if (IsWord(Back, "OR"))
                Unsupported("ROWNUM in an OR condition");
            if (IsWord(Back, "WHERE")) {
                Where = Back;
                break;
            }
            if (IsWordIn(Back, {"SELECT", "FROM"}) ||
                (IsWord(Back) && IsSetOperator(At(Back).Value)))
                break;
        }
        if (Where == None)
            Unsupported("ROWNUM outside a WHERE clause");
        size_t BlockEnd = Count();
        bool EndsAtSetOperator = false;
        for (size_t Ahead = PredEnd + 1; Ahead < Count(); ++Ahead) {
            if (Depth_[Ahead] < Level || (IsSymbol(Ahead, ")") && Depth_[Ahead] == Level - 1)) {
                BlockEnd = Ahead;
                break;
            }
            if (Depth_[Ahead] > Level)
                continue;
            Ahead = SkipGroupAhead(Ahead);
            if (IsWord(Ahead, "OR"))
                Unsupported("ROWNUM in an OR condition");
            if (IsWord(Ahead) && IsSetOperator(At(Ahead).Value)) {
                BlockEnd = Ahead;
                EndsAtSetOperator = true;
                break;
            }
            if (IsWord(Ahead, "FOR") && IsWord(Ahead + 1, "UPDATE")) {
                BlockEnd = Ahead;
                break;
            }
            if (IsWord(Ahead, "FETCH") || IsWord(Ahead, "ROWNUM"))
                Unsupported("ROWNUM together with another row limit");
        }
        size_t BlockStart = None;
        for (size_t Back = Where; Back-- > 0;) {
            if (Depth_[Back] < Level)
                break;
            Back = SkipGroupBack(Back);
            if (Depth_[Back] == Level && IsWord(Back, "SELECT"))
                BlockStart = Back;
            if (Depth_[Back] == Level && IsWord(Back) && IsSetOperator(At(Back).Value))
                break;
        }
        if (BlockStart == None)
            Unsupported("ROWNUM outside a SELECT");
        if (!LimitedBlocks.insert(BlockStart).second)
            Unsupported("two ROWNUM conditions in one query");
        bool AfterSetOperator = false;
        for (size_t Back = BlockStart; Back-- > 0;) {
            if (Depth_[Back] < Level)
                break;
            Back = SkipGroupBack(Back);
            if (Depth_[Back] == Level && IsWord(Back) && IsSetOperator(At(Back).Value)) {
                AfterSetOperator = true;
                break;
            }
        }

        // The row limit.
        const Token& Value = At(ValuePos);
        std::string Limit;
        if (Value.Kind == SqlTokenKind::Number) {
            if (!IsDigits(Value.Text))
                Unsupported("ROWNUM compared with a non-integer");
            long long Number = std::stoll(Value.Text);
            if (Op == "<")
                Number = std::max(0LL, Number - 1);
            else if (Op == "=")
                Number = Number == 1 ? 1 : 0;
            Limit = std::to_string(Number);
        } else {
            const std::string& Bind = Value.Out;
            if (Op == "<=")
                Limit = Bind;
            else if (Op == "<")
                Limit = "GREATEST(" + Bind + "::bigint - 1, 0)";
            else
                Limit = "CASE WHEN " + Bind + "::bigint = 1 THEN 1 ELSE 0 END";
        }

        // Remove the condition and its AND (or the WHERE when it was the only condition).
        for (size_t Part = PredStart; Part <= PredEnd; ++Part)
            Remove(Part);
        if (IsWord(PredStart - 1, "AND")) {
            Remove(PredStart - 1);
        } else if (PredEnd + 1 < BlockEnd && IsWord(PredEnd + 1, "AND")) {
            Remove(PredEnd + 1);
        } else {
            Remove(Where);
        }

        size_t Last = BlockEnd;
        while (Last-- > 0 && At(Last).Removed) {
        }
        if (EndsAtSetOperator || AfterSetOperator) {
            At(BlockStart).Prefix += "(";
            At(Last).Suffix += " LIMIT " + Limit + ")";
        } else {
            At(Last).Suffix += " LIMIT " + Limit;
        }
        K = PredEnd;
    }
}

// --- Identifiers ---------------------------------------------------------------------------------

bool Rewriter::IsKeyword(size_t K) const {
    const std::string& Word = At(K).Value;
    if (AlwaysKeywords().count(Word))
        return true;
    auto Prev = [&](std::initializer_list<const char*> Words) {
        return K > 0 && IsWordIn(K - 1, Words);
    };
    auto Next = [&](std::initializer_list<const char*> Words) { return IsWordIn(K + 1, Words); };
    const bool NextIsString = K + 1 < Count() && At(K + 1).Kind == SqlTokenKind::String;

    if (Word == "INNER" || Word == "CROSS" || Word == "NATURAL" || Word == "LEFT" ||
        Word == "RIGHT" || Word == "FULL")
        return Next({"JOIN", "OUTER", "INNER", "LEFT", "RIGHT", "FULL"});
    if (Word == "OUTER")
        return Next({"JOIN"});
    if (Word == "KEY")
        return Prev({"PRIMARY", "FOREIGN"});
    if (Word == "MATCHED")
        return Prev({"WHEN", "NOT"});
    if (Word == "NULLS")
        return Next({"FIRST", "LAST"});
    if (Word == "FIRST" || Word == "LAST")
        return Prev({"NULLS", "FETCH"});
    if (Word == "FETCH")
        return Next({"FIRST", "NEXT"});
    if (Word == "NEXT")
        return Prev({"FETCH"});
    if (Word == "ONLY")
        return Prev({"ROW", "ROWS", "READ"});
    if (Word == "OFFSET" || Word == "LIMIT")
        return IsValue(K + 1);
    if (Word == "PARTITION")
        return Next({"BY"});
    if (Word == "RANGE")
        return Next({"BETWEEN", "UNBOUNDED"});
    if (Word == "UNBOUNDED")
        return Next({"PRECEDING", "FOLLOWING"});
    if (Word == "PRECEDING" || Word == "FOLLOWING")
        return Prev({"UNBOUNDED", "ROW"}) || (K > 0 && IsValue(K - 1));
    if (Word == "WITHIN")
        return Next({"GROUP"});
    if (Word == "TIME")
        return Prev({"WITH", "LOCAL", "AT"}) || Next({"ZONE"});
    if (Word == "ZONE")
        return Prev({"TIME"});
    if (Word == "LOCAL")
        return (Prev({"WITH"}) && Next({"TIME"})) || Prev({"AT"});
    if (Word == "AT")
        return Next({"TIME", "LOCAL"});
    if (Word == "TIMESTAMP")
        return NextIsString;
    if (Word == "YEAR" || Word == "MONTH" || Word == "DAY" || Word == "HOUR" || Word == "MINUTE" ||
        Word == "SECOND") {
        if (Prev({"TO"}))
            return true;
        if (K >= 2 && At(K - 1).Kind == SqlTokenKind::String && IsWord(K - 2, "INTERVAL"))
            return true;
        if (K >= 2 && IsSymbol(K - 1, "(") && IsWord(K - 2, "EXTRACT"))
            return true;
        return Next({"TO"});
    }
    if (Word == "REPLACE")
        return Prev({"OR"});
    if (Word == "GLOBAL")
        return Next({"TEMPORARY"});
    if (Word == "TEMPORARY")
        return Prev({"GLOBAL", "CREATE"});
    if (Word == "PRESERVE")
        return Prev({"COMMIT"});
    if (Word == "ESCAPE" || Word == "LEADING" || Word == "TRAILING" || Word == "BOTH")
        return NextIsString || Next({"FROM"});
    if (Word == "IF")
        return Next({"EXISTS", "NOT"});
    if (Word == "SEQUENCE")
        return Prev({"CREATE", "DROP", "ALTER"});
    if (Word == "WORK")
        return Prev({"COMMIT", "ROLLBACK"});
    if (Word == "SAVEPOINT")
        return K == First_ || Prev({"TO"});
    if (Word == "COMMIT")
        return K == First_ || Prev({"ON"});
    if (Word == "ROLLBACK" || Word == "TRUNCATE" || Word == "MERGE" || Word == "ANALYZE")
        return K == First_;
    if (Word == "TRANSACTION")
        return Prev({"SET"});
    if (Word == "ISOLATION")
        return Next({"LEVEL"});
    if (Word == "READ")
        return Next({"COMMITTED", "ONLY", "WRITE"});
    if (Word == "COMMITTED" || Word == "WRITE")
        return Prev({"READ"});
    if (Word == "SERIALIZABLE")
        return Prev({"LEVEL"});
    if (Word == "SKIP")
        return Next({"LOCKED"});
    if (Word == "LOCKED")
        return Prev({"SKIP"});
    if (Word == "INITIALLY")
        return Next({"DEFERRED", "IMMEDIATE"});
    // SET CONSTRAINTS name, ... DEFERRED as well
    if (Word == "DEFERRED")
        return Prev({"INITIALLY", "ALL"}) ||
               (K >= 3 && IsWord(0, "SET") && IsWord(1, "CONSTRAINTS"));
    // SET CONSTRAINTS ALL IMMEDIATE | DEFERRED
    if (Word == "CONSTRAINTS")
        return Prev({"CASCADE", "SET"});
    return false;
}

bool Rewriter::IsIdentifierBeforeParen(size_t ChainStart) const {
    if (ChainStart == 0)
        return false;
    size_t Before = ChainStart - 1;
    if (IsWordIn(Before, {"INTO", "TABLE", "REFERENCES", "VIEW", "WITH"}))
        return true;
    if (IsWord(Before, "ON") && Result_.Verb == "CREATE")
        return true;
    // A further named subquery of a WITH clause: ", name (columns) AS (".
    if (IsSymbol(Before, ",") && Result_.Verb == "WITH") {
        size_t Open = ChainStart + 1;
        while (Open < Count() && !IsSymbol(Open, "("))
            ++Open;
        size_t Close = MatchingParen(Open);
        return Close != None && IsWord(Close + 1, "AS") && IsSymbol(Close + 2, "(");
    }
    return false;
}

void Rewriter::FoldIdentifiers() {
    for (size_t K = 0; K < Count(); ++K) {
        if (At(K).Removed || At(K).Final ||
            (At(K).Kind != SqlTokenKind::Word && At(K).Kind != SqlTokenKind::QuotedName))
            continue;
        // A dotted chain a.b.c is folded as a whole.
        size_t ChainEnd = K;
        while (IsSymbol(ChainEnd + 1, ".") && ChainEnd + 2 < Count() &&
               (IsWord(ChainEnd + 2) || At(ChainEnd + 2).Kind == SqlTokenKind::QuotedName ||
                IsSymbol(ChainEnd + 2, "*")))
            ChainEnd += 2;
        // A type after the server's own cast operator keeps its name.
        if (K > 0 && IsSymbol(K - 1, "::")) {
            K = ChainEnd;
            continue;
        }
        const bool Call = IsSymbol(ChainEnd + 1, "(") && !IsIdentifierBeforeParen(K);
        if (Call || (ChainEnd == K && IsWord(K) && IsKeyword(K))) {
            K = ChainEnd;
            continue;
        }
        for (size_t Part = K; Part <= ChainEnd; Part += 2) {
            if (IsWord(Part) && !At(Part).Final)
                Replace(Part, QuoteIdentifier(At(Part).Value));
        }
        K = ChainEnd;
    }
}

std::string Rewriter::Output() const {
    return OutputRange(0, Tokens_.size());
}

std::string Rewriter::OutputRange(size_t From, size_t To) const {
    // Blanks are written lazily: the blanks around removed tokens collapse into one, and none is
    // left in front of a closing parenthesis or comma that followed a removed token.
    std::string Text;
    std::string PendingBlank;
    bool SawRemoved = false;
    for (size_t Index = From; Index < To; ++Index) {
        const Token& Item = Tokens_[Index];
        if (Item.Kind == SqlTokenKind::Space && !Item.Removed && Item.Prefix.empty() &&
            Item.Suffix.empty()) {
            if (PendingBlank.empty() || !SawRemoved)
                PendingBlank = Item.Out;
            continue;
        }
        if (Item.Removed && Item.Prefix.empty() && Item.Suffix.empty()) {
            SawRemoved = true;
            continue;
        }
        const bool Closing = Item.Kind == SqlTokenKind::Symbol && !Item.Removed &&
                             Item.Prefix.empty() &&
                             (Item.Out == ")" || Item.Out == "," || Item.Out == ";");
        if (!PendingBlank.empty() && !(SawRemoved && Closing) && !Text.empty())
            Text += PendingBlank;
        PendingBlank.clear();
        SawRemoved = false;
        Text += Item.Prefix;
        if (!Item.Removed)
            Text += Item.Out;
        Text += Item.Suffix;
        for (const auto& [First, Last] : Item.TypeOf)
            Text += ", CASE WHEN false THEN " + OutputRange(First, Last) + " END)";
    }
    return Text;
}

} // namespace

OracleStatement RewriteOracleSql(std::string_view Sql) {
    Rewriter Work(Sql);
    return Work.Run();
}

std::vector<std::string> FindBindNames(std::string_view Sql) {
    std::vector<std::string> Names;
    std::set<std::string> Seen;
    // Token by token: a script of many megabytes is never held as tokens.
    SqlLexer Lexer(Sql, /*Strict=*/false);
    for (SqlToken Item; Lexer.Next(Item);) {
        if (Item.Kind != SqlTokenKind::Bind)
            continue;
        if (Seen.insert(Item.Value).second)
            Names.push_back(Item.Text.substr(1));
    }
    return Names;
}

static std::string NotOneQueryReasonOf(std::string_view Sql) {
    // One entry per open parenthesis (the first for the statement itself): whether a WITH there
    // still waits for the statement its subqueries serve.
    std::vector<bool> WithWaits(1, false);
    std::string First;
    bool AfterEnd = false;
    bool AfterOpen = false;
    size_t PreviousEnd = std::string_view::npos;
    std::string PreviousWord;
    SqlLexer Lexer(Sql, /*Strict=*/true);
    for (SqlToken Item; Lexer.Next(Item);) {
        const size_t End = Item.Offset + Item.Text.size();
        if (Item.Kind == SqlTokenKind::Comment) {
            // The server nests block comments: what follows an inner "/*" would be read apart.
            if (Item.Text.starts_with("/*") && Item.Text.find("/*", 2) != std::string::npos)
                return "holds a comment inside a comment";
            if (Item.Text.starts_with("/*") && (Item.Text.size() < 4 || !Item.Text.ends_with("*/")))
                return "holds a comment that is not closed";
            continue;
        }
        if (Item.Kind == SqlTokenKind::Space)
            continue;
        if (AfterEnd)
            return "holds a second statement after its \";\"";
        const bool Glued = PreviousEnd == Item.Offset;
        const std::string Before = Glued ? PreviousWord : std::string();
        PreviousEnd = End;
        PreviousWord = Item.Kind == SqlTokenKind::Word ? Item.Value : std::string();
        // E'\'' and the like: a quote the server reads by other rules (a backslash escapes).
        if (Item.Kind == SqlTokenKind::String && (Before == "E" || Before == "B" || Before == "X"))
            return "holds a quoted text written right after " + Before +
                   ", which the server "
                   "reads by other rules";
        const bool Opened = AfterOpen || First.empty();
        if (First.empty() && !(Item.Kind == SqlTokenKind::Symbol && Item.Text == "(")) {
            if (Item.Kind != SqlTokenKind::Word)
                return "does not begin with SELECT or WITH";
            // A word of any length is named by its start.
            if (Item.Value != "SELECT" && Item.Value != "WITH")
                return "begins with " +
                       (Item.Value.size() > 40 ? Item.Value.substr(0, 40) + "..." : Item.Value);
            First = Item.Value;
        }
        AfterOpen = false;
        if (Item.Kind == SqlTokenKind::Symbol) {
            if (Item.Text == "$")
                return "holds a \"$\" outside quotes, which the server may read as a quote";
            if (Item.Text == "(") {
                WithWaits.push_back(false);
                AfterOpen = true;
            } else if (Item.Text == ")") {
                if (WithWaits.size() == 1)
                    return "holds a \")\" without its \"(\"";
                if (WithWaits.back())
                    return "is a WITH without its SELECT";
                WithWaits.pop_back();
            } else if (Item.Text == ";" && WithWaits.size() == 1) {
                AfterEnd = true;
            }
            continue;
        }
        if (Item.Kind != SqlTokenKind::Word)
            continue;
        const std::string& Word = Item.Value;
        const bool Statement = Word == "SELECT" || Word == "INSERT" || Word == "UPDATE" ||
                               Word == "DELETE" || Word == "MERGE";
        // What a parenthesis opens with: a subquery, never a statement that changes data.
        if (Opened && Statement && Word != "SELECT")
            return "holds " + Word + " inside parentheses";
        if (Opened && Word == "WITH") {
            WithWaits.back() = true;
            continue;
        }
        // After the subqueries a WITH names, the statement they serve.
        if (WithWaits.back() && Statement) {
            if (Word != "SELECT")
                return "is a WITH ... " + Word;
            WithWaits.back() = false;
        }
    }
    if (First.empty())
        return "holds no statement";
    if (WithWaits.size() > 1)
        return "holds a \"(\" without its \")\"";
    if (WithWaits[0])
        return "is a WITH without its SELECT";
    return "";
}

std::string NotOneQueryReason(std::string_view Sql) {
    try {
        return NotOneQueryReasonOf(Sql);
    } catch (const EDatabaseError&) {
        return "holds a quoted text or name that is not closed";
    }
}

std::string RedactSecrets(std::string_view Sql) {
    std::string Text;
    std::string PreviousWord;
    bool HideNext = false;
    Text.reserve(Sql.size());
    SqlLexer Lexer(Sql, /*Strict=*/false);
    for (SqlToken Item; Lexer.Next(Item);) {
        const bool Significant =
            Item.Kind != SqlTokenKind::Space && Item.Kind != SqlTokenKind::Comment;
        if (HideNext && Significant) {
            Text += "***";
            HideNext = false;
            PreviousWord.clear();
            continue;
        }
        Text += Item.Text;
        if (!Significant)
            continue;
        const std::string Word = Item.Kind == SqlTokenKind::Word ? Item.Value : std::string();
        // "IDENTIFIED BY secret" and "PASSWORD secret" carry a secret.
        HideNext = (Word == "BY" && PreviousWord == "IDENTIFIED") || Word == "PASSWORD";
        PreviousWord = Word;
    }
    return Text;
}

} // namespace db
