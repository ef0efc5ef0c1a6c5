// The Oracle form of the database destination: array DML for appending and replacing, row by row
// otherwise, and no BFILE columns.
#include "database/readwrite/UOracleWriter.h"

#include "platform/text/TextBasics.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tables/UDateValueWriter.h"
#include "tables/USqlCreator.h"
#include "tables/UTableStruct.h"

#include <utility>
#include <vector>

std::string TOracleWriter::WriteMethodFor(const std::string& WriteMode, bool BinaryLob) {
    const std::string Mode = AsciiLower(WriteMode);
    const bool Appends = Mode == "append" || Mode == "replace";
    return Appends && !BinaryLob ? "batch_operate" : "one_by_one";
}

void TOracleWriter::ApplyDefaultWriteMethod() {
    FWriteMethod = WriteMethodFor(GetWriteMode(), Creator().HasBinaryLob());
}

void TOracleWriter::CheckColumnTypes() {
    if (Creator().HasFieldDBType("BFILE")) {
        FStopFlag = true;
        throw EKestrova("BFILE is not supported now.");
    }
    CheckFormatsNameTheDay();
}

void TOracleWriter::CheckFormatsNameTheDay() {
    const TTableStruct* Struct = Creator().GetTableStruct();
    if (!Struct)
        return;
    const TTextList& Formats = Struct->FDateFormats;
    for (int64_t Entry = 0; Entry < static_cast<int64_t>(Formats.Count()); ++Entry) {
        const std::string Name = Formats.Name(Entry);
        const std::string Format = Formats.ValueFromIndex(Entry);
        // A detected time of day refuses its values one by one, and says so in the log.
        if (!WritesInDateFormat(Format) || Struct->FTimeOnlyDateColumns.IndexOf(Name) >= 0)
            continue;
        const std::string Type = AsciiUpper(TrimControls(Struct->FFieldDBTypes.Value(Name)));
        if (Type.find("DATE") == std::string::npos && Type.find("TIMESTAMP") == std::string::npos)
            continue;
        // The server would give each value a day of its own choosing (the current month's
        // first): the same file would load differently each month.
        if (TDateValueFormat(Format, Name).NamesNoDay()) {
            FStopFlag = true;
            throw EKestrova("The date format " + Format + " of column " + Name +
                            " names no day, and the column is of type " + Type +
                            ", which takes a day with each time: no row is loaded. A date format "
                            "that names the day, or a text column, takes such values.");
        }
    }
}

// A name as the dictionary spells it, quoted so that the server takes it as it stands.
static std::string QuotedName(const std::string& Name) {
    std::string Quoted = "\"";
    for (const char C : Name)
        Quoted += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Quoted + "\"";
}

void TOracleWriter::CheckDeleteKeepsOtherTables() {
    db::Connection* Connection = GetConnection();
    const TTableStruct* Struct = Creator().GetTableStruct();
    if (!Connection || !Struct)
        return;
    std::string Owner = TrimControls(Struct->FSchema);
    if (Owner.empty())
        Owner = AsciiUpper(Connection->Username());
    const std::string Table = TrimControls(Struct->FTableName);
    // The tables whose rows a delete of this table's rows would delete too, or change.
    struct TChild {
        std::string Owner;
        std::string Table;
        std::string Rule;
    };
    std::vector<TChild> Children;
    {
        db::Query Statement(Connection);
        Statement.SetSQL("select c.owner, c.table_name, c.delete_rule from all_constraints c, "
                         "all_constraints p where c.constraint_type = 'R' and c.delete_rule in "
                         "('CASCADE', 'SET NULL', 'SET DEFAULT') "
                         "and c.r_owner = p.owner and c.r_constraint_name = p.constraint_name "
                         "and p.owner = :OWNER and p.table_name = :TABLE_NAME");
        Statement.ParamByName("OWNER").SetAsString(Owner);
        Statement.ParamByName("TABLE_NAME").SetAsString(Table);
        for (Statement.Open(); !Statement.Eof(); Statement.Next()) {
            TChild Child{Statement.Fields(0).AsString(), Statement.Fields(1).AsString(),
                         Statement.Fields(2).AsString()};
            // A table that refers to itself changes only its own rows, which a replace empties.
            if (Child.Owner != Owner || Child.Table != Table)
                Children.push_back(std::move(Child));
        }
    }
    for (const TChild& Child : Children) {
        const std::string Name = QuotedName(Child.Owner) + "." + QuotedName(Child.Table);
        db::Query Count(Connection);
        Count.SetSQL("select count(*) from " + Name);
        Count.Open();
        const std::string Rows = Count.Fields(0).AsString();
        if (Rows == "0")
            continue;
        const std::string WouldDo =
            Child.Rule == "CASCADE"
                ? " rows, which emptying " + Creator().GetQualifiedTableName() + " would delete too"
                : " rows, whose references emptying " + Creator().GetQualifiedTableName() +
                      " would set to " + (Child.Rule == "SET NULL" ? "NULL" : "their default");
        throw EKestrova("The table " + Creator().GetQualifiedTableName() +
                        " was not replaced: the table " + Name + " refers to it with ON DELETE " +
                        Child.Rule + " and holds " + Rows + WouldDo +
                        ". Nothing was changed; load with another load type, or empty " + Name +
                        " first if its rows are to go.");
    }
}
