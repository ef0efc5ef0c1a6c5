// The JSON document tree of the JSON source, the JSON object readers and the JSON-LD loader: a
// parser that keeps every value as written, navigation, and compact and indented output.
#pragma once

#include "platform/base/Error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Every failure of the model: "Error while parsing text", "Root node must be an array or
/// object", "Node is not a container", "Index out of bounds".
class EJsonException : public EKestrova {
public:
    using EKestrova::EKestrova;
    /// Where in the parsed text the parser stopped (a byte offset); -1 when not known.
    int64_t Offset = -1;
};

/// A place in a text: line and column, both from 1; the column counts characters.
struct TJsonPlace {
    int64_t Line = 1;
    int64_t Column = 1;
};
/// The place of a byte offset of Text.
TJsonPlace JsonPlaceOf(std::string_view Text, size_t Offset);
/// The error again with " in file "<name>" at line L, column C" after its message.
EJsonException JsonErrorInFile(const EJsonException& Error, const std::string& FileName,
                               TJsonPlace Place);

/// The kinds of a node, in their stored order.
enum class TJsonNodeKind : uint8_t { nkObject, nkArray, nkBool, nkNull, nkNumber, nkString };

/// The kinds of token of the JSON grammar the parse reads (blanks between them aside).
enum class TJsonToken {
    End,
    Error,
    ObjectOpen,
    ObjectClose,
    ArrayOpen,
    ArrayClose,
    Colon,
    Comma,
    Null,
    False,
    True,
    String,
    Number
};
/// The last kind: the kinds run from TJsonToken::End to here.
constexpr TJsonToken LastJsonToken = TJsonToken::Number;

/// Deepest nesting of objects and arrays a text may have.
constexpr int32_t JsonMaxDepth = 1000;

/// What a parse may leave out of the values it keeps: a string or number longer than LongValue
/// bytes becomes the shortest value of its kind ("" or 0), everywhere (ShapeOnly) or in the members
/// of the root object whose names, in lower case, KeptNames does not list. Nothing reads such a
/// value, and copying it would cost its size at each parse.
struct TJsonValueFilter {
    bool ShapeOnly = false;
    /// Long values are left out in the kept members too.
    bool LongValuesOut = false;
    const std::vector<std::string>* KeptNames = nullptr;
    size_t LongValue = size_t{1} << 20;
    /// Whether an object or array that is the value of a member left out (as above) is passed
    /// over, checked as the parse checks it, and kept as an empty one: where nothing looks below
    /// the root's members, an unread container of any size costs no node. Passed, when given,
    /// gets the member's name and the values (not containers) the container held.
    bool PassContainers = false;
    /// With PassContainers, the containers of the members kept are passed over too: where each
    /// is read as a placeholder of its kind, its values are counted and not held.
    bool PassKeptContainers = false;
    std::vector<std::pair<std::string, int64_t>>* Passed = nullptr;
};

/// One node of a JSON document. A node owns its children; values keep the text that stood in the
/// source (numbers as written, strings with their quotes and escapes).
///
/// Parsing, freeing and every walk run over explicit stacks, so the depth of a document never
/// reaches the call stack.
class TJsonNode {
public:
    TJsonNode();
    ~TJsonNode();
    TJsonNode(const TJsonNode&) = delete;
    TJsonNode& operator=(const TJsonNode&) = delete;

    /// Nesting counter, used only on the node a parse was started on; 0 between parses.
    int32_t Depth = 0;
    /// The owner; none for a root.
    TJsonNode* Parent = nullptr;
    /// Member name (decoded) of an object member; the position of an array element in decimal.
    std::string Name;
    TJsonNodeKind Kind = TJsonNodeKind::nkObject;
    /// An object member whose name the object gives more than once: the node holds the last
    /// value, as the grammar's common readers keep it, and the earlier ones are gone.
    bool WrittenAgain = false;
    /// The values (not containers, not nulls) of the earlier occurrences of such a member: gone
    /// from the tree, they are counted where the member's values are left out.
    int64_t ValuesWrittenOver = 0;
    /// Whether a member somewhere below this node is given more than once in its object.
    bool HoldsRepeat = false;
    /// The JSON texts of such a member's earlier values, each cut to a few characters, so that a
    /// refusal of the record can name them; none for a member given once.
    std::unique_ptr<std::string> EarlierValues;
    /// "true"/"false", "null", the number as written, or the string literal with its quotes.
    std::string Value;

    /// Clears the node, then fills it from the text (a byte 0 ends it), leaving out what Filter
    /// says. Raises EJsonException; on failure the node is left empty.
    void Parse(std::string_view Text, const TJsonValueFilter* Filter = nullptr);
    /// Frees every child.
    void Clear();
    /// Empties the node as a parse does first: the descendants wait for the next parse with their
    /// storage, except a huge value's room, which is given back.
    void Recycle();
    /// Empties the node as Recycle does, then makes it a copy of Source and all below it.
    void CopyFrom(const TJsonNode& Source);
    int Count() const { return static_cast<int>(FChildren.size()); }
    /// Raises "Node is not a container" on a scalar and "Index out of bounds" outside 0..Count-1.
    TJsonNode* ChildAt(int Index) const;
    /// An array's element at the decimal position, or an object's first member of that exact name;
    /// none otherwise.
    TJsonNode* Child(std::string_view Name) const;
    /// Walks names separated by "/"; a leading "/" starts at the root.
    TJsonNode* Find(std::string_view Path);
    /// "0" for a root, the position for an array element, the member name otherwise.
    std::string GetName() const;
    /// Scalars: Value unchanged; containers: their compact text.
    std::string GetValue() const;
    /// The decoded text of a string node (see the operation's notes in the source).
    std::string GetAsString();
    /// Adds (or, for a repeated object member, reuses) a child of the kind.
    TJsonNode* Add(TJsonNodeKind NewKind, std::string_view NewName, std::string_view NewValue);
    TJsonNode& AsArray();
    TJsonNode& AsObject();
    /// Compact text: no blanks at all.
    std::string GetCompactText() const;
    /// Indented text: one tab per level, lines ending in a line feed.
    std::string GetFormattedText(const std::string& Indent) const;
    /// The indented text with an empty indent.
    std::string ToString() const { return GetFormattedText(""); }

    bool IsContainer() const {
        return Kind == TJsonNodeKind::nkObject || Kind == TJsonNodeKind::nkArray;
    }
    const std::vector<TJsonNode*>& Children() const { return FChildren; }

private:
    friend class TJsonParser;
    /// Appends a new child (no lookup); the parser's and Add's common step.
    TJsonNode* AppendChild(std::string_view NewName);
    /// Makes Node (without children) the last child, named as AppendChild names it.
    void AttachChild(TJsonNode* Node, std::string_view NewName);
    /// Frees the children and their lists without recursion.
    void FreeChildren();
    /// Moves every descendant into FSpare, emptied but with its storage kept, for the next parse.
    void RecycleChildren();
    /// A spare node of this root, or a new one.
    TJsonNode* TakeSpare();
    void IndexChild(TJsonNode* Child);

    std::vector<TJsonNode*> FChildren;
    /// Nodes of an earlier parse into this root: a reader parsing one object after another reuses
    /// them and their texts' storage instead of allocating each node again.
    std::unique_ptr<std::vector<TJsonNode*>> FSpare;
    /// Name -> first member, for objects with many members (a repeated key stays cheap).
    std::unique_ptr<std::unordered_map<std::string_view, TJsonNode*>> FNameIndex;
};

/// The values (not containers, not nulls) of the node and every node below it, with those of the
/// earlier occurrences of members given more than once (ValuesWrittenOver).
int64_t JsonLeafValues(const TJsonNode& Node);

/// Where one element of a document's root array stands in its text: [Start, Stop).
struct TJsonSpan {
    size_t Start = 0;
    size_t Stop = 0;
};

/// Checks the whole text as TJsonNode::Parse does, without building nodes, and when the root is an
/// array of objects (at least one, nothing else) lists where each element stands: each element
/// then parses alone to the node it would be in the whole document. False, with Spans empty,
/// for any other root; a text Parse refuses raises its EJsonException when the root is an array.
/// With a Path of member names the array is the one the whole document's tree has there, the root
/// an object; a member of the path given twice in one object raises EJsonException.
/// The values (not containers) of a text that is one object or array, checked as Parse checks it
/// but holding none of it; raises Parse's EJsonException (its offset in the text) on a fault.
int64_t CountJsonContainerValues(std::string_view Text);

/// With Count, Spans holds the first element alone and Count the elements: what is kept does not
/// grow with the array.
bool IndexJsonArrayOfObjects(std::string_view Text, std::vector<TJsonSpan>& Spans,
                             const std::vector<std::string>& Path = {}, int64_t* Count = nullptr);

/// The compact text of a node; WithPrefix puts the node's own member name (and ":") first, as
/// GetCompactText does.
std::string JsonCompactText(const TJsonNode& Node, bool WithPrefix);

/// The text as a quoted JSON string literal: quote and backslash escaped, control characters as
/// \b \t \n \f \r or \u00XX (a byte 0 too), every other byte copied.
std::string EncodeJsonString(std::string_view Text);
/// Appends Text as EncodeJsonString writes it, the hexadecimal digits of "\u00XX" escapes in lower
/// case when asked (as a canonical JSON text has them).
void AppendEncodedJsonString(std::string& Out, std::string_view Text, bool LowerCaseHex = false);
/// The decoded content of a quoted JSON string literal; empty for a malformed literal. Escaped
/// surrogate pairs give one 4-byte UTF-8 character; a lone surrogate gives U+FFFD.
std::string DecodeJsonString(std::string_view Literal);
/// Appends the decoded content of a well-formed literal's inner text (quotes stripped).
void AppendDecodedJsonText(std::string& Out, std::string_view Inner);
/// Why a quoted JSON string literal cannot be read as written (an escape JSON does not have, half
/// of a surrogate pair alone, or a zero character that no database stores), naming the character
/// where it starts; empty when it can.
std::string JsonEscapeFault(std::string_view Literal);
/// Whether the text is one JSON value by the standard grammar (no trailing commas, no leading
/// zeros, standard escapes only, no raw control characters, at most JsonMaxDepth deep).
bool IsStrictJsonText(std::string_view Text);
/// Whether the text is one JSON number by the standard grammar.
bool IsStrictJsonNumber(std::string_view Text);
