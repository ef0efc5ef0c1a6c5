// The SQL dialect base: the defaults of every answer whose text differs between database kinds.
#include "database/dialects/UDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"

#include "platform/base/Error.h"
#include "tables/UFieldInfo.h"
#include "tables/UIndexInfo.h"
#include "support/UTextList.h"

// Supplies the fallback SQL texts and capability answers that each database kind inherits and
// overrides where it differs. The larger texts are assembled from smaller virtual ones, so
// overriding quoting, the default clause or the identity clause also changes column definitions
// and the add and alter statements built on them. The yes-or-no answers are mostly advice to the
// caller: the statement builders do not consult them, except for the column position and the date
// conversion. Nothing is stored between calls, so no order of calls is needed.
std::string TDBHelper::ClassName() const {
    return "TDBHelper";
}

// --- Names and literals ---

std::string TDBHelper::QuoteName(const std::string& Name) const {
    return Name;
}

std::string TDBHelper::QualifyName(const std::string& Schema, const std::string& Table) const {
    // Table and schema are quoted separately, so the joining dot stays outside the quotes. With
    // the unchanged base quoting, " HR " and "EMP" give "HR.EMP", and a blank schema gives just
    // "EMP".
    std::string Result = QuoteName(TrimControls(Table));
    const std::string TrimmedSchema = TrimControls(Schema);
    if (!TrimmedSchema.empty())
        Result = QuoteName(TrimmedSchema) + "." + Result;
    return Result;
}

std::string TDBHelper::EscapeString(const std::string& Text) const {
    return dbtext::ReplaceAll(Text, "'", "''");
}

std::string TDBHelper::GetQuotedNameList(const TTextList& Names) const {
    std::string Result;
    for (size_t Index = 0; Index < Names.Count(); ++Index) {
        if (Index > 0)
            Result += ",";
        const std::string& Name = Names[static_cast<int64_t>(Index)];
        // An empty name still takes its place in the list, so the positions match the input: A, an
        // empty name and B give "A,'',B" under the base quoting.
        Result += Name.empty() ? std::string("''") : QuoteName(Name);
    }
    return Result;
}

// --- Writing rows ---

bool TDBHelper::UseTransaction() const {
    return true;
}

int TDBHelper::GetCommitCount() const {
    return 1000;
}

std::string TDBHelper::GetUpsertSql(const std::string& Schema, const std::string& Table,
                                    const std::string& KeyColumn, const TTextList& ColumnNames,
                                    const TTextList& ValueExprs) const {
    // ClassName is virtual, so the message names the concrete kind that lacks the statement.
    throw EKestrova("Class: " + ClassName() + " does not support GetUpsertSql");
}

std::string TDBHelper::GetParamExpr(const std::string& ParamName, const std::string& DBType) const {
    return ":" + ParamName;
}

std::string TDBHelper::GetLobParamExpr(const std::string& ParamName,
                                       const std::string& DBType) const {
    return ":" + ParamName;
}

std::string TDBHelper::GetCurrentDateExpr() const {
    return {};
}

std::string TDBHelper::GetStringToDateFunction(TFieldType FieldType) const {
    if (SupportsStringToDate())
        throw EKestrova("Class: " + ClassName() + " Should implement GetStringToDateFunction");
    return {};
}

// Walks both lists in step and collects the pieces from which a kind composes its own statement.
// Columns ID and NAME with values :ID and :NAME, key ID and UpdateKeyColumn false give "ID,NAME",
// ":ID,:NAME", "NAME=:NAME" and the condition "ID=:ID" under the base quoting. A value expression
// can thus appear more than once in the finished statement.
TDBHelper::TUpsertParts TDBHelper::BuildUpsertParts(const std::string& KeyColumn,
                                                    const TTextList& ColumnNames,
                                                    const TTextList& ValueExprs,
                                                    bool UpdateKeyColumn) const {
    // Must come before the loop, which indexes ValueExprs with positions counted from ColumnNames.
    if (ColumnNames.Count() != ValueExprs.Count())
        throw EKestrova("Upsert statement: " + std::to_string(ColumnNames.Count()) +
                        " columns but " + std::to_string(ValueExprs.Count()) + " values");
    TUpsertParts Parts;
    int64_t KeyIndex = -1;
    for (size_t Index = 0; Index < ColumnNames.Count(); ++Index) {
        const auto Position = static_cast<int64_t>(Index);
        const std::string& Column = ColumnNames[Position];
        const std::string& Value = ValueExprs[Position];
        const std::string Quoted = QuoteName(Column);
        // The comparison uses the raw names, before quoting, and respects case: "id" does not
        // match the key "ID".
        const bool IsKey = Column == KeyColumn;
        // If the key column is listed twice, the first position wins and supplies the value in
        // KeyCondition.
        if (IsKey && KeyIndex < 0)
            KeyIndex = Position;
        if (Index > 0) {
            Parts.ColumnList += ",";
            Parts.ValueList += ",";
        }
        Parts.ColumnList += Quoted;
        Parts.ValueList += Value;
        // The key is skipped only after it has joined the column and value lists, because the
        // insert half still needs it.
        if (IsKey && !UpdateKeyColumn)
            continue;
        // The comma depends on the text so far, not on Index: when the key comes first and is
        // skipped, the second column must start the list without a comma. UpdateList stays empty
        // when the key is the only column and is not updated.
        if (!Parts.UpdateList.empty())
            Parts.UpdateList += ",";
        Parts.UpdateList += Quoted + "=" + Value;
    }
    if (KeyIndex < 0)
        throw EKestrova("Upsert statement: the key column \"" + KeyColumn +
                        "\" is not among the columns");
    Parts.KeyCondition = QuoteName(KeyColumn) + "=" + ValueExprs[KeyIndex];
    return Parts;
}

// --- Reading ---

std::string TDBHelper::GetLimitSql(const std::string& Sql, int64_t RowCount) const {
    // RowCount is ignored here, so a caller that needs a bound must limit its own reading for
    // kinds that do not override this.
    return Sql;
}

bool TDBHelper::SupportsQueryRecCount(db::Connection* Connection, const std::string& Sql) const {
    return true;
}

// --- Column definitions ---

std::string TDBHelper::GetTextLobTypeName() const {
    return "CLOB";
}

std::string TDBHelper::GetIdentityClause() const {
    return {};
}

std::string TDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    return {};
}

// Appends the parts in a fixed order: name and type, default, nullability, identity. A not-null
// NAME of type VARCHAR(20) without a default gives "NAME VARCHAR(20) not null ", trailing blank
// included.
std::string TDBHelper::GetColumnDefinition(const TFieldInfo& Field) const {
    std::string Result = QuoteName(Field.Name) + " " + Field.DataType;
    if (!Field.DefaultValue.empty())
        Result += GetDefaultClause(Field);
    if (Field.NotNull)
        Result += " not null ";
    // Both flags are required, so an auto-increment column outside the primary key gets no
    // identity clause.
    if (Field.PrimaryKey && Field.AutoIncrement) {
        const std::string Identity = GetIdentityClause();
        if (!Identity.empty())
            Result += " " + Identity;
    }
    return Result;
}

void TDBHelper::AdjustFieldTypes(TTextList& FieldTypes) const {}

// --- Altering tables ---

bool TDBHelper::CanAlterTable() const {
    return true;
}

bool TDBHelper::CanRenameTable() const {
    return true;
}

std::string TDBHelper::GetRenameTableSql(const std::string& OldName,
                                         const std::string& NewName) const {
    return "ALTER TABLE " + OldName + " RENAME TO " + NewName + ";";
}

bool TDBHelper::SupportsColumnPosition() const {
    return false;
}

std::string TDBHelper::GetAddColumnSql(const std::string& Table, const std::string& AfterColumn,
                                       const TFieldInfo& Field) const {
    std::string Position;
    // An empty AfterColumn means the first place, not the last. AfterColumn is inserted as given,
    // while the new column's name is quoted by GetColumnDefinition, so the caller must quote the
    // former itself.
    if (SupportsColumnPosition())
        Position = AfterColumn.empty() ? std::string(" FIRST") : " AFTER " + AfterColumn;
    return "ALTER TABLE " + Table + " ADD " + GetColumnDefinition(Field) + Position + ";";
}

bool TDBHelper::CanDropColumn() const {
    return true;
}

std::string TDBHelper::GetDropColumnSql(const std::string& Table, const std::string& Column) const {
    return "ALTER TABLE " + Table + " DROP COLUMN " + Column + ";";
}

bool TDBHelper::CanRenameColumn() const {
    return true;
}

std::string TDBHelper::GetRenameColumnSql(const std::string& Table, const std::string& OldName,
                                          const std::string& NewName) const {
    return "ALTER TABLE " + Table + " RENAME COLUMN " + OldName + " TO " + NewName + ";";
}

bool TDBHelper::CanAlterColumn() const {
    return true;
}

std::string TDBHelper::GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                         const TFieldInfo& NewField) const {
    // OldField is unused here: the statement restates the whole new definition instead of only the
    // differences. The column name comes from NewField, so a rename has to be carried out
    // separately beforehand.
    return "ALTER TABLE " + Table + " ALTER COLUMN " + GetColumnDefinition(NewField) + ";";
}

bool TDBHelper::CanChangeDefault() const {
    return true;
}

bool TDBHelper::CanChangeNullable() const {
    return true;
}

bool TDBHelper::CanChangeKey() const {
    return true;
}

std::string TDBHelper::GetDropPrimaryKeySql(const std::string& Table) const {
    return "ALTER TABLE " + Table + " DROP PRIMARY KEY;";
}

std::string TDBHelper::GetAddPrimaryKeySql(const std::string& Table,
                                           const std::string& Columns) const {
    // Columns is one ready-made text, such as "ID,CODE" for a compound key, and goes between the
    // parentheses without quoting.
    return "ALTER TABLE " + Table + " ADD PRIMARY KEY (" + Columns + ");";
}

// --- Indexes ---

std::string TDBHelper::GetCreateIndexSql(const std::string& Table, const TIndexInfo& Index) const {
    // The comparison respects case, so "unique" or any other kind of index yields a plain one.
    const std::string Kind = Index.IndexType == "UNIQUE" ? "UNIQUE" : "";
    return "CREATE " + Kind + " INDEX " + Index.Name + " ON " + Table + " (" + Index.ColumnList +
           ");";
}

std::string TDBHelper::GetDropIndexSql(const std::string& Table,
                                       const std::string& IndexName) const {
    // Table is left out of this text, so the index name alone has to identify the index.
    return "DROP INDEX " + IndexName + ";";
}

bool TDBHelper::CanAlterIndex() const {
    return false;
}
