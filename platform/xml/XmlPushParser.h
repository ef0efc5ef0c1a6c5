// XML text read piece by piece through libxml2's push parser into pugixml nodes: the entities a
// file declares in its DOCTYPE are expanded within a limit, external ones are never read.
#pragma once

#include "platform/xml/XmlFileDecoder.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// Builds pugixml nodes from XML bytes fed in any pieces. Whitespace-only text between markup is
/// dropped unless it is all an element holds; text, CDATA and comments become nodes; processing
/// instructions and the DOCTYPE do not. Entity references are replaced by their declared text; a
/// reference to an external entity stops the read with an error naming it, and so does an expansion
/// that grows past ExpansionFactor times the bytes read (plus ExpansionSlack).
///
/// Two modes: the whole document under a pugixml document, or only the record elements (the
/// children named Record of the element that Container leads to: the root, then the first child
/// element of each name in turn), each as a top node of a batch document that the caller empties
/// between batches.
class XmlPushParser {
public:
    static constexpr uint64_t ExpansionFactor = 10;
    static constexpr uint64_t ExpansionSlack = uint64_t{8} << 20;
    /// The longest value (text or attribute) the parser takes.
    static constexpr uint64_t MaxValueBytes = 1000000000;
    /// An attribute value longer than this (1 MiB) in text read through FeedFile is never given
    /// to the XML library, which builds a value whole and slowly: it is decoded here as it comes,
    /// and kept only when LongAttributes says so (an unread one costs nothing but its scan).
    static constexpr size_t DefaultHeldValueBytes = size_t{1} << 20;
    /// Sets that length and the longest attribute value kept (MaxValueBytes by default) for
    /// every parser; tests hold short values back.
    static void SetHeldValueLimits(size_t HeldFrom, uint64_t Longest);
    /// Which long attribute values (see DefaultHeldValueBytes) are kept: every one, those of the
    /// attributes named (ASCII letter case ignored), none (the value is read as empty), or the
    /// first DefaultHeldValueBytes of each (for a sample, which shows no more).
    enum class Keep : unsigned char { All, Named, None, Head };
    /// Applies to the values met from here on; StartDocument and StartRecords keep every one.
    /// In the records mode a value outside every record is never kept: no record holds it.
    void LongAttributes(Keep Mode, std::vector<std::string> Names = {});
    /// In the records mode a run of text (or a CDATA section) longer than DefaultHeldValueBytes is
    /// kept whole only
    /// where it may be read: in a record, under an element of one of these names (ASCII letter
    /// case ignored; "#text" keeps every one), while long attribute values are kept (All or
    /// Named). Else the parser gets its start alone (and a character that is no blank, when the
    /// start is all blanks), its further bytes checked and passed over as they come. Without a
    /// call, every text of a record is kept while attribute values are.
    void LongTexts(std::vector<std::string> Names);
    /// The long attribute values and texts of records read as empty, or cut, since the start.
    uint64_t LongValuesPassed() const { return HeldPassed_; }
    /// The longest name (of an element, an attribute or a processing instruction) read from text
    /// read through FeedFile; a longer one ends the read as it passes the limit.
    static constexpr size_t MaxNameBytes = 4000;
    /// Ends the messages of a fault that is a limit of the reader, not of the file.
    static constexpr const char* LimitWords = "a limit of the XML reader; the file is not read";
    /// Whether Error (as Error() gave it) tells of a limit of the reader.
    static bool IsLimitFault(std::string_view Error);
    /// The fault of an element of the path to the records given twice in one element: the
    /// records under the second would be lost without a word, and which the path means cannot be
    /// told. The tree of the whole document names it alike. Where: " at line L, column C".
    static std::string RepeatedPathFault(std::string_view Name, std::string_view Where = {});
    static bool IsRepeatedPathFault(std::string_view Error);

    /// Where the scan of the text stands: within which kind of token of the grammar (or between
    /// the bytes that start one). Each kind is bounded or passed over as it streams.
    enum class Scan : unsigned char {
        Text,
        Lt,
        Bang,
        Comment,
        CData,
        Instruction,
        Declaration,
        DeclarationLt,
        TagName,
        InTag,
        Value,
        EndTag
    };
    /// The last kind: the kinds run from Scan::Text to here.
    static constexpr Scan LastScan = Scan::EndTag;

    XmlPushParser();
    ~XmlPushParser();
    XmlPushParser(const XmlPushParser&) = delete;
    XmlPushParser& operator=(const XmlPushParser&) = delete;

    /// Reads the whole document into Target. With IgnoreDeclaredEncoding the bytes are taken as
    /// UTF-8 whatever the declaration says (they were decoded already).
    void StartDocument(pugi::xml_document& Target, bool IgnoreDeclaredEncoding);
    /// Reads only the record elements. Container holds the element names below the root; a Record
    /// of "*" takes every child element, an empty one none.
    void StartRecords(std::vector<std::string> Container, std::string Record);
    /// After StartRecords: the root element must have this name, or no record and no container
    /// is found (an empty name takes any root).
    void ExpectRoot(std::string Name);
    /// Reads only the names of the child elements of the element Container leads to (as
    /// StartRecords takes it; a later element of a container name is passed over, as the tree
    /// looks at the first), each once in document order; no node is kept. Past MaxNameListBytes
    /// of distinct names the read ends with an error.
    void StartNames(std::vector<std::string> Container);
    static constexpr size_t MaxNameListBytes = size_t{8} << 20;
    const std::vector<std::string>& Names() const { return Names_; }

    /// What a watch on the width of records looks at: the records as StartRecords names them (the
    /// element names below the root, then the record's name or "*"), the first Records of them in
    /// document order, and the most names (ASCII letter case ignored) their children may have.
    struct WidthWatch {
        std::vector<std::string> Container;
        std::string Record;
        size_t Records = 0;
        size_t Limit = 0;
        /// The most attributes any start tag may have (0: no bound).
        size_t Attributes = 0;
        /// The most nodes (elements, texts, comments) a watched record may hold (0: no bound):
        /// names met again make no column, but each one is a node held until the record ends.
        size_t Nodes = 0;
    };
    /// Every record, however many.
    static constexpr size_t AllRecords = static_cast<size_t>(-1);
    /// Stops the read with an error as soon as a watched record has child elements without child
    /// elements of their own of more distinct names than the limit, before the rest of it is
    /// parsed, or a start tag has more attributes than its bound, before the parser is given the
    /// tag (WidthPassed then tells); in either mode. Given after Start..., which ends it.
    void Watch(WidthWatch What);
    bool WidthPassed() const { return WidthPassed_; }

    /// Parses the next bytes; Last ends the document. False once a fault was met (Error says what
    /// and where); later calls do nothing. Raises EStopRequested when the process was asked to
    /// stop: it is looked at between pieces and as elements and texts are met.
    bool Feed(const char* Data, size_t Size, bool Last);
    /// Parses the next bytes of a file in its own encoding, decided as XmlFileDecoder decides it
    /// (the declaration is not read again); every call of a document goes through here then.
    bool FeedFile(const char* Data, size_t Size, bool Last);
    const std::string& Error() const { return Error_; }

    /// The records completed since the last DropRecords, in document order.
    const std::vector<pugi::xml_node>& Records() const { return Records_; }
    /// Frees the nodes of the records handed out so far; a record still being read is kept.
    void DropRecords();
    /// Whether the whole container path named elements (known once the last of them started).
    bool ContainerFound() const { return ContainerFound_; }
    /// Bytes fed so far.
    uint64_t BytesFed() const { return Consumed_; }

private:
    struct Callbacks;
    void Reset();
    void Fail(const std::string& Message);
    void FlushText();
    void FlushCData();
    void AddText(const char* Text, size_t Size);
    void OpenElement(const char* Name, const char** Attributes);
    void CloseElement(const char* Name);
    void AddComment(const char* Text);
    void AddCData(const char* Text, size_t Size);
    /// Fails for a kept text or CDATA section (What) past the longest value.
    void FailLongText(const char* What);
    bool Capturing() const { return WholeDocument_ || CaptureDepth_ > 0; }
    void Produced(size_t Size);
    /// Counts the text of an entity as a reference expands it.
    void Referenced(size_t Size);
    void FailExpansion();
    /// Removes the blank text children of Element.
    static void DropBlankTexts(pugi::xml_node Element);
    /// Follows the watched records as an element opens at Depth_.
    void WatchElement(const char* Name);
    /// Counts a node of the watched record open, if any; fails past the bound.
    void WatchNode();
    /// Looked at in the callbacks: stops the parser when the process was asked to stop.
    bool StopAsked();
    /// A place in the text as the parser counts it: lines from 1 (a LF ends one), characters of
    /// the line from 1.
    struct Place {
        uint64_t Line = 1;
        uint64_t Column = 1;
        bool operator==(const Place&) const = default;
        bool NotAfter(const Place& Other) const {
            return Line < Other.Line || (Line == Other.Line && Column <= Other.Column);
        }
    };
    static void Advance(Place& At, const char* Data, size_t Size);
    /// The place of byte At of the piece being read (moved on to it; never back).
    Place PieceAt(size_t At);
    /// Where a place in the bytes the parser was given lies in the file's text: the bytes passed
    /// over and the ones put in their place (see Splice) move it.
    Place FilePlace(Place Given) const;
    /// The parser's place now, in the file's text.
    Place ParserPlace() const;
    /// " at line L, column C" of the parser's place now, of byte At of the piece being read.
    std::string ParserWhere() const;
    std::string PieceWhere(size_t At);
    static std::string Where(const Place& At);
    /// Hands the parser Size bytes at Data (none is the end when Last); false once failed. They
    /// stand in the file's text at RealStart, at their own place when they are bytes of the piece
    /// being read, else at the place the piece was read up to.
    bool ParseChunk(const char* Data, size_t Size, bool Last, const Place* RealStart = nullptr);
    /// Scans the markup of Data, following it across calls, and hands the parser its bytes but
    /// for long attribute values, which are held back (the parser gets them empty). True when a
    /// start tag passes the bound on attributes: the bytes before it were given.
    bool ScanPieces(const char* Data, size_t Size, bool Last);
    /// A long value's text as the parser would make it: references replaced, blanks made spaces.
    void DecodeHeld(const char* Data, size_t Size);
    void ResolveHeldReference();
    /// The replacement text of a declared entity met in a held value, decoded the same way.
    void DecodeEntityText(std::string_view Text, int Depth);
    void PutHeld(const char* Data, size_t Size);
    void FailHeld(const std::string& What);
    /// Starts holding the open value back, its first bytes given.
    void HoldValue(const char* Data, size_t Size);
    void EndHeldValue();
    /// A run of text from Data[At] up to its end or Size; the position after what it took.
    size_t ScanText(const char* Data, size_t At, size_t Size, size_t& Run);
    /// Whether the text the scan is in may be read: see LongTexts.
    bool TextKept() const;
    /// Whether the tag the scan is in is a record or inside one (or may be).
    bool ScanInRecord() const { return !ScanTracks_ || ScanUnsure_ || ScanRecordDepth_ > 0; }
    /// The scan's own following of the elements, a piece ahead of the parser's.
    void ScanOpened();
    void ScanClosed();
    /// Fails for a name past MaxNameBytes; What names its kind, At where it is.
    void FailName(const std::string& What, size_t At);
    /// Fails for a name or literal of the DOCTYPE past its bound.
    void FailDeclaration(size_t At);
    /// A comment (or CDATA section), or an instruction (Instruction), begins.
    void OpenMarkup(bool Instruction);
    /// The values held back for the start tag the parser hands over now, matched by name.
    struct HeldValue {
        std::string Attribute;
        std::string Text;
        bool Kept = false;
    };
    struct HeldTag {
        uint64_t Serial = 0;
        std::string Tag;
        std::vector<HeldValue> Values;
    };
    static bool IsHeldFor(const HeldTag& Tag, const char* Name, const char** Attributes);

    void* Context_ = nullptr;
    /// The file's bytes as text, made by the first FeedFile.
    std::unique_ptr<XmlFileDecoder> Decoder_;
    std::vector<std::string_view> Decoded_;
    std::unique_ptr<struct _xmlSAXHandler> Handler_;
    bool WholeDocument_ = true;
    bool IgnoreEncoding_ = false;
    std::string Error_;
    bool Failed_ = false;

    pugi::xml_document* Target_ = nullptr;
    /// Record batches: the current one and the one a record in progress is moved to.
    pugi::xml_document Batches_[2];
    int Batch_ = 0;
    pugi::xml_node Cursor_;
    std::vector<pugi::xml_node> Records_;
    std::vector<std::string> Container_;
    std::string Record_;
    std::string Root_;
    bool ContainerFound_ = false;
    /// StartNames: the child names met, a set of them and their bytes.
    bool NamesOnly_ = false;
    std::vector<std::string> Names_;
    std::unordered_set<std::string> NameSet_;
    size_t NameBytes_ = 0;
    /// Elements open (1 for the root), the deepest one on the container path, the depth of the
    /// record being read (0 for none).
    int Depth_ = 0;
    int PathDepth_ = 0;
    int CaptureDepth_ = 0;
    /// Container levels whose first element was met.
    std::vector<char> Used_;
    std::string Text_;
    /// The CDATA section being read, which may come in several pieces.
    std::string CData_;
    bool InCData_ = false;
    /// The last character of the section so far was a CR (read as LF).
    bool CDataCr_ = false;
    /// By depth: whether the open element there has a child element yet (the document has).
    std::vector<char> ElementKids_ = {1};
    uint64_t Consumed_ = 0;
    uint64_t Output_ = 0;
    uint64_t Referenced_ = 0;

    /// The watch on the width of records: the depth of the container path matched so far, its
    /// levels met, the watched record open (its depth, 0 for none), the records met so far and
    /// the child names of the open one.
    WidthWatch Watch_;
    bool Watching_ = false;
    bool WidthPassed_ = false;
    int WatchPathDepth_ = 0;
    std::vector<char> WatchUsed_;
    int WatchRecordDepth_ = 0;
    size_t WatchRecordsMet_ = 0;
    size_t WatchNodes_ = 0;
    std::unordered_set<std::string> WatchNames_;

    Scan Scan_ = Scan::Text;
    /// The state a comment or instruction returns to (text, or the DOCTYPE it stands in).
    Scan ScanReturn_ = Scan::Text;
    char ScanQuote_ = 0;
    /// The last characters met, for the ends of comments, sections and instructions.
    char ScanPrev_[2] = {0, 0};
    std::string ScanBang_;
    int ScanNest_ = 0;
    size_t ScanAttributes_ = 0;
    std::string ScanName_;
    /// Bytes of the name being scanned (element, attribute, end tag, instruction target), and of
    /// the comment, instruction or CDATA section open.
    size_t ScanNameBytes_ = 0;
    bool InTarget_ = false;
    uint64_t MarkupBytes_ = 0;
    /// The open comment, instruction or unread CDATA section passed DefaultHeldValueBytes: its
    /// further bytes are passed over, the parser given only its end.
    bool Passing_ = false;
    bool StopSeen_ = false;

    /// In the records mode, the scan follows the elements open itself, a piece ahead of the
    /// parser: their names, the depth of the container path matched and its levels met, the depth
    /// of the record open (0 for none). An entity of the file's own met by the parser may make
    /// elements the scan does not see: from then on it keeps every value (ScanUnsure_).
    bool ScanTracks_ = false;
    bool ScanUnsure_ = false;
    std::vector<std::string> ScanOpen_;
    size_t ScanDepth_ = 0;
    int ScanPathDepth_ = 0;
    std::vector<char> ScanUsed_;
    int ScanRecordDepth_ = 0;
    std::string ScanTagName_;
    /// The run of text open: its bytes so far, whether it is being passed over, whether what the
    /// parser got of it is all blanks, whether a reference is open at the end of what was given,
    /// and, while passing, the reference being read and the "]" before.
    uint64_t TextRun_ = 0;
    bool TextPassing_ = false;
    bool TextBlank_ = true;
    bool TextRefOpen_ = false;
    bool TextInRef_ = false;
    std::string TextRef_;
    int TextBrackets_ = 0;
    bool TextNamed_ = false;
    bool TextEvery_ = false;
    std::unordered_set<std::string> TextNames_;

    /// Long attribute values: whether they are held back (UTF-8 text only), which are kept, the
    /// start tags met by the scan, the open value's name, bytes so far (those withheld while it may
    /// still be short), and its decoding once held.
    bool Holding_ = false;
    Keep KeepMode_ = Keep::All;
    std::unordered_set<std::string> KeepNames_;
    uint64_t ScanTags_ = 0;
    std::string ScanAttr_;
    bool ScanAttrDone_ = true;
    uint64_t ValueBytes_ = 0;
    std::string Pending_;
    bool HeldOpen_ = false;
    HeldValue Held_;
    bool HeldCr_ = false;
    bool HeldInRef_ = false;
    std::string HeldRef_;
    std::deque<HeldTag> HeldTags_;
    uint64_t HeldPassed_ = 0;
    /// Where the open held value starts, and where the bytes withheld in Pending_ do.
    Place HeldPlace_;
    Place PendingPlace_;

    /// The places of the text: after the bytes given to the parser, and in the file at RealAt_ of
    /// the piece being read (Piece_, PieceSize_). Each Splice tells that the bytes given from
    /// Given on stand at Real in the file, where bytes were passed over before them or bytes of
    /// the parser's own given; later ones than the parser's place and the last before it are kept.
    Place Given_;
    Place Real_;
    const char* Piece_ = nullptr;
    size_t PieceSize_ = 0;
    size_t RealAt_ = 0;
    struct Splice {
        Place Given;
        Place Real;
    };
    std::vector<Splice> Splices_;
    /// Where a start tag passed the bound on attributes.
    Place WideTagPlace_;
    /// By depth: the line in the file of the open element there, for the parser's messages that
    /// name it.
    std::vector<uint64_t> OpenLines_;
};
