// Helpers over XML documents shared by the XML source and the RDF/XML loader: node names, element
// lists, element texts, the leaf test and the root element's name read from a file's first lines.
#include "files/xml/UXmlUtil.h"

#include "files/base/UEncodingList.h"
#include "files/base/UTxtFileUtils.h"

#include <cstring>
#include <vector>

// Answers small questions about parsed XML nodes and, separately, picks the root element's name
// out of raw text without parsing it. The node helpers keep no state between calls: they walk
// sibling chains and hand back names, lists or text, and the full element text is written by one
// loop over an explicit stack, not by recursion. The raw route takes a file's first lines and
// strips the prolog piece by piece until the root's start tag is at the front.
const char* XmlNodeName(pugi::xml_node Node) {
    switch (Node.type()) {
    case pugi::node_element:
        return Node.name();
    case pugi::node_pcdata:
    case pugi::node_cdata:
        return "#text";
    case pugi::node_comment:
        return "#comment";
    case pugi::node_document:
        return "#document";
    case pugi::node_pi:
    case pugi::node_declaration:
        return Node.name();
    case pugi::node_doctype:
        return "#doctype";
    case pugi::node_null:
        break;
    }
    return "";
}

// An empty Name gives an empty list and "*" takes each child element. Names are compared with
// case, and matches keep document order.
TSimpleDOMElementList CreateElementList(pugi::xml_node Node, const std::string& Name) {
    TSimpleDOMElementList List;
    if (Name.empty())
        return List;
    const bool All = Name == "*";
    for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling())
        if (Child.type() == pugi::node_element && (All || Name == Child.name()))
            List.push_back(Child);
    return List;
}

// Stops at the first match in document order; without one the result is a null node, which tests
// false.
pugi::xml_node FindChildElement(pugi::xml_node Node, const std::string& Name) {
    for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling())
        if (Child.type() == pugi::node_element && Name == Child.name())
            return Child;
    return {};
}

bool IsLeafElement(TXmlNode Node) {
    const TXmlNode First = Node.FirstChild();
    if (!First)
        return true;
    // An only child with no children of its own passes whatever its type, so an element holding
    // just one empty element counts as a leaf too.
    if (!First.NextSibling() && !First.FirstChild())
        return true;
    // Text mixed with CDATA and comments only is still one value.
    for (TXmlNode Child = First; Child; Child = Child.NextSibling())
        if (!Child.IsText() && !Child.IsComment())
            return false;
    return true;
}

void AppendLeafText(TXmlNode Node, std::string& Out) {
    for (TXmlNode Child = Node.FirstChild(); Child; Child = Child.NextSibling())
        if (Child.IsText())
            Out += Child.Value();
}

void AppendElementText(TXmlNode Top, size_t Limit, std::string& Out) {
    const size_t Start = Out.size();
    // Limit 0 means no limit. The check runs between pieces, so no tag or text is cut in the
    // middle and the result can exceed Limit. With Limit 3 and an element a holding b, the start
    // tag of a makes 3 characters, not over; that of b makes 6, so the content of b is left out
    // and both end tags still follow.
    const auto IsOver = [&] { return Limit >= 1 && Out.size() - Start > Limit; };
    // Each frame is an element whose children are being written; the end tag follows them.
    struct TFrame {
        TXmlNode Node;
        TXmlNode Next;
    };
    std::vector<TFrame> Stack;
    const auto Enter = [&](TXmlNode Node) {
        if (Node.IsText()) {
            Out += Node.Value();
            return;
        }
        // A comment is no part of what an element holds.
        if (Node.IsComment())
            return;
        const char* Name = Node.Name();
        Out += '<';
        Out += Name;
        for (pugi::xml_attribute Attribute = Node.FirstAttribute(); Attribute;
             Attribute = Attribute.next_attribute()) {
            if (IsOver())
                break;
            Out += ' ';
            Out += Attribute.name();
            Out += "=\"";
            Out += Attribute.value();
            Out += '"';
        }
        Out += '>';
        Stack.push_back({Node, Node.FirstChild()});
    };
    Enter(Top);
    while (!Stack.empty()) {
        TFrame& Frame = Stack.back();
        if (!Frame.Next || IsOver()) {
            Out += "</";
            Out += Frame.Node.Name();
            Out += '>';
            Stack.pop_back();
            continue;
        }
        const TXmlNode Child = Frame.Next;
        // Must move on before Enter, which may push onto Stack and reallocate it, leaving the
        // reference Frame dangling.
        Frame.Next = Child.NextSibling();
        Enter(Child);
    }
}

std::string GetElementText(TXmlNode Node, size_t Limit) {
    std::string Text;
    AppendElementText(Node, Limit, Text);
    return Text;
}

namespace {

std::string Trimmed(const std::string& Text) {
    size_t Start = 0;
    size_t Stop = Text.size();
    // Without the cast, bytes from 128 up could compare as negative where char is signed and be
    // trimmed as blanks.
    while (Start < Stop && static_cast<unsigned char>(Text[Start]) <= ' ')
        ++Start;
    while (Stop > Start && static_cast<unsigned char>(Text[Stop - 1]) <= ' ')
        --Stop;
    return Text.substr(Start, Stop - Start);
}

bool StartsWith(const std::string& Text, const char* Prefix) {
    return Text.compare(0, std::strlen(Prefix), Prefix) == 0;
}

/// Drops the text up to and including the first End; everything when there is none.
std::string DropThrough(const std::string& Text, const char* End) {
    const size_t At = Text.find(End);
    return At == std::string::npos ? std::string() : Text.substr(At + std::strlen(End));
}

std::string DropComments(std::string Text) {
    // A comment that is not closed leaves an empty text, which also ends the loop.
    while (StartsWith(Text, "<!--"))
        Text = Trimmed(DropThrough(Text, "-->"));
    return Text;
}

std::string DropStylesheet(std::string Text) {
    if (StartsWith(Text, "<?xml-stylesheet "))
        Text = Trimmed(DropThrough(Text, "?>"));
    return Text;
}

} // namespace

std::string XmlRootElementNameOfText(std::string Text) {
    Text = Trimmed(Text);
    if (StartsWith(Text, "<?xml "))
        Text = Trimmed(DropThrough(Text, "?>"));
    Text = DropStylesheet(Text);
    Text = DropComments(Text);
    // Tried again because the stylesheet instruction may stand on either side of the comments.
    Text = DropStylesheet(Text);
    if (StartsWith(Text, "<!DOCTYPE")) {
        const size_t Close = Text.find('>');
        const size_t Bracket = Text.find('[');
        // A bracket before the first ">" opens an internal subset, whose declarations hold ">"
        // themselves, so the text is first dropped through "]". A bracket after that ">" belongs
        // to later content and is left alone.
        if (Bracket != std::string::npos && (Close == std::string::npos || Bracket < Close))
            Text = DropThrough(Text, "]");
        Text = Trimmed(DropThrough(Text, ">"));
    }
    Text = DropComments(Text);
    const size_t Open = Text.find('<');
    if (Open == std::string::npos)
        return {};
    // For a start tag "<r:Data x" at the front, Open is 0 and Stop is 7, so 6 characters are
    // taken: "r:Data", prefix included.
    const size_t Stop = Text.find_first_of(" >\t\r\n/", Open + 1);
    return Text.substr(Open + 1, Stop == std::string::npos ? std::string::npos : Stop - Open - 1);
}

std::string GetXmlRootElementName(const std::string& FileName) {
    // When the prolog fills all the text read, no "<" remains and the name comes back empty.
    return XmlRootElementNameOfText(
        ReadFirstLinesText(FileName, DetectFileEncoding(FileName), 100));
}
