// The format settings of a JSON destination.
#include "core/options/dest/UJsonExportOptions.h"

#include "core/records/UDataWriter.h"
#include "core/ports/UFileWriterMakers.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "support/UTextCaseInternal.h"
#include "tables/UTableStruct.h"

// Stores the JSON layout and array name in the session file and passes them to the writer.
// CreateWriter keeps a second, JSON-typed pointer to the settings of the writer that the base
// class owns, and SetupWriter works through it. An array name set by SetItemName reaches the
// writer only with the next SetupWriter.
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
    // A set names each file's array by its table; one file takes the writer's name, said.
    if (JsonFormat == "Array With Name" && !Ini.ValueExists(SectionName, "ArrayName") &&
        !AsciiLower(Ini.ReadString(SectionName, "DestType")).ends_with("set"))
        NoteIniDefaultTaken(FileName, SectionName, "ArrayName",
                            "the array is named after the source table, or after the file for "
                            "a query (ArrayName=)");
}

bool TJsonExportOptions::SameAs(const TDataConvertModel& Other) const {
    // The class check comes first, so the cast is reached only for a matching object.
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
    // Called only for its error when no writer is there: FreeWriter does not reset FJsonWriter, so
    // that pointer cannot tell.
    WriterSettings();
    FJsonWriter->SetJsonFormat(JsonFormat);
    FJsonWriter->SetArrayName(ArrayName);
    FJsonWriter->SetDestOptions(FTableStruct.get());
}

void TJsonExportOptions::SetItemName(const std::string& Name) {
    ArrayName = Name;
}
