// XML text read piece by piece through libxml2's push parser into pugixml nodes: the entities a
// file declares in its DOCTYPE are expanded within a limit, external ones are never read.
#include "platform/xml/XmlPushParser.h"

#include "platform/base/StopRequest.h"
#include "platform/text/Charset.h"
#include "platform/text/TextBasics.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <array>
#include <cstring>
#include <string_view>

namespace {

/// A text buffer that grew past this (1 MiB) is freed once its text went into the tree.
constexpr size_t LargeTextRoom = size_t{1} << 20;

bool IsBlank(std::string_view Text) {
    for (const char C : Text)
        if (C != ' ' && C != '\t' && C != '\r' && C != '\n')
            return false;
    return true;
}

const char* Text(const xmlChar* Value) {
    return reinterpret_cast<const char*>(Value);
}

size_t HeldFromBytes = XmlPushParser::DefaultHeldValueBytes;
uint64_t LongestHeldValue = XmlPushParser::MaxValueBytes;

/// A comment, instruction or unread CDATA section is passed over past this many bytes (or the
/// length a long value is held back from, when that is more); an instruction's target is kept.
constexpr size_t PassedFromBytes = 4096;

/// The longest attribute name compared (names past the column names' limit are refused later).
constexpr size_t HeldNameBytes = 4096;
/// Entities within entities in a held value deeper than this are refused (a loop among them).
constexpr int HeldEntityDepth = 40;

bool IsBlankByte(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

/// The bytes a passed-over comment, instruction or CDATA section is looked at for one by one
/// (its ends, "--", control characters); the others only move the scan on.
constexpr auto PassedMarkupStops = [] {
    std::array<bool, 256> Stops{};
    for (int Byte = 0; Byte < 0x20; ++Byte)
        Stops[Byte] = true;
    for (const char C : {'-', '>', '?', ']'})
        Stops[static_cast<unsigned char>(C)] = true;
    return Stops;
}();

/// The first byte from At on that PassedMarkupStops stops at, or Size.
size_t PassedMarkupEnd(const char* Data, size_t At, size_t Size) {
    while (At < Size && !PassedMarkupStops[static_cast<unsigned char>(Data[At])])
        ++At;
    return At;
}

/// The character a reference "#233" or "#xE9" names; 0 when it names none an XML text may hold.
uint32_t CharacterReference(std::string_view Name) {
    const bool Hex = Name.size() > 1 && Name[1] == 'x';
    const std::string_view Digits = Name.substr(Hex ? 2 : 1);
    if (Digits.empty())
        return 0;
    uint32_t Code = 0;
    for (const char C : Digits) {
        uint32_t Digit = 0;
        if (C >= '0' && C <= '9')
            Digit = static_cast<uint32_t>(C - '0');
        else if (Hex && C >= 'a' && C <= 'f')
            Digit = static_cast<uint32_t>(C - 'a' + 10);
        else if (Hex && C >= 'A' && C <= 'F')
            Digit = static_cast<uint32_t>(C - 'A' + 10);
        else
            return 0;
        Code = Code * (Hex ? 16 : 10) + Digit;
        if (Code > 0x10FFFF)
            return 0;
    }
    const bool Allowed = Code == 0x9 || Code == 0xA || Code == 0xD ||
                         (Code >= 0x20 && Code <= 0xD7FF) || (Code >= 0xE000 && Code <= 0xFFFD) ||
                         Code >= 0x10000;
    return Allowed ? Code : 0;
}

} // namespace

/// The parser's callbacks; the context's _private is the XmlPushParser (entity texts are parsed
/// in contexts of their own that share it).
struct XmlPushParser::Callbacks {
    static XmlPushParser& Of(void* Context) {
        return *static_cast<XmlPushParser*>(static_cast<xmlParserCtxtPtr>(Context)->_private);
    }
    static bool Stopped(void* Context) {
        XmlPushParser& Parser = Of(Context);
        if (Parser.Failed_ || Parser.StopAsked())
            xmlStopParser(static_cast<xmlParserCtxtPtr>(Context));
        return Parser.Failed_;
    }
    static void StartElement(void* Context, const xmlChar* Name, const xmlChar** Attributes) {
        if (!Stopped(Context))
            Of(Context).OpenElement(Text(Name), reinterpret_cast<const char**>(Attributes));
    }
    static void EndElement(void* Context, const xmlChar* Name) {
        if (!Stopped(Context))
            Of(Context).CloseElement(Text(Name));
    }
    static void Characters(void* Context, const xmlChar* Chars, int Size) {
        if (!Stopped(Context))
            Of(Context).AddText(Text(Chars), static_cast<size_t>(Size));
    }
    static void CData(void* Context, const xmlChar* Chars, int Size) {
        if (!Stopped(Context))
            Of(Context).AddCData(Text(Chars), static_cast<size_t>(Size));
    }
    static void Comment(void* Context, const xmlChar* Value) {
        if (!Stopped(Context))
            Of(Context).AddComment(Text(Value));
    }
    static void Instruction(void* Context, const xmlChar*, const xmlChar*) {
        // Not kept, but it ends the text before it, as the nodes of a tree would.
        if (!Stopped(Context))
            Of(Context).FlushText();
    }
    static xmlEntityPtr GetEntity(void* Context, const xmlChar* Name) {
        if (Stopped(Context))
            return nullptr;
        xmlEntityPtr Entity = xmlSAX2GetEntity(Context, Name);
        auto* Parser = static_cast<xmlParserCtxtPtr>(Context);
        // Without a DTD outside the file the parser itself refuses an undeclared entity.
        if (!Entity && Parser->inSubset == 0 && !xmlGetPredefinedEntity(Name) &&
            (Parser->hasExternalSubset || Parser->hasPErefs)) {
            // Declared, if at all, in a DTD outside the file, which is not read: the parser would
            // drop the reference and leave an empty value in place of the text.
            Of(Context).Fail(std::string("The entity \"&") + Text(Name) +
                             ";\" is not declared in the file (a DTD outside it is not read)" +
                             Of(Context).ParserWhere());
            xmlStopParser(Parser);
            return nullptr;
        }
        // Each reference is counted as its text, wherever it is expanded (in an attribute value
        // too, where the parser builds the whole value before it is handed over).
        if (Entity && Entity->etype == XML_INTERNAL_GENERAL_ENTITY && Entity->length > 0)
            Of(Context).Referenced(static_cast<size_t>(Entity->length));
        // Its text may make elements the scan of the markup does not see.
        if (Entity && Entity->etype == XML_INTERNAL_GENERAL_ENTITY)
            Of(Context).ScanUnsure_ = true;
        if (Entity && (Entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                       Entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)) {
            Of(Context).Fail(std::string("The external entity \"") + Text(Name) + "\" is not read" +
                             Of(Context).ParserWhere() +
                             ": only entities declared with their text are expanded");
            xmlStopParser(static_cast<xmlParserCtxtPtr>(Context));
            return nullptr;
        }
        return Entity;
    }
    static xmlEntityPtr GetParameterEntity(void* Context, const xmlChar* Name) {
        if (Stopped(Context))
            return nullptr;
        xmlEntityPtr Entity = xmlSAX2GetParameterEntity(Context, Name);
        if (Entity && Entity->etype == XML_EXTERNAL_PARAMETER_ENTITY) {
            Of(Context).Fail(std::string("The external entity \"%") + Text(Name) +
                             "\" is not read" + Of(Context).ParserWhere() +
                             ": only entities declared with their text are expanded");
            xmlStopParser(static_cast<xmlParserCtxtPtr>(Context));
            return nullptr;
        }
        return Entity;
    }
    static xmlParserInputPtr ResolveEntity(void* Context, const xmlChar*, const xmlChar* System) {
        Of(Context).Fail(std::string("The external resource \"") + (System ? Text(System) : "") +
                         "\" is not read" + Of(Context).ParserWhere());
        xmlStopParser(static_cast<xmlParserCtxtPtr>(Context));
        return nullptr;
    }
    static void ExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
    static void Quiet(void*, const char*, ...) {}
};

XmlPushParser::XmlPushParser() : Handler_(std::make_unique<xmlSAXHandler>()) {
    xmlSAXHandler& Handler = *Handler_;
    std::memset(&Handler, 0, sizeof(Handler));
    // The first version's element calls give names as written and every attribute in its order,
    // namespace declarations among them.
    xmlSAXVersion(&Handler, 1);
    Handler.startElement = &Callbacks::StartElement;
    Handler.endElement = &Callbacks::EndElement;
    Handler.characters = &Callbacks::Characters;
    Handler.ignorableWhitespace = &Callbacks::Characters;
    Handler.cdataBlock = &Callbacks::CData;
    Handler.comment = &Callbacks::Comment;
    Handler.processingInstruction = &Callbacks::Instruction;
    Handler.getEntity = &Callbacks::GetEntity;
    Handler.getParameterEntity = &Callbacks::GetParameterEntity;
    Handler.resolveEntity = &Callbacks::ResolveEntity;
    Handler.externalSubset = &Callbacks::ExternalSubset;
    Handler.reference = nullptr;
    Handler.warning = &Callbacks::Quiet;
    Handler.error = &Callbacks::Quiet;
    Handler.fatalError = &Callbacks::Quiet;
}

XmlPushParser::~XmlPushParser() {
    Reset();
}

void XmlPushParser::Reset() {
    if (Context_) {
        auto* Context = static_cast<xmlParserCtxtPtr>(Context_);
        if (Context->myDoc)
            xmlFreeDoc(Context->myDoc);
        Context->myDoc = nullptr;
        xmlFreeParserCtxt(Context);
        Context_ = nullptr;
    }
    Decoder_.reset();
    Error_.clear();
    Failed_ = false;
    Records_.clear();
    Batches_[0].reset();
    Batches_[1].reset();
    Batch_ = 0;
    Cursor_ = pugi::xml_node();
    ContainerFound_ = false;
    NamesOnly_ = false;
    Names_.clear();
    NameSet_.clear();
    NameBytes_ = 0;
    Depth_ = 0;
    PathDepth_ = 0;
    CaptureDepth_ = 0;
    Text_.clear();
    CData_.clear();
    InCData_ = false;
    CDataCr_ = false;
    ElementKids_.assign(1, 1);
    Consumed_ = 0;
    Output_ = 0;
    Referenced_ = 0;
    Watch_ = WidthWatch();
    Watching_ = false;
    WidthPassed_ = false;
    WatchPathDepth_ = 0;
    WatchUsed_.clear();
    WatchRecordDepth_ = 0;
    WatchRecordsMet_ = 0;
    WatchNodes_ = 0;
    WatchNames_.clear();
    Scan_ = Scan::Text;
    ScanReturn_ = Scan::Text;
    ScanQuote_ = 0;
    ScanPrev_[0] = ScanPrev_[1] = 0;
    ScanBang_.clear();
    ScanNest_ = 0;
    ScanAttributes_ = 0;
    ScanName_.clear();
    ScanNameBytes_ = 0;
    InTarget_ = false;
    MarkupBytes_ = 0;
    Passing_ = false;
    StopSeen_ = false;
    Holding_ = false;
    KeepMode_ = Keep::All;
    KeepNames_.clear();
    ScanTags_ = 0;
    ScanAttr_.clear();
    ScanAttrDone_ = true;
    ValueBytes_ = 0;
    std::string().swap(Pending_);
    HeldOpen_ = false;
    Held_ = HeldValue();
    HeldCr_ = false;
    HeldInRef_ = false;
    HeldRef_.clear();
    HeldTags_.clear();
    HeldPassed_ = 0;
    HeldPlace_ = Place();
    PendingPlace_ = Place();
    Given_ = Place();
    Real_ = Place();
    Piece_ = nullptr;
    PieceSize_ = 0;
    RealAt_ = 0;
    Splices_.clear();
    WideTagPlace_ = Place();
    OpenLines_.clear();
    ScanTracks_ = false;
    ScanUnsure_ = false;
    ScanDepth_ = 0;
    ScanPathDepth_ = 0;
    ScanUsed_.clear();
    ScanRecordDepth_ = 0;
    ScanTagName_.clear();
    TextRun_ = 0;
    TextPassing_ = false;
    TextBlank_ = true;
    TextRefOpen_ = false;
    TextInRef_ = false;
    TextRef_.clear();
    TextBrackets_ = 0;
    TextNamed_ = false;
    TextEvery_ = false;
    TextNames_.clear();
}

bool XmlPushParser::StopAsked() {
    if (!StopSeen_ && ProcessStopSignal().load(std::memory_order_relaxed) != 0) [[unlikely]] {
        StopSeen_ = true;
        Failed_ = true;
    }
    return StopSeen_;
}

void XmlPushParser::SetHeldValueLimits(size_t HeldFrom, uint64_t Longest) {
    HeldFromBytes = HeldFrom;
    LongestHeldValue = Longest;
}

void XmlPushParser::LongAttributes(Keep Mode, std::vector<std::string> Names) {
    KeepMode_ = Mode;
    KeepNames_.clear();
    for (std::string& Name : Names)
        KeepNames_.insert(AsciiLower(Name));
}

void XmlPushParser::LongTexts(std::vector<std::string> Names) {
    TextNamed_ = true;
    TextNames_.clear();
    for (std::string& Name : Names)
        TextNames_.insert(AsciiLower(Name));
    TextEvery_ = TextNames_.contains("#text");
}

bool XmlPushParser::TextKept() const {
    if (!ScanTracks_ || ScanUnsure_)
        return true;
    // Text outside every record is no node of any.
    if (ScanRecordDepth_ == 0)
        return false;
    if (KeepMode_ == Keep::None || KeepMode_ == Keep::Head)
        return false;
    if (!TextNamed_ || TextEvery_)
        return true;
    for (size_t Level = static_cast<size_t>(ScanRecordDepth_ - 1); Level < ScanDepth_; ++Level)
        if (TextNames_.contains(AsciiLower(ScanOpen_[Level])))
            return true;
    return false;
}

void XmlPushParser::ScanOpened() {
    if (ScanDepth_ >= ScanOpen_.size())
        ScanOpen_.emplace_back();
    ScanOpen_[ScanDepth_++].assign(ScanTagName_);
    if (ScanRecordDepth_ > 0)
        return;
    // The container path and the records as the parser finds them (see OpenElement).
    const int Depth = static_cast<int>(ScanDepth_);
    if (Depth == 1) {
        ScanPathDepth_ = 1;
        return;
    }
    if (Depth != ScanPathDepth_ + 1)
        return;
    const size_t Level = static_cast<size_t>(Depth - 2);
    if (Level < Container_.size()) {
        if (!ScanUsed_[Level] && Container_[Level] == ScanTagName_) {
            ScanUsed_[Level] = 1;
            ScanPathDepth_ = Depth;
        }
    } else if (!Record_.empty() && (Record_ == "*" || Record_ == ScanTagName_)) {
        ScanRecordDepth_ = Depth;
    }
}

void XmlPushParser::ScanClosed() {
    if (ScanDepth_ == 0)
        return;
    const int Depth = static_cast<int>(ScanDepth_);
    if (Depth == ScanRecordDepth_)
        ScanRecordDepth_ = 0;
    if (Depth == ScanPathDepth_)
        --ScanPathDepth_;
    --ScanDepth_;
}

size_t XmlPushParser::ScanText(const char* Data, size_t At, size_t Size, size_t& Run) {
    // A run of text the parser would gather whole before it hands any of it over: past the held
    // length one no record reads is checked here and passed over.
    const void* Lt = std::memchr(Data + At, '<', Size - At);
    const size_t End = Lt ? static_cast<size_t>(static_cast<const char*>(Lt) - Data) : Size;
    size_t From = At;
    if (!TextPassing_) {
        const uint64_t Held = std::max<uint64_t>(HeldFromBytes, PassedFromBytes);
        size_t Cut = End;
        if (TextRun_ + (End - At) > Held) {
            Cut = At + static_cast<size_t>(Held > TextRun_ ? Held - TextRun_ : 0);
            // Not inside a character or a reference: the parser gets whole ones.
            while (Cut < End && (static_cast<unsigned char>(Data[Cut]) & 0xC0) == 0x80)
                ++Cut;
            bool InRef = TextRefOpen_;
            for (size_t Back = Cut; Back > At; --Back) {
                const char B = Data[Back - 1];
                if (B == ';' || B == '&') {
                    InRef = B == '&';
                    break;
                }
            }
            if (InRef) {
                const void* Semi = std::memchr(Data + Cut, ';', End - Cut);
                Cut = Semi ? static_cast<size_t>(static_cast<const char*>(Semi) - Data) + 1 : End;
            }
        }
        if (TextBlank_)
            for (size_t Index = At; Index < Cut && TextBlank_; ++Index)
                TextBlank_ = IsBlankByte(Data[Index]);
        TextRun_ += Cut - At;
        if (Cut == End) {
            if (End == Size) {
                // The run goes on in the next piece: whether a reference is open at its end.
                for (size_t Back = End; Back > At; --Back) {
                    const char B = Data[Back - 1];
                    if (B == ';' || B == '&') {
                        TextRefOpen_ = B == '&';
                        break;
                    }
                }
            }
            return End;
        }
        // The parser has had the text before the cut (and any entity of the file's own it
        // references) when it is judged.
        if (!ParseChunk(Data + Run, Cut - Run, false))
            return End;
        Run = Cut;
        if (TextKept()) {
            // Kept whole: judged again only a held length further on.
            TextRun_ = End - Cut;
            return End;
        }
        TextPassing_ = true;
        TextInRef_ = false;
        TextBrackets_ = 0;
        if (ScanInRecord())
            ++HeldPassed_;
        From = Cut;
    }
    // What the parser would refuse in the bytes it is not given; the references of the file's own
    // entities go to it, as they may hold markup.
    for (size_t Index = From; Index < End && !Failed_; ++Index) {
        const char C = Data[Index];
        if (TextInRef_) {
            if (C == ';') {
                TextInRef_ = false;
                const bool Predefined = TextRef_ == "lt" || TextRef_ == "gt" || TextRef_ == "amp" ||
                                        TextRef_ == "apos" || TextRef_ == "quot";
                if (TextRef_.starts_with('#')) {
                    if (CharacterReference(TextRef_) == 0)
                        Fail("The text" + PieceWhere(Index) + " holds the reference \"&" +
                             TextRef_ + ";\" to no character (not well-formed)");
                } else if (!Predefined) {
                    const std::string Reference = "&" + TextRef_ + ";";
                    PieceAt(Index >= TextRef_.size() + 1 ? Index - TextRef_.size() - 1 : 0);
                    ParseChunk(Reference.data(), Reference.size(), false);
                }
            } else if (TextRef_.size() >= MaxNameBytes || IsBlankByte(C) || C == '&') {
                Fail("The text" + PieceWhere(Index) +
                     " holds a reference without its \";\" (not well-formed)");
            } else {
                TextRef_ += C;
            }
            continue;
        }
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte > '>' && C != ']') [[likely]] {
            if (TextBlank_) {
                TextBlank_ = false;
                PieceAt(Index);
                ParseChunk("x", 1, false);
            }
            TextBrackets_ = 0;
            continue;
        }
        if (C == ']') {
            ++TextBrackets_;
        } else if (C == '>' && TextBrackets_ >= 2) {
            Fail("The text" + PieceWhere(Index - 2) + " holds \"]]>\" (not well-formed)");
        } else if (C == '&') {
            TextInRef_ = true;
            TextRef_.clear();
        } else if (Byte < 0x20 && !IsBlankByte(C)) {
            Fail("The text" + PieceWhere(Index) + " holds the control character " +
                 std::to_string(static_cast<int>(C)) + " (not well-formed)");
        } else if (!IsBlankByte(C) && TextBlank_) {
            TextBlank_ = false;
            PieceAt(Index);
            ParseChunk("x", 1, false);
        }
        if (C != ']')
            TextBrackets_ = 0;
    }
    if (TextInRef_ && End < Size && !Failed_)
        Fail("The text" + PieceWhere(End) +
             " holds a reference without its \";\" (not well-formed)");
    Run = End;
    return End;
}

bool XmlPushParser::ScanPieces(const char* Data, size_t Size, bool Last) {
    // The parser checks each attribute of a tag against every other before it hands the tag
    // over: a tag of a million attributes would take hours. Its bytes are counted here first.
    // It also builds an attribute value whole, growing it as it goes: a long one is read here.
    const size_t Limit = Watch_.Attributes;
    // The bytes from Run on go to the parser as they are; an open value's from ValueFrom on are
    // withheld while it may still be short.
    size_t Run = 0;
    size_t ValueFrom = 0;
    Piece_ = Data;
    PieceSize_ = Size;
    RealAt_ = 0;
    const auto Give = [&](const char* From, size_t Count, bool End) {
        return (Count == 0 && !End) || ParseChunk(From, Count, End);
    };
    // The bytes of a short value withheld from the pieces before.
    const auto GivePending = [&] {
        return Pending_.empty() ||
               ParseChunk(Pending_.data(), Pending_.size(), false, &PendingPlace_);
    };
    for (size_t At = 0; At < Size; ++At) {
        if (Holding_ && Scan_ == Scan::Value) {
            const void* Quote = std::memchr(Data + At, ScanQuote_, Size - At);
            const size_t Until =
                Quote ? static_cast<size_t>(static_cast<const char*>(Quote) - Data) : Size;
            if (!HeldOpen_ && ValueBytes_ + (Until - At) <= HeldFromBytes) {
                ValueBytes_ += Until - At;
            } else {
                if (!HeldOpen_) {
                    // Long after all: what came before it is given, the value is read here.
                    if (!Give(Data + Run, ValueFrom - Run, false))
                        return false;
                    HeldPlace_ = Pending_.empty() ? PieceAt(ValueFrom) : PendingPlace_;
                    HoldValue(Pending_.data(), Pending_.size());
                    std::string().swap(Pending_);
                }
                DecodeHeld(Data + At, Until - At);
                if (Failed_)
                    return false;
            }
            if (!Quote) {
                At = Size;
                break;
            }
            if (HeldOpen_) {
                EndHeldValue();
                if (Failed_)
                    return false;
                // The parser gets the value empty: its closing quote goes on from here.
                Run = Until;
            } else if (!Pending_.empty()) {
                // A short value begun in the last piece: its first bytes go before this piece's.
                if (!GivePending())
                    return false;
                Pending_.clear();
            }
            Scan_ = Scan::InTag;
            ScanAttrDone_ = true;
            ScanPrev_[0] = ScanPrev_[1] = 0;
            At = Until;
            continue;
        }
        if (Scan_ == Scan::Text && ScanTracks_ && Holding_ && Data[At] != '<') {
            At = ScanText(Data, At, Size, Run);
            if (Failed_)
                return false;
            if (At == Size)
                break;
        }
        const char C = Data[At];
        const char Prev1 = ScanPrev_[1];
        const char Prev0 = ScanPrev_[0];
        ScanPrev_[0] = Prev1;
        ScanPrev_[1] = C;
        switch (Scan_) {
        case Scan::Text:
            if (C == '<') {
                Scan_ = Scan::Lt;
                TextRun_ = 0;
                TextPassing_ = false;
                TextBlank_ = true;
                TextRefOpen_ = false;
            }
            break;
        case Scan::Lt:
            if (C == '!') {
                Scan_ = Scan::Bang;
                ScanBang_.clear();
            } else if (C == '?') {
                Scan_ = Scan::Instruction;
                ScanReturn_ = Scan::Text;
                OpenMarkup(true);
            } else if (C == '/') {
                Scan_ = Scan::EndTag;
                ScanNameBytes_ = 0;
            } else {
                Scan_ = Scan::TagName;
                ScanAttributes_ = 0;
                ScanNameBytes_ = 1;
                ScanName_.assign(1, C);
                if (ScanTracks_)
                    ScanTagName_.assign(1, C);
                ++ScanTags_;
                ScanAttrDone_ = true;
            }
            break;
        case Scan::Bang: {
            ScanBang_ += C;
            static constexpr std::string_view CommentStart = "--", CDataStart = "[CDATA[";
            if (ScanBang_ == CommentStart) {
                Scan_ = Scan::Comment;
                ScanReturn_ = Scan::Text;
                ScanPrev_[0] = ScanPrev_[1] = 0;
                OpenMarkup(false);
            } else if (ScanBang_ == CDataStart) {
                Scan_ = Scan::CData;
                ScanPrev_[0] = ScanPrev_[1] = 0;
                OpenMarkup(false);
            } else if (!CommentStart.starts_with(ScanBang_) && !CDataStart.starts_with(ScanBang_)) {
                // A DOCTYPE, read to its end: quotes, its internal subset and what that holds.
                Scan_ = Scan::Declaration;
                ScanQuote_ = 0;
                ScanNest_ = 0;
                ScanNameBytes_ = 0;
                --At;
            }
            break;
        }
        case Scan::Comment:
        case Scan::CData:
        case Scan::Instruction: {
            const bool Ended = Scan_ == Scan::Comment ? C == '>' && Prev0 == '-' && Prev1 == '-'
                               : Scan_ == Scan::CData ? C == '>' && Prev0 == ']' && Prev1 == ']'
                                                      : C == '>' && Prev1 == '?';
            if (Ended) {
                if (Passing_) {
                    // The parser gets the end alone: a blank before it keeps a comment's text
                    // from ending in "-".
                    const std::string_view End = Scan_ == Scan::Comment ? " -->"
                                                 : Scan_ == Scan::CData ? "]]>"
                                                                        : " ?>";
                    Passing_ = false;
                    PieceAt(At);
                    if (!Give(End.data(), End.size(), false))
                        return false;
                    Run = At + 1;
                }
                Scan_ = Scan_ == Scan::CData ? Scan::Text : ScanReturn_;
                InTarget_ = false;
                break;
            }
            if (InTarget_) {
                if (IsBlankByte(C)) {
                    InTarget_ = false;
                } else if (++ScanNameBytes_ > MaxNameBytes) [[unlikely]] {
                    FailName("a processing instruction", At);
                    return false;
                }
            }
            if (Passing_) {
                // What the parser would refuse in the bytes it is not given.
                if (Scan_ == Scan::Comment && Prev0 == '-' && Prev1 == '-') [[unlikely]] {
                    Fail("A comment" + PieceWhere(At >= 2 ? At - 2 : 0) +
                         " holds \"--\" inside it (not well-formed)");
                    return false;
                }
                if (static_cast<unsigned char>(C) < 0x20 && !IsBlankByte(C)) [[unlikely]] {
                    Fail("A comment, instruction or CDATA section" + PieceWhere(At) +
                         " holds the control character " + std::to_string(static_cast<int>(C)) +
                         " (not well-formed)");
                    return false;
                }
            } else if (Holding_ && ++MarkupBytes_ > std::max(HeldFromBytes, PassedFromBytes) &&
                       !InTarget_ && (static_cast<unsigned char>(C) & 0xC0) != 0x80 &&
                       (Scan_ != Scan::CData || !TextKept())) {
                // Long, and no part of a value: its further bytes cost nothing but their scan.
                // (A CDATA section is text: passed over where a text would be, its start kept.)
                if (!Give(Data + Run, At - Run, false))
                    return false;
                Passing_ = true;
                if (Scan_ == Scan::CData && ScanInRecord())
                    ++HeldPassed_;
            }
            if (Passing_) {
                Run = At + 1;
                // The plain bytes that follow only move the scan on: a gigabyte's comment is read
                // at the speed of this loop, not of the state machine. (After "-" the next byte
                // is looked at: "--" within a comment is a fault.)
                const size_t Next = C == '-' ? At + 1 : PassedMarkupEnd(Data, At + 1, Size);
                if (Next > At + 1) {
                    ScanPrev_[0] = Next - At >= 3 ? Data[Next - 2] : C;
                    ScanPrev_[1] = Data[Next - 1];
                    At = Next - 1;
                    Run = Next;
                }
            }
            break;
        }
        case Scan::Declaration:
            // The parser builds each name and literal of the declaration whole, and slowly: one
            // of its own (the root's name, the external identifiers) is a name's length at the
            // most, one of its internal subset (an entity's text) a long value's.
            if ((ScanQuote_ != 0 ? C == ScanQuote_
                                 : C == '"' || C == '\'' || IsBlankByte(C) || C == '<' ||
                                       C == '>' || C == '[' || C == ']')) {
                ScanNameBytes_ = 0;
            } else if (++ScanNameBytes_ > (ScanNest_ > 0 ? DefaultHeldValueBytes : MaxNameBytes))
                [[unlikely]] {
                FailDeclaration(At);
                return false;
            }
            if (ScanQuote_ != 0) {
                if (C == ScanQuote_)
                    ScanQuote_ = 0;
            } else if (C == '"' || C == '\'') {
                ScanQuote_ = C;
            } else if (C == '<') {
                Scan_ = Scan::DeclarationLt;
                ScanBang_.clear();
            } else if (C == '[') {
                ++ScanNest_;
            } else if (C == ']') {
                --ScanNest_;
            } else if (C == '>') {
                if (ScanNest_ <= 0)
                    Scan_ = Scan::Text;
                else
                    --ScanNest_;
            }
            break;
        case Scan::DeclarationLt:
            // "<!--" a comment, "<?" an instruction, else a declaration of the subset.
            ScanBang_ += C;
            if (ScanBang_ == "?") {
                Scan_ = Scan::Instruction;
                ScanReturn_ = Scan::Declaration;
                OpenMarkup(true);
            } else if (ScanBang_ == "!--") {
                Scan_ = Scan::Comment;
                ScanReturn_ = Scan::Declaration;
                ScanPrev_[0] = ScanPrev_[1] = 0;
                OpenMarkup(false);
            } else if (ScanBang_ != "!" && ScanBang_ != "!-") {
                Scan_ = Scan::Declaration;
                ++ScanNest_;
                // "!" and "-" before it mean nothing there: only this one is read again.
                --At;
                ScanPrev_[0] = ScanPrev_[1] = 0;
            }
            break;
        case Scan::TagName:
            if (C == ' ' || C == '\t' || C == '\r' || C == '\n') {
                Scan_ = Scan::InTag;
            } else if (C == '>') {
                Scan_ = Scan::Text;
            } else if (C == '/') {
                Scan_ = Scan::InTag;
            } else {
                if (ScanName_.size() < 200)
                    ScanName_ += C;
                if (ScanTracks_)
                    ScanTagName_ += C;
                if (++ScanNameBytes_ > MaxNameBytes) [[unlikely]] {
                    FailName("an element (it starts \"" + ScanName_.substr(0, 40) + "\")", At);
                    return false;
                }
            }
            if (Scan_ != Scan::TagName && ScanTracks_)
                ScanOpened();
            if (Scan_ == Scan::InTag)
                ScanNameBytes_ = 0;
            break;
        case Scan::InTag:
            if (C == '"' || C == '\'') {
                Scan_ = Scan::Value;
                ScanQuote_ = C;
                ValueBytes_ = 0;
                ValueFrom = At + 1;
            } else if (C == '>') {
                Scan_ = Scan::Text;
                if (Prev1 == '/' && ScanTracks_)
                    ScanClosed();
            } else if (C == '=' || C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '/') {
                ScanAttrDone_ = true;
                ScanNameBytes_ = 0;
                if (C == '=' && ++ScanAttributes_ > Limit && Limit > 0) [[unlikely]] {
                    Give(Data + Run, At - Run, false);
                    WideTagPlace_ = PieceAt(At);
                    return true;
                }
            } else if (++ScanNameBytes_ > MaxNameBytes) [[unlikely]] {
                FailName("an attribute of the element \"" + ScanName_ + "\"", At);
                return false;
            } else if (Holding_) {
                if (ScanAttrDone_) {
                    ScanAttr_.clear();
                    ScanAttrDone_ = false;
                }
                if (ScanAttr_.size() < HeldNameBytes)
                    ScanAttr_ += C;
            }
            break;
        case Scan::Value:
            if (C == ScanQuote_)
                Scan_ = Scan::InTag;
            break;
        case Scan::EndTag:
            if (C == '>') {
                Scan_ = Scan::Text;
                if (ScanTracks_)
                    ScanClosed();
            } else if (++ScanNameBytes_ > MaxNameBytes) [[unlikely]] {
                FailName("an end tag", At);
                return false;
            }
            break;
        }
    }
    if (Passing_)
        Run = Size;
    if (Holding_ && Scan_ == Scan::Value) {
        if (!HeldOpen_) {
            // Withheld until the value ends or passes the length it is held back from.
            if (!Give(Data + Run, ValueFrom - Run, false))
                return false;
            if (Pending_.empty())
                PendingPlace_ = PieceAt(ValueFrom);
            Pending_.append(Data + ValueFrom, Size - ValueFrom);
            // A text cut short in a value: the parser tells what is wrong with it.
            if (Last && !GivePending())
                return false;
        }
        Run = Size;
    }
    Give(Data + Run, Size - Run, Last);
    // The next piece goes on from the end of this one.
    PieceAt(Size);
    return false;
}

void XmlPushParser::FailName(const std::string& What, size_t At) {
    Fail("The name of " + What + PieceWhere(At) + " is longer than " +
         std::to_string(MaxNameBytes) + " bytes, the most a name may have, " + LimitWords);
}

void XmlPushParser::FailDeclaration(size_t At) {
    Fail("A name or literal of the document type declaration is longer than " +
         (ScanNest_ > 0 ? std::to_string(DefaultHeldValueBytes) + " bytes in its internal subset"
                        : std::to_string(MaxNameBytes) + " bytes") +
         PieceWhere(At) + ", the most it may have, " + LimitWords);
}

void XmlPushParser::OpenMarkup(bool Instruction) {
    MarkupBytes_ = 0;
    Passing_ = false;
    InTarget_ = Instruction;
    ScanNameBytes_ = 0;
}

void XmlPushParser::HoldValue(const char* Data, size_t Size) {
    HeldOpen_ = true;
    Held_.Attribute = ScanAttr_;
    Held_.Text.clear();
    Held_.Kept = ScanInRecord() &&
                 (KeepMode_ == Keep::All || KeepMode_ == Keep::Head ||
                  (KeepMode_ == Keep::Named && KeepNames_.contains(AsciiLower(ScanAttr_))));
    HeldCr_ = false;
    HeldInRef_ = false;
    HeldRef_.clear();
    DecodeHeld(Data, Size);
}

void XmlPushParser::EndHeldValue() {
    HeldOpen_ = false;
    if (HeldInRef_) {
        FailHeld("holds a reference without its \";\"");
        return;
    }
    // A value outside every record is no record's to read again.
    if ((!Held_.Kept || KeepMode_ == Keep::Head) && ScanInRecord())
        ++HeldPassed_;
    if (HeldTags_.empty() || HeldTags_.back().Serial != ScanTags_)
        HeldTags_.push_back({ScanTags_, ScanName_, {}});
    HeldTags_.back().Values.push_back(std::move(Held_));
    Held_ = HeldValue();
}

void XmlPushParser::FailHeld(const std::string& What) {
    Fail("The value of the attribute \"" + Held_.Attribute + "\" of the element \"" + ScanName_ +
         "\"" + Where(HeldPlace_) + " " + What);
}

void XmlPushParser::PutHeld(const char* Data, size_t Size) {
    if (!Held_.Kept || Failed_)
        return;
    if (KeepMode_ == Keep::Head) {
        const size_t Room = HeldFromBytes - std::min(HeldFromBytes, Held_.Text.size());
        Held_.Text.append(Data, std::min(Size, Room));
        return;
    }
    if (Held_.Text.size() + Size > LongestHeldValue) [[unlikely]] {
        FailHeld("is longer than " + std::to_string(LongestHeldValue) + " bytes, " + LimitWords);
        return;
    }
    Produced(Size);
    Held_.Text.append(Data, Size);
}

void XmlPushParser::DecodeHeld(const char* Data, size_t Size) {
    // Line ends are one LF, then every blank a space, as the parser reads a value; references
    // are replaced (a character reference's blank stays what it is).
    size_t At = 0;
    while (At < Size && !Failed_) {
        const char C = Data[At];
        if (HeldInRef_) {
            ++At;
            if (C == ';') {
                HeldInRef_ = false;
                ResolveHeldReference();
            } else if (HeldRef_.size() >= HeldNameBytes || IsBlankByte(C) || C == '&' || C == '<') {
                FailHeld("holds a reference without its \";\"");
            } else {
                HeldRef_ += C;
            }
            continue;
        }
        const bool Cr = HeldCr_;
        HeldCr_ = false;
        if (C == '&') {
            HeldInRef_ = true;
            HeldRef_.clear();
            ++At;
        } else if (C == '<') {
            FailHeld("holds a \"<\"");
        } else if (C == '\n' && Cr) {
            ++At;
        } else if (IsBlankByte(C)) {
            HeldCr_ = C == '\r';
            PutHeld(" ", 1);
            ++At;
        } else if (static_cast<unsigned char>(C) < 0x20) {
            FailHeld("holds the control character " + std::to_string(static_cast<int>(C)));
        } else {
            size_t End = At + 1;
            while (End < Size) {
                const auto B = static_cast<unsigned char>(Data[End]);
                if (B < 0x20 || B == '&' || B == '<')
                    break;
                ++End;
            }
            PutHeld(Data + At, End - At);
            At = End;
        }
    }
}

void XmlPushParser::ResolveHeldReference() {
    DecodeEntityText("&" + HeldRef_ + ";", 0);
}

void XmlPushParser::DecodeEntityText(std::string_view Replacement, int Depth) {
    // The replacement text of a declared entity, within a held value: its blanks are spaces, its
    // references replaced in turn.
    auto* Context = static_cast<xmlParserCtxtPtr>(Context_);
    size_t At = 0;
    while (At < Replacement.size() && !Failed_) {
        const char C = Replacement[At];
        if (C == '<') {
            FailHeld("holds a \"<\" through an entity");
            return;
        }
        if (C != '&') {
            const char Put = IsBlankByte(C) ? ' ' : C;
            PutHeld(&Put, 1);
            ++At;
            continue;
        }
        const size_t End = Replacement.find(';', At);
        if (End == std::string_view::npos) {
            FailHeld("holds a reference without its \";\"");
            return;
        }
        const std::string Name(Replacement.substr(At + 1, End - At - 1));
        At = End + 1;
        if (Name.starts_with('#')) {
            const uint32_t Code = CharacterReference(Name);
            if (Code == 0) {
                FailHeld("holds the reference \"&" + Name + ";\" to no character");
                return;
            }
            std::string Character;
            AppendUtf8(Character, Code);
            PutHeld(Character.data(), Character.size());
            continue;
        }
        xmlEntityPtr Entity =
            xmlGetPredefinedEntity(reinterpret_cast<const xmlChar*>(Name.c_str()));
        if (!Entity && Context && Context->myDoc)
            Entity =
                xmlGetDocEntity(Context->myDoc, reinterpret_cast<const xmlChar*>(Name.c_str()));
        if (!Entity) {
            Fail("The entity \"&" + Name +
                 ";\" is not declared in the file (a DTD outside it is "
                 "not read), in the value of the attribute \"" +
                 Held_.Attribute + "\" of the element \"" + ScanName_ + "\"" + Where(HeldPlace_));
            return;
        }
        if (Entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
            PutHeld(Text(Entity->content), static_cast<size_t>(Entity->length));
            continue;
        }
        if (Entity->etype != XML_INTERNAL_GENERAL_ENTITY) {
            Fail("The external entity \"" + Name + "\" is not read" + Where(HeldPlace_) +
                 ": only entities declared with their text are expanded");
            return;
        }
        if (Depth >= HeldEntityDepth) {
            FailHeld("holds entities within entities deeper than " +
                     std::to_string(HeldEntityDepth));
            return;
        }
        Referenced(static_cast<size_t>(Entity->length));
        if (Entity->content)
            DecodeEntityText(
                std::string_view(Text(Entity->content), static_cast<size_t>(Entity->length)),
                Depth + 1);
    }
}

void XmlPushParser::Watch(WidthWatch What) {
    Watch_ = std::move(What);
    Watching_ = Watch_.Records > 0;
    WatchUsed_.assign(Watch_.Container.size(), 0);
}

void XmlPushParser::WatchElement(const char* Name) {
    if (WatchRecordDepth_ > 0) {
        WatchNode();
        return;
    }
    // The container path and the records as StartRecords finds them.
    if (Depth_ == 1) {
        WatchPathDepth_ = 1;
        return;
    }
    if (Depth_ != WatchPathDepth_ + 1)
        return;
    const size_t Level = static_cast<size_t>(Depth_ - 2);
    if (Level < Watch_.Container.size()) {
        if (!WatchUsed_[Level] && Watch_.Container[Level] == Name) {
            WatchUsed_[Level] = 1;
            WatchPathDepth_ = Depth_;
        }
    } else if (!Watch_.Record.empty() && (Watch_.Record == "*" || Watch_.Record == Name) &&
               WatchRecordsMet_ < Watch_.Records) {
        ++WatchRecordsMet_;
        WatchRecordDepth_ = Depth_;
        WatchNames_.clear();
        WatchNodes_ = 0;
    }
}

void XmlPushParser::WatchNode() {
    if (!Watching_ || WatchRecordDepth_ == 0 || Watch_.Nodes == 0 || ++WatchNodes_ <= Watch_.Nodes)
        [[likely]]
        return;
    Fail("The element \"" + Watch_.Record + "\" number " + std::to_string(WatchRecordsMet_) +
         ParserWhere() + " holds more than " + std::to_string(Watch_.Nodes) +
         " elements and texts, " + LimitWords);
}

void XmlPushParser::StartDocument(pugi::xml_document& Target, bool IgnoreDeclaredEncoding) {
    Reset();
    WholeDocument_ = true;
    IgnoreEncoding_ = IgnoreDeclaredEncoding;
    Target_ = &Target;
    Target_->reset();
    Cursor_ = *Target_;
}

void XmlPushParser::StartRecords(std::vector<std::string> Container, std::string Record) {
    Reset();
    WholeDocument_ = false;
    IgnoreEncoding_ = false;
    Target_ = nullptr;
    Container_ = std::move(Container);
    Record_ = std::move(Record);
    Root_.clear();
    Used_.assign(Container_.size(), 0);
    ScanTracks_ = true;
    ScanUsed_.assign(Container_.size(), 0);
}

void XmlPushParser::ExpectRoot(std::string Name) {
    Root_ = std::move(Name);
}

void XmlPushParser::StartNames(std::vector<std::string> Container) {
    StartRecords(std::move(Container), std::string());
    NamesOnly_ = true;
}

void XmlPushParser::Fail(const std::string& Message) {
    if (Failed_)
        return;
    Failed_ = true;
    Error_ = Message;
}

bool XmlPushParser::Feed(const char* Data, size_t Size, bool Last) {
    if (Failed_)
        return false;
    if (!Context_) {
        // The first bytes tell the parser the encoding; an empty start is taken as UTF-8.
        xmlParserCtxtPtr Context =
            xmlCreatePushParserCtxt(Handler_.get(), nullptr, nullptr, 0, nullptr);
        if (!Context) {
            Fail("Out of memory");
            return false;
        }
        Context->_private = this;
        // Entities replaced by their text; no network, no DTD loaded from outside. Values as long
        // as the parser can take (its own ten megabyte cap on a tag would refuse a long attribute
        // value); the expansion of entities is bounded here instead.
        int Options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_HUGE;
        if (IgnoreEncoding_)
            Options |= XML_PARSE_IGNORE_ENC;
        xmlCtxtUseOptions(Context, Options);
        if (IgnoreEncoding_)
            xmlSwitchEncoding(Context, XML_CHAR_ENCODING_UTF8);
        Context_ = Context;
    }
    // Text known to be UTF-8 has its long attribute values read here.
    Holding_ = IgnoreEncoding_;
    // The parser takes an int's worth at a time.
    constexpr size_t Step = size_t{1} << 30;
    do {
        ThrowIfStopRequested("Reading the XML text");
        const size_t Piece = Size < Step ? Size : Step;
        Consumed_ += Piece;
        const bool End = Last && Piece == Size;
        // The bytes before a tag of too many attributes are read: the records before it are
        // whole.
        bool Refused = false;
        if (Holding_ || Watch_.Attributes > 0) {
            Refused = ScanPieces(Data, Piece, End);
        } else if (Piece > 0 || End || Size == 0) {
            Piece_ = Data;
            PieceSize_ = Piece;
            RealAt_ = 0;
            ParseChunk(Data, Piece, End);
        }
        if (StopSeen_)
            ThrowIfStopRequested("Reading the XML text");
        if (Refused && !Failed_) {
            WidthPassed_ = true;
            Fail("The element \"" + ScanName_ + "\"" + Where(WideTagPlace_) + " has more than " +
                 std::to_string(Watch_.Attributes) + " attributes");
        }
        if (Failed_)
            break;
        Data += Piece;
        Size -= Piece;
    } while (Size > 0);
    if (!Failed_ && Last) {
        FlushText();
        if (WholeDocument_ && !Target_->document_element())
            Fail("No root element" + ParserWhere());
    }
    return !Failed_;
}

bool XmlPushParser::ParseChunk(const char* Data, size_t Size, bool Last, const Place* RealStart) {
    if (Failed_)
        return false;
    auto* Context = static_cast<xmlParserCtxtPtr>(Context_);
    if (Size > 0) {
        // Where these bytes stand in the file; a splice where that is not where the bytes given
        // before lead.
        const auto At = reinterpret_cast<uintptr_t>(Data);
        const auto From = reinterpret_cast<uintptr_t>(Piece_);
        const bool InPiece = !RealStart && Piece_ && At >= From && At <= From + PieceSize_;
        const Place Start = RealStart ? *RealStart : InPiece ? PieceAt(At - From) : Real_;
        if (!(FilePlace(Given_) == Start)) {
            // The splices the parser has read past are no longer asked for, but the last one.
            if (Splices_.size() >= 64 && Context->inputNr > 0 && Context->inputTab[0]) {
                const Place Parsed{static_cast<uint64_t>(Context->inputTab[0]->line),
                                   static_cast<uint64_t>(Context->inputTab[0]->col)};
                size_t Keep = 0;
                while (Keep + 1 < Splices_.size() && Splices_[Keep + 1].Given.NotAfter(Parsed))
                    ++Keep;
                // A parser far behind (it never is by more than a tag) costs the oldest places.
                if (Keep == 0 && Splices_.size() >= 65536)
                    Keep = Splices_.size() / 2;
                Splices_.erase(Splices_.begin(), Splices_.begin() + static_cast<ptrdiff_t>(Keep));
            }
            Splices_.push_back({Given_, Start});
        }
        Advance(Given_, Data, Size);
        if (InPiece)
            PieceAt(At - From + Size);
    }
    const int Code = xmlParseChunk(Context, Data, static_cast<int>(Size), Last ? 1 : 0);
    if (Failed_)
        return false;
    if (Code == 0 && Context->wellFormed)
        return true;
    const xmlError* Fault = xmlCtxtGetLastError(Context);
    std::string Message = Fault && Fault->message ? Fault->message : "Not well-formed";
    while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' '))
        Message.pop_back();
    // The line of the element a tag should have closed, as the file has it.
    if (Fault && Fault->code == XML_ERR_TAG_NAME_MISMATCH && Depth_ > 0 &&
        static_cast<size_t>(Depth_) < OpenLines_.size()) {
        const size_t Line = Message.find(" line ");
        size_t Digits = Line == std::string::npos ? Line : Line + 6;
        while (Digits < Message.size() && Message[Digits] >= '0' && Message[Digits] <= '9')
            ++Digits;
        if (Line != std::string::npos && Digits > Line + 6)
            Message.replace(Line + 6, Digits - Line - 6, std::to_string(OpenLines_[Depth_]));
    }
    // A file cut short is told "Extra content at the end" by the parser.
    if (Last && Fault && Fault->code == XML_ERR_DOCUMENT_END && Context->name)
        Message = std::string("The file ends inside the element \"") + Text(Context->name) + "\"";
    const std::string Where =
        Fault ? XmlPushParser::Where(FilePlace({static_cast<uint64_t>(std::max(Fault->line, 1)),
                                                static_cast<uint64_t>(std::max(Fault->int2, 1))}))
              : std::string();
    // A value past the parser's length limit is no fault of the file.
    if (Fault && Fault->message &&
        (std::strstr(Fault->message, "too long") || std::strstr(Fault->message, "Huge")))
        Message = "A value" + Where + " is longer than " + std::to_string(MaxValueBytes) +
                  " bytes, " + LimitWords;
    else
        Message += Where;
    Fail(Message);
    return false;
}

void XmlPushParser::Advance(Place& At, const char* Data, size_t Size) {
    // The parser counts a LF as the end of a line, and each character (not byte) of a line.
    const char* End = Data + Size;
    const char* LineStart = Data;
    while (const void* Lf = std::memchr(LineStart, '\n', static_cast<size_t>(End - LineStart))) {
        ++At.Line;
        At.Column = 1;
        LineStart = static_cast<const char*>(Lf) + 1;
    }
    uint64_t Characters = 0;
    for (const char* C = LineStart; C < End; ++C)
        Characters += (static_cast<unsigned char>(*C) & 0xC0) != 0x80;
    At.Column += Characters;
}

XmlPushParser::Place XmlPushParser::PieceAt(size_t At) {
    At = std::min(At, PieceSize_);
    if (Piece_ && At > RealAt_) {
        Advance(Real_, Piece_ + RealAt_, At - RealAt_);
        RealAt_ = At;
    }
    return Real_;
}

XmlPushParser::Place XmlPushParser::FilePlace(Place Given) const {
    const Splice* Last = nullptr;
    for (auto It = Splices_.rbegin(); It != Splices_.rend() && !Last; ++It)
        if (It->Given.NotAfter(Given))
            Last = &*It;
    if (!Last)
        return Given;
    if (Given.Line != Last->Given.Line)
        return {Last->Real.Line + (Given.Line - Last->Given.Line), Given.Column};
    return {Last->Real.Line, Last->Real.Column + (Given.Column - Last->Given.Column)};
}

std::string XmlPushParser::Where(const Place& At) {
    return " at line " + std::to_string(At.Line) + ", column " + std::to_string(At.Column);
}

XmlPushParser::Place XmlPushParser::ParserPlace() const {
    // The document's own text, not an entity's the parser is expanding.
    const auto* Context = static_cast<const xmlParserCtxt*>(Context_);
    if (!Context || Context->inputNr < 1 || !Context->inputTab[0])
        return Real_;
    const xmlParserInput* Input = Context->inputTab[0];
    return FilePlace({static_cast<uint64_t>(std::max(Input->line, 1)),
                      static_cast<uint64_t>(std::max(Input->col, 1))});
}

std::string XmlPushParser::ParserWhere() const {
    return Where(ParserPlace());
}

std::string XmlPushParser::PieceWhere(size_t At) {
    return Where(PieceAt(At));
}

bool XmlPushParser::FeedFile(const char* Data, size_t Size, bool Last) {
    if (Failed_)
        return false;
    if (!Decoder_) {
        Decoder_ = std::make_unique<XmlFileDecoder>();
        // The text comes decoded: the declaration's name must not switch the parser again.
        IgnoreEncoding_ = true;
    }
    Decoded_.clear();
    const bool Decoded = Decoder_->Decode(std::string_view(Data, Size), Last, Decoded_);
    for (size_t Index = 0; Index < Decoded_.size(); ++Index) {
        const bool End = Decoded && Last && Index + 1 == Decoded_.size();
        if (!Feed(Decoded_[Index].data(), Decoded_[Index].size(), End))
            return false;
    }
    if (!Decoded) {
        // The text before the fault was parsed first: a fault of the parser's own there wins.
        Fail(Decoder_->Error());
        return false;
    }
    if (Last && Decoded_.empty())
        return Feed("", 0, true);
    return !Failed_;
}

void XmlPushParser::Produced(size_t Size) {
    Output_ += Size;
    if (Output_ > Consumed_ * ExpansionFactor + ExpansionSlack)
        FailExpansion();
}

void XmlPushParser::Referenced(size_t Size) {
    Referenced_ += Size;
    if (Referenced_ > Consumed_ * ExpansionFactor + ExpansionSlack)
        FailExpansion();
}

void XmlPushParser::FailExpansion() {
    Fail("The entities of the document expand to more than " + std::to_string(ExpansionFactor) +
         " times its size" + ParserWhere() + ", " + LimitWords);
}

bool XmlPushParser::IsLimitFault(std::string_view Error) {
    return Error.find(LimitWords) != std::string_view::npos;
}

static constexpr std::string_view RepeatedPathWords =
    " on the path to the records occurs more than once in one element";

std::string XmlPushParser::RepeatedPathFault(std::string_view Name, std::string_view Where) {
    return "The element " + std::string(Name) + std::string(RepeatedPathWords) +
           std::string(Where) + ": which of them holds the records cannot be told";
}

bool XmlPushParser::IsRepeatedPathFault(std::string_view Error) {
    return Error.find(RepeatedPathWords) != std::string_view::npos;
}

void XmlPushParser::FlushCData() {
    if (!InCData_)
        return;
    InCData_ = false;
    if (Capturing() && Cursor_)
        Cursor_.append_child(pugi::node_cdata).set_value(CData_.c_str());
    if (Watching_)
        WatchNode();
    CData_.clear();
    if (CData_.capacity() > LargeTextRoom)
        std::string().swap(CData_);
}

void XmlPushParser::FlushText() {
    FlushCData();
    if (Text_.empty())
        return;
    // Blanks between elements are layout; in an element without child elements they are part of
    // its value, as they are beside its CDATA (see CloseElement for one that holds only blanks).
    const bool Value = Cursor_ && Cursor_.type() == pugi::node_element &&
                       static_cast<size_t>(Depth_) < ElementKids_.size() && !ElementKids_[Depth_];
    if (Capturing() && Cursor_ && (Value || !IsBlank(Text_))) {
        if (Cursor_.type() == pugi::node_document)
            Fail("Text outside the root element" + ParserWhere());
        else
            Cursor_.append_child(pugi::node_pcdata).set_value(Text_.c_str());
        if (Watching_)
            WatchNode();
    }
    Text_.clear();
    // The node holds a huge text now: its room here is given back, not kept for the whole read.
    if (Text_.capacity() > LargeTextRoom)
        std::string().swap(Text_);
}

void XmlPushParser::AddText(const char* Chars, size_t Size) {
    Produced(Size);
    FlushCData();
    if (!Capturing())
        return;
    if (Text_.size() + Size > LongestHeldValue) [[unlikely]] {
        FailLongText("A text");
        return;
    }
    Text_.append(Chars, Size);
}

void XmlPushParser::FailLongText(const char* What) {
    Fail(std::string(What) + ParserWhere() + " is longer than " + std::to_string(LongestHeldValue) +
         " bytes, " + LimitWords);
}

void XmlPushParser::AddCData(const char* Chars, size_t Size) {
    Produced(Size);
    if (!InCData_) {
        FlushText();
        InCData_ = true;
        CDataCr_ = false;
    }
    // The parser hands one section over in pieces wherever its input was cut: they are one node.
    // Its line ends are read as LF, as everywhere in XML text (a CR LF may be cut in two).
    if (!Capturing())
        return;
    if (CData_.size() + Size > LongestHeldValue) [[unlikely]] {
        FailLongText("A CDATA section");
        return;
    }
    for (size_t At = 0; At < Size; ++At) {
        const char C = Chars[At];
        if (C == '\n' && CDataCr_) {
            CDataCr_ = false;
            continue;
        }
        CDataCr_ = C == '\r';
        CData_ += CDataCr_ ? '\n' : C;
    }
}

void XmlPushParser::AddComment(const char* /*Value*/) {
    // A comment holds nothing of the document's data: no node is kept (a record would read it
    // as a column); the text on both sides of it stays apart, as around an instruction.
    FlushText();
    if (Watching_)
        WatchNode();
}

void XmlPushParser::OpenElement(const char* Name, const char** Attributes) {
    FlushText();
    // The blanks kept so far in the parent were layout after all.
    if (static_cast<size_t>(Depth_) < ElementKids_.size() && !ElementKids_[Depth_]) {
        ElementKids_[Depth_] = 1;
        if (Capturing() && Cursor_ && Cursor_.type() == pugi::node_element)
            DropBlankTexts(Cursor_);
    }
    ++Depth_;
    if (ElementKids_.size() <= static_cast<size_t>(Depth_))
        ElementKids_.resize(static_cast<size_t>(Depth_) + 1);
    ElementKids_[Depth_] = 0;
    if (OpenLines_.size() <= static_cast<size_t>(Depth_))
        OpenLines_.resize(static_cast<size_t>(Depth_) + 1);
    OpenLines_[Depth_] = ParserPlace().Line;
    if (Watching_) {
        WatchElement(Name);
        if (Failed_)
            return;
    }
    pugi::xml_node Element;
    if (Capturing()) {
        Element = Cursor_.append_child(pugi::node_element);
    } else if (Depth_ == 1) {
        // A root of another name holds none of the path's elements: no depth matches.
        PathDepth_ = Root_.empty() || Root_ == Name ? 1 : -2;
        ContainerFound_ = PathDepth_ == 1 && Container_.empty();
    } else if (Depth_ == PathDepth_ + 1) {
        const size_t Level = static_cast<size_t>(Depth_ - 2);
        if (Level < Container_.size()) {
            if (!Used_[Level] && Container_[Level] == Name) {
                Used_[Level] = 1;
                PathDepth_ = Depth_;
                ContainerFound_ = Level + 1 == Container_.size();
            } else if (Container_[Level] == Name && !NamesOnly_) {
                Fail(RepeatedPathFault(Name, ParserWhere()));
                return;
            }
        } else if (!Record_.empty() && (Record_ == "*" || Record_ == Name)) {
            CaptureDepth_ = Depth_;
            Element = Batches_[Batch_].append_child(pugi::node_element);
        } else if (NamesOnly_ && NameSet_.insert(Name).second) {
            NameBytes_ += std::strlen(Name);
            if (NameBytes_ > MaxNameListBytes) {
                Fail("The element holds more than " + std::to_string(MaxNameListBytes) +
                     " bytes of distinct child element names" + ParserWhere() + ", " + LimitWords);
                return;
            }
            Names_.emplace_back(Name);
        }
    }
    // The long values of this tag, read by the scan, come in place of the empty ones the parser
    // was given; they were counted as they were read.
    HeldTag Held;
    if (!HeldTags_.empty() && IsHeldFor(HeldTags_.front(), Name, Attributes)) {
        Held = std::move(HeldTags_.front());
        HeldTags_.pop_front();
    }
    const auto HeldOf = [&](const char* Attribute) -> HeldValue* {
        for (HeldValue& Value : Held.Values)
            if (std::string_view(Attribute).substr(0, HeldNameBytes) == Value.Attribute)
                return &Value;
        return nullptr;
    };
    if (!Element) {
        for (const char** Attribute = Attributes; Attribute && *Attribute; Attribute += 2)
            if (!HeldOf(Attribute[0]))
                Produced(Attribute[1] ? std::strlen(Attribute[1]) : 0);
        return;
    }
    Element.set_name(Name);
    for (const char** Attribute = Attributes; Attribute && *Attribute; Attribute += 2) {
        pugi::xml_attribute Made = Element.append_attribute(Attribute[0]);
        if (HeldValue* Value = HeldOf(Attribute[0])) {
            Made.set_value(Value->Text.data(), Value->Text.size());
            std::string().swap(Value->Text);
            continue;
        }
        const char* Value = Attribute[1] ? Attribute[1] : "";
        Produced(std::strlen(Value));
        Made.set_value(Value);
    }
    Cursor_ = Element;
}

bool XmlPushParser::IsHeldFor(const HeldTag& Tag, const char* Name, const char** Attributes) {
    // An element an entity's text makes was never seen by the scan: the tag's name and each held
    // attribute, given empty, tell the one that was.
    if (std::string_view(Name).substr(0, 200) != Tag.Tag)
        return false;
    for (const HeldValue& Value : Tag.Values) {
        bool Found = false;
        for (const char** Attribute = Attributes; Attribute && *Attribute && !Found; Attribute += 2)
            Found = std::string_view(Attribute[0]).substr(0, HeldNameBytes) == Value.Attribute &&
                    (!Attribute[1] || !*Attribute[1]);
        if (!Found)
            return false;
    }
    return true;
}

void XmlPushParser::CloseElement(const char* Name) {
    FlushText();
    // Blanks alone (comments aside) are no value of an element that has attributes: it is
    // described by them, as an empty one is.
    if (Capturing() && Cursor_ && Cursor_.type() == pugi::node_element &&
        Cursor_.first_attribute()) {
        bool OnlyBlanks = true;
        for (pugi::xml_node Child = Cursor_.first_child(); Child && OnlyBlanks;
             Child = Child.next_sibling())
            OnlyBlanks = Child.type() == pugi::node_comment ||
                         (Child.type() == pugi::node_pcdata && IsBlank(Child.value()));
        if (OnlyBlanks)
            DropBlankTexts(Cursor_);
    }
    if (Capturing()) {
        if (!WholeDocument_ && Depth_ == CaptureDepth_) {
            Records_.push_back(Cursor_);
            CaptureDepth_ = 0;
            Cursor_ = pugi::xml_node();
        } else {
            Cursor_ = Cursor_.parent();
        }
    }
    if (Depth_ == PathDepth_)
        --PathDepth_;
    if (Watching_) {
        // A child without child elements of its own: one name, at least one column of its own.
        if (WatchRecordDepth_ > 0 && Depth_ == WatchRecordDepth_ + 1 && Name &&
            static_cast<size_t>(Depth_) < ElementKids_.size() && !ElementKids_[Depth_] &&
            WatchNames_.insert(AsciiLower(Name)).second && WatchNames_.size() > Watch_.Limit)
            [[unlikely]] {
            WidthPassed_ = true;
            Fail("The element \"" + Watch_.Record + "\" number " +
                 std::to_string(WatchRecordsMet_) + ParserWhere() +
                 " has child elements of more than " + std::to_string(Watch_.Limit) + " names");
            return;
        }
        if (Depth_ == WatchRecordDepth_) {
            WatchRecordDepth_ = 0;
            WatchNames_.clear();
        }
        if (Depth_ == WatchPathDepth_)
            --WatchPathDepth_;
    }
    --Depth_;
}

void XmlPushParser::DropBlankTexts(pugi::xml_node Element) {
    for (pugi::xml_node Child = Element.first_child(); Child;) {
        const pugi::xml_node Next = Child.next_sibling();
        if (Child.type() == pugi::node_pcdata && IsBlank(Child.value()))
            Element.remove_child(Child);
        Child = Next;
    }
}

void XmlPushParser::DropRecords() {
    Records_.clear();
    pugi::xml_document& Current = Batches_[Batch_];
    if (CaptureDepth_ == 0) {
        Current.reset();
        return;
    }
    // The record being read moves to the other batch; its open elements are the last children
    // down from it.
    pugi::xml_document& Other = Batches_[1 - Batch_];
    Other.reset();
    const pugi::xml_node Copy = Other.append_copy(Current.last_child());
    pugi::xml_node Open = Copy;
    for (int Level = CaptureDepth_; Level < Depth_; ++Level) {
        pugi::xml_node Child = Open.last_child();
        while (Child && Child.type() != pugi::node_element)
            Child = Child.previous_sibling();
        Open = Child;
    }
    Current.reset();
    Batch_ = 1 - Batch_;
    Cursor_ = Open;
}
