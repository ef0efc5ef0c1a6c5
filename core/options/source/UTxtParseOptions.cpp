// How a delimited-text source is cut into records and values: the parse settings of the text kind.
#include "core/options/source/UTxtParseOptions.h"

#include <cstdint>

#include "core/options/source/USourceOptionsInternal.h"
#include "core/ports/USourceReaderMakers.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

std::string DelimiterToKeyText(char Delimiter) {
    if (Delimiter == '\t')
        return "TAB";
    if (Delimiter == ' ')
        return "WHITESPACE";
    if (Delimiter == '\0')
        return std::string();
    return std::string(1, Delimiter);
}

char DelimiterFromKeyText(const std::string& Text) {
    if (Text == "TAB")
        return '\t';
    if (Text == "WHITESPACE")
        return ' ';
    return Text.empty() ? '\0' : Text[0];
}

bool DeclaresDoubleQuote(const std::string& FileName) {
    return AsciiLower(ExtractFileExt(FileName)) == ".csv";
}

/// Whether the task reads tab-separated text: a Tsv kind, or a source file or folder filter
/// ending in ".tsv".
static bool IsTabKind(IniFile& Ini, const std::string& Section, const std::string& SourceFile) {
    for (const char* Key : {"ConvertType", "SourceType"})
        if (AsciiLower(Ini.ReadString(Section, Key, "")).starts_with("tsv"))
            return true;
    if (!SourceFile.empty())
        return AsciiLower(ExtractFileExt(SourceFile)) == ".tsv";
    return Ini.ValueExists(Section, "Filter") &&
           AsciiLower(Ini.ReadString(Section, "Filter", "")).ends_with(".tsv");
}

/// The character as a one-character text; empty for character 0.
static std::string CharText(char C) {
    return C == '\0' ? std::string() : std::string(1, C);
}

void TTxtParseOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "SourceEncodingName", EncodingName);
    Ini.WriteInteger(SectionName, "TxtStartRow", StartRow);
    Ini.WriteString(SectionName, "SourceDelimiter", DelimiterToKeyText(Delimiter));
    Ini.WriteString(SectionName, "SourceQuotedBy", CharText(QuotedBy));
    Ini.WriteBool(SectionName, "SourceHeader", Header);
    Ini.WriteBool(SectionName, "SourceMultiLine", MultiLine);
    Ini.WriteInteger(SectionName, "SourceColumnCount", ColumnCount);
    Ini.UpdateFile();
}

void TTxtParseOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    SourceFile = ReadPathWithOlderKey(Ini, SectionName, "SourceFile", "DataFile", "");
    EncodingName = ReadEncodingKey(Ini, SectionName, "EncodingName");
    StartRow = ReadInt32Setting(Ini, SectionName, "TxtStartRow", 1);
    const std::string DelimiterText =
        ReadDelimiterKey(Ini, SectionName, "SourceDelimiter", "Delimiter");
    Delimiter = DelimiterFromKeyText(DelimiterText);
    FDelimiterError.clear();
    // The reader splits on one byte: a longer text would be cut to its first letter, and an
    // empty one would load each line whole into the first column.
    if (DelimiterText.empty() && (Ini.ValueExists(SectionName, "SourceDelimiter") ||
                                  Ini.ValueExists(SectionName, "Delimiter")))
        FDelimiterError = "SourceDelimiter is empty: give one character, TAB or WHITESPACE";
    else if (DelimiterText.size() > 1 && DelimiterText != "TAB" && DelimiterText != "WHITESPACE")
        FDelimiterError = IniSettingForMessage("SourceDelimiter", DelimiterText) +
                          " is not one character, TAB or WHITESPACE";
    // Without either key each line would load whole into the first column: the kind's own
    // delimiter is taken, and said.
    if (DelimiterText.empty() && FDelimiterError.empty()) {
        const bool Tabs = IsTabKind(Ini, SectionName, SourceFile);
        Delimiter = Tabs ? '\t' : ',';
        NoteIniDefaultTaken(FileName, SectionName, "SourceDelimiter",
                            Tabs ? "the values are separated by a tab (SourceDelimiter=TAB)"
                                 : "the values are separated by a comma (SourceDelimiter=,)");
    }
    const std::string Quote =
        ReadLayoutWithOlderKey(Ini, SectionName, "SourceQuotedBy", "QuotedBy");
    QuotedBy = Quote.empty() ? '\0' : Quote[0];
    // Only a key the user left empty clears the quote a CSV file (or a CSV task's files)
    // declares.
    const bool CsvKind =
        AsciiLower(Ini.ReadString(SectionName, "ConvertType", "")).starts_with("csv");
    if (Quote.empty() && (CsvKind || DeclaresDoubleQuote(SourceFile)) &&
        !Ini.ValueExists(SectionName, "SourceQuotedBy") &&
        !Ini.ValueExists(SectionName, "QuotedBy"))
        QuotedBy = '"';
    // The reader quotes with one byte: the rest of a longer text would be dropped unseen.
    if (FDelimiterError.empty() && Quote.size() > 1)
        FDelimiterError = IniSettingForMessage("SourceQuotedBy", Quote) + " is not one character";
    if (FDelimiterError.empty())
        FDelimiterError = SourceEncodingError(EncodingName);
    Header = ReadIniBoolWithOlderKey(Ini, SectionName, "SourceHeader", "Header");
    if (!Ini.ValueExists(SectionName, "SourceHeader") && !Ini.ValueExists(SectionName, "Header"))
        NoteIniDefaultTaken(FileName, SectionName, "SourceHeader",
                            "the first line is read as data, not as column names "
                            "(SourceHeader=0)");
    MultiLine = ReadIniBoolWithOlderKey(Ini, SectionName, "SourceMultiLine", "MultiLine");
    ColumnCount = ReadIntegerWithOlderKey(Ini, SectionName, "SourceColumnCount", "ColumnCount", 0);
}

bool TTxtParseOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Parse = static_cast<const TTxtParseOptions&>(Other);
    return SameEncodingName(EncodingName, Parse.EncodingName) && StartRow == Parse.StartRow &&
           Delimiter == Parse.Delimiter && QuotedBy == Parse.QuotedBy && Header == Parse.Header &&
           MultiLine == Parse.MultiLine && ColumnCount == Parse.ColumnCount;
}

void TTxtParseOptions::ApplyTo(TTxtReaderSettings& Reader) const {
    Reader.SetFileName(SourceFile);
    Reader.SetEncodingName(EncodingName);
    Reader.SetStartRow(StartRow);
    Reader.SetMultiLine(MultiLine);
    Reader.SetDelimiter(Delimiter);
    Reader.SetQuoteChar(QuotedBy);
    Reader.SetHasHeader(Header);
    Reader.SetColumnCount(ColumnCount);
}

std::string TTxtParseOptions::Validate() const {
    if (!FDelimiterError.empty())
        return FDelimiterError;
    if (std::string Error = RangeError("TxtStartRow", StartRow, 0, INT32_MAX); !Error.empty())
        return Error;
    return RangeError("SourceColumnCount", ColumnCount, 0, MaxSourceColumnCount);
}
