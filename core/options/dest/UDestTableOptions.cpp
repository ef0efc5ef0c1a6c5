// The table of a table destination: its name, how rows are written, and the SQL-script
// alternative.
#include "core/options/dest/UDestTableOptions.h"

#include "core/options/source/USourceOptionsInternal.h"
#include "platform/ini/IniFile.h"

#include <array>

// The stored LoadType numbers are the positions in this list.
static const std::array<const char*, 4> LoadTypeNames = {"Append", "Replace", "Update", "Upsert"};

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
    Ini.WriteString(SectionName, "SaveToSqlFile", SaveToSqlFile);
    Ini.WriteString(SectionName, "SqlToSqlEncoding", SqlToSqlEncoding);
    Ini.UpdateFile();
}

void TDestTableOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    DestTable = ReadTextWithOlderKey(Ini, SectionName, "DestTable", "Table", "");
    const int64_t Number = Ini.ReadInt64(SectionName, "LoadType", 0);
    FLoadTypeNumber = Number;
    FLoadTypeError = NotANumberError(Ini, SectionName, "LoadType");
    if (Number >= 0 && Number < static_cast<int64_t>(LoadTypeNames.size()))
        LoadType = LoadTypeNames[static_cast<size_t>(Number)];
    UpdateKey = Ini.ReadString(SectionName, "UpdateKey");
    SaveTo = Ini.ReadString(SectionName, "SaveTo", "Database Table");
    if (Ini.ReadBool(SectionName, "SaveToSql", false))
        SaveTo = "SQL File";
    SaveToSqlFile = Ini.ReadString(SectionName, "SaveToSqlFile");
    SqlToSqlEncoding = Ini.ReadString(SectionName, "SqlToSqlEncoding");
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
    if (!FLoadTypeError.empty())
        return FLoadTypeError;
    return RangeError("LoadType", FLoadTypeNumber, 0,
                      static_cast<int64_t>(LoadTypeNames.size()) - 1);
}
