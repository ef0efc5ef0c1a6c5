// The objects of one JSON file, one at a time, parsed into one shared root node; and the
// process-wide cache of these readers.
#include "files/UJsonObjectReader.h"

#include "files/UBlockTextReader.h"
#include "files/UFileLineCountCache.h"
#include "files/UJsonFormatDetector.h"
#include "files/UTxtFileUtils.h"

#include "support/UStrUtils.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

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

void TJsonObjectReader::Reset() {
    FIndex = 0;
    FText.clear();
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
    : TJsonObjectReader(FileName, EncodingName), FLineReader(std::make_unique<TBlockTextReader>()) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(EncodingName);
    CountRecords();
    Next();
    Reset();
}

TOneLineJsonObjectReader::~TOneLineJsonObjectReader() = default;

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
    if (!FPendingLine.empty()) {
        FText = FPendingLine + "\r\n";
        FPendingLine.clear();
        ++FObjectLines;
    }
    while (FLineReader->HasNext()) {
        FLineReader->Next();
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

/// The modification time to the nanosecond and the size: a rewrite within one second still counts.
std::string FileStamp(const std::string& FileName) {
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0)
        return {};
    return std::to_string(Info.st_mtim.tv_sec) + "." + std::to_string(Info.st_mtim.tv_nsec) + "/" +
           std::to_string(Info.st_size);
}

constexpr size_t CacheLimit = 50;

} // namespace

std::string TJsonNodeCache::MakeKey(const std::string& FileName, const std::string& Encoding) {
    return FileName + "_|_" + Encoding;
}

TJsonObjectReader& TJsonNodeCache::GetObjectReader(const std::string& FileName,
                                                   const std::string& Encoding) {
    const std::string Key = AsciiLower(MakeKey(FileName, Encoding));
    const std::string Stamp = FileStamp(FileName);
    auto& List = Entries();
    TCacheEntry* Found = nullptr;
    for (auto& Entry : List)
        if (Entry.Key == Key) {
            Found = &Entry;
            break;
        }
    if (Found && Found->Stamp == Stamp)
        return *Found->Reader;
    std::unique_ptr<TJsonObjectReader> Reader =
        TJsonObjectReader::CreateForFile(FileName, Encoding);
    ++MadeCount();
    if (Found) {
        Found->Reader = std::move(Reader);
        Found->Stamp = Stamp;
        return *Found->Reader;
    }
    if (List.size() >= CacheLimit)
        List.erase(List.begin());
    List.push_back(TCacheEntry{Key, Stamp, std::move(Reader)});
    return *List.back().Reader;
}

int64_t TJsonNodeCache::ReadersMade() {
    return MadeCount();
}

void TJsonNodeCache::Clear() {
    Entries().clear();
}
