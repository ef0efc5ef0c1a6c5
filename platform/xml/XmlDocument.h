// XML files read into pugixml documents: the encoding found from the byte-order mark or the
// declaration (see XmlFileDecoder), the text decoded on its way to the parser.
#pragma once

#include "platform/xml/XmlPushParser.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

/// One parsed XML document. Text, CDATA and comment nodes are kept; whitespace-only text between
/// elements is dropped; the entities the DOCTYPE declares are expanded (within a limit) and an
/// external entity is refused by name (see XmlPushParser).
class XmlDocument {
public:
    XmlDocument() = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    /// Reads and parses the file. Returns false and sets Error (a text naming the fault, its line
    /// and column) when the file cannot be read, its encoding is unknown or cannot be decoded, or
    /// it is not a well-formed document with one root element.
    [[nodiscard]] bool LoadFile(const std::string& FileName, std::string& Error);
    /// The same for the bytes of a document.
    /// PieceBytes is how much the parser is given at a time (tests choose small pieces).
    [[nodiscard]] bool LoadBytes(std::string Bytes, std::string& Error,
                                 size_t PieceBytes = DefaultPieceBytes);
    static constexpr size_t DefaultPieceBytes = size_t{1} << 20;

    /// Watches the width of records while the loads read (see XmlPushParser::Watch).
    void WatchWidth(XmlPushParser::WidthWatch What) {
        Watch_ = std::move(What);
        Watching_ = true;
    }
    /// Whether the last load stopped at a record wider than the watch allows.
    bool WidthPassed() const { return WidthPassed_; }

    const pugi::xml_document& Document() const { return Doc_; }
    /// The root element; empty before a successful load.
    pugi::xml_node Root() const { return Doc_.document_element(); }

private:
    pugi::xml_document Doc_;
    XmlPushParser::WidthWatch Watch_;
    bool Watching_ = false;
    bool WidthPassed_ = false;
};

/// The encoding named by the XML declaration at the start of Bytes (read as ASCII); empty when
/// there is no declaration or it names none.
std::string DeclaredXmlEncoding(std::string_view Bytes);
