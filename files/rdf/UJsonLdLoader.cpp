// The JSON-LD loader: the statements of the cached JSON tree of the file, read with the file's
// contexts.
#include "files/rdf/UJsonLdLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/json/JsonTools.h"
#include "files/json/UJsonObjectReader.h"
#include "platform/base/StopRequest.h"
#include "platform/db/VirtualTable.h"

#include <serd/serd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

// Root that the loader appends a local name to when it makes up an IRI of its own: "type" for a
// node's types, "first", "rest" and "nil" for lists, "JSON" for the datatype of JSON literals.
const std::string JsonLdRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Datatype root for numbers and booleans that bring no type of their own; ValueOf appends
// "integer", "double" or "boolean".
const std::string XsdNs = "http://www.w3.org/2001/XMLSchema#";

/// A member name is refused as it is read past this many times the bytes a column name may have,
/// as written (an escape is longer than the character it stands for); one a little past the bound
/// is refused once the tree is read.
constexpr size_t JsonLdNameBytesPerPredicateByte = 6;

/// A member name past Longest bytes as written: its first bytes and its line; found before the
/// tree is built, which would hold the name (then the statement its IRI) whole. A long string
/// that is a value costs its scan only. A file in UTF-16 or UTF-32 is not looked at.
struct TJsonLdLongName {
    // At most the first 80 bytes of the name, as written and with escapes left undecoded, so a
    // huge name does not end up whole in the message.
    std::string Start;
    // Zero means that nothing was found, since lines are counted from 1; Load tests just this
    // field.
    int64_t Line = 0;
};

TJsonLdLongName FindLongJsonLdName(const std::string& FileName, size_t Longest) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> File(std::fopen(FileName.c_str(), "rb"),
                                                         &std::fclose);
    if (!File)
        return {}; // the reader below says why
    // The state below is declared outside the read loop because a string, an escape pair or the
    // blanks before a colon may begin in one block of 64 KiB and end in the next.
    std::string Block(size_t{1} << 16, '\0');
    bool InString = false;
    bool Escaped = false;
    bool First = true;
    // A string past Longest just ended: a ":" after blanks makes it a name.
    bool LongEnded = false;
    size_t StringBytes = 0;
    int64_t Line = 1;
    // The line of the opening quote, which is the one reported; Line itself may have moved on by
    // the time the colon is met.
    int64_t StringLine = 1;
    std::string Start;
    size_t Got = 0;
    while ((Got = std::fread(Block.data(), 1, Block.size(), File.get())) > 0) {
        ThrowIfStopRequested("Reading the RDF file");
        // Looks at the first block only. A first byte of 0xFE or 0xFF is the mark of a wide
        // encoding, and a zero among the first two bytes is an ASCII character in one: "{" in
        // little-endian UTF-16 is 7B 00. A UTF-8 mark begins with 0xEF and passes on to the scan.
        if (std::exchange(First, false) &&
            (Block[0] == '\0' || static_cast<unsigned char>(Block[0]) >= 0xFE ||
             (Got > 1 && Block[1] == '\0')))
            return {};
        for (size_t At = 0; At < Got; ++At) {
            const char Byte = Block[At];
            if (Byte == '\n')
                ++Line;
            if (InString) {
                // The byte after a backslash is taken without being looked at. So \" does not end
                // the string, while in \\" the second backslash is used up by the first and the
                // quote does end it.
                if (Escaped) {
                    Escaped = false;
                } else if (Byte == '\\') {
                    Escaped = true;
                } else if (Byte == '"') {
                    InString = false;
                    // The bound itself is still allowed: with Longest at 600, a string of 600
                    // bytes passes and one of 601 is marked. The closing quote is not counted.
                    LongEnded = StringBytes > Longest;
                    continue;
                }
                if (Start.size() < 80)
                    Start.push_back(Byte);
                ++StringBytes;
                continue;
            }
            // The first byte after a long string that is not blank decides: a colon makes the
            // string a member name, anything else makes it a value and the mark is dropped. The
            // byte then goes on to the quote test below, as it may open the next string.
            if (LongEnded && Byte != ' ' && Byte != '\t' && Byte != '\r' && Byte != '\n') {
                if (Byte == ':')
                    return {Start, StringLine};
                LongEnded = false;
            }
            if (Byte == '"') {
                InString = true;
                StringBytes = 0;
                StringLine = Line;
                Start.clear();
            }
        }
    }
    return {};
}

/// Text of a scalar node as the statement stores it: a string decoded, anything else as written.
std::string JsonLdNodeText(const TJsonNode& Node) {
    // The tree keeps a string as written, quotes and escapes included, so its Value has to be
    // decoded before it is compared, expanded or stored.
    if (Node.Kind == TJsonNodeKind::nkString)
        return DecodeJsonString(Node.Value);
    // A container has no scalar text, so its compact JSON stands in for it.
    if (Node.IsContainer())
        return JsonCompactText(Node, false);
    return Node.Value;
}

// Tests for the syntax of a leading scheme and nothing more: "urn:x" passes, while "a/b" and
// "1a:b" do not, because a scheme begins with a letter.
bool IsAbsoluteIri(const std::string& Text) {
    return serd_uri_string_has_scheme(reinterpret_cast<const uint8_t*>(Text.c_str()));
}

// Looks the name up literally and gives null for a node that is no object. There is no context
// here, so an alias of a keyword is not recognised; where aliases count, the callers go through
// Keyword instead.
const TJsonNode* Member(const TJsonNode& Node, const char* Name) {
    return Node.Kind == TJsonNodeKind::nkObject ? Node.Child(Name) : nullptr;
}

/// The first member the object gives more than once: the tree holds only its last value.
const TJsonNode* RepeatedMember(const TJsonNode& Node) {
    // Looks at the object's own members and not at those of objects within it.
    if (Node.Kind != TJsonNodeKind::nkObject)
        return nullptr;
    for (const TJsonNode* Child : Node.Children())
        if (Child->WrittenAgain)
            return Child;
    return nullptr;
}

/// Why an object with a member given more than once is not read.
std::string GivenTwiceFault(const TJsonNode& Repeated, const std::string& Object) {
    // Object is a phrase such as "the node _:b0" and is put into the sentence twice, so it has to
    // read well in both places.
    return "the member \"" + Repeated.Name + "\" of " + Object +
           " is given more than once; only its last value could be read, so the statements "
           "of " +
           Object + " were skipped";
}

/// The canonical text of a JSON literal, as the JSON-LD processor writes one: no blanks, the
/// members of an object in the order of their names, strings with the fewest escapes. (The tree
/// is at most JsonMaxDepth deep.)
void AppendCanonicalJson(std::string& Out, const TJsonNode& Node) {
    // Works depth first and appends to one shared string. For example {"b": [true, null], "a":
    // "x"} becomes {"a":"x","b":[true,null]}: array elements keep their order, since it carries
    // meaning, and object members are sorted.
    switch (Node.Kind) {
    case TJsonNodeKind::nkString:
        AppendEncodedJsonString(Out, DecodeJsonString(Node.Value), true);
        return;
    case TJsonNodeKind::nkArray: {
        Out += '[';
        bool First = true;
        for (const TJsonNode* Child : Node.Children()) {
            if (!std::exchange(First, false))
                Out += ',';
            AppendCanonicalJson(Out, *Child);
        }
        Out += ']';
        return;
    }
    case TJsonNodeKind::nkObject: {
        // The sort works on a list of pointers of its own, so the members of the tree, which comes
        // from a shared cache, stay in file order.
        std::vector<const TJsonNode*> Members(Node.Children().begin(), Node.Children().end());
        std::stable_sort(Members.begin(), Members.end(),
                         [](const TJsonNode* A, const TJsonNode* B) { return A->Name < B->Name; });
        Out += '{';
        bool First = true;
        for (const TJsonNode* Child : Members) {
            if (!std::exchange(First, false))
                Out += ',';
            // A member's Name is held decoded, unlike the Value of a string node, so it is encoded
            // here without being decoded first.
            AppendEncodedJsonString(Out, Child->Name, true);
            Out += ':';
            AppendCanonicalJson(Out, *Child);
        }
        Out += '}';
        return;
    }
    default:
        Out += Node.Value;
        return;
    }
}

std::string CanonicalJson(const TJsonNode& Node) {
    std::string Out;
    AppendCanonicalJson(Out, Node);
    return Out;
}

} // namespace

// Shortens a type to its last part. A "#" takes precedence over a "/", then anything up to the
// last ":" or backslash goes, then the last dot and what follows it. "ns#Person" gives "Person";
// "urn:x:Thing.v2" gives "Thing.v2" and then "Thing". A type that ends in "#" or "/" gives an
// empty text, which callers must expect.
std::string TypeLocalName(const std::string& Type) {
    std::string Name = Type;
    if (const size_t Hash = Name.rfind('#'); Hash != std::string::npos)
        Name.erase(0, Hash + 1);
    else if (const size_t Slash = Name.rfind('/'); Slash != std::string::npos)
        Name.erase(0, Slash + 1);
    if (const size_t Cut = Name.find_last_of(":\\"); Cut != std::string::npos)
        Name.erase(0, Cut + 1);
    if (const size_t Dot = Name.rfind('.'); Dot != std::string::npos)
        Name.erase(Dot);
    return Name;
}

TJsonLdLoader::TJsonLdLoader(std::string Encoding) : FEncoding(std::move(Encoding)) {}

TJsonLdLoader::~TJsonLdLoader() = default;

// Starts a fresh load. The name scan has to come before GetObjectReader, because its purpose is to
// meet an oversized name before a tree holds it.
void TJsonLdLoader::Load() {
    FEstimate = 0;
    FBlankCounter = 0;
    FFaults.clear();
    // A bound of zero switches the scan off. With a bound of 100 bytes for a predicate, names of
    // more than 600 bytes as written are reported.
    if (LongestPredicate() > 0) {
        const size_t Longest = LongestPredicate() * JsonLdNameBytesPerPredicateByte;
        const TJsonLdLongName Name = FindLongJsonLdName(FFileName, Longest);
        if (Name.Line > 0)
            RefusePredicate(Name.Start, "a member name of more than " + std::to_string(Longest) +
                                            " bytes as written, at line " +
                                            std::to_string(Name.Line));
    }
    // The reader belongs to the cache; only its address is kept here, and others may have moved
    // its position. That is why ParseAll rewinds it before use in a file of several objects.
    FObjectReader = &TJsonNodeCache::GetObjectReader(FFileName, FEncoding);
    ParseAll();
}

// Despite its name this does not continue where the last load ended: it empties the table and
// reads the statements again from the start of the file. As the blank counter goes back to zero
// too, an unchanged file gets the same made-up labels again.
void TJsonLdLoader::LoadNext() {
    FTable->Empty();
    FBlankCounter = 0;
    FEstimate = 0;
    FFaults.clear();
    // Covers a call made before Load, which is otherwise the one to fetch the reader.
    if (!FObjectReader)
        FObjectReader = &TJsonNodeCache::GetObjectReader(FFileName, FEncoding);
    ParseAll();
}

void TJsonLdLoader::Reset() {
    LoadNext();
}

// Runs two passes over the documents: the first gathers the blank labels the file uses, the second
// makes the statements. NewBlank depends on the first being finished.
void TJsonLdLoader::ParseAll() {
    // Relative IRIs are resolved against the file's own absolute path unless a context sets
    // another base. Without an existing file the base stays empty.
    FDocumentBase.clear();
    if (!FFileName.empty() && std::filesystem::exists(FFileName))
        FDocumentBase = "file://" + std::filesystem::absolute(FFileName).string();
    // Labels from an earlier load would make NewBlank pass over numbers that are free in this
    // file.
    FFileBlanks.clear();
    if (!FObjectReader->IsMultiObject()) {
        CollectFileBlanks(FObjectReader->Root());
        ParseDocument(FObjectReader->Root());
        return;
    }
    // The labels of every document first: the labels made up in one must not be another's.
    FObjectReader->Reset();
    while (FObjectReader->HasNext()) {
        FObjectReader->Next();
        CollectFileBlanks(FObjectReader->Root());
    }
    // A file of one object per line: every object is a document, not only the one the shared
    // reader happens to stand on.
    FObjectReader->Reset();
    while (FObjectReader->HasNext()) {
        FObjectReader->Next();
        ParseDocument(FObjectReader->Root());
    }
    // Leaves the shared reader at the beginning, not on the last object, for whoever uses it next.
    FObjectReader->Reset();
}

// Each document starts from a new context that holds only the base, so terms defined in one line
// of a multi-object file do not reach the next. The empty graph name stands for the default graph.
void TJsonLdLoader::ParseDocument(const TJsonNode& Root) {
    ThrowIfStopRequested("Reading the statements of the RDF file");
    auto Context = std::make_shared<TContext>();
    Context->Base = FDocumentBase;
    ParseGraph(Root, Context, {});
}

std::string TJsonLdLoader::NewBlank() {
    // Writers of JSON-LD label nodes "_:b0", "_:b1", ... themselves: a label the file holds is
    // passed over, so a node it leaves unnamed is never taken for one it names.
    for (;;) {
        // The counter moves on for a label that is passed over as well, so no number is tried
        // twice within a load. If the file holds _:b0 and _:b2, the labels made are _:b1, _:b3,
        // _:b4 and so on. The counter is not set back between documents, which keeps labels
        // distinct across the file.
        std::string Label = "_:b" + std::to_string(FBlankCounter++);
        if (!FFileBlanks.contains(Label))
            return Label;
    }
}

void TJsonLdLoader::CollectFileBlanks(const TJsonNode& Root) {
    // Every text of the document that reads as a label, wherever it stands: an @id, an alias's
    // value, a term's definition. A stack, not recursion: the tree may be deep.
    std::vector<const TJsonNode*> Pending{&Root};
    while (!Pending.empty()) {
        // Nodes are taken from the end of the list, so siblings are visited in reverse; that does
        // no harm, as the labels go into a set.
        const TJsonNode* Node = Pending.back();
        Pending.pop_back();
        if (Node->Name.starts_with("_:"))
            FFileBlanks.insert(Node->Name);
        // The opening quote is part of the test because the tree keeps strings with their quotes;
        // JsonLdNodeText then gives the bare label that NewBlank compares with.
        if (Node->Kind == TJsonNodeKind::nkString && Node->Value.starts_with("\"_:"))
            FFileBlanks.insert(JsonLdNodeText(*Node));
        if (Node->IsContainer())
            for (const TJsonNode* Child : Node->Children())
                Pending.push_back(Child);
    }
}

// Reports a member that is left out and nothing more: the caller has to return or continue itself.
// Keyword may be a whole phrase, such as "the container @id", since it is placed after "uses". The
// quoted value is cut to 80 bytes to keep the message short.
void TJsonLdLoader::RefuseMember(const std::string& Subject, const std::string& Name,
                                 const std::string& Keyword, const TJsonNode& Value) {
    AddFault("the member \"" + Name + "\" of the node " + Subject + " uses " + Keyword +
             ", which is not read; its value " + JsonCompactText(Value, false).substr(0, 80) +
             " was skipped");
}

// Reads the object under @reverse, where each member name is a predicate and each value is the
// subject. For node A, {"knows": B} gives the statement B knows A.
void TJsonLdLoader::ParseReverse(const std::string& Subject, const TJsonNode& Members,
                                 const std::shared_ptr<const TContext>& Context,
                                 const std::string& Graph) {
    if (Members.Kind != TJsonNodeKind::nkObject) {
        RefuseMember(Subject, "@reverse", "@reverse with a value that is no object", Members);
        return;
    }
    for (const TJsonNode* Member : Members.Children()) {
        const auto Found = Context->Terms.find(Member->Name);
        // Points into the context's map and is valid as long as the context is held. For a term
        // that is itself reversed, null is passed to ParseValue in its place: with the term,
        // ParseValue would see Reverse and turn the statement round again. The predicate is not
        // lost, as ParseValue expands the name through the same context.
        const TTerm* Term = Found == Context->Terms.end() ? nullptr : &Found->second;
        const std::string Predicate =
            Term && !Term->Iri.empty() ? Term->Iri : ExpandIri(Member->Name, *Context, true);
        // A reverse term under @reverse points forward again.
        if (Term && Term->Reverse)
            ParseValue(Subject, Member->Name, nullptr, *Member, Context, Graph);
        else
            ParseReverseValue(Subject, Member->Name, Predicate, Term, *Member, Context, Graph);
    }
}

// Writes one statement for each node in Value, with that node as the subject and Subject as the
// object. Both @reverse members and terms defined with @reverse end here.
void TJsonLdLoader::ParseReverseValue(const std::string& Subject, const std::string& Name,
                                      const std::string& Predicate, const TTerm* Term,
                                      const TJsonNode& Value,
                                      const std::shared_ptr<const TContext>& Context,
                                      const std::string& Graph) {
    // Elements are handled one by one and independently: one that is refused does not stop the
    // others.
    if (Value.Kind == TJsonNodeKind::nkArray) {
        for (const TJsonNode* Element : Value.Children())
            ParseReverseValue(Subject, Name, Predicate, Term, *Element, Context, Graph);
        return;
    }
    if (Value.Kind == TJsonNodeKind::nkNull)
        return;
    std::string Other;
    if (Value.Kind == TJsonNodeKind::nkObject && !Member(Value, "@value") &&
        !Member(Value, "@list")) {
        // The nested node's own statements are added first; the call returns its IRI or blank
        // label, which becomes the subject here.
        Other = ParseNodeObject(Value, Context, Graph);
    } else if (Value.Kind == TJsonNodeKind::nkString && Term &&
               (Term->Type == "@id" || Term->Type == "@vocab")) {
        // A string counts as a node only if the term says so. "@vocab" lets it name a term of the
        // context, while "@id" resolves it against the base.
        Other = ExpandIri(JsonLdNodeText(Value), *Context, Term->Type == "@vocab");
    } else {
        // A literal cannot be the subject of a statement.
        RefuseMember(Subject, Name, "@reverse with a value that is no node", Value);
        return;
    }
    // Subject stands in the object's place, so its kind, IRI or blank node, has to be worked out
    // anew.
    Add(Other, Predicate, Subject, RdfNodeKind(Subject), {}, Graph);
}

// The loader's one way into the table, which is why the stop check and the count sit here.
void TJsonLdLoader::Add(const std::string& Subject, const std::string& Name,
                        const std::string& Object, TRdfObjectKind Kind, const std::string& Tag,
                        const std::string& Graph) {
    ThrowIfStopRequested("Reading the statements of the RDF file");
    // A predicate that is still a keyword is stored without its sign, "@note" as "note". AddTriple
    // takes the graph before the tag, the other way round from this method; both are strings, so
    // the compiler would not notice a swap.
    AddTriple(Subject, Name.starts_with("@") ? Name.substr(1) : Name, Object, Kind, Graph, Tag);
    ++FEstimate;
}

// Gives the keyword a member name stands for, or an empty text for an ordinary property. A name
// that begins with "@" comes back as it is, known or not, and it is for the caller to pass over
// those it does not handle.
std::string TJsonLdLoader::Keyword(const std::string& Name, const TContext& Context) const {
    if (Name.starts_with("@"))
        return Name;
    // A definition in the context comes before the plain names below. With "kind" defined as
    // "@type" the result is "@type"; with "id" defined as "urn:x:id" the result is empty and "id"
    // is an ordinary property.
    if (const auto Found = Context.Terms.find(Name); Found != Context.Terms.end())
        return Found->second.Iri.starts_with("@") ? Found->second.Iri : std::string();
    // Plain JSON names these without a context.
    if (Name == "id")
        return "@id";
    if (Name == "type")
        return "@type";
    if (Name == "value")
        return "@value";
    return {};
}

// Turns a name or value into a full IRI. Vocab is true for predicates, types and datatypes, which
// may be terms or take the vocabulary; it is false for node identifiers, which resolve against the
// base. The first rule that fits wins, so the order of the tests matters.
std::string TJsonLdLoader::ExpandIri(const std::string& Value, const TContext& Context,
                                     bool Vocab) const {
    if (Value.starts_with("@"))
        return Value;
    if (Vocab)
        if (const auto Found = Context.Terms.find(Value); Found != Context.Terms.end())
            return Found->second.Iri;
    // With "ex" defined as "urn:ex:", the value "ex:Person" becomes "urn:ex:Person". The split is
    // at the first colon, so later ones stay in the suffix.
    if (const size_t Colon = Value.find(':'); Colon != std::string::npos) {
        const std::string Prefix = Value.substr(0, Colon);
        const std::string_view Suffix = std::string_view(Value).substr(Colon + 1);
        // Blank labels are kept, and so is anything with "//" after the colon: otherwise a term
        // that happens to share its name with a scheme would rewrite a complete IRI.
        if (Prefix == "_" || Suffix.starts_with("//"))
            return Value;
        if (const auto Found = Context.Terms.find(Prefix); Found != Context.Terms.end())
            return Found->second.Iri + std::string(Suffix);
        // Comes after the prefix lookup, because "ex:Person" also looks like an IRI with the
        // scheme "ex".
        if (IsAbsoluteIri(Value))
            return Value;
    }
    // The vocabulary is joined by plain concatenation, with no resolving of paths: "urn:v:" and
    // "name" give "urn:v:name".
    if (Vocab && !Context.Vocab.empty())
        return Context.Vocab + Value;
    // Without a vocabulary a term stays the bare name it is; only identifiers are resolved against
    // the base.
    return Vocab ? Value : ResolveRdfIri(Value, Context.Base);
}

// Builds the context that holds after reading a @context value. Active is left untouched and a new
// object is returned, so nodes outside the one being read go on with their own context. FPrefixes,
// in contrast, is shared by the whole load and is updated here.
std::shared_ptr<const TJsonLdLoader::TContext>
TJsonLdLoader::ReadContext(const std::shared_ptr<const TContext>& Active,
                           const TJsonNode& Context) {
    if (Context.Kind == TJsonNodeKind::nkArray) {
        // The elements apply from left to right, each on top of the one before, so a later
        // definition of a term replaces an earlier one. An empty array gives back Active itself.
        std::shared_ptr<const TContext> Result = Active;
        for (const TJsonNode* Element : Context.Children())
            Result = ReadContext(Result, *Element);
        return Result;
    }
    auto Result = std::make_shared<TContext>(*Active);
    if (Context.Kind == TJsonNodeKind::nkNull) {
        *Result = TContext{};
        Result->Base = FDocumentBase;
        return Result;
    }
    if (Context.Kind == TJsonNodeKind::nkString) {
        // Nothing is fetched from the web: the statements are read with their terms as names.
        AddFileNote("the context \"" + JsonLdNodeText(Context) +
                    "\" is not in the file and is not fetched; its terms stay names");
        return Result;
    }
    // A number or boolean defines nothing, and the copy of the active context is returned as it
    // is.
    if (Context.Kind != TJsonNodeKind::nkObject)
        return Result;
    // Null removes the base, and a relative one is resolved against the base in force so far. It
    // is read ahead of the vocabulary and the terms, which are expanded with Result.
    if (const TJsonNode* Base = Context.Child("@base"))
        Result->Base = Base->Kind == TJsonNodeKind::nkNull
                           ? std::string()
                           : ResolveRdfIri(JsonLdNodeText(*Base), Result->Base);
    // The new value is expanded with the vocabulary still in force: after "urn:a:", the value "b"
    // gives "urn:a:b". Null clears it.
    if (const TJsonNode* Vocab = Context.Child("@vocab"))
        Result->Vocab = Vocab->Kind == TJsonNodeKind::nkNull
                            ? std::string()
                            : ExpandIri(JsonLdNodeText(*Vocab), *Result, true);
    // The default language for plain strings; ValueOf uses it when the term has neither a type nor
    // a language of its own. Null clears an inherited one.
    if (const TJsonNode* Language = Context.Child("@language"))
        Result->Language =
            Language->Kind == TJsonNodeKind::nkNull ? std::string() : JsonLdNodeText(*Language);
    // Terms may use prefixes defined later in the same context: definitions are expanded until
    // nothing changes (a few rounds; a cycle stays as it is).
    std::vector<std::pair<std::string, const TJsonNode*>> Pending;
    for (const TJsonNode* Definition : Context.Children())
        if (!Definition->Name.starts_with("@"))
            Pending.emplace_back(Definition->Name, Definition);
    // Each round expands the definitions from their written form with what the last round left in
    // Result. For {"a": "b:x", "b": "c:", "c": "urn:c:"}, "a" is "b:x" after the first round,
    // "c:x" after the second and "urn:c:x" after the third.
    for (int Round = 0; Round < 4; ++Round) {
        for (const auto& [Name, Definition] : Pending) {
            TTerm Term;
            std::string Id;
            // A null definition removes a term inherited from an outer context.
            if (Definition->Kind == TJsonNodeKind::nkNull) {
                Result->Terms.erase(Name);
                continue;
            }
            if (Definition->Kind == TJsonNodeKind::nkObject) {
                if (const TJsonNode* IdNode = Definition->Child("@id"))
                    Id = JsonLdNodeText(*IdNode);
                // Takes the place of an @id read just before, and Reverse makes ParseValue swap
                // subject and object for this term.
                if (const TJsonNode* ReverseNode = Definition->Child("@reverse")) {
                    Id = JsonLdNodeText(*ReverseNode);
                    Term.Reverse = true;
                }
                // Keywords such as "@id", "@vocab" and "@json" are kept, since ParseValue and
                // ValueOf compare with them; any other type is a datatype and is expanded. If its
                // prefix is defined further down, a later round completes it.
                if (const TJsonNode* Type = Definition->Child("@type")) {
                    Term.Type = JsonLdNodeText(*Type);
                    if (!Term.Type.starts_with("@"))
                        Term.Type = ExpandIri(Term.Type, *Result, true);
                }
                if (const TJsonNode* Language = Definition->Child("@language")) {
                    // Marks that the term speaks about language at all. With null, the flag is set
                    // and Language is empty, so the term's texts have no language even where the
                    // context sets a default.
                    Term.HasLanguage = true;
                    Term.Language = Language->Kind == TJsonNodeKind::nkNull
                                        ? std::string()
                                        : JsonLdNodeText(*Language);
                }
                if (const TJsonNode* Index = Definition->Child("@index");
                    Index && Index->Kind == TJsonNodeKind::nkString)
                    Term.IndexProperty = JsonLdNodeText(*Index);
                // Only the node is remembered; ParseValue reads it once a value of the term turns
                // up. The pointer leads into the JSON tree, so a context must not be used after
                // the tree is gone.
                if (const TJsonNode* Scoped = Definition->Child("@context"))
                    Term.Scoped = Scoped;
                if (const TJsonNode* Container = Definition->Child("@container")) {
                    // One container word is kept, and "@set" gives way to any other: both ["@set",
                    // "@index"] and ["@index", "@set"] end as "@index".
                    if (Container->Kind == TJsonNodeKind::nkArray) {
                        for (const TJsonNode* Word : Container->Children())
                            if (Term.Container.empty() || Term.Container == "@set")
                                Term.Container = JsonLdNodeText(*Word);
                    } else {
                        Term.Container = JsonLdNodeText(*Container);
                    }
                }
            } else {
                Id = JsonLdNodeText(*Definition);
            }
            if (Id.empty()) {
                // A term without @id: its own name, expanded by the vocabulary or as an IRI.
                TContext Without = *Result;
                // The term is taken out of a copy before its name is expanded. Otherwise ExpandIri
                // would find the term itself, from an outer context or the last round, and return
                // that old IRI.
                Without.Terms.erase(Name);
                Id = ExpandIri(Name, Without, true);
            } else if (Id != Name) {
                // The same precaution for an @id that uses the term's own name as a prefix. An @id
                // equal to the name skips this branch and is kept as written.
                TContext Without = *Result;
                Without.Terms.erase(Name);
                Id = ExpandIri(Id, Without, true);
            }
            Term.Iri = Id;
            Result->Terms[Name] = Term;
        }
    }
    // Makes the terms known as prefixes, inherited ones included and keyword aliases left out. An
    // entry of the same name is overwritten, not added again, so the definition read last holds.
    for (const auto& [Name, Term] : Result->Terms) {
        if (Term.Iri.starts_with("@"))
            continue;
        bool Replaced = false;
        for (auto& Prefix : *FPrefixes) {
            if (Prefix.first == Name) {
                Prefix.second = Term.Iri;
                Replaced = true;
            }
        }
        if (!Replaced)
            FPrefixes->emplace_back(Name, Term.Iri);
    }
    return Result;
}

// Reads whatever may stand at the top of a document or under @graph or @included: an array is
// taken element by element, an object as a graph holder or a node, and bare scalars are passed
// over.
void TJsonLdLoader::ParseGraph(const TJsonNode& Node,
                               const std::shared_ptr<const TContext>& Context,
                               const std::string& Graph) {
    if (Node.Kind == TJsonNodeKind::nkArray) {
        for (const TJsonNode* Element : Node.Children())
            ParseGraph(*Element, Context, Graph);
        return;
    }
    if (Node.Kind != TJsonNodeKind::nkObject)
        return;
    // An object of only a context and a graph is no node of its own.
    std::shared_ptr<const TContext> Active = Context;
    if (const TJsonNode* Inner = Member(Node, "@context"))
        Active = ReadContext(Context, *Inner);
    const TJsonNode* GraphNode = nullptr;
    bool Other = false;
    // The names are looked up in the object's own context, so an alias of @graph defined there is
    // recognised. An @id counts as another member: such an object is a node that names its graph,
    // and ParseNodeObject deals with it.
    for (const TJsonNode* Child : Node.Children()) {
        const std::string Word = Keyword(Child->Name, *Active);
        if (Word == "@graph")
            GraphNode = Child;
        else if (Word != "@context")
            Other = true;
    }
    if (GraphNode && !Other) {
        if (const TJsonNode* Repeated = RepeatedMember(Node)) {
            AddFault(GivenTwiceFault(*Repeated, "an object holding a graph"));
            return;
        }
        ParseGraph(*GraphNode, Active, Graph);
        return;
    }
    // Passes the outer Context and not Active, because ParseNodeObject reads the node's @context
    // itself and would apply it a second time.
    ParseNodeObject(Node, Context, Graph);
}

// Adds the statements of one node, and of the nodes within it, and returns the node's IRI or blank
// label for the caller to link to. Context is taken by value because the node's own @context
// replaces it for the rest of the call.
std::string TJsonLdLoader::ParseNodeObject(const TJsonNode& Node,
                                           std::shared_ptr<const TContext> Context,
                                           const std::string& Graph) {
    if (const TJsonNode* Inner = Member(Node, "@context"))
        Context = ReadContext(Context, *Inner);
    std::string Subject;
    // The identifier is found in a pass of its own: members may come in any order, and each
    // statement and fault message below needs the subject.
    for (const TJsonNode* Child : Node.Children())
        if (Keyword(Child->Name, *Context) == "@id" && Child->Kind == TJsonNodeKind::nkString)
            Subject = ExpandIri(JsonLdNodeText(*Child), *Context, false);
    if (Subject.empty())
        Subject = NewBlank();
    // Each reader keeps another of the values (the first, the last or none): refused whole, as
    // a JSON record whose member is given twice.
    if (const TJsonNode* Repeated = RepeatedMember(Node)) {
        AddFault(GivenTwiceFault(*Repeated, "the node " + Subject));
        // The subject is returned even when the node is refused, so a statement that points to the
        // node can still be made.
        return Subject;
    }
    // A type whose term brings a context of its own would change how the node's members read,
    // but not those of the nodes within: not read, and said.
    for (const TJsonNode* Child : Node.Children()) {
        if (Keyword(Child->Name, *Context) != "@type")
            continue;
        // A single type is treated as a list of one. The check runs before the first statement is
        // added, so a refused node is not left half read.
        std::vector<const TJsonNode*> Types{Child};
        if (Child->Kind == TJsonNodeKind::nkArray)
            Types.assign(Child->Children().begin(), Child->Children().end());
        for (const TJsonNode* Type : Types) {
            if (Type->Kind != TJsonNodeKind::nkString)
                continue;
            const auto Found = Context->Terms.find(JsonLdNodeText(*Type));
            if (Found != Context->Terms.end() && Found->second.Scoped) {
                AddFault("the node " + Subject + " has the type \"" + Found->first +
                         "\", whose term holds a context of its own (@context), which is not "
                         "read for a type; the node's statements were skipped");
                return Subject;
            }
        }
    }
    for (const TJsonNode* Child : Node.Children()) {
        ThrowIfStopRequested("Reading the statements of the RDF file");
        const std::string Word = Keyword(Child->Name, *Context);
        // The context and the identifier are already used above, and an index carries no
        // statement.
        if (Word == "@context" || Word == "@id" || Word == "@index")
            continue;
        if (Word == "@reverse") {
            ParseReverse(Subject, *Child, Context, Graph);
            continue;
        }
        if (Word == "@included") {
            // Nodes of the same graph, written inside this one.
            ParseGraph(*Child, Context, Graph);
            continue;
        }
        if (Word == "@type") {
            const auto AddType = [&](const TJsonNode& Type) {
                if (Type.Kind != TJsonNodeKind::nkString)
                    return;
                // Types are expanded as terms or with the vocabulary, not against the base as
                // identifiers are.
                const std::string Iri = ExpandIri(JsonLdNodeText(Type), *Context, true);
                AddClass(Iri);
                Add(Subject, JsonLdRdfNs + "type", Iri, RdfNodeKind(Iri), {}, Graph);
            };
            if (Child->Kind == TJsonNodeKind::nkArray)
                for (const TJsonNode* Type : Child->Children())
                    AddType(*Type);
            else
                AddType(*Child);
            continue;
        }
        // Only the statements inside take Subject as their graph; the node's other members stay in
        // the graph the node itself is in.
        if (Word == "@graph") {
            // The node names a graph of its own.
            ParseGraph(*Child, Context, Subject);
            continue;
        }
        // Nesting only groups members, so each nested one is read as if it stood directly in the
        // node.
        if (Word == "@nest") {
            if (Child->Kind == TJsonNodeKind::nkObject)
                for (const TJsonNode* Nested : Child->Children()) {
                    const auto Found = Context->Terms.find(Nested->Name);
                    ParseValue(Subject, Nested->Name,
                               Found == Context->Terms.end() ? nullptr : &Found->second, *Nested,
                               Context, Graph);
                }
            continue;
        }
        // Any keyword not handled above ends here without a statement; what remains has an empty
        // Word and is a property.
        if (!Word.empty())
            continue;
        const auto Found = Context->Terms.find(Child->Name);
        ParseValue(Subject, Child->Name, Found == Context->Terms.end() ? nullptr : &Found->second,
                   *Child, Context, Graph);
    }
    return Subject;
}

// Adds the statements for one member, taking the special forms in a fixed order. "@json" comes
// before the array is split, because the array is then one literal; the container forms come
// before the plain object, because their keys would otherwise be read as the members of a node.
// What is left is a single value for ValueOf.
void TJsonLdLoader::ParseValue(const std::string& Subject, const std::string& Name,
                               const TTerm* Term, const TJsonNode& Value,
                               const std::shared_ptr<const TContext>& Context,
                               const std::string& Graph) {
    // A member's name may be megabytes long: every step with it is seen to stop between.
    ThrowIfStopRequested("Reading the statements of the RDF file");
    if (Term && Term->Scoped) {
        // The term's own context holds for its values, and for the nodes within them.
        TTerm Plain = *Term;
        // Cleared in a copy, or the call below would meet the same scoped context again and not
        // end. The copy outlives that call, so passing its address is sound.
        Plain.Scoped = nullptr;
        ParseValue(Subject, Name, &Plain, Value, ReadContext(Context, *Term->Scoped), Graph);
        return;
    }
    const std::string Container = Term ? Term->Container : std::string();
    // The member's whole IRI, as the other syntaxes' loaders store a predicate.
    const std::string Predicate =
        Term && !Term->Iri.empty() ? Term->Iri : ExpandIri(Name, *Context, true);
    if (Term && Term->Type == "@json") {
        // The value is one literal, whatever JSON it is.
        if (Value.Kind != TJsonNodeKind::nkNull)
            Add(Subject, Predicate, CanonicalJson(Value), TRdfObjectKind::TypedLiteral,
                JsonLdRdfNs + "JSON", Graph);
        return;
    }
    // Read with an @index property "code", the entry "k1": {"@id": "urn:a"} gives two statements:
    // Subject with the member's predicate and urn:a, and urn:a with code and "k1".
    if (Container == "@index" && Value.Kind == TJsonNodeKind::nkObject) {
        // The keys only index the values: each value is the member's, as without them.
        TTerm Plain = *Term;
        // Without this, an entry that is an object would be taken for another index map and its
        // members for keys.
        Plain.Container.clear();
        Plain.IndexProperty.clear();
        for (const TJsonNode* Entry : Value.Children()) {
            if (Term->IndexProperty.empty()) {
                ParseValue(Subject, Name, &Plain, *Entry, Context, Graph);
                continue;
            }
            // Keys that are values of a property: each node of the entry has its key as one.
            const std::string Property = ExpandIri(Term->IndexProperty, *Context, true);
            std::vector<const TJsonNode*> Items{Entry};
            if (Entry->Kind == TJsonNodeKind::nkArray)
                Items.assign(Entry->Children().begin(), Entry->Children().end());
            for (const TJsonNode* Item : Items) {
                std::string Object, Tag;
                TRdfObjectKind Kind = TRdfObjectKind::Literal;
                // The key becomes a statement about the entry, and a literal or a list cannot be
                // the subject of one.
                if (Item->Kind != TJsonNodeKind::nkObject || Member(*Item, "@value") ||
                    Member(*Item, "@list")) {
                    RefuseMember(Subject, Name,
                                 "an @index of the property " + Term->IndexProperty +
                                     " with a value that is no node",
                                 *Item);
                    continue;
                }
                // Reads the nested node, which adds its statements, and leaves its identifier in
                // Object; that same text is the subject of the key's statement below.
                if (!ValueOf(&Plain, *Item, Context, Graph, Object, Kind, Tag))
                    continue;
                Add(Subject, Predicate, Object, Kind, Tag, Graph);
                if (Keyword(Entry->Name, *Context) == "@none")
                    continue;
                const auto Found = Context->Terms.find(Term->IndexProperty);
                std::string Key, KeyTag;
                TRdfObjectKind KeyKind = TRdfObjectKind::Literal;
                // The key is wrapped in a string node so that ValueOf applies the property's own
                // type or language, as for a value written out in the file. The text is encoded
                // because a string node holds its JSON form.
                TJsonNode KeyNode;
                KeyNode.Kind = TJsonNodeKind::nkString;
                AppendEncodedJsonString(KeyNode.Value, Entry->Name, true);
                if (ValueOf(Found == Context->Terms.end() ? nullptr : &Found->second, KeyNode,
                            Context, Graph, Key, KeyKind, KeyTag))
                    Add(Object, Property, Key, KeyKind, KeyTag, Graph);
            }
        }
        return;
    }
    // Keys in these maps carry meaning, so reading the values without them would lose data; the
    // member is reported instead. A null goes on and gives no statement.
    if ((Container == "@id" || Container == "@type" || Container == "@graph") &&
        Value.Kind != TJsonNodeKind::nkNull) {
        RefuseMember(Subject, Name, "the container " + Container, Value);
        return;
    }
    // Stands after the index map, whose entries come back here with Reverse still set in the
    // copied term.
    if (Term && Term->Reverse) {
        ParseReverseValue(Subject, Name, Predicate, Term, Value, Context, Graph);
        return;
    }
    // The array becomes one statement that points to the head of a list, so order and duplicates
    // are kept.
    if (Container == "@list" && Value.Kind == TJsonNodeKind::nkArray) {
        const std::string List = ParseList(Term, Value, Context, Graph);
        Add(Subject, Predicate, List, RdfNodeKind(List), {}, Graph);
        return;
    }
    // The keys are language tags: {"en": "Hi", "de": ["Hallo", "Servus"]} gives three literals,
    // one tagged "en" and two tagged "de". Entries that are not strings are left out.
    if (Container == "@language" && Value.Kind == TJsonNodeKind::nkObject) {
        for (const TJsonNode* Entry : Value.Children()) {
            // "@none" (or its alias) holds the texts without a language.
            const std::string Language =
                Keyword(Entry->Name, *Context) == "@none" ? std::string() : Entry->Name;
            const auto AddText = [&](const TJsonNode& Text) {
                if (Text.Kind == TJsonNodeKind::nkString)
                    Add(Subject, Predicate, JsonLdNodeText(Text), RdfLiteralKind(Language, true),
                        Language, Graph);
            };
            if (Entry->Kind == TJsonNodeKind::nkArray)
                for (const TJsonNode* Text : Entry->Children())
                    AddText(*Text);
            else
                AddText(*Entry);
        }
        return;
    }
    // Each element gives a statement of its own, with the same subject and predicate.
    if (Value.Kind == TJsonNodeKind::nkArray) {
        for (const TJsonNode* Element : Value.Children())
            ParseValue(Subject, Name, Term, *Element, Context, Graph);
        return;
    }
    if (Value.Kind == TJsonNodeKind::nkObject) {
        if (const TJsonNode* Items = Member(Value, "@list")) {
            const std::string List = ParseList(Term, *Items, Context, Graph);
            Add(Subject, Predicate, List, RdfNodeKind(List), {}, Graph);
            return;
        }
        // A set adds nothing to its values, so it is unwrapped and read like the plain value or
        // array.
        if (const TJsonNode* Items = Member(Value, "@set")) {
            ParseValue(Subject, Name, Term, *Items, Context, Graph);
            return;
        }
    }
    std::string Object;
    TRdfObjectKind Kind = TRdfObjectKind::Literal;
    std::string Tag;
    // No statement is made when there is no value, as for null.
    if (ValueOf(Term, Value, Context, Graph, Object, Kind, Tag))
        Add(Subject, Predicate, Object, Kind, Tag, Graph);
}

// Writes a list as a chain of blank nodes and returns the first, or nil for an empty one. The
// items are read completely before the cells are labelled, so nodes and lists within come first in
// the table.
std::string TJsonLdLoader::ParseList(const TTerm* Term, const TJsonNode& Items,
                                     const std::shared_ptr<const TContext>& Context,
                                     const std::string& Graph) {
    struct TItem {
        std::string Object;
        TRdfObjectKind Kind = TRdfObjectKind::Literal;
        std::string Tag;
    };
    std::vector<TItem> Values;
    const auto Take = [&](const TJsonNode& Item) {
        TItem Value;
        // A list in a list is a list of its own, its head the item (the tree's depth is bounded).
        const TJsonNode* Inner =
            Item.Kind == TJsonNodeKind::nkArray ? &Item : Member(Item, "@list");
        if (Inner) {
            Value.Object = ParseList(Term, *Inner, Context, Graph);
            Value.Kind = RdfNodeKind(Value.Object);
            Values.push_back(std::move(Value));
        } else if (ValueOf(Term, Item, Context, Graph, Value.Object, Value.Kind, Value.Tag)) {
            // An item without a value, such as null, gets no cell, so the chain has no gap where
            // it stood.
            Values.push_back(std::move(Value));
        }
    };
    // A value that is no array is a list of one.
    if (Items.Kind == TJsonNodeKind::nkArray)
        for (const TJsonNode* Item : Items.Children())
            Take(*Item);
    else
        Take(Items);
    if (Values.empty())
        return JsonLdRdfNs + "nil";
    // The labels are all made before the links are written, because each cell has to name the next
    // one.
    std::vector<std::string> Cells;
    for (size_t Index = 0; Index < Values.size(); ++Index)
        Cells.push_back(NewBlank());
    // Each item takes two statements. For [1, 2] these are: cell 0 first 1, cell 0 rest cell 1,
    // cell 1 first 2, cell 1 rest nil.
    for (size_t Index = 0; Index < Values.size(); ++Index) {
        Add(Cells[Index], JsonLdRdfNs + "first", Values[Index].Object, Values[Index].Kind,
            Values[Index].Tag, Graph);
        if (Index + 1 < Values.size())
            Add(Cells[Index], JsonLdRdfNs + "rest", Cells[Index + 1], TRdfObjectKind::Blank, {},
                Graph);
        else
            Add(Cells[Index], JsonLdRdfNs + "rest", JsonLdRdfNs + "nil", TRdfObjectKind::Iri, {},
                Graph);
    }
    return Cells.front();
}

// Works out the object of one statement. It returns false when there is none, and the output
// arguments are then not to be used. Tag holds either a language or a datatype IRI, and Kind tells
// which. An object without @value is read as a node, which adds statements on the way.
bool TJsonLdLoader::ValueOf(const TTerm* Term, const TJsonNode& Value,
                            const std::shared_ptr<const TContext>& Context,
                            const std::string& Graph, std::string& Object, TRdfObjectKind& Kind,
                            std::string& Tag) {
    Tag.clear();
    Kind = TRdfObjectKind::Literal;
    switch (Value.Kind) {
    case TJsonNodeKind::nkNull:
        return false;
    // Arrays are split up by the callers, as one call can give one object only.
    case TJsonNodeKind::nkArray:
        return false;
    case TJsonNodeKind::nkObject: {
        const TJsonNode* Literal = nullptr;
        // Goes through Keyword, so an alias of @value and the plain name "value" are recognised
        // too.
        for (const TJsonNode* Child : Value.Children())
            if (Keyword(Child->Name, *Context) == "@value")
                Literal = Child;
        if (!Literal) {
            Object = ParseNodeObject(Value, Context, Graph);
            Kind = RdfNodeKind(Object);
            return true;
        }
        if (Literal->Kind == TJsonNodeKind::nkNull)
            return false;
        Object = JsonLdNodeText(*Literal);
        // Tells whether Tag is a language or a datatype. If the object has both members, the one
        // written later decides.
        bool Language = false;
        for (const TJsonNode* Child : Value.Children()) {
            const std::string Word = Keyword(Child->Name, *Context);
            if (Word == "@language") {
                Tag = JsonLdNodeText(*Child);
                Language = true;
            } else if (Word == "@type") {
                Tag = ExpandIri(JsonLdNodeText(*Child), *Context, true);
                Language = false;
            }
        }
        // ExpandIri leaves words that begin with "@" alone, which is why the keyword can still be
        // compared here.
        if (Tag == "@json") {
            // A JSON literal: the value's own JSON text, whatever kind it is.
            Object = CanonicalJson(*Literal);
            Tag = JsonLdRdfNs + "JSON";
            Kind = TRdfObjectKind::TypedLiteral;
            return true;
        }
        // The datatype follows from the way the number is written: 5 is an integer, while 5.0 and
        // 1e3 are doubles. An explicit type is left as it is.
        if (Tag.empty() && Literal->Kind == TJsonNodeKind::nkNumber)
            Tag = XsdNs + (Object.find_first_of(".eE") == std::string::npos ? "integer" : "double");
        else if (Tag.empty() && Literal->Kind == TJsonNodeKind::nkBool)
            Tag = XsdNs + "boolean";
        Kind = RdfLiteralKind(Tag, Language);
        return true;
    }
    case TJsonNodeKind::nkString: {
        Object = JsonLdNodeText(Value);
        const std::string Type = Term ? Term->Type : std::string();
        if (Type == "@id") {
            Object = ExpandIri(Object, *Context, false);
            Kind = RdfNodeKind(Object);
        } else if (Type == "@vocab") {
            Object = ExpandIri(Object, *Context, true);
            Kind = RdfNodeKind(Object);
        } else if (!Type.empty()) {
            Tag = Type;
            Kind = TRdfObjectKind::TypedLiteral;
        } else {
            // The term's own language comes before the context's default, even when it is empty,
            // which is how a term switches the default off.
            Tag = Term && Term->HasLanguage ? Term->Language : Context->Language;
            Kind = RdfLiteralKind(Tag, true);
        }
        return true;
    }
    case TJsonNodeKind::nkNumber:
        Object = Value.Value;
        // A datatype given by the term replaces the one read from the number's form, so 42 under a
        // decimal type is tagged as a decimal. Keyword types such as "@id" apply to strings and
        // are ignored here.
        Tag =
            Term && !Term->Type.empty() && !Term->Type.starts_with("@")
                ? Term->Type
                : XsdNs + (Object.find_first_of(".eE") == std::string::npos ? "integer" : "double");
        Kind = TRdfObjectKind::TypedLiteral;
        return true;
    case TJsonNodeKind::nkBool:
        Object = Value.Value;
        // The same rule as for numbers: a datatype of the term comes first, a keyword type is
        // ignored.
        Tag = Term && !Term->Type.empty() && !Term->Type.starts_with("@") ? Term->Type
                                                                          : XsdNs + "boolean";
        Kind = TRdfObjectKind::TypedLiteral;
        return true;
    }
    return false;
}
