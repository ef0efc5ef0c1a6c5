// The DBF SQL dialect: bracketed table names without schema, no transactions, Visual FoxPro field
// types.
#include "database/dialects/UDBFDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"
#include "support/UTextList.h"

// Answers the questions of the SQL dialect base for DBF files, whose statements are only ever
// written to scripts here. Both kinds of table change are refused, and row writing is told to go
// without transactions. The format text given at construction is the only state, and it matters
// only when column types are rewritten.
std::string TDBFDBHelper::ClassName() const {
    return "TDBFDBHelper";
}

std::string TDBFDBHelper::QuoteName(const std::string& Name) const {
    return dbtext::QuoteNameWith(Name, '[', ']');
}

std::string TDBFDBHelper::QualifyName(const std::string& Schema, const std::string& Table) const {
    return QuoteName(TrimControls(Table));
}

bool TDBFDBHelper::UseTransaction() const {
    return false;
}

bool TDBFDBHelper::SupportsStringToDate() const {
    return false;
}

bool TDBFDBHelper::SupportsQueryRecCount(db::Connection* Connection, const std::string& Sql) const {
    return AsciiLower(Sql).find("where ") == std::string::npos;
}

std::string TDBFDBHelper::GetTextLobTypeName() const {
    return "Memo";
}

void TDBFDBHelper::AdjustFieldTypes(TTextList& FieldTypes) const {
    // The factory passes Visual FoxPro also for a missing connection or "dfAuto", so only another
    // explicitly set format leaves the list untouched.
    if (FDBFFormat != VisualFoxPro)
        return;
    for (int64_t Pos = 0; Pos < static_cast<int64_t>(FieldTypes.Count()); ++Pos) {
        const std::string Type = AsciiLower(FieldTypes.ValueFromIndex(Pos));
        std::string Adjusted = Type;
        // Cutting after "var" also handles prefixed types: "nvarchar(20)" finds "var" at 1 and
        // keeps "char(20)" from 4.
        if (Type.find("varchar") != std::string::npos)
            Adjusted = Type == "varchar(255)" ? std::string("char(254)")
                                              : Type.substr(Type.find("var") + 3);
        else if (Type.find("datetime") != std::string::npos)
            Adjusted = "date";
        else if (Type == "integer" || Type == "double" || Type == "float")
            Adjusted = "numeric";
        else
            continue;
        // Only rewritten entries reach this line, so the others keep their original letter case.
        FieldTypes[Pos] = FieldTypes.Name(Pos) + "=" + Adjusted;
    }
}

bool TDBFDBHelper::CanAlterTable() const {
    return false;
}

bool TDBFDBHelper::CanRenameTable() const {
    return false;
}
