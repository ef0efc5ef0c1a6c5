// The record source of delimited text files (CSV, TSV, web-server logs) in any encoding.
#include "files/text/UTxtReader.h"

#include "files/base/UBlockTextReader.h"
#include "files/base/UEncodingList.h"
#include "files/base/UFileIoInternal.h"

#include "core/records/UItemSettingError.h"

#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "tables/UDateFormatDetector.h"

#include <algorithm>

std::string DelimiterToName(char Delimiter) {
    if (Delimiter == '\t')
        return "TAB";
    if (Delimiter == ' ')
        return "WHITESPACE";
    if (Delimiter == 0)
        return {};
    return std::string(1, Delimiter);
}

char DelimiterFromName(const std::string& Name) {
    if (Name == "TAB")
        return '\t';
    if (Name == "WHITESPACE")
        return ' ';
    return Name.empty() ? '\0' : Name[0];
}

char QuoteCharFromText(const std::string& Text) {
    return Text.empty() ? '\0' : Text[0];
}

TTxtReader::TTxtReader(int64_t BlockSize, int64_t MemoryLimit)
    : FBlockSize(BlockSize), FMemoryLimit(MemoryLimit) {}

TTxtReader::~TTxtReader() = default;

// --- Settings
// -------------------------------------------------------------------------------------

TTxtReader& TTxtReader::SetDelimiter(char Delimiter) {
    FDelimiter = Delimiter;
    return *this;
}

TTxtReader& TTxtReader::SetQuoteChar(char QuoteChar) {
    FQuoteChar = QuoteChar;
    return *this;
}

TTxtReader& TTxtReader::SetMultiLine(bool MultiLine) {
    FMultiLine = MultiLine;
    return *this;
}

TTxtReader& TTxtReader::SetColumnCount(int ColumnCount) {
    FColumnCount = std::max(ColumnCount, 0);
    return *this;
}

TTxtReader& TTxtReader::SetStartRow(int64_t StartRow) {
    FStartRow = std::max<int64_t>(StartRow, 1);
    return *this;
}

TTxtReader& TTxtReader::SetMaxValueSize(int64_t Size) {
    FMaxValueSize = std::max<int64_t>(Size, 1);
    return *this;
}

void TTxtReader::SetEncodingName(const std::string& Name) {
    FEncodingName = Name;
}

std::string TTxtReader::GetEncodingName() {
    if (FEncodingName.empty())
        FEncodingName = DetectFileEncoding(FFileName);
    return FEncodingName;
}

// --- Opening
// --------------------------------------------------------------------------------------

int64_t TTxtReader::FindStartOffset() {
    const std::string Name = FEncodingName.empty() || IsAutoDetectEncoding(FEncodingName)
                                 ? DetectFileEncoding(FFileName)
                                 : FEncodingName;
    const TTextCodec Codec = GetTextEncoding(Name);
    const bool IsUcs2 = Codec == TTextCodec::tcUtf16LE || Codec == TTextCodec::tcUtf16BE;
    const bool IsBigEndian = Codec == TTextCodec::tcUtf16BE;
    const int64_t UnitSize = IsUcs2 ? 2 : 1;

    files_internal::TReadFile File;
    File.Open(FFileName);
    const int64_t Size = File.Size();
    // The same line breaks as the block reader: CR LF, LF, or a CR alone; units of UCS-2 files.
    auto UnitAt = [&](const std::string& Chunk, size_t At) -> int {
        if (!IsUcs2)
            return static_cast<unsigned char>(Chunk[At]);
        unsigned char First = static_cast<unsigned char>(Chunk[At]);
        unsigned char Second = static_cast<unsigned char>(Chunk[At + 1]);
        return IsBigEndian ? (First << 8 | Second) : (Second << 8 | First);
    };
    int64_t LinesToSkip = FStartRow - 1;
    bool IsAfterCr = false;
    std::string Chunk(static_cast<size_t>(std::min<int64_t>(Size, 4194304)), '\0');
    int64_t Offset = 0;
    while (Offset < Size) {
        int64_t Got = File.ReadAt(Chunk.data(), static_cast<int64_t>(Chunk.size()), Offset);
        Got -= Got % UnitSize;
        if (Got <= 0)
            break;
        for (int64_t At = 0; At < Got; At += UnitSize) {
            const int Unit = UnitAt(Chunk, static_cast<size_t>(At));
            if (IsAfterCr) {
                IsAfterCr = false;
                if (LinesToSkip == 0)
                    return Offset + At + (Unit == '\n' ? UnitSize : 0);
                if (Unit == '\n')
                    continue; // the second half of a CR LF pair
            }
            if (Unit == '\n') {
                if (--LinesToSkip == 0)
                    return Offset + At + UnitSize;
            } else if (Unit == '\r') {
                // Decided by the next unit: a CR LF pair is one break.
                --LinesToSkip;
                IsAfterCr = true;
            }
        }
        Offset += Got;
    }
    return Size;
}

void TTxtReader::FollowByteOrderMark() {
    if (FEncodingName.empty() || IsAutoDetectEncoding(FEncodingName))
        return;
    const std::string Marked = ByteOrderMarkEncoding(FFileName);
    if (Marked.empty())
        return;
    const std::string Declared = NormalizeEncodingName(FEncodingName);
    const std::string MarkedKey = NormalizeEncodingName(Marked);
    // A UTF-8 mark before text declared UTF-8 is read past as it is.
    if (Declared == MarkedKey || (Declared == "utf8" && MarkedKey == "utf8bom"))
        return;
    // Read in the declared encoding the mark's text would come out as no rows or as garbage.
    TLog::GetLogger().Log(LogLevelWarn, "The file " + FFileName + " is declared as " +
                                            FEncodingName + " but its byte-order mark gives " +
                                            Marked + "; it is read as " + Marked + ".");
    FEncodingName = Marked;
}

static std::string PassedControlReason(char Control) {
    return "the control byte " + EscapeBytesForMessage(std::string(1, Control)) +
           " outside quotes, which ends a value and is dropped, the text after it read as the "
           "next value (quote the value that holds it)";
}

void TTxtReader::Open() {
    if (!FEncodingName.empty() && !IsAutoDetectEncoding(FEncodingName) &&
        !IsKnownEncodingName(FEncodingName))
        throw EItemSettingError("Unknown encoding SourceEncodingName=" + FEncodingName +
                                " for the file " + FFileName +
                                ": choose an encoding of the list or Auto Detect.");
    DescribeFile();
    FollowByteOrderMark();
    // The limits are of the columns of the file opened before.
    FCharLimits.clear();
    FHasCharLimits = false;
    FLimitedRecordSize = 0;
    FStartOffset = FStartRow > 1 ? FindStartOffset() : 0;
    FBlockReader = std::make_unique<TBlockTextReader>(FBlockSize, FMemoryLimit);
    FBlockReader->SetFileName(FFileName);
    FBlockReader->SetEncodingName(FEncodingName);
    FBlockReader->SetStartPosition(FStartOffset);
    FBlockReader->SetMaxLineSize(MaxRecordSize());
    FBlockReader->SetCountedChar(FQuoteChar);
    FLineParser.SetDelimiter(FDelimiter).SetQuoteChar(FQuoteChar);
    FLineParser.SetMaxCount(MaxRecordColumnCount);
    FTimestampQuote.clear();

    FRecordNumber = 0;
    FShortRecordCount = 0;
    FUnclosedQuoteCount = 0;
    FQuoteOpenToEndLine = INT64_MAX;
    FColumnNames.clear();
    // A header line is held no longer than the widest record of names at their longest; a name
    // past its limit is refused before the rest of the line is read.
    const int64_t HeaderLineSize =
        FMaxNameSize > MaxRecordSize() / MaxRecordColumnCount
            ? MaxRecordSize()
            : std::min<int64_t>(MaxRecordSize(),
                                int64_t{MaxRecordColumnCount} * (FMaxNameSize + 3));
    if (HasHeader())
        FBlockReader->SetMaxLineSize(HeaderLineSize);
    FIsOpening = true;
    Next();
    FIsOpening = false;
    FHeaderLastLine = HasHeader() ? FBlockReader->LineNumber() : 0;
    if (HasHeader()) {
        if (const char Control = FLineParser.PassedControl(); Control != 0) {
            FLineParser.Clear();
            FBlockReader.reset();
            throw EKestrova("Line " + std::to_string(FStartRow) + " of " + FFileName +
                            ", the column names: " + PassedControlReason(Control) +
                            "; the file is not read.");
        }
        FBlockReader->SetMaxLineSize(MaxRecordSize());
        // A line cut at the names' bound: the value it was cut in is a name longer than any
        // allowed.
        const bool CutAtNames = FIsRecordCut && HeaderLineSize < MaxRecordSize();
        // Cut for its width: too many names, not too long a name.
        if (CutAtNames && FLineParser.HasValuesPastMax()) {
            FLineParser.Clear();
            FBlockReader.reset();
            throw EKestrova("Line " + std::to_string(FStartRow) + " of " + FFileName + ": " +
                            TooManyColumnsReason() + "; the file is not read.");
        }
        size_t Long =
            CutAtNames && FLineParser.Count() > 0 ? FLineParser.Count() - 1 : FLineParser.Count();
        for (size_t Index = 0; Index < FLineParser.Count() && Long == FLineParser.Count(); ++Index)
            if (static_cast<int64_t>(FLineParser.Value(Index).size()) > FMaxNameSize)
                Long = Index;
        if (Long < FLineParser.Count() || (CutAtNames && FLineParser.Count() == 0)) {
            FLineParser.Clear();
            FBlockReader.reset();
            throw EKestrova("Line " + std::to_string(FStartRow) + " of " + FFileName + ": " +
                            ColumnNameTooLongReason(static_cast<int64_t>(Long) + 1) +
                            "; the file is not read.");
        }
    }
    if (FIsValueTooLong) {
        FIsValueTooLong = false;
        const std::string Reason = TooLongValueReason();
        FLineParser.Clear();
        FBlockReader.reset();
        throw EKestrova("Line " + std::to_string(FStartRow) + " of " + FFileName + ": " + Reason +
                        "; the file is not read.");
    }
    if (FLineParser.HasValuesPastMax()) {
        FLineParser.Clear();
        FBlockReader.reset();
        throw EKestrova("Line " + std::to_string(FStartRow) + " of " + FFileName + ": " +
                        TooManyColumnsReason() + "; the file is not read.");
    }
    FRecordFault.clear();
    FColumnNames.reserve(static_cast<size_t>(FValueCount));
    for (int Index = 0; Index < FValueCount; ++Index)
        FColumnNames.emplace_back(ValueView(Index));
    // Without a header the first line is data: read it again.
    if (!HasHeader())
        FBlockReader->Reset();
    // A delimiter at the end of the first line gives no column: the old count is kept.
    FColumnCount = static_cast<int>(FValueCount);
    const size_t Total = FColumnNames.size() + (FLineParser.EndsAfterDelimiter() ? 1 : 0);
    FLineParser.Clear();
    FBlockReader->ReleaseSpareMemory();
    FValueCount = 0;
    size_t Named = FColumnNames.size();
    while (Named > 0 && FColumnNames[Named - 1].empty())
        --Named;
    // An empty name after the last is a delimiter closing the line, unless the rows hold values
    // there: such a column is kept, named as an empty name between two others is.
    if (HasHeader() && Named < Total)
        Named = ColumnsHoldingValues(Named, Total);
    FColumnNames.resize(Named);
    if (FColumnCount > 1 && FColumnCount < static_cast<int>(Named))
        FColumnCount = static_cast<int>(Named);
    if (FColumnCount <= 1)
        FColumnCount = static_cast<int>(FColumnNames.size());
}

size_t TTxtReader::ColumnsHoldingValues(size_t Named, size_t Total) {
    // The first records tell; a later one with a value there is refused with its count.
    constexpr int LookedAtRecords = 100;
    size_t Kept = Named;
    FIsOpening = true;
    for (int Record = 0; Record < LookedAtRecords && Kept < Total && FBlockReader->HasNext();
         ++Record) {
        Next();
        if (FIsValueTooLong)
            break;
        for (size_t Index = Kept; Index < Total && Index < FLineParser.Count(); ++Index)
            if (!FLineParser.Value(Index).empty())
                Kept = Index + 1;
    }
    // Back to the first record, the header read past again.
    FBlockReader->Reset();
    FRecordNumber = 0;
    Next();
    FIsOpening = false;
    FIsValueTooLong = FIsRecordCut = false;
    FRecordFault.clear();
    FLineParser.Clear();
    FValueCount = 0;
    return Kept;
}

std::string TTxtReader::GetReadNotice() {
    std::string Notice;
    if (FShortRecordCount > 0)
        Notice = std::to_string(FShortRecordCount) + " rows of " + FFileName +
                 " had fewer values than its " + std::to_string(FColumnNames.size()) +
                 " columns: their missing values were read as empty (NULL).";
    if (FUnclosedQuoteCount > 0)
        Notice += std::string(Notice.empty() ? "" : " ") + std::to_string(FUnclosedQuoteCount) +
                  " values of " + FFileName +
                  " open a quote that their line does not close (the first on line " +
                  std::to_string(FFirstUnclosedQuoteLine) +
                  "): each was read to the end of its line, without the quote.";
    return Notice;
}

void TTxtReader::SetColumnCharLimits(const std::vector<int64_t>& Limits) {
    FCharLimits = Limits;
    FHasCharLimits =
        std::any_of(Limits.begin(), Limits.end(), [](int64_t Limit) { return Limit >= 0; });
    FLimitedRecordSize = 0;
    const auto Columns = static_cast<size_t>(std::max(FColumnCount, 0));
    if (Columns > 0 && Limits.size() >= Columns &&
        std::all_of(Limits.begin(), Limits.begin() + static_cast<std::ptrdiff_t>(Columns),
                    [](int64_t Limit) { return Limit >= 0; })) {
        // Four bytes a character, each quote doubled (a quote is one byte), two quotes around.
        int64_t Size = LimitedRecordSlack;
        for (size_t Index = 0; Index < Columns; ++Index)
            Size += 4 * std::min<int64_t>(Limits[Index], FMaxValueSize) + 3;
        FLimitedRecordSize = Size;
    }
    if (FBlockReader)
        FBlockReader->SetMaxLineSize(MaxRecordSize());
}

void TTxtReader::Close() {
    FShortRecordCount = 0;
    FUnclosedQuoteCount = 0;
    FRecordFault.clear();
    FBlockReader.reset();
    FLineParser.Clear();
    FValueCount = 0;
    FColumnCount = 0;
}

void TTxtReader::GotoIndex(int64_t Index) {
    if (!FBlockReader)
        return;
    FBlockReader->Reset();
    FRecordNumber = 0;
    FLineParser.Clear();
    FValueCount = 0;
    while (GetRecordIndex() < Index && FBlockReader->HasNext())
        Next();
    // Records passed over are not loaded: only those read from here on count.
    FShortRecordCount = 0;
    FUnclosedQuoteCount = 0;
}

bool TTxtReader::HasNext() {
    return FBlockReader && FBlockReader->HasNext();
}

// --- Records
// --------------------------------------------------------------------------------------

void TTxtReader::DetectTimestampQuote(std::string_view Text) {
    FTimestampQuote.clear();
    size_t Open = Text.find('[');
    if (Open == std::string_view::npos)
        return;
    size_t Close = Text.find(']', Open + 1);
    if (Close == std::string_view::npos || Close == Open + 1)
        return;
    if (!FDateDetector)
        FDateDetector = std::make_unique<TDateFormatDetector>();
    if (FDateDetector->Detect(std::string(Text.substr(Open + 1, Close - Open - 1))) ==
        "dd/mon/yyyy:hh24:mi:ss TZR")
        FTimestampQuote = "[]";
}

std::string_view TTxtReader::ReplaceTimestampBrackets(std::string_view Line, bool& OpenDone,
                                                      bool& CloseDone) {
    const size_t Open = OpenDone ? std::string_view::npos : Line.find('[');
    const size_t Close = CloseDone ? std::string_view::npos : Line.find(']');
    if (Open == std::string_view::npos && Close == std::string_view::npos)
        return Line;
    FScratchLine.assign(Line);
    if (Open != std::string_view::npos) {
        FScratchLine[Open] = FQuoteChar;
        OpenDone = true;
    }
    if (Close != std::string_view::npos) {
        FScratchLine[Close] = FQuoteChar;
        CloseDone = true;
    }
    return FScratchLine;
}

void TTxtReader::Next() {
    FValueCount = 0;
    FLineParser.Clear();
    if (!FRecordFault.empty())
        FRecordFault.clear();
    if (!FBlockReader || !FBlockReader->HasNext())
        return;
    const int64_t FirstLine = FBlockReader->LineNumber() + 1;
    FRecordFirstLine = FirstLine;
    bool IsOpenBracketDone = false;
    bool IsCloseBracketDone = false;
    bool IsFirstLine = true;
    int64_t QuoteCount = 0;
    int64_t QuoteLine = 0;
    bool HasDecodeFault = false;
    int64_t DecodeFaultLine = 0;
    TDecodeFault DecodeFault;
    bool IsQuoteOpenAtEnd = false;
    // Without multi-line records: the lines of a quote its first line leaves open are followed
    // to the line that closes it.
    bool IsFollowingQuote = false;
    FIsValueTooLong = false;
    FIsRecordCut = false;
    // A cut line's quotes are counted over the whole line, also the part not held.
    auto LineQuotes = [this](std::string_view Line) -> int64_t {
        if (FQuoteChar == 0)
            return 0;
        if (FBlockReader->IsLineCut())
            return FBlockReader->CutLineCharCount();
        return CountByte(Line, FQuoteChar);
    };
    // The break that ended the previous line of the record: a multi-line value keeps the breaks
    // the file holds.
    std::string LineBreak;
    for (;;) {
        if (!IsFirstLine)
            LineBreak.assign(FBlockReader->CurrentLineBreak());
        FBlockReader->Next();
        std::string_view Line = FBlockReader->CurrentLine();
        if (FBlockReader->IsLineCut()) [[unlikely]]
            FIsValueTooLong = FIsRecordCut = true;
        if (FIsValueTooLong && !IsFirstLine) [[unlikely]] {
            // The record's value is past the largest size: the rest of its lines are passed
            // over, not held, until its quote closes.
            QuoteCount += LineQuotes(Line);
            if (IsFollowingQuote && QuoteCount % 2 == 1 && !FBlockReader->HasNext())
                return ReadFromLineAlone(FirstLine);
            if (!(FMultiLine || IsFollowingQuote) || QuoteCount % 2 == 0 ||
                !FBlockReader->HasNext())
                break;
            continue;
        }
        if (FBlockReader->HasLineFault() && !HasDecodeFault) [[unlikely]] {
            HasDecodeFault = true;
            DecodeFault = FBlockReader->CurrentLineFault();
            DecodeFaultLine = FBlockReader->LineNumber();
        }
        if (FRecordNumber == 0 && IsFirstLine)
            DetectTimestampQuote(Line);
        // Each bracket is replaced once per record; without a quote character there is nothing to
        // replace it with, and the line stays as it is.
        if (!FTimestampQuote.empty() && FQuoteChar != 0)
            Line = ReplaceTimestampBrackets(Line, IsOpenBracketDone, IsCloseBracketDone);

        if (IsFirstLine) {
            FLineParser.SetTextView(Line);
            FLineParser.Split();
        } else {
            FLineParser.AppendText(LineBreak, Line);
        }
        IsFirstLine = false;
        FValueCount = static_cast<int64_t>(FLineParser.Count());
        if (static_cast<int64_t>(FLineParser.GetText().size()) > MaxRecordSize()) [[unlikely]]
            FIsValueTooLong = FIsRecordCut = true;
        if (FIsValueTooLong) [[unlikely]] {
            // The lines held are judged as they are split; the rest of a cut line by its quotes.
            QuoteCount = FBlockReader->IsLineCut()
                             ? QuoteCount + LineQuotes(Line)
                             : (FQuoteChar != 0 && FLineParser.EndsInQuote() ? 1 : 0);
            if (IsFollowingQuote && QuoteCount % 2 == 1 && !FBlockReader->HasNext())
                return ReadFromLineAlone(FirstLine);
            if (!(FMultiLine || IsFollowingQuote) || QuoteCount % 2 == 0 ||
                !FBlockReader->HasNext())
                break;
            FLineParser.KeepText();
            continue;
        }

        if (!FMultiLine) {
            // A record is one line; but a quote its line leaves open and a later line closes is
            // one value over several lines: those lines are one record, refused whole, never
            // split into a row and rows made of the value's other lines.
            // Only a quote that opens a value counts, as the values are split: one inside a
            // value without quotes (5" screen) is a character of it.
            if (FQuoteChar != 0 && !FIsOpening && FirstLine < FQuoteOpenToEndLine) {
                QuoteCount = FLineParser.EndsInQuote() ? 1 : 0;
                if (!IsFollowingQuote && QuoteCount == 1 && FBlockReader->HasNext()) {
                    IsFollowingQuote = true;
                    QuoteLine = FBlockReader->LineNumber();
                    FLineParser.KeepText();
                    continue;
                }
                if (IsFollowingQuote && QuoteCount == 1) {
                    if (!FBlockReader->HasNext())
                        return ReadFromLineAlone(FirstLine);
                    FLineParser.KeepText();
                    continue;
                }
            }
            FValueCount = std::max<int64_t>(FValueCount, FColumnCount);
            break;
        }
        if (FQuoteChar != 0) {
            const bool IsOpen = FLineParser.EndsInQuote();
            if (QuoteCount % 2 == 0 && IsOpen)
                QuoteLine = FBlockReader->LineNumber();
            QuoteCount = IsOpen ? 1 : 0;
        }
        if (QuoteCount % 2 == 1) {
            // An open quote: the record goes on over the next line, if there is one.
            if (!FBlockReader->HasNext()) {
                IsQuoteOpenAtEnd = true;
                break;
            }
            FLineParser.KeepText();
            continue;
        }
        // A delimiter at the end of the line is an empty last value: the record is not short.
        const int64_t FieldCount = FValueCount + (FLineParser.EndsAfterDelimiter() ? 1 : 0);
        if (FieldCount >= FColumnCount) {
            FValueCount = std::max<int64_t>(FValueCount, FieldCount);
            break;
        }
        if (FBlockReader->HasNext()) {
            FLineParser.KeepText();
            continue;
        }
        FValueCount = std::max<int64_t>(FValueCount, FColumnCount);
        break;
    }
    ++FRecordNumber;
    if (!FIsValueTooLong && (FHasCharLimits || static_cast<int64_t>(FLineParser.GetText().size()) >
                                                   FMaxValueSize)) [[unlikely]]
        FIsValueTooLong = FirstTooLongValue() < FLineParser.Count();
    if (FIsOpening)
        return;

    if (FIsValueTooLong) [[unlikely]] {
        SetRecordFault(FirstLine, TooLongValueReason());
        return;
    }
    if (IsQuoteOpenAtEnd) [[unlikely]] {
        SetRecordFault(FirstLine, "the quote opened on line " +
                                      std::to_string(FileLine(QuoteLine)) +
                                      " is not closed by the end of the file");
        return;
    }
    if (HasDecodeFault) [[unlikely]] {
        std::string Where = "at byte offset " + std::to_string(DecodeFault.ByteOffset);
        if (DecodeFaultLine != FirstLine)
            Where = "on line " + std::to_string(FileLine(DecodeFaultLine)) + ", " + Where;
        SetRecordFault(FirstLine, DecodeFault.IsZeroByte
                                      ? "a zero byte, which the database cannot store, " + Where
                                      : "bytes not valid in " +
                                            EncodingNameToKey(FBlockReader->EncodingName()) + " " +
                                            Where);
        return;
    }
    if (IsFollowingQuote) [[unlikely]] {
        SetRecordFault(FirstLine, "the quoted value opened on line " +
                                      std::to_string(FileLine(QuoteLine)) + " goes on to line " +
                                      std::to_string(FileLine(FBlockReader->LineNumber())) +
                                      ", and a record is one line (SourceMultiLine=1 reads "
                                      "values over lines)");
        return;
    }
    if (FLineParser.HasValuesPastMax()) [[unlikely]] {
        SetRecordFault(FirstLine, TooManyColumnsReason());
        return;
    }
    // The byte would be lost, and the text after it read as the next column's value.
    if (const char Control = FLineParser.PassedControl(); Control != 0 && FLineParser.Count() > 0)
        [[unlikely]] {
        SetRecordFault(FirstLine, PassedControlReason(Control));
        return;
    }
    const size_t Columns = FColumnNames.size();
    const size_t Values = FLineParser.Count();
    if (Values > Columns) [[unlikely]] {
        // Empty values beyond the columns lose nothing; any other would be dropped unseen.
        size_t Last = Values;
        while (Last > Columns && FLineParser.Value(Last - 1).empty())
            --Last;
        if (Last > Columns)
            SetRecordFault(FirstLine, std::to_string(Last) + " values for " +
                                          std::to_string(Columns) + " columns");
    } else if (Values + (FLineParser.EndsAfterDelimiter() ? 1 : 0) < Columns &&
               GetRecordIndex() > 0) {
        ++FShortRecordCount;
    }
    // A value whose quote its line never closes is read to the end of the line, quote left out.
    if (FQuoteChar != 0 && FLineParser.EndsInQuote() && FRecordFault.empty() &&
        GetRecordIndex() > 0 && FUnclosedQuoteCount++ == 0) [[unlikely]]
        FFirstUnclosedQuoteLine = FileLine(FirstLine);
}

void TTxtReader::ReadFromLineAlone(int64_t FirstLine) {
    // The quote is not closed by the end of the file: the record is its first line alone, as
    // without multi-line records, and no later record looks past its line (their quotes are
    // balanced, or they would have closed it).
    FQuoteOpenToEndLine = FirstLine;
    FBlockReader->Reset();
    while (FBlockReader->LineNumber() < FirstLine - 1 && FBlockReader->HasNext())
        FBlockReader->Next();
    Next();
}

/// UTF-8 characters (code points) of a text: the bytes that do not continue a character.
static int64_t TxtCharCount(std::string_view Text) {
    return std::count_if(Text.begin(), Text.end(), [](char Byte) {
        return (static_cast<unsigned char>(Byte) & 0xC0) != 0x80;
    });
}

bool TTxtReader::IsValueTooLong(size_t Index) const {
    const auto Size = static_cast<int64_t>(FLineParser.Value(Index).size());
    if (Size > FMaxValueSize) [[unlikely]]
        return true;
    const int64_t Chars = CharLimitOf(Index);
    // A character takes one to four bytes: only sizes between the limit and four times it need
    // their characters counted.
    if (Chars < 0 || Size <= Chars)
        return false;
    // The texts that stand for NULL are stored as NULL whatever their length.
    if (const std::string_view Value = FLineParser.Value(Index);
        Value == "null" || Value == "(null)")
        return false;
    return Size > 4 * Chars || TxtCharCount(FLineParser.Value(Index)) > Chars;
}

size_t TTxtReader::FirstTooLongValue() const {
    for (size_t Index = 0; Index < FLineParser.Count(); ++Index)
        if (IsValueTooLong(Index)) [[unlikely]]
            return Index;
    return FLineParser.Count();
}

std::string TTxtReader::TooLongValueReason() const {
    // Else the record was cut: the value still open where it was cut runs past the size.
    size_t Index = FirstTooLongValue();
    const bool IsFound = Index < FLineParser.Count();
    if (!IsFound)
        Index = FLineParser.Count() > 0 ? FLineParser.Count() - 1 : 0;
    const std::string Column = Index < FColumnNames.size() && !FColumnNames[Index].empty()
                                   ? "column " + FColumnNames[Index]
                                   : "column " + std::to_string(Index + 1);
    const size_t Size = Index < FLineParser.Count() ? FLineParser.Value(Index).size() : 0;
    const int64_t Chars = CharLimitOf(Index);
    const bool IsPastBytes = IsFound
                                 ? static_cast<int64_t>(Size) > FMaxValueSize
                                 : FLimitedRecordSize == 0 || FLimitedRecordSize >= FMaxValueSize;
    if (Chars >= 0 && !IsPastBytes)
        return "the value of " + Column + " is longer than the " + std::to_string(Chars) +
               " characters its column in the destination holds";
    return "the value of " + Column + " is longer than " + std::to_string(FMaxValueSize) +
           " bytes, the most a column can hold";
}

void TTxtReader::SetRecordFault(int64_t Line, const std::string& Reason) {
    FRecordFault = "line " + std::to_string(FileLine(Line)) + ", record " +
                   std::to_string(GetRecordIndex()) + ": " + Reason;
}

std::vector<std::string> TTxtReader::GetRecordValues() {
    std::vector<std::string> Values;
    if (FIsValueTooLong) {
        // A value past its limit keeps its head (whole characters): the rest would cost its size
        // again for a row that cannot load.
        const size_t Culprit = FirstTooLongValue();
        Values.reserve(FLineParser.Count() + 2);
        for (size_t Index = 0; Index < FLineParser.Count(); ++Index) {
            std::string_view Value = FLineParser.Value(Index);
            if (Value.size() > KeptValueSize &&
                (Index == Culprit || FIsRecordCut || IsValueTooLong(Index))) {
                size_t Cut = KeptValueSize;
                while (Cut > 0 && (static_cast<unsigned char>(Value[Cut]) & 0xC0) == 0x80)
                    --Cut;
                Value = Value.substr(0, Cut);
            }
            Values.emplace_back(Value);
        }
    } else {
        FLineParser.AssignValuesTo(Values);
    }
    if (FLineParser.EndsAfterDelimiter())
        Values.emplace_back();
    if (FFileNameAsColumn)
        Values.push_back(GetValue(static_cast<int>(FColumnNames.size())));
    return Values;
}

int64_t TTxtReader::GetRecordIndex() const {
    return HasHeader() ? FRecordNumber - 1 : FRecordNumber;
}

std::string TTxtReader::GetPositionText() const {
    return " Line " + std::to_string((FBlockReader ? FBlockReader->LineNumber() : 0) + 1);
}

TRowPosition TTxtReader::GetRowPosition() const {
    return {FileLine(FRecordFirstLine),
            GetRecordIndex(),
            {},
            FileLine(FBlockReader ? std::max(FBlockReader->LineNumber(), FRecordFirstLine)
                                  : FRecordFirstLine)};
}

std::string TTxtReader::GetHeadBytes() {
    if (!FBlockReader)
        return {};
    std::string Head = FBlockReader->ByteOrderMarkBytes();
    if (FHeaderLastLine > 0)
        FBlockReader->PutLineBytes(1, FHeaderLastLine,
                                   [&](std::string_view Bytes) { Head.append(Bytes); });
    return Head;
}

bool TTxtReader::PutRecordBytes(const TRowPosition& Position,
                                const std::function<void(std::string_view)>& Put) {
    if (!FBlockReader || Position.Line < FStartRow)
        return false;
    const int64_t First = Position.Line - FStartRow + 1;
    const int64_t Last = std::max(Position.LastLine, Position.Line) - FStartRow + 1;
    return FBlockReader->PutLineBytes(First, Last, Put);
}

int64_t TTxtReader::GetRecordCount() {
    if (FLineCountEstimated)
        return FLineCount;
    return std::max<int64_t>(FLineCount - (FStartRow - 1) - (HasHeader() ? 1 : 0), 0);
}

bool TTxtReader::IsRecordCountEstimated() {
    return FLineCountEstimated || FMultiLine;
}

bool TTxtReader::NeedPreviewLog() {
    return false;
}

std::string_view TTxtReader::FilteredValueView(int Index, std::string& Scratch) {
    const bool IsFileNameColumn =
        FFileNameAsColumn && Index == static_cast<int>(FColumnNames.size());
    if (Index >= 0 && Index < FValueCount && !IsFileNameColumn)
        return ValueView(Index);
    return TFileReader::FilteredValueView(Index, Scratch);
}

std::string TTxtReader::ColumnValueNoFileName(int Index) {
    if (Index >= 0 && Index < FValueCount)
        return std::string(ValueView(Index));
    if (Index >= 0 && Index < FColumnCount) {
        TLog::GetLogger().Debug("DataList.Count: " + std::to_string(FValueCount) +
                                ", ColumnCount: " + std::to_string(FColumnCount) +
                                ", column: " + std::to_string(Index));
        return {};
    }
    TLog::GetLogger().Error("Out of index, TTxtReader.ColumnValueNoFileName, ColumnCount: " +
                            std::to_string(FColumnCount) + ", column: " + std::to_string(Index));
    throw EKestrova("Read Data, Out of index: " + std::to_string(Index));
}
