// The N-Quads loader: one statement per line with its graph.
#include "files/UNqLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/UBlockTextReader.h"
#include "files/UFileLineCountCache.h"
#include "platform/db/VirtualTable.h"

#include <string>

// Cuts quads up line by line and hands each line that is neither blank nor a comment to AddTriple.
// Load opens a fresh reader and takes the first chunk; LoadNext empties the table and goes on from
// where the reader stands, while Reset rewinds the reader before doing the same. ParseQuadLine
// works from left to right by searching for delimiters and does not check the grammar.
TNqLoader::TNqLoader() {
    FChunkSize = RdfLineChunk;
}

TNqLoader::~TNqLoader() = default;

void TNqLoader::OpenReader() {
    FReader = std::make_unique<TBlockTextReader>();
    FReader->SetFileName(FFileName);
    FReader->SetEncodingName("Auto Detect");
}

void TNqLoader::Load() {
    FEstimate = TFileLineCountCache::GetCachedLineCount(FFileName).Count;
    OpenReader();
    // FWhole may be set only during this first read; it is lowered on failure as well, so later
    // chunks do not inherit it.
    FWhole = FSmallFile;
    try {
        ReadLines();
    } catch (...) {
        FWhole = false;
        throw;
    }
    FWhole = false;
}

bool TNqLoader::HasMore() {
    return FReader && FReader->HasNext();
}

void TNqLoader::LoadNext() {
    if (!FReader)
        OpenReader();
    FTable->Empty();
    ReadLines();
}

void TNqLoader::Reset() {
    if (!FReader)
        OpenReader();
    FReader->Reset();
    LoadNext();
}

void TNqLoader::ReadLines() {
    int64_t Lines = 0;
    // The limit is tested before Next, so a line that no longer fits stays unread for the
    // following chunk.
    while (FReader->HasNext() && !ChunkFull(Lines)) {
        FReader->Next();
        const std::string_view Line = TrimRdfText(FReader->CurrentLine());
        if (Line.empty() || Line.front() == '#')
            continue;
        ParseQuadLine(Line);
        ++Lines;
    }
}

void TNqLoader::ParseQuadLine(std::string_view Input) {
    const std::string_view Line = TrimRdfText(Input);
    // A blank-node subject ends at the first blank; an IRI subject at its ">".
    size_t SubjectEnd = std::string_view::npos;
    if (Line.starts_with("_:")) {
        SubjectEnd = Line.find_first_of(" \t");
    } else if (const size_t Close = Line.find('>'); Close != std::string_view::npos) {
        SubjectEnd = Close + 1;
    }
    const std::string_view Subject = Line.substr(0, SubjectEnd);
    // A substr starting at npos would throw, so a line without a subject end is taken whole as the
    // subject and leaves an empty rest.
    std::string_view Rest = SubjectEnd == std::string_view::npos
                                ? std::string_view()
                                : TrimRdfText(Line.substr(SubjectEnd));
    std::string Predicate;
    const size_t Open = Rest.find('<');
    const size_t Close = Rest.find('>');
    if (Open != std::string_view::npos && Close != std::string_view::npos && Open < Close)
        Predicate = Rest.substr(Open, Close - Open + 1);
    Rest =
        Close == std::string_view::npos ? std::string_view() : TrimRdfText(Rest.substr(Close + 1));
    std::string_view ObjectText = Rest;
    std::string_view GraphText;
    // Rest is trimmed, so the "<" of an IRI object stands at 0 and cannot match. In "<o> <g> ."
    // the match is at 3, which gives the object "<o>" and the graph "<g> ." with its dot still on.
    if (const size_t Graph = Rest.find(" <"); Graph != std::string_view::npos) {
        ObjectText = TrimRdfText(Rest.substr(0, Graph));
        GraphText = Rest.substr(Graph + 1);
    } else {
        // No graph: the object runs to the final ".".
        ObjectText = Rest;
    }
    const auto DropFinalDot = [](std::string_view Text) {
        Text = TrimRdfText(Text);
        if (!Text.empty() && Text.back() == '.')
            Text.remove_suffix(1);
        return TrimRdfText(Text);
    };
    // The final dot follows the last term, so it is on the object only when there is no graph.
    if (GraphText.empty())
        ObjectText = DropFinalDot(ObjectText);
    GraphText = DropFinalDot(GraphText);
    std::string Value;
    std::string Datatype;
    // Tested before "@", so an "@" inside a datatype IRI is not taken for a language tag.
    if (const size_t Caret = ObjectText.find("^^"); Caret != std::string_view::npos) {
        Value = DequoteRdfLiteral(ObjectText.substr(0, Caret));
        Datatype = ObjectText.substr(Caret + 2);
    } else if (const size_t AtSign = ObjectText.find('@'); AtSign != std::string_view::npos) {
        Value = DequoteRdfLiteral(ObjectText.substr(0, AtSign));
        Datatype = ObjectText.substr(AtSign + 1);
    } else {
        Value = DequoteRdfLiteral(ObjectText);
        // Only an object with neither datatype nor tag can name a class here; the statement is
        // still stored as a triple.
        if (RdfLocalName(Predicate) == "type")
            AddClass(std::string(UnwrapIri(Value)));
    }
    AddTriple(Subject, Predicate, Value, GraphText, Datatype);
}
