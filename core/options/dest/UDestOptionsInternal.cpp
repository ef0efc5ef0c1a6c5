// Helpers shared by the destination option modules of core: Boolean texts and older encoding
// names.
#include "core/options/dest/UDestOptionsInternal.h"

#include "support/UConf.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "core/options/dest/UFileDestOptions.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"
#include "platform/ini/IniKeyReads.h"
#include "support/UTextList.h"

#include <cctype>
#include <cstdlib>

std::string ReadDestEncodingName(IniFile& Ini, const std::string& Section) {
    // A present Encoding key wins even when empty: these options always write it, so an empty
    // encoding reads back as it was saved instead of turning into "ANSI".
    const std::string Encoding = Ini.ReadString(Section, "Encoding");
    if (!Encoding.empty() || Ini.ValueExists(Section, "Encoding"))
        return Encoding;
    // An empty UseUnicode reads as "0"; a value that is no Boolean is refused naming the key.
    return Ini.ReadBool(Section, "UseUnicode", false) ? "Unicode" : "ANSI";
}

std::string ReadExcelFileTypeWord(IniFile& Ini, const std::string& Section,
                                  std::vector<std::string> Words) {
    static const std::pair<const char*, const char*> Short[] = {{"Xls", "Xls (Excel)"},
                                                                {"Xlsx", "Xlsx (Excel 2007)"}};
    for (const auto& [Word, Full] : Short)
        Words.emplace_back(Word);
    std::string Value = Ini.ReadWord(Section, "FileType", Words, "", /*EmptyTaken=*/true);
    for (const auto& [Word, Full] : Short)
        if (Value == Word)
            return Full;
    return Value;
}

std::string ExcelFileTypeClash(const std::string& FileType, const std::string& DestFile,
                               const std::string& AsWritten) {
    const std::string Named = OtherDestWriterOfFileName(DestFile, "Excel", FileType);
    // A name of another format than a workbook is the destination's own refusal.
    if (Named.empty() || Named == DestKindOfFileName(DestFile))
        return "";
    const std::string Ext = AsciiLower(ExtractFileExt(DestFile));
    // The word as the session file spells it, while it still reads as the FileType checked.
    const std::string Written = AsciiLower(TrimControls(AsWritten));
    const bool SameWord =
        !Written.empty() && (Written == AsciiLower(FileType) ||
                             Written == AsciiLower(FileType.substr(0, FileType.find(' '))));
    return IniSettingForMessage("FileType", SameWord ? TrimControls(AsWritten) : FileType) +
           " and " + IniSettingForMessage("DestFile", DestFile) +
           " name two workbook formats (the file's extension " + Ext + " names " +
           (Named == "Xls (Excel)" ? "an Excel 97-2003 workbook" : "an Excel 2007 workbook") +
           "): give the file the extension of its FileType, or the FileType of its extension";
}

std::string DestEncodingNameToKey(const std::string& Name) {
    return EncodingMeaningKey(Name);
}

std::string TrimDestName(const std::string& Text) {
    return TrimBlanksAndBreaks(Text);
}

std::string BlankTableNameProblem(const std::string& DestTable, const std::string& For) {
    const std::string Name = TrimControls(DestTable);
    if (Name.empty())
        return "DestTable is empty: name " + For;
    static const std::pair<char, char> Quotes[] = {
        {'"', '"'}, {'\'', '\''}, {'`', '`'}, {'[', ']'}};
    for (const auto& [Open, Close] : Quotes) {
        if (Name.size() < 2 || Name.front() != Open || Name.back() != Close)
            continue;
        const std::string Inner = Name.substr(1, Name.size() - 2);
        if (Inner.empty())
            return "DestTable=" + Name + " is a pair of quotes around nothing: name " + For;
        if (TrimBlanksAndBreaks(Inner).empty())
            return "DestTable=" + Name + " is a pair of quotes around blanks: name " + For;
    }
    return "";
}

std::string KeyColumnProblem(const std::string& Key, const std::string& Column,
                             const TTextList& Written, const std::string& Table) {
    // Read as one name, a list would only be found missing from the columns written.
    if (Column.find(',') != std::string::npos)
        return IniSettingForMessage(Key, Column) + ": one key column is taken, and " +
               IniTextForMessage(Column) + " names several; name one column of table " + Table +
               " whose values tell its rows apart";
    if (Written.Count() == 0)
        return "";
    std::string Names;
    for (const auto& Name : Written) {
        if (SameTextIgnoringCase(Name, Column))
            return "";
        Names += (Names.empty() ? "" : ", ") + Name;
    }
    return IniSettingForMessage(Key, Column) + " names none of the columns written to table " +
           Table + " (" + IniTextForMessage(Names) +
           "): each row is written by its key column, which must be one of them";
}
