// The JSON-LD loader: the statements of the cached JSON tree of the file, read with the file's
// contexts.
#pragma once

#include "files/rdf/URdfLoader.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class TJsonNode;
class TJsonObjectReader;

/// Reads the statements of a JSON-LD document: @context with prefixes, term definitions (@id,
/// @reverse, @type "@id", "@json" or a datatype, @language, @container "@list", "@language",
/// "@index" (its keys values of a property where "@index" names one) or "@set", a context of its
/// own for the term's values), @vocab, @base and @language;
/// @graph, named graphs, @included and @reverse; node objects nested to any depth; @id and @type
/// (and their aliases); value objects with @language or @type; arrays, @set and @list, a list in
/// a list being a list of its own. A container it does not read ("@id", "@type", "@graph") skips
/// the member's values as a fault naming it; a node whose type's term holds a context of its own
/// is skipped as a fault naming the type. Subjects, objects, types and
/// datatypes are stored in full (compact IRIs expanded, relative IRIs resolved against @base or the
/// file); predicates as the member name written ("@" dropped); a literal's datatype or language tag
/// in object_datatype; a named graph's IRI in graph_name. Unlike the JSON-LD processor, a member no
/// context defines is still stored under its name, and "id", "type" and "value" stand for their
/// keywords when no context defines them (plain JSON files). A remote context cannot be read: its
/// terms stay names and a fault says so. The whole file is always read, so the estimate is the
/// exact statement count. The tree is shared with other readers of the file and never changed.
class TJsonLdLoader : public TRdfLoader {
public:
    explicit TJsonLdLoader(std::string Encoding);
    ~TJsonLdLoader() override;

    void Load() override;
    bool HasMore() override { return false; }
    void LoadNext() override;
    void Reset() override;

    /// Walks one parsed document (exposed for the fuzz target).
    void ParseDocument(const TJsonNode& Root);

    struct TTerm {
        std::string Iri;
        /// "@id", "@vocab", a datatype IRI, or empty.
        std::string Type;
        std::string Language;
        bool HasLanguage = false;
        /// "@list", "@language", "@index", "@set" or empty: the first of the term's containers
        /// other than "@set".
        std::string Container;
        /// Whether the term was defined by "@reverse": its values are the subjects.
        bool Reverse = false;
        /// The property an "@index" container's keys are values of ("@index" in the
        /// definition); empty when the keys only index.
        std::string IndexProperty;
        /// The term's own context ("@context" in its definition), read for its values; none
        /// when it has none. A node of the shared tree, which outlives the loading.
        const TJsonNode* Scoped = nullptr;
    };
    struct TContext {
        std::map<std::string, TTerm> Terms;
        std::string Vocab;
        std::string Base;
        std::string Language;
    };

private:
    void ParseAll();
    std::shared_ptr<const TContext> ReadContext(const std::shared_ptr<const TContext>& Active,
                                                const TJsonNode& Context);
    /// The node object's statements; gives its subject.
    std::string ParseNodeObject(const TJsonNode& Node, std::shared_ptr<const TContext> Context,
                                const std::string& Graph);
    void ParseGraph(const TJsonNode& Node, const std::shared_ptr<const TContext>& Context,
                    const std::string& Graph);
    /// Every statement of one member value (arrays, lists, language maps) of the subject.
    void ParseValue(const std::string& Subject, const std::string& Name, const TTerm* Term,
                    const TJsonNode& Value, const std::shared_ptr<const TContext>& Context,
                    const std::string& Graph);
    /// The object of one value that is no array: false for null and what gives no statement.
    bool ValueOf(const TTerm* Term, const TJsonNode& Value,
                 const std::shared_ptr<const TContext>& Context, const std::string& Graph,
                 std::string& Object, TRdfObjectKind& Kind, std::string& Tag);
    /// The list's cells: gives the first cell, or rdf:nil for an empty list.
    std::string ParseList(const TTerm* Term, const TJsonNode& Items,
                          const std::shared_ptr<const TContext>& Context, const std::string& Graph);
    /// The keyword a member name stands for ("@id" for "@id" or an alias of it), or empty.
    std::string Keyword(const std::string& Name, const TContext& Context) const;
    std::string ExpandIri(const std::string& Value, const TContext& Context, bool Vocab) const;
    /// The statements of a "@reverse" object: each value a subject of the node.
    void ParseReverse(const std::string& Subject, const TJsonNode& Members,
                      const std::shared_ptr<const TContext>& Context, const std::string& Graph);
    /// Every statement of one value of a reverse property, the value as the subject.
    void ParseReverseValue(const std::string& Subject, const std::string& Name,
                           const std::string& Predicate, const TTerm* Term, const TJsonNode& Value,
                           const std::shared_ptr<const TContext>& Context,
                           const std::string& Graph);
    /// A made-up label for a node the file leaves unnamed: "_:b<n>", passing over every label
    /// the file writes itself.
    std::string NewBlank();
    /// Collects the blank-node labels the document writes ("_:..." texts) into FFileBlanks.
    void CollectFileBlanks(const TJsonNode& Root);
    /// Skips a member's values as a fault that names the keyword it is not read for.
    void RefuseMember(const std::string& Subject, const std::string& Name,
                      const std::string& Keyword, const TJsonNode& Value);
    /// A statement; Tag is a typed literal's datatype or a language literal's tag.
    void Add(const std::string& Subject, const std::string& Name, const std::string& Object,
             TRdfObjectKind Kind, const std::string& Tag, const std::string& Graph);

    std::string FEncoding;
    TJsonObjectReader* FObjectReader = nullptr;
    int64_t FBlankCounter = 0;
    std::unordered_set<std::string> FFileBlanks;
    std::string FDocumentBase;
};

/// The local name of a type: the text after the last "#", else after the last "/", then without
/// any part up to a ":" or "\" and without an extension ("foaf:Person" gives Person).
std::string TypeLocalName(const std::string& Type);
