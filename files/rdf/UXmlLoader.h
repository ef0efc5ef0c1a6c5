// The RDF/XML loader: the RDF/XML grammar over the parsed document, with the entities the file
// declares expanded.
#pragma once

#include "files/rdf/URdfLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

/// Reads every statement of RDF/XML: node elements (rdf:Description or typed), rdf:about, rdf:ID
/// and rdf:nodeID, property attributes, property elements with text, rdf:resource, rdf:nodeID or
/// a nested node element, rdf:parseType Resource, Literal and Collection, rdf:li, xml:base and
/// xml:lang. Subjects and objects are stored in full (relative IRIs resolved against xml:base or
/// the file), predicates as full IRIs; datatypes and language tags are not kept. Entities that the
/// file's DOCTYPE declares are expanded (at most RdfXmlEntityLimit bytes in all); an external
/// entity is refused by name and never read, and an entity that is not declared is an error,
/// never text.
class TXmlLoader : public TRdfLoader {
public:
    TXmlLoader();
    ~TXmlLoader() override;

    /// Parses the file; a document that cannot be parsed raises "Can not parse XML file <name>:
    /// <reason>".
    void Load() override;
    bool HasMore() override;
    void LoadNext() override;
    void Reset() override;

private:
    struct TScope {
        std::string Base;
        std::string Language;
    };
    void ReadDocType();
    void ReadNamespaces();
    void ReadResources();
    /// A node element: its statements; gives its subject.
    std::string NodeElement(const pugi::xml_node& Node, const TScope& Outer);
    void PropertyElement(const pugi::xml_node& Node, const std::string& Subject,
                         const TScope& Outer, int& ListIndex);
    /// Text of a node's text children or of an attribute value, entities expanded.
    std::string Text(const pugi::xml_node& Node);
    std::string Expand(const char* Raw, int Depth = 0);
    /// The IRI of a qualified element or attribute name; empty when its prefix is not declared.
    std::string NameIri(const char* Name) const;
    std::string NewBlank();
    /// The blank node an rdf:nodeID names; a value that is no name refuses the file.
    std::string NodeIdLabel(const std::string& Value) const;
    /// A statement; Tag is a typed literal's datatype or a language literal's tag.
    void Add(const std::string& Subject, const std::string& Predicate, const std::string& Object,
             TRdfObjectKind Kind, const std::string& Tag = {});
    void PushNamespaces(const pugi::xml_node& Node);

    /// The file's bytes, which the document's nodes point into.
    std::string FBytes;
    std::unique_ptr<pugi::xml_document> FDocument;
    /// Entities of the DOCTYPE: name -> replacement text; external ones -> none.
    std::unordered_map<std::string, std::pair<bool, std::string>> FEntities;
    int64_t FExpanded = 0;
    /// Namespace declarations in scope, innermost last: prefix ("" for the default) and IRI.
    std::vector<std::pair<std::string, std::string>> FNamespaces;
    std::string FDocumentBase;
    int64_t FBlankCounter = 0;
    int64_t FResourceCount = 0;
    int64_t FRootChildren = 0;
    int64_t FStatementCount = 0;
};

/// The file is read in blocks of 1 MiB.
constexpr size_t RdfXmlBlockBytes = size_t{1} << 20;

/// Bytes that the entities of one RDF/XML file may expand to in all.
constexpr int64_t RdfXmlEntityLimit = 16 * 1024 * 1024;
