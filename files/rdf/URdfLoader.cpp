// The base of the RDF loaders: what they share to fill the triple table t_spo, and the text
// helpers of the line-based ones.
#include "files/rdf/URdfLoader.h"

#include "files/json/UJsonObjectReader.h"
#include "platform/base/Error.h"
#include "platform/db/VirtualTable.h"
#include "support/UStrUtils.h"

#include <serd/serd.h>

#include <algorithm>

namespace {
size_t TestBlockBytes = 0;
}

TRdfLoader::~TRdfLoader() = default;

void TRdfLoader::SetBlockBytesForTests(size_t Bytes) {
    TestBlockBytes = Bytes;
    TJsonObjectReader::SetBlockBytesForTests(static_cast<int64_t>(Bytes));
}

size_t TRdfLoader::BlockBytesForTests() {
    return TestBlockBytes;
}

void TRdfLoader::Setup(const std::string& FileName, TRdfPrefixList& Prefixes,
                       std::vector<std::string>& Classes, db::VirtualTable& Table, bool SmallFile) {
    FFileName = FileName;
    FPrefixes = &Prefixes;
    FClasses = &Classes;
    FTable = &Table;
    FSmallFile = SmallFile;
    FTaggedLiterals = false;
}

void TRdfLoader::LoadAll() {
    const bool Small = FSmallFile;
    FSmallFile = true;
    try {
        FTable->Empty();
        Load();
    } catch (...) {
        FSmallFile = Small;
        throw;
    }
    FSmallFile = Small;
}

void TRdfLoader::CheckPredicate(std::string_view Predicate) const {
    if (FLongestPredicate == 0 || Predicate.size() <= FLongestPredicate) [[likely]]
        return;
    throw EKestrova(
        "The records of " + FFileName + " cannot be read by subject: the predicate <" +
        std::string(Predicate.substr(0, 80)) + "...> (" + std::to_string(Predicate.size()) +
        " bytes) would name a column and is longer " + "than " + std::to_string(FLongestPredicate) +
        " bytes, the most a column name may have; the file is not read.");
}

void TRdfLoader::AddTriple(std::string_view Subject, std::string_view Predicate,
                           std::string_view Object, std::string_view Graph,
                           std::string_view Datatype) {
    CheckPredicate(Predicate);
    FTaggedLiterals = FTaggedLiterals || !Datatype.empty();
    db::VirtualTable& Table = *FTable;
    Table.Append();
    Table.SetFieldValue(0, Subject);
    Table.SetFieldValue(1, Predicate);
    Table.SetFieldValue(2, Object);
    Table.SetFieldValue(3, Graph);
    Table.SetFieldValue(4, Datatype);
    Table.Post();
}

void TRdfLoader::TakeTriple(std::string& Subject, std::string_view Predicate, std::string& Object,
                            std::string_view Graph, std::string_view Datatype) {
    CheckPredicate(Predicate);
    FTaggedLiterals = FTaggedLiterals || !Datatype.empty();
    db::VirtualTable& Table = *FTable;
    Table.Append();
    Table.TakeFieldValue(0, Subject);
    Table.SetFieldValue(1, Predicate);
    Table.TakeFieldValue(2, Object);
    Table.SetFieldValue(3, Graph);
    Table.SetFieldValue(4, Datatype);
    Table.Post();
}

std::string TRdfLoader::ExpandPrefixedName(const std::string& Term) const {
    // Only a prefix at the start counts: "foaf:name" must not match a prefix "f".
    for (const auto& [Name, Iri] : *FPrefixes)
        if (Term.size() > Name.size() && Term.compare(0, Name.size(), Name) == 0 &&
            Term[Name.size()] == ':')
            return Iri + Term.substr(Name.size() + 1);
    return Term;
}

void TRdfLoader::AddClass(const std::string& ClassIri) {
    if (std::find(FClasses->begin(), FClasses->end(), ClassIri) == FClasses->end())
        FClasses->push_back(ClassIri);
}

std::string_view TrimRdfText(std::string_view Text) {
    while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ')
        Text.remove_suffix(1);
    return Text;
}

std::string_view UnwrapIri(std::string_view Text) {
    if (Text.size() < 2 || Text.front() != '<' || Text.back() != '>')
        return Text;
    const size_t Close = Text.find('>', 1);
    return Text.substr(1, Close - 1);
}

void TRdfLoader::AddFileNote(std::string Text) {
    if (std::find(FFileNotes.begin(), FFileNotes.end(), Text) == FFileNotes.end())
        FFileNotes.push_back(std::move(Text));
}

std::string ResolveRdfIri(const std::string& Reference, const std::string& Base) {
    if (Base.empty() ||
        serd_uri_string_has_scheme(reinterpret_cast<const uint8_t*>(Reference.c_str())) ||
        Reference.starts_with("_:"))
        return Reference;
    SerdURI BaseUri{};
    if (serd_uri_parse(reinterpret_cast<const uint8_t*>(Base.c_str()), &BaseUri) != SERD_SUCCESS)
        return Reference;
    SerdNode Node = serd_node_new_uri_from_string(
        reinterpret_cast<const uint8_t*>(Reference.c_str()), &BaseUri, nullptr);
    std::string Result =
        Node.buf ? std::string(reinterpret_cast<const char*>(Node.buf)) : Reference;
    serd_node_free(&Node);
    return Result;
}
