// The record source of delimited text files (CSV, TSV, web-server logs) in any encoding.
#pragma once

#include "files/base/UFileReader.h"
#include "files/text/ULineTextParser.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBlockTextReader;
class TDateFormatDetector;

/// The stored form of a delimiter: "TAB" for a tab, "WHITESPACE" for a blank, else the character.
std::string DelimiterToName(char Delimiter);
/// The inverse: "TAB" gives a tab, "WHITESPACE" a blank, any other text its first character (the
/// zero character for an empty text).
char DelimiterFromName(const std::string& Name);
/// The first character of the text; the zero character (no quoting) for an empty text.
char QuoteCharFromText(const std::string& Text);

/// Reads records of delimited text through the block text reader and splits them with
/// TLineTextParser.
///
/// The column names are the values of the first record read at Open (the header when the source
/// has one, else the first data line) with empty values at their end removed; the column count
/// used to pad short records is the number of values of that first record. Both are fixed at Open.
/// A short record is padded with empty values (counted, and the count logged at Close).
///
/// A record the engine must not load has a fault (GetRecordFault, "line 7, record 5: ..."): a
/// value beyond the columns (empty values there lose nothing and are allowed), bytes not valid in
/// the file's encoding, a zero byte, a quote still open at the end of the file, or a value longer
/// than its column takes (SetMaxValueSize, SetColumnCharLimits).
///
/// Once every column has a character limit, a record longer than its columns can take (four
/// bytes a character, quotes doubled, and 1 MiB for blanks and delimiters) is not held: the rest of
/// it is passed over and the record faulted, naming the first value past its limit in the part
/// read (else its last value).
///
/// The records are given back as the file's bytes (KeepsRecordBytes): the bad-row file holds a
/// rejected record as it was read, in the file's encoding and whole, a value passed over included.
///
/// With multi-line records a record goes on over the next lines while a quote is open (an odd
/// number of quote characters) or while it has fewer values than the column count; lines are
/// joined with the line break that ended each in the file (CR LF, LF or CR). A delimiter at the end
/// of a line ends the record with an empty last value.
///
/// A first record holding a web-server timestamp in square brackets ([10/Oct/2000:13:55:36 -0700])
/// makes the brackets of every record act as quotes, so the timestamp is one value.
class TTxtReader : public TFileReader {
public:
    /// BlockSize and MemoryLimit go to the block text reader (tests use small ones).
    explicit TTxtReader(int64_t BlockSize = 4194304, int64_t MemoryLimit = 104857599);
    ~TTxtReader() override;

    // --- Settings, made before Open ---

    TTxtReader& SetDelimiter(char Delimiter);
    /// The zero character means no quoting.
    TTxtReader& SetQuoteChar(char QuoteChar);
    TTxtReader& SetMultiLine(bool MultiLine);
    /// Expected number of columns until Open; 0 for unknown.
    TTxtReader& SetColumnCount(int ColumnCount);
    /// 1-based line where reading starts (values below 1 count as 1).
    TTxtReader& SetStartRow(int64_t StartRow);
    /// Encoding name in any form; empty or "Auto Detect" detects it from the byte-order mark.
    void SetEncodingName(const std::string& Name);
    /// The most bytes a value may hold: a record whose value goes on past it is not held in memory
    /// but refused (its fault names the column), and so are column names past it (Open throws).
    TTxtReader& SetMaxValueSize(int64_t Size);
    /// The most bytes a name of the header line may have (MaxColumnNameBytes unless set); a
    /// longer name fails Open. A look at a file's shape that tries delimiters sets it higher.
    TTxtReader& SetMaxNameSize(int64_t Size) {
        FMaxNameSize = std::max<int64_t>(Size, 1);
        return *this;
    }
    /// 1 GiB less one byte: the largest value a column of the database holds.
    static constexpr int64_t DefaultMaxValueSize = MaxColumnValueBytes;
    /// What GetRecordValues keeps of a value past its limit: its first 64 KiB.
    static constexpr size_t KeptValueSize = 65536;
    /// Room for blanks and delimiters of a record whose columns all have character limits.
    static constexpr int64_t LimitedRecordSlack = 1048576;

    char GetDelimiter() const { return FDelimiter; }
    char GetQuoteChar() const { return FQuoteChar; }
    bool IsMultiLine() const { return FMultiLine; }
    int GetConfiguredColumnCount() const { return FColumnCount; }
    int64_t GetStartRow() const { return FStartRow; }
    /// Byte offset of the start row in the file (after Open).
    int64_t GetStartOffset() const { return FStartOffset; }
    /// "[]" when the first record held a bracketed web-server timestamp, else empty.
    const std::string& GetTimestampQuote() const { return FTimestampQuote; }

    // --- Record source ---

    /// Opens the file and reads the column names; positioned before the first data record.
    /// Throws EInOutError when the file cannot be read.
    void Open() override;
    void Close() override;
    /// Restarts at the start row and reads records until the record index reaches Index (or the
    /// end of the file).
    void GotoIndex(int64_t Index) override;
    bool HasNext() override;
    /// Reads the next record. At the end of the file it leaves no values.
    void Next() override;
    /// Records read since Open or GotoIndex, less one for a header.
    int64_t GetRecordIndex() const override;
    /// " Line " + the number of the line the next record starts on.
    std::string GetPositionText() const override;
    TRowPosition GetRowPosition() const override;
    /// The line count (an estimate for very large files) less the skipped lines and the header;
    /// never below 0.
    int64_t GetRecordCount() override;
    /// Whether the line count is an estimate, or records may span lines.
    bool IsRecordCountEstimated() override;
    /// False: the text source logs no file preview.
    bool NeedPreviewLog() override;
    /// The value of the current record; an empty text for a short record's missing columns.
    /// Throws EKestrova "Read Data, Out of index: <i>" beyond both the values and the column count.
    std::string ColumnValueNoFileName(int Index) override;
    /// The value as a view of the record's text (no copy of a huge value); the file-name column
    /// and missing columns as the base gives them.
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;
    /// The configured encoding name, detected (and kept) when empty.
    std::string GetEncodingName() override;

    /// The current record's value at Index without a copy; empty for a missing column. The view
    /// stays valid until the next Next, GotoIndex, Open or Close.
    std::string_view ValueView(int Index) const {
        return static_cast<size_t>(Index) < FLineParser.Count()
                   ? FLineParser.Value(static_cast<size_t>(Index))
                   : std::string_view();
    }
    /// Values of the current record, short records padded up to the column count.
    int64_t GetValueCount() const { return FValueCount; }
    /// Why the current record cannot be loaded, with its line and record number; empty when it can.
    std::string GetRecordFault() const override { return FRecordFault; }
    /// Every value the current record holds, also those beyond the columns.
    std::vector<std::string> GetRecordValues() override;
    /// True while the file is open.
    bool KeepsRecordBytes() override { return FBlockReader != nullptr; }
    /// The file's byte-order mark and, when the file has a header, the header record's bytes.
    std::string GetHeadBytes() override;
    /// The file's bytes of the record's lines (Position's Line to LastLine).
    bool PutRecordBytes(const TRowPosition& Position,
                        const std::function<void(std::string_view)>& Put) override;
    /// Data records since Open or GotoIndex that had fewer values than the columns.
    int64_t GetShortRecordCount() const { return FShortRecordCount; }
    /// How many rows were short and padded with empty values; empty when none.
    std::string GetReadNotice() override;
    /// Takes the destination's character limit of each column (after Open, which drops them): a
    /// value of more characters (UTF-8 code points) faults its record.
    void SetColumnCharLimits(const std::vector<int64_t>& Limits) override;

private:
    /// Just after the header is read: Named, or up to Total when the first records hold values
    /// in the columns of the empty names after the last name (the count through the last such
    /// column). The reader then stands before the first record again.
    size_t ColumnsHoldingValues(size_t Named, size_t Total);
    /// A byte-order mark that contradicts the encoding set decides: the file is read in the mark's
    /// encoding, and the log says so.
    void FollowByteOrderMark();
    /// The fault of a record with a value past the largest size: names the column it runs in.
    std::string TooLongValueReason() const;
    /// The index of the first value past FMaxValueSize or its column's character limit; Count
    /// when none.
    size_t FirstTooLongValue() const;
    /// Whether the value at Index is past FMaxValueSize or its column's character limit.
    bool IsValueTooLong(size_t Index) const;
    /// The character limit of a column; -1 for none.
    int64_t CharLimitOf(size_t Index) const {
        return Index < FCharLimits.size() ? FCharLimits[Index] : -1;
    }
    /// A record longer than this is cut while read: room for one value at the largest size and the
    /// delimiters and small values around it, or, with every column limited, for the longest
    /// record the columns take.
    int64_t MaxRecordSize() const {
        const int64_t Largest = FMaxValueSize + std::min<int64_t>(FMaxValueSize, 65536);
        return FLimitedRecordSize > 0 ? std::min(Largest, FLimitedRecordSize) : Largest;
    }
    /// Byte offset in the file where line FStartRow begins.
    int64_t FindStartOffset();
    /// Sets FTimestampQuote from the text between the first "[" and the next "]".
    void DetectTimestampQuote(std::string_view Text);
    /// Sets FRecordFault for the record just read: Line is its first line, FaultLine the line of
    /// the decoding fault or open quote.
    void SetRecordFault(int64_t Line, const std::string& Reason);
    /// Reads the record starting on reader line FirstLine again as that line alone: its open quote
    /// runs to the end of the file.
    void ReadFromLineAlone(int64_t FirstLine);
    /// The file's line number of a line number of the block reader.
    int64_t FileLine(int64_t ReaderLine) const { return ReaderLine + FStartRow - 1; }
    /// The line with the first "[" and "]" not yet replaced in this record turned into quotes.
    std::string_view ReplaceTimestampBrackets(std::string_view Line, bool& OpenDone,
                                              bool& CloseDone);

    const int64_t FBlockSize;
    const int64_t FMemoryLimit;
    std::unique_ptr<TBlockTextReader> FBlockReader;
    TLineTextParser FLineParser;
    std::string FEncodingName;
    int64_t FStartRow = 1;
    int64_t FMaxValueSize = DefaultMaxValueSize;
    int64_t FMaxNameSize = MaxColumnNameBytes;
    /// Values of the current record, counting padding.
    int64_t FValueCount = 0;
    char FDelimiter = 0;
    char FQuoteChar = 0;
    bool FMultiLine = false;
    int FColumnCount = 0;
    int64_t FRecordNumber = 0;
    /// The reader line on which the current record starts.
    int64_t FRecordFirstLine = 0;
    /// The reader line on which the header record ends (0: no header read).
    int64_t FHeaderLastLine = 0;
    int64_t FStartOffset = 0;
    std::string FTimestampQuote;
    std::unique_ptr<TDateFormatDetector> FDateDetector;
    std::string FRecordFault;
    int64_t FShortRecordCount = 0;
    /// Values whose quote their line did not close, and the file line of the first.
    int64_t FUnclosedQuoteCount = 0;
    int64_t FFirstUnclosedQuoteLine = 0;
    /// Without multi-line records: the reader line from which a record's open quote is no longer
    /// followed past its line, as it runs to the end of the file.
    int64_t FQuoteOpenToEndLine = INT64_MAX;
    /// Whether the current record has a value past FMaxValueSize or its character limit.
    bool FIsValueTooLong = false;
    /// Whether the current record was cut while read (the rest passed over).
    bool FIsRecordCut = false;
    /// The destination's character limit of each column (-1: none).
    std::vector<int64_t> FCharLimits;
    bool FHasCharLimits = false;
    /// The longest record the limited columns take; 0 when some column has no limit.
    int64_t FLimitedRecordSize = 0;
    /// Open reads the column names: no record checks then.
    bool FIsOpening = false;
    /// A line with its timestamp brackets replaced.
    std::string FScratchLine;
};
