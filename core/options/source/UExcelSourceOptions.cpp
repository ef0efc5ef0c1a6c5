// Source options of spreadsheet files (XLS, XLSX).
#include "core/options/source/UExcelSourceOptions.h"

#include "support/UConf.h"
#include "core/records/UDataReader.h"
#include "core/ports/USourceReaderMakers.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"
#include "support/UTextList.h"

#include <algorithm>

static bool IsAllSheets(const std::string& Name) {
    return SameTextIgnoringCase(Name, "ALL");
}

void TExcelSourceOptions::SaveToFile(const std::string& IniFileName,
                                     const std::string& SectionName) {
    TFileSourceOptions::SaveToFile(IniFileName, SectionName);
    // Loading removes one enclosing pair, so a name that has its own pair keeps it, one that
    // starts or ends with a blank keeps the blank, and a sheet called "All" is not every sheet.
    const std::string Stored = IniQuotedNameForStore(Sheet, SheetIsName && IsAllSheets(Sheet));
    IniFile Ini(IniFileName);
    Ini.WriteString(SectionName, "Sheet", Stored);
    Ini.WriteBool(SectionName, "Header", Header);
    Ini.UpdateFile();
}

void TExcelSourceOptions::LoadFromFile(const std::string& IniFileName,
                                       const std::string& SectionName) {
    TFileSourceOptions::LoadFromFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    // Blanks around the value are the file's spacing, as in every other key; a name that begins
    // or ends with a blank is written between apostrophes (as a saved session writes it) or double
    // quotes.
    Sheet = Ini.ReadString(SectionName, "Sheet");
    // A name between apostrophes or double quotes keeps the blanks at its ends (Sheet="Data " is
    // the sheet named with the blank); the quoted word names the sheet called so, the word alone
    // is every sheet.
    FSheetError = IniHalfQuotedNameRefusal("Sheet", Sheet);
    SheetIsName = IsIniQuotedName(Sheet);
    if (SheetIsName)
        Sheet = Sheet.substr(1, Sheet.size() - 2);
    // Which sheet is read decides every row: the default is said.
    if (!Ini.ValueExists(SectionName, "Sheet"))
        NoteIniDefaultTaken(
            IniFileName, SectionName, "Sheet",
            SetType == "SetType1To1"
                ? "the workbook's first sheet is read, whatever its name (Sheet=)"
                : "each workbook's first sheet is read, whatever its name (Sheet=)");
    Header = ReadIniBool(Ini, SectionName, "Header", false);
    // The first row as data or as names decides every column: its default is said.
    if (!Ini.ValueExists(SectionName, "Header"))
        NoteIniDefaultTaken(IniFileName, SectionName, "Header",
                            "the first row is read as data, not as column names (Header=0)");
}

std::string TExcelSourceOptions::Validate() const {
    if (!FSheetError.empty())
        return FSheetError;
    return TFileSourceOptions::Validate();
}

bool TExcelSourceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TExcelSourceOptions&>(Other);
    return Sheet == Source.Sheet && ReadsAllSheets() == Source.ReadsAllSheets() &&
           Header == Source.Header && TFileSourceOptions::SameAs(Other);
}

void TExcelSourceOptions::CreateDataReader() {
    TMadeSourceReader<TExcelReaderSettings> Made = NewExcelSourceReader();
    FExcelReader = Made.Settings;
    SetFileReader(std::move(Made.Reader), Made.Settings);
}

void TExcelSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    TExcelReaderSettings& Reader = ExcelReader();
    Reader.SetFileName(GetFileName());
    // The first sheet taken in place of a missing one is that sheet, whatever it is called.
    bool AllSheets = false;
    if (SetType != "SetTypeNToN" || ReadsAllSheets() || Reader.SheetExists(Sheet)) {
        Reader.SetSheetName(Sheet);
        Reader.SetSheetNamed(SheetIsName);
        AllSheets = ReadsAllSheets();
    } else {
        Reader.SelectFirstSheet();
    }
    Reader.SetHasHeader(Header);
    // An empty setting reads the first sheet without naming it; the file name then stays.
    const std::string ReaderSheet = Reader.GetSheetName();
    if (!ReaderSheet.empty() && !AllSheets)
        DataSetName = ReaderSheet;
}

std::string TExcelSourceOptions::GetSourceName() const {
    if (!SourceUrl.empty())
        return SourceUrl;
    if (Sheet.empty())
        return FileName;
    // A sheet called All is named quoted, as a session names it, apart from every sheet.
    if (!ReadsAllSheets() && AsciiLower(Sheet) == "all")
        return FileName + " sheet: '" + IniTextForMessage(Sheet) + "'";
    return FileName + " sheet: " + IniTextForMessage(Sheet);
}

bool TExcelSourceOptions::ReadsAllSheets() const {
    return !SheetIsName && IsAllSheets(Sheet);
}

void TExcelSourceOptions::SetSheet(const std::string& Name, bool IsName) {
    Sheet = Name;
    SheetIsName = IsName;
    if (ReadsAllSheets())
        return;
    std::string Plain = Name;
    Plain.erase(std::remove(Plain.begin(), Plain.end(), '$'), Plain.end());
    DataSetName = Plain;
}

TExcelReaderSettings& TExcelSourceOptions::ExcelReader() {
    FileReader();
    return *FExcelReader;
}
