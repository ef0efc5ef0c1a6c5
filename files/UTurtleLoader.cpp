// The Turtle and N3 loader: the common line layout of these files read line by line.
#include "files/UTurtleLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/UBlockTextReader.h"
#include "files/UFileLineCountCache.h"
#include "platform/db/VirtualTable.h"
#include "platform/text/TextBasics.h"

#include <cmath>

// Turns Turtle statements into triples by the layout of their lines, not by a full grammar.
// ReadStatements gathers lines in FStatementLines until one ends in ".", then ParseStatement takes
// the subject from the first line and ParsePredicateObject reads the predicates and objects line
// by line. FPredicate and FBlankNodeName carry over between lines, so lines must be parsed in file
// order, and both are cleared when reading starts again at the top. Load also declares the
// prefixes and estimates the total.
static bool StartsWith(std::string_view Text, std::string_view Head) {
    return Text.substr(0, Head.size()) == Head;
}

TTurtleLoader::TTurtleLoader() {
    FChunkSize = RdfStatementChunk;
}

TTurtleLoader::~TTurtleLoader() = default;

void TTurtleLoader::OpenReader() {
    FReader = std::make_unique<TBlockTextReader>();
    FReader->SetFileName(FFileName);
    FReader->SetEncodingName("Auto Detect");
}

void TTurtleLoader::Load() {
    FStatementCount = 0;
    FStatementLineCount = 0;
    FStatementLines.clear();
    FPredicate.clear();
    FBlankNodeName.clear();
    OpenReader();
    FWhole = FSmallFile;
    try {
        ReadStatements(true);
    } catch (...) {
        FWhole = false;
        throw;
    }
    FWhole = false;
    // Scales the triples per statement line of this first read up to the file's line count, so it
    // has to follow the read: 300 triples from 200 lines in a file of 1000 lines give 1500. With
    // no statement lines there is nothing to divide by, hence the 0.
    const int64_t Lines = TFileLineCountCache::GetCachedLineCount(FFileName).Count;
    FEstimate = FStatementLineCount == 0 ? 0
                                         : std::llround(static_cast<double>(FStatementCount) *
                                                        static_cast<double>(Lines) /
                                                        static_cast<double>(FStatementLineCount));
}

bool TTurtleLoader::HasMore() {
    return FReader && FReader->HasNext();
}

void TTurtleLoader::LoadNext() {
    if (!FReader)
        OpenReader();
    FTable->Empty();
    ReadStatements(false);
}

void TTurtleLoader::Reset() {
    if (!FReader)
        OpenReader();
    FReader->Reset();
    // Reading again from the start must give the rows of the first reading.
    FStatementLines.clear();
    FPredicate.clear();
    FBlankNodeName.clear();
    LoadNext();
}

void TTurtleLoader::ReadStatements(bool DeclarePrefixes) {
    int64_t Completed = 0;
    while (FReader->HasNext() && !ChunkFull(Completed)) {
        FReader->Next();
        const std::string_view Line = TrimRdfText(FReader->CurrentLine());
        if (Line.empty() || StartsWith(Line, "#") || StartsWith(Line, "@base") ||
            StartsWith(Line, "BASE"))
            continue;
        if (StartsWith(Line, "@prefix") || StartsWith(Line, "PREFIX")) {
            // Only Load passes true, so reading again after Reset leaves FPrefixes as it stands.
            if (DeclarePrefixes)
                ParsePrefix(Line);
            continue;
        }
        const std::string_view Statement = StripTrailingComment(Line);
        FStatementLines.emplace_back(Statement);
        ++FStatementLineCount;
        // Completed counts statements, not lines. Lines without a final "." wait in the field
        // FStatementLines, so a statement can be continued by the next call.
        if (!Statement.empty() && Statement.back() == '.') {
            ParseStatement();
            ++Completed;
        }
    }
}

void TTurtleLoader::ParsePrefix(std::string_view Line) {
    // The keyword is 7 characters long as "@prefix" and 6 as "PREFIX". From "@prefix ex: <urn:e:>
    // ." the name is "ex" and the IRI "urn:e:".
    const std::string_view Rest = TrimRdfText(Line.substr(StartsWith(Line, "@prefix") ? 7 : 6));
    const size_t Colon = Rest.find(':');
    const std::string_view Name =
        TrimRdfText(Colon == std::string_view::npos ? Rest : Rest.substr(0, Colon));
    if (Name.empty())
        return;
    std::string Iri;
    const size_t Open = Rest.find('<');
    if (Open != std::string_view::npos) {
        const size_t Close = Rest.find('>', Open + 1);
        // Without a closing ">" the count stays npos, and substr takes the rest of the line.
        Iri = Rest.substr(Open + 1, Close == std::string_view::npos ? Close : Close - Open - 1);
    }
    // A prefix declared again gets its new IRI in place, so no second entry for the same name is
    // added.
    for (auto& Prefix : *FPrefixes) {
        if (SameAsciiText(Prefix.first, Name)) {
            Prefix.second = Iri;
            return;
        }
    }
    FPrefixes->emplace_back(std::string(Name), Iri);
}

void TTurtleLoader::ParseStatement() {
    if (FStatementLines.empty())
        return;
    const std::string_view First = TrimRdfText(FStatementLines.front());
    // One tab anywhere in the line makes the tab the separator; otherwise it is the space. "ex:a
    // ex:p ex:b ." gives the subject "ex:a" and leaves "ex:p ex:b ." to be read as the first
    // predicate and object.
    const char Separator = First.find('\t') != std::string_view::npos ? '\t' : ' ';
    const size_t At = First.find(Separator);
    const std::string Subject =
        ExpandPrefixedName(std::string(At == std::string_view::npos ? First : First.substr(0, At)));
    if (At != std::string_view::npos)
        ParsePredicateObject(Subject, First.substr(At + 1));
    for (size_t Index = 1; Index < FStatementLines.size(); ++Index)
        ParsePredicateObject(Subject, FStatementLines[Index]);
    FStatementLines.clear();
}

void TTurtleLoader::ParsePredicateObject(const std::string& Subject, std::string_view Input) {
    std::string_view Text = TrimRdfText(Input);
    if (Text.empty())
        return;
    // An opening "[" adds no triple. "ex:address [" only sets the name "address", and a following
    // line "ex:city ex:Rome ;" is then stored on the outer subject as "address_city".
    if (Text.back() == '[') {
        FBlankNodeName = RdfLocalName(std::string(TrimRdfText(Text.substr(0, Text.size() - 1))));
        return;
    }
    // Has to run before the end mark is stripped below, because it looks for that mark to tell
    // that the node is closed.
    if (Text.find(']') != std::string_view::npos && (Text.back() == ';' || Text.back() == '.')) {
        FBlankNodeName.clear();
        return;
    }
    if (Text.back() == ',' || Text.back() == ';' || Text.back() == '.')
        Text = TrimRdfText(Text.substr(0, Text.size() - 1));
    const char Separator = Text.find('\t') != std::string_view::npos ? '\t' : ' ';
    // A line without a separator is an object alone and keeps the predicate of the line before:
    // after "ex:knows ex:b ," the line "ex:c ." is stored under "knows" too.
    std::string_view ObjectText = Text;
    if (const size_t At = Text.find(Separator); At != std::string_view::npos) {
        FPredicate = RdfLocalName(std::string(TrimRdfText(Text.substr(0, At))));
        ObjectText = TrimRdfText(Text.substr(At + 1));
    }
    std::string Value;
    std::string Datatype;
    if (const size_t Caret = ObjectText.find("^^"); Caret != std::string_view::npos) {
        Value = DequoteRdfLiteral(ObjectText.substr(0, Caret));
        Datatype = ObjectText.substr(Caret + 2);
    } else if (ObjectText.find('@') != std::string_view::npos) {
        // In "Hi"@en, "Ho"@de the part before the comma is stored at once under the plain
        // predicate, say "label". The part after it goes on below and is stored as "label_de".
        if (const size_t Comma = ObjectText.find(','); Comma != std::string_view::npos) {
            // The first literal of a list keeps no tag of its own.
            AddTriple(Subject, FPredicate, DequoteRdfLiteral(ObjectText.substr(0, Comma)), {}, {});
            ++FStatementCount;
            ObjectText = ObjectText.substr(Comma + 1);
        }
        const size_t AtSign = ObjectText.find('@');
        Value = DequoteRdfLiteral(TrimRdfText(ObjectText.substr(0, AtSign)));
        Datatype = ObjectText.substr(AtSign + 1);
        FPredicate = RdfLocalName(FPredicate) + "_" + Datatype;
    } else if (FPredicate == "a" || RdfLocalName(FPredicate) == "type") {
        // The value keeps the object as written, while the class name goes through UnwrapIri.
        Value = ObjectText;
        AddClass(std::string(UnwrapIri(ObjectText)));
    } else {
        Value = DequoteRdfLiteral(ObjectText);
    }
    // Comes last because the tests above need the predicate without the node's name. Inside
    // "address", a "city" tagged "en" ends up as "address_city_en".
    if (!FBlankNodeName.empty())
        FPredicate = FBlankNodeName + "_" + FPredicate;
    AddTriple(Subject, FPredicate, Value, {}, Datatype);
    // Goes up once per triple, not once per statement; the estimate in Load relies on that.
    ++FStatementCount;
}
