// Source options of XML files.
#include "core/options/source/UXmlSourceOptions.h"

#include "core/records/UDataReader.h"
#include "core/ports/USourceReaderMakers.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "tables/UDateFormatMatcher.h"

#include <algorithm>

std::string XmlItemName(const std::string& Path) {
    std::string Name = Path;
    if (const size_t LastBar = Path.rfind('|'); LastBar != std::string::npos) {
        const std::string Last = Path.substr(LastBar + 1);
        const std::string Holder = Path.substr(0, Path.find("|" + Last));
        if (const size_t HolderBar = Holder.rfind('|'); HolderBar != std::string::npos)
            Name = Holder.substr(HolderBar + 1);
    }
    const size_t Open = Name.find('<');
    if (Open != std::string::npos) {
        const size_t Close = Name.find('>', Open + 1);
        if (Close != std::string::npos)
            Name = Name.substr(Open + 1, Close - Open - 1);
    }
    std::replace(Name.begin(), Name.end(), ':', '_');
    return Name;
}

void TXmlSourceOptions::SaveToFile(const std::string& IniFileName, const std::string& SectionName) {
    TFileSourceOptions::SaveToFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    Ini.WriteString(SectionName, "DataItem", DataItem);
    Ini.WriteInteger(SectionName, "Sublevel", Sublevel);
    Ini.WriteString(SectionName, "RecordOn", RecordOn);
    Ini.UpdateFile();
}

void TXmlSourceOptions::LoadFromFile(const std::string& IniFileName,
                                     const std::string& SectionName) {
    TFileSourceOptions::LoadFromFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    std::string Path = Ini.ReadString(SectionName, "DataItem");
    if (Path.empty()) {
        if (const std::string RecordTag = Ini.ReadString(SectionName, "RecordTag");
            !RecordTag.empty())
            Path = "|" + RecordTag;
    }
    SetDataItem(Path);
    // Without a path, missing or empty, the records would be looked for by a guess the run makes
    // only while converting.
    const char* const Name = " the element path that holds the records, such as <root>|<record>";
    // An element without a name ("|", "<a>||<b>", "<a>|") matches nothing, found only while
    // converting.
    if (!Path.empty() && (Path.back() == '|' || Path.find("||") != std::string::npos))
        FDataItemError = IniSettingForMessage("DataItem", Path) +
                         " has an element without a name in its path: name" + Name;
    else if (!Path.empty())
        FDataItemError.clear();
    else if (Ini.ValueExists(SectionName, "DataItem"))
        FDataItemError = std::string("DataItem is empty: name") + Name;
    else if (Ini.ValueExists(SectionName, "RecordTag"))
        FDataItemError = std::string("RecordTag is empty: give DataItem,") + Name;
    else
        FDataItemError = std::string("DataItem is missing: name") + Name;
    Sublevel = ReadInt32Setting(Ini, SectionName, "Sublevel", 1);
    RecordOn = Ini.ReadString(SectionName, "RecordOn");
}

bool TXmlSourceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TXmlSourceOptions&>(Other);
    return DataItem == Source.DataItem && Sublevel == Source.Sublevel &&
           RecordOn == Source.RecordOn && TFileSourceOptions::SameAs(Other);
}

void TXmlSourceOptions::CreateDataReader() {
    TMadeSourceReader<TXmlReaderSettings> Made = NewXmlSourceReader();
    FXmlReader = Made.Settings;
    SetFileReader(std::move(Made.Reader), Made.Settings);
}

void TXmlSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    TXmlReaderSettings& Reader = XmlReader();
    Reader.SetFileName(GetFileName());
    if (SetType != "SetTypeNToN") {
        Reader.SetDataItemPath(DataItem);
    } else if (!Reader.SetDataItemPath(DataItem)) {
        // Each file of a many-to-many set is its own item: one without these records is read at
        // its root, or at the root's first child element.
        std::string Path = "<" + Reader.ReadRootElementName() + ">";
        Reader.SetDataItemPath(Path);
        if (Path != DataItem) {
            const std::vector<std::string> Names = Reader.LoadStructure();
            if (!Names.empty()) {
                Path += "|<" + Names.front() + ">";
                Reader.SetDataItemPath(Path);
            }
        }
    }
    Reader.SetSublevel(Sublevel);
    Reader.SetRecordOn(RecordOn);
    if (const std::string Path = Reader.GetDataItemPath(); !Path.empty())
        DataSetName = XmlItemName(Path);
}

int TXmlSourceOptions::IndexOfColumnName(const std::string& Name) const {
    const int Index = TFileSourceOptions::IndexOfColumnName(Name);
    return Index >= 0 ? Index
                      : TFileSourceOptions::IndexOfColumnName(ToggleDuplicateNameSuffix(Name));
}

void TXmlSourceOptions::SetDataItem(const std::string& Path) {
    DataItem = Path;
    if (!Path.empty())
        DataSetName = XmlItemName(Path);
}

TXmlReaderSettings& TXmlSourceOptions::XmlReader() {
    FileReader();
    return *FXmlReader;
}

std::string TXmlSourceOptions::Validate() const {
    if (!FDataItemError.empty())
        return FDataItemError;
    if (std::string Error = RangeError("Sublevel", Sublevel, 0, MaxSublevel); !Error.empty())
        return Error;
    return TFileSourceOptions::Validate();
}
