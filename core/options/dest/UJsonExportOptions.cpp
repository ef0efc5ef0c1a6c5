// The format settings of a JSON destination.
#include "core/options/dest/UJsonExportOptions.h"

#include "core/records/UDataWriter.h"
#include "core/ports/UFileWriterMakers.h"
#include "platform/ini/IniFile.h"
#include "tables/UTableStruct.h"

void TJsonExportOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "JsonFormat", JsonFormat);
    Ini.WriteString(SectionName, "ArrayName", ArrayName);
    Ini.UpdateFile();
}

void TJsonExportOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    JsonFormat = Ini.ReadWord(SectionName, "JsonFormat",
                              {"Array With Name", "Array Without Name", "MongoDB Export Format",
                               "JSON Lines", "One By One"},
                              "Array With Name");
    ArrayName = Ini.ReadString(SectionName, "ArrayName");
}

bool TJsonExportOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           JsonFormat == static_cast<const TJsonExportOptions&>(Other).JsonFormat;
}

void TJsonExportOptions::Assign(const TFileExportOptions& Other) {
    CheckAssignable(Other);
    const auto& O = static_cast<const TJsonExportOptions&>(Other);
    JsonFormat = O.JsonFormat;
    ArrayName = O.ArrayName;
}

void TJsonExportOptions::CreateWriter() {
    auto Made = NewJsonFileWriter();
    FJsonWriter = Made.Settings;
    KeepWriter(std::move(Made.Writer), Made.Settings);
}

void TJsonExportOptions::SetupWriter() {
    WriterSettings();
    FJsonWriter->SetJsonFormat(JsonFormat);
    FJsonWriter->SetArrayName(ArrayName);
    FJsonWriter->SetDestOptions(FTableStruct.get());
}

void TJsonExportOptions::SetItemName(const std::string& Name) {
    ArrayName = Name;
}
