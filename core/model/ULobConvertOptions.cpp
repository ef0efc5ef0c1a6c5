// Whether the large-object columns of a database source are exported.
#include "core/model/ULobConvertOptions.h"

#include "platform/ini/IniFile.h"

// Copies, stores, loads and compares the two flags that choose whether large-object columns are
// exported. Saving and loading use the same section keys, and a missing key loads as false.
void TLobConvertOptions::Assign(const TLobConvertOptions& Other) {
    ExportClob = Other.ExportClob;
    ExportBlob = Other.ExportBlob;
}

void TLobConvertOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteBool(SectionName, "ExportBlob", ExportBlob);
    Ini.WriteBool(SectionName, "ExportClob", ExportClob);
    Ini.UpdateFile();
}

void TLobConvertOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    ExportBlob = Ini.ReadBool(SectionName, "ExportBlob", false);
    ExportClob = Ini.ReadBool(SectionName, "ExportClob", false);
}

bool TLobConvertOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    // The cast is valid only because IsSameClass has already matched the dynamic classes; a
    // descendant therefore never equals a plain TLobConvertOptions.
    const auto& O = static_cast<const TLobConvertOptions&>(Other);
    return ExportClob == O.ExportClob && ExportBlob == O.ExportBlob;
}
