// The N-Triples loader, and the line reading it shares with the N-Quads loader: one statement per
// line, each read by the full grammar of the syntax.
#include "files/UNtLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/UBlockTextReader.h"
#include "files/UFileLineCountCache.h"
#include "platform/db/VirtualTable.h"

// Reads line-based RDF: TRdfLineLoader drives the reader, the chunks and the faults, and Store
// decides how a parsed statement becomes a triple. ReadLines passes each line to ParseRdfLine with
// FQuads, which the constructor sets, and finds the result in FStatement or the message in FError.
// LoadNext empties the table and FFaults together, so that both describe the same chunk.
TRdfLineLoader::TRdfLineLoader(bool Quads) : FQuads(Quads) {
    FChunkSize = RdfLineChunk;
}

TRdfLineLoader::~TRdfLineLoader() = default;

void TRdfLineLoader::OpenReader() {
    FReader = std::make_unique<TBlockTextReader>();
    FReader->SetFileName(FFileName);
    FReader->SetEncodingName("Auto Detect");
}

void TRdfLineLoader::Load() {
    FFaults.clear();
    FEstimate = TFileLineCountCache::GetCachedLineCount(FFileName).Count;
    OpenReader();
    FWhole = FSmallFile;
    try {
        ReadLines();
    } catch (...) {
        FWhole = false;
        throw;
    }
    FWhole = false;
}

bool TRdfLineLoader::HasMore() {
    return FReader && FReader->HasNext();
}

void TRdfLineLoader::LoadNext() {
    if (!FReader)
        OpenReader();
    FTable->Empty();
    FFaults.clear();
    ReadLines();
}

void TRdfLineLoader::Reset() {
    if (!FReader)
        OpenReader();
    FReader->Reset();
    LoadNext();
}

// The returned reference points into the cache, which a later call may clear, so use it before
// looking up another name.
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
    while (FReader->HasNext() && !ChunkFull(Lines)) {
        FReader->Next();
        switch (ParseRdfLine(FReader->CurrentLine(), FQuads, FStatement, FError)) {
        case TRdfLineResult::Empty:
            // This continue belongs to the loop and skips ++Lines, while each break only leaves
            // the switch. Faulty lines therefore count towards the chunk, and empty ones do not.
            continue;
        case TRdfLineResult::Statement:
            Store(FStatement);
            break;
        case TRdfLineResult::Fault:
            AddFault("line " + std::to_string(FReader->LineNumber()) + ", " + FError);
            break;
        }
        ++Lines;
    }
}

TNtLoader::TNtLoader() : TRdfLineLoader(/*Quads=*/false) {}

void TNtLoader::Store(const TRdfLineStatement& S) {
    const std::string& Local = PredicateLocalName(S.Predicate);
    // A literal never adds a class, even under "type". The statement goes on to be stored as a
    // triple.
    if (S.ObjectKind != TRdfTermKind::Literal && Local == "type")
        AddClass(S.Object);
    if (S.Language.empty()) {
        AddTriple(S.Subject, Local, S.Object, {}, S.Datatype);
        return;
    }
    // The local name "label" with the tag "en" is stored as "label_en", and the tag takes the
    // place of the datatype.
    FPredicate.assign(Local).append("_").append(S.Language);
    AddTriple(S.Subject, FPredicate, S.Object, {}, S.Language);
}
