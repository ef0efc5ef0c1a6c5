// The table of a table destination: its name, how rows are written, and the SQL-script
// alternative.
#include "core/options/dest/UDestTableOptions.h"

#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"

#include <array>
#include <cctype>

/// "Database Table" or "SQL File" for the two words in any case, with or without their blank;
/// any other text as it stands.
static std::string SaveToName(const std::string& Text) {
    std::string Letters;
    for (const char C : Text)
        if (C != ' ')
            Letters += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Letters == "databasetable")
        return "Database Table";
    if (Letters == "sqlfile")
        return "SQL File";
    return Text;
}

void TDestTableOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "DestTable", DestTable);
    if (LoadType.empty())
        LoadType = "Replace";
    for (size_t Number = 0; Number < LoadTypeNames.size(); ++Number) {
        if (LoadType != LoadTypeNames[Number])
            continue;
        Ini.WriteInteger(SectionName, "LoadType", static_cast<int64_t>(Number));
        if (Number >= 2)
            Ini.WriteString(SectionName, "UpdateKey", UpdateKey);
    }
    Ini.WriteString(SectionName, "SaveTo", SaveTo);
    Ini.WritePath(SectionName, "SaveToSqlFile", SaveToSqlFile);
    Ini.WriteString(SectionName, "SqlToSqlEncoding", SqlToSqlEncoding);
    Ini.UpdateFile();
}

void TDestTableOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    DestTable = ReadNameWithOlderKey(Ini, SectionName, "DestTable", "Table", "");
    const int64_t Number = Ini.ReadInt64(SectionName, "LoadType", 0);
    FLoadTypeNumber = Number;
    FLoadTypeError = NotANumberError(Ini, SectionName, "LoadType");
    // The mode decides whether the table's rows stay: its default is said before the run.
    if (!Ini.ValueExists(SectionName, "LoadType"))
        NoteIniDefaultTaken(FileName, SectionName, "LoadType",
                            "the rows are added to the table's own (LoadType=0, Append)");
    if (Number >= 0 && Number < static_cast<int64_t>(LoadTypeNames.size()))
        LoadType = LoadTypeNames[static_cast<size_t>(Number)];
    UpdateKey = Ini.ReadColumns(SectionName, "UpdateKey");
    FSaveToError.clear();
    SaveTo = SaveToName(Ini.ReadString(SectionName, "SaveTo", "Database Table"));
    if (SaveTo != "Database Table" && SaveTo != "SQL File")
        FSaveToError = IniSettingForMessage("SaveTo", SaveTo) +
                       " is neither \"Database Table\" nor \"SQL File\"";
    if (Ini.ReadBool(SectionName, "SaveToSql", false)) {
        SaveTo = "SQL File";
        FSaveToError.clear();
    }
    std::string PathError;
    SaveToSqlFile = Ini.ReadPath(SectionName, "SaveToSqlFile", "", &PathError);
    // A script asked for without its name would otherwise load the table instead.
    if (FSaveToError.empty() && SaveTo == "SQL File" && SaveToSqlFile.empty())
        FSaveToError = "SaveToSqlFile is empty, but SaveTo=SQL File asks for a script";
    else if (FSaveToError.empty() && SaveTo == "SQL File")
        FSaveToError = PathError;
    SqlToSqlEncoding = Ini.ReadString(SectionName, "SqlToSqlEncoding");
    // Neither a table nor a script can be written without the table's name.
    // A pair of quotes around nothing names no table either (it is no quoted name).
    FTableError = BlankTableNameProblem(DestTable, "the table to load");
}

bool TDestTableOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TDestTableOptions&>(Other);
    return DestTable == O.DestTable && LoadType == O.LoadType && UpdateKey == O.UpdateKey &&
           SaveTo == O.SaveTo && SaveToSqlFile == O.SaveToSqlFile &&
           SameEncodingName(SqlToSqlEncoding, O.SqlToSqlEncoding);
}

std::string TDestTableOptions::Validate() const {
    if (!FTableError.empty())
        return FTableError;
    if (!FLoadTypeError.empty())
        return FLoadTypeError;
    if (!FSaveToError.empty())
        return FSaveToError;
    if (std::string Error = RangeError("LoadType", FLoadTypeNumber, 0,
                                       static_cast<int64_t>(LoadTypeNames.size()) - 1);
        !Error.empty())
        return Error;
    // Without a key every row of the table would be overwritten by each row of the source.
    if ((LoadType == "Update" || LoadType == "Upsert") && TrimControls(UpdateKey).empty())
        return "UpdateKey is empty: LoadType=" + std::to_string(FLoadTypeNumber) + " (" + LoadType +
               ") writes each row by its key column; name that column";
    return "";
}
