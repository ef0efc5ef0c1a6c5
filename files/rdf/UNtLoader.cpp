// The N-Triples loader, and the line reading it shares with the N-Quads loader: one statement per
// line, each read by the full grammar of the syntax.
#include "files/rdf/UNtLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/base/UFileLineCountCache.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/VirtualTable.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

/// The offset of the first byte of Line that is no part of a well-formed UTF-8 character; npos
/// when there is none. ASCII is passed over eight bytes at a time.
size_t FirstNonUtf8Byte(std::string_view Line) {
    size_t At = 0;
    while (At < Line.size()) {
        if (At + 8 <= Line.size()) {
            uint64_t Word;
            std::memcpy(&Word, Line.data() + At, 8);
            if ((Word & 0x8080808080808080ULL) == 0) {
                At += 8;
                continue;
            }
        }
        const size_t Length = Utf8SequenceLength(Line, At);
        if (Length == 0)
            return At;
        At += Length;
    }
    return std::string_view::npos;
}

} // namespace

TRdfLineLoader::TRdfLineLoader(bool Quads) : FQuads(Quads) {
    FChunkSize = RdfLineChunk;
}

TRdfLineLoader::~TRdfLineLoader() {
    if (FFile)
        std::fclose(FFile);
}

void TRdfLineLoader::OpenReader() {
    if (FFile)
        std::fclose(FFile);
    FFile = OpenUtf8File(FDecoded);
    FBlock.clear();
    FBlockPos = 0;
    FFileEnd = false;
    FLineNumber = 0;
    std::error_code Error;
    const uintmax_t Size = std::filesystem::file_size(FFileName, Error);
    FBlockSize = Error ? size_t{1} << 20 : std::clamp<size_t>(Size + 1, 4096, size_t{1} << 20);
    if (BlockBytesForTests() > 0)
        FBlockSize = BlockBytesForTests();
}

bool TRdfLineLoader::AtEnd() {
    if (!FFile)
        return true;
    if (FBlockPos < FBlock.size())
        return false;
    if (FFileEnd)
        return true;
    FBlock.clear();
    FBlockPos = 0;
    // A block of 1 MiB, or of the file when it is smaller.
    FBlock.resize(FBlockSize);
    const size_t Got = std::fread(FBlock.data(), 1, FBlock.size(), FFile);
    FBlock.resize(Got);
    if (Got == 0) {
        if (std::ferror(FFile))
            throw EKestrova("Can not read file " + FFileName + ": " + std::strerror(errno));
        FFileEnd = true;
    }
    return Got == 0;
}

bool TRdfLineLoader::NextLine(std::string_view& Line) {
    if (AtEnd())
        return false;
    size_t End = FBlock.find('\n', FBlockPos);
    // A line longer than the block grows a block at a time until it ends or the file does. Its
    // start is read first: a predicate too long to name a column is refused before the rest of
    // the line is held (looked at again as the line doubles, should its subject be long). Then
    // room for all of it is taken once, not doubled up to it.
    size_t NextLook = FBlockSize;
    bool Reserved = false;
    while (End == std::string::npos && !FFileEnd) {
        const size_t Kept = FBlock.size() - FBlockPos;
        FBlock.erase(0, FBlockPos);
        FBlockPos = 0;
        ThrowIfStopRequested("Reading a line of the RDF file");
        if (LongestPredicate() > 0 && Kept >= NextLook) {
            CheckPredicate(RdfLinePredicateSoFar(FBlock), /*Whole=*/false);
            NextLook = 2 * Kept;
        }
        if (!Reserved && Kept >= 4 * FBlockSize) {
            FBlock.reserve(Kept + LineRest() + FBlockSize);
            Reserved = true;
        }
        FBlock.resize(Kept + FBlockSize);
        const size_t Got = std::fread(FBlock.data() + Kept, 1, FBlock.size() - Kept, FFile);
        FBlock.resize(Kept + Got);
        if (Got == 0) {
            if (std::ferror(FFile))
                throw EKestrova("Can not read file " + FFileName + ": " + std::strerror(errno));
            FFileEnd = true;
        }
        End = FBlock.find('\n', Kept);
    }
    if (End == std::string::npos)
        End = FBlock.size();
    Line = std::string_view(FBlock).substr(FBlockPos, End - FBlockPos);
    FBlockPos = End + 1;
    if (!Line.empty() && Line.back() == '\r')
        Line.remove_suffix(1);
    if (++FLineNumber == 1 && Line.starts_with("\xEF\xBB\xBF"))
        Line.remove_prefix(3);
    return true;
}

size_t TRdfLineLoader::LineRest() {
    const long Here = std::ftell(FFile);
    if (Here < 0)
        return 0;
    std::string Chunk(FBlockSize, '\0');
    size_t Rest = 0;
    for (;;) {
        const size_t Got = std::fread(Chunk.data(), 1, Chunk.size(), FFile);
        const void* Break = std::memchr(Chunk.data(), '\n', Got);
        if (Break) {
            Rest += static_cast<size_t>(static_cast<const char*>(Break) - Chunk.data());
            break;
        }
        Rest += Got;
        if (Got < Chunk.size())
            break;
    }
    std::clearerr(FFile);
    std::fseek(FFile, Here, SEEK_SET);
    return Rest;
}

void TRdfLineLoader::ReleaseLineRoom() {
    // What a huge line grew goes back once it is stored.
    FBlock.erase(0, FBlockPos);
    FBlockPos = 0;
    FBlock.shrink_to_fit();
    for (std::string* Term : {&FStatement.Subject, &FStatement.Predicate, &FStatement.Object,
                              &FStatement.Graph, &FStatement.Datatype, &FStatement.Language})
        if (Term->capacity() > FBlockSize)
            std::string().swap(*Term);
}

void TRdfLineLoader::Load() {
    FFaults.clear();
    FStatements = 0;
    OpenReader();
    FWhole = FSmallFile;
    try {
        ReadLines();
    } catch (...) {
        FWhole = false;
        throw;
    }
    FWhole = false;
    // A file read whole knows its count; a large one is estimated by its lines.
    FEstimate = AtEnd() ? FStatements : TFileLineCountCache::GetCachedLineCount(FFileName).Count;
}

bool TRdfLineLoader::HasMore() {
    return !AtEnd();
}

void TRdfLineLoader::LoadNext() {
    if (!FFile)
        OpenReader();
    FTable->Empty();
    FFaults.clear();
    ReadLines();
}

void TRdfLineLoader::Reset() {
    OpenReader();
    LoadNext();
}

const std::string& TRdfLineLoader::PredicateLocalName(const std::string& Predicate) {
    if (const auto Found = FLocalNames.find(Predicate); Found != FLocalNames.end())
        return Found->second;
    // A file of countless predicates must not grow this without end.
    if (FLocalNames.size() >= 4096)
        FLocalNames.clear();
    return FLocalNames.emplace(Predicate, RdfLocalName(Predicate)).first->second;
}

void TRdfLineLoader::ReadLines() {
    int64_t Lines = 0;
    std::string_view Line;
    while (!ChunkFull(Lines) && NextLine(Line)) {
        if (Lines % 4096 == 0)
            ThrowIfStopRequested("Reading the statements of the RDF file");
        // The syntax is UTF-8: a line of other bytes (a file written in a code page) is refused
        // here, never handed on for the server to refuse by the record alone.
        if (const size_t Bad = FirstNonUtf8Byte(Line); Bad != std::string_view::npos) [[unlikely]] {
            char Byte[8];
            std::snprintf(Byte, sizeof Byte, "0x%02X", static_cast<unsigned char>(Line[Bad]));
            AddFault("line " + std::to_string(FLineNumber) + ", byte " + std::to_string(Bad + 1) +
                     ": " + Byte + " is not UTF-8, the encoding of " +
                     (FQuads ? "N-Quads" : "N-Triples") + "; the statement was skipped");
            if (Line.size() > FBlockSize)
                ReleaseLineRoom();
            ++Lines;
            continue;
        }
        switch (ParseRdfLine(Line, FQuads, FStatement, FError)) {
        case TRdfLineResult::Empty:
            continue;
        case TRdfLineResult::Statement:
            Store(FStatement);
            ++FStatements;
            break;
        case TRdfLineResult::Fault:
            AddFault("line " + std::to_string(FLineNumber) + ", " + FError);
            break;
        }
        if (Line.size() > FBlockSize) [[unlikely]]
            ReleaseLineRoom();
        ++Lines;
    }
}

TNtLoader::TNtLoader() : TRdfLineLoader(/*Quads=*/false) {}

void TNtLoader::Store(TRdfLineStatement& S) {
    // The predicate's whole IRI, and a literal's language or datatype in its own column: the rows
    // of a graph are the same whatever syntax writes it.
    if (S.ObjectKind != TRdfTermKind::Literal && PredicateLocalName(S.Predicate) == "type")
        AddClass(S.Object);
    TakeTriple(S.Subject, S.Predicate, S.Object, RdfLineObjectKind(S), {},
               S.Language.empty() ? S.Datatype : S.Language);
}

TRdfObjectKind RdfLineObjectKind(const TRdfLineStatement& S) {
    switch (S.ObjectKind) {
    case TRdfTermKind::Iri:
        return TRdfObjectKind::Iri;
    case TRdfTermKind::Blank:
        return TRdfObjectKind::Blank;
    case TRdfTermKind::Literal:
        break;
    }
    return S.Language.empty() ? RdfLiteralKind(S.Datatype, false)
                              : RdfLiteralKind(S.Language, true);
}
