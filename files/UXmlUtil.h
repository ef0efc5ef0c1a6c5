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

/// Whether the node is text or CDATA.
bool IsXmlTextNode(pugi::xml_node Node);

/// The direct child elements of Node whose name equals Name exactly; "*" takes every child
/// element, an empty name none. Nothing below the children is visited.
TSimpleDOMElementList CreateElementList(pugi::xml_node Node, const std::string& Name);

/// The first child element of Node named Name (exact case); empty when there is none.
pugi::xml_node FindChildElement(pugi::xml_node Node, const std::string& Name);

/// An element with no child nodes, or with exactly one child node that has none itself (usually
/// one text node). Text nodes are leaves too.
bool IsLeafElement(pugi::xml_node Node);

/// The node as text: a text node gives its text; any other node "<name", each attribute as
/// ` name="value"`, ">", the texts of its child nodes, "</name>", with the decoded values as they
/// are (nothing escaped again). With Limit 1 or more, the attributes and the children stop as soon
/// as the text is longer than Limit, so a preview is cut at an item boundary. Deep documents are
/// walked without recursion.
std::string GetElementText(pugi::xml_node Node, size_t Limit);
/// The same, appended to Out.
void AppendElementText(pugi::xml_node Node, size_t Limit, std::string& Out);

/// The root element's name from the first 100 lines of the file (in its detected encoding): the
/// declaration, stylesheet instructions, comments and a DOCTYPE (with its internal subset) before
/// it are skipped; the name ends at the first blank or ">". Empty for an empty file.
std::string GetXmlRootElementName(const std::string& FileName);
/// The same over text already read.
std::string XmlRootElementNameOfText(std::string Text);
