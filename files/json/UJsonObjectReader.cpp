// The objects of one JSON file, one at a time, parsed into one shared root node; and the
// process-wide cache of these readers.
#include "files/json/UJsonObjectReader.h"

#include "core/records/UDataReader.h"

#include "files/base/UBlockTextReader.h"
#include "files/base/UEncodingList.h"
#include "files/base/UFileCache.h"
#include "files/base/UFileIoInternal.h"
#include "files/base/UFileLineCountCache.h"
#include "files/json/UJsonFormatDetector.h"
#include "files/base/UTxtFileUtils.h"

#include "platform/base/LargePages.h"
#include "platform/base/StopRequest.h"
#include "platform/text/Charset.h"
#include "platform/text/TextBasics.h"
#include "support/UStrUtils.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The block a test chose; 0 for none.
static int64_t JsonTestBlockBytes = 0;

static int64_t LineBlockBytes() {
    return JsonTestBlockBytes > 0 ? JsonTestBlockBytes : TBlockTextReader::DefaultBlockSize;
}

static TJsonFormatDetector& Detector() {
    static TJsonFormatDetector Instance;
    return Instance;
}

TJsonObjectReader::TJsonObjectReader(const std::string& FileName, const std::string& EncodingName)
    : FFileName(FileName), FEncodingName(EncodingName), FRoot(std::make_unique<TJsonNode>()) {}

TJsonObjectReader::~TJsonObjectReader() = default;

std::unique_ptr<TJsonObjectReader>
TJsonObjectReader::CreateForFile(const std::string& FileName, const std::string& EncodingName) {
    if (Detector().IsOneLine(FileName, EncodingName))
        return std::make_unique<TOneLineJsonObjectReader>(FileName, EncodingName);
    if (Detector().IsMultipleLine(FileName, EncodingName))
        return std::make_unique<TMultipleLineJsonObjectReader>(FileName, EncodingName);
    return std::make_unique<TWholeJsonObjectReader>(FileName, EncodingName);
}

void TJsonObjectReader::SetBlockBytesForTests(int64_t Bytes) {
    JsonTestBlockBytes = std::max<int64_t>(Bytes, 0);
}

void TJsonObjectReader::Reset() {
    FIndex = 0;
    FText.clear();
}

bool TJsonObjectReader::IsWholeDocument(const std::string& FileName,
                                        const std::string& EncodingName) {
    return !Detector().IsOneLine(FileName, EncodingName) &&
           !Detector().IsMultipleLine(FileName, EncodingName);
}

void TJsonObjectReader::SetMemberValues(TMemberValues Mode, const std::vector<std::string>& Names) {
    FMemberMode = Mode;
    FKeptNames.clear();
    for (const std::string& Name : Names)
        FKeptNames.push_back(AsciiLower(Name));
}

const TJsonValueFilter* TJsonObjectReader::ValueFilter() {
    FPassedValues.clear();
    if (FMemberMode == TMemberValues::All && !FPassesLong && !FPassesKeptContainers)
        return nullptr;
    FFilter.ShapeOnly = FMemberMode == TMemberValues::ShapeOnly;
    FFilter.LongValuesOut = FPassesLong;
    FFilter.KeptNames = FMemberMode == TMemberValues::Named ? &FKeptNames : nullptr;
    FFilter.PassContainers = FPassesContainers || FPassesKeptContainers;
    FFilter.PassKeptContainers = FPassesKeptContainers;
    FFilter.Passed = &FPassedValues;
    return &FFilter;
}

int64_t TJsonObjectReader::PassedValues(const TJsonNode& Member) const {
    if (Member.Parent != FRoot.get())
        return 0;
    int64_t Values = 0;
    for (const auto& [Name, Count] : FPassedValues)
        if (Name == Member.Name)
            Values += Count;
    return Values;
}

std::unique_ptr<TJsonNode> TJsonObjectReader::TakeRoot() {
    return std::exchange(FRoot, std::make_unique<TJsonNode>());
}

void TJsonObjectReader::PutBackRoot(std::unique_ptr<TJsonNode> Tree) {
    // What the last parse passed over was another object's.
    FPassedValues.clear();
    FRoot = Tree ? std::move(Tree) : std::make_unique<TJsonNode>();
}

void TJsonObjectReader::GotoObject(int64_t N) {
    Reset();
    for (int64_t Index = 0; Index <= N; ++Index)
        Next();
}

void TJsonObjectReader::ParseText() {
    std::string_view Text = TrimJsonLineRight(FText);
    if (Text.ends_with("},"))
        Text.remove_suffix(1);
    FRoot->Parse(Text);
}

// --- One object per line ---

TOneLineJsonObjectReader::TOneLineJsonObjectReader(const std::string& FileName,
                                                   const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName),
      FLineReader(std::make_unique<TBlockTextReader>(LineBlockBytes())) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(EncodingName);
    CountRecords();
    // A file of blank lines holds no object, and no fault.
    if (HasNext())
        Next();
    Reset();
}

TOneLineJsonObjectReader::~TOneLineJsonObjectReader() = default;

void TOneLineJsonObjectReader::CountRecords() {
    FCommentLines = 0;
    int64_t Blank = 0;
    while (FLineReader->HasNext()) {
        FLineReader->Next();
        const std::string_view Line = TrimJsonLine(FLineReader->CurrentLine());
        if (Line.empty()) {
            ++Blank;
            continue;
        }
        if (!Line.starts_with("#"))
            break;
        ++FCommentLines;
    }
    const TCountLineResult Lines = TFileLineCountCache::GetCachedLineCount(FFileName);
    FRecordCount = Lines.Count - FCommentLines - Blank;
    FCountEstimated = Lines.Estimated;
    Reset();
}

int64_t TOneLineJsonObjectReader::LineNumber() {
    return FLine;
}

void TOneLineJsonObjectReader::Reset() {
    TJsonObjectReader::Reset();
    FLineReader->Reset();
    FPendingLine.clear();
    FHasPending = false;
    FLine = 0;
    ReadAhead();
}

void TOneLineJsonObjectReader::ReadAhead() {
    FHasPending = false;
    while (FLineReader->HasNext()) {
        FLineReader->Next();
        const std::string_view Raw = FLineReader->CurrentLine();
        const std::string_view Line = TrimJsonLine(Raw);
        // A blank line holds no object: writers leave them between objects and at the end.
        if (Line.empty() || (FIndex == 0 && FLine == 0 && Line.starts_with("#")))
            continue;
        FPendingLine.assign(Raw);
        FPendingNumber = FLineReader->LineNumber();
        FHasPending = true;
        return;
    }
}

bool TOneLineJsonObjectReader::HasNext() {
    return FHasPending;
}

void TOneLineJsonObjectReader::Next() {
    if (!FHasPending) {
        // Past the last object: the parse names the end of the file.
        FText.clear();
        FLine = FLineReader->LineNumber();
        try {
            ParseText();
        } catch (const EJsonException& Error) {
            throw JsonErrorInFile(Error, FFileName, TJsonPlace{FLine, 1});
        }
        ++FIndex;
        return;
    }
    const std::string Raw = std::move(FPendingLine);
    FLine = FPendingNumber;
    const std::string_view Line = TrimJsonLine(Raw);
    FText.assign(Line);
    ReadAhead();
    try {
        ParseText();
    } catch (const EJsonException& Error) {
        // The line's blanks before the text count in the column.
        TJsonPlace Place{FLine, 1};
        Place.Column = JsonPlaceOf(Raw, static_cast<size_t>(Line.data() - Raw.data()) +
                                            static_cast<size_t>(std::max<int64_t>(0, Error.Offset)))
                           .Column;
        throw JsonErrorInFile(Error, FFileName, Place);
    }
    ++FIndex;
}

// --- Pretty-printed objects one after another ---

TMultipleLineJsonObjectReader::TMultipleLineJsonObjectReader(const std::string& FileName,
                                                             const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName),
      FLineReader(std::make_unique<TBlockTextReader>(LineBlockBytes())) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(EncodingName);
    CountRecords();
    Next();
}

TMultipleLineJsonObjectReader::~TMultipleLineJsonObjectReader() = default;

void TMultipleLineJsonObjectReader::CountRecords() {
    Next();
    const TCountLineResult Lines = TFileLineCountCache::GetCachedLineCount(FFileName);
    FRecordCount = FObjectLines > 0 ? Lines.Count / FObjectLines : 0;
    FCountEstimated = true;
    Reset();
}

int64_t TMultipleLineJsonObjectReader::LineNumber() {
    return FLineReader->LineNumber();
}

void TMultipleLineJsonObjectReader::Reset() {
    TJsonObjectReader::Reset();
    FLineReader->Reset();
    FPendingLine.clear();
}

bool TMultipleLineJsonObjectReader::HasNext() {
    return FLineReader->HasNext() || !FPendingLine.empty();
}

void TMultipleLineJsonObjectReader::Next() {
    FObjectLines = 0;
    FText.clear();
    // The object starts on the pending line, or on the next line read.
    const int64_t FirstLine = FLineReader->LineNumber() + (FPendingLine.empty() ? 1 : 0);
    TJsonLineDepth Depth;
    if (!FPendingLine.empty()) {
        FText = FPendingLine + "\r\n";
        Depth.Add(FPendingLine);
        FPendingLine.clear();
        ++FObjectLines;
    }
    while (FLineReader->HasNext()) {
        FLineReader->Next();
        const std::string_view Line = TrimJsonLineRight(FLineReader->CurrentLine());
        FText.append(Line);
        FText += "\r\n";
        ++FObjectLines;
        Depth.Add(Line);
        // Only the "}" that closes the object ends it, not one of an object nested in it.
        if ((Line != "}" && Line != "},") || !Depth.IsClosed())
            continue;
        bool Stop = false;
        while (FLineReader->HasNext()) {
            FLineReader->Next();
            const std::string_view Next = TrimJsonLineRight(FLineReader->CurrentLine());
            const std::string_view Trimmed = TrimJsonLine(Next);
            if (Trimmed.empty() || TJsonFormatDetector::IsComment(Trimmed))
                continue;
            if (Next == "{") {
                FPendingLine.assign(Next);
                Stop = true;
            }
            break;
        }
        if (Stop)
            break;
    }
    try {
        ParseText();
    } catch (const EJsonException& Error) {
        TJsonPlace Place =
            JsonPlaceOf(FText, static_cast<size_t>(std::max<int64_t>(0, Error.Offset)));
        Place.Line += FirstLine - 1;
        throw JsonErrorInFile(Error, FFileName, Place);
    }
    ++FIndex;
}

// --- The whole file ---

TWholeJsonObjectReader::TWholeJsonObjectReader(const std::string& FileName,
                                               const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName) {
    const std::string Text = ReadTextFileInEncoding(FileName, EncodingName, JsonTestBlockBytes);
    try {
        FRoot->Parse(Text);
    } catch (const EJsonException& Error) {
        throw JsonErrorInFile(
            Error, FileName,
            JsonPlaceOf(Text, static_cast<size_t>(std::max<int64_t>(0, Error.Offset))));
    }
    CountRecords();
}

void TWholeJsonObjectReader::CountRecords() {
    FRecordCount = 1;
}

// --- The elements of a root array ---

namespace {

bool IsJsonBlank(char C) {
    const auto Byte = static_cast<unsigned char>(C);
    return Byte >= 1 && Byte <= 32;
}

constexpr const char* ParseFault = "Error while parsing text";

/// Whether a value of the grammar can start with the byte: an element of the array.
bool IsValueStart(char C) {
    return C == '{' || C == '[' || C == '"' || C == '-' || (C >= '0' && C <= '9') || C == 't' ||
           C == 'f' || C == 'n';
}

/// Whether the byte goes on with a number or a word (true, false, null) begun before it.
bool IsScalarByte(char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '+' ||
           C == '-' || C == '.';
}

} // namespace

TArrayJsonObjectReader::TArrayJsonObjectReader(const std::string& FileName,
                                               const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName) {}

TArrayJsonObjectReader::~TArrayJsonObjectReader() {
    std::free(FMapping);
}

/// Whether the bytes are valid UTF-8, ASCII eight bytes at a time.
static bool IsValidUtf8Text(std::string_view Text) {
    const char* Data = Text.data();
    const size_t Size = Text.size();
    size_t Pos = 0;
    while (Pos < Size) {
        while (Pos + 8 <= Size) {
            uint64_t Word;
            std::memcpy(&Word, Data + Pos, 8);
            if (Word & 0x8080808080808080ULL)
                break;
            Pos += 8;
        }
        while (Pos < Size && static_cast<unsigned char>(Data[Pos]) < 0x80)
            ++Pos;
        // A run of bytes above 127 holds whole characters: no character has an ASCII byte.
        const size_t Start = Pos;
        while (Pos < Size && static_cast<unsigned char>(Data[Pos]) >= 0x80)
            ++Pos;
        if (Pos > Start &&
            FindInvalidUtf8(Text.substr(Start, Pos - Start)) != std::string_view::npos)
            return false;
    }
    return true;
}

bool TArrayJsonObjectReader::MapValidUtf8() {
    const std::string Name = FEncodingName.empty() || IsAutoDetectEncoding(FEncodingName)
                                 ? DetectFileEncoding(FFileName)
                                 : FEncodingName;
    const std::string Key = NormalizeEncodingName(Name);
    if (Key != "utf8" && Key != "utf8bom")
        return false;
    // Copied, not mapped: a mapped file that another program cuts short would kill the process
    // on the first missing page. Huge pages without zero-fill keep the copy near the read's speed.
    files_internal::TReadFile File;
    try {
        File.Open(FFileName);
    } catch (const EKestrova&) {
        return false;
    }
    const int64_t FileSize = File.Size();
    if (FileSize <= 0)
        return false;
    constexpr size_t HugePage = 2 << 20;
    const size_t Capacity = (static_cast<size_t>(FileSize) + HugePage - 1) / HugePage * HugePage;
    char* Mapping = static_cast<char*>(std::aligned_alloc(HugePage, Capacity));
    if (!Mapping)
        return false;
    ::madvise(Mapping, Capacity, MADV_HUGEPAGE);
    int64_t Read = 0;
    try {
        Read = File.ReadAt(Mapping, FileSize, 0);
    } catch (const EKestrova&) {
        std::free(Mapping);
        throw;
    }
    const size_t Size = static_cast<size_t>(Read);
    std::string_view Text(Mapping, Size);
    // Bytes that decoding would replace take the decoding path, so that both give one text.
    if (!IsValidUtf8Text(Text)) {
        std::free(Mapping);
        return false;
    }
    if (Text.starts_with("\xEF\xBB\xBF"))
        Text.remove_prefix(3);
    FMapping = Mapping;
    FMappingSize = Size;
    FText = Text;
    return true;
}

/// Refuses a file holding bytes that are no character of its encoding: decoded, they would be
/// loaded as U+FFFD, and the text that was meant lost.
static void CheckFileDecodes(const std::string& FileName, const std::string& Encoding) {
    // A zero byte is a character: it ends the document's text, and the parser tells what stands
    // after it.
    const int64_t Bad = FindUndecodableByte(FileName, Encoding);
    if (Bad < 0)
        return;
    const std::string Name = Encoding.empty() || IsAutoDetectEncoding(Encoding)
                                 ? DetectFileEncoding(FileName)
                                 : Encoding;
    throw EKestrova("The file " + FileName + " is not read: it holds bytes not valid in " +
                    EncodingNameToKey(Name) + " at byte offset " + std::to_string(Bad) +
                    " (choose the encoding it is written in).");
}

std::unique_ptr<TArrayJsonObjectReader>
TArrayJsonObjectReader::CreateForFile(const std::string& FileName, const std::string& EncodingName,
                                      const std::vector<std::string>& Path) {
    std::unique_ptr<TArrayJsonObjectReader> Reader(
        new TArrayJsonObjectReader(FileName, EncodingName));
    // A valid UTF-8 file is taken as it is: decoding a large file would cost more than parsing
    // it.
    if (!Reader->MapValidUtf8()) {
        CheckFileDecodes(FileName, EncodingName);
        Reader->FDecoded = ReadTextFileDecoded(FileName, EncodingName);
        Reader->FText = Reader->FDecoded;
    }
    try {
        std::vector<TJsonSpan> First;
        if (!IndexJsonArrayOfObjects(Reader->FText, First, Path, &Reader->FCount))
            return nullptr;
        Reader->FFirst = First.front();
    } catch (const EJsonException& Error) {
        throw JsonErrorInFile(
            Error, FileName,
            JsonPlaceOf(Reader->FText, static_cast<size_t>(std::max<int64_t>(0, Error.Offset))));
    }
    Reader->CountRecords();
    // Object 0 stands in the root, as with the other layouts: its shape, since no value of it is
    // read from there, checked no deeper than its members.
    Reader->SetMemberValues(TMemberValues::ShapeOnly);
    Reader->FPassesContainers = true;
    try {
        Reader->Next();
    } catch (const EJsonException&) {
        Reader->SetMemberValues(TMemberValues::All);
        Reader->FPassesContainers = false;
        throw;
    }
    Reader->SetMemberValues(TMemberValues::All);
    Reader->FPassesContainers = false;
    Reader->Reset();
    return Reader;
}

void TArrayJsonObjectReader::CountRecords() {
    FRecordCount = FCount;
    FCountEstimated = false;
}

int64_t TArrayJsonObjectReader::LineNumber() {
    const size_t Stop = FIndex <= 1 ? FFirst.Start : FCurrentStart;
    return 1 + std::count(FText.begin(), FText.begin() + static_cast<ptrdiff_t>(Stop), '\n');
}

/// Where the value at At ends (one past its last byte) in a text checked already.
static size_t CheckedJsonValueEnd(std::string_view Text, size_t At) {
    size_t Depth = 0;
    while (At < Text.size()) {
        const char C = Text[At];
        if (C == '"') {
            for (++At; At < Text.size() && Text[At] != '"';)
                At += Text[At] == '\\' ? 2 : 1;
            ++At;
            if (Depth == 0)
                return At;
            continue;
        }
        if (C == '{' || C == '[') {
            ++Depth;
        } else if (C == '}' || C == ']') {
            // A scalar ends at the array's close; a container at its own.
            if (Depth == 0)
                return At;
            if (--Depth == 0)
                return At + 1;
        } else if (Depth == 0 && !IsScalarByte(C)) {
            return At;
        }
        ++At;
    }
    return At;
}

void TArrayJsonObjectReader::Next() {
    if (FIndex >= FCount)
        throw EJsonException(ParseFault);
    TJsonSpan Span = FFirst;
    if (FIndex > 0)
        Span = {FNextStart, CheckedJsonValueEnd(FText, FNextStart)};
    try {
        FRoot->Parse(FText.substr(Span.Start, Span.Stop - Span.Start), ValueFilter());
    } catch (const EJsonException& Error) {
        throw JsonErrorInFile(Error, FFileName,
                              JsonPlaceOf(FText, Span.Start + static_cast<size_t>(std::max<int64_t>(
                                                                  0, Error.Offset))));
    }
    FCurrentStart = Span.Start;
    // The next element starts after the blanks and the comma that follow this one.
    size_t At = Span.Stop;
    while (At < FText.size() && (IsJsonBlank(FText[At]) || FText[At] == ','))
        ++At;
    FNextStart = At;
    ++FIndex;
}

// --- The elements of a root array, streamed ---

namespace {

int64_t StreamThresholdBytes = TStreamJsonArrayReader::DefaultStreamThreshold;
size_t StreamPieceBytes = TStreamJsonArrayReader::DefaultPiece;
size_t PassedStringBytes = TStreamJsonArrayReader::DefaultPassedString;
int64_t LongestStringBytes = MaxColumnValueBytes;

/// A run of blanks, or of digits no column reads, longer than this is dropped from an element as
/// it is read (64 KiB, or the passed-string size tests choose when smaller): a shorter one costs
/// less kept than moving the piece's bytes after it.
size_t DroppedRunBytes() {
    return std::min<size_t>(PassedStringBytes, size_t{64} << 10);
}

/// The end of the run of blanks (or of digits) at Data[At], Size at the most. A long run no
/// column reads costs its scan alone: sixteen bytes are looked at together where the machine can.
size_t JsonRunEnd(const char* Data, size_t At, size_t Size, bool Blanks) {
#if defined(__SSE2__)
    // A byte is in the run when its distance from the run's first byte value is at most Span.
    const __m128i From = _mm_set1_epi8(static_cast<char>(Blanks ? 1 : '0'));
    const __m128i Span = _mm_set1_epi8(static_cast<char>(Blanks ? 31 : 9));
    while (At + 16 <= Size) {
        const __m128i Offset =
            _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + At)), From);
        const auto InRun = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(Offset, Span), Offset)));
        if (InRun != 0xFFFF)
            return At + static_cast<size_t>(std::countr_one(InRun));
        At += 16;
    }
#endif
    if (Blanks)
        while (At < Size && IsJsonBlank(Data[At]))
            ++At;
    else
        while (At < Size && Data[At] >= '0' && Data[At] <= '9')
            ++At;
    return At;
}

/// The bytes of a string that the element scan looks at: the text's end, an escape, the quote
/// and the line breaks.
bool IsStringStop(char C) {
    return C == 0 || C == '\\' || C == '"' || C == '\n' || C == '\r';
}

/// The first byte from At up to Size that IsStringStop; Size when none. Sixteen bytes are looked
/// at together where the machine can: a string of a gigabyte costs its scan alone.
size_t StringStopAt(const char* Data, size_t At, size_t Size) {
#if defined(__SSE2__)
    const __m128i Zero = _mm_setzero_si128();
    const __m128i Backslash = _mm_set1_epi8('\\');
    const __m128i Quote = _mm_set1_epi8('"');
    const __m128i Lf = _mm_set1_epi8('\n');
    const __m128i Cr = _mm_set1_epi8('\r');
    while (At + 16 <= Size) {
        const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + At));
        const __m128i Stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(Bytes, Zero), _mm_cmpeq_epi8(Bytes, Backslash)),
            _mm_or_si128(_mm_cmpeq_epi8(Bytes, Quote),
                         _mm_or_si128(_mm_cmpeq_epi8(Bytes, Lf), _mm_cmpeq_epi8(Bytes, Cr))));
        if (const auto Mask = static_cast<unsigned>(_mm_movemask_epi8(Stops)); Mask != 0)
            return At + static_cast<size_t>(std::countr_zero(Mask));
        At += 16;
    }
#endif
    while (At < Size && !IsStringStop(Data[At]))
        ++At;
    return At;
}

bool IsObjectHexDigit(char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

} // namespace

TJsonStreamBuffer::~TJsonStreamBuffer() {
    std::free(FData);
}

void TJsonStreamBuffer::erase(size_t Pos, size_t Count) {
    std::memmove(FData + Pos, FData + Pos + Count, FSize - Pos - Count);
    FSize -= Count;
}

char* TJsonStreamBuffer::Extend(size_t Count) {
    if (FCapacity - FSize < Count) {
        const size_t Wanted = std::max(FSize + Count, 2 * FCapacity);
        // A large block grows where the system remaps its pages: its bytes are not copied.
        char* Grown = static_cast<char*>(std::realloc(FData, Wanted));
        if (!Grown)
            throw std::bad_alloc();
        // A value of a gigabyte held here would otherwise cost more in page faults than its scan.
        if (Wanted > FCapacity && Wanted >= (size_t{8} << 20))
            AdviseLargePages(Grown, Wanted);
        FData = Grown;
        FCapacity = Wanted;
    }
    FSize += Count;
    return FData + FSize - Count;
}

void TJsonStreamBuffer::shrink_to_fit() {
    if (FSize == FCapacity)
        return;
    if (FSize == 0) {
        std::free(FData);
        FData = nullptr;
        FCapacity = 0;
        return;
    }
    if (char* Shrunk = static_cast<char*>(std::realloc(FData, FSize))) {
        FData = Shrunk;
        FCapacity = FSize;
    }
}

void TStreamJsonArrayReader::SetStreamLimits(int64_t Threshold, size_t Piece) {
    StreamThresholdBytes = Threshold;
    StreamPieceBytes = std::max<size_t>(1, Piece);
}

void TStreamJsonArrayReader::SetPassedStringSize(size_t Size) {
    PassedStringBytes = Size;
}

void TStreamJsonArrayReader::SetLongestString(int64_t Size) {
    LongestStringBytes = std::max<int64_t>(Size, 1);
}

int64_t TStreamJsonArrayReader::StreamThreshold() {
    return StreamThresholdBytes;
}

TStreamJsonArrayReader::TStreamJsonArrayReader(const std::string& FileName,
                                               const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName),
      FFile(std::make_unique<files_internal::TReadFile>()) {}

TStreamJsonArrayReader::~TStreamJsonArrayReader() = default;

bool TStreamJsonArrayReader::IsDecoded(const std::string& FileName,
                                       const std::string& EncodingName) {
    const std::string Key = NormalizeEncodingName(
        EncodingName.empty() || IsAutoDetectEncoding(EncodingName) ? DetectFileEncoding(FileName)
                                                                   : EncodingName);
    return Key != "utf8" && Key != "utf8bom";
}

std::unique_ptr<TStreamJsonArrayReader>
TStreamJsonArrayReader::OpenStream(const std::string& FileName, const std::string& EncodingName,
                                   const std::vector<std::string>& Path) {
    const std::string Name = EncodingName.empty() || IsAutoDetectEncoding(EncodingName)
                                 ? DetectFileEncoding(FileName)
                                 : EncodingName;
    const std::string Key = NormalizeEncodingName(Name);
    std::unique_ptr<TStreamJsonArrayReader> Reader(
        new TStreamJsonArrayReader(FileName, EncodingName));
    // A file in another encoding is decoded as it is read, a block at a time: its records cost
    // what they do in UTF-8, not a tree of the whole file.
    if (Key != "utf8" && Key != "utf8bom") {
        CheckFileDecodes(FileName, EncodingName);
        Reader->FDecoder = std::make_unique<TTextDecoder>(Name);
    }
    Reader->FFile->Open(FileName);
    Reader->FFile->AdviseSequential();
    Reader->FFileSize = Reader->FFile->Size();
    Reader->FPath = Path;
    return Reader;
}

std::unique_ptr<TStreamJsonArrayReader>
TStreamJsonArrayReader::CreateForFile(const std::string& FileName, const std::string& EncodingName,
                                      const std::vector<std::string>& Path) {
    std::unique_ptr<TStreamJsonArrayReader> Reader = OpenStream(FileName, EncodingName, Path);
    if (!Reader)
        return nullptr;
    try {
        Reader->Reset();
    } catch (const EJsonException&) {
        // A root array's fault is named by the reader of the whole array; the text before a
        // member's array is checked here alone.
        if (Path.empty() || Reader->FMissing)
            return nullptr;
        throw;
    }
    // Elements of every kind are records, each read alone: an array of arrays or of scalars
    // costs its largest element, as an array of objects does, never a tree of the whole array.
    if (Reader->FClosed || Reader->FPos >= Reader->FBuffer.size() ||
        !IsValueStart(Reader->FBuffer[Reader->FPos]))
        return nullptr;
    // The count and the check of object 0 look no deeper than its members.
    Reader->FPassesContainers = true;
    // Object 0 stands in the root, as with the other layouts: its shape, since no value of it is
    // read from there. The count goes on from it, so that a huge first object is read once.
    Reader->FMemberMode = TMemberValues::ShapeOnly;
    const int64_t Start = Reader->FFileOffset + static_cast<int64_t>(Reader->FPos);
    try {
        Reader->Next();
    } catch (const EJsonException&) {
        Reader->FMemberMode = TMemberValues::All;
        Reader->FPassesContainers = false;
        throw;
    }
    Reader->FMemberMode = TMemberValues::All;
    Reader->CountFrom(Start, 1);
    Reader->FPassesContainers = false;
    return Reader;
}

bool TStreamJsonArrayReader::ReadMore() {
    if (FEof)
        return false;
    // A record of any size is read a piece at a time: a stop of the run is seen between two.
    ThrowIfStopRequested("Reading the JSON file");
    if (FPos > 0) {
        FBuffer.erase(0, FPos);
        FFileOffset += static_cast<int64_t>(FPos);
        FPos = 0;
    }
    const size_t Old = FBuffer.size();
    char* const Room = FBuffer.Extend(StreamPieceBytes);
    // The bytes passed over in the element being read are no longer in the buffer.
    const int64_t Got = ReadTextAt(Room, static_cast<int64_t>(StreamPieceBytes),
                                   FFileOffset + FPassedBytes + static_cast<int64_t>(Old));
    FBuffer.Truncate(Old + static_cast<size_t>(Got));
    FEof = Got == 0;
    return Got > 0;
}

int64_t TStreamJsonArrayReader::ReadTextAt(char* Room, int64_t Count, int64_t Offset) {
    if (!FDecoder)
        return FFile->ReadAt(Room, Count, Offset);
    if (Offset < FDecodedOffset) {
        FDecoder->Reset();
        FDecoded.clear();
        FDecodedOffset = 0;
        FRawOffset = 0;
        FRawEof = false;
    }
    const auto DropBefore = [this](int64_t At) {
        const size_t Drop =
            static_cast<size_t>(std::min<int64_t>(At - FDecodedOffset, FDecoded.size()));
        if (Drop > 0) {
            FDecoded.erase(0, Drop);
            FDecodedOffset += static_cast<int64_t>(Drop);
        }
    };
    constexpr int64_t Block = int64_t{1} << 20;
    std::string Bytes;
    while (FDecodedOffset + static_cast<int64_t>(FDecoded.size()) < Offset + Count && !FRawEof) {
        // A value passed over moves the offset on by its size: a stop is seen while it is
        // decoded, and the text before the offset is not kept.
        ThrowIfStopRequested("Reading the JSON file");
        DropBefore(Offset);
        Bytes.resize(static_cast<size_t>(Block));
        const int64_t Got = FFile->ReadAt(Bytes.data(), Block, FRawOffset);
        FRawOffset += Got;
        FRawEof = Got == 0;
        FDecoder->Decode(std::string_view(Bytes.data(), static_cast<size_t>(Got)), FRawEof,
                         FDecoded);
    }
    DropBefore(Offset);
    const size_t Got = static_cast<size_t>(std::min<int64_t>(Count, FDecoded.size()));
    std::memcpy(Room, FDecoded.data(), Got);
    return static_cast<int64_t>(Got);
}

void TStreamJsonArrayReader::Advance(size_t Count) {
    AdvanceShifted(Count, 0);
}

bool TStreamJsonArrayReader::SkipBlanks() {
    while (true) {
        size_t At = FPos;
        while (At < FBuffer.size() && IsJsonBlank(FBuffer[At]))
            ++At;
        Advance(At - FPos);
        if (FPos < FBuffer.size())
            return true;
        if (!ReadMore())
            return false;
    }
}

int64_t TStreamJsonArrayReader::CharactersBeforeBuffer(int64_t Offset) {
    // Only a fault's place asks for it: the line's text is read once more, a block at a time.
    constexpr int64_t Block = int64_t{1} << 20;
    std::string Text(static_cast<size_t>(Block), '\0');
    int64_t Characters = 0;
    for (int64_t At = Offset; At < FFileOffset;) {
        const int64_t Got = ReadTextAt(Text.data(), std::min(Block, FFileOffset - At), At);
        if (Got <= 0)
            break;
        for (int64_t Index = 0; Index < Got; ++Index)
            if ((static_cast<unsigned char>(Text[static_cast<size_t>(Index)]) & 0xC0) != 0x80)
                ++Characters;
        At += Got;
    }
    return Characters;
}

TJsonPlace TStreamJsonArrayReader::PlaceAt(size_t Pos) {
    TJsonPlace Place;
    Place.Line = FLine;
    // The line's start may lie before the buffer: its characters there are counted in the file.
    const int64_t LineStart = FLineStartOffset - FFileOffset;
    size_t From = 0;
    if (LineStart >= 0)
        From = static_cast<size_t>(LineStart);
    else
        Place.Column += CharactersBeforeBuffer(FLineStartOffset);
    const TJsonPlace Inner = JsonPlaceOf(std::string_view(FBuffer).substr(From), Pos - From);
    Place.Line += Inner.Line - 1;
    Place.Column = Inner.Line > 1 ? Inner.Column : Place.Column + Inner.Column - 1;
    if (FDrops.empty() || Pos < FPos)
        return Place;
    // The runs dropped from the element before Pos: their lines, and the characters of the line
    // Pos stands on.
    const void* Break = Pos > FPos ? ::memrchr(FBuffer.data() + FPos, '\n', Pos - FPos) : nullptr;
    const size_t AfterBreak =
        Break ? static_cast<size_t>(static_cast<const char*>(Break) - FBuffer.data()) + 1 : 0;
    for (const TDroppedRun& Run : FDrops) {
        const size_t At = FPos + Run.Rel;
        if (At > Pos)
            break;
        Place.Line += Run.Lines;
        if (At < AfterBreak)
            continue;
        if (Run.Lines > 0)
            Place.Column = 1 + Run.Tail +
                           JsonPlaceOf(std::string_view(FBuffer).substr(At), Pos - At).Column - 1;
        else
            Place.Column += Run.Bytes;
    }
    return Place;
}

void TStreamJsonArrayReader::FailHere(const std::string& Message) {
    FClosed = true;
    throw JsonErrorInFile(EJsonException(Message), FFileName, PlaceAt(FPos));
}

void TStreamJsonArrayReader::Reset() {
    TJsonObjectReader::Reset();
    FBuffer.clear();
    FPos = 0;
    FFileOffset = 0;
    FLine = 1;
    FLineStartOffset = 0;
    FEof = false;
    FClosed = false;
    FAfterElement = false;
    FPendingFault.clear();
    FPassedBytes = 0;
    FMissing = false;
    while (FBuffer.size() < 3 && ReadMore()) {
    }
    if (std::string_view(FBuffer).starts_with("\xEF\xBB\xBF"))
        FPos = 3;
    if (!EnterArray()) {
        FMissing = true;
        FailHere(ParseFault);
    }
}

int TStreamJsonArrayReader::Peek(size_t Offset) {
    while (FPos + Offset >= FBuffer.size())
        if (!ReadMore())
            return -1;
    return static_cast<unsigned char>(FBuffer[FPos + Offset]);
}

bool TStreamJsonArrayReader::EnterArray() {
    if (!EnterMembers())
        return false;
    if (!SkipBlanks() || FBuffer[FPos] != '[') {
        if (FPath.empty())
            FailHere(ParseFault);
        return false;
    }
    Advance(1);
    if (!SkipBlanks())
        FailHere(ParseFault);
    return true;
}

bool TStreamJsonArrayReader::EnterMembers() {
    for (size_t Step = 0; Step < FPath.size(); ++Step) {
        // A root that is no object (or no container at all) has no member to find.
        if (!SkipBlanks() || FBuffer[FPos] != '{')
            return false;
        Advance(1);
        for (bool First = true;; First = false) {
            if (!AtNextMember(First))
                return false;
            std::string Name;
            Advance(StringEnd(&Name) - FPos);
            PassColon();
            if (Name == FPath[Step])
                break;
            SkipValue(Step + 1);
        }
    }
    return true;
}

bool TStreamJsonArrayReader::AtNextMember(bool First) {
    if (!SkipBlanks())
        FailHere(ParseFault);
    if (FBuffer[FPos] == '}')
        return false;
    if (!First) {
        if (FBuffer[FPos] != ',')
            FailHere(ParseFault);
        Advance(1);
        // The parse takes a comma before the closing bracket.
        if (!SkipBlanks())
            FailHere(ParseFault);
        if (FBuffer[FPos] == '}')
            return false;
    }
    if (FBuffer[FPos] != '"')
        FailHere(ParseFault);
    return true;
}

void TStreamJsonArrayReader::PassColon() {
    if (!SkipBlanks() || FBuffer[FPos] != ':')
        FailHere(ParseFault);
    Advance(1);
}

std::optional<std::vector<std::string>>
TStreamJsonArrayReader::MemberNames(const std::string& FileName, const std::string& EncodingName,
                                    const std::vector<std::string>& Path) {
    const std::unique_ptr<TStreamJsonArrayReader> Reader = OpenStream(FileName, EncodingName, Path);
    if (!Reader)
        return std::nullopt;
    return Reader->ListMembers();
}

std::optional<std::vector<std::string>> TStreamJsonArrayReader::ListMembers() {
    while (FBuffer.size() < 3 && ReadMore()) {
    }
    if (std::string_view(FBuffer).starts_with("\xEF\xBB\xBF"))
        FPos = 3;
    if (!EnterMembers() || !SkipBlanks() || FBuffer[FPos] != '{')
        return std::nullopt;
    Advance(1);
    // Each name once, in the order the file first gives it, as the tree lists a member given
    // twice; the values are passed over as they are read, none held.
    std::vector<std::string> Names;
    std::unordered_set<std::string> Seen;
    size_t Bytes = 0;
    for (bool First = true;; First = false) {
        if (!AtNextMember(First))
            return Names;
        // A name past the most a column name may have is refused before it is held (a long one
        // is passed over as it is read).
        const int64_t NameAt = FFileOffset + static_cast<int64_t>(FPos);
        const size_t End = StringEnd(nullptr);
        if (FFileOffset + static_cast<int64_t>(End) - NameAt - 2 > MaxColumnNameBytes)
            FailHere("The name of a member is longer than " + std::to_string(MaxColumnNameBytes) +
                     " bytes in UTF-8, the most a column name may have");
        std::string Member;
        const std::string_view Inner(FBuffer.data() + FPos + 1, End - FPos - 2);
        if (Inner.find('\\') == std::string_view::npos)
            Member.assign(Inner);
        else
            AppendDecodedJsonText(Member, Inner);
        Advance(End - FPos);
        PassColon();
        SkipValue(FPath.size() + 1);
        if (Seen.insert(Member).second) {
            Bytes += Member.size() + 1;
            if (Bytes > MaxMemberListBytes)
                FailHere("The object holds members of more than " +
                         std::to_string(MaxMemberListBytes) +
                         " bytes of names in all, the most its list of members may take");
            Names.push_back(std::move(Member));
        }
    }
}

void TStreamJsonArrayReader::LeaveArray() {
    for (size_t Step = FPath.size(); Step-- > 0;) {
        // The members after the one that led here, up to the object's "}".
        while (true) {
            if (!SkipBlanks())
                FailHere(ParseFault);
            if (FBuffer[FPos] == '}') {
                Advance(1);
                break;
            }
            if (FBuffer[FPos] != ',')
                FailHere(ParseFault);
            Advance(1);
            if (!SkipBlanks())
                FailHere(ParseFault);
            if (FBuffer[FPos] == '}') {
                Advance(1);
                break;
            }
            if (FBuffer[FPos] != '"')
                FailHere(ParseFault);
            std::string Name;
            const size_t End = StringEnd(&Name);
            if (Name == FPath[Step])
                FailHere("The member \"" + Name +
                         "\" is written again after its array was read: the records of its "
                         "first value were read");
            Advance(End - FPos);
            if (!SkipBlanks() || FBuffer[FPos] != ':')
                FailHere(ParseFault);
            Advance(1);
            SkipValue(Step + 1);
        }
    }
    // A byte 0 ends the text, as it ends every parse of it.
    if (SkipBlanks() && FBuffer[FPos] != 0)
        FailHere(ParseFault);
}

size_t TStreamJsonArrayReader::StringEnd(std::string* Text) {
    // The quote's place once the string's first bytes are passed over.
    bool Passed = false;
    TJsonPlace Start;
    const auto Fail = [&] {
        if (!Passed)
            FailHere(ParseFault);
        FClosed = true;
        throw JsonErrorInFile(EJsonException(ParseFault), FFileName, Start);
    };
    size_t At = FPos + 1;
    while (true) {
        const char* Data = FBuffer.data();
        const size_t Size = FBuffer.size();
        while (At < Size) {
            const char C = Data[At];
            if (C == '"') {
                if (Text) {
                    const std::string_view Inner(Data + FPos + 1, At - FPos - 1);
                    if (Inner.find('\\') == std::string_view::npos)
                        Text->assign(Inner);
                    else
                        AppendDecodedJsonText(*Text, Inner);
                }
                return At + 1;
            }
            if (C == '\\') {
                if (At + 1 >= Size)
                    break;
                const char Kind = Data[At + 1];
                if (static_cast<unsigned char>(Kind) < 32)
                    Fail();
                if (Kind != 'u') {
                    At += 2;
                    continue;
                }
                if (At + 6 > Size)
                    break;
                for (size_t Digit = At + 2; Digit < At + 6; ++Digit)
                    if (!IsObjectHexDigit(Data[Digit]))
                        Fail();
                At += 6;
                continue;
            }
            // The parse's string ends at a byte 0 or a line break with a fault.
            if (C == 0 || C == '\n' || C == '\r')
                Fail();
            ++At;
        }
        if (!Text && At - FPos > PassedStringBytes) {
            if (!Passed)
                Start = PlaceAt(FPos);
            Passed = true;
            Advance(At - FPos);
        }
        const size_t Done = At - FPos;
        if (!ReadMore())
            Fail();
        At = FPos + Done;
    }
}

void TStreamJsonArrayReader::SkipValue(size_t Depth) {
    // The containers open inside the value; true marks an object.
    std::vector<bool> Open;
    // What comes next: a value, a member's name, a comma or the close of the innermost container;
    // right after its open bracket or a comma a container may close (the parse takes a comma
    // before the closing bracket).
    enum class TDue { Value, NameOrClose, ValueOrClose, CommaOrClose };
    TDue Due = TDue::Value;
    while (true) {
        if (!SkipBlanks())
            FailHere(ParseFault);
        const char C = FBuffer[FPos];
        const char Close = Open.empty() ? 0 : (Open.back() ? '}' : ']');
        if ((Due == TDue::NameOrClose || Due == TDue::ValueOrClose || Due == TDue::CommaOrClose) &&
            C == Close) {
            Advance(1);
            Open.pop_back();
            if (Open.empty())
                return;
            Due = TDue::CommaOrClose;
            continue;
        }
        if (Due == TDue::CommaOrClose) {
            if (C != ',')
                FailHere(ParseFault);
            Advance(1);
            Due = Open.back() ? TDue::NameOrClose : TDue::ValueOrClose;
            continue;
        }
        if (Due == TDue::NameOrClose) {
            if (C != '"')
                FailHere(ParseFault);
            Advance(StringEnd(nullptr) - FPos);
            if (!SkipBlanks() || FBuffer[FPos] != ':')
                FailHere(ParseFault);
            Advance(1);
            Due = TDue::Value;
            continue;
        }
        if (C == '{' || C == '[') {
            if (Depth + Open.size() + 1 > static_cast<size_t>(JsonMaxDepth))
                FailHere(ParseFault);
            Open.push_back(C == '{');
            Advance(1);
            Due = C == '{' ? TDue::NameOrClose : TDue::ValueOrClose;
            continue;
        }
        size_t Length = 0;
        if (C == '"') {
            Length = StringEnd(nullptr) - FPos;
        } else if (C == 'n' || C == 't' || C == 'f') {
            const std::string_view Word = C == 'n' ? "null" : C == 't' ? "true" : "false";
            if (Peek(Word.size() - 1) < 0 ||
                std::string_view(FBuffer).substr(FPos, Word.size()) != Word)
                FailHere(ParseFault);
            Length = Word.size();
        } else if (C == '-' || (C >= '0' && C <= '9')) {
            // As the parse reads a number: digits, a fraction and an exponent each need a digit.
            const auto Digits = [&] {
                const size_t First = Length;
                for (int Next = Peek(Length); Next >= '0' && Next <= '9'; Next = Peek(Length))
                    ++Length;
                if (Length == First)
                    FailHere(ParseFault);
            };
            if (C == '-')
                ++Length;
            const size_t First = Length;
            Digits();
            // JSON writes no leading zeros ("00123"): the fault is the digit after the "0".
            if (Peek(First) == '0' && Length - First > 1) {
                Advance(First + 1);
                FailHere(ParseFault);
            }
            if (Peek(Length) == '.') {
                ++Length;
                Digits();
            }
            if (const int E = Peek(Length); E == 'e' || E == 'E') {
                ++Length;
                if (const int Sign = Peek(Length); Sign == '+' || Sign == '-')
                    ++Length;
                Digits();
            }
        } else {
            FailHere(ParseFault);
        }
        Advance(Length);
        if (Open.empty())
            return;
        Due = TDue::CommaOrClose;
    }
}

bool TStreamJsonArrayReader::IsKeptMember(std::string_view Name) const {
    if (Name.find('\\') != std::string_view::npos)
        return true;
    const std::string Lower = AsciiLower(Name);
    return std::find(FKeptNames.begin(), FKeptNames.end(), Lower) != FKeptNames.end();
}

size_t TStreamJsonArrayReader::ElementEnd(TMemberValues Mode) {
    // The open brackets; a bracket that closes another kind ends the element there, and its
    // parse names the fault.
    std::string Open;
    // Per open bracket: whether a member name comes next (objects only).
    std::vector<bool> IsNameNext;
    bool InString = false;
    // The string being read: a member name, where its text starts, whether it may be passed over
    // and whether its bytes are being passed over now.
    bool IsName = false;
    size_t StringStart = 0;
    bool IsPassable = false;
    bool IsPassing = false;
    // Whether a passable string met a fault before it was passed over: it is held whole, so that
    // its parse names the fault.
    bool HasFault = false;
    // Whether the value of the element's member being read is kept.
    bool IsMemberKept = true;
    std::string Member;
    size_t At = FPos;
    FElementCut = false;
    FPassedBytes = 0;
    FDroppedBytes = 0;
    FDrops.clear();
    FDroppedValues.clear();
    FTooLong.clear();
    if (const char First = FBuffer[FPos]; First != '{' && First != '[' && First != '"') {
        // A number or a word ends at the first byte that cannot go on with it; it is held whole,
        // as the value it is.
        size_t End = FPos;
        while (true) {
            while (End < FBuffer.size() && IsScalarByte(FBuffer[End]))
                ++End;
            if (End < FBuffer.size())
                return End;
            const size_t Done = End - FPos;
            if (!ReadMore())
                return std::string::npos;
            End = FPos + Done;
        }
    }
    // A container no one reads, the value of one of the element's members, being passed over:
    // the depth of its bracket (0: none), per depth from there where the items not yet dropped
    // start, whether a run of them failed its check (the rest is then held, for the parse to
    // name the fault) and the member's name.
    size_t PassLevel = 0;
    std::vector<size_t> ItemsFrom;
    bool PassFault = false;
    std::string PassedMember;
    const char* Data = FBuffer.data();
    size_t Size = FBuffer.size();
    // Drops the string's bytes from StringStart up to At.
    auto Pass = [&] {
        if (At == StringStart)
            return;
        FBuffer.erase(StringStart, At - StringStart);
        FPassedBytes += static_cast<int64_t>(At - StringStart);
        FPassedAt = FFileOffset + static_cast<int64_t>(StringStart);
        At = StringStart;
        Size = FBuffer.size();
    };
    // A string held past the longest one kept fails its element: it is passed over from here
    // on, so that what it costs stays bounded by the limit whatever its size.
    auto IsPastLongest = [&] {
        // A member name of the record is a column's name: an escape writes a byte of it in at
        // most six, so a name held longer than six times the limit is past it.
        const bool IsColumnName =
            IsName && Open.size() == 1 && 6 * MaxColumnNameBytes < LongestStringBytes;
        const int64_t Longest = IsColumnName ? 6 * MaxColumnNameBytes : LongestStringBytes;
        if (IsPassing || static_cast<int64_t>(At - StringStart) <= Longest)
            return false;
        if (FTooLong.empty()) {
            if (IsColumnName) {
                FTooLong = "The name of a member is longer than " +
                           std::to_string(MaxColumnNameBytes) +
                           " bytes in UTF-8, the most a column name may have";
            } else {
                const std::string Name = IsName           ? std::string("a member name")
                                         : Member.empty() ? std::string()
                                                          : "column " + Member;
                FTooLong = ValueTooLongReason(Name.empty() ? "a value" : Name, LongestStringBytes);
                FTooLong[0] = 'T';
            }
            FTooLongPlace = PlaceAt(StringStart);
        }
        IsPassing = true;
        HasFault = false;
        return true;
    };
    // Keeps Count bytes at At (a fault the parse must meet) in a string being passed over.
    auto Keep = [&](size_t Count) {
        Pass();
        At += Count;
        StringStart = At;
    };
    // Whether a value met now is read by nobody: in the shape alone, or in a member not named.
    auto IsValuePassable = [&] {
        return Mode == TMemberValues::ShapeOnly ||
               (Mode == TMemberValues::Named && !IsMemberKept && !Open.empty());
    };
    // Moves At over the run of blanks (or digits) starting there; of a run longer than
    // DroppedRunBytes only the first bytes stay in the buffer (one blank, two digits: a leading
    // zero still fails where it did), the others are dropped and their lines counted. A run that
    // goes on from a piece before goes on being dropped where it was.
    auto DropRun = [&](bool Blanks) {
        const size_t Kept = Blanks ? 1 : 2;
        const size_t RunEnd = JsonRunEnd(Data, At, Size, Blanks);
        const size_t Rel = At - FPos;
        const bool GoesOn = !FDrops.empty() && FDrops.back().Rel == Rel &&
                            FDrops.back().Blanks == Blanks && !FDrops.back().Items;
        // A shorter run is kept; one cut by the end of the piece is dropped from the next piece
        // on when it goes on there past the limit.
        const size_t From = GoesOn ? At : At + Kept;
        if ((!GoesOn && RunEnd - At <= DroppedRunBytes()) || RunEnd <= From) {
            At = RunEnd;
            return;
        }
        TDroppedRun Run{From - FPos, 0, 0, 0, Blanks};
        const std::string_view Dropped(Data + From, RunEnd - From);
        Run.Bytes = static_cast<int64_t>(Dropped.size());
        const size_t LastBreak = Blanks ? Dropped.rfind('\n') : std::string_view::npos;
        if (LastBreak != std::string_view::npos) {
            Run.Lines = CountByte(Dropped, '\n');
            Run.Tail = static_cast<int64_t>(Dropped.size() - LastBreak - 1);
        } else {
            Run.Tail = Run.Bytes;
        }
        if (GoesOn) {
            TDroppedRun& Last = FDrops.back();
            Last.Tail = Run.Lines > 0 ? Run.Tail : Last.Tail + Run.Tail;
            Last.Lines += Run.Lines;
            Last.Bytes += Run.Bytes;
        } else {
            FDrops.push_back(Run);
        }
        FBuffer.erase(From, Dropped.size());
        FPassedBytes += Run.Bytes;
        FDroppedBytes += Run.Bytes;
        Data = FBuffer.data();
        Size = FBuffer.size();
        At = From;
    };
    // Drops the whole items of the passed container's innermost open bracket from From up to At
    // (just past a comma), once they are checked as the parse checks them: what stays reads as
    // the same tokens to the parse ("[" or "," before a value alike). The runs dropped inside
    // them join this one; their values are counted.
    auto DropItems = [&](size_t From) {
        const char Opener = Open.back();
        std::string Wrapped;
        Wrapped.reserve(At - From + 2);
        Wrapped += Opener;
        Wrapped.append(Data + From, At - From);
        Wrapped += Opener == '{' ? '}' : ']';
        int64_t Values = 0;
        try {
            Values = CountJsonContainerValues(Wrapped);
        } catch (const EJsonException&) {
            PassFault = true;
            return;
        }
        TDroppedRun Run{From - FPos, 0, 0, 0, false, true};
        const auto AddText = [&](size_t Begin, size_t End) {
            const std::string_view Text(Data + Begin, End - Begin);
            Run.Bytes += static_cast<int64_t>(Text.size());
            const size_t LastBreak = Text.rfind('\n');
            if (LastBreak == std::string_view::npos) {
                Run.Tail += static_cast<int64_t>(Text.size());
                return;
            }
            Run.Lines += std::count(Text.begin(), Text.end(), '\n');
            Run.Tail = static_cast<int64_t>(Text.size() - LastBreak - 1);
        };
        size_t First = FDrops.size();
        while (First > 0 && FPos + FDrops[First - 1].Rel >= From)
            --First;
        size_t Cursor = From;
        for (size_t Index = First; Index < FDrops.size(); ++Index) {
            const TDroppedRun& Inner = FDrops[Index];
            AddText(Cursor, FPos + Inner.Rel);
            Cursor = FPos + Inner.Rel;
            Run.Bytes += Inner.Bytes;
            if (Inner.Lines > 0) {
                Run.Lines += Inner.Lines;
                Run.Tail = Inner.Tail;
            } else {
                Run.Tail += Inner.Tail;
            }
        }
        AddText(Cursor, At);
        FDrops.resize(First);
        FDrops.push_back(Run);
        FBuffer.erase(From, At - From);
        FPassedBytes += static_cast<int64_t>(At - From);
        FDroppedBytes += static_cast<int64_t>(At - From);
        FDroppedValues.emplace_back(PassedMember, Values);
        Data = FBuffer.data();
        Size = FBuffer.size();
        At = From;
    };
    // Where the string being kept has not yet had its escapes written as the characters they
    // stand for.
    size_t CompactFrom = 0;
    // Writes each "\uXXXX" escape (a pair for a character past U+FFFF) of the kept string from
    // CompactFrom up to At as the UTF-8 character it stands for, where the parse reads that
    // character alike (not a control character, a quote or a backslash), and drops the bytes this
    // frees: a string of escapes is held at about the size of its text, not six times that.
    auto Compact = [&] {
        const auto Code = [&](size_t From) {
            uint32_t Value = 0;
            for (size_t Digit = From + 2; Digit < From + 6; ++Digit) {
                const char C = FBuffer[Digit];
                Value =
                    Value * 16 + static_cast<uint32_t>(C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10);
            }
            return Value;
        };
        const auto IsU = [&](size_t From) {
            return From + 6 <= At && FBuffer[From] == '\\' && FBuffer[From + 1] == 'u' &&
                   IsObjectHexDigit(FBuffer[From + 2]) && IsObjectHexDigit(FBuffer[From + 3]) &&
                   IsObjectHexDigit(FBuffer[From + 4]) && IsObjectHexDigit(FBuffer[From + 5]);
        };
        char* const Bytes = FBuffer.data();
        size_t Read = CompactFrom, Write = CompactFrom;
        std::string Character;
        while (Read < At) {
            if (Bytes[Read] != '\\') {
                // The plain bytes up to the next escape move as one block, and not at all before
                // the first escape has freed room.
                const void* Escape = std::memchr(Bytes + Read, '\\', At - Read);
                const size_t Stop =
                    Escape ? static_cast<size_t>(static_cast<const char*>(Escape) - Bytes) : At;
                if (Write != Read)
                    std::memmove(Bytes + Write, Bytes + Read, Stop - Read);
                Write += Stop - Read;
                Read = Stop;
                continue;
            }
            // An escape the end of what is held cuts waits for the next piece whole.
            if (Read + 2 > At || (Bytes[Read + 1] == 'u' && Read + 6 > At))
                break;
            size_t Length = 2;
            uint32_t Value = 0;
            if (IsU(Read)) {
                Length = 6;
                Value = Code(Read);
                if (Value >= 0xD800 && Value <= 0xDBFF) {
                    if (Read + 12 > At)
                        break;
                    const uint32_t Low = IsU(Read + 6) ? Code(Read + 6) : 0;
                    if (Low >= 0xDC00 && Low <= 0xDFFF) {
                        Value = 0x10000 + ((Value - 0xD800) << 10) + (Low - 0xDC00);
                        Length = 12;
                    } else {
                        Value = 0;
                    }
                } else if (Value >= 0xDC00 && Value <= 0xDFFF) {
                    Value = 0;
                }
            }
            if (Value < 0x20 || Value == '"' || Value == '\\') {
                std::memmove(Bytes + Write, Bytes + Read, Length);
                Write += Length;
            } else {
                Character.clear();
                AppendUtf8(Character, Value);
                std::memcpy(Bytes + Write, Character.data(), Character.size());
                Write += Character.size();
            }
            Read += Length;
        }
        // The bytes of an escape the piece cut go after the written ones.
        std::memmove(Bytes + Write, Bytes + Read, At - Read);
        const size_t Freed = Read - Write;
        CompactFrom = Write;
        if (Freed == 0)
            return;
        FBuffer.erase(At - Freed, Freed);
        FPassedBytes += static_cast<int64_t>(Freed);
        FPassedAt = FFileOffset + static_cast<int64_t>(Write);
        At -= Freed;
        Size = FBuffer.size();
    };
    while (true) {
        while (At < Size) {
            if (InString) {
                // The plain bytes of a string, which only move the scan on, are passed in a loop
                // of their own: a string of a gigabyte is read in seconds.
                At = StringStopAt(Data, At, Size);
                if (At == Size)
                    break;
            }
            const char C = Data[At];
            // A byte 0 ends the text, in a string too.
            if (C == 0) {
                FElementCut = true;
                return At;
            }
            if (InString) {
                if (C == '\\') {
                    if (At + 1 >= Size)
                        break;
                    const char Kind = Data[At + 1];
                    if (Kind == 0) {
                        FElementCut = true;
                        return At + 1;
                    }
                    if (!IsPassable || HasFault) {
                        At += 2;
                        continue;
                    }
                    // The parse takes any escape but one of a control character or a "\u"
                    // without four hex digits.
                    bool IsEscape = static_cast<unsigned char>(Kind) >= 32;
                    size_t Length = 2;
                    if (Kind == 'u') {
                        if (At + 5 >= Size)
                            break;
                        IsEscape = IsObjectHexDigit(Data[At + 2]) &&
                                   IsObjectHexDigit(Data[At + 3]) &&
                                   IsObjectHexDigit(Data[At + 4]) && IsObjectHexDigit(Data[At + 5]);
                        Length = IsEscape ? 6 : 2;
                    }
                    if (IsEscape)
                        At += Length;
                    else if (IsPassing)
                        Keep(Length);
                    else
                        HasFault = true;
                    continue;
                }
                if (C == '"') {
                    if (IsPastLongest() || IsPassing ||
                        (IsPassable && !HasFault && At - StringStart > PassedStringBytes))
                        Pass();
                    else if (IsName && Open.size() == 1)
                        Member.assign(Data + StringStart, At - StringStart);
                    InString = IsPassing = false;
                    ++At;
                    // A string that is the element itself ends it.
                    if (Open.empty())
                        return At;
                    continue;
                }
                // A line break ends a string's parse with a fault.
                if ((C == '\n' || C == '\r') && IsPassable) {
                    if (IsPassing)
                        Keep(1);
                    else
                        HasFault = true;
                    if (IsPassing)
                        continue;
                }
                ++At;
                continue;
            }
            // A long run of blanks, or of a number's digits that no column reads, is dropped as
            // it is read but for its first bytes: the element's parse reads the same tokens.
            if (IsJsonBlank(C) || (C >= '0' && C <= '9' && (FPassesLong || IsValuePassable()))) {
                DropRun(IsJsonBlank(C));
                if (At >= Size)
                    break;
                continue;
            }
            ++At;
            if (C == '"') {
                InString = true;
                IsName = !Open.empty() && Open.back() == '{' && IsNameNext.back();
                StringStart = At;
                CompactFrom = At;
                HasFault = false;
                IsPassable =
                    PassLevel > 0 || (!IsName && (FPassesLong || Mode == TMemberValues::ShapeOnly ||
                                                  (Mode == TMemberValues::Named && !IsMemberKept)));
            } else if (C == '{' || C == '[') {
                // As deep as the whole file's parse allows, where the array and the objects on
                // its path count as levels.
                if (Open.size() + FPath.size() + 2 > static_cast<size_t>(JsonMaxDepth)) {
                    FElementCut = true;
                    return At - 1;
                }
                if (PassLevel > 0) {
                    ItemsFrom.push_back(At);
                } else if (Open.size() == 1 && Open.front() == '{' &&
                           ((FPassesContainers && IsValuePassable()) || FPassesKeptContainers)) {
                    // Only a member's container: the items of an element that is an array are
                    // its values.
                    PassLevel = 2;
                    ItemsFrom.assign(1, At);
                    PassFault = false;
                    PassedMember.clear();
                    if (Member.find('\\') == std::string::npos)
                        PassedMember = Member;
                    else
                        AppendDecodedJsonText(PassedMember, Member);
                }
                Open.push_back(C);
                IsNameNext.push_back(C == '{');
            } else if (C == '}' || C == ']') {
                if (Open.empty() || Open.back() != (C == '}' ? '{' : '['))
                    return At;
                if (PassLevel > 0) {
                    ItemsFrom.pop_back();
                    if (Open.size() == PassLevel)
                        PassLevel = 0;
                }
                Open.pop_back();
                IsNameNext.pop_back();
                if (Open.empty())
                    return At;
                if (Open.size() == 1)
                    IsMemberKept = true;
            } else if (C == ':' && !Open.empty() && Open.back() == '{') {
                IsNameNext.back() = false;
                if (Open.size() == 1)
                    IsMemberKept = Mode != TMemberValues::Named || IsKeptMember(Member);
            } else if (C == ',' && !Open.empty()) {
                if (Open.back() == '{')
                    IsNameNext.back() = true;
                // The passed container's items go once they make a run worth moving the bytes
                // after them: no more than it, so that the passing costs its scan alone.
                if (PassLevel > 0 && !PassFault &&
                    At - ItemsFrom.back() >= std::max(DroppedRunBytes(), Size - At))
                    DropItems(ItemsFrom.back());
                if (Open.size() == 1) {
                    IsMemberKept = true;
                    Member.clear();
                }
            }
        }
        // A long string that is not kept goes before the next piece is read.
        if (InString && IsPassable && !HasFault && !IsPassing &&
            At - StringStart > PassedStringBytes)
            IsPassing = true;
        if (InString && !IsPassing && !HasFault)
            Compact();
        if (InString)
            IsPastLongest();
        if (IsPassing)
            Pass();
        const size_t Done = At - FPos;
        const size_t StringDone = StringStart - FPos;
        const size_t CompactDone = std::max(CompactFrom, FPos) - FPos;
        // The bytes before the element leave the buffer: what is kept of places moves with them.
        const size_t Start = FPos;
        if (!ReadMore())
            return std::string::npos;
        Data = FBuffer.data();
        Size = FBuffer.size();
        At = FPos + Done;
        StringStart = FPos + StringDone;
        CompactFrom = FPos + CompactDone;
        for (size_t& From : ItemsFrom)
            From = From - Start + FPos;
    }
}

int64_t TStreamJsonArrayReader::PassedValues(const TJsonNode& Member) const {
    int64_t Values = TJsonObjectReader::PassedValues(Member);
    if (Member.Parent == FRoot.get())
        for (const auto& [Name, Count] : FDroppedValues)
            if (Name == Member.Name)
                Values += Count;
    return Values;
}

void TStreamJsonArrayReader::PassElement(size_t End) {
    // The lines of the dropped runs count where they stood; the lines start in the file where
    // their bytes lie, past the bytes dropped before them.
    int64_t Shift = 0;
    const size_t Start = FPos;
    for (const TDroppedRun& Run : FDrops) {
        AdvanceShifted(Start + Run.Rel - FPos, Shift);
        FLine += Run.Lines;
        if (Run.Lines > 0)
            FLineStartOffset =
                FFileOffset + Shift + static_cast<int64_t>(FPos) + Run.Bytes - Run.Tail;
        Shift += Run.Bytes;
    }
    AdvanceShifted(End - FPos, Shift);
    FDrops.clear();
    if (FPassedBytes == 0)
        return;
    // The buffer's bytes after the passed ones lie that much further in the file.
    if (FLineStartOffset > FPassedAt && FPassedBytes > FDroppedBytes)
        FLineStartOffset += FPassedBytes - FDroppedBytes;
    FFileOffset += FPassedBytes;
    FPassedBytes = 0;
    FDroppedBytes = 0;
}

void TStreamJsonArrayReader::AdvanceShifted(size_t Count, int64_t Shift) {
    const char* Data = FBuffer.data();
    const size_t Stop = FPos + Count;
    for (size_t At = FPos; At < Stop;) {
        const void* Found = std::memchr(Data + At, '\n', Stop - At);
        if (!Found)
            break;
        At = static_cast<size_t>(static_cast<const char*>(Found) - Data) + 1;
        ++FLine;
        FLineStartOffset = FFileOffset + Shift + static_cast<int64_t>(At);
    }
    FPos = Stop;
}

void TStreamJsonArrayReader::CountRecords() {
    CountFrom(FFileOffset + static_cast<int64_t>(FPos), 0);
}

void TStreamJsonArrayReader::CountFrom(int64_t Start, int64_t Count) {
    // The elements of the first piece give the average size of one. Past Count elements read
    // already, the reader stands after the last of them.
    if (Count > 0) {
        if (!SkipBlanks() || FBuffer[FPos] != ',' || (Advance(1), !SkipBlanks())) {
            FinishCount(Start, Count);
            return;
        }
    }
    while (!FEof || FPos < FBuffer.size()) {
        if (FFileOffset + static_cast<int64_t>(FPos) - Start >=
                static_cast<int64_t>(StreamPieceBytes) &&
            Count > 0)
            break;
        if (!IsValueStart(FBuffer[FPos]))
            break;
        const size_t End = ElementEnd(TMemberValues::ShapeOnly);
        if (End == std::string::npos)
            break;
        PassElement(End);
        ++Count;
        if (!SkipBlanks() || FBuffer[FPos] != ',')
            break;
        Advance(1);
        if (!SkipBlanks())
            break;
    }
    FinishCount(Start, Count);
}

void TStreamJsonArrayReader::FinishCount(int64_t Start, int64_t Count) {
    // The array's closing bracket reached: every element was counted.
    const bool Whole = FPos < FBuffer.size() && FBuffer[FPos] == ']';
    const int64_t Used = FFileOffset + static_cast<int64_t>(FPos) - Start;
    FRecordCount = Count;
    FCountEstimated = !Whole;
    if (!Whole && Used > 0)
        FRecordCount = std::max<int64_t>(Count, (FFileSize - Start) * Count / Used);
    Reset();
}

bool TStreamJsonArrayReader::HasNext() {
    if (!FPendingFault.empty())
        return true;
    while (!FClosed) {
        if (!SkipBlanks())
            return true; // the missing "]" is the next Next's fault
        const char C = FBuffer[FPos];
        if (C == ']') {
            Advance(1);
            try {
                LeaveArray();
            } catch (const EJsonException& Fault) {
                FPendingFault = Fault.what();
                return true;
            }
            FClosed = true;
            return false;
        }
        if (C != ',' || !FAfterElement)
            return true;
        Advance(1);
        FAfterElement = false;
    }
    return false;
}

void TStreamJsonArrayReader::Next() {
    if (!FPendingFault.empty()) {
        const std::string Fault = FPendingFault;
        FPendingFault.clear();
        FClosed = true;
        throw EJsonException(Fault);
    }
    if (FClosed || !SkipBlanks())
        FailHere(ParseFault);
    // A missing comma, one too many, or the end of the text (a byte 0) before the "]".
    if (FAfterElement || FBuffer[FPos] == ',' || FBuffer[FPos] == ']' || FBuffer[FPos] == 0)
        FailHere(ParseFault);
    FObjectLine = FLine;
    const char First = FBuffer[FPos];
    if (!IsValueStart(First))
        FailHere(ParseFault);
    const int64_t Start = FFileOffset + static_cast<int64_t>(FPos);
    if (FIndex == 0 && TakeFirstObject(Start))
        return;
    // The last element's huge values go first: they are not held while the next is read.
    FRoot->Recycle();
    size_t End = ElementEnd(FMemberMode);
    // An element the file ends in (or cut by a byte 0, or too deep) fails where its parse stops,
    // the place the whole file's parse names; nothing after it is read.
    const bool Ended = End == std::string::npos || FElementCut;
    if (End == std::string::npos)
        End = FBuffer.size();
    if (!FTooLong.empty()) {
        const std::string Reason = FTooLong;
        const TJsonPlace Place = FTooLongPlace;
        FTooLong.clear();
        FAfterElement = true;
        PassElement(End);
        FClosed = FClosed || Ended;
        throw JsonErrorInFile(EJsonException(Reason), FFileName, Place);
    }
    std::string_view Text(FBuffer.data() + FPos, End - FPos);
    std::string Decoded;
    if (!IsValidUtf8Text(Text)) {
        // The decoding the whole file is read with, so that both give one text.
        Decoded = DecodeToUtf8(Text, "utf8");
        Text = Decoded;
    }
    FAfterElement = true;
    // A scalar element is read as the one item of an array: the walk of a record gives the same
    // row for both (the first item of an array is its value).
    const bool Scalar = First != '{' && First != '[';
    std::string Wrapped;
    if (Scalar) {
        Wrapped.reserve(Text.size() + 2);
        Wrapped += '[';
        Wrapped += Text;
        Wrapped += ']';
        Text = Wrapped;
    }
    try {
        FRoot->Parse(Text, ValueFilter());
    } catch (EJsonException& Error) {
        if (Scalar)
            Error.Offset = std::max<int64_t>(0, Error.Offset - 1);
        const size_t Offset = Error.Offset < 0 ? 0 : static_cast<size_t>(Error.Offset);
        TJsonPlace Place = PlaceAt(FPos + std::min(Offset, End - FPos));
        if (!Decoded.empty()) {
            // The offset is one of the decoded text, as in the whole file's.
            Place = PlaceAt(FPos);
            const TJsonPlace Inner = JsonPlaceOf(Decoded, Offset);
            Place.Column = Inner.Line > 1 ? Inner.Column : Place.Column + Inner.Column - 1;
            Place.Line += Inner.Line - 1;
        }
        PassElement(End);
        FClosed = FClosed || Ended;
        throw JsonErrorInFile(Error, FFileName, Place);
    }
    PassElement(End);
    ++FIndex;
    if (FIndex == 1)
        KeepFirstObject(Start);
    // A huge element's room goes back once it is parsed: its values live in the tree now, and the
    // buffer would hold them once more until the end of the file.
    if (FBuffer.capacity() > 4 * StreamPieceBytes) {
        FBuffer.erase(0, FPos);
        FFileOffset += static_cast<int64_t>(FPos);
        FPos = 0;
        FBuffer.shrink_to_fit();
    }
}

std::string TStreamJsonArrayReader::WayOfReading() const {
    std::string Way = std::to_string(static_cast<int>(FMemberMode)) +
                      (FPassesContainers ? "c" : "") + (FPassesKeptContainers ? "k" : "") +
                      (FPassesLong ? "l" : "") + "/" + std::to_string(PassedStringBytes) + "/" +
                      std::to_string(LongestStringBytes);
    if (FMemberMode == TMemberValues::Named)
        for (const std::string& Name : FKeptNames)
            Way += '\0' + Name;
    return Way;
}

void TStreamJsonArrayReader::KeepFirstObject(int64_t Start) {
    // Only a small tree is kept (the shape, or short values), so that what object 0 costs held
    // twice stays far below what the reader holds anyway; a larger one is read again.
    constexpr int64_t MostNodes = 20'000;
    constexpr int64_t MostBytes = int64_t{4} << 20;
    int64_t Nodes = 0;
    int64_t Bytes = 0;
    std::vector<const TJsonNode*> Pending{FRoot.get()};
    while (!Pending.empty()) {
        const TJsonNode* Node = Pending.back();
        Pending.pop_back();
        Bytes += static_cast<int64_t>(Node->Name.size() + Node->Value.size());
        if (++Nodes > MostNodes || Bytes > MostBytes)
            return;
        Pending.insert(Pending.end(), Node->Children().begin(), Node->Children().end());
    }
    std::string Way = WayOfReading();
    std::erase_if(FFirstObjects, [&](const TFirstObject& Kept) { return Kept.Way == Way; });
    if (FFirstObjects.size() >= 4)
        FFirstObjects.erase(FFirstObjects.begin());
    TFirstObject& Kept = FFirstObjects.emplace_back();
    Kept.Way = std::move(Way);
    Kept.Start = Start;
    Kept.End = FFileOffset + static_cast<int64_t>(FPos);
    Kept.Line = FLine;
    Kept.LineStartOffset = FLineStartOffset;
    Kept.Tree = std::make_unique<TJsonNode>();
    Kept.Tree->CopyFrom(*FRoot);
    Kept.PassedValues = FPassedValues;
    Kept.DroppedValues = FDroppedValues;
}

bool TStreamJsonArrayReader::TakeFirstObject(int64_t Start) {
    if (FAfterElement || FFirstObjects.empty())
        return false;
    const std::string Way = WayOfReading();
    const auto Kept = std::find_if(FFirstObjects.begin(), FFirstObjects.end(),
                                   [&](const TFirstObject& First) { return First.Way == Way; });
    if (Kept == FFirstObjects.end() || Kept->Start != Start)
        return false;
    FRoot->CopyFrom(*Kept->Tree);
    FPassedValues = Kept->PassedValues;
    FDroppedValues = Kept->DroppedValues;
    // The reader stands after object 0, as its read left it: in the piece held when it ends
    // there, else at the next piece read from there.
    if (Kept->End <= FFileOffset + static_cast<int64_t>(FBuffer.size())) {
        FPos = static_cast<size_t>(Kept->End - FFileOffset);
    } else {
        FBuffer.clear();
        FPos = 0;
        FFileOffset = Kept->End;
    }
    FLine = Kept->Line;
    FLineStartOffset = Kept->LineStartOffset;
    FEof = false;
    FPassedBytes = 0;
    FDroppedBytes = 0;
    FDrops.clear();
    FAfterElement = true;
    ++FIndex;
    return true;
}

// --- Cache ---

std::string TJsonNodeCache::MakeKey(const std::string& FileName, const std::string& Encoding) {
    // Encoding names are told apart without regard to case; file names are not. A reader made
    // at a block a test chose is kept apart from the default one.
    return FileName + "_|_" + AsciiLower(Encoding) +
           (JsonTestBlockBytes > 0 ? "_|_block" + std::to_string(JsonTestBlockBytes)
                                   : std::string());
}

static TFileCache<TJsonObjectReader>& ReaderCache() {
    static TFileCache<TJsonObjectReader> Instance(FileContentCacheLimit);
    return Instance;
}

/// The cached reader of the key, made again by Make when missing or stale (Make may give none).
/// A Make that raises stores nothing.
template <typename TMake>
static TJsonObjectReader* CachedReader(const std::string& Key, const std::string& FileName,
                                       const std::string& Encoding, TMake Make,
                                       bool CheckFirst = true) {
    return ReaderCache()
        .Get(Key, FileName,
             [&] {
                 if (CheckFirst)
                     CheckFileDecodes(FileName, Encoding);
                 return std::shared_ptr<TJsonObjectReader>(Make());
             })
        .get();
}

TJsonObjectReader& TJsonNodeCache::GetObjectReader(const std::string& FileName,
                                                   const std::string& Encoding) {
    return *CachedReader(MakeKey(FileName, Encoding), FileName, Encoding,
                         [&] { return TJsonObjectReader::CreateForFile(FileName, Encoding); });
}

TJsonObjectReader* TJsonNodeCache::GetArrayObjectReader(const std::string& FileName,
                                                        const std::string& Encoding,
                                                        const std::vector<std::string>& Path) {
    // Its own key: the whole-document reader of the same file serves the other data items.
    std::string Key = MakeKey(FileName, Encoding) + "_|_elements";
    for (const std::string& Name : Path)
        Key += "/" + Name;
    return CachedReader(
        Key, FileName, Encoding,
        [&]() -> std::unique_ptr<TJsonObjectReader> {
            return TArrayJsonObjectReader::CreateForFile(FileName, Encoding, Path);
        },
        // It checks the bytes itself, and a valid UTF-8 file only once.
        false);
}

TJsonObjectReader* TJsonNodeCache::GetStreamArrayReader(const std::string& FileName,
                                                        const std::string& Encoding,
                                                        const std::vector<std::string>& Path) {
    // One reader per path: no member name holds a "/".
    std::string Key = MakeKey(FileName, Encoding) + "_|_stream";
    for (const std::string& Name : Path)
        Key += "/" + Name;
    // A file in another encoding has its bytes checked as the stream opens: not here as well.
    return CachedReader(
        Key, FileName, Encoding,
        [&]() -> std::unique_ptr<TJsonObjectReader> {
            return TStreamJsonArrayReader::CreateForFile(FileName, Encoding, Path);
        },
        !TStreamJsonArrayReader::IsDecoded(FileName, Encoding));
}

int64_t TJsonNodeCache::ReadersMade() {
    return ReaderCache().Made();
}

void TJsonNodeCache::Clear() {
    ReaderCache().Clear();
}
