// The objects of one JSON file, one at a time, parsed into one shared root node; and the
// process-wide cache of these readers.
#include "files/UJsonObjectReader.h"

#include "files/UBlockTextReader.h"
#include "files/UEncodingList.h"
#include "files/UFileIoInternal.h"
#include "files/UFileLineCountCache.h"
#include "files/UJsonFormatDetector.h"
#include "files/UTxtFileUtils.h"

#include "platform/text/Charset.h"
#include "support/UStrUtils.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Gives the objects of a JSON file one after another through a single root node, and keeps the
// readers for reuse. A detector picks the layout: one object per line, objects spread over lines,
// or the whole file as one; a root array of objects has a reader of its own, which the cache
// requests separately. Next loads an object into the root, and Reset rewinds without parsing, so
// the root keeps the last object. Cached readers are shared with their position and root, so a
// user who needs the first object must rewind first. A changed file stamp makes the cache build a
// new reader.
static TJsonFormatDetector& Detector() {
    static TJsonFormatDetector Instance;
    return Instance;
}

TJsonObjectReader::TJsonObjectReader(const std::string& FileName, const std::string& EncodingName)
    : FFileName(FileName), FEncodingName(EncodingName), FRoot(std::make_unique<TJsonNode>()) {}

TJsonObjectReader::~TJsonObjectReader() = default;

std::unique_ptr<TJsonObjectReader>
TJsonObjectReader::CreateForFile(const std::string& FileName, const std::string& EncodingName) {
    // The line layouts are tested first; whatever fits neither is read whole. A root array is not
    // singled out here, as GetArrayObjectReader serves it.
    if (Detector().IsOneLine(FileName, EncodingName))
        return std::make_unique<TOneLineJsonObjectReader>(FileName, EncodingName);
    if (Detector().IsMultipleLine(FileName, EncodingName))
        return std::make_unique<TMultipleLineJsonObjectReader>(FileName, EncodingName);
    return std::make_unique<TWholeJsonObjectReader>(FileName, EncodingName);
}

void TJsonObjectReader::Reset() {
    FIndex = 0;
    FText.clear();
}

// N counts from 0: for N = 2 the reader rewinds and calls Next three times, so the cost grows with
// N. HasNext is not asked, so N must be below the number of objects.
void TJsonObjectReader::GotoObject(int64_t N) {
    Reset();
    for (int64_t Index = 0; Index <= N; ++Index)
        Next();
}

void TJsonObjectReader::ParseText() {
    std::string_view Text = TrimJsonLineRight(FText);
    // Objects in a list may end with a comma, which is no part of the object: {"a":1}, is parsed
    // as {"a":1}.
    if (Text.ends_with("},"))
        Text.remove_suffix(1);
    FRoot->Parse(Text);
}

// --- One object per line ---

TOneLineJsonObjectReader::TOneLineJsonObjectReader(const std::string& FileName,
                                                   const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName), FLineReader(std::make_unique<TBlockTextReader>()) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(EncodingName);
    CountRecords();
    // Loads the first object into the root, so that its structure can be seen before any reading;
    // the Reset then makes the first Next give that same object again.
    Next();
    Reset();
}

TOneLineJsonObjectReader::~TOneLineJsonObjectReader() = default;

// Comment lines at the top are no records: 10 lines of which the first 2 start with "#" give 8.
// The count comes from the line cache and may be an estimate, which FCountEstimated passes on.
void TOneLineJsonObjectReader::CountRecords() {
    FCommentLines = 0;
    while (FLineReader->HasNext()) {
        FLineReader->Next();
        if (!TrimJsonLine(FLineReader->CurrentLine()).starts_with("#"))
            break;
        ++FCommentLines;
    }
    const TCountLineResult Lines = TFileLineCountCache::GetCachedLineCount(FFileName);
    FRecordCount = Lines.Count - FCommentLines;
    FCountEstimated = Lines.Estimated;
    Reset();
}

int64_t TOneLineJsonObjectReader::LineNumber() {
    return FLineReader->LineNumber();
}

void TOneLineJsonObjectReader::Reset() {
    TJsonObjectReader::Reset();
    FLineReader->Reset();
}

bool TOneLineJsonObjectReader::HasNext() {
    return FLineReader->HasNext();
}

void TOneLineJsonObjectReader::Next() {
    FLineReader->Next();
    std::string_view Line = TrimJsonLine(FLineReader->CurrentLine());
    // Comments are skipped before the first object, the same lines that CountRecords took off. The
    // line is fetched anew after each step of the reader.
    if (FIndex == 0)
        while (Line.starts_with("#") && FLineReader->HasNext()) {
            FLineReader->Next();
            Line = TrimJsonLine(FLineReader->CurrentLine());
        }
    FText.assign(Line);
    ParseText();
    ++FIndex;
}

// --- Pretty-printed objects one after another ---

TMultipleLineJsonObjectReader::TMultipleLineJsonObjectReader(const std::string& FileName,
                                                             const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName), FLineReader(std::make_unique<TBlockTextReader>()) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(EncodingName);
    CountRecords();
    Next();
}

TMultipleLineJsonObjectReader::~TMultipleLineJsonObjectReader() = default;

void TMultipleLineJsonObjectReader::CountRecords() {
    Next();
    const TCountLineResult Lines = TFileLineCountCache::GetCachedLineCount(FFileName);
    // Takes the first object's length as typical: 1000 lines with a first object of 5 lines give
    // 200. That is why the count is marked as estimated. The test avoids a division by zero when
    // no line was read.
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
    // A held "{" belongs to the old position; left in place, it would be put before the first
    // object.
    FPendingLine.clear();
}

bool TMultipleLineJsonObjectReader::HasNext() {
    // The held line already opens an object, even when the line reader has nothing left.
    return FLineReader->HasNext() || !FPendingLine.empty();
}

void TMultipleLineJsonObjectReader::Next() {
    FObjectLines = 0;
    FText.clear();
    // The search for the end of the previous object already took this object's first line from the
    // reader, so it is put back in front and counted.
    if (!FPendingLine.empty()) {
        FText = FPendingLine + "\r\n";
        FPendingLine.clear();
        ++FObjectLines;
    }
    while (FLineReader->HasNext()) {
        FLineReader->Next();
        // Trimmed on the right only: the indent tells a nested "  }" from the "}" in the first
        // column that may close the object.
        const std::string_view Line = TrimJsonLineRight(FLineReader->CurrentLine());
        FText.append(Line);
        FText += "\r\n";
        ++FObjectLines;
        if (Line != "}" && Line != "},")
            continue;
        bool Stop = false;
        while (FLineReader->HasNext()) {
            FLineReader->Next();
            const std::string_view Next = TrimJsonLineRight(FLineReader->CurrentLine());
            const std::string_view Trimmed = TrimJsonLine(Next);
            // Blank lines and comments between objects are passed over and do not count towards
            // FObjectLines.
            if (Trimmed.empty() || TJsonFormatDetector::IsComment(Trimmed))
                continue;
            // A "{" in the first column confirms that the object before it is complete. It is held
            // in FPendingLine because the line reader has already moved past it.
            if (Next == "{") {
                FPendingLine.assign(Next);
                Stop = true;
            }
            break;
        }
        if (Stop)
            break;
    }
    ParseText();
    ++FIndex;
}

// --- The whole file ---

TWholeJsonObjectReader::TWholeJsonObjectReader(const std::string& FileName,
                                               const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName) {
    FRoot->Parse(ReadTextFileInEncoding(FileName, EncodingName));
    CountRecords();
}

void TWholeJsonObjectReader::CountRecords() {
    FRecordCount = 1;
}

// --- The elements of a root array ---

TArrayJsonObjectReader::TArrayJsonObjectReader(const std::string& FileName,
                                               const std::string& EncodingName)
    : TJsonObjectReader(FileName, EncodingName) {}

TArrayJsonObjectReader::~TArrayJsonObjectReader() {
    // The buffer comes from aligned_alloc, so free is its counterpart. After the decoding path it
    // is null, which free accepts.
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
            // ASCII bytes have their top bit clear, so one test covers eight of them. On a hit Pos
            // stays at the start of the word and the byte loop below finds the exact place; that
            // loop also handles a tail shorter than eight bytes.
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

// False sends the caller to the decoding path, with nothing kept; true means that FText holds the
// file's bytes and FMapping owns the buffer. A read error is raised instead, after the buffer is
// freed.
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
    // Rounded up to whole blocks of 2 MiB, as aligned_alloc wants a size that is a multiple of the
    // alignment: 3,000,000 bytes take 2 blocks, 4,194,304 bytes.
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
    // The length actually read counts, not the size asked for earlier, since the file may have
    // become shorter in between.
    const size_t Size = static_cast<size_t>(Read);
    std::string_view Text(Mapping, Size);
    // Bytes that decoding would replace take the decoding path, so that both give one text.
    if (!IsValidUtf8Text(Text)) {
        std::free(Mapping);
        return false;
    }
    // The mark is cut from the view alone; Mapping must keep the address that was allocated, for
    // the later free.
    if (Text.starts_with("\xEF\xBB\xBF"))
        Text.remove_prefix(3);
    FMapping = Mapping;
    FMappingSize = Size;
    FText = Text;
    return true;
}

std::unique_ptr<TArrayJsonObjectReader>
TArrayJsonObjectReader::CreateForFile(const std::string& FileName,
                                      const std::string& EncodingName) {
    std::unique_ptr<TArrayJsonObjectReader> Reader(
        new TArrayJsonObjectReader(FileName, EncodingName));
    // A valid UTF-8 file is taken as it is: decoding a large file would cost more than parsing
    // it.
    if (!Reader->MapValidUtf8()) {
        Reader->FDecoded = ReadTextFileDecoded(FileName, EncodingName);
        Reader->FText = Reader->FDecoded;
    }
    // The spans are positions in FText, so the text must stay unchanged as long as the reader
    // lives. When the text cannot be indexed as an array of objects, the caller gets nullptr.
    if (!IndexJsonArrayOfObjects(Reader->FText, Reader->FSpans))
        return nullptr;
    Reader->CountRecords();
    // Object 0 stands in the root, as with the other layouts.
    Reader->Next();
    Reader->Reset();
    return Reader;
}

void TArrayJsonObjectReader::CountRecords() {
    FRecordCount = static_cast<int64_t>(FSpans.size());
    FCountEstimated = false;
}

int64_t TArrayJsonObjectReader::LineNumber() {
    const size_t Current = static_cast<size_t>(std::max<int64_t>(FIndex - 1, 0));
    const size_t Stop = Current < FSpans.size() ? FSpans[Current].Start : FText.size();
    return 1 + std::count(FText.begin(), FText.begin() + static_cast<ptrdiff_t>(Stop), '\n');
}

void TArrayJsonObjectReader::Next() {
    // There is no check against the end, so HasNext must have been true.
    const TJsonSpan& Span = FSpans[static_cast<size_t>(FIndex)];
    FRoot->Parse(FText.substr(Span.Start, Span.Stop - Span.Start));
    ++FIndex;
}

// --- Cache ---

namespace {

struct TCacheEntry {
    std::string Key; // lower case
    std::string Stamp;
    std::unique_ptr<TJsonObjectReader> Reader;
};

std::vector<TCacheEntry>& Entries() {
    static std::vector<TCacheEntry> List;
    return List;
}

int64_t& MadeCount() {
    static int64_t Count = 0;
    return Count;
}

using files_internal::FileStamp;

constexpr size_t CacheLimit = 50;

} // namespace

std::string TJsonNodeCache::MakeKey(const std::string& FileName, const std::string& Encoding) {
    return FileName + "_|_" + Encoding;
}

namespace {

/// The cached entry of the key, made again by Make when missing or stale (Make may give none).
/// A Make that raises stores nothing.
template <typename TMake>
TCacheEntry& CachedEntry(const std::string& Key, const std::string& FileName, TMake Make) {
    // Taken before the file is read: if the file changes during the reading, the entry keeps the
    // older stamp and is made again at the next request.
    const std::string Stamp = FileStamp(FileName);
    auto& List = Entries();
    TCacheEntry* Found = nullptr;
    for (auto& Entry : List)
        if (Entry.Key == Key) {
            Found = &Entry;
            break;
        }
    if (Found && Found->Stamp == Stamp)
        return *Found;
    // Runs before the list is touched, so an exception leaves a stale entry as it was. Make must
    // not use the cache itself, because Found points into the list.
    std::unique_ptr<TJsonObjectReader> Reader = Make();
    ++MadeCount();
    if (Found) {
        // The old reader is destroyed here, so references handed out for it earlier end with it.
        Found->Reader = std::move(Reader);
        Found->Stamp = Stamp;
        return *Found;
    }
    // The entry added first goes, however recently it was used, and its reader with it. The
    // remaining readers keep their addresses when the list moves its entries, because the entries
    // hold them by pointer.
    if (List.size() >= CacheLimit)
        List.erase(List.begin());
    List.push_back(TCacheEntry{Key, Stamp, std::move(Reader)});
    return List.back();
}

} // namespace

TJsonObjectReader& TJsonNodeCache::GetObjectReader(const std::string& FileName,
                                                   const std::string& Encoding) {
    // The result can be dereferenced, as CreateForFile gives a reader for any layout.
    return *CachedEntry(AsciiLower(MakeKey(FileName, Encoding)), FileName, [&] {
                return TJsonObjectReader::CreateForFile(FileName, Encoding);
            }).Reader;
}

TJsonObjectReader* TJsonNodeCache::GetArrayObjectReader(const std::string& FileName,
                                                        const std::string& Encoding) {
    // Its own key: the whole-document reader of the same file serves the other data items.
    return CachedEntry(AsciiLower(MakeKey(FileName, Encoding)) + "_|_elements", FileName,
                       [&]() -> std::unique_ptr<TJsonObjectReader> {
                           return TArrayJsonObjectReader::CreateForFile(FileName, Encoding);
                       })
        .Reader.get();
}

int64_t TJsonNodeCache::ReadersMade() {
    return MadeCount();
}

void TJsonNodeCache::Clear() {
    // Destroys the cached readers, so references from GetObjectReader must not be used afterwards.
    // The count of readers made runs on.
    Entries().clear();
}
