// The schema of a database source, and the tables it offers.
#include "core/options/source/USourceSchemaOptions.h"

#include "core/ports/USourceDBSide.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "platform/ini/IniFile.h"

// Stores a schema name and a view flag in a session section, and fills a list of names for that
// schema from the registered source database. Loading also refreshes the list when a database is
// registered, so a catalogue error can come out of LoadFromFile after both settings are already
// set. SameAs leaves the list out of the comparison.
void TSourceSchemaOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "SourceSchema", SourceSchema);
    Ini.WriteBool(SectionName, "ShowViews", ShowViews);
    Ini.UpdateFile();
}

void TSourceSchemaOptions::LoadFromFile(const std::string& FileName,
                                        const std::string& SectionName) {
    {
        // The inner block ends the IniFile before RefreshTables starts its catalogue queries.
        IniFile Ini(FileName);
        SourceSchema = ReadNameWithOlderKey(Ini, SectionName, "SourceSchema", "Schema", "");
        ShowViews = Ini.ReadBool(SectionName, "ShowViews", false);
    }
    // The list only helps the schema page; a session loads without a logon.
    if (FindSourceDBSide())
        RefreshTables();
}

bool TSourceSchemaOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Schema = static_cast<const TSourceSchemaOptions&>(Other);
    return SourceSchema == Schema.SourceSchema && ShowViews == Schema.ShowViews;
}

void TSourceSchemaOptions::RefreshTables() {
    TSourceDBSide& Side = GetSourceDBSide();
    const std::string Schema = SourceSchema.empty() ? Side.GetCurrentSchema() : SourceSchema;
    // The assignment drops the earlier list, so repeated refreshes do not pile up names.
    Tables = Side.GetTables(Schema);
    if (!ShowViews)
        return;
    const std::vector<std::string> Views = Side.GetViews(Schema);
    Tables.insert(Tables.end(), Views.begin(), Views.end());
}
