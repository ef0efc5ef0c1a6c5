// The DBF SQL dialect: bracketed table names without schema, no transactions, Visual FoxPro field
// types.
#pragma once

#include "database/dialects/UDBHelper.h"

#include <string>
#include <utility>

/// The dialect of DBF files; scripts only. DBF has no upsert statement.
class TDBFDBHelper : public TDBHelper {
public:
    static constexpr const char* VisualFoxPro = "dfVisualFoxPro";

    /// DBFFormat: the "DBFFormat" of the connection the statements are for.
    explicit TDBFDBHelper(std::string DBFFormat = VisualFoxPro)
        : FDBFFormat(std::move(DBFFormat)) {}

    std::string ClassName() const override;
    /// The name in brackets, a "]" inside doubled; a name already bracketed stays as it is.
    std::string QuoteName(const std::string& Name) const override;
    /// QuoteName of the trimmed table; the schema is ignored.
    std::string QualifyName(const std::string& Schema, const std::string& Table) const override;
    bool UseTransaction() const override;
    bool SupportsStringToDate() const override;
    /// False when the lower-case statement contains "where ".
    bool SupportsQueryRecCount(db::Connection* Connection, const std::string& Sql) const override;
    /// "Memo".
    std::string GetTextLobTypeName() const override;
    /// For the Visual FoxPro format: varchar types become char (varchar(255) becomes
    /// char(254)), datetime types date, and integer, double and float numeric.
    void AdjustFieldTypes(TTextList& FieldTypes) const override;
    bool CanAlterTable() const override;
    bool CanRenameTable() const override;

private:
    std::string FDBFFormat;
};
