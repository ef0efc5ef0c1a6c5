// The N-Triples loader: one statement per line, blank nodes folded into the statement that refers
// to them.
#include "files/UNtLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/UBlockTextReader.h"
#include "files/UFileLineCountCache.h"
#include "platform/db/VirtualTable.h"
#include "support/UStrUtils.h"

TNtLoader::TNtLoader() {
    FChunkSize = RdfLineChunk;
}

TNtLoader::~TNtLoader() = default;

void TNtLoader::OpenReader() {
    FReader = std::make_unique<TBlockTextReader>();
    FReader->SetFileName(FFileName);
    FReader->SetEncodingName("Auto Detect");
}

void TNtLoader::Load() {
    FLinks.clear();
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

bool TNtLoader::HasMore() {
    return FReader && FReader->HasNext();
}

void TNtLoader::LoadNext() {
    if (!FReader)
        OpenReader();
    FTable->Empty();
    ReadLines();
}

void TNtLoader::Reset() {
    if (!FReader)
        OpenReader();
    FReader->Reset();
    // Links are found again as the lines come: links known from a later part of the file would
    // fold the statements of a blank node met before its reference, unlike the first reading.
    FLinks.clear();
    LoadNext();
}

void TNtLoader::ReadLines() {
    int64_t Lines = 0;
    while (FReader->HasNext() && !ChunkFull(Lines)) {
        FReader->Next();
        const std::string_view Line = TrimRdfText(FReader->CurrentLine());
        if (Line.empty() || Line.front() == '#')
            continue;
        ParseTripleLine(Line);
        ++Lines;
    }
}

void TNtLoader::ParseTripleLine(std::string_view Input) {
    const std::string_view Line = StripTrailingComment(TrimRdfText(Input));
    const char Separator = Line.find('\t') != std::string_view::npos ? '\t' : ' ';
    std::string Subject;
    std::string_view Rest;
    if (!Line.empty() && Line.front() == '<') {
        const size_t Close = Line.find('>');
        Subject = Line.substr(0, Close == std::string_view::npos ? Close : Close + 1);
        Rest = Close == std::string_view::npos ? std::string_view() : Line.substr(Close + 1);
    } else {
        const size_t At = Line.find(Separator);
        Subject = Line.substr(0, At);
        Rest = At == std::string_view::npos ? std::string_view() : Line.substr(At + 1);
    }
    Rest = TrimRdfText(Rest);
    std::string Predicate;
    const size_t Open = Rest.find('<');
    const size_t Close = Rest.find('>');
    if (Open != std::string_view::npos && Close != std::string_view::npos && Open < Close)
        Predicate = RdfLocalName(std::string(Rest.substr(Open + 1, Close - Open - 1)));
    if (Subject.starts_with("_:")) {
        if (const auto Found = FLinks.find(Subject); Found != FLinks.end()) {
            Subject = Found->second.Subject;
            Predicate = Found->second.Property;
        }
    }
    std::string_view ObjectText =
        Close == std::string_view::npos ? std::string_view() : Rest.substr(Close + 1);
    ObjectText = TrimRdfText(ObjectText);
    if (!ObjectText.empty() && ObjectText.back() == '.')
        ObjectText = TrimRdfText(ObjectText.substr(0, ObjectText.size() - 1));
    std::string Value;
    std::string Datatype;
    if (const size_t Caret = ObjectText.find("^^"); Caret != std::string_view::npos) {
        Value = DequoteRdfLiteral(ObjectText.substr(0, Caret));
        Datatype = ObjectText.substr(Caret + 2);
    } else if (ObjectText.find('@') != std::string_view::npos &&
               !IsEmail(std::string(ObjectText))) {
        const size_t AtSign = ObjectText.find('@');
        Value = DequoteRdfLiteral(ObjectText.substr(0, AtSign));
        Datatype = ObjectText.substr(AtSign + 1);
        Predicate += "_" + Datatype;
    } else {
        Value = DequoteRdfLiteral(ObjectText);
        if (RdfLocalName(Predicate) == "type")
            AddClass(std::string(UnwrapIri(Value)));
    }
    if (Value.starts_with("_:") && !Subject.starts_with("_:")) {
        FLinks.try_emplace(Value, TLink{Subject, Predicate});
        return;
    }
    AddTriple(Subject, Predicate, Value, {}, Datatype);
}
