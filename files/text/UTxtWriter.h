// The delimited-text destination: one line per record, values optionally quoted, optional header.
#pragma once

#include "files/base/UFlatFileWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Writes records as delimited text lines ending in CR LF, through the flat-file base (backup,
/// byte-order mark, conversion into the destination encoding).
///
/// Each value is escaped and quoted: the quote text inside it is doubled, whatever the quote is, so
/// that the text source with the same settings reads the value back as it was; with ReplaceCRLF
/// each line break (CR LF, LF or CR alone) becomes one blank; the value is then written between two
/// copies of the quote. With QuotedNumber off, values of numeric columns are written as they stand.
/// A value "null" is written as an empty field.
///
/// Without a quote, values and header names that hold the delimiter, or a line break that is kept,
/// are written as they are and counted; so are numbers written bare that hold the delimiter, a
/// line break or open with the quote: the file cannot be read back as written, and
/// GetAlteredValuesText names the first (its row and column) and the count, which fails the item
/// in part. Header names are escaped and quoted as values are. The values whose line breaks were
/// replaced are counted in the log as the file is closed.
class TTxtWriter : public TFlatFileWriter {
public:
    TTxtWriter() = default;

    /// "TAB" gives a tab, "WHITESPACE" a blank; any other text is used as it stands.
    TTxtWriter& SetDelimiter(const std::string& Delimiter);
    /// The text written around each value; empty for no quoting.
    TTxtWriter& SetQuotedBy(const std::string& Quote);
    /// Whether a header line of column names is written at Open.
    TTxtWriter& SetHeader(bool Header);
    /// Whether a delimiter also follows the last value of each line.
    TTxtWriter& SetTrailing(bool Trailing);
    /// Whether numeric columns are quoted like the others.
    TTxtWriter& SetQuotedNumber(bool QuotedNumber);
    /// Whether line breaks inside values are replaced.
    TTxtWriter& SetReplaceCRLF(bool ReplaceCRLF);
    /// Stores the delimiter text as it stands.
    TTxtWriter& SetDelimiterText(const std::string& Delimiter);
    /// One character as the quote text.
    TTxtWriter& SetQuoteChar(char Quote);
    /// The source's column names (used to look up field types when the lists have equal length).
    TTxtWriter& SetSourceColumns(const std::vector<std::string>& Columns);

    const std::string& GetDelimiter() const { return FDelimiter; }
    const std::string& GetQuote() const { return FQuote; }
    bool HasHeaderLine() const { return FHeader; }

    /// Opens the file (OpenFile), writes the header line when asked, then clears the values.
    void Open() override;
    /// Writes the current values as one line. With QuotedNumber off, a column without a field type
    /// in the source structure throws EKestrova "Dictionary key does not exist".
    void Write() override;
    /// Writes a line of these values in place of the current ones, as many as there are (a row that
    /// does not fit the columns).
    void WriteValues(const std::vector<std::string>& Values);
    /// True: "null" is written as an empty field.
    bool WritesNullAsEmpty() override;
    /// Closes the file and logs how many values had their line breaks replaced.
    void Close() override;
    /// The base's text, then the values written without the quotes they needed.
    std::string GetAlteredValuesText() override;

private:
    bool ReadsValueViews() const override { return true; }
    /// Appends the value quoted and escaped to FLine.
    void AppendQuoted(std::string_view Value);
    /// Appends Text to FLine; a line past LineBlockBytes is written a block at a time, each cut
    /// before a character and not inside a CR LF, so a huge value is never held twice.
    void AppendToLine(std::string_view Text);
    /// What a text written without quotes around it is.
    enum class TUnquoted { Name, Value, Number };
    /// Counts a text that the file cannot give back as it was, and names the first: a name or
    /// value of an unquoted file holding the delimiter or a kept line break, or a number written
    /// bare (QuotedNumber off) holding the delimiter, a line break or opening with the quote.
    void NoteUnreadableText(std::string_view Text, size_t Index, TUnquoted Kind);
    bool IsNumericColumn(size_t Index);

    std::string FLine;
    /// The columns of the row being written whose values go without quotes (numbers).
    std::vector<bool> FBareColumns;
    std::string FDelimiter;
    std::string FQuote;
    bool FHeader = false;
    bool FTrailing = false;
    bool FQuotedNumber = true;
    bool FReplaceCRLF = true;
    /// Data lines written to the file since Open.
    int64_t FRowCount = 0;
    /// Values written without the quotes they needed, and the sentence naming the first.
    int64_t FUnreadableCount = 0;
    std::string FFirstUnreadable;
    /// Values whose line breaks were written as blanks.
    int64_t FReplacedBreakCount = 0;
};
