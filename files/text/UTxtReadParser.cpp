// Text layout detection: guesses quote, delimiter, header and column count of a delimited text
// file.
#include "files/text/UTxtReadParser.h"

#include "files/base/UEncodingList.h"
#include "files/base/UFileReader.h"
#include "files/base/UTxtFileUtils.h"
#include "files/text/UTxtReader.h"
#include "core/options/source/UTxtParseOptions.h"
#include "platform/text/TextBasics.h"
#include "support/UStrUtils.h"
#include "tables/UDateFormatDetector.h"
#include "tables/UTableStruct.h"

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
    if (!FDetectHeader)
        FHeaderUndecided = false;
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
    else if (DeclaresDoubleQuote(FFileName))
        // The sample may hold no quoted value while a later line does: a guess never clears the
        // quote the file type declares.
        FDetectedQuote = '"';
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
    ChooseConsistentDelimiter();
}

size_t TTxtReadParser::FieldCount(std::string_view Line, char Delimiter, char Quote) {
    FLineParser.SetDelimiter(Delimiter).SetQuoteChar(Quote);
    FLineParser.SetTextView(Line);
    FLineParser.Split();
    return FLineParser.Count() + (FLineParser.EndsAfterDelimiter() ? 1 : 0);
}

size_t TTxtReadParser::ConsistentFieldCount(char Delimiter, char Quote, bool* QuotesKept) {
    size_t Fields = 0;
    if (QuotesKept)
        *QuotesKept = false;
    for (const std::string& Line : FSampleLines) {
        if (Line.empty())
            continue;
        const size_t Count = FieldCount(Line, Delimiter, Quote);
        if (Fields != 0 && Count != Fields)
            return 0;
        Fields = Count;
        if (QuotesKept && Quote != '\0')
            for (size_t Index = 0; Index < FLineParser.Count(); ++Index)
                if (FLineParser.Value(Index).find(Quote) != std::string_view::npos)
                    *QuotesKept = true;
    }
    return Fields >= 2 ? Fields : 0;
}

void TTxtReadParser::ChooseConsistentDelimiter() {
    // The first line alone cannot tell a "|" file whose values hold commas from a CSV file: the
    // delimiter of a table splits every line into as many values as the others.
    const auto Lines = std::count_if(FSampleLines.begin(), FSampleLines.end(),
                                     [](const std::string& Line) { return !Line.empty(); });
    if (Lines < 2)
        return;
    const char Quote = FDetectQuote ? FDetectedQuote : FQuote;
    // One that splits them alike into more values wins too, unless it leaves quotes inside its
    // values (it splits inside quoted ones) or is the blank: the texts of a table often hold as
    // many blanks in every line.
    const size_t Guessed = ConsistentFieldCount(FDetectedDelimiter, Quote, nullptr);
    char Best = '\0';
    size_t BestFields = Guessed;
    for (const char Candidate : {FDelimiter, '|', '\t', ';', ',', '#', ' '}) {
        if (Candidate == '\0' || Candidate == FDetectedDelimiter ||
            FFirstLine.find(Candidate) == std::string::npos || (Guessed != 0 && Candidate == ' '))
            continue;
        bool QuotesKept = false;
        const size_t Fields = ConsistentFieldCount(Candidate, Quote, &QuotesKept);
        if (Guessed != 0 && QuotesKept)
            continue;
        if (Fields > BestFields) {
            Best = Candidate;
            BestFields = Fields;
        }
    }
    if (Best != '\0')
        ChooseDelimiter(Best);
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

/// Whether a value is a number or a date, as a figure under a column name would be.
static bool IsFigure(const std::string& Value) {
    const std::string Text = TrimControls(Value);
    if (Text.empty())
        return false;
    if (IsFloatText(Text))
        return true;
    static const TDateFormatDetector Dates;
    return IsDateColumnFormat(Dates.Detect(Text));
}

/// Whether a value stands for a missing one, as blank as an empty value.
static bool IsMissingMarker(const std::string& Value) {
    const std::string Text = AsciiUpper(TrimControls(Value));
    return Text.empty() || Text == "N/A" || Text == "NA" || Text == "NULL" || Text == "NONE" ||
           Text == "-" || Text == "?";
}

bool TTxtReadParser::NamesOverFigures() {
    // As a sheet's first row is taken for names: none of its values is a figure, and in a column
    // with a name there every later value is a figure. A first line of texts over lines of texts
    // could be the first record as well: that is left undecided.
    FHeaderUndecided = false;
    SplitInto(FFirstLine, FDetectedDelimiter, FDetectedQuote);
    const std::vector<std::string> First = FColumnNames;
    if (std::any_of(First.begin(), First.end(), IsFigure))
        return false;
    std::vector<std::vector<std::string>> Later;
    for (size_t Line = 1; Line < FSampleLines.size(); ++Line) {
        if (FSampleLines[Line].empty())
            continue;
        SplitInto(FSampleLines[Line], FDetectedDelimiter, FDetectedQuote);
        Later.push_back(FColumnNames);
    }
    for (size_t Column = 0; Column < First.size(); ++Column) {
        if (IsMissingMarker(First[Column]))
            continue;
        bool Figures = false;
        bool Texts = false;
        for (const auto& Values : Later) {
            if (Column >= Values.size() || IsMissingMarker(Values[Column]))
                continue;
            (IsFigure(Values[Column]) ? Figures : Texts) = true;
        }
        if (Figures && !Texts)
            return true;
    }
    FHeaderUndecided = !Later.empty();
    return false;
}

void TTxtReadParser::DetectHeader() {
    FDetectedHeader = false;
    FHeaderUndecided = false;
    SplitInto(FFirstLine, FDetectedDelimiter, FDetectedQuote);
    FDetectedHeader =
        std::any_of(FColumnNames.begin(), FColumnNames.end(),
                    [](const std::string& Value) { return IsHeaderLikeValue(Value); }) ||
        NamesOverFigures();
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
    // Names split at a delimiter being tried may run long: the run's read refuses them.
    Reader.SetMaxNameSize(MaxColumnValueBytes);
    FColumnNames.clear();
    Reader.Open();
    const int Count = Reader.GetColumnCount();
    for (int Index = 0; Index < Count; ++Index)
        FColumnNames.push_back(Reader.GetColumnName(Index));
    Reader.Close();
    FColumnCount = static_cast<int>(FColumnNames.size());
}
