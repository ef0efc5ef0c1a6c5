// XML text read piece by piece through libxml2's push parser into pugixml nodes: the entities a
// file declares in its DOCTYPE are expanded within a limit, external ones are never read.
#include "platform/xml/XmlPushParser.h"

#include "platform/base/StopRequest.h"
#include "platform/text/TextBasics.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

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
                             ";\" is not declared in the file (a DTD outside it is not read) at "
                             "line " +
                             std::to_string(xmlSAX2GetLineNumber(Context)));
            xmlStopParser(Parser);
            return nullptr;
        }
        // Each reference is counted as its text, wherever it is expanded (in an attribute value
        // too, where the parser builds the whole value before it is handed over).
        if (Entity && Entity->etype == XML_INTERNAL_GENERAL_ENTITY && Entity->length > 0)
            Of(Context).Referenced(static_cast<size_t>(Entity->length));
        if (Entity && (Entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                       Entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)) {
            Of(Context).Fail(std::string("The external entity \"") + Text(Name) +
                             "\" is not read: only entities declared with their text are expanded");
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
                             "\" is not read: only entities declared with their text are expanded");
            xmlStopParser(static_cast<xmlParserCtxtPtr>(Context));
            return nullptr;
        }
        return Entity;
    }
    static xmlParserInputPtr ResolveEntity(void* Context, const xmlChar*, const xmlChar* System) {
        Of(Context).Fail(std::string("The external resource \"") + (System ? Text(System) : "") +
                         "\" is not read");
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
    StopSeen_ = false;
}

bool XmlPushParser::StopAsked() {
    if (!StopSeen_ && ProcessStopSignal().load(std::memory_order_relaxed) != 0) [[unlikely]] {
        StopSeen_ = true;
        Failed_ = true;
    }
    return StopSeen_;
}

size_t XmlPushParser::ScanAttributes(const char* Data, size_t Size) {
    // The parser checks each attribute of a tag against every other before it hands the tag
    // over: a tag of a million attributes would take hours. Its bytes are counted here first.
    const size_t Limit = Watch_.Attributes;
    for (size_t At = 0; At < Size; ++At) {
        const char C = Data[At];
        const char Prev1 = ScanPrev_[1];
        const char Prev0 = ScanPrev_[0];
        ScanPrev_[0] = Prev1;
        ScanPrev_[1] = C;
        switch (Scan_) {
        case Scan::Text:
            if (C == '<')
                Scan_ = Scan::Lt;
            break;
        case Scan::Lt:
            if (C == '!') {
                Scan_ = Scan::Bang;
                ScanBang_.clear();
            } else if (C == '?') {
                Scan_ = Scan::Instruction;
                ScanReturn_ = Scan::Text;
            } else if (C == '/') {
                Scan_ = Scan::EndTag;
            } else {
                Scan_ = Scan::TagName;
                ScanAttributes_ = 0;
                ScanName_.assign(1, C);
            }
            break;
        case Scan::Bang: {
            ScanBang_ += C;
            static constexpr std::string_view CommentStart = "--", CDataStart = "[CDATA[";
            if (ScanBang_ == CommentStart) {
                Scan_ = Scan::Comment;
                ScanReturn_ = Scan::Text;
                ScanPrev_[0] = ScanPrev_[1] = 0;
            } else if (ScanBang_ == CDataStart) {
                Scan_ = Scan::CData;
                ScanPrev_[0] = ScanPrev_[1] = 0;
            } else if (!CommentStart.starts_with(ScanBang_) && !CDataStart.starts_with(ScanBang_)) {
                // A DOCTYPE, read to its end: quotes, its internal subset and what that holds.
                Scan_ = Scan::Declaration;
                ScanQuote_ = 0;
                ScanNest_ = 0;
                --At;
            }
            break;
        }
        case Scan::Comment:
            if (C == '>' && Prev0 == '-' && Prev1 == '-')
                Scan_ = ScanReturn_;
            break;
        case Scan::CData:
            if (C == '>' && Prev0 == ']' && Prev1 == ']')
                Scan_ = Scan::Text;
            break;
        case Scan::Instruction:
            if (C == '>' && Prev1 == '?')
                Scan_ = ScanReturn_;
            break;
        case Scan::Declaration:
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
            } else if (ScanBang_ == "!--") {
                Scan_ = Scan::Comment;
                ScanReturn_ = Scan::Declaration;
                ScanPrev_[0] = ScanPrev_[1] = 0;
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
            } else if (ScanName_.size() < 200) {
                ScanName_ += C;
            }
            break;
        case Scan::InTag:
            if (C == '"' || C == '\'') {
                Scan_ = Scan::Value;
                ScanQuote_ = C;
            } else if (C == '>') {
                Scan_ = Scan::Text;
            } else if (C == '=' && ++ScanAttributes_ > Limit && Limit > 0) [[unlikely]] {
                return At;
            }
            break;
        case Scan::Value:
            if (C == ScanQuote_)
                Scan_ = Scan::InTag;
            break;
        case Scan::EndTag:
            if (C == '>')
                Scan_ = Scan::Text;
            break;
        }
    }
    return Size;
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
         " holds more than " + std::to_string(Watch_.Nodes) + " elements and texts, " + LimitWords);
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
    Used_.assign(Container_.size(), 0);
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
    auto* Context = static_cast<xmlParserCtxtPtr>(Context_);
    // The parser takes an int's worth at a time.
    constexpr size_t Step = size_t{1} << 30;
    do {
        ThrowIfStopRequested("Reading the XML text");
        size_t Piece = Size < Step ? Size : Step;
        // The bytes before a tag of too many attributes are read: the records before it are
        // whole.
        const size_t Scanned = Watch_.Attributes > 0 ? ScanAttributes(Data, Piece) : Piece;
        const bool Refused = Scanned < Piece;
        Piece = Scanned;
        Consumed_ += Piece;
        const bool End = Last && Piece == Size;
        const int Code = Piece > 0 || End || Size == 0
                             ? xmlParseChunk(Context, Data, static_cast<int>(Piece), End ? 1 : 0)
                             : 0;
        if (StopSeen_)
            ThrowIfStopRequested("Reading the XML text");
        if (Refused && !Failed_ && Code == 0 && Context->wellFormed) {
            WidthPassed_ = true;
            Fail("The element \"" + ScanName_ + "\" has more than " +
                 std::to_string(Watch_.Attributes) + " attributes");
        }
        if (Failed_)
            break;
        if (Code != 0 || !Context->wellFormed) {
            const xmlError* Fault = xmlCtxtGetLastError(Context);
            std::string Message = Fault && Fault->message ? Fault->message : "Not well-formed";
            while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' '))
                Message.pop_back();
            // A file cut short is told "Extra content at the end" by the parser.
            if (End && Fault && Fault->code == XML_ERR_DOCUMENT_END && Context->name)
                Message =
                    std::string("The file ends inside the element \"") + Text(Context->name) + "\"";
            const std::string Where = Fault ? " at line " + std::to_string(Fault->line) +
                                                  ", column " + std::to_string(Fault->int2)
                                            : std::string();
            // A value past the parser's length limit is no fault of the file.
            if (Fault && Fault->message &&
                (std::strstr(Fault->message, "too long") || std::strstr(Fault->message, "Huge")))
                Message = "A value" + Where + " is longer than " + std::to_string(MaxValueBytes) +
                          " bytes, " + LimitWords;
            else
                Message += Where;
            Fail(Message);
            break;
        }
        Data += Piece;
        Size -= Piece;
    } while (Size > 0);
    if (!Failed_ && Last) {
        FlushText();
        if (WholeDocument_ && !Target_->document_element())
            Fail("No root element");
    }
    return !Failed_;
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
         " times its size, " + LimitWords);
}

bool XmlPushParser::IsLimitFault(std::string_view Error) {
    return Error.find(LimitWords) != std::string_view::npos;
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
            Fail("Text outside the root element");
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
    if (Capturing())
        Text_.append(Chars, Size);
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

void XmlPushParser::AddComment(const char* Value) {
    FlushText();
    if (Capturing() && Cursor_)
        Cursor_.append_child(pugi::node_comment).set_value(Value);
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
    if (Watching_) {
        WatchElement(Name);
        if (Failed_)
            return;
    }
    pugi::xml_node Element;
    if (Capturing()) {
        Element = Cursor_.append_child(pugi::node_element);
    } else if (Depth_ == 1) {
        PathDepth_ = 1;
        ContainerFound_ = Container_.empty();
    } else if (Depth_ == PathDepth_ + 1) {
        const size_t Level = static_cast<size_t>(Depth_ - 2);
        if (Level < Container_.size()) {
            if (!Used_[Level] && Container_[Level] == Name) {
                Used_[Level] = 1;
                PathDepth_ = Depth_;
                ContainerFound_ = Level + 1 == Container_.size();
            }
        } else if (!Record_.empty() && (Record_ == "*" || Record_ == Name)) {
            CaptureDepth_ = Depth_;
            Element = Batches_[Batch_].append_child(pugi::node_element);
        }
    }
    if (!Element) {
        for (const char** Attribute = Attributes; Attribute && *Attribute; Attribute += 2)
            Produced(Attribute[1] ? std::strlen(Attribute[1]) : 0);
        return;
    }
    Element.set_name(Name);
    for (const char** Attribute = Attributes; Attribute && *Attribute; Attribute += 2) {
        const char* Value = Attribute[1] ? Attribute[1] : "";
        Produced(std::strlen(Value));
        Element.append_attribute(Attribute[0]).set_value(Value);
    }
    Cursor_ = Element;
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
                 std::to_string(WatchRecordsMet_) + " has child elements of more than " +
                 std::to_string(Watch_.Limit) + " names");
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
