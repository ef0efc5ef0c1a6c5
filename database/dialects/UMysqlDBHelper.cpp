// The MySQL SQL dialect: grave-accent names, backslash escapes, ON DUPLICATE KEY upserts, LIMIT and
// MODIFY COLUMN texts.
#include "database/dialects/UMysqlDBHelper.h"

#include <charconv>
#include <system_error>
#include "database/dialects/UDBTextInternal.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "support/UTextList.h"
#include "tables/UFieldInfo.h"

// Builds MySQL statement texts and adapts column types to MySQL, without executing anything or
// keeping state. Statement methods combine base-class pieces such as BuildUpsertParts and
// GetColumnDefinition with this dialect's own quoting and escaping. AdjustFieldTypes works
// differently: it edits a caller's list of "name=type" entries in place, reading the lengths
// through VarcharLength, which throws on a malformed type.
std::string TMysqlDBHelper::ClassName() const {
    return "TMysqlDBHelper";
}

std::string TMysqlDBHelper::QuoteName(const std::string& Name) const {
    // Opening and closing marks are the same here, so an accent inside the name counts as a
    // closing mark and is doubled.
    return dbtext::QuoteNameWith(Name, '`', '`');
}

std::string TMysqlDBHelper::EscapeString(const std::string& Text) const {
    // Backslashes first, so the backslash added before a quote is not doubled. Line breaks and
    // NUL go in as escapes too: the command-line client turns a CR LF inside a literal into LF
    // and refuses NUL.
    std::string Result = dbtext::ReplaceAll(Text, "\\", "\\\\");
    // A backslash followed by a quote ends up as three backslashes and a quote: the first step
    // doubled the backslash, and this one adds another for the quote.
    Result = dbtext::ReplaceAll(Result, "'", "\\'");
    Result = dbtext::ReplaceAll(Result, "\r", "\\r");
    Result = dbtext::ReplaceAll(Result, "\n", "\\n");
    // The length is given explicitly because a view made from "\0" alone would be empty, and
    // ReplaceAll leaves the text unchanged for an empty From.
    return dbtext::ReplaceAll(Result, std::string_view("\0", 1), "\\0");
}

int TMysqlDBHelper::GetCommitCount() const {
    return 50;
}

std::string TMysqlDBHelper::GetUpsertSql(const std::string& Schema, const std::string& Table,
                                         const std::string& KeyColumn, const TTextList& ColumnNames,
                                         const TTextList& ValueExprs) const {
    // No key condition is needed: the server finds the existing row through a primary or unique
    // key, so KeyColumn must be covered by one for the update branch to be taken. The key itself
    // stays out of the update list.
    const TUpsertParts Parts =
        BuildUpsertParts(KeyColumn, ColumnNames, ValueExprs, /*UpdateKeyColumn=*/false);
    // A key-only row has nothing else to update, and an empty list is not valid.
    const std::string UpdateList = Parts.UpdateList.empty()
                                       ? QuoteName(KeyColumn) + "=" + QuoteName(KeyColumn)
                                       : Parts.UpdateList;
    return "INSERT INTO " + QualifyName(Schema, Table) + " (" + Parts.ColumnList + ")\r\nVALUES (" +
           Parts.ValueList + ")\r\nON DUPLICATE KEY UPDATE " + UpdateList;
}

bool TMysqlDBHelper::SupportsStringToDate() const {
    return true;
}

std::string TMysqlDBHelper::GetStringToDateFunction(TFieldType FieldType) const {
    return "str_to_date";
}

std::string TMysqlDBHelper::GetLimitSql(const std::string& Sql, int64_t RowCount) const {
    return Sql + " limit " + std::to_string(RowCount);
}

bool TMysqlDBHelper::SupportsQueryRecCount(db::Connection* Connection,
                                           const std::string& Sql) const {
    const std::string Lower = AsciiLower(Sql);
    const size_t First = Lower.find("select");
    // A second "select" stands for a subquery or union. The test is purely textual, so the word
    // inside a name or literal counts too: "select a from selected" gives false.
    return First == std::string::npos || Lower.find("select", First + 1) == std::string::npos;
}

std::string TMysqlDBHelper::GetTextLobTypeName() const {
    return "TEXT";
}

std::string TMysqlDBHelper::GetIdentityClause() const {
    return "AUTO_INCREMENT";
}

std::string TMysqlDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    const std::string& Type = Field.DataType;
    const std::string& Value = Field.DefaultValue;
    // Types are compared exactly, in lower case and without a length. For the time types the
    // field's own DefaultValue is not used.
    if (Type == "timestamp")
        return " DEFAULT CURRENT_TIMESTAMP ";
    if (Type == "date" || Type == "datetime")
        return " DEFAULT NOW() ";
    // A bit column with 1 gives " DEFAULT 1 ", whereas a varchar(10) column with 1 falls through
    // to " DEFAULT '1' ".
    if ((Type == "boolean" || Type == "bit") && dbtext::IsBareDefault(Value))
        return " DEFAULT " + Value + " ";
    return " DEFAULT '" + EscapeString(Value) + "' ";
}

bool TMysqlDBHelper::SupportsColumnPosition() const {
    return true;
}

std::string TMysqlDBHelper::GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                              const TFieldInfo& NewField) const {
    // MODIFY COLUMN replaces the whole definition, and attributes not repeated are lost, so the
    // complete definition of the new field is written.
    return "ALTER TABLE " + Table + " MODIFY COLUMN " + GetColumnDefinition(NewField) + ";";
}

std::string TMysqlDBHelper::GetDropIndexSql(const std::string& Table,
                                            const std::string& IndexName) const {
    return "ALTER TABLE " + Table + " DROP INDEX " + IndexName + ";";
}

/// The n of "varchar(n)" in a lower-case type.
static int64_t VarcharLength(const std::string& Name, const std::string& Type) {
    const size_t Open = Type.find("varchar(");
    // The 8 is the length of "varchar(". For "varchar(40)" Start is 8, Close is 10 and Digits is
    // "40". A missing bracket passes npos along until Digits is left empty, which the check below
    // turns into the exception.
    const size_t Start = Open == std::string::npos ? Open : Open + 8;
    const size_t Close = Start == std::string::npos ? Start : Type.find(')', Start);
    int64_t Length = 0;
    const std::string Digits = Close == std::string::npos
                                   ? std::string()
                                   : TrimControls(Type.substr(Start, Close - Start));
    const char* End = Digits.data() + Digits.size();
    auto [Stop, Error] = std::from_chars(Digits.data(), End, Length);
    // Comparing Stop with End refuses trailing text, as in "40 char", and a number too large for
    // int64_t sets Error.
    if (Digits.empty() || Error != std::errc() || Stop != End)
        throw EKestrova("The type \"" + Type + "\" of column " + Name +
                        " has no valid varchar length");
    return Length;
}

void TMysqlDBHelper::AdjustFieldTypes(TTextList& FieldTypes) const {
    const auto Count = static_cast<int64_t>(FieldTypes.Count());
    int64_t Total = 0;
    for (int64_t Pos = 0; Pos < Count; ++Pos) {
        const std::string Type = FieldTypes.ValueFromIndex(Pos);
        // The search matches anywhere in the type, so "nvarchar(40)" counts as well. This pass
        // parses each varchar length before anything is changed, so a malformed type throws with
        // the list still as it was.
        if (Type.find("varchar") != std::string::npos)
            Total += VarcharLength(FieldTypes.Name(Pos), Type);
    }
    // A total of exactly 20000 changes nothing. Three columns of 8000 and one of 200 add up to
    // 24200: the three become text and the 200 stays varchar.
    if (Total <= 20000)
        return;
    for (int64_t Pos = 0; Pos < Count; ++Pos) {
        const std::string Type = FieldTypes.ValueFromIndex(Pos);
        if (Type.find("varchar") != std::string::npos &&
            VarcharLength(FieldTypes.Name(Pos), Type) > 250)
            FieldTypes[Pos] = FieldTypes.Name(Pos) + "=text";
    }
}
