// Source options of JSON files.
#include "core/options/source/UJsonSourceOptions.h"

#include "core/records/UDataReader.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "core/ports/USourceReaderMakers.h"
#include "support/UTextCaseInternal.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "support/UStrUtils.h"
#include "support/UTextList.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

static bool IsRootPath(const std::string& Path) {
    return Path == "{}" || Path == "[]";
}

/// Whether a path of items joined by "|" has an empty one.
static bool HasUnnamedPathPart(const std::string& Path) {
    return !Path.empty() &&
           (Path.front() == '|' || Path.back() == '|' || Path.find("||") != std::string::npos);
}

/// Why a part's element positions ("data^0^2") do not each name an array element: a position
/// that is empty or no whole number would be refused only while converting. Empty when they do.
static std::string PositionProblem(const std::string& Path) {
    for (const std::string& Part : SplitText(Path, '|')) {
        const size_t Caret = Part.find('^');
        if (Caret == std::string::npos)
            continue;
        for (const std::string& Text : SplitText(std::string_view(Part).substr(Caret + 1), '^')) {
            const std::string Named = "the position \"" + IniTextForMessage(Text) +
                                      "\" after \"^\" in \"" + IniTextForMessage(Part) + "\"";
            if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos)
                return Named + " is no place of an element: an element of an array is taken by "
                               "its place, a whole number from 0 (data^0)";
            // The reader holds a place as an int: a larger one is no place it could reach.
            int Place = 0;
            const auto [Stop, Error] =
                std::from_chars(Text.data(), Text.data() + Text.size(), Place);
            if (Error != std::errc() || Stop != Text.data() + Text.size())
                return Named + " is too large: the highest place of an element is " +
                       std::to_string(std::numeric_limits<int>::max());
        }
    }
    return "";
}

std::string JsonItemName(const std::string& Path) {
    const size_t LastBar = Path.rfind('|');
    std::string Name = LastBar == std::string::npos ? Path : Path.substr(LastBar + 1);
    const size_t Caret = Name.find('^');
    if (Caret == std::string::npos)
        return Name;
    Name.erase(Caret);
    if (EndsWithIgnoringCase(Name, "ies")) {
        Name.erase(Name.size() - 3);
        return AsciiLower(std::move(Name)) + "y";
    }
    if (EndsWithIgnoringCase(Name, "s"))
        Name.pop_back();
    return Name;
}

void TJsonSourceOptions::SaveToFile(const std::string& IniFileName,
                                    const std::string& SectionName) {
    TFileSourceOptions::SaveToFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    Ini.WriteString(SectionName, "SourceEncodingName", EncodingName);
    Ini.WriteString(SectionName, "DataItem", DataItem);
    Ini.WriteInteger(SectionName, "Sublevel", Sublevel);
    Ini.WriteString(SectionName, "RecordOn", RecordOn);
    Ini.WriteString(SectionName, "ArrayDataMode", ArrayDataMode);
    Ini.WriteString(SectionName, "ArrayObjectValueMode", ArrayObjectValueMode);
    Ini.UpdateFile();
}

void TJsonSourceOptions::LoadFromFile(const std::string& IniFileName,
                                      const std::string& SectionName) {
    TFileSourceOptions::LoadFromFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    EncodingName = ReadEncodingKey(Ini, SectionName, "");
    SetDataItem(Ini.ReadString(SectionName, "DataItem"));
    // Without the key the records would be looked for at the document's root, which holds
    // none when they are inside an item: the run would fail only while converting.
    FDataItemError = Ini.ValueExists(SectionName, "DataItem")
                         ? ""
                         : "DataItem is missing: name the item that holds the records "
                           "(DataItem= empty for the records of the document's root)";
    // An item without a name ("|", "a||b", "|a", "a|") leads nowhere, found only while
    // converting.
    if (HasUnnamedPathPart(DataItem))
        FDataItemError = IniSettingForMessage("DataItem", DataItem) +
                         " has an item without a name in its path: name each item on the way to "
                         "the records, joined by \"|\" (DataItem= empty for the records of the "
                         "document's root)";
    else if (const std::string Problem = PositionProblem(DataItem); !Problem.empty())
        FDataItemError = IniSettingForMessage("DataItem", DataItem) + ": " + Problem;
    Sublevel = ReadInt32Setting(Ini, SectionName, "Sublevel", 1);
    RecordOn = Ini.ReadString(SectionName, "RecordOn");
    ArrayDataMode = Ini.ReadWord(SectionName, "ArrayDataMode",
                                 {"Use First Item", "Flat Array Items"}, "Use First Item");
    ArrayObjectValueMode =
        Ini.ReadWord(SectionName, "ArrayObjectValueMode", {"[ARRAY]/{OBJECT}", "Whole JSON String"},
                     "[ARRAY]/{OBJECT}");
}

bool TJsonSourceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TJsonSourceOptions&>(Other);
    return SameEncodingName(EncodingName, Source.EncodingName) && DataItem == Source.DataItem &&
           Sublevel == Source.Sublevel && RecordOn == Source.RecordOn &&
           ArrayDataMode == Source.ArrayDataMode &&
           ArrayObjectValueMode == Source.ArrayObjectValueMode && TFileSourceOptions::SameAs(Other);
}

void TJsonSourceOptions::CreateDataReader() {
    TMadeSourceReader<TJsonReaderSettings> Made = NewJsonSourceReader();
    FJsonReader = Made.Settings;
    SetFileReader(std::move(Made.Reader), Made.Settings);
}

void TJsonSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    TJsonReaderSettings& Reader = JsonReader();
    Reader.SetFileName(GetFileName());
    Reader.SetEncodingName(EncodingName);
    if (SetType != "SetTypeNToN") {
        (void)Reader.SetDataItemPath(DataItem);
    } else if (!Reader.SetDataItemPath(DataItem)) {
        // Each file of a many-to-many set is its own item: one without this data item is read
        // from its own first candidate.
        (void)Reader.SetDataItemPath(Reader.FindDefaultDataItem());
    }
    Reader.SetSublevel(Sublevel);
    Reader.SetRecordOn(RecordOn);
    Reader.SetArrayDataMode(ArrayDataMode);
    Reader.SetArrayObjectValueMode(ArrayObjectValueMode);
    Reader.SetWantedColumnNames(SelectedColumnNames);
    if (const std::string Path = Reader.GetDataItemPath(); !Path.empty() && !IsRootPath(Path))
        DataSetName = JsonItemName(Path);
}

void TJsonSourceOptions::SetDataItem(const std::string& Path) {
    DataItem = Path;
    // The root, or no path at all, leaves the item named after its file.
    if (!Path.empty() && !IsRootPath(Path))
        DataSetName = JsonItemName(Path);
}

TJsonReaderSettings& TJsonSourceOptions::JsonReader() {
    FileReader();
    return *FJsonReader;
}

std::string TJsonSourceOptions::Validate() const {
    if (std::string Error = SourceEncodingError(EncodingName); !Error.empty())
        return Error;
    if (!FDataItemError.empty())
        return FDataItemError;
    if (std::string Error = RangeError("Sublevel", Sublevel, 0, MaxSublevel); !Error.empty())
        return Error;
    return TFileSourceOptions::Validate();
}
