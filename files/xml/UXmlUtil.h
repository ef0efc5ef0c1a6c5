// Helpers over XML documents shared by the XML source and the RDF/XML loader: node names, element
// lists, element texts, the leaf test and the root element's name read from a file's first lines.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

/// The direct child elements of a node that carry one name.
using TSimpleDOMElementList = std::vector<pugi::xml_node>;

/// The node's name as the readers use it: an element's name, "#text" for text and CDATA,
/// "#comment" for a comment, "#document" for the document.
const char* XmlNodeName(pugi::xml_node Node);

/// A node of a document as the readers see it. The parser keeps the text that starts an element
/// inside the element (half the nodes for record files); here that text is the element's first
/// child again, a text node of its own.
class TXmlNode {
public:
    TXmlNode() = default;
    explicit TXmlNode(pugi::xml_node Node) : Node_(Node) {}

    explicit operator bool() const { return static_cast<bool>(Node_); }
    /// Text, CDATA or an element's kept first text.
    bool IsText() const {
        return EmbeddedText_ || Node_.type() == pugi::node_pcdata ||
               Node_.type() == pugi::node_cdata;
    }
    bool IsDocument() const { return !EmbeddedText_ && Node_.type() == pugi::node_document; }
    bool IsComment() const { return !EmbeddedText_ && Node_.type() == pugi::node_comment; }
    /// As XmlNodeName; "#text" for every text.
    const char* Name() const { return EmbeddedText_ ? "#text" : XmlNodeName(Node_); }
    /// The text of a text or comment node; empty for others.
    const char* Value() const {
        return EmbeddedText_ || Node_.type() != pugi::node_element ? Node_.value() : "";
    }
    TXmlNode FirstChild() const {
        if (EmbeddedText_)
            return {};
        if (Node_.type() == pugi::node_element && *Node_.value())
            return TXmlNode(Node_, /*EmbeddedText=*/true);
        return TXmlNode(Node_.first_child());
    }
    TXmlNode NextSibling() const {
        return EmbeddedText_ ? TXmlNode(Node_.first_child()) : TXmlNode(Node_.next_sibling());
    }
    pugi::xml_attribute FirstAttribute() const {
        return EmbeddedText_ ? pugi::xml_attribute() : Node_.first_attribute();
    }
    /// The parser's node; for a kept first text, its element.
    pugi::xml_node Raw() const { return Node_; }

private:
    TXmlNode(pugi::xml_node Node, bool EmbeddedText) : Node_(Node), EmbeddedText_(EmbeddedText) {}

    pugi::xml_node Node_;
    bool EmbeddedText_ = false;
};

/// The direct child elements of Node whose name equals Name exactly; "*" takes every child
/// element, an empty name none. Nothing below the children is visited.
TSimpleDOMElementList CreateElementList(pugi::xml_node Node, const std::string& Name);

/// The first child element of Node named Name (exact case); empty when there is none.
pugi::xml_node FindChildElement(pugi::xml_node Node, const std::string& Name);

/// An element with no child nodes, with exactly one child node that has none itself (usually
/// one text node), or with only texts, CDATA sections and comments. Text nodes are leaves too.
bool IsLeafElement(TXmlNode Node);
/// The value of a leaf element as an XML reader gives it: its texts and CDATA sections one after
/// the other, comments left out.
void AppendLeafText(TXmlNode Node, std::string& Out);

/// The node as text: a text node gives its text; any other node "<name", each attribute as
/// ` name="value"`, ">", the texts of its child nodes, "</name>", with the decoded values as they
/// are (nothing escaped again). With Limit 1 or more, the attributes and the children stop as soon
/// as the text is longer than Limit, so a preview is cut at an item boundary. Deep documents are
/// walked without recursion.
std::string GetElementText(TXmlNode Node, size_t Limit);
/// The same, appended to Out.
void AppendElementText(TXmlNode Node, size_t Limit, std::string& Out);

/// The root element's name from the first 100 lines of the file (in its detected encoding): the
/// declaration, stylesheet instructions, comments and a DOCTYPE (with its internal subset) before
/// it are skipped; the name ends at the first blank or ">". Empty for an empty file.
std::string GetXmlRootElementName(const std::string& FileName);
/// The same over text already read.
std::string XmlRootElementNameOfText(std::string Text);
