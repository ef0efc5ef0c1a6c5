// The RDF/XML loader: the resources that are direct children of the root element.
#include "files/UXmlLoader.h"

#include "platform/base/Error.h"
#include "platform/db/VirtualTable.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstring>

// Parses the whole XML document into memory once, then turns the root's children into triples
// chunk by chunk. Load must come first: it counts the children, records the prefixes and reads the
// first chunk. LoadNext then replaces the table's rows with the next chunk while HasMore holds.
// The only reading position is the count of children already passed, so Reset can start over
// without parsing again.
TXmlLoader::TXmlLoader() {
    FChunkSize = RdfStatementChunk;
}

TXmlLoader::~TXmlLoader() = default;

void TXmlLoader::Load() {
    // Zeroed before parsing, so HasMore is false after a document that fails to parse.
    FResourceCount = 0;
    FStatementCount = 0;
    FRootChildren = 0;
    FDocument = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result Result =
        FDocument->load_file(FFileName.c_str(), pugi::parse_default, pugi::encoding_auto);
    if (!Result)
        throw EKestrova("Can not parse XML file " + FFileName + ": " + Result.description() +
                        " at offset " + std::to_string(Result.offset));
    const pugi::xml_node Root = FDocument->document_element();
    if (!Root)
        return;
    for (const pugi::xml_node Child : Root.children())
        (void)Child, ++FRootChildren;
    ReadNamespaces();
    // FWhole is set for this first read only; later chunks run with it false.
    FWhole = FSmallFile;
    ReadResources();
    FWhole = false;
    // Scales the statements read so far to all root children: 40 statements from 10 of 1000
    // children give 4000.
    FEstimate = FResourceCount == 0 ? 0
                                    : std::llround(static_cast<double>(FStatementCount) *
                                                   static_cast<double>(FRootChildren) /
                                                   static_cast<double>(FResourceCount));
}

bool TXmlLoader::HasMore() {
    return FResourceCount < FRootChildren;
}

void TXmlLoader::LoadNext() {
    FTable->Empty();
    ReadResources();
}

void TXmlLoader::Reset() {
    FResourceCount = 0;
    FStatementCount = 0;
    LoadNext();
}

void TXmlLoader::ReadNamespaces() {
    for (const pugi::xml_attribute Attribute : FDocument->document_element().attributes()) {
        std::string Name = Attribute.name();
        // "xmlns:ex" is recorded as "ex", while a plain "xmlns" keeps its name. A prefix already
        // known takes this file's value instead of a second entry.
        if (const size_t Found = Name.find("xmlns:"); Found != std::string::npos)
            Name.erase(Found, 6);
        bool Replaced = false;
        for (auto& Prefix : *FPrefixes) {
            if (Prefix.first == Name) {
                Prefix.second = Attribute.value();
                Replaced = true;
            }
        }
        if (!Replaced)
            FPrefixes->emplace_back(Name, Attribute.value());
    }
}

void TXmlLoader::ReadResources() {
    // LoadNext or Reset before any Load gives no rows.
    if (!FDocument)
        return;
    int64_t Index = 0;
    int64_t Read = 0;
    for (const pugi::xml_node Child : FDocument->document_element().children()) {
        // With 3 children already passed, indexes 0 to 2 are skipped and reading resumes at index
        // 3.
        if (Index++ < FResourceCount)
            continue;
        if (ChunkFull(Read))
            break;
        ParseResource(Child);
        // Children that ParseResource skips count too; otherwise HasMore would never become false.
        ++FResourceCount;
        ++Read;
    }
}

void TXmlLoader::ParseResource(const pugi::xml_node& Node) {
    if (Node.type() != pugi::node_element || !Node.first_attribute())
        return;
    std::string Subject = Node.attribute("rdf:about").value();
    if (!Node.attribute("rdf:about")) {
        Subject = Node.attribute("rdf:ID") ? Node.attribute("rdf:ID").value()
                                           : Node.first_attribute().value();
    }
    FProperties.clear();
    for (const pugi::xml_node Child : Node.children()) {
        if (Child.type() != pugi::node_element)
            continue;
        std::string Value;
        // A child node rules out the attribute fallback: a nested element has no value of its own,
        // so the property is dropped even if it has attributes.
        if (Child.first_child())
            Value = Child.first_child().value();
        else if (Child.first_attribute())
            Value = Child.first_attribute().value();
        if (Value.empty())
            continue;
        bool Joined = false;
        // Two ex:tag children "a" and "b" become one entry "a,b", at the place of the first, and
        // count as one statement.
        for (auto& Property : FProperties) {
            if (Property.first == Child.name()) {
                Property.second += "," + Value;
                Joined = true;
                break;
            }
        }
        if (!Joined)
            FProperties.emplace_back(Child.name(), std::move(Value));
    }
    for (const auto& [Name, Value] : FProperties) {
        // A type is registered as a class and still stored as an ordinary triple.
        if (Name == "rdf:type")
            AddClass(Value);
        AddTriple(Subject, ExpandPrefixedName(Name), Value, {}, {});
        ++FStatementCount;
    }
}
