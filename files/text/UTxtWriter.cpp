// The delimited-text destination: one line per record, values optionally quoted, optional header.
#include "files/text/UTxtWriter.h"

#include "platform/base/Error.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "tables/UTableInfo.h"

#include <cstring>
#include <string_view>

// Builds each header or data line in FLine and hands it to the base's WriteText, a very long line
// in several pieces. The delimiter, quote and header settings have to be in place before Open,
// which may write the header with them. Write sends the values of unquoted numeric columns
// straight to AppendToLine and the others through AppendQuoted, after NoteUnreadableText has
// checked them. The counters kept there start again at Open and feed the warning in Close and the
// text of GetAlteredValuesText.
TTxtWriter& TTxtWriter::SetDelimiter(const std::string& Delimiter) {
    if (Delimiter == "TAB")
        FDelimiter = "\t";
    else if (Delimiter == "WHITESPACE")
        FDelimiter = " ";
    else
        FDelimiter = Delimiter;
    return *this;
}

TTxtWriter& TTxtWriter::SetQuotedBy(const std::string& Quote) {
    FQuote = Quote;
    return *this;
}

TTxtWriter& TTxtWriter::SetHeader(bool Header) {
    FHeader = Header;
    return *this;
}

TTxtWriter& TTxtWriter::SetTrailing(bool Trailing) {
    FTrailing = Trailing;
    return *this;
}

TTxtWriter& TTxtWriter::SetQuotedNumber(bool QuotedNumber) {
    FQuotedNumber = QuotedNumber;
    return *this;
}

TTxtWriter& TTxtWriter::SetReplaceCRLF(bool ReplaceCRLF) {
    FReplaceCRLF = ReplaceCRLF;
    return *this;
}

// Unlike SetDelimiter, this translates nothing: "TAB" here means those three letters.
TTxtWriter& TTxtWriter::SetDelimiterText(const std::string& Delimiter) {
    FDelimiter = Delimiter;
    return *this;
}

TTxtWriter& TTxtWriter::SetQuoteChar(char Quote) {
    FQuote.assign(1, Quote);
    return *this;
}

TTxtWriter& TTxtWriter::SetSourceColumns(const std::vector<std::string>& Columns) {
    FSourceColumns = Columns;
    return *this;
}

bool TTxtWriter::WritesNullAsEmpty() {
    return true;
}

void TTxtWriter::Open() {
    PrepareDateFormats();
    OpenFile();
    FRowCount = 0;
    FUnreadableCount = 0;
    FFirstUnreadable.clear();
    FReplacedBreakCount = 0;
    if (FHeader) {
        const std::vector<std::string>& Names = GetColumnNames();
        FLine.clear();
        for (size_t Index = 0; Index < Names.size(); ++Index) {
            // A name is read back by the same rules as a value: its quotes are doubled too, and
            // one that no reader can split off is counted as such a value is.
            NoteUnreadableText(Names[Index], Index, TUnquoted::Name);
            AppendQuoted(Names[Index]);
            if (Index + 1 < Names.size() || FTrailing)
                FLine += FDelimiter;
        }
        FLine += "\r\n";
        WriteText(FLine);
    }
    ClearValues();
}

// Pairs source and destination columns by position when both lists have the same length, so a
// renamed column still finds its type; otherwise the destination name is the key. Index must be
// below the number of column names, as the loop in Write ensures.
bool TTxtWriter::IsNumericColumn(size_t Index) {
    const std::vector<std::string>& Names = GetColumnNames();
    const std::string& Name =
        FSourceColumns.size() == Names.size() ? FSourceColumns[Index] : Names[Index];
    TFieldType Type = TFieldType::ftUnknown;
    if (!FFieldTypes.TryGetValue(Name, Type))
        throw EKestrova("Dictionary key does not exist");
    return IsNumericFieldType(Type);
}

void TTxtWriter::AppendToLine(std::string_view Text) {
    constexpr size_t LineBlockBytes = size_t{1} << 20;
    while (FLine.size() + Text.size() > LineBlockBytes) {
        // The room left is 0, not a wrapped-around huge number, when quotes or delimiters added
        // directly have already pushed FLine past the block. With 1,048,570 bytes in FLine and 100
        // to add, the cut is sought at 6.
        size_t Cut =
            Utf8CutFrom(Text, LineBlockBytes > FLine.size() ? LineBlockBytes - FLine.size() : 0);
        const char Before = Cut > 0 ? Text[Cut - 1] : (FLine.empty() ? '\0' : FLine.back());
        // A cut between CR and LF moves one byte on so that the pair goes out in one piece; with
        // Cut at 0 the CR may be the last byte already in FLine.
        if (Cut < Text.size() && Text[Cut] == '\n' && Before == '\r')
            ++Cut;
        FLine.append(Text.substr(0, Cut));
        Text.remove_prefix(Cut);
        WriteText(FLine);
        FLine.clear();
    }
    FLine.append(Text);
}

void TTxtWriter::AppendQuoted(std::string_view Value) {
    FLine += FQuote;
    if (FQuote.empty() && !FReplaceCRLF) {
        AppendToLine(Value);
    } else {
        // Copy runs of plain bytes at once; only quotes and line breaks need care. The quote text
        // is doubled whatever it is, so that the source reads the value back as it was.
        const char QuoteStart = FQuote.empty() ? '\0' : FQuote[0];
        const bool IsReplacing = FReplaceCRLF;
        // Looks at the first byte of the quote only; whether the whole quote text follows is
        // checked further down.
        auto IsSpecial = [QuoteStart, IsReplacing](char C) {
            return (C == QuoteStart && QuoteStart != '\0') ||
                   (IsReplacing && (C == '\r' || C == '\n'));
        };
        const char* Cursor = Value.data();
        const char* const End = Cursor + Value.size();
        while (Cursor < End) {
            const char* Special = Cursor;
            while (Special < End && !IsSpecial(*Special))
                ++Special;
            AppendToLine(std::string_view(Cursor, static_cast<size_t>(Special - Cursor)));
            if (Special == End)
                break;
            if (*Special == '\r' || *Special == '\n') {
                // CR LF, LF alone and CR alone are each one line break: one blank.
                FLine += ' ';
                // Stepping over both bytes of a CR LF gives one blank for the pair, whereas an LF
                // followed by a CR gives two.
                Cursor =
                    Special + (*Special == '\r' && Special + 1 < End && Special[1] == '\n' ? 2 : 1);
            } else if (std::string_view(Special, static_cast<size_t>(End - Special))
                           .starts_with(FQuote)) {
                // With the quote "ab", the value "xabya" becomes "xababya" between the outer
                // quotes: the last "a" only starts like the quote and is copied singly below.
                FLine += FQuote;
                FLine += FQuote;
                Cursor = Special + FQuote.size();
            } else {
                FLine += *Special;
                Cursor = Special + 1;
            }
        }
    }
    FLine += FQuote;
}

void TTxtWriter::NoteUnreadableText(std::string_view Text, size_t Index, TUnquoted Kind) {
    // Counted ahead of the early returns, since quoted values lose their line breaks too. A value
    // with several breaks counts once.
    if (Kind == TUnquoted::Value && FReplaceCRLF && Text.find_first_of("\r\n") != Text.npos)
        ++FReplacedBreakCount;
    // A number written bare is written without the quote the other values have.
    const bool Bare = Kind == TUnquoted::Number;
    if (!FQuote.empty() && !Bare)
        return;
    // An empty delimiter is ruled out first, as a search for empty text always succeeds and would
    // count every text that gets here.
    const bool HasDelimiter = !FDelimiter.empty() && Text.find(FDelimiter) != Text.npos;
    // Numbers written bare bypass AppendQuoted, so their line breaks stay even when FReplaceCRLF
    // is on.
    const bool HasLineBreak = (Bare || !FReplaceCRLF) && Text.find_first_of("\r\n") != Text.npos;
    // A bare text that opens with the quote would be read as a quoted one.
    const bool OpensQuote = Bare && !FQuote.empty() && Text.starts_with(FQuote);
    if (!HasDelimiter && !HasLineBreak && !OpensQuote)
        return;
    // Only the first case goes on to build the sentence; later ones just raise the count.
    if (FUnreadableCount++ > 0)
        return;
    const std::vector<std::string>& Names = GetColumnNames();
    // A column with an empty name, or beyond the list of names, is given by its position from 1:
    // Index 2 reads "3".
    const std::string Column =
        Index < Names.size() && !Names[Index].empty() ? Names[Index] : std::to_string(Index + 1);
    const std::string What =
        Kind == TUnquoted::Name ? "the name of column " + Column
        : Kind == TUnquoted::Number
            ? "the number of row " + std::to_string(FRowCount) + ", column " + Column
            : "the value of row " + std::to_string(FRowCount) + ", column " + Column;
    FFirstUnreadable = "The file \"" + FFileName + "\" cannot be read back as written: " +
                       (Bare ? std::string("its numbers are not quoted (DestQuotedNumber=0)")
                             : std::string("its values are not quoted")) +
                       " and " + What + " holds " +
                       (HasDelimiter   ? "the delimiter"
                        : HasLineBreak ? "a line break"
                                       : "the quote at its start") +
                       ".";
}

void TTxtWriter::Close() {
    // Asked before the base closes the file, so that the warning is logged only when there was an
    // open file to close.
    const bool WasOpen = IsFileOpen();
    TFlatFileWriter::Close();
    if (WasOpen && FReplacedBreakCount > 0)
        TLog::GetLogger().Log(LogLevelWarn,
                              std::to_string(FReplacedBreakCount) +
                                  (FReplacedBreakCount == 1 ? " value" : " values") +
                                  " written to the file \"" + FFileName +
                                  "\" had their line breaks replaced by blanks (Replace CRLF With "
                                  "Space).");
}

std::string TTxtWriter::GetAlteredValuesText() {
    std::string Text = TFlatFileWriter::GetAlteredValuesText();
    if (FUnreadableCount == 0)
        return Text;
    return Text + (Text.empty() ? "" : " ") + FFirstUnreadable + " " +
           std::to_string(FUnreadableCount) +
           (FUnreadableCount == 1 ? " value holds" : " values hold") +
           " the delimiter or a line break without quotes around it.";
}

void TTxtWriter::Write() {
    WriteDatesInTheirFormats();
    BeginRow();
    FLine.clear();
    // Raised before the values are checked, so messages number the first data row 1; the header
    // line is not counted.
    ++FRowCount;
    const size_t Count = FValues.size();
    // Every column's kind is known before the first piece of a long line goes out: a row refused
    // here leaves nothing of it in the file.
    FBareColumns.assign(Count, false);
    // Columns beyond the list of names, possible through WriteValues, keep false and go through
    // AppendQuoted. With FQuotedNumber on, no type is looked up, so a missing one cannot throw.
    if (!FQuotedNumber)
        for (size_t Index = 0; Index < Count && Index < GetColumnNames().size(); ++Index)
            FBareColumns[Index] = IsNumericColumn(Index);
    for (size_t Index = 0; Index < Count; ++Index) {
        const std::string_view Value = ValueAt(Index);
        if (FBareColumns[Index]) {
            NoteUnreadableText(Value, Index, TUnquoted::Number);
            AppendToLine(Value);
        } else {
            NoteUnreadableText(Value, Index, TUnquoted::Value);
            AppendQuoted(Value);
        }
        if (Index + 1 < Count || FTrailing)
            FLine += FDelimiter;
    }
    FLine += "\r\n";
    WriteText(FLine);
    // Clearing would normally keep the memory; swapping with an empty string gives back a buffer
    // that grew past 4 MiB.
    if (FLine.capacity() > (size_t{4} << 20))
        std::string().swap(FLine);
}

void TTxtWriter::WriteValues(const std::vector<std::string>& Values) {
    FValues.resize(Values.size());
    // The values stored below are copies held in FValues, so no view flag of an earlier row may
    // remain.
    FIsView.assign(Values.size(), false);
    for (size_t Index = 0; Index < Values.size(); ++Index)
        FValues[Index] =
            WritesNullAsEmpty() && Values[Index] == "null" ? std::string() : Values[Index];
    Write();
}
