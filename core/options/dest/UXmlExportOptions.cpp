// The format settings of an XML destination.
#include "core/options/dest/UXmlExportOptions.h"

#include "core/records/UDataWriter.h"
#include "core/ports/UFileWriterMakers.h"
#include "support/UTextCaseInternal.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "tables/UTableStruct.h"
#include "support/UTextList.h"

// Keeps the three settings that shape an XML file (root name, record name, field node type), moves
// them between an ini section and the object, and hands them to the XML writer. The texts come
// from LoadFromFile, Assign or SetItemName, and stay as given, empty ones included. CreateWriter
// must run before SetupWriter, which passes them on through the pointer CreateWriter stored.
// Validate and FieldNamesProblem return a message instead of raising, and an empty string means no
// objection.
void TXmlExportOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "RootName", RootName);
    Ini.WriteString(SectionName, "RecordName", RecordName);
    // An empty node type is refused when read: the one it stands for is written.
    Ini.WriteString(SectionName, "FieldNodeType", EffectiveFieldNodeType());
    Ini.UpdateFile();
}

void TXmlExportOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    RootName = Ini.ReadString(SectionName, "RootName");
    RecordName = Ini.ReadString(SectionName, "RecordName");
    // A set names each file's elements by its table; one file takes the writer's names, said.
    if (!AsciiLower(Ini.ReadString(SectionName, "DestType")).ends_with("set")) {
        // The test is for the key, not its text: a RootName key present with an empty value gives
        // no note.
        if (!Ini.ValueExists(SectionName, "RootName"))
            NoteIniDefaultTaken(FileName, SectionName, "RootName",
                                "the root element is named DataSet (RootName=DataSet)");
        if (!Ini.ValueExists(SectionName, "RecordName"))
            NoteIniDefaultTaken(FileName, SectionName, "RecordName",
                                "each record's element is named after the source table, or "
                                "Record for a query (RecordName=)");
    }
    // A missing node type leaves the writer its default, and says so; an empty one is refused
    // as a word the user left blank, naming the key.
    FieldNodeType = Ini.ReadWord(SectionName, "FieldNodeType", {"Child Element", "Attribute"}, "");
    if (!Ini.ValueExists(SectionName, "FieldNodeType"))
        NoteIniDefaultTaken(FileName, SectionName, "FieldNodeType",
                            "each value is written as a child element of its record "
                            "(FieldNodeType=Child Element)");
}

bool TXmlExportOptions::SameAs(const TDataConvertModel& Other) const {
    // Must come before the cast, which is valid only for an object of this class.
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TXmlExportOptions&>(Other);
    // The stored texts are compared, so an empty node type differs from "Child Element" although
    // both write the same file.
    return RootName == O.RootName && RecordName == O.RecordName && FieldNodeType == O.FieldNodeType;
}

void TXmlExportOptions::Assign(const TFileExportOptions& Other) {
    CheckAssignable(Other);
    const auto& O = static_cast<const TXmlExportOptions&>(Other);
    RootName = O.RootName;
    RecordName = O.RecordName;
    FieldNodeType = O.FieldNodeType;
}

void TXmlExportOptions::CreateWriter() {
    auto Made = NewXmlFileWriter();
    // A plain pointer beside the writer handed to KeepWriter; it is null until this method has
    // run.
    FXmlWriter = Made.Settings;
    KeepWriter(std::move(Made.Writer), Made.Settings);
}

void TXmlExportOptions::SetupWriter() {
    WriterSettings();
    FXmlWriter->SetRootName(RootName);
    FXmlWriter->SetRecordName(RecordName);
    FXmlWriter->SetFieldNodeType(FieldNodeType);
    FXmlWriter->SetDestOptions(FTableStruct.get());
}

void TXmlExportOptions::SetItemName(const std::string& Name) {
    if (Name.empty())
        return;
    // Tested before the plain "s", which would also match and turn "Categories" into "Categorie".
    if (EndsWithIgnoringCase(Name, "ies")) {
        RootName = Name;
        // "Categories" loses three characters and gives "category"; "COUNTRIES" gives "country",
        // as the stem is lowered too.
        RecordName = AsciiLower(Name.substr(0, Name.size() - 3)) + "y";
        return;
    }
    if (EndsWithIgnoringCase(Name, "s")) {
        RootName = Name;
        // "Orders" gives "Order", letter case kept; the name "s" alone leaves the record name
        // empty.
        RecordName = Name.substr(0, Name.size() - 1);
        return;
    }
    RecordName = Name;
    RootName =
        EndsWithIgnoringCase(Name, "y") ? Name.substr(0, Name.size() - 1) + "ies" : Name + "s";
    // "CITY" has become "CITies" by now and ends as "CITIES". A name without letters also equals
    // its upper case, so "2024" gives "2024S".
    if (Name == AsciiUpper(Name))
        RootName = AsciiUpper(RootName);
}

// The root name is tested first, and only the first bad name is reported.
std::string TXmlExportOptions::Validate() const {
    // Empty names take the writer's defaults.
    for (const auto& [Key, Name] : {std::pair{"RootName", &RootName}, {"RecordName", &RecordName}})
        if (!Name->empty() && !TXmlWriterSettings::IsXmlName(*Name))
            return IniSettingForMessage(Key, *Name) + " is not a valid XML name; the XML file " +
                   FileName + " is not written";
    return "";
}

std::string TXmlExportOptions::FieldNamesProblem(const TTextList& Names) const {
    // The effective type is used so that an empty or unknown node type is checked under the child
    // element rules.
    const bool AsAttributes = EffectiveFieldNodeType() == "Attribute";
    for (size_t Index = 0; Index < Names.Count(); ++Index) {
        const std::string& Name = Names[static_cast<int64_t>(Index)];
        if (Name.empty())
            continue;
        // The first column name with a problem ends the search.
        if (const std::string Problem = TXmlWriterSettings::ColumnNameProblem(Name, AsAttributes);
            !Problem.empty())
            return "Fields: " + Problem + "; the XML file " + FileName + " is not written";
    }
    return "";
}

std::string TXmlExportOptions::EffectiveFieldNodeType() const {
    return FieldNodeType == "Attribute" ? "Attribute" : "Child Element";
}
