// The RDF/XML loader: the resources that are direct children of the root element.
#pragma once

#include "files/URdfLoader.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

/// Reads each child element of the root as a resource: its subject from rdf:about, rdf:ID or its
/// first attribute; each child element a property, valued by its text or its first attribute
/// (rdf:resource). Predicates are the qualified names expanded with the root's namespace
/// declarations. Datatypes and language tags are not kept; repeated properties of one resource
/// give one statement with the values joined by ","; nested resource elements give no value.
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
    void ReadNamespaces();
    void ReadResources();
    void ParseResource(const pugi::xml_node& Node);

    std::unique_ptr<pugi::xml_document> FDocument;
    std::vector<std::pair<std::string, std::string>> FProperties;
    int64_t FResourceCount = 0;
    int64_t FRootChildren = 0;
    int64_t FStatementCount = 0;
};
