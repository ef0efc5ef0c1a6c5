// Source options of XML files.
#include "core/options/source/UXmlSourceOptions.h"

#include "core/records/UDataReader.h"
#include "core/ports/UFileWriterMakers.h"
#include "core/ports/USourceReaderMakers.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "support/UStrUtils.h"
#include "tables/UDateFormatMatcher.h"

#include <algorithm>
#include <string_view>
#include <vector>

// Loads, checks and applies the settings of an XML source, above all the path of elements that
// leads to the records. LoadFromFile takes the path from the session and stores any problem with
// it as text instead of raising it, and Validate reports that text later. ConfigDataReader passes
// the path to the reader and may replace it for one file of a many-to-many set. The data set name
// follows the path in use: SetDataItem derives it from the setting, and ConfigDataReader derives
// it again from the path the reader ended up with.
std::string XmlItemName(const std::string& Path) {
    std::string Name = Path;
    if (const size_t LastBar = Path.rfind('|'); LastBar != std::string::npos) {
        const std::string Last = Path.substr(LastBar + 1);
        const std::string Holder = Path.substr(0, Path.find("|" + Last));
        // With only two elements the holder has no bar, so Name stays the whole path and the
        // bracket search below finds the first element.
        if (const size_t HolderBar = Holder.rfind('|'); HolderBar != std::string::npos)
            Name = Holder.substr(HolderBar + 1);
    }
    const size_t Open = Name.find('<');
    if (Open != std::string::npos) {
        const size_t Close = Name.find('>', Open + 1);
        if (Close != std::string::npos)
            Name = Name.substr(Open + 1, Close - Open - 1);
    }
    // A namespace prefix stays part of the name: "<ns:root>|<ns:item>" gives "ns:root" and then
    // "ns_root".
    std::replace(Name.begin(), Name.end(), ':', '_');
    return Name;
}

/// Whether the text is an element name as a document may hold it: an XML name, or two joined by
/// the ":" of a namespace prefix.
static bool IsXmlElementNameRead(const std::string& Name) {
    // At most one colon is allowed, with a valid name on both sides: "a:b" passes, "a:b:c" fails
    // on the second colon, and ":b" or "a:" fails because IsXmlName refuses an empty name.
    const size_t Colon = Name.find(':');
    if (Colon == std::string::npos)
        return TXmlWriterSettings::IsXmlName(Name);
    return Name.find(':', Colon + 1) == std::string::npos &&
           TXmlWriterSettings::IsXmlName(std::string_view(Name).substr(0, Colon)) &&
           TXmlWriterSettings::IsXmlName(std::string_view(Name).substr(Colon + 1));
}

// Checks the parts from left to right and returns the message for the first bad one. In a part
// with brackets the name is the text between them; a part without brackets is itself the name.
// Example: "<rows>|row" passes, while "<rows>|my row" is refused at "my row" because of the blank.
std::string XmlDataItemProblem(const std::string& Path) {
    const char* const Hint =
        ": name each element on the way to the records, as <root>|<record> (the names alone, "
        "rows|row, are taken too)";
    const std::vector<std::string> Parts = SplitText(Path, '|');
    for (size_t Index = 0; Index < Parts.size(); ++Index) {
        const std::string& Part = Parts[Index];
        // "|row" is the older RecordTag form: the root left unnamed.
        if (Part.empty() && Index == 0 && Parts.size() > 1)
            continue;
        const std::string Shown = "\"" + IniTextForMessage(Part) + "\"";
        const size_t Open = Part.find('<');
        const size_t Close = Part.find('>');
        std::string Name = Part;
        if (Open != std::string::npos || Close != std::string::npos) {
            const auto Opens = std::count(Part.begin(), Part.end(), '<');
            const auto Closes = std::count(Part.begin(), Part.end(), '>');
            // Equal counts do not prove the right order, hence the two position tests: ">a<" has
            // its closing bracket first, and "<<a>>" opens a second bracket before the first
            // closes. With a single "<" the last search gives npos, which is never below Close.
            if (Opens != Closes || Close < Open || Part.find('<', Open + 1) < Close)
                return "the element " + Shown + " has an unclosed bracket" + Hint;
            // Reached by parts such as "<a><b>", where each bracket is closed but the "|" between
            // the elements is absent.
            if (Opens > 1)
                return Shown + " holds more than one element: elements are joined by \"|\"" + Hint;
            // Blanks around a bracketed name were always passed over; other text was not read.
            const std::string Before = Part.substr(0, Open);
            const std::string After = Part.substr(Close + 1);
            if (Before.find_first_not_of(" \t") != std::string::npos ||
                After.find_first_not_of(" \t") != std::string::npos)
                return Shown + " holds text outside its angle brackets, which is no element name" +
                       Hint;
            Name = Part.substr(Open + 1, Close - Open - 1);
        }
        // Catches "<>", whose brackets are in order but hold nothing; the separate test lets the
        // message say that the name is absent, not malformed.
        if (Name.empty())
            return "the element " + Shown + " has no name" + Hint;
        if (!IsXmlElementNameRead(Name))
            return Shown +
                   " is no element name: a name begins with a letter or \"_\" and holds no "
                   "blank" +
                   Hint;
    }
    return "";
}

void TXmlSourceOptions::SaveToFile(const std::string& IniFileName, const std::string& SectionName) {
    TFileSourceOptions::SaveToFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    Ini.WriteString(SectionName, "DataItem", DataItem);
    Ini.WriteInteger(SectionName, "Sublevel", Sublevel);
    Ini.WriteString(SectionName, "RecordOn", RecordOn);
    Ini.UpdateFile();
}

// Reads the path, then settles FDataItemError through a chain in which the first matching case
// wins. A non-empty path is tested for empty elements, then for malformed ones, and clears the
// error when it passes. An empty path always leaves an error, worded by which key is present.
void TXmlSourceOptions::LoadFromFile(const std::string& IniFileName,
                                     const std::string& SectionName) {
    TFileSourceOptions::LoadFromFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    std::string Path = Ini.ReadString(SectionName, "DataItem");
    // The older key counts only when DataItem gives nothing. A RecordTag of "row" becomes "|row",
    // whose empty first part XmlDataItemProblem accepts as the unnamed root.
    if (Path.empty()) {
        if (const std::string RecordTag = Ini.ReadString(SectionName, "RecordTag");
            !RecordTag.empty())
            Path = "|" + RecordTag;
    }
    // The path is stored even when it turns out to be faulty below; Validate is what reports the
    // fault.
    SetDataItem(Path);
    // Without a path, missing or empty, the records would be looked for by a guess the run makes
    // only while converting.
    const char* const Name = " the element path that holds the records, such as <root>|<record>";
    // An element without a name ("|", "<a>||<b>", "<a>|") matches nothing, and text that is no
    // element name (stray text, an unclosed bracket) matches nothing or other elements, found
    // only while converting or never.
    if (!Path.empty() && (Path.back() == '|' || Path.find("||") != std::string::npos))
        FDataItemError = IniSettingForMessage("DataItem", Path) +
                         " has an element without a name in its path: name" + Name;
    else if (const std::string Problem = Path.empty() ? "" : XmlDataItemProblem(Path);
             !Problem.empty())
        FDataItemError = IniSettingForMessage("DataItem", Path) + ": " + Problem;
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
    // Other may be cast to this class only after this check.
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TXmlSourceOptions&>(Other);
    return DataItem == Source.DataItem && Sublevel == Source.Sublevel &&
           RecordOn == Source.RecordOn && TFileSourceOptions::SameAs(Other);
}

void TXmlSourceOptions::CreateDataReader() {
    TMadeSourceReader<TXmlReaderSettings> Made = NewXmlSourceReader();
    // Keeps a typed pointer to the settings while the reader itself is handed over in the next
    // call, so FXmlReader is not owned here.
    FXmlReader = Made.Settings;
    SetFileReader(std::move(Made.Reader), Made.Settings);
}

void TXmlSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    TXmlReaderSettings& Reader = XmlReader();
    // The file is set before the path, because in a many-to-many set the answer of SetDataItemPath
    // depends on the document.
    Reader.SetFileName(GetFileName());
    if (SetType != "SetTypeNToN") {
        Reader.SetDataItemPath(DataItem);
    } else if (!Reader.SetDataItemPath(DataItem)) {
        // Each file of a many-to-many set is its own item: one without these records is read at
        // its root, or at the root's first child element.
        std::string Path = "<" + Reader.ReadRootElementName() + ">";
        // Fallback, traced: DataItem "<a>|<b>" does not fit a file with root "c", so the path
        // becomes "<c>". If LoadStructure then lists "d" first, it becomes "<c>|<d>"; if it lists
        // nothing, "<c>" stays.
        Reader.SetDataItemPath(Path);
        // When DataItem already is the bare root path, the search for a child element is skipped
        // and the root path is kept.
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
    Reader.SetWantedColumnNames(SelectedColumnNames);
    // The reader is asked for its path because the fallback may have changed it; DataItem itself
    // keeps the configured value for the next file.
    if (const std::string Path = Reader.GetDataItemPath(); !Path.empty())
        DataSetName = XmlItemName(Path);
}

// The spelling as given is tried first, so the toggled duplicate name can match only when the
// plain one is absent.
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
    // The returned reader is not needed; the call ensures that FXmlReader is set before it is
    // dereferenced.
    FileReader();
    return *FXmlReader;
}

std::string TXmlSourceOptions::Validate() const {
    // The path problem found while loading comes first, and only one problem is returned at a
    // time.
    if (!FDataItemError.empty())
        return FDataItemError;
    if (std::string Error = RangeError("Sublevel", Sublevel, 0, MaxSublevel); !Error.empty())
        return Error;
    return TFileSourceOptions::Validate();
}
