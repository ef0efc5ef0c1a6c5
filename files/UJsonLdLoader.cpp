// The JSON-LD loader: a walk over the cached JSON tree of the file.
#include "files/UJsonLdLoader.h"

#include "core/options/source/URdfSourceOptions.h"
#include "files/JsonTools.h"
#include "files/UJsonObjectReader.h"
#include "platform/db/VirtualTable.h"

#include <utility>

/// Text of a scalar node as the statement stores it: a string decoded, anything else as written.
static std::string NodeText(const TJsonNode& Node) {
    if (Node.Kind == TJsonNodeKind::nkString)
        return DecodeJsonString(Node.Value);
    // An object or array becomes one line of JSON text, so a container standing where an id or a
    // context term is expected still gives a string.
    if (Node.IsContainer())
        return JsonCompactText(Node, false);
    return Node.Value;
}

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

void TJsonLdLoader::Load() {
    FEstimate = 0;
    // Blank labels start at "_:b0" again, so reading the same file twice gives the same labels.
    FBlankCounter = 0;
    FObjectReader = &TJsonNodeCache::GetObjectReader(FFileName, FEncoding);
    ParseAll();
}

void TJsonLdLoader::LoadNext() {
    FTable->Empty();
    FBlankCounter = 0;
    if (!FObjectReader)
        FObjectReader = &TJsonNodeCache::GetObjectReader(FFileName, FEncoding);
    ParseAll();
}

void TJsonLdLoader::Reset() {
    // AddValue counts the statements again during the walk, so the old count has to go first.
    FEstimate = 0;
    LoadNext();
}

void TJsonLdLoader::ParseAll() {
    if (!FObjectReader->IsMultiObject()) {
        ParseDocument(FObjectReader->Root());
        return;
    }
    // A file of one object per line: every object is a document, not only the one the shared
    // reader happens to stand on.
    FObjectReader->Reset();
    // The blank counter and the prefixes run on from object to object, so blank labels stay
    // distinct within the file.
    while (FObjectReader->HasNext()) {
        FObjectReader->Next();
        ParseDocument(FObjectReader->Root());
    }
    // The reader is shared through the cache; it is left rewound for its next user.
    FObjectReader->Reset();
}

void TJsonLdLoader::ParseDocument(const TJsonNode& Root) {
    // The empty subject and name mark the top level: ParseObject then adds no statement that links
    // the object to an outer one.
    ParseNode({}, {}, Root);
}

bool TJsonLdLoader::IsIdName(const std::string& Name) const {
    // An empty alias means that the context named none; without the test it would match a member
    // with an empty name.
    return Name == "@id" || Name == "id" || (!FIdAlias.empty() && Name == FIdAlias);
}

bool TJsonLdLoader::IsValueName(const std::string& Name) const {
    return Name == "@value" || Name == "value" || (!FValueAlias.empty() && Name == FValueAlias);
}

void TJsonLdLoader::ParseNode(const std::string& Subject, const std::string& Name,
                              const TJsonNode& Node) {
    // The parser caps the depth at JsonMaxDepth, so this recursion stays a few thousand frames.
    if (Node.Kind == TJsonNodeKind::nkArray)
        ParseArray(Subject, Name, Node);
    else if (Node.Kind == TJsonNodeKind::nkObject)
        ParseObject(Subject, Name, Node);
    else
        ParseValue(Subject, Name, Node);
}

void TJsonLdLoader::ParseValue(const std::string& Subject, const std::string& Name,
                               const TJsonNode& Node) {
    AddValue(Subject, Name, NodeText(Node));
}

void TJsonLdLoader::ParseArray(const std::string& Subject, const std::string& Name,
                               const TJsonNode& Node) {
    // Outside "@graph" an array repeats its statement: "knows": ["a", "b"] gives two statements
    // with the same subject and name.
    for (const TJsonNode* Element : Node.Children()) {
        if (Name == "@graph") {
            SetSubjectId(*Element);
            // A copy, because a nested object met while walking the members sets FSubjectId anew.
            const std::string Id = FSubjectId;
            ParseMembers(Id, *Element);
        } else {
            ParseNode(Subject, Name, *Element);
        }
    }
}

void TJsonLdLoader::ParseObject(const std::string& Subject, const std::string& Name,
                                const TJsonNode& Node) {
    bool AllObjects = true;
    for (const TJsonNode* Member : Node.Children())
        AllObjects = AllObjects && Member->Kind == TJsonNodeKind::nkObject;
    // A plain map is no resource: its members stay with the outer subject under joined names, so
    // "home" inside "address" becomes "address_home". An empty object counts as such a map and
    // adds nothing.
    if (AllObjects) {
        for (const TJsonNode* Member : Node.Children())
            ParseNode(Subject,
                      Member->Name == "@graph" ? Member->Name
                                               : Name + "_" + RdfLocalName(Member->Name),
                      *Member);
        return;
    }
    // The context comes before the subject, since it may name the alias under which SetSubjectId
    // looks for the id.
    ReadContext(Node);
    SetSubjectId(Node);
    const std::string Id = FSubjectId;
    bool IsValueObject = false;
    for (const TJsonNode* Member : Node.Children())
        IsValueObject = IsValueObject || IsValueName(Member->Name);
    // A value object stands for its value: its type or language is no statement of its own.
    if (!IsValueObject)
        ParseMembers(Id, Node);
    if (Subject.empty() || Name.empty())
        return;
    // The link normally holds the id found above. An object that merely wraps one resource, such
    // as {"@list": [{"@id": "x"}]}, has no id of its own, so the link takes "x" instead of a blank
    // label.
    std::string Value = Id;
    if (Node.Count() == 1 && Node.Children()[0]->Kind == TJsonNodeKind::nkArray &&
        Node.Children()[0]->Count() == 1) {
        const TJsonNode* Element = Node.Children()[0]->Children()[0];
        if (Element->Kind == TJsonNodeKind::nkObject)
            if (const TJsonNode* InnerId = Element->Child("@id"))
                Value = NodeText(*InnerId);
    }
    AddValue(Subject, Name, Value);
}

void TJsonLdLoader::ParseMembers(const std::string& Subject, const TJsonNode& Node) {
    // "@context" was already used by ReadContext; walked as a member, its terms would turn into
    // statements.
    for (const TJsonNode* Member : Node.Children())
        if (Member->Name != "@context")
            ParseNode(Subject, Member->Name, *Member);
}

void TJsonLdLoader::ReadContext(const TJsonNode& Node) {
    FIdAlias.clear();
    FValueAlias.clear();
    FTypeAlias.clear();
    if (Node.Kind != TJsonNodeKind::nkObject)
        return;
    const TJsonNode* Context = Node.Child("@context");
    if (!Context || Context->Kind != TJsonNodeKind::nkObject)
        return;
    for (const TJsonNode* Term : Context->Children()) {
        if (Term->IsContainer())
            continue;
        const std::string Text = NodeText(*Term);
        bool Replaced = false;
        // A term defined again replaces its old text in place, so a later context wins without a
        // second entry for the name.
        for (auto& Prefix : *FPrefixes) {
            if (Prefix.first == Term->Name) {
                Prefix.second = Text;
                Replaced = true;
            }
        }
        if (!Replaced)
            FPrefixes->emplace_back(Term->Name, Text);
        // A term can rename a keyword: {"uri": "@id"} makes "uri" the id's name. The term is kept
        // among the prefixes as well.
        if (Text == "@id")
            FIdAlias = Term->Name;
        else if (Text == "@value")
            FValueAlias = Term->Name;
        else if (Text == "@type")
            FTypeAlias = Term->Name;
    }
}

void TJsonLdLoader::SetSubjectId(const TJsonNode& Node) {
    if (Node.Kind == TJsonNodeKind::nkObject) {
        // Ids are tried before values. For {"@value": "5", "@type": "xsd:int"} the value serves as
        // the id, which is how ParseObject comes to store "5" in the outer statement.
        const std::string Names[] = {"@id", "id", FIdAlias, "@value", "value", FValueAlias};
        for (const std::string& Name : Names) {
            if (Name.empty())
                continue;
            if (const TJsonNode* Found = Node.Child(Name)) {
                FSubjectId = NodeText(*Found);
                return;
            }
        }
    }
    FSubjectId = "_:b" + std::to_string(FBlankCounter++);
}

void TJsonLdLoader::AddValue(const std::string& Subject, const std::string& Name,
                             const std::string& Value) {
    // These members were already used by SetSubjectId as the subject or the value, so they make no
    // statement.
    if (IsIdName(Name) || IsValueName(Name))
        return;
    std::string Stored = Value;
    // A type is stored by its local name and also reported as a class: "@type": "foaf:Person"
    // gives the value "Person" under the name "type". Other names starting with "@", such as
    // "@language", are dropped.
    if (Name == "@type" || Name == "type" || (!FTypeAlias.empty() && Name == FTypeAlias)) {
        Stored = TypeLocalName(Value);
        AddClass(Stored);
    } else if (!Name.empty() && Name.front() == '@') {
        return;
    }
    AddTriple(Subject, Name.starts_with("@") ? Name.substr(1) : Name, Stored, {}, {});
    ++FEstimate;
}
