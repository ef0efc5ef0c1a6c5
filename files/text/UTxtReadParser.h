// Text layout detection: guesses quote, delimiter, header and column count of a delimited text
// file.
#pragma once

#include "files/text/ULineTextParser.h"
#include "files/base/UReadParser.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The settings the text source page passes in.
struct TTxtParseParams {
    std::string FileName;
    /// Encoding name in any form; empty or "Auto Detect" detects it.
    std::string Encoding;
    /// 1-based first line.
    int64_t StartRow = 1;
    /// Whether records may span lines.
    bool MultiLine = false;
    /// Whether the first line holds column names.
    bool Header = false;
    char Delimiter = ',';
    /// The zero character for none.
    char Quote = '"';
    /// Expected columns; 0 for unknown.
    int ColumnCount = 0;
};

/// Guesses the layout of a delimited text file and lists the column names a TTxtReader with the
/// given settings gives. Each Parse applies the one setting that changed since the last call: a new
/// file, encoding or start row asks for every guess again; a header, column count, delimiter or
/// quote that the user changed is pinned and no longer guessed.
///
/// Parse works in phases: 1. apply the change; 2. take the settings; 3. read the sample: up to
/// SampleLineCount lines from the start line; 4. guess the quote from all of them (a double
/// quotation mark opening a value in any line gives it, else an apostrophe opening one, else the
/// double quotation mark when the file type declares it (DeclaresDoubleQuote) or a line holds one
/// anywhere); 5. guess the delimiter; 6. guess the
/// header; 7. guess the column count (5 to 7 from the start line); 8. rebuild the column names with
/// a reader built from the settings (not from the guesses: the page feeds the guesses back as
/// settings on its next call).
class TTxtReadParser : public TReadParser {
public:
    /// The lines the quote guess looks at.
    static constexpr int64_t SampleLineCount = 100;

    /// Applies the change, detects and rebuilds the column names. A missing or empty file throws
    /// EKestrova ("Can not find file: ", "The file is empty: ") from the rebuild; a file with fewer
    /// lines than the start row changes nothing beyond the copied settings.
    void Parse(const TTxtParseParams& Params);

    bool GetDetectedHeader() const { return FDetectedHeader; }
    /// Whether the header guess could not tell: a first line of texts over later lines whose
    /// columns hold texts too (the first record as well as names). The guess is then no header.
    bool GetHeaderUndecided() const { return FHeaderUndecided; }
    char GetDetectedDelimiter() const { return FDetectedDelimiter; }
    /// The zero character for none.
    char GetDetectedQuote() const { return FDetectedQuote; }
    /// Whether a quoted value of the sample goes on past its line's end.
    bool GetDetectedMultiLine() const { return FMultiLine; }
    /// 0 until a count was guessed.
    int GetDetectedColumnCount() const { return FDetectedColumnCount; }
    /// The column names of the last rebuild.
    const std::vector<std::string>& GetColumnNames() const { return FColumnNames; }
    /// The number of column names after a rebuild.
    int GetColumnCount() const { return FColumnCount; }
    const std::string& GetFirstLine() const { return FFirstLine; }
    const std::string& GetSecondLine() const { return FSecondLine; }

private:
    void ApplyChange(const TTxtParseParams& Params);
    /// Reads the sample lines; false when the file has no line at the start row.
    bool ReadSample();
    void DetectQuote();
    void DetectDelimiter();
    void DetectHeader();
    /// Whether the start line reads as names over a column of figures in the later sample lines.
    bool NamesOverFigures();
    void DetectColumnCount();
    void DetectMultiLine();
    void RebuildColumnNames();
    /// Splits Line into FColumnNames.
    void SplitInto(const std::string& Line, char Delimiter, char Quote);
    void ChooseDelimiter(char Delimiter);
    /// The delimiter that splits every sample line into the same number of values (2 or more), in
    /// place of the guess when that splits them into different numbers or into fewer values.
    void ChooseConsistentDelimiter();
    /// The number of values the line splits into.
    size_t FieldCount(std::string_view Line, char Delimiter, char Quote);
    /// The number of values every non-empty sample line splits into; 0 when they differ or it is
    /// below 2. *QuotesKept (when given) tells whether a value holds the quote character.
    size_t ConsistentFieldCount(char Delimiter, char Quote, bool* QuotesKept);

    std::string FFileName;
    std::string FEncoding;
    int64_t FStartRow = 0;
    bool FMultiLine = false;
    bool FHeader = false;
    char FDelimiter = 0;
    char FQuote = 0;
    int FColumnCount = 0;
    bool FDetectedHeader = false;
    bool FHeaderUndecided = false;
    char FDetectedDelimiter = 0;
    char FDetectedQuote = 0;
    int FDetectedColumnCount = 0;
    std::string FFirstLine;
    std::string FSecondLine;
    /// The lines from the start line on, at most SampleLineCount.
    std::vector<std::string> FSampleLines;
    bool FDetectHeader = false;
    bool FDetectDelimiter = false;
    bool FDetectQuote = false;
    bool FDetectColumnCount = false;
    bool FDetectMultiLine = false;
    /// Values of the latest split during detection, then the column names of the rebuild.
    std::vector<std::string> FColumnNames;
    TLineTextParser FLineParser;
};
