// Text layout detection: guesses quote, delimiter, header and column count of a delimited text
// file.
#include "files/text/UTxtReadParser.h"

#include "files/base/UEncodingList.h"
#include "files/base/UFileReader.h"
#include "files/base/UTxtFileUtils.h"
#include "files/text/UTxtReader.h"
#include "support/UStrUtils.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

static void SetAllDetectFlags(bool& Header, bool& Delimiter, bool& Quote, bool& ColumnCount,
                              bool& MultiLine) {
    Header = Delimiter = Quote = ColumnCount = MultiLine = true;
}

void TTxtReadParser::ApplyChange(const TTxtParseParams& Params) {
    // Only the first difference counts: the page calls again after each single edit.
    if (Params.FileName != FFileName) {
        FFileName = Params.FileName;
        SetAllDetectFlags(FDetectHeader, FDetectDelimiter, FDetectQuote, FDetectColumnCount,
                          FDetectMultiLine);
    } else if (Params.Encoding != FEncoding) {
        FEncoding = Params.Encoding;
        SetAllDetectFlags(FDetectHeader, FDetectDelimiter, FDetectQuote, FDetectColumnCount,
                          FDetectMultiLine);
    } else if (Params.StartRow != FStartRow) {
        FStartRow = Params.StartRow;
        SetAllDetectFlags(FDetectHeader, FDetectDelimiter, FDetectQuote, FDetectColumnCount,
                          FDetectMultiLine);
    } else if (Params.MultiLine != FMultiLine) {
        FMultiLine = Params.MultiLine;
        FDetectMultiLine = false;
        FDetectColumnCount = true;
    } else if (Params.Header != FDetectedHeader) {
        FHeader = FDetectedHeader = Params.Header;
        FDetectHeader = false;
        FDetectColumnCount = true;
    } else if (Params.ColumnCount != FDetectedColumnCount) {
        FColumnCount = FDetectedColumnCount = Params.ColumnCount;
        FDetectColumnCount = false;
    } else if (Params.Delimiter != FDetectedDelimiter) {
        FDelimiter = FDetectedDelimiter = Params.Delimiter;
        FDetectDelimiter = false;
        FDetectColumnCount = true;
    } else if (Params.Quote != FDetectedQuote) {
        FQuote = FDetectedQuote = Params.Quote;
        FDetectQuote = false;
        FDetectColumnCount = true;
    }
}

void TTxtReadParser::Parse(const TTxtParseParams& Params) {
    ApplyChange(Params);
    FEncoding = Params.Encoding;
    FStartRow = Params.StartRow;
    FHeader = Params.Header;
    FMultiLine = Params.MultiLine;
    FColumnCount = Params.ColumnCount;
    FDelimiter = Params.Delimiter;
    FQuote = Params.Quote;

    // The reader's own checks, before the sample is read, so the page gets their texts.
    CheckSourceFile(FFileName);
    if (!ReadSample())
        return;
    if (FDetectQuote && !FFirstLine.empty())
        DetectQuote();
    if (FDetectDelimiter && !FFirstLine.empty())
        DetectDelimiter();
    if (FDetectMultiLine)
        DetectMultiLine();
    if (FDetectHeader && !(FMultiLine && FHeader))
        DetectHeader();
    if (FDetectColumnCount && (!FMultiLine || FColumnCount == 0))
        DetectColumnCount();
    RebuildColumnNames();
}

bool TTxtReadParser::ReadSample() {
    const int64_t Skipped = std::max<int64_t>(FStartRow - 1, 0);
    std::vector<std::string> Lines;
    ReadFirstLines(FFileName, Skipped + SampleLineCount, Lines, FEncoding);
    if (static_cast<int64_t>(Lines.size()) <= Skipped)
        return false;
    FSampleLines.assign(std::make_move_iterator(Lines.begin() + Skipped),
                        std::make_move_iterator(Lines.end()));
    FFirstLine = FSampleLines[0];
    FSecondLine = FSampleLines.size() > 1 ? FSampleLines[1] : "";
    return true;
}

void TTxtReadParser::SplitInto(const std::string& Line, char Delimiter, char Quote) {
    FLineParser.SetDelimiter(Delimiter).SetQuoteChar(Quote);
    FLineParser.SetText(Line);
    FLineParser.Split();
    FLineParser.AssignValuesTo(FColumnNames);
}

static bool IsBlank(char C) {
    const auto Byte = static_cast<unsigned char>(C);
    return Byte >= 1 && Byte <= 32 && C != '\t';
}

/// Walks one line value by value: a value opened by Quote runs to its closing Quote (a doubled one
/// stands for itself), others to the delimiter; blanks before a value are skipped, as the reader
/// does. OnValueStart gets each value's first character. Quoted tells whether a value is open at
/// the line's start, and on return at its end.
template <typename ValueStart>
static void ScanValues(std::string_view Line, char Quote, char Delimiter, bool& Quoted,
                       ValueStart&& OnValueStart) {
    bool AtValueStart = !Quoted;
    for (size_t At = 0; At < Line.size(); ++At) {
        const char C = Line[At];
        if (Quoted) {
            if (C == Quote && At + 1 < Line.size() && Line[At + 1] == Quote)
                ++At;
            else if (C == Quote)
                Quoted = false;
            continue;
        }
        if (AtValueStart) {
            if (IsBlank(C) && C != Delimiter)
                continue;
            AtValueStart = false;
            OnValueStart(C);
            if (C == Quote) {
                Quoted = true;
                continue;
            }
        }
        if (C == Delimiter)
            AtValueStart = true;
    }
}

/// Whether some value of the line opens with a double or a single quote.
static void FindOpeningQuotes(std::string_view Line, char Delimiter, bool& Double, bool& Single) {
    bool Quoted = false;
    ScanValues(Line, '"', Delimiter, Quoted, [&](char C) {
        Double = Double || C == '"';
        Single = Single || C == '\'';
    });
}

void TTxtReadParser::DetectMultiLine() {
    // A value opened by the quote and still open at its line's end holds a line break: without
    // the box ticked its record would be split into two.
    const char Quote = FDetectedQuote;
    FMultiLine = false;
    if (Quote == '\0')
        return;
    bool Quoted = false;
    for (const std::string& Line : FSampleLines) {
        ScanValues(Line, Quote, FDetectedDelimiter, Quoted, [](char) {});
        if (Quoted) {
            FMultiLine = true;
            return;
        }
    }
}

void TTxtReadParser::DetectQuote() {
    // The delimiter guess counts the values this split leaves.
    std::string Start = FHeader && !FSecondLine.empty() ? FSecondLine : FFirstLine;
    if (NormalizeEncodingName(FEncoding) == "utf8bom" && Start.starts_with("\xEF\xBB\xBF"))
        Start.erase(0, 3);
    SplitInto(Start, FDelimiter, '"');
    // Every sample line counts: a file whose first rows need no quotes may quote a later value
    // that holds the delimiter.
    bool Double = false;
    bool Single = false;
    bool AnyDouble = false;
    for (size_t Index = 0; Index < FSampleLines.size(); ++Index) {
        std::string_view Line = FSampleLines[Index];
        if (Index == 0 && NormalizeEncodingName(FEncoding) == "utf8bom" &&
            Line.starts_with("\xEF\xBB\xBF"))
            Line.remove_prefix(3);
        FindOpeningQuotes(Line, FDelimiter, Double, Single);
        AnyDouble = AnyDouble || Line.find('"') != std::string_view::npos;
    }
    if (Double)
        FDetectedQuote = '"';
    else if (Single)
        FDetectedQuote = '\'';
    else
        FDetectedQuote = AnyDouble ? '"' : '\0';
}

void TTxtReadParser::ChooseDelimiter(char Delimiter) {
    FDetectedDelimiter = Delimiter;
    SplitInto(FFirstLine, Delimiter, FQuote);
}

void TTxtReadParser::DetectDelimiter() {
    const std::string& Line = FFirstLine;
    auto Has = [&Line](char C) { return Line.find(C) != std::string::npos; };
    auto ValueCount = [this] { return FColumnNames.size(); };
    // A configured delimiter that the line holds wins first.
    for (char Configured : {',', '|', '\t'})
        if (FDelimiter == Configured && Has(Configured))
            ChooseDelimiter(Configured);
    if (ValueCount() < 2 && Has('|'))
        ChooseDelimiter('|');
    if (ValueCount() < 2 && Has('#'))
        ChooseDelimiter('#');
    if (ValueCount() < 2 && Has('\t'))
        ChooseDelimiter('\t');
    if (Has(';'))
        ChooseDelimiter(';');
    if (ValueCount() < 2 && Has(' '))
        ChooseDelimiter(' ');
    if (ValueCount() < 2)
        ChooseDelimiter(',');
}

/// Whether a first-line value reads like a column name.
static bool IsHeaderLikeValue(std::string Value) {
    auto StripEnclosing = [&Value](char Quote) {
        if (Value.size() >= 2 && Value.front() == Quote && Value.back() == Quote)
            Value = Value.substr(1, Value.size() - 2);
    };
    StripEnclosing('\'');
    StripEnclosing('"');
    Value = AsciiUpper(std::move(Value));
    for (const char* Ending : {"ID", "NAME", "SUM", "COUNT"})
        if (Value.ends_with(Ending))
            return true;
    return Value.find("DATE") != std::string::npos && Value.find("ISODATE(") == std::string::npos;
}

void TTxtReadParser::DetectHeader() {
    FDetectedHeader = false;
    SplitInto(FFirstLine, FDetectedDelimiter, FDetectedQuote);
    FDetectedHeader =
        std::any_of(FColumnNames.begin(), FColumnNames.end(),
                    [](const std::string& Value) { return IsHeaderLikeValue(Value); });
    // With a header the second line shows the quoting better than the names do.
    if (FDetectedHeader && FDetectQuote && FDetectedQuote == '\0') {
        FHeader = true;
        if (!FFirstLine.empty())
            DetectQuote();
    }
}

void TTxtReadParser::DetectColumnCount() {
    SplitInto(FFirstLine, FDetectedDelimiter, FDetectedQuote);
    FDetectedColumnCount = static_cast<int>(FColumnNames.size());
}

void TTxtReadParser::RebuildColumnNames() {
    TTxtReader Reader;
    Reader.SetFileName(FFileName);
    Reader.SetEncodingName(FEncoding);
    Reader.SetStartRow(FStartRow);
    Reader.SetDelimiter(FDelimiter)
        .SetQuoteChar(FQuote)
        .SetMultiLine(FMultiLine)
        .SetColumnCount(FColumnCount);
    Reader.SetHasHeader(FHeader);
    FColumnNames.clear();
    Reader.Open();
    const int Count = Reader.GetColumnCount();
    for (int Index = 0; Index < Count; ++Index)
        FColumnNames.push_back(Reader.GetColumnName(Index));
    Reader.Close();
    FColumnCount = static_cast<int>(FColumnNames.size());
}
