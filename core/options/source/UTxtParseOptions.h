// How a delimited-text source is cut into records and values: the parse settings of the text kind.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <string>

class TTxtReaderSettings;

/// The most columns a text source may be told to expect: as many as the widest spreadsheet sheet
/// holds, far more than any database table takes, and small enough that a row of empty values
/// costs little memory.
inline constexpr int32_t MaxSourceColumnCount = 16384;

/// The parse settings of a text source. Every field is empty, 0 or false until set or loaded.
///
/// Session keys, written in this order (the older names are read when the current key gives
/// nothing): SourceEncodingName (EncodingName; default "Auto Detect"), TxtStartRow (default 1),
/// SourceDelimiter (Delimiter; "TAB" and "WHITESPACE" for tab and blank), SourceQuotedBy
/// (QuotedBy; when neither key is there, the double quotation mark for a file whose type declares
/// it, see DeclaresDoubleQuote, or a CSV task kind, else none), SourceHeader (Header),
/// SourceMultiLine (MultiLine), SourceColumnCount (ColumnCount). SourceFile (DataFile) is read but
/// written by the file choice.
class TTxtParseOptions : public TDataConvertModel {
public:
    /// The file that is read.
    std::string SourceFile;
    /// An encoding key, a display name or "Auto Detect".
    std::string EncodingName;
    /// The first line to read, 1-based; 0 (a new object's value) also means the first line.
    int32_t StartRow = 0;
    /// The value delimiter; character 0 for none.
    char Delimiter = 0;
    /// The quotation character; character 0 for none.
    char QuotedBy = 0;
    /// Whether the first row holds the column names.
    bool Header = false;
    /// Whether a quoted value may span lines.
    bool MultiLine = false;
    /// The expected number of columns, up to MaxSourceColumnCount; 0 when not given.
    int32_t ColumnCount = 0;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Every setting but the file equal (the encoding by what it names: "UTF-8" is "utf8").
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// SourceDelimiter one character, TAB or WHITESPACE (not empty when given); TxtStartRow 0 or
    /// more; SourceColumnCount 0 (not given) to MaxSourceColumnCount.
    [[nodiscard]] std::string Validate() const override;

    /// Hands the settings to a text record source: file, encoding, start row, multi-line,
    /// delimiter, quote character, header, column count, in this order. The reader's file errors
    /// ("Can not find file: ", "The file is empty: ") pass on.
    void ApplyTo(TTxtReaderSettings& Reader) const;

private:
    /// What is wrong with the delimiter of the last LoadFromFile; empty when nothing.
    std::string FDelimiterError;
};

/// Whether the file's type declares its quote, the double quotation mark: a ".csv" file (any
/// letter case). A layout guess does not clear it; only the user does.
bool DeclaresDoubleQuote(const std::string& FileName);

/// "TAB" for a tab, "WHITESPACE" for a blank, empty for character 0, else the character.
std::string DelimiterToKeyText(char Delimiter);
/// "TAB" and "WHITESPACE" give tab and blank; any other text its first character
/// (character 0 for the empty text).
char DelimiterFromKeyText(const std::string& Text);
