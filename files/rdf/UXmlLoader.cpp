// The RDF/XML loader: the RDF/XML grammar over the parsed document, with the entities the file
// declares expanded.
#include "files/rdf/UXmlLoader.h"
#include "platform/text/Charset.h"

#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/VirtualTable.h"
#include "platform/xml/XmlFileDecoder.h"

#include <pugixml.hpp>
#include <serd/serd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string XmlRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string XmlNs = "http://www.w3.org/XML/1998/namespace";

// Takes raw bytes, not characters: a byte of 0x80 or more counts as part of a name, so a UTF-8
// name of several bytes per character is followed whole without decoding. The casts matter because
// std::isalnum is undefined for a negative char.
bool IsNameChar(char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '-' || C == '.' ||
           C == ':' || static_cast<unsigned char>(C) >= 0x80;
}

/// A quoted text of a declaration at Pos; Pos moves past it.
bool ReadQuoted(const std::string& Text, size_t& Pos, std::string& Out) {
    // The white space is passed even when no quote follows, so Pos can have moved although the
    // result is false; Out is then left as it was.
    while (Pos < Text.size() && std::isspace(static_cast<unsigned char>(Text[Pos])))
        ++Pos;
    if (Pos >= Text.size() || (Text[Pos] != '"' && Text[Pos] != '\''))
        return false;
    const char Quote = Text[Pos];
    // The text ends at the next quote of the same kind, so the other kind may stand inside: 'say
    // "x"' gives say "x".
    const size_t End = Text.find(Quote, Pos + 1);
    if (End == std::string::npos)
        return false;
    Out = Text.substr(Pos + 1, End - Pos - 1);
    Pos = End + 1;
    return true;
}

// Reads up to white space, a quote or ">", after passing leading white space. The stopping
// character is left for the next call, and at the end of the text the result is empty.
std::string Word(const std::string& Text, size_t& Pos) {
    while (Pos < Text.size() && std::isspace(static_cast<unsigned char>(Text[Pos])))
        ++Pos;
    const size_t Start = Pos;
    while (Pos < Text.size() && !std::isspace(static_cast<unsigned char>(Text[Pos])) &&
           Text[Pos] != '"' && Text[Pos] != '\'' && Text[Pos] != '>')
        ++Pos;
    return Text.substr(Start, Pos - Start);
}

/// Finds the first element nested deeper than the grammar's descent may go, without descending.
struct TDepthWalker : pugi::xml_tree_walker {
    // A null node as long as nothing too deep has been met; Load tests it as a boolean after the
    // traversal.
    pugi::xml_node TooDeep;
    bool for_each(pugi::xml_node& Node) override {
        // pugixml gives the children of the node where the traversal starts depth 0, so
        // RdfMaxDepth levels of elements below the root pass and the first element on the next
        // level stops the walk. Text nodes at that depth are let through, as the grammar makes no
        // call for them.
        if (Node.type() != pugi::node_element || depth() < RdfMaxDepth)
            return true;
        TooDeep = Node;
        return false;
    }
};

/// The 1-based line of a byte offset of the file.
int64_t LineAt(const std::string& FileName, std::ptrdiff_t Offset) {
    std::ifstream In(FileName, std::ios::binary);
    int64_t Line = 1;
    char Buffer[65536];
    while (Offset > 0 && In) {
        In.read(Buffer, std::min<std::ptrdiff_t>(Offset, sizeof Buffer));
        const std::streamsize Got = In.gcount();
        if (Got <= 0)
            break;
        Line += std::count(Buffer, Buffer + Got, '\n');
        Offset -= Got;
    }
    return Line;
}

/// Follows the element and attribute names of the bytes read, as they are read, so that one too
/// long to name a column is refused before the document is held and parsed whole (the parser
/// holds each name, then the grammar copies it into the predicate's IRI).
struct TRdfXmlNameScan {
    // The state is kept between calls of Scan, so a name, a value or a comment cut by the end of
    // one block goes on in the next. Name counts the bytes of an element or attribute name, Tag
    // lies between the names of a tag, and Value runs to the closing quote.
    enum class TState { Text, Open, Name, Tag, Value, Bang, Comment, CData, Skip, Instruction };
    TState State = TState::Text;
    // The quote that opened the attribute value; the other kind of quote, or a ">", inside the
    // value does not end it.
    char Quote = 0;
    /// The bytes of a closing mark ("-->", "]]>", "?>") met so far.
    int Marks = 0;
    int64_t Line = 1;
    // Bytes of the current name so far. NameStart holds at most the first 80 of them, for the
    // message, so an overlong name costs no memory here.
    size_t NameBytes = 0;
    std::string NameStart;

    /// False once a name is past Longest bytes.
    bool Scan(const char* Bytes, size_t Count, size_t Longest) {
        for (size_t At = 0; At < Count; ++At) {
            const char Byte = Bytes[At];
            if (Byte == '\n')
                ++Line;
            switch (State) {
            case TState::Text:
                if (Byte == '<')
                    State = TState::Open;
                break;
            case TState::Open:
                // Name is the default for what follows "<", and the tests below replace it for "!"
                // and "?". The "/" of an end tag is not counted, so the name after it is measured
                // from zero like that of a start tag.
                State = TState::Name;
                NameBytes = 0;
                NameStart.clear();
                if (Byte == '!')
                    State = TState::Bang;
                else if (Byte == '?')
                    State = TState::Instruction;
                else if (Byte != '/' && !CountName(Byte, Longest))
                    return false;
                break;
            case TState::Name:
                if (IsNameChar(Byte)) {
                    if (!CountName(Byte, Longest))
                        return false;
                    break;
                }
                // The byte that ends a name belongs to the tag and may itself be the closing ">",
                // so it is handled by the Tag case at once instead of being lost.
                State = TState::Tag;
                [[fallthrough]];
            case TState::Tag:
                if (Byte == '>') {
                    State = TState::Text;
                } else if (Byte == '"' || Byte == '\'') {
                    State = TState::Value;
                    Quote = Byte;
                } else if (IsNameChar(Byte)) {
                    State = TState::Name;
                    NameBytes = 0;
                    NameStart.clear();
                    if (!CountName(Byte, Longest))
                        return false;
                }
                break;
            case TState::Value:
                if (Byte == Quote)
                    State = TState::Tag;
                break;
            case TState::Bang:
                // The first byte after "<!" decides: "-" starts a comment, "[" a CDATA section,
                // and all else is skipped to the next ">". For a comment that byte is the first
                // dash and is not counted in Marks, so "<!-->" does not close itself.
                State = Byte == '-' ? TState::Comment : Byte == '[' ? TState::CData : TState::Skip;
                Marks = 0;
                break;
            case TState::Comment:
            case TState::CData:
            case TState::Instruction: {
                // Mark is taken before State can change below, since the count of marks on this
                // byte still has to be made with the mark of the state it was read in.
                const char Mark = State == TState::Comment ? '-'
                                  : State == TState::CData ? ']'
                                                           : '?';
                const int Needed = State == TState::Instruction ? 1 : 2;
                // At least the needed marks, not exactly that many: "]]]>" has counted three by
                // the time ">" comes, and closes the section all the same.
                if (Byte == '>' && Marks >= Needed)
                    State = TState::Text;
                // Any other byte breaks the run. The closing ">" does so too, so Marks is zero
                // when the scan returns to Text, and an instruction, which sets no count on entry,
                // starts from zero.
                Marks = Byte == Mark ? Marks + 1 : 0;
                break;
            }
            case TState::Skip:
                if (Byte == '>')
                    State = TState::Text;
                break;
            }
        }
        return true;
    }

    // A name of exactly Longest bytes passes; with a limit of 100 the 101st byte gives false, and
    // Scan stops there with Line at the line of that byte.
    bool CountName(char Byte, size_t Longest) {
        if (NameStart.size() < 80)
            NameStart.push_back(Byte);
        return ++NameBytes <= Longest;
    }
};

// Compares full IRIs, so the prefix a file chooses for the RDF namespace makes no difference. The
// length is compared first, which turns most other names away cheaply and keeps "type" from
// matching a longer name such as "typeX".
bool IsSyntaxName(const std::string& Iri, const char* Local) {
    return Iri.size() == XmlRdfNs.size() + std::strlen(Local) && Iri.starts_with(XmlRdfNs) &&
           Iri.compare(XmlRdfNs.size(), std::string::npos, Local) == 0;
}

} // namespace

TXmlLoader::TXmlLoader() {
    FChunkSize = RdfStatementChunk;
}

// Defined here because the header only declares pugi::xml_document, and the unique_ptr needs the
// complete type to destroy it. FBytes is declared before FDocument, so the document is destroyed
// first, while the bytes it points into still exist.
TXmlLoader::~TXmlLoader() = default;

// Reads and decodes the bytes, parses them in place, collects the entities, checks the depth, and
// then reads the first chunk of statements. The order matters: attribute values cannot be expanded
// before the entities are known, and the recursive grammar may not start before the depth is
// checked.
void TXmlLoader::Load() {
    FResourceCount = 0;
    FStatementCount = 0;
    FRootChildren = 0;
    FBlankCounter = 0;
    FExpanded = 0;
    FEntities.clear();
    FFaults.clear();
    // A document left from an earlier load is replaced before FBytes is cleared, since its nodes
    // point into those bytes.
    FDocument = std::make_unique<pugi::xml_document>();
    // Entity references are resolved here, not by the parser, which would keep an undeclared one
    // as text.
    const unsigned Options =
        (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype | pugi::parse_ws_pcdata;
    // The file is read a block at a time into the buffer the parser works in, in place.
    const size_t Block = BlockBytesForTests() > 0 ? BlockBytesForTests() : RdfXmlBlockBytes;
    FBytes.clear();
    FBytes.shrink_to_fit();
    {
        std::ifstream In(FFileName, std::ios::binary);
        if (!In)
            throw EKestrova("Can not open file " + FFileName + ": " + std::strerror(errno));
        std::error_code SizeError;
        // The size is used to reserve room and nothing else. If it cannot be had, the buffer grows
        // as the blocks arrive.
        const uintmax_t Size = std::filesystem::file_size(FFileName, SizeError);
        if (!SizeError)
            FBytes.reserve(static_cast<size_t>(Size));
        std::string Piece(Block, '\0');
        // Names are followed in a file of bytes that read as ASCII, not in UTF-16 or UTF-32.
        TRdfXmlNameScan Names;
        // Without a limit on the predicate's length there is nothing to enforce, and the scan is
        // left out.
        bool Scanned = LongestPredicate() > 0;
        while (In) {
            ThrowIfStopRequested("Reading the RDF file");
            In.read(Piece.data(), static_cast<std::streamsize>(Piece.size()));
            const auto Got = static_cast<size_t>(In.gcount());
            // Looks at the first block alone. A zero in either of the first two bytes, or a first
            // byte of 0xFE or 0xFF, marks wide characters, where a scan by single bytes would
            // misread the markup. A UTF-8 byte order mark starts with 0xEF and does not turn the
            // scan off.
            if (FBytes.empty() && Got > 0 &&
                (Piece[0] == '\0' || static_cast<unsigned char>(Piece[0]) >= 0xFE ||
                 (Got > 1 && Piece[1] == '\0')))
                Scanned = false;
            if (Scanned && !Names.Scan(Piece.data(), Got, LongestPredicate())) {
                // The bytes read so far are dropped first, so that the refusal does not hold a
                // large file in memory.
                FBytes.clear();
                FBytes.shrink_to_fit();
                RefusePredicate(Names.NameStart,
                                "an XML name of more than " + std::to_string(LongestPredicate()) +
                                    " bytes, at line " + std::to_string(Names.Line));
            }
            // The last read is normally short and sets the end and fail flags of the stream, but
            // its bytes are counted in Got and must still be kept.
            FBytes.append(Piece.data(), Got);
        }
        // Tests bad, not fail: the fail flag is also set by the ordinary short read at the end of
        // the file.
        if (In.bad())
            throw EKestrova("Can not read file " + FFileName + ": " + std::strerror(errno));
    }
    // The encoding is decided and decoded as the XML load does it, not by the parser's own
    // detection: a declared code page reads as the program's other readers read it (Shift_JIS
    // 5C and 7E as the backslash and the tilde).
    // A block at a time, so that a stop is answered while a large file in a code page is
    // decoded (and the decoder's room stays a block's).
    {
        XmlFileDecoder Decoder;
        std::vector<std::string_view> Pieces;
        std::string Text;
        const std::string_view Bytes(FBytes);
        // The loop has no condition so that the decoder is called with Last set once even for an
        // empty file. At stops at the size, which keeps substr within its range.
        for (size_t At = 0;;) {
            ThrowIfStopRequested("Reading the RDF file");
            const std::string_view Part = Bytes.substr(At, Block);
            At += Part.size();
            const bool Last = At >= Bytes.size();
            if (!Decoder.Decode(Part, Last, Pieces))
                throw EKestrova("Can not parse XML file " + FFileName + ": " + Decoder.Error());
            // UTF-8 is parsed where it was read; the decoder only checks it.
            if (!Decoder.Charset().empty() && Decoder.Charset() != "UTF-8") {
                if (Text.empty())
                    Text.reserve(Bytes.size() + Bytes.size() / 2);
                for (std::string_view Piece : Pieces)
                    Text += Piece;
            }
            Pieces.clear();
            if (Last)
                break;
        }
        if (Decoder.Charset() != "UTF-8")
            FBytes.swap(Text);
    }
    // The text is UTF-8 by now, whatever the file was in, so the encoding is stated and the parser
    // does not guess it. Parsing in place makes the nodes point into FBytes, which must not be
    // changed or moved as long as FDocument is in use.
    const pugi::xml_parse_result Result =
        FDocument->load_buffer_inplace(FBytes.data(), FBytes.size(), Options, pugi::encoding_utf8);
    if (!Result)
        throw EKestrova("Can not parse XML file " + FFileName + ": " + Result.description() +
                        " at offset " + std::to_string(Result.offset));
    FDocumentBase = "file://" + std::filesystem::absolute(FFileName).string();
    // Comes before the first call of Expand: a namespace is often declared through an entity, as
    // in xmlns:owl="&owl;", and would otherwise be refused as undeclared.
    ReadDocType();
    pugi::xml_node Root = FDocument->document_element();
    if (!Root)
        return;
    // The grammar below descends into nested elements on the stack.
    TDepthWalker Walker;
    Root.traverse(Walker);
    if (Walker.TooDeep)
        throw EKestrova("The file " + FFileName + " nests elements more than " +
                        std::to_string(RdfMaxDepth) + " levels deep at line " +
                        std::to_string(LineAt(FFileName, Walker.TooDeep.offset_debug())) +
                        "; it is not read");
    for (const pugi::xml_node Child : Root.children())
        if (Child.type() == pugi::node_element)
            ++FRootChildren;
    ReadNamespaces();
    // The flag is up for this first read alone; chunks read later through LoadNext find it down.
    FWhole = FSmallFile;
    ReadResources();
    FWhole = false;
    // Scales the statements read so far up to the whole file: 500 statements from 100 of 1000
    // resources give an estimate of 5000. Without a resource there is nothing to divide by, and
    // the estimate is 0. When the whole file was read, the estimate equals the count.
    FEstimate = FResourceCount == 0 ? 0
                                    : std::llround(static_cast<double>(FStatementCount) *
                                                   static_cast<double>(FRootChildren) /
                                                   static_cast<double>(FResourceCount));
}

// Progress is measured in whole child elements of the root, not in statements, because a resource
// is read with all its nested elements or not at all.
bool TXmlLoader::HasMore() {
    return FResourceCount < FRootChildren;
}

// Replaces the table's rows by the next chunk. FResourceCount tells ReadResources where to go on,
// and the parsed document stays in memory between the calls.
void TXmlLoader::LoadNext() {
    FTable->Empty();
    FFaults.clear();
    ReadResources();
}

// Starts again at the first resource without parsing the file anew; FRootChildren stays, as the
// document is the same. The blank node counter goes back to zero so that a second pass, which
// meets the nodes in the same order, makes the same labels.
void TXmlLoader::Reset() {
    FResourceCount = 0;
    FStatementCount = 0;
    FBlankCounter = 0;
    LoadNext();
}

void TXmlLoader::ReadDocType() {
    for (const pugi::xml_node Node : FDocument->children()) {
        if (Node.type() != pugi::node_doctype)
            continue;
        const std::string Text = Node.value();
        for (size_t At = Text.find("<!ENTITY"); At != std::string::npos;
             At = Text.find("<!ENTITY", At + 1)) {
            // Past the eight characters of "<!ENTITY".
            size_t Pos = At + 8;
            std::string Name = Word(Text, Pos);
            // Parameter entities serve the DOCTYPE only.
            if (Name == "%")
                continue;
            std::string Value;
            const size_t Before = Pos;
            if (ReadQuoted(Text, Pos, Value)) {
                // The value is stored as written, with its own references still in it; Expand
                // resolves them when the entity is used.
                FEntities[Name] = {true, Value};
                continue;
            }
            Pos = Before;
            const std::string Kind = Word(Text, Pos);
            // An external entity is remembered without a value. Declaring one does no harm, and
            // the file is refused when Expand meets a reference to it.
            if (Kind == "SYSTEM" || Kind == "PUBLIC")
                FEntities[Name] = {false, {}};
        }
    }
}

// Copies the text between references as it is and appends what each reference stands for. An "&"
// that comes from &amp; goes straight to the output and is not read again as the start of a
// reference.
std::string TXmlLoader::Expand(const char* Raw, int Depth) {
    std::string Out;
    const size_t Size = std::strlen(Raw);
    Out.reserve(Size);
    for (size_t Pos = 0; Pos < Size;) {
        // Jumps from one "&" to the next, so text without references is copied in one piece.
        const char* Amp = static_cast<const char*>(std::memchr(Raw + Pos, '&', Size - Pos));
        if (!Amp) {
            Out.append(Raw + Pos, Size - Pos);
            break;
        }
        Out.append(Raw + Pos, static_cast<size_t>(Amp - (Raw + Pos)));
        Pos = static_cast<size_t>(Amp - Raw) + 1;
        size_t End = Pos;
        // "#" is allowed here, beside the name characters, for character references. The scan has
        // to end at a ";" and the name may not be empty, so "a & b" and "&;" are both refused
        // below.
        while (End < Size && Raw[End] != ';' && (Raw[End] == '#' || IsNameChar(Raw[End])))
            ++End;
        if (End >= Size || Raw[End] != ';' || End == Pos)
            throw EKestrova("Can not parse XML file " + FFileName + ": a \"&\" that starts no " +
                            "entity or character reference");
        const std::string Name(Raw + Pos, End - Pos);
        Pos = End + 1;
        if (Name[0] == '#') {
            // &#x41; leaves "41" to be read in base 16 and &#65; leaves "65" to be read in base
            // 10; both give code 65, the letter A. A reference without digits reads as 0 and is
            // refused with the codes out of range.
            const bool Hex = Name.size() > 1 && (Name[1] == 'x' || Name[1] == 'X');
            char* Stop = nullptr;
            const unsigned long Code =
                std::strtoul(Name.c_str() + (Hex ? 2 : 1), &Stop, Hex ? 16 : 10);
            if (!Stop || *Stop != '\0' || Code == 0 || Code > 0x10FFFF)
                throw EKestrova("Can not parse XML file " + FFileName + ": the character &" + Name +
                                "; is not valid");
            AppendUtf8(Out, static_cast<uint32_t>(Code));
            continue;
        }
        static const std::pair<const char*, char> Predefined[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool Known = false;
        // The five names of XML itself are looked up before FEntities, so a DOCTYPE cannot give
        // them another meaning.
        for (const auto& [Entity, Char] : Predefined) {
            if (Name == Entity) {
                Out += Char;
                Known = true;
                break;
            }
        }
        if (Known)
            continue;
        const auto Found = FEntities.find(Name);
        if (Found == FEntities.end())
            throw EKestrova("Can not parse XML file " + FFileName + ": the entity &" + Name +
                            "; is not declared");
        if (!Found->second.first)
            throw EKestrova("The file " + FFileName + " uses the external entity &" + Name +
                            "; which is not read: external entities are refused");
        // Each replacement is expanded one level deeper, so a chain of 16 entities passes and the
        // 17th is refused. This is also what ends an entity that refers to itself, directly or
        // through others.
        if (Depth >= 16)
            throw EKestrova("The entities of " + FFileName + " refer to each other too deeply (&" +
                            Name + ";)");
        const std::string Replacement = Expand(Found->second.second.c_str(), Depth + 1);
        // Replacements are counted at each level: when a is "&b;&b;" and b has 10 bytes, one use
        // of a adds 10, 10 and 20. The total therefore limits the work of nested entities as well
        // as the length of the result.
        FExpanded += static_cast<int64_t>(Replacement.size());
        if (FExpanded > RdfXmlEntityLimit)
            throw EKestrova("The entities of " + FFileName + " expand to more than " +
                            std::to_string(RdfXmlEntityLimit) + " bytes; the file is not read");
        Out += Replacement;
    }
    return Out;
}

// Puts the root's declarations into FPrefixes, where a prefix already listed gets the file's IRI
// instead of a second entry. Names in the document are resolved through FNamespaces, not through
// this list.
void TXmlLoader::ReadNamespaces() {
    for (const pugi::xml_attribute Attribute : FDocument->document_element().attributes()) {
        std::string Name = Attribute.name();
        if (!Name.starts_with("xmlns"))
            continue;
        if (const size_t Found = Name.find("xmlns:"); Found != std::string::npos)
            Name.erase(Found, 6);
        const std::string Value = Expand(Attribute.value());
        bool Replaced = false;
        for (auto& Prefix : *FPrefixes) {
            if (Prefix.first == Name) {
                Prefix.second = Value;
                Replaced = true;
            }
        }
        if (!Replaced)
            FPrefixes->emplace_back(Name, Value);
    }
}

// Adds the element's own declarations on top of those around it. The caller notes the size of
// FNamespaces before the call and cuts it back when the element is done.
void TXmlLoader::PushNamespaces(const pugi::xml_node& Node) {
    for (const pugi::xml_attribute Attribute : Node.attributes()) {
        const char* Name = Attribute.name();
        if (std::strcmp(Name, "xmlns") == 0)
            FNamespaces.emplace_back("", Expand(Attribute.value()));
        else if (std::strncmp(Name, "xmlns:", 6) == 0)
            FNamespaces.emplace_back(Name + 6, Expand(Attribute.value()));
    }
}

std::string TXmlLoader::NameIri(const char* Name) const {
    const char* Colon = std::strchr(Name, ':');
    const std::string Prefix = Colon ? std::string(Name, static_cast<size_t>(Colon - Name)) : "";
    const char* Local = Colon ? Colon + 1 : Name;
    if (Prefix == "xml")
        return XmlNs + Local;
    // Searches from the innermost declaration outwards, so an inner element may bind a prefix anew
    // for itself and its content. With "ex" bound to an IRI ending in "a#", ex:name gives that IRI
    // followed by "name".
    for (auto It = FNamespaces.rbegin(); It != FNamespaces.rend(); ++It)
        if (It->first == Prefix)
            return It->second + Local;
    return {};
}

std::string TXmlLoader::NodeIdLabel(const std::string& Value) const {
    // A name holds no "#": such a label could be one this loader makes up.
    if (Value.empty() || Value.find_first_of("#: \t\r\n") != std::string::npos)
        throw EKestrova("Can not parse XML file " + FFileName + ": the rdf:nodeID value \"" +
                        Value.substr(0, 80) + "\" is not a name");
    return "_:" + Value;
}

std::string TXmlLoader::NewBlank() {
    // An rdf:nodeID is a name without "#": no node of the file has this label.
    return RdfMadeUpBlankPrefix + std::to_string(++FBlankCounter);
}

// Takes the direct text children alone and joins them, so text broken up by CDATA sections comes
// out as one value. In a CDATA section an "&" is plain text, so that part is not expanded. White
// space is kept, even where it is all the element holds.
std::string TXmlLoader::Text(const pugi::xml_node& Node) {
    std::string Result;
    for (const pugi::xml_node Child : Node.children()) {
        if (Child.type() == pugi::node_pcdata)
            Result += Expand(Child.value());
        else if (Child.type() == pugi::node_cdata)
            Result += Child.value();
    }
    return Result;
}

void TXmlLoader::Add(const std::string& Subject, const std::string& Predicate,
                     const std::string& Object, TRdfObjectKind Kind, const std::string& Tag) {
    // The stop request is looked at before the first statement and then once in 4096, which keeps
    // its cost out of the common path.
    if (FStatementCount % 4096 == 0)
        ThrowIfStopRequested("Reading the statements of the RDF file");
    // A literal is no class, whatever its text.
    if (IsSyntaxName(Predicate, "type") &&
        (Kind == TRdfObjectKind::Iri || Kind == TRdfObjectKind::Blank))
        AddClass(Object);
    AddTriple(Subject, Predicate, Object, Kind, {}, Tag);
    ++FStatementCount;
}

void TXmlLoader::ReadResources() {
    if (!FDocument)
        return;
    const pugi::xml_node Root = FDocument->document_element();
    // The namespace stack is built anew for each chunk. This also clears what an exception may
    // have left on it, since the cutting back at the end of an element is then not reached.
    FNamespaces.clear();
    PushNamespaces(Root);
    TScope Scope{FDocumentBase, {}};
    if (const pugi::xml_attribute Base = Root.attribute("xml:base"))
        Scope.Base = ResolveRdfIri(Expand(Base.value()), Scope.Base);
    if (const pugi::xml_attribute Language = Root.attribute("xml:lang"))
        Scope.Language = Expand(Language.value());
    if (!IsSyntaxName(NameIri(Root.name()), "RDF")) {
        // A single node element may stand without rdf:RDF around it.
        if (FResourceCount == 0) {
            FRootChildren = 1;
            // NodeElement applies the root's namespaces, xml:base and xml:lang itself, so it is
            // given the bare document base and an empty stack. With Scope, a relative xml:base
            // would be resolved twice.
            FNamespaces.clear();
            NodeElement(Root, {FDocumentBase, {}});
            FResourceCount = 1;
        }
        return;
    }
    int64_t Index = 0;
    int64_t Read = 0;
    for (const pugi::xml_node Child : Root.children()) {
        if (Child.type() != pugi::node_element)
            continue;
        // Passes over the resources of earlier chunks: with FResourceCount at 200, the elements 0
        // to 199 are skipped and reading goes on at 200.
        if (Index++ < FResourceCount)
            continue;
        // Asked between resources and not within one, so a chunk ends at a whole resource and can
        // hold more statements than its nominal size.
        if (ChunkFull(Read))
            break;
        NodeElement(Child, Scope);
        ++FResourceCount;
        ++Read;
    }
}

// Collects the attributes first and adds statements afterwards, because attributes may stand in
// any order and the subject may be named after a property attribute. Property elements follow, and
// through them nested nodes, by mutual recursion with PropertyElement.
std::string TXmlLoader::NodeElement(const pugi::xml_node& Node, const TScope& Outer) {
    const size_t Mark = FNamespaces.size();
    PushNamespaces(Node);
    TScope Scope = Outer;
    // Set before the attributes are read, so an xml:base on this element applies to its own
    // rdf:about even when it is written after it.
    if (const pugi::xml_attribute Base = Node.attribute("xml:base"))
        Scope.Base = ResolveRdfIri(Expand(Base.value()), Outer.Base);
    if (const pugi::xml_attribute Language = Node.attribute("xml:lang"))
        Scope.Language = Expand(Language.value());
    std::string Subject;
    std::vector<std::pair<std::string, std::string>> Properties;
    std::vector<std::string> Types;
    for (const pugi::xml_attribute Attribute : Node.attributes()) {
        const char* Name = Attribute.name();
        if (std::strncmp(Name, "xmlns", 5) == 0 && (Name[5] == '\0' || Name[5] == ':'))
            continue;
        const std::string Iri = NameIri(Name);
        if (Iri.empty() || Iri.starts_with(XmlNs))
            continue;
        const std::string Value = Expand(Attribute.value());
        if (IsSyntaxName(Iri, "about"))
            Subject = ResolveRdfIri(Value, Scope.Base);
        else if (IsSyntaxName(Iri, "ID"))
            Subject = ResolveRdfIri("#" + Value, Scope.Base);
        else if (IsSyntaxName(Iri, "nodeID"))
            Subject = NodeIdLabel(Value);
        else if (IsSyntaxName(Iri, "type"))
            Types.push_back(ResolveRdfIri(Value, Scope.Base));
        else if (!IsSyntaxName(Iri, "bagID") && !IsSyntaxName(Iri, "aboutEach") &&
                 !IsSyntaxName(Iri, "aboutEachPrefix"))
            Properties.emplace_back(Iri, Value);
    }
    if (Subject.empty())
        Subject = NewBlank();
    const std::string ElementIri = NameIri(Node.name());
    // A typed element such as ex:Person states its own type, while rdf:Description states none. An
    // element whose prefix is not declared gets no type statement, but its attributes and children
    // are still read.
    if (!IsSyntaxName(ElementIri, "Description") && !ElementIri.empty())
        Add(Subject, XmlRdfNs + "type", ElementIri, TRdfObjectKind::Iri);
    for (const std::string& Type : Types)
        Add(Subject, XmlRdfNs + "type", Type, TRdfObjectKind::Iri);
    for (const auto& [Predicate, Value] : Properties)
        Add(Subject, Predicate, Value, RdfLiteralKind(Scope.Language, true), Scope.Language);
    // One counter for the children of this node, handed on by reference, so the rdf:li numbers
    // start at 1 again in the next node.
    int ListIndex = 0;
    for (const pugi::xml_node Child : Node.children())
        if (Child.type() == pugi::node_element)
            PropertyElement(Child, Subject, Scope, ListIndex);
    FNamespaces.resize(Mark);
    return Subject;
}

void TXmlLoader::PropertyElement(const pugi::xml_node& Node, const std::string& Subject,
                                 const TScope& Outer, int& ListIndex) {
    const size_t Mark = FNamespaces.size();
    PushNamespaces(Node);
    TScope Scope = Outer;
    if (const pugi::xml_attribute Base = Node.attribute("xml:base"))
        Scope.Base = ResolveRdfIri(Expand(Base.value()), Outer.Base);
    if (const pugi::xml_attribute Language = Node.attribute("xml:lang"))
        Scope.Language = Expand(Language.value());
    std::string Predicate = NameIri(Node.name());
    // Without a predicate no statement can be made, so the element is passed over with all it
    // holds and the reading goes on. The namespaces are cut back on this early way out too.
    if (Predicate.empty()) {
        AddFault(std::string("the property element ") + Node.name() +
                 " has a prefix that is not declared; its statement was skipped");
        FNamespaces.resize(Mark);
        return;
    }
    // The second rdf:li of a node becomes rdf:_2. The counter belongs to the node element around
    // it, or to the blank node of a parseType Resource.
    if (IsSyntaxName(Predicate, "li"))
        Predicate = XmlRdfNs + "_" + std::to_string(++ListIndex);
    std::string Resource, NodeId, ParseType, Id, Datatype;
    // Flags beside the strings, so that an attribute that is present counts as given whatever its
    // value resolves to.
    bool HasResource = false, HasNodeId = false;
    std::vector<std::pair<std::string, std::string>> Properties;
    for (const pugi::xml_attribute Attribute : Node.attributes()) {
        const char* Name = Attribute.name();
        if (std::strncmp(Name, "xmlns", 5) == 0 && (Name[5] == '\0' || Name[5] == ':'))
            continue;
        const std::string Iri = NameIri(Name);
        if (Iri.empty() || Iri.starts_with(XmlNs))
            continue;
        const std::string Value = Expand(Attribute.value());
        if (IsSyntaxName(Iri, "resource")) {
            Resource = ResolveRdfIri(Value, Scope.Base);
            HasResource = true;
        } else if (IsSyntaxName(Iri, "nodeID")) {
            NodeId = NodeIdLabel(Value);
            HasNodeId = true;
        } else if (IsSyntaxName(Iri, "parseType")) {
            ParseType = Value;
        } else if (IsSyntaxName(Iri, "ID")) {
            Id = ResolveRdfIri("#" + Value, Scope.Base);
        } else if (IsSyntaxName(Iri, "datatype")) {
            Datatype = ResolveRdfIri(Value, Scope.Base);
        } else if (!IsSyntaxName(Iri, "bagID")) {
            Properties.emplace_back(Iri, Value);
        }
    }
    std::vector<pugi::xml_node> Elements;
    for (const pugi::xml_node Child : Node.children())
        if (Child.type() == pugi::node_element)
            Elements.push_back(Child);
    std::string Object;
    TRdfObjectKind Kind = TRdfObjectKind::Blank;
    // A literal's datatype, else its language, as the other syntaxes' loaders keep them.
    std::string Tag;
    if (ParseType == "Resource") {
        // The element's content describes a new blank node: its child elements become that node's
        // properties, without a node element in between, and count their rdf:li from 1.
        Object = NewBlank();
        Add(Subject, Predicate, Object, Kind);
        int InnerIndex = 0;
        for (const pugi::xml_node& Child : Elements)
            PropertyElement(Child, Object, Scope, InnerIndex);
        FNamespaces.resize(Mark);
        return;
    }
    if (ParseType == "Collection") {
        // The members are read completely before the list is built, so their own statements come
        // before those of the cells.
        std::vector<std::string> Members;
        for (const pugi::xml_node& Child : Elements)
            Members.push_back(NodeElement(Child, Scope));
        if (Members.empty()) {
            Object = XmlRdfNs + "nil";
            Kind = TRdfObjectKind::Iri;
        } else {
            std::vector<std::string> Cells;
            for (size_t Index = 0; Index < Members.size(); ++Index)
                Cells.push_back(NewBlank());
            // Two members A and B give cells c1 and c2 with the statements c1 first A, c1 rest c2,
            // c2 first B and c2 rest rdf:nil; the object is c1. All labels are made beforehand
            // because a cell refers to the one after it. An empty collection is rdf:nil itself.
            for (size_t Index = 0; Index < Members.size(); ++Index) {
                Add(Cells[Index], XmlRdfNs + "first", Members[Index], RdfNodeKind(Members[Index]));
                if (Index + 1 < Members.size())
                    Add(Cells[Index], XmlRdfNs + "rest", Cells[Index + 1], TRdfObjectKind::Blank);
                else
                    Add(Cells[Index], XmlRdfNs + "rest", XmlRdfNs + "nil", TRdfObjectKind::Iri);
            }
            Object = Cells.front();
        }
    } else if (!ParseType.empty()) {
        // "Literal" and any other kind: the content as XML text.
        std::ostringstream Xml;
        for (const pugi::xml_node Child : Node.children())
            Child.print(Xml, "", pugi::format_raw);
        Object = Xml.str();
        Tag = XmlRdfNs + "XMLLiteral";
        Kind = TRdfObjectKind::TypedLiteral;
    } else if (!Elements.empty()) {
        // The nested node's statements are added before the one that points to it, since its
        // subject is known when the call returns.
        Object = NodeElement(Elements.front(), Scope);
        Kind = RdfNodeKind(Object);
    } else if (HasResource || HasNodeId || !Properties.empty()) {
        // rdf:resource goes before rdf:nodeID, and with neither of them the property attributes
        // describe a new blank node. In all three cases those attributes become statements about
        // the object, not about Subject.
        Object = HasResource ? Resource : HasNodeId ? NodeId : NewBlank();
        Kind = HasResource ? TRdfObjectKind::Iri : TRdfObjectKind::Blank;
        for (const auto& [Property, Value] : Properties)
            Add(Object, Property, Value, RdfLiteralKind(Scope.Language, true), Scope.Language);
    } else {
        // Also reached by an empty element with no such attributes, which gives a literal with
        // empty text. A datatype takes the place of the language in scope, so a literal carries
        // one of the two and not both.
        Object = Text(Node);
        Tag = Datatype.empty() ? Scope.Language : Datatype;
        Kind = RdfLiteralKind(Tag, Datatype.empty());
    }
    Add(Subject, Predicate, Object, Kind, Tag);
    // An rdf:ID on a property element names the statement just added, which takes four more
    // statements about that IRI. With the language or datatype in Tag passed on, the object of the
    // reification is the same literal and not just the same text.
    if (!Id.empty()) {
        // The statement itself is named: its reification, its object the same term.
        Add(Id, XmlRdfNs + "type", XmlRdfNs + "Statement", TRdfObjectKind::Iri);
        Add(Id, XmlRdfNs + "subject", Subject, RdfNodeKind(Subject));
        Add(Id, XmlRdfNs + "predicate", Predicate, TRdfObjectKind::Iri);
        Add(Id, XmlRdfNs + "object", Object, Kind, Tag);
    }
    FNamespaces.resize(Mark);
}
