// The base of the RDF loaders: what they share to fill the triple table t_spo, and the text
// helpers of the line-based ones.
#include "files/rdf/URdfLoader.h"

#include "files/base/UEncodingList.h"
#include "files/json/UJsonObjectReader.h"
#include "files/rdf/URdfDataModeStrategy.h"
#include "platform/base/Error.h"
#include "platform/db/VirtualTable.h"
#include "platform/text/TextBasics.h"
#include "support/UStrUtils.h"

#include <serd/serd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Gives the loaders of the single formats their shared way into the triple table. Setup binds a
// loader to a file and to the caller's prefixes, classes and table, and has to come before the
// calls that use them. Statements enter through AddTriple or TakeTriple, which both ask
// AcceptsTriple first: a predicate that is too long ends the load with an exception, a zero
// character only skips the statement and notes a fault. OpenUtf8File supplies the text as a
// stream, and the free functions trim, classify and resolve terms. The value below is shared by
// the whole process and set by tests.
size_t RdfTestBlockBytes = 0;
}

TRdfLoader::~TRdfLoader() = default;

void TRdfLoader::SetBlockBytesForTests(size_t Bytes) {
    RdfTestBlockBytes = Bytes;
    // The JSON reader keeps a block size of its own, so both are set together.
    TJsonObjectReader::SetBlockBytesForTests(static_cast<int64_t>(Bytes));
}

size_t TRdfLoader::BlockBytesForTests() {
    return RdfTestBlockBytes;
}

// Keeps pointers to the three objects, not copies, so they must outlive the loader's work. The
// tagged literals noted for an earlier file are cleared.
void TRdfLoader::Setup(const std::string& FileName, TRdfPrefixList& Prefixes,
                       std::vector<std::string>& Classes, db::VirtualTable& Table, bool SmallFile) {
    FFileName = FileName;
    FPrefixes = &Prefixes;
    FClasses = &Classes;
    FTable = &Table;
    FSmallFile = SmallFile;
    FTaggedLiterals.Clear();
}

// Pretends for the length of one Load that the file is small, so that it is read whole, then
// restores the real answer.
void TRdfLoader::LoadAll() {
    const bool Small = FSmallFile;
    FSmallFile = true;
    try {
        // Rows of a chunk loaded before would otherwise stand in the table twice.
        FTable->Empty();
        Load();
    } catch (...) {
        // Restored on failure too, or a large file would count as small from then on. The table
        // keeps whatever rows were added before the error.
        FSmallFile = Small;
        throw;
    }
    FSmallFile = Small;
}

namespace {

/// Characters, not bytes, as a user counts them in the term.
int64_t CharacterAt(std::string_view Text, size_t Byte) {
    // Counts from 1 and passes over UTF-8 continuation bytes (10xxxxxx). For a two-byte letter
    // followed by the zero, Byte is 2 and the answer is 2.
    int64_t Character = 1;
    for (size_t Index = 0; Index < Byte; ++Index)
        if ((static_cast<unsigned char>(Text[Index]) & 0xC0) != 0x80)
            ++Character;
    return Character;
}

// Shortens a term for a message to 80 bytes and shows zero characters as blanks, so that the
// message itself holds none.
std::string ShortTerm(std::string_view Term) {
    std::string Text(Term.substr(0, 80));
    for (char& C : Text)
        if (C == '\0')
            C = ' ';
    return Term.size() > 80 ? Text + "..." : Text;
}

} // namespace

std::string RdfZeroCharacterFault(std::string_view Subject, std::string_view Predicate,
                                  std::string_view Object, std::string_view Graph) {
    const std::pair<const char*, std::string_view> Terms[] = {
        {"subject", Subject}, {"predicate", Predicate}, {"object", Object}, {"graph", Graph}};
    // The terms are tested in this order and only the first zero character is reported, even if
    // several terms hold one.
    for (const auto& [Role, Term] : Terms) {
        const size_t Zero = Term.find('\0');
        if (Zero == std::string_view::npos) [[likely]]
            continue;
        return "the " + std::string(Role) + " of the statement of the subject " +
               ShortTerm(Subject) + " holds a zero character (U+0000) at character " +
               std::to_string(CharacterAt(Term, Zero)) +
               ", which the database cannot store; the statement was skipped";
    }
    return {};
}

// A limit of 0 switches the check off, and a predicate of exactly the limit passes. Whole is false
// when only the beginning of the predicate is known; its size is then given as "at least".
void TRdfLoader::CheckPredicate(std::string_view Predicate, bool Whole) const {
    if (FLongestPredicate == 0 || Predicate.size() <= FLongestPredicate) [[likely]]
        return;
    RefusePredicate(Predicate.substr(0, 80),
                    (Whole ? "" : "at least ") + std::to_string(Predicate.size()) + " bytes");
}

// Throws in every case, so the caller does not go on. Start is cut to 80 bytes again because
// callers may pass more.
void TRdfLoader::RefusePredicate(std::string_view Start, const std::string& Size) const {
    throw EKestrova("The records of " + FFileName + " cannot be read by subject: the predicate <" +
                    std::string(Start.substr(0, 80)) + "...> (" + Size +
                    ") would name a column and is longer than " +
                    std::to_string(FLongestPredicate) +
                    " bytes, the most a column name may have; the file is not read.");
}

// Both ways of adding a row go through here before they touch the table, so a refused statement
// leaves no half-filled row.
bool TRdfLoader::AcceptsTriple(std::string_view Subject, std::string_view Predicate,
                               std::string_view Object, std::string_view Graph,
                               std::string_view Datatype) {
    // Comes first because it ends the whole load, while the zero character below costs only this
    // statement.
    CheckPredicate(Predicate);
    if (std::string Fault = RdfZeroCharacterFault(Subject, Predicate, Object, Graph);
        !Fault.empty()) [[unlikely]] {
        const std::string Place = StatementPlace();
        AddFault(Place.empty() ? std::move(Fault) : Place + ": " + Fault);
        return false;
    }
    // Counted after the checks, so a skipped statement adds nothing to the tagged literals.
    if (!Datatype.empty())
        FTaggedLiterals.Add(RdfTaggedLiteralsReason, Datatype);
    return true;
}

void TRdfLoader::SetKindAndTag(TRdfObjectKind ObjectKind, std::string_view Datatype) {
    db::VirtualTable& Table = *FTable;
    // Language tags are stored in lower case, so "en-GB" and "en-gb" give the same value in the
    // table. Only A to Z are changed, and datatypes are stored as written because IRIs are
    // case-sensitive.
    if (ObjectKind == TRdfObjectKind::LanguageLiteral) {
        std::string Tag(Datatype);
        for (char& C : Tag)
            if (C >= 'A' && C <= 'Z')
                C = static_cast<char>(C - 'A' + 'a');
        Table.SetFieldValue(4, Tag);
    } else {
        Table.SetFieldValue(4, Datatype);
    }
    Table.SetFieldValue(5, RdfObjectKindWord(ObjectKind));
}

// Fills the columns by position: 0 subject, 1 predicate, 2 object, 3 graph, 4 datatype or language
// tag, 5 the word for the object's kind. Returns false when the statement was skipped.
bool TRdfLoader::AddTriple(std::string_view Subject, std::string_view Predicate,
                           std::string_view Object, TRdfObjectKind ObjectKind,
                           std::string_view Graph, std::string_view Datatype) {
    if (!AcceptsTriple(Subject, Predicate, Object, Graph, Datatype)) [[unlikely]]
        return false;
    db::VirtualTable& Table = *FTable;
    Table.Append();
    Table.SetFieldValue(0, Subject);
    Table.SetFieldValue(1, Predicate);
    Table.SetFieldValue(2, Object);
    Table.SetFieldValue(3, Graph);
    SetKindAndTag(ObjectKind, Datatype);
    Table.Post();
    return true;
}

// Does the same as AddTriple but hands the subject and object strings themselves to the table, so
// the caller should not count on their content after true. After false they are unchanged, since
// the check comes before the table is touched.
bool TRdfLoader::TakeTriple(std::string& Subject, std::string_view Predicate, std::string& Object,
                            TRdfObjectKind ObjectKind, std::string_view Graph,
                            std::string_view Datatype) {
    if (!AcceptsTriple(Subject, Predicate, Object, Graph, Datatype)) [[unlikely]]
        return false;
    db::VirtualTable& Table = *FTable;
    Table.Append();
    Table.TakeFieldValue(0, Subject);
    Table.SetFieldValue(1, Predicate);
    Table.TakeFieldValue(2, Object);
    Table.SetFieldValue(3, Graph);
    SetKindAndTag(ObjectKind, Datatype);
    Table.Post();
    return true;
}

// These words are stored in column 5 of the table, so changing one changes the data that readers
// of the table see.
const char* RdfObjectKindWord(TRdfObjectKind Kind) {
    switch (Kind) {
    case TRdfObjectKind::Iri:
        return "iri";
    case TRdfObjectKind::Blank:
        return "blank";
    case TRdfObjectKind::Literal:
        return "literal";
    case TRdfObjectKind::TypedLiteral:
        return "typed";
    case TRdfObjectKind::LanguageLiteral:
        return "language";
    }
    // Reached only for a value outside the enumeration.
    return "literal";
}

// Relies on blank nodes keeping their "_:" prefix; any other text counts as an IRI.
TRdfObjectKind RdfNodeKind(std::string_view Node) {
    return Node.starts_with("_:") ? TRdfObjectKind::Blank : TRdfObjectKind::Iri;
}

// An empty tag means a plain literal, whatever TagIsLanguage says.
TRdfObjectKind RdfLiteralKind(std::string_view Tag, bool TagIsLanguage) {
    if (Tag.empty())
        return TRdfObjectKind::Literal;
    return TagIsLanguage ? TRdfObjectKind::LanguageLiteral : TRdfObjectKind::TypedLiteral;
}

// Returns a stream that the caller must close. For a decoded file the stream reads directly from
// Decoded, so that string must stay alive and unchanged until then.
std::FILE* TRdfLoader::OpenUtf8File(std::string& Decoded) const {
    // Swapping with an empty string gives the old memory back, which clear() need not do.
    std::string().swap(Decoded);
    std::FILE* File = std::fopen(FFileName.c_str(), "rb");
    if (!File)
        throw EKestrova("Can not open file " + FFileName + ": " + std::strerror(errno));
    unsigned char Head[4] = {};
    const size_t HeadBytes = std::fread(Head, 1, sizeof Head, File);
    // A UTF-8 mark is read past by the parsers themselves.
    const std::string Mark = Head[0] == 0xEF ? std::string() : ByteOrderMarkEncoding(FFileName);
    // Without a mark of another encoding the file is read directly, from its first byte, and
    // Decoded stays empty.
    if (Mark.empty()) {
        std::rewind(File);
        return File;
    }
    // The syntax is read as UTF-8: a file in UTF-16 or UTF-32 is decoded first, as the loaders
    // of RDF/XML and JSON-LD decode theirs.
    const bool Wide = HeadBytes == 4 && ((Head[2] == 0 && Head[3] == 0 && Head[0] == 0xFF) ||
                                         (Head[0] == 0 && Head[1] == 0));
    // The mark takes 4 bytes in UTF-32 and 2 in UTF-16. It is skipped here so that it does not
    // become a character of the text.
    const size_t MarkBytes = Wide ? 4 : 2;
    std::string Bytes;
    std::fseek(File, static_cast<long>(MarkBytes), SEEK_SET);
    char Block[65536];
    for (size_t Got; (Got = std::fread(Block, 1, sizeof Block, File)) > 0;)
        Bytes.append(Block, Got);
    const bool Failed = std::ferror(File) != 0;
    std::fclose(File);
    if (Failed)
        throw EKestrova("Can not read file " + FFileName + ": " + std::strerror(errno));
    TTextDecoder Decoder(Mark);
    std::vector<TDecodeFault> Faults;
    Decoder.SetFaultList(&Faults);
    Decoder.Decode(Bytes, true, Decoded);
    // The raw bytes are released before the parser starts, so a large file is not held in two
    // forms while it is read.
    std::string().swap(Bytes);
    // One undecodable place refuses the whole file. The decoder did not see the mark, so its
    // length is added to the offset: a fault at 10 in a UTF-16 file is reported at 12.
    if (!Faults.empty())
        throw EKestrova(
            "The file " + FFileName + " holds " +
            (Faults.front().IsZeroByte ? std::string("a zero character")
                                       : "bytes not valid in " + Mark) +
            " at byte offset " +
            std::to_string(Faults.front().ByteOffset + static_cast<int64_t>(MarkBytes)) +
            "; it is not read");
    // A memory stream of size zero may be refused by fmemopen, so a file with nothing after its
    // mark is read from the null device instead.
    File = Decoded.empty() ? std::fopen("/dev/null", "rb")
                           : fmemopen(Decoded.data(), Decoded.size(), "rb");
    if (!File)
        throw EKestrova("Can not open file " + FFileName + ": " + std::strerror(errno));
    return File;
}

// With the prefix "foaf" the term "foaf:name" becomes the prefix's IRI followed by "name". The
// first match in the list wins, an empty prefix matches ":name", and a term without a known prefix
// comes back unchanged.
std::string TRdfLoader::ExpandPrefixedName(const std::string& Term) const {
    // Only a prefix at the start counts: "foaf:name" must not match a prefix "f".
    for (const auto& [Name, Iri] : *FPrefixes)
        if (Term.size() > Name.size() && Term.compare(0, Name.size(), Name) == 0 &&
            Term[Name.size()] == ':')
            return Iri + Term.substr(Name.size() + 1);
    return Term;
}

// Keeps each class once, in the order of first appearance. The search is linear, so its cost grows
// with the number of classes.
void TRdfLoader::AddClass(const std::string& ClassIri) {
    if (std::find(FClasses->begin(), FClasses->end(), ClassIri) == FClasses->end())
        FClasses->push_back(ClassIri);
}

// Removes blanks and control characters at both ends. The unsigned comparison keeps bytes of
// non-ASCII characters. The result is a view into the same text and lives only as long as that
// text.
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
    // Takes the first ">", so "<a> <b>" gives "a". One is always found, because the text is known
    // to end with it. "<>" gives an empty view.
    const size_t Close = Text.find('>', 1);
    return Text.substr(1, Close - 1);
}

// The same note is kept once, however often it is reported.
void TRdfLoader::AddFileNote(std::string Text) {
    if (std::find(FFileNotes.begin(), FFileNotes.end(), Text) == FFileNotes.end())
        FFileNotes.push_back(std::move(Text));
}

std::string ResolveRdfIri(const std::string& Reference, const std::string& Base) {
    // Without a base, or when the reference has a scheme of its own, there is nothing to resolve.
    // Blank nodes must be caught here, because "_:b1" has no valid scheme and would be joined to
    // the base as a relative path.
    if (Base.empty() ||
        serd_uri_string_has_scheme(reinterpret_cast<const uint8_t*>(Reference.c_str())) ||
        Reference.starts_with("_:"))
        return Reference;
    // The parsed parts point into the text of Base, which must not change until the node below is
    // made.
    SerdURI BaseUri{};
    if (serd_uri_parse(reinterpret_cast<const uint8_t*>(Base.c_str()), &BaseUri) != SERD_SUCCESS)
        return Reference;
    // The reference "b" against a base whose path is "/dir/a" gives the path "/dir/b".
    SerdNode Node = serd_node_new_uri_from_string(
        reinterpret_cast<const uint8_t*>(Reference.c_str()), &BaseUri, nullptr);
    std::string Result =
        Node.buf ? std::string(reinterpret_cast<const char*>(Node.buf)) : Reference;
    // The node owns its buffer, so the text is copied into Result before this call frees it.
    serd_node_free(&Node);
    return Result;
}
