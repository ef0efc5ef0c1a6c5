// The load statements of one destination table, their parameter names and expressions, and the
// SQL literals of single values.
#include "tables/USqlCreator.h"

#include "platform/ini/IniKeyReads.h"
#include "platform/text/DateTime.h"
#include "platform/text/TextBasics.h"

#include "tables/UDataStructUtil.h"
#include "tables/UDateFormatParser.h"
#include "tables/UDateFormatParserInternal.h"
#include "tables/UNumberFormatParser.h"
#include "tables/USqlDialect.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"
#include "tables/UValueFormatInternal.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UTextList.h"
#include "platform/base/Error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <system_error>

using namespace ValueFormatInternal;

static const char* const LineBreak = "\r\n";
/// Longest parameter name, and the width of the counter that makes one unique.
static constexpr int ParamNameMaxLength = 30;
static constexpr int ParamNameCounterWidth = 4;
// The longest text literal Oracle takes, in bytes.
static constexpr size_t OracleLiteralBytes = 4000;

[[noreturn]] static void RaiseIndexError(int64_t Index) {
    throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
}

// =============================================================================================
// Text helpers
// =============================================================================================

static bool IsOneOf(std::string_view Text, std::initializer_list<std::string_view> Texts) {
    for (const std::string_view Candidate : Texts)
        if (Text == Candidate)
            return true;
    return false;
}

/// Every CR and LF made a blank, and "'&" made "&".
static std::string FlattenValue(const std::string& Value) {
    std::string Result = ReplaceAll(Value, "'&", "&");
    for (char& Char : Result)
        if (Char == '\r' || Char == '\n')
            Char = ' ';
    return Result;
}

static bool IsAsciiDigit(char Char) {
    return Char >= '0' && Char <= '9';
}

static bool IsIdentifierChar(char Char) {
    const auto Byte = static_cast<unsigned char>(Char);
    return IsAsciiDigit(Char) || (Char >= 'A' && Char <= 'Z') || (Char >= 'a' && Char <= 'z') ||
           Char == '_' || Char == '$' || Char == '#' || Byte >= 0x80;
}

/// The whole text (blanks around it ignored) as a signed 64-bit integer, optional "+" or "-".
static bool TryReadInteger(const std::string& Text, int64_t& Value) {
    std::string Digits = TrimControls(Text);
    if (!Digits.empty() && Digits.front() == '+')
        Digits.erase(0, 1);
    const char* End = Digits.data() + Digits.size();
    auto [Stop, Error] = std::from_chars(Digits.data(), End, Value);
    return Error == std::errc() && Stop == End;
}

/// "True"/"False" in any case, or a number (true unless 0).
static bool TryReadBoolean(const std::string& Text, bool& Value) {
    const std::string Trimmed = TrimControls(Text);
    if (SameText(Trimmed, "true")) {
        Value = true;
        return true;
    }
    if (SameText(Trimmed, "false")) {
        Value = false;
        return true;
    }
    if (!IsPlainNumberText(Trimmed))
        return false;
    std::string Number = Trimmed.front() == '+' ? Trimmed.substr(1) : Trimmed;
    double Parsed = 0;
    const char* End = Number.data() + Number.size();
    auto [Stop, Error] = std::from_chars(Number.data(), End, Parsed);
    if (Error != std::errc() && Error != std::errc::result_out_of_range)
        return false;
    Value = Parsed != 0;
    return true;
}

// =============================================================================================
// One-pass placeholder substitution
// =============================================================================================

/// The literal of NaN or an infinity (Lower is the value in lower case) in the dialect of a
/// database kind; empty when the value is no such word.
static std::string NonFiniteLiteral(const std::string& Lower, const std::string& DBKind,
                                    const std::string& Column) {
    const bool NaN = Lower == "nan";
    const bool Infinity = IsOneOf(Lower, {"inf", "+inf", "infinity", "+infinity"});
    const bool Negative = IsOneOf(Lower, {"-inf", "-infinity"});
    if (!NaN && !Infinity && !Negative)
        return {};
    const std::string Kind = AsciiLower(DBKind);
    if (Kind == "oracle")
        return NaN        ? "BINARY_DOUBLE_NAN"
               : Negative ? "-BINARY_DOUBLE_INFINITY"
                          : "BINARY_DOUBLE_INFINITY";
    if (Contains(Kind, "postgres"))
        return NaN ? "'NaN'" : Negative ? "'-Infinity'" : "'Infinity'";
    // SQLite reads a number beyond the largest double as an infinity, and has no NaN.
    if (Kind == "sqlite" && !NaN)
        return Negative ? "-9e999" : "9e999";
    throw EKestrova("The value " +
                    std::string(NaN        ? "NaN"
                                : Negative ? "-Infinity"
                                           : "Infinity") +
                    " of column " + Column + " has no literal in a " + DBKind + " script");
}

/// The literal of a floating-point negative zero in the dialect of a database kind (a bare -0 is
/// the number 0 there); other numbers as they are.
static std::string NegativeZeroLiteral(const std::string& Number, const std::string& DBKind) {
    if (Number.size() < 2 || Number[0] != '-' ||
        Number.find_first_not_of("0.", 1) < Number.find_first_of("eE"))
        return Number;
    const std::string Kind = AsciiLower(DBKind);
    if (Kind == "oracle")
        return "-0d";
    if (Contains(Kind, "postgres"))
        return "'-0'";
    // A bare -0 is the integer 0 there; the exponent makes it a floating-point number.
    if (Kind == "mysql")
        return "-0e0";
    return Number;
}

/// Whether the text is bytes in hexadecimal, two digits each.
static bool IsHexBytes(const std::string& Text) {
    if (Text.size() % 2 != 0)
        return false;
    for (const char C : Text)
        if (!std::isxdigit(static_cast<unsigned char>(C)))
            return false;
    return true;
}

/// Whether the database kind takes bytes as decode('..','hex') or X'..'.
static bool BinaryLiteralKind(const std::string& DBKind) {
    const std::string Kind = AsciiLower(DBKind);
    return Contains(Kind, "postgres") || Kind == "sqlite" || Kind == "mysql";
}

/// The mark that closes a quoted text or quoted name opened by Char; none for other characters.
static char ClosingQuote(char Char) {
    switch (Char) {
    case '\'':
    case '"':
    case '`':
        return Char;
    case '[':
        return ']';
    default:
        return '\0';
    }
}

/// The position after the quoted text that starts at Pos (a doubled closing mark stays inside,
/// and so does a character after a backslash in a literal of a dialect that escapes with one);
/// the end of the text when nothing closes it.
static size_t QuotedEnd(const std::string& Sql, size_t Pos, bool BackslashEscapes) {
    const char Close = ClosingQuote(Sql[Pos]);
    const bool Literal = Sql[Pos] == '\'';
    size_t Cur = Pos + 1;
    while (Cur < Sql.size()) {
        if (Literal && BackslashEscapes && Sql[Cur] == '\\') {
            Cur += 2;
            continue;
        }
        if (Sql[Cur] != Close) {
            ++Cur;
            continue;
        }
        if (Cur + 1 < Sql.size() && Sql[Cur + 1] == Close) {
            Cur += 2;
            continue;
        }
        return Cur + 1;
    }
    return Sql.size();
}

/// Whether Token stands at Pos as a whole: no identifier character runs on into it or out of it.
static bool IsWholeTokenAt(const std::string& Sql, size_t Pos, const std::string& Token) {
    if (Sql.compare(Pos, Token.size(), Token) != 0)
        return false;
    if (IsIdentifierChar(Token.front()) && Pos > 0 && IsIdentifierChar(Sql[Pos - 1]))
        return false;
    const size_t After = Pos + Token.size();
    return !(IsIdentifierChar(Token.back()) && After < Sql.size() && IsIdentifierChar(Sql[After]));
}

/// Sql cut at every whole occurrence of Token, in one pass that keeps quoted literals and quoted
/// names ('...', "...", `...`, [...]) whole: text pasted for other columns is never touched again,
/// and ":p_A_0" does not match inside ":p_A_0_001". BackslashEscapes tells that the dialect's
/// literals escape with a backslash, so that "\'" does not end one.
static std::vector<std::string>
SplitTemplateAtToken(const std::string& Sql, const std::string& Token, bool BackslashEscapes) {
    std::vector<std::string> Parts(1);
    if (Token.empty()) {
        Parts.back() = Sql;
        return Parts;
    }
    size_t Pos = 0;
    while (Pos < Sql.size()) {
        if (IsWholeTokenAt(Sql, Pos, Token)) {
            Parts.emplace_back();
            Pos += Token.size();
            continue;
        }
        const char Char = Sql[Pos];
        if (ClosingQuote(Char) != '\0') {
            const size_t End = QuotedEnd(Sql, Pos, BackslashEscapes);
            Parts.back().append(Sql, Pos, End - Pos);
            Pos = End;
            continue;
        }
        Parts.back() += Char;
        ++Pos;
    }
    return Parts;
}

/// Every whole occurrence of Token in Sql (as SplitTemplateAtToken finds them) replaced by Literal.
static std::string ReplaceTemplateToken(const std::string& Sql, const std::string& Token,
                                        const std::string& Literal, bool BackslashEscapes) {
    const std::vector<std::string> Parts = SplitTemplateAtToken(Sql, Token, BackslashEscapes);
    std::string Result;
    Result.reserve(Sql.size() + Literal.size());
    for (size_t Index = 0; Index < Parts.size(); ++Index) {
        if (Index > 0)
            Result += Literal;
        Result += Parts[Index];
    }
    return Result;
}

// =============================================================================================
// Life cycle and set-up
// =============================================================================================

TSqlCreator::TSqlCreator() : FNumberFormatParser(std::make_unique<TNumberFormatParser>()) {}

TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TTableStruct* TableStruct) {
    FTableStruct = TableStruct;
    FDBHelper.reset();
    FDialectKind.clear();
    if (!FTableStruct)
        return;
    FDialectKind = FTableStruct->GetDBType();
    FDBHelper = CreateSqlDialect(FDialectKind);
}

TTableStruct& TSqlCreator::Struct() const {
    if (!FTableStruct) [[unlikely]]
        throw EKestrova("TSqlCreator: no table structure is set");
    return *FTableStruct;
}

TSqlDialect& TSqlCreator::Dialect() {
    const std::string& Kind = Struct().GetDBType();
    if (!FDBHelper || FDialectKind != Kind) {
        FDBHelper = CreateSqlDialect(Kind);
        FDialectKind = Kind;
    }
    if (!FDBHelper) [[unlikely]]
        throw EKestrova("TSqlCreator: there is no SQL dialect for the database kind \"" + Kind +
                        "\"");
    return *FDBHelper;
}

const std::string& TSqlCreator::ColumnName(int64_t Index) const {
    return Struct().FSelectedFieldNames[Index];
}

/// Adds the columns that have a date format; a text column that takes a source's shown text has
/// none.
static void AddFormattedDateFields(const TTableStruct& Table, TTextList& Names) {
    for (int64_t Pos = 0; Pos < static_cast<int64_t>(Table.FDateFormats.Count()); ++Pos)
        if (!IsShownTextFormat(Table.FDateFormats.ValueFromIndex(Pos)))
            Names.Add(Table.FDateFormats.Name(Pos));
}

void TSqlCreator::ReadSourceSample(const TSampleRows& SampleRows) {
    TTableStruct& Table = Struct();
    Table.DetectDateAndNumberFields(SampleRows);
    FDateFieldNames.Clear();
    AddFormattedDateFields(Table, FDateFieldNames);
}

void TSqlCreator::SetNumericFieldsFromTypes(const TFieldTypeDictionary& Types,
                                            const TTextList& Names) {
    FNumericFieldsFromTypes.Clear();
    FBinaryFieldsFromTypes.Clear();
    FTimestampFieldsFromTypes.Clear();
    for (const auto& Name : Names) {
        const TFieldType Type = Types.Get(Name);
        if (IsNumericFieldType(Type))
            FNumericFieldsFromTypes.Add(Name);
        else if (IsBinaryLobFieldType(Type))
            FBinaryFieldsFromTypes.Add(Name);
        else if (Type == TFieldType::ftTimeStamp || Type == TFieldType::ftTimeStampOffset)
            FTimestampFieldsFromTypes.Add(Name);
    }
}

// =============================================================================================
// Preparation
// =============================================================================================

void TSqlCreator::Prepare() {
    Struct().GetDateFormatParser().ClearTranslationCaches();
    MakeParamNames();
    ClassifyFields();
    ResetNumberFormats();
    BuildParamExpressions();
}

void TSqlCreator::MakeParamNames() {
    FParamNames.Clear();
    for (const auto& Name : Struct().FSelectedFieldNames) {
        std::string ParamName = ColumnNameToParamName(Name);
        while (FParamNames.Contains(ParamName))
            ParamName = MakeNumberedName(ParamName, ParamNameMaxLength, ParamNameCounterWidth);
        FParamNames.Add(ParamName);
    }
}

void TSqlCreator::ClassifyFields() {
    TTableStruct& Table = Struct();
    FDateFieldNames.Clear();
    FNumberFieldNames.Clear();
    FLobFieldNames.Clear();
    FHasBinaryLob = false;

    // Structures of files and scripts carry no types: their detected formats and numbers decide.
    if (Table.FFieldTypes.Count() == 0) {
        AddFormattedDateFields(Table, FDateFieldNames);
        FNumberFieldNames =
            FNumericFieldsFromTypes.IsEmpty() ? Table.FNumericFieldNames : FNumericFieldsFromTypes;
        return;
    }

    for (const auto& Name : Table.FSelectedFieldNames) {
        TFieldType Type = TFieldType::ftUnknown;
        if (!Table.FFieldTypes.TryGetValue(Name, Type))
            Type = TFieldType::ftUnknown;
        if (IsDateTimeOrTimeStampFieldType(Type)) {
            FDateFieldNames.Add(Name);
            continue;
        }
        if (IsNumericFieldType(Type)) {
            FNumberFieldNames.Add(Name);
            continue;
        }
        if (!IsLobFieldType(Type))
            continue;
        FLobFieldNames.Add(Name);
        if (IsBinaryLobFieldType(Type))
            FHasBinaryLob = true;
    }
}

void TSqlCreator::ResetNumberFormats() {
    FNumberFormats.assign(Struct().FSelectedFieldNames.Count(), TNumberFormat::nfUndefined);
    FNumberLayoutValues.assign(FNumberFormats.size(), std::string());
}

void TSqlCreator::BuildParamExpressions() {
    FParamExpressions.Clear();
    const auto Count = static_cast<int64_t>(Struct().FSelectedFieldNames.Count());
    for (int64_t Index = 0; Index < Count; ++Index)
        FParamExpressions.Add(GetParamExpression(Index));
}

std::string TSqlCreator::GetParamExpression(int64_t Index) {
    const std::string& ParamName = FParamNames[Index];
    const std::string& Name = ColumnName(Index);
    const std::string DBType = Struct().FFieldDBTypes.Value(Name);
    if (FLobFieldNames.Contains(Name))
        return DBType.empty() ? ":" + ParamName : Dialect().GetLobParamExpr(ParamName, DBType);
    if (FDateFieldNames.Contains(Name))
        return GetDateFieldExpression(Index);
    return DBType.empty() ? ":" + ParamName : Dialect().GetParamExpr(ParamName, DBType);
}

std::string TSqlCreator::GetDateFieldExpression(int64_t Index) {
    TTableStruct& Table = Struct();
    const std::string& ParamName = FParamNames[Index];
    const std::string& Name = ColumnName(Index);
    const std::string DBType = Table.FFieldDBTypes.Value(Name);
    TSqlDialect& SqlDialect = Dialect();
    const std::string Plain =
        DBType.empty() ? ":" + ParamName : SqlDialect.GetParamExpr(ParamName, DBType);
    if (!SqlDialect.SupportsStringToDate())
        return Plain;

    TFieldType Type = TFieldType::ftDateTime;
    if (Table.FFieldTypes.Count() > 0 && !Table.FFieldTypes.TryGetValue(Name, Type))
        Type = TFieldType::ftUnknown;
    const bool HoldsZone = HoldsZoneOfValues(Name);
    const std::string Format = DateFormatOf(Name);
    // A timestamp read with its fraction keeps that.
    if (!HoldsZone && FTimestampFieldsFromTypes.Contains(Name) && DBType.empty() &&
        (Type == TFieldType::ftDateTime || Type == TFieldType::ftUnknown))
        Type = TFieldType::ftTimeStamp;
    const std::string Expression = Table.GetDateFormatParser().GetDateParamExpression(
        Format, HoldsZone ? TFieldType::ftTimeStampOffset : Type);
    if (TrimControls(Expression).empty() || IsAutoDetect(Expression))
        return Plain;
    if (Contains(Expression, "ParamName"))
        return ReplaceFirst(Expression, "ParamName", ":" + ParamName);
    // The format becomes a string literal: a quotation mark in it must not end the literal.
    return SqlDialect.GetStringToDateFunction(Type) + "(:" + ParamName + ",'" +
           SqlDialect.EscapeString(Expression) + "')";
}

// =============================================================================================
// Statements
// =============================================================================================

std::string TSqlCreator::GetQualifiedTableName() {
    TTableStruct& Table = Struct();
    return Dialect().QualifyName(Table.FSchema, Table.FTableName);
}

std::string TSqlCreator::GetTruncateSql() {
    return "truncate table " + GetQualifiedTableName();
}

std::string TSqlCreator::GetDeleteSql() {
    return "delete from " + GetQualifiedTableName();
}

std::string TSqlCreator::GetWriteSql() {
    Prepare();
    const std::string Mode = AsciiLower(Struct().FWriteMode);
    if (Mode == "update")
        return GetUpdateSql();
    if (Mode == "upsert")
        return GetUpsertSql();
    return GetInsertSql();
}

std::string TSqlCreator::GetInsertSql() {
    TSqlDialect& SqlDialect = Dialect();
    std::string Columns;
    for (const auto& Name : Struct().FSelectedFieldNames) {
        if (!Columns.empty())
            Columns += ",";
        Columns += SqlDialect.QuoteName(Name);
    }
    return "insert into " + GetQualifiedTableName() + " (" + Columns + ") " + LineBreak +
           "  values (" + FParamExpressions.Join(",") + ") ";
}

std::string TSqlCreator::GetBatchInsertSql() {
    Prepare();
    TTableStruct& Table = Struct();
    TSqlDialect& SqlDialect = Dialect();
    const bool BindsByColumnName = Table.GetDBType() == "SQL Server";
    std::string Columns;
    std::string Values;
    const auto Count = static_cast<int64_t>(Table.FSelectedFieldNames.Count());
    for (int64_t Index = 0; Index < Count; ++Index) {
        if (Index > 0) {
            Columns += ",";
            Values += ",";
        }
        const std::string& Name = Table.FSelectedFieldNames[Index];
        Columns += SqlDialect.QuoteName(Name);
        Values += BindsByColumnName ? ":" + Name : FParamExpressions[Index];
    }
    return "insert into " + GetQualifiedTableName() + " (" + Columns + ") " + LineBreak +
           "  values (" + Values + ") ";
}

std::string TSqlCreator::SelectedKeyField(const char* Operation) {
    TTableStruct& Table = Struct();
    const std::string& Key = Table.FKeyField;
    if (Key.empty())
        throw EKestrova(std::string(Operation) + " of table " + GetQualifiedTableName() +
                        " has no key column (UpdateKey is empty); without one every row of the "
                        "table would be overwritten");
    // Read as one name, a list would only be reported missing from the columns written.
    if (Key.find(',') != std::string::npos)
        throw EKestrova(IniSettingForMessage("UpdateKey", Key) + ": one key column is taken, and " +
                        IniTextForMessage(Key) + " names several; name one column of table " +
                        GetQualifiedTableName() + " whose values tell its rows apart");
    for (const auto& Name : Table.FSelectedFieldNames)
        if (SameText(Name, Key))
            return Name;
    throw EKestrova(std::string(Operation) + " of table " + GetQualifiedTableName() +
                    ": its key column " + IniTextForMessage(Key) +
                    " is not among the columns written" +
                    "; without it every row of the table would be overwritten");
}

std::string TSqlCreator::GetUpdateSql() {
    TTableStruct& Table = Struct();
    TSqlDialect& SqlDialect = Dialect();
    const std::string Key = SelectedKeyField("The update");
    std::string SetList;
    std::string WherePart;
    const auto Count = static_cast<int64_t>(Table.FSelectedFieldNames.Count());
    for (int64_t Index = 0; Index < Count; ++Index) {
        const std::string& Name = Table.FSelectedFieldNames[Index];
        const std::string Assignment = SqlDialect.QuoteName(Name) + "=" + FParamExpressions[Index];
        if (SameText(Name, Key)) {
            WherePart = "where " + Assignment + " ";
            continue;
        }
        SetList += Assignment + ",";
    }
    // The statement would have nothing to set: say so rather than let the server refuse it.
    if (SetList.empty())
        throw EKestrova("Update of table " + GetQualifiedTableName() +
                        ": nothing is left to update, only the key column " + Key +
                        " is among the columns written; select the columns to update too");
    SetList.pop_back();
    return "update " + GetQualifiedTableName() + " set " + SetList + LineBreak + WherePart;
}

std::string TSqlCreator::GetUpsertSql() {
    TTableStruct& Table = Struct();
    const std::string Key = SelectedKeyField("The upsert");
    return Dialect().GetUpsertSql(Table.FSchema, Table.FTableName, Key, Table.FSelectedFieldNames,
                                  FParamExpressions);
}

// =============================================================================================
// Per column
// =============================================================================================

const std::string& TSqlCreator::GetParamName(int64_t Index) const {
    return FParamNames[Index];
}

const std::string& TSqlCreator::GetPreparedParamExpression(int64_t Index) const {
    return FParamExpressions[Index];
}

TFieldType TSqlCreator::GetFieldType(int64_t Index) const {
    TFieldType Type = TFieldType::ftUnknown;
    if (!Struct().FFieldTypes.TryGetValue(ColumnName(Index), Type))
        return TFieldType::ftUnknown;
    return Type;
}

std::string TSqlCreator::GetFieldDBType(int64_t Index) const {
    return Struct().FFieldDBTypes.Value(ColumnName(Index));
}

std::string TSqlCreator::GetWriteMode() const {
    return Struct().FWriteMode;
}

bool TSqlCreator::IsNullText(const std::string& Name, const std::string& Value) const {
    const TTextList& NullTexts = Struct().FNullTexts;
    const int64_t Pos = NullTexts.IndexOfName(Name);
    return Pos >= 0 && SameText(Value, NullTexts.ValueFromIndex(Pos));
}

// Whether Text opens as one of the null dates of ten or more characters does.
static bool IsNullDateHead(std::string_view Text) {
    const std::string_view Head = Text.substr(0, 3);
    return Head == "189" || Head == "190" || Head == "00-";
}

bool TSqlCreator::IsNullDateText(const std::string& Text) {
    // Asked for every date of a load: the length rules out most values at once.
    switch (Text.size()) {
    case 0:
        return true;
    case 1:
        return Text == "-";
    case 2:
        return Text == "--";
    case 3:
        return SameAsciiText(Text, "N/A");
    case 4:
        return Text == "null";
    case 10:
        // Their first three characters rule out most dates before any comparison.
        return IsNullDateHead(Text) && IsOneOf(Text, {"1899-12-31", "1900-01-01", "00-00-0000"});
    case 13:
        return Text == "0/0/0 0:0:0.0";
    case 19:
        return IsNullDateHead(Text) &&
               IsOneOf(Text, {"1899-12-31 00:00:00", "1900-01-01 00:00:00"});
    case 21:
        return Text == "0000-00-00 00:00:00.0";
    default:
        return false;
    }
}

// Counted once per column and value; the list is as short as the load's date columns.
static void CountFor(std::vector<std::pair<std::string, int64_t>>& Counts,
                     const std::string& Name) {
    for (auto& [Column, Count] : Counts)
        if (Column == Name) {
            ++Count;
            return;
        }
    Counts.emplace_back(Name, 1);
}

void TSqlCreator::NoteRowValue(const std::string& Column, TRowNote::TKind Kind) {
    if (FNotesOn && !FNotesPaused)
        FPendingNotes.push_back({FNoteSource, FNoteRow, Kind, Column});
}

void TSqlCreator::ConfirmRowNotes(int64_t Row) {
    size_t Kept = 0;
    for (TRowNote& Note : FPendingNotes) {
        if (Note.Source < FNoteSource || Note.Row <= Row)
            CountFor(Note.Kind == TRowNote::ZeroDate   ? FZeroDates
                     : Note.Kind == TRowNote::NullText ? FNullTexts
                                                       : FRoundedFractions,
                     Note.Column);
        else
            FPendingNotes[Kept++] = std::move(Note);
    }
    FPendingNotes.resize(Kept);
}

void TSqlCreator::DropRowNotes(int64_t Row) {
    // A row is refused before the rows of the next source are read: the same record number of
    // an earlier source is another row. Dropped twice, the second time finds nothing. A replay
    // (paused) drops nothing: its caller knows which row of the load it was.
    if (FNotesPaused)
        return;
    std::erase_if(FPendingNotes, [&](const TRowNote& Note) {
        return Note.Source == FNoteSource && Note.Row == Row;
    });
}

std::vector<std::pair<std::string, int64_t>> TSqlCreator::TakeNullTexts() {
    return std::exchange(FNullTexts, {});
}

bool TSqlCreator::IsZeroDateText(std::string_view Text) {
    if (Text.size() < 10 || !IsNullDateHead(Text))
        return false;
    const std::string_view Day = Text.substr(0, 10);
    if (Day != "1899-12-31" && Day != "1900-01-01")
        return false;
    std::string_view Rest = Text.substr(10);
    if (Rest.empty())
        return true;
    if (!Rest.starts_with(" 00:00:00"))
        return false;
    Rest.remove_prefix(9);
    if (Rest.empty())
        return true;
    return Rest.size() > 1 && Rest[0] == '.' &&
           Rest.find_first_not_of('0', 1) == std::string_view::npos;
}

void TSqlCreator::ConfirmScriptRow() {
    for (const std::string& Name : FScriptRowZeroDates)
        CountFor(FScriptZeroDates, Name);
    FScriptRowZeroDates.clear();
}

std::string TSqlCreator::ScriptZeroDatesText() const {
    std::string Text;
    for (const auto& [Column, Count] : FScriptZeroDates)
        Text += (Text.empty() ? "" : " ") + std::string("Column ") + Column + ": " +
                std::to_string(Count) + (Count == 1 ? " value was" : " values were") +
                " a zero date (1899-12-31, 1900-01-01 or 0000-00-00, which stand for "
                "no date) and " +
                (Count == 1 ? "is" : "are") + " written as NULL.";
    return Text;
}

void TSqlCreator::CountZeroDate(const std::string& Name, const std::string& Text) {
    // The words for no date ("", "-", "null", "N/A") are shorter than any zero date.
    if (Text.size() >= 10)
        NoteRowValue(Name, TRowNote::ZeroDate);
}

// The digits of the fraction of a second Value gives after its first "dd:dd:dd" (by '.' or ','),
// read as SplitAfterSeconds reads them, without a copy: asked of every date value with a dot.
static std::string_view FractionDigitsOf(std::string_view Value) {
    const auto Digit = [&](size_t At) { return Value[At] >= '0' && Value[At] <= '9'; };
    for (size_t Pos = 0; Pos + 8 <= Value.size(); ++Pos) {
        if (!(Digit(Pos) && Digit(Pos + 1) && Value[Pos + 2] == ':' && Digit(Pos + 3) &&
              Digit(Pos + 4) && Value[Pos + 5] == ':' && Digit(Pos + 6) && Digit(Pos + 7)))
            continue;
        size_t Start = Pos + 8;
        if (Start >= Value.size() || (Value[Start] != '.' && Value[Start] != ','))
            return {};
        size_t End = ++Start;
        while (End < Value.size() && Digit(End))
            ++End;
        return Value.substr(Start, End - Start);
    }
    return {};
}

int TSqlCreator::HeldFractionDigits(const std::string& Name) {
    TTableStruct& Table = Struct();
    TFractionMemo& Memo = FFractionMemo;
    if (Memo.Table != &Table || Memo.DBTypes != Table.FFieldDBTypes.Stamp() ||
        Memo.Held.size() >= 1024) {
        Memo.Table = &Table;
        Memo.DBTypes = Table.FFieldDBTypes.Stamp();
        Memo.Held.clear();
    }
    for (const auto& [Column, Held] : Memo.Held)
        if (Column == Name)
            return Held;
    const std::string Type = AsciiUpper(TrimControls(Table.FFieldDBTypes.Value(Name)));
    int Held = -1;
    if (Type.rfind("TIMESTAMP", 0) == 0) {
        const size_t Open = Type.find('(');
        Held = Open == std::string::npos ? 6 : std::atoi(Type.c_str() + Open + 1);
    } else if (Type == "DATE") {
        Held = 0;
    }
    // A negative count never rounds a digit away.
    return Memo.Held.emplace_back(Name, std::max(Held, -1)).second;
}

void TSqlCreator::CountRoundedFraction(const std::string& Name, const std::string& Value) {
    if (!FNotesOn || FNotesPaused)
        return;
    // Most dotted values are days (dd.mm.yyyy) or fractions within what the column holds: a
    // fraction of zeros rounds nothing, whatever the column.
    const std::string_view Digits = FractionDigitsOf(Value);
    if (Digits.find_first_not_of('0') == std::string_view::npos)
        return;
    const int Held = HeldFractionDigits(Name);
    if (Held >= 0 && Digits.find_first_not_of('0', static_cast<size_t>(Held)) != std::string::npos)
        NoteRowValue(Name, TRowNote::RoundedFraction);
}

int64_t TSqlCreator::ZeroDateCount() const {
    int64_t Count = 0;
    for (const auto& Entry : FZeroDates)
        Count += Entry.second;
    return Count;
}

std::vector<std::string> TSqlCreator::TakeLoadNotes() {
    std::vector<std::string> Lines;
    const auto Line = [&Lines](const std::string& Column, int64_t Count, const std::string& What) {
        Lines.push_back("Column " + Column + ": " + std::to_string(Count) +
                        (Count == 1 ? " value " : " values ") + What);
    };
    for (const auto& [Column, Count] : FZeroDates)
        Line(Column, Count,
             std::string(Count == 1 ? "was" : "were") +
                 " a zero date (1899-12-31, 1900-01-01 or 0000-00-00, which stand for "
                 "no date) and "
                 "went in as NULL.");
    for (const auto& [Column, Count] : FRoundedFractions)
        Line(Column, Count,
             std::string(Count == 1 ? "has" : "have") +
                 " a fraction of a second with more digits than the column's type " +
                 AsciiUpper(TrimControls(Struct().FFieldDBTypes.Value(Column))) +
                 " holds; the server rounded " + (Count == 1 ? "it." : "them."));
    FZeroDates.clear();
    FRoundedFractions.clear();
    FPendingNotes.clear();
    return Lines;
}

bool TSqlCreator::IsNationalCharField(const std::string& Name) const {
    const std::string DBType = AsciiLower(Struct().FFieldDBTypes.Value(Name));
    return DBType == "ntext" || Contains(DBType, "nvarchar") || Contains(DBType, "nchar");
}

bool TSqlCreator::IsNationalTextField(const std::string& Name) const {
    return IsNationalCharField(Name) || FNationalFieldsFromTypes.Contains(Name) ||
           Contains(AsciiLower(Struct().FFieldDBTypes.Value(Name)), "nclob");
}

bool TSqlCreator::HasFieldDBType(const std::string& TypeText) const {
    const TTextList& DBTypes = Struct().FFieldDBTypes;
    for (int64_t Pos = 0; Pos < static_cast<int64_t>(DBTypes.Count()); ++Pos)
        if (DBTypes.ValueFromIndex(Pos) == TypeText)
            return true;
    return false;
}

bool TSqlCreator::NeedsNationalLiteral(const std::string& Name) const {
    const TTextList& Encodings = Struct().FColumnEncodings;
    const int64_t Pos = Encodings.IndexOfName(Name);
    if (Pos < 0)
        return false;
    const std::string Encoding = Encodings.ValueFromIndex(Pos);
    return !Encoding.empty() && !StartsWith(AsciiUpper(Encoding), "LATIN1_GENERAL_");
}

// =============================================================================================
// Values
// =============================================================================================

/// Whether a blank stands between two digits ("1 234,5").
static bool HasBlankBetweenDigits(std::string_view Text) {
    for (size_t At = 1; At + 1 < Text.size(); ++At)
        if (Text[At] == ' ' && IsAsciiDigit(Text[At - 1]) && IsAsciiDigit(Text[At + 1]))
            return true;
    return false;
}

void TSqlCreator::RefuseUnreadNumber(int64_t Index, const std::string& Value) {
    throw EKestrova(
        "The value " + QuotedValueForMessage(Value) + " of column " + ColumnName(Index) +
        " is refused: it is written in no number layout the load reads" +
        (HasBlankBetweenDigits(Value) ? " (its digits are grouped by blanks)" : std::string()));
}

/// Whether digits are grouped by blanks in threes ("1 234,5"), as thousands are.
static bool HasBlankGroupedThousands(std::string_view Text) {
    for (size_t At = 1; At + 3 < Text.size(); ++At)
        if (Text[At] == ' ' && IsAsciiDigit(Text[At - 1]) && IsAsciiDigit(Text[At + 1]) &&
            IsAsciiDigit(Text[At + 2]) && IsAsciiDigit(Text[At + 3]) &&
            (At + 4 == Text.size() || !IsAsciiDigit(Text[At + 4])))
            return true;
    return false;
}

void TSqlCreator::RefuseOverlongNumber(std::string_view Value) {
    if (Value.size() > LongestNumberText && TrimControlsView(Value).size() > LongestNumberText)
        [[unlikely]]
        throw EKestrova(QuotedValueForMessage(Value) +
                        " is not a valid number: it is longer than the " +
                        std::to_string(LongestNumberText) + " bytes a number's text may have");
}

std::string TSqlCreator::ParseNumber(int64_t Index, const std::string& Value,
                                     const std::string& Target) {
    RefuseOverlongNumber(Value);
    if (Index < 0 || static_cast<uint64_t>(Index) >= FNumberFormats.size()) [[unlikely]]
        RaiseIndexError(Index);
    TNumberFormat& Kind = FNumberFormats[static_cast<size_t>(Index)];
    if (Kind == TNumberFormat::nfUndefined) {
        const TNumberFormat Found = FNumberFormatParser->GetNumberFormat(Value);
        // A value no layout reads is refused for what it is, and decides nothing of the values
        // after it.
        if (!FNumberFormatParser->IsWrittenAs(Value, Found))
            RefuseUnreadNumber(Index, Value);
        Kind = Found;
        // Kept for the messages that name it: a huge first value is not kept whole.
        FNumberLayoutValues[static_cast<size_t>(Index)] = QuotedValueForMessage(Value);
        // A layout other than the plain one changes what every later value of the column means:
        // the log says which one was taken, and from what.
        if (Kind != TNumberFormat::nfNormal && Kind != TNumberFormat::nfUndefined)
            TLog::GetLogger().Info("Column " + ColumnName(Index) + " holds " +
                                   std::string(NumberLayoutName(Kind)) + ", as its first value " +
                                   QuotedValueForMessage(Value) +
                                   " shows; its values are read so.");
        else
            TLog::GetLogger().Debug("In TSqlCreator.ParseNumber, " + ColumnName(Index) + " => " +
                                    std::string(NumberFormatName(Kind)));
    }
    // Digits alone are a decimal number as much as hexadecimal digits: which one is meant, the
    // value does not tell.
    if (Kind == TNumberFormat::nfHex && FNumberFormatParser->IsAmbiguousHex(Value))
        throw EKestrova("The value " + QuotedValueForMessage(Value) + " of column " +
                        ColumnName(Index) + " is refused: the column holds " +
                        std::string(NumberLayoutName(Kind)) + " (as its value " +
                        FNumberLayoutValues[static_cast<size_t>(Index)] +
                        " shows), and the value reads as a decimal number as well: it is "
                        "ambiguous");
    // Converted by a layout it is not written in, the value would become another number.
    // Thousands grouped by blanks no layout reads: that, not the column's layout, is why such a
    // value is refused.
    if (!FNumberFormatParser->IsWrittenAs(Value, Kind)) {
        if (HasBlankGroupedThousands(Value))
            RefuseUnreadNumber(Index, Value);
        throw EKestrova("The value " + QuotedValueForMessage(Value) + " of column " +
                        ColumnName(Index) + " is refused: the column holds " +
                        std::string(NumberLayoutName(Kind)) + " (as its value " +
                        FNumberLayoutValues[static_cast<size_t>(Index)] +
                        " shows), and the value is not written so");
    }
    std::string Number = FNumberFormatParser->ConvertNumber(Value, Kind, Target);
    // Its commas are proven thousands separators.
    if (Kind == TNumberFormat::nfDollar)
        Number = ReplaceAll(Number, ",", "");
    return Number;
}

std::string TSqlCreator::ParseNumberCell(int64_t Index, const std::string& Value,
                                         const std::string& Target) {
    if (Index < 0 || static_cast<uint64_t>(Index) >= FNumberFormats.size()) [[unlikely]]
        RaiseIndexError(Index);
    return FNumberFormatParser->ConvertNumber(Value, TNumberFormat::nfNormal, Target);
}

// Whether a date format reads a sheet's serial days.
static bool IsSheetSerialFormat(const TDateFormatParser& Parser, const std::string& Format) {
    const std::string* Canonical = Parser.GetCanonicalFormat(Format);
    return (Canonical && ContainsText(*Canonical, "Excel")) || ContainsText(Format, "Excel");
}

void TSqlCreator::ConvertNumberCellDate(const std::string& Name, const std::string& Value,
                                        std::string& Date) {
    const std::string& Format = DateFormatOf(Name);
    TDateFormatParser& Parser = Struct().GetDateFormatParser();
    // A serial format reads the cell as the serial it is.
    if (IsSheetSerialFormat(Parser, Format) || IsNullDateText(Value)) {
        ConvertDateText(Name, Value, Date);
        return;
    }
    // A column given no format takes the serial's day and time whole, as it takes a date cell's.
    if (TrimControls(Format).empty()) {
        const std::string Whole = Parser.NormalizedDateText(Value, "Excel DateTime");
        ConvertDateText(Name, Whole, Date);
        return;
    }
    // A serial of a zero date is no date in any format: its day is given as the zero date.
    if (const std::string& Whole = Parser.NormalizedDateText(Value, "Excel DateTime");
        IsZeroDateText(Whole)) {
        Date = Whole;
        return;
    }
    std::string Text;
    if (!Parser.WriteSerialInFormat(Value, Format, Text))
        throw EKestrova("The number cell " + Value + " of column " + Name +
                        " is a serial day, which the column's date format " + Format +
                        " cannot write whole: it is refused");
    BindCellDate(Name, Text, Date);
}

void TSqlCreator::ConvertDateCell(const std::string& Name, const std::string& Value,
                                  std::string& Date) {
    TDateFormatParser& Parser = Struct().GetDateFormatParser();
    TDateTime Read = 0;
    const std::string& Format = DateFormatOf(Name);
    // What is no day (a time alone, a duration) is read as a text is.
    if (IsNullDateText(Value) || !Parser.ReadSheetDate(Value, Read)) {
        // With no format the server would refuse a time alone in its own words: the reason is
        // told as a detected format tells it.
        if (!IsNullDateText(Value) && TrimControls(Format).empty() &&
            Parser.DetectRawFormat(TrimControls(Value)).rfind("hh", 0) == 0)
            throw EKestrova("The value " + QuotedValueForMessage(Value) + " of column " + Name +
                            " is a time of day without a date, and the column takes dates: it "
                            "is refused (a date format that names the day takes it)");
        ConvertDateText(Name, Value, Date);
        return;
    }
    // A column given no format takes the cell's day and time whole, as the server reads its text.
    if (TrimControls(Format).empty()) {
        ConvertDateText(Name, Value, Date);
        return;
    }
    if (IsSheetSerialFormat(Parser, Format)) {
        // A serial format binds the day as the serial the sheets count (one day behind the
        // cell's own count before 1900-03-01). The first day, 1899-12-30, has no such serial: it
        // goes in as its day and time.
        if (Read < 1) {
            ConvertDateText(Name,
                            FormatDateTime(ContainsText(Format, "DateTime")
                                               ? "yyyy-mm-dd hh:nn:ss.zzz"
                                               : "yyyy-mm-dd hh:nn:ss",
                                           Read),
                            Date);
            return;
        }
        char Serial[64];
        std::snprintf(Serial, sizeof Serial, "%.10f", Read < 61 ? Read - 1 : Read);
        ConvertDateText(Name, Serial, Date);
        return;
    }
    std::string Text;
    if (!Parser.WriteDateTimeInFormat(Read, Format, Text))
        throw EKestrova("The date cell " + Value + " of column " + Name +
                        " holds a day and time which the column's date format " + Format +
                        " cannot write whole: it is refused");
    BindCellDate(Name, Text, Date);
}

void TSqlCreator::BindCellDate(const std::string& Name, const std::string& Text,
                               std::string& Date) {
    // Written in the column's format by the cell's own kind: no check of the texts applies.
    Date = Struct().GetDateFormatParser().NormalizedDateText(Text, DateFormatOf(Name));
}

bool TSqlCreator::ParsesAsWritten(int64_t Index, std::string_view Value) const {
    if (Index < 0 || static_cast<uint64_t>(Index) >= FNumberFormats.size()) [[unlikely]]
        return false;
    // An undefined kind is fixed by ParseNumber, which logs it: such a value takes the full path.
    return FNumberFormatParser->BindsAsWritten(Value, FNumberFormats[static_cast<size_t>(Index)]);
}

TDateTime TSqlCreator::ParseDateValue(int64_t Index, const std::string& Value) {
    TTableStruct& Table = Struct();
    const std::string& Name = ColumnName(Index);
    std::string Format = Table.FDateFormats.Value(Name);
    if (Format.empty()) {
        Format = Table.GetDateFormatParser().DetectRawFormat(Value);
        Table.FDateFormats.SetValue(Name, Format);
    }
    return Table.GetDateFormatParser().ParseDateTime(Value, Format);
}

// Whether the parser reads Value in Format (parts out of range: it does not).
static bool ReadsAsDate(TDateFormatParser& Parser, const std::string& Value,
                        const std::string& Format) {
    try {
        TDateTime Read = 0;
        return Parser.TryParseDateTime(Value, Format, Read);
    } catch (const EKestrova&) {
        return false;
    }
}

// The refusal of a date that the format detected for its column does not read.
[[noreturn]] static void RefuseUnreadDate(const std::string& Name, const std::string& Value,
                                          const std::string& Format) {
    throw EKestrova("The date " + QuotedValueForMessage(Value) + " of column " + Name +
                    " is not written in the date format " + Format +
                    " taken for the column (the one that reads the most of its sample values), "
                    "so it is refused");
}

std::string TSqlCreator::ConvertDateText(const std::string& Name, const std::string& Value) {
    std::string Date;
    ConvertDateText(Name, Value, Date);
    return Date;
}

void TSqlCreator::ConvertDateText(const std::string& Name, const std::string& Value,
                                  std::string& Date) {
    // What the format's own checks say of a value comes first: they name what is wrong.
    if (const TTextList& TimeOnly = Struct().FTimeOnlyDateColumns;
        TimeOnly.Count() > 0 && !IsNullDateText(Value) && TimeOnly.IndexOf(Name) >= 0)
        [[unlikely]] {
        const TTextList& TextFormats = Struct().FTextDateFormats;
        const int64_t Pos = TextFormats.Count() > 0 ? TextFormats.IndexOfName(Name) : -1;
        const std::string Format = Pos >= 0 ? TextFormats.ValueFromIndex(Pos) : DateFormatOf(Name);
        if (!ReadsAsDate(Struct().GetDateFormatParser(), Value, Format))
            RefuseUnreadDate(Name, Value, Format);
        throw EKestrova("The value " + QuotedValueForMessage(Value) + " of column " + Name +
                        " is a time of day without a date, and the column takes dates: it is "
                        "refused (a date format that names the day takes it)");
    }
    if (const TTextList& TextFormats = Struct().FTextDateFormats;
        TextFormats.Count() > 0 && !IsNullDateText(Value)) [[unlikely]] {
        if (const int64_t Pos = TextFormats.IndexOfName(Name); Pos >= 0) {
            // The column's texts are read in their own format and bound in the column's.
            TDateFormatParser& Parser = Struct().GetDateFormatParser();
            const std::string TextFormat = TextFormats.ValueFromIndex(Pos);
            TDateTime Read = 0;
            std::string Text;
            bool Reads = false;
            try {
                Reads = Parser.TryParseDateTime(Value, TextFormat, Read);
            } catch (const EKestrova&) {
                Reads = false;
            }
            if (!Reads || !Parser.WriteDateTimeInFormat(Read, DateFormatOf(Name), Text))
                RefuseUnreadDate(Name, Value, TextFormat);
            BindCellDate(Name, Text, Date);
            return;
        }
    }
    Date = Struct().GetDateFormatParser().NormalizedDateText(Value, DateFormatOf(Name));
    // Every dd.mm.yyyy day has a dot: no branch hint. A serial's fraction is counted as the time
    // it was written as.
    if (Value.find('.') != std::string::npos)
        CountRoundedFraction(Name,
                             Date != Value && Date.find('.') != std::string::npos ? Date : Value);
    const TTextList& PartlyRead = Struct().FPartlyReadDateFormats;
    if (PartlyRead.Count() > 0 && !IsNullDateText(Value)) [[unlikely]] {
        if (const int64_t Pos = PartlyRead.IndexOfName(Name);
            Pos >= 0 &&
            !ReadsAsDate(Struct().GetDateFormatParser(), Value, PartlyRead.ValueFromIndex(Pos)))
            RefuseUnreadDate(Name, Value, DateFormatOf(Name));
    }
    // Past the rows the detection read, a value the detected format does not read would reach
    // the server, which may read it otherwise or refuse it naming neither the column nor the
    // value: every write method checks each value here.
    const TTextList& Detected = Struct().FDetectedDateFormats;
    if (Detected.Count() > 0 && !IsNullDateText(Value)) {
        if (const int64_t Pos = Detected.IndexOfName(Name);
            Pos >= 0 && !TDateFormatParser::ReadsAsDigits(Value, Detected.ValueFromIndex(Pos)) &&
            !ReadsAsDate(Struct().GetDateFormatParser(), Value, Detected.ValueFromIndex(Pos)))
            throw EKestrova("The date " + QuotedValueForMessage(Value) + " of column " + Name +
                            " is not written in the date format " + DateFormatOf(Name) +
                            " detected from the column's sample values, so it is refused");
    }
}

// Whether the server reads Text as an interval of the kind (years and months, else days and time):
// Oracle's text ("[+|-]d hh:mi:ss[.f]", "[+|-]y-m", the leading field of up to nine digits, the
// others within their clock's range) or the ISO form, as to_dsinterval and to_yminterval read it.
static bool ReadsAsInterval(std::string_view Text, bool Months) {
    while (!Text.empty() && Text.front() == ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && Text.back() == ' ')
        Text.remove_suffix(1);
    auto Digits = [&Text](std::string_view& Run) {
        size_t End = 0;
        while (End < Text.size() && Text[End] >= '0' && Text[End] <= '9')
            ++End;
        Run = Text.substr(0, End);
        Text.remove_prefix(End);
        return End > 0;
    };
    auto Take = [&Text](char Ch) {
        if (Text.empty() || Text.front() != Ch)
            return false;
        Text.remove_prefix(1);
        return true;
    };
    auto Below = [](std::string_view Run, int Limit) {
        int Value = 0;
        for (char Ch : Run)
            if ((Value = Value * 10 + (Ch - '0')) >= Limit)
                return false;
        return true;
    };
    std::string_view Run;
    if (Text.starts_with("P") || Text.starts_with("-P")) {
        Take('-');
        Take('P');
        // Designators in their order, each at most once, and a T followed by at least one of
        // them; years and months only in a year-to-month value, which passes over days and time.
        bool Any = false;
        for (char Designator : std::string_view("YMD")) {
            std::string_view Saved = Text;
            if (Digits(Run) && Take(Designator)) {
                if (!Months && Designator != 'D')
                    return false;
                Any = true;
            } else {
                Text = Saved;
            }
        }
        if (Take('T')) {
            bool AnyTime = false;
            for (char Designator : std::string_view("HMS")) {
                std::string_view Saved = Text;
                if (Digits(Run) && (Designator != 'S' || !Take('.') || (Digits(Run), true)) &&
                    Take(Designator)) {
                    AnyTime = true;
                    continue;
                }
                Text = Saved;
            }
            Any = AnyTime;
        }
        return Any && Text.empty();
    }
    if (!Take('-'))
        Take('+');
    auto Lead = [&]() {
        if (!Digits(Run))
            return false;
        while (Run.size() > 1 && Run.front() == '0')
            Run.remove_prefix(1);
        return Run.size() <= 9;
    };
    if (Months)
        return Lead() && Take('-') && Digits(Run) && Below(Run, 12) && Text.empty();
    if (!Lead() || !Take(' '))
        return false;
    while (Take(' ')) {
    }
    if (!Digits(Run) || !Below(Run, 24) || !Take(':') || !Digits(Run) || !Below(Run, 60) ||
        !Take(':') || !Digits(Run) || !Below(Run, 60))
        return false;
    if (Take('.'))
        Digits(Run);
    return Text.empty();
}

std::string TSqlCreator::DateRefusalText(const std::vector<std::string>& Row) {
    TTableStruct& Table = Struct();
    std::string Unread, Every;
    // The server's interval refusals share their codes with the date ones (ORA-01850 and on): an
    // interval column's value is named when the server does not read it.
    std::string Intervals, UnreadIntervals;
    const auto AddInterval = [](std::string& Text, const std::string& Name,
                                const std::string& Value) {
        Text += (Text.empty() ? "Column " : "; Column ") + Name + ": the interval " +
                QuotedValueForMessage(Value);
    };
    const auto Add = [](std::string& Text, const std::string& Name, const std::string& Value,
                        const std::string& Format) {
        Text += (Text.empty() ? "Column " : "; Column ") + Name + ": the date " +
                QuotedValueForMessage(Value) + " does not match the date format " + Format;
    };
    const int64_t Count =
        std::min<int64_t>(Table.FSelectedFieldNames.Count(), static_cast<int64_t>(Row.size()));
    for (int64_t Index = 0; Index < Count; ++Index) {
        const std::string& Name = Table.FSelectedFieldNames[Index];
        const std::string& Value = Row[static_cast<size_t>(Index)];
        if (Value.empty() || IsNullDateText(Value))
            continue;
        if (const std::string DBType = AsciiUpper(Table.FFieldDBTypes.Value(Name));
            DBType.starts_with("INTERVAL")) {
            AddInterval(Intervals, Name, Value);
            if (!ReadsAsInterval(Value, DBType.starts_with("INTERVAL YEAR")))
                AddInterval(UnreadIntervals, Name, Value);
            continue;
        }
        // Only a date column's value was bound as a date: a text column beside it (its shown
        // text) is no date the server refused.
        if (!FDateFieldNames.Contains(Name))
            continue;
        std::string Format = Table.FDateFormats.Value(Name);
        if (Format.empty() || IsAutoDetect(Format))
            Format = Table.FDetectedDateFormats.Value(Name);
        if (Format.empty()) {
            // A date column given no format is still named with its value: the server's own
            // refusal names neither.
            Every += (Every.empty() ? "Column " : "; Column ") + Name + ": the date '" + Value +
                     "', which the column reads with no date format";
            continue;
        }
        Add(Every, Name, Value, Format);
        if (!ReadsAsDate(Table.GetDateFormatParser(), Value, Format))
            Add(Unread, Name, Value, Format);
    }
    // Each value its own reader does not read is at fault, a date or an interval; when every one
    // reads, the server's date codes point at the dates first.
    if (!Unread.empty() || !UnreadIntervals.empty())
        return Unread.empty() || UnreadIntervals.empty() ? Unread + UnreadIntervals
                                                         : Unread + "; " + UnreadIntervals;
    return Every.empty() ? Intervals : Every;
}

// Whether Text is a decimal number of 10^126 or more in magnitude, past what Oracle's NUMBER keeps.
static bool PastNumberRange(std::string_view Text) {
    // The load reads a number with the same blanks, tabs and line breaks around it.
    Text = TrimControlsView(Text);
    if (!Text.empty() && (Text.front() == '-' || Text.front() == '+'))
        Text.remove_prefix(1);
    // The power of ten of the first digit that is not zero.
    int64_t Power = 0;
    bool Point = false, Nonzero = false, Digit = false;
    size_t At = 0;
    for (; At < Text.size(); ++At) {
        const char Ch = Text[At];
        if (Ch == '.' && !Point) {
            Point = true;
            continue;
        }
        if (Ch < '0' || Ch > '9')
            break;
        Digit = true;
        if (!Nonzero && Ch == '0') {
            if (Point)
                --Power;
            continue;
        }
        if (!Nonzero) {
            Nonzero = true;
            if (Point)
                --Power;
            continue;
        }
        if (!Point)
            ++Power;
    }
    if (!Digit)
        return false;
    int64_t Exponent = 0;
    if (At < Text.size() && (Text[At] == 'e' || Text[At] == 'E')) {
        ++At;
        const bool Negative = At < Text.size() && Text[At] == '-';
        if (At < Text.size() && (Text[At] == '-' || Text[At] == '+'))
            ++At;
        const size_t Start = At;
        for (; At < Text.size() && Text[At] >= '0' && Text[At] <= '9'; ++At)
            Exponent = std::min<int64_t>(Exponent * 10 + (Text[At] - '0'), int64_t{1} << 40);
        if (At == Start)
            return false;
        if (Negative)
            Exponent = -Exponent;
    }
    return At == Text.size() && Nonzero && Power + Exponent >= 126;
}

// Whether a column of the type keeps NUMBER's range and no narrower one: NUMBER without a
// precision and FLOAT (a type not given may be one).
static bool HasNumberRange(std::string_view Type) {
    Type = TrimControlsView(Type);
    if (Type.empty())
        return true;
    const std::string Upper = AsciiUpper(std::string(Type));
    const size_t Open = Upper.find('(');
    std::string Base = Upper.substr(0, Open);
    while (!Base.empty() && Base.back() == ' ')
        Base.pop_back();
    if (Base == "FLOAT" || Base == "REAL" || Base == "DOUBLE PRECISION")
        return true;
    if (Base != "NUMBER" && Base != "NUMERIC" && Base != "DECIMAL" && Base != "DEC")
        return false;
    if (Open == std::string::npos)
        return true;
    std::string Args = Upper.substr(Open + 1);
    std::erase(Args, ' ');
    return Args == "*)";
}

std::string TSqlCreator::NumberRefusalText(const std::vector<std::string>& Row) {
    TTableStruct& Table = Struct();
    std::string Named;
    const int64_t Count =
        std::min<int64_t>(Table.FSelectedFieldNames.Count(), static_cast<int64_t>(Row.size()));
    for (int64_t Index = 0; Index < Count; ++Index) {
        const std::string& Value = Row[static_cast<size_t>(Index)];
        // A text column takes such a value as written: only a NUMBER's refuses it.
        if (PastNumberRange(Value) &&
            HasNumberRange(Table.FFieldDBTypes.Value(Table.FSelectedFieldNames[Index])))
            Named += (Named.empty() ? "Column " : "; Column ") + Table.FSelectedFieldNames[Index] +
                     ": the number " + QuotedValueForMessage(Value) +
                     " is past the range of a NUMBER (less than 10^126 in magnitude)";
    }
    return Named;
}

bool TSqlCreator::HoldsZoneOfValues(const std::string& Name) {
    TTableStruct& Table = Struct();
    const std::string DBType = Table.FFieldDBTypes.Value(Name);
    // A column that holds a zone keeps the one the value gives; so does a timestamp read with its
    // zone.
    if (Contains(AsciiUpper(DBType), "TIME ZONE"))
        return true;
    if (!FTimestampFieldsFromTypes.Contains(Name) || !DBType.empty())
        return false;
    const std::string Upper = AsciiUpper(Table.FDateFormats.Value(Name));
    return Contains(Upper, "TZH") || Contains(Upper, "TZR");
}

const std::string& TSqlCreator::DateFormatOf(const std::string& Name) {
    TTableStruct& Table = Struct();
    TDateFormatMemo& Memo = FDateFormatMemo;
    if (Memo.Table != &Table || Memo.Formats != Table.FDateFormats.Stamp() ||
        Memo.DBTypes != Table.FFieldDBTypes.Stamp() ||
        Memo.Timestamps != FTimestampFieldsFromTypes.Stamp() || Memo.Kind != Table.GetDBType() ||
        Memo.Answers.size() >= 1024) {
        Memo.Table = &Table;
        Memo.Formats = Table.FDateFormats.Stamp();
        Memo.DBTypes = Table.FFieldDBTypes.Stamp();
        Memo.Timestamps = FTimestampFieldsFromTypes.Stamp();
        Memo.Kind = Table.GetDBType();
        Memo.Answers.clear();
    }
    for (const auto& [Column, Format] : Memo.Answers)
        if (Column == Name)
            return Format;
    // The format as the user wrote it, for messages: the parser reads its words in any case.
    std::string Format = Table.FDateFormats.Value(Name);
    // PostgreSQL's notation has no zone region: its zone is read as the offset's hours and
    // minutes, which a zone column keeps (the format's own zone would be dropped from the value).
    if (UsesPostgresNotation(Table.GetDBType()) && HoldsZoneOfValues(Name))
        Format = DateFormatParserInternal::ReplaceAllIgnoringCase(Format, "TZR", "TZH:TZM");
    return Memo.Answers.emplace_back(Name, std::move(Format)).second;
}

bool TSqlCreator::UsesPostgresNotation(const std::string& Kind) {
    if (Kind != FNotationKind) {
        FNotationKind = Kind;
        FPostgresNotation = ContainsText(Kind, "postgres") || SameText(Kind, "redshift");
    }
    return FPostgresNotation;
}

void TSqlCreator::ClearDateFormats() {
    Struct().FDateFormats.Clear();
}

std::string TSqlCreator::BeforeChristDateLiteral(int64_t Index, const std::string& Date,
                                                 const std::string& Literal) {
    const std::string DBType = AsciiLower(Struct().GetDBType());
    // The value goes in first: a parameter name may hold the letters of the year's mask.
    const std::string Expression =
        ReplaceFirst(FParamExpressions[Index], ":" + FParamNames[Index], Literal);
    // Oracle reads a signed year with SYYYY (-0001 is 1 BC); PostgreSQL's to_timestamp reads a
    // negative year as one before Christ.
    if (Contains(DBType, "oracle"))
        return ReplaceAll(ReplaceAll(Expression, "SYYYY", "YYYY", true), "YYYY", "SYYYY", true);
    if (!Contains(DBType, "postgres"))
        throw EKestrova("The date " + Date + " of column " + ColumnName(Index) +
                        " is before the year 1, which " + Struct().GetDBType() +
                        " has no date literal for.");
    return Expression;
}

void TSqlCreator::RefuseUnshownParts(const std::string& Name, const std::string& Value) {
    const std::string Format = Struct().FDateFormats.Value(Name);
    const std::string Upper = AsciiUpper(Format);
    if (Format.empty() || Contains(Upper, "DETECT") || Contains(Upper, "EXCEL") ||
        Contains(Upper, "ISODATE"))
        return;
    std::string Fraction;
    std::string Zone;
    SplitAfterSeconds(Value, Fraction, Zone);
    // Written without them, the value would be another one, or no date the server reads.
    const char* Part = nullptr;
    if (Fraction.find_first_not_of('0') != std::string::npos && !Contains(Upper, "FF"))
        Part = "a fraction of a second";
    else if (!Zone.empty() && !Contains(Upper, "TZ"))
        Part = "a time zone";
    if (Part)
        throw EKestrova("The value " + Value + " of column " + Name + " holds " + Part +
                        ", which the date format " + Format + " does not show");
}

/// Text as Oracle's joined to_clob('...') (to_nclob) pieces, which go out through Put: Oracle
/// refuses a text literal of more than 4,000 bytes, so each piece holds as many whole characters
/// as fit in OracleLiteralBytes once escaped, never cut inside a character or a doubled quote.
static void PutOracleLongTextLiteral(const TSqlDialect& SqlDialect, std::string_view Text,
                                     bool National, const TSqlCreator::TLiteralSink& Put) {
    const std::string_view Function = National ? "to_nclob('" : "to_clob('";
    bool First = true;
    std::string Piece;
    while (!Text.empty()) {
        // A run without characters to escape is taken whole; another, a character at a time.
        size_t Taken = Utf8CutLength(Text, OracleLiteralBytes);
        Piece = SqlDialect.EscapeString(std::string(Text.substr(0, Taken)));
        if (Taken == 0 || Piece.size() != Taken) {
            Piece.clear();
            Taken = 0;
            while (Taken < Text.size()) {
                size_t Next = Taken + 1;
                while (Next < Text.size() && IsUtf8Continuation(Text[Next]))
                    ++Next;
                const std::string Character =
                    SqlDialect.EscapeString(std::string(Text.substr(Taken, Next - Taken)));
                if (Taken > 0 && Piece.size() + Character.size() > OracleLiteralBytes)
                    break;
                Piece += Character;
                Taken = Next;
            }
        }
        Put(First ? std::string_view() : std::string_view(" || "));
        Put(Function);
        Put(Piece);
        Put("')");
        First = false;
        Text.remove_prefix(Taken);
    }
}

// The fraction's digits without the zeros after the last other digit.
static std::string SignificantFraction(std::string Fraction) {
    const size_t Last = Fraction.find_last_not_of('0');
    Fraction.erase(Last == std::string::npos ? 0 : Last + 1);
    return Fraction;
}

// PostgreSQL's TZH reads a sign and digits: UTC and GMT, regions that are always at offset zero,
// go as +00:00 (another region is refused, its offset changing with the date).
static std::string WithZeroOffsetForUtc(std::string Date) {
    std::string Fraction;
    std::string Zone;
    if (!SplitAfterSeconds(Date, Fraction, Zone) || Date.size() < Zone.size() ||
        !(SameText(Zone, "UTC") || SameText(Zone, "GMT") || SameText(Zone, "Z")) ||
        !SameText(Date.substr(Date.size() - Zone.size()), Zone))
        return Date;
    Date.replace(Date.size() - Zone.size(), Zone.size(), "+00:00");
    return Date;
}

void TSqlCreator::RefuseLostParts(const std::string& Name, const std::string& Value,
                                  const std::string& Literal) {
    std::string Fraction;
    std::string Zone;
    if (!SplitAfterSeconds(Value, Fraction, Zone))
        return;
    std::string WrittenFraction;
    std::string WrittenZone;
    SplitAfterSeconds(Literal, WrittenFraction, WrittenZone);
    // A literal without them would insert another instant than the one read.
    const char* Part = nullptr;
    if (SignificantFraction(Fraction) != SignificantFraction(WrittenFraction))
        Part = "a fraction of a second";
    else if (!Zone.empty() && WrittenZone.empty())
        Part = "a time zone";
    // PostgreSQL reads a zone as hours and minutes only: a region's name would fail the script.
    std::string Region;
    if (!Part && UsesPostgresNotation(Struct().GetDBType()) && !WrittenZone.empty() &&
        std::isalpha(static_cast<unsigned char>(WrittenZone[0])) && !SameText(WrittenZone, "Z") &&
        !SameText(WrittenZone, "UTC") && !SameText(WrittenZone, "GMT")) {
        Region = "the time zone region " + WrittenZone;
        Part = Region.c_str();
    }
    if (Part)
        throw EKestrova("The value " + Value + " of column " + Name + " holds " + Part +
                        ", which the date literal of a " + Struct().GetDBType() +
                        " script does not keep");
}

bool TSqlCreator::IsTextLiteral(int64_t Index, std::string_view Value) {
    const std::string& Name = ColumnName(Index);
    if (IsDateField(Name) || GetFieldType(Index) == TFieldType::ftBoolean || IsNumericField(Name) ||
        FBinaryFieldsFromTypes.Contains(Name))
        return false;
    if (Value == "null")
        return false;
    const TTextList& NullTexts = Struct().FNullTexts;
    const int64_t Pos = NullTexts.IndexOfName(Name);
    if (Pos < 0)
        return true;
    // A huge value is no null text, whatever the case of its letters.
    const std::string& NullText = NullTexts.ValueFromIndex(Pos);
    return Value.size() > 8 * NullText.size() + 64 || !SameText(std::string(Value), NullText);
}

bool TSqlCreator::TakesLongTextLiteral(std::string_view Value) {
    if (AsciiLower(Struct().GetDBType()) != "oracle")
        return false;
    // Escaping never shortens a text.
    return Value.size() > OracleLiteralBytes ||
           Dialect().EscapeString(std::string(Value)).size() > OracleLiteralBytes;
}

std::string TSqlCreator::TextLiteralTarget(int64_t Index, std::string_view Value) {
    const std::string& Name = ColumnName(Index);
    if (TakesLongTextLiteral(Value))
        return ":" + FParamNames[Index];
    if (NeedsNationalLiteral(Name) ||
        (Struct().GetDBType() == "SQL Server" && IsNationalTextField(Name)))
        return FParamExpressions[Index];
    return ":" + FParamNames[Index];
}

void TSqlCreator::PutTextLiteral(int64_t Index, std::string_view Value, const TLiteralSink& Put) {
    const std::string& Name = ColumnName(Index);
    TSqlDialect& SqlDialect = Dialect();
    if (TakesLongTextLiteral(Value)) {
        PutOracleLongTextLiteral(SqlDialect, Value, IsNationalTextField(Name), Put);
        return;
    }
    const bool National = NeedsNationalLiteral(Name) ||
                          (Struct().GetDBType() == "SQL Server" && IsNationalTextField(Name));
    Put(National ? "N'" : "'");
    // Escaped a block at a time, each cut before a character: a huge text is never copied whole.
    constexpr size_t BlockBytes = size_t{1} << 20;
    while (!Value.empty()) {
        size_t Cut = Utf8CutLength(Value, BlockBytes);
        if (Cut == 0)
            Cut = Value.size();
        Put(SqlDialect.EscapeString(std::string(Value.substr(0, Cut))));
        Value.remove_prefix(Cut);
    }
    Put("'");
}

std::vector<std::string> TSqlCreator::SplitAtParam(const std::string& Sql, int64_t Index,
                                                   std::string_view Value) {
    const bool BackslashEscapes = Dialect().EscapeString("\\") != "\\";
    return SplitTemplateAtToken(Sql, TextLiteralTarget(Index, Value), BackslashEscapes);
}

std::string TSqlCreator::ReplaceParamWithValue(const std::string& Sql, int64_t Index,
                                               const std::string& Value) {
    TTableStruct& Table = Struct();
    TSqlDialect& SqlDialect = Dialect();
    const std::string& Name = ColumnName(Index);
    const std::string& Expression = FParamExpressions[Index];
    std::string Target = ":" + FParamNames[Index];
    std::string Text = IsNullText(Name, Value) ? std::string("null") : Value;
    std::string Literal;

    if (IsDateField(Name)) {
        Text = FlattenValue(Text);
        const std::string Lower = AsciiLower(TrimControls(Text));
        // The values of a table are the dates it holds: the zero days, which a load reads as
        // null, are dates like any other there. A file's zero dates are no date, as a load of
        // the same file stores them.
        const auto NoDate = [&](bool ZeroDate) {
            Target = Expression;
            Literal = "null";
            if (ZeroDate && std::find(FScriptRowZeroDates.begin(), FScriptRowZeroDates.end(),
                                      Name) == FScriptRowZeroDates.end())
                FScriptRowZeroDates.push_back(Name);
        };
        const bool ZeroDay = IsZeroDateText(Lower);
        if (IsNullDateText(Lower) && !(FZeroDatesAreDates && ZeroDay)) {
            // The words for no date are shorter than any zero date.
            NoDate(Lower.size() >= 10);
        } else if (Lower == SqlDialect.GetCurrentDateExpr()) {
            Target = Expression;
            Literal = Lower;
        } else {
            const std::string Given = TrimControls(Text);
            RefuseUnshownParts(Name, Given);
            std::string Date = ConvertDateText(Name, Text);
            if (UsesPostgresNotation(Struct().GetDBType()))
                Date = WithZeroOffsetForUtc(Date);
            if (!FZeroDatesAreDates && Date != Given && IsZeroDateText(Date)) {
                // A serial that counts a zero date.
                NoDate(true);
            } else {
                RefuseLostParts(Name, Given, Date);
                // Escaped after conversion, so that no conversion step can cut a doubled quote
                // in half.
                Literal = "'" + SqlDialect.EscapeString(Date) + "'";
                if (Date.size() > 1 && Date[0] == '-' && Date[1] >= '0' && Date[1] <= '9') {
                    Target = Expression;
                    Literal = BeforeChristDateLiteral(Index, Date, Literal);
                }
            }
        }
    } else if (GetFieldType(Index) == TFieldType::ftBoolean) {
        if (Value.empty() || Text == "null") {
            Literal = "null";
        } else {
            const std::string Number = ParseNumber(Index, Value, "SQL");
            if (Contains(AsciiLower(Table.GetDBType()), "postgres")) {
                bool Flag = false;
                if (!TryReadBoolean(Number, Flag))
                    throw EKestrova("'" + Number + "' is not a valid boolean value");
                Literal = Flag ? "True" : "False";
            } else {
                int64_t Integer = 0;
                if (!TryReadInteger(Number, Integer))
                    throw EKestrova("'" + EscapeBytesForMessage(Number) +
                                    "' is not a valid integer value");
                Literal = std::to_string(Integer);
            }
        }
    } else if (IsNumericField(Name)) {
        RefuseOverlongNumber(Text);
        Text = FlattenValue(Text);
        const std::string Lower = AsciiLower(TrimControls(Text));
        Text = NumberInParentheses(Text);
        if (IsOneOf(Lower, {"", "null", "n/a", "na", "-", "--"})) {
            Literal = "null";
        } else {
            Literal = NonFiniteLiteral(Lower, Table.GetDBType(), Name);
            if (Literal.empty()) {
                // Only a plain number may stand bare in a statement; anything else would be SQL.
                Literal = TrimControls(ParseNumber(Index, Text, "SQL"));
                if (!IsPlainNumberText(Literal))
                    throw EKestrova("The value \"" + IniTextForMessage(Value) +
                                    "\" of the numeric column " + Name + " is not a number");
                Literal = NegativeZeroLiteral(Literal, Table.GetDBType());
            }
        }
    } else if (Text == "null") {
        Literal = "null";
    } else if (FBinaryFieldsFromTypes.Contains(Name) && AsciiLower(Table.GetDBType()) == "oracle") {
        // The hexadecimal text of a RAW or BLOB value: Oracle converts a quoted one by itself,
        // servers standing in for it only through the function. Its literal holds 4,000
        // characters at most, and the statement has no way to join bytes beyond them.
        if (Text.size() > OracleLiteralBytes)
            throw EKestrova("The value of the binary column " + Name + " holds " +
                            std::to_string(Text.size() / 2) +
                            " bytes; an Oracle script's literal holds at most " +
                            std::to_string(OracleLiteralBytes / 2) + " bytes");
        Literal = "hextoraw('" + SqlDialect.EscapeString(Text) + "')";
    } else if (FBinaryFieldsFromTypes.Contains(Name) && BinaryLiteralKind(Table.GetDBType())) {
        // Bytes as bytes: a quoted text would store the characters of the hexadecimal digits.
        if (!IsHexBytes(Text))
            throw EKestrova("The value of the binary column " + Name +
                            " is no hexadecimal text of bytes");
        Literal = Contains(AsciiLower(Table.GetDBType()), "postgres")
                      ? "decode('" + Text + "','hex')"
                      : "X'" + Text + "'";
    } else {
        Target = TextLiteralTarget(Index, Text);
        PutTextLiteral(Index, Text, [&Literal](std::string_view Piece) { Literal += Piece; });
    }
    // A dialect that doubles backslashes reads them as escapes inside its literals.
    const bool BackslashEscapes = SqlDialect.EscapeString("\\") != "\\";
    return ReplaceTemplateToken(Sql, Target, Literal, BackslashEscapes);
}
