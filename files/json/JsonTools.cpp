// The JSON document tree of the JSON source, the JSON object readers and the JSON-LD loader: a
// parser that keeps every value as written, navigation, and compact and indented output.
#include "files/json/JsonTools.h"
#include "platform/base/StopRequest.h"
#include "platform/text/Charset.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Turns JSON text into a tree of TJsonNode and trees back into text, and also indexes, counts and
// validates JSON without building a tree. TJsonTokenizer cuts the text into tokens; the tree
// parser, the container skipper, the array indexer and the strict validator each drive it with a
// loop and a stack of their own, so nesting costs no recursion and is limited by JsonMaxDepth.
// Values are held as written, strings with quotes and escapes, and decoded on request. A failed
// parse leaves the root without children and reports the place of the last token. Nodes of a
// finished parse go to the root's spare list, and the next parse takes them from there.
static constexpr const char* ParseErrorText = "Error while parsing text";
static constexpr const char* RootErrorText = "Root node must be an array or object";

/// Objects with this many members get a name index, so repeated keys in a large object stay cheap.
static constexpr size_t NameIndexThreshold = 16;

namespace {

bool IsHexDigit(unsigned char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

bool IsDigit(unsigned char C) {
    return C >= '0' && C <= '9';
}

/// Bytes that stop the plain scan of a string: quote, backslash, byte 0, LF, CR.
struct TStringStops {
    // Indexed by the unsigned byte, so bytes above 127 stay inside the table. A tab or another
    // control byte does not stop the scan; IsStrictStringLiteral refuses those where the standard
    // grammar is asked for.
    bool Stop[256] = {};
    constexpr TStringStops() {
        Stop[static_cast<unsigned char>('"')] = true;
        Stop[static_cast<unsigned char>('\\')] = true;
        Stop[0] = true;
        Stop[static_cast<unsigned char>('\n')] = true;
        Stop[static_cast<unsigned char>('\r')] = true;
    }
};
constexpr TStringStops StringStops;

/// Tokens over the text; a token's text is [Start, Stop).
class TJsonTokenizer {
public:
    // Holds pointers into Text, which must outlive the tokenizer. Each read is bounded by End_, so
    // the text needs no closing zero byte.
    explicit TJsonTokenizer(std::string_view Text)
        : Cursor_(Text.data()), End_(Text.data() + Text.size()) {}

    TJsonToken Next() {
        // A whole document of millions of tokens takes seconds: a stop of the run is seen
        // between two of them.
        // A few long strings take as long as millions of tokens: each MiB read counts too.
        if ((++Count_ & StopCheckMask) == 0 || Cursor_ - Checked_ >= StopCheckBytes) [[unlikely]] {
            // Restarts the byte measure, so the next check for size comes a MiB later.
            Checked_ = Cursor_;
            ThrowIfStopRequested("Reading the JSON text");
        }
        // Every byte from 1 to 32 counts as a blank, more than the standard allows;
        // IsStrictJsonText looks for the others before it uses the tokenizer.
        while (Cursor_ < End_ && static_cast<unsigned char>(*Cursor_) >= 1 &&
               static_cast<unsigned char>(*Cursor_) <= 32)
            ++Cursor_;
        Start = Cursor_;
        // A byte 0 ends the text like its real end. The cursor stays on it, so further calls give
        // End again.
        if (Cursor_ >= End_ || *Cursor_ == 0)
            return TJsonToken::End;
        // The cursor now stands behind the first character while Start stays on it. Literal and
        // ScanString go on from there, ScanNumber steps back, and an error can still name the
        // place.
        const char C = *Cursor_++;
        switch (C) {
        case '{':
            return TJsonToken::ObjectOpen;
        case '}':
            return TJsonToken::ObjectClose;
        case '[':
            return TJsonToken::ArrayOpen;
        case ']':
            return TJsonToken::ArrayClose;
        case ':':
            return TJsonToken::Colon;
        case ',':
            return TJsonToken::Comma;
        case 'n':
            return Literal("ull", TJsonToken::Null);
        case 'f':
            return Literal("alse", TJsonToken::False);
        case 't':
            return Literal("rue", TJsonToken::True);
        case '"':
            return ScanString();
        default:
            if (C == '-' || IsDigit(static_cast<unsigned char>(C)))
                return ScanNumber();
            return TJsonToken::Error;
        }
    }

    // The last token as written, a string with its quotes. The next call of Next changes what this
    // gives, so it must be used before that.
    std::string_view Text() const {
        return std::string_view(Start, static_cast<size_t>(Cursor_ - Start));
    }
    /// Whether the last string token held a backslash.
    bool HadEscape = false;
    const char* Start = nullptr;

private:
    // The low 14 bits of the count are 0 once in 16384 tokens.
    static constexpr uint64_t StopCheckMask = (1u << 14) - 1;
    static constexpr ptrdiff_t StopCheckBytes = ptrdiff_t{1} << 20;

    // Compares the rest of the word only, as its first letter chose the case. What follows is not
    // looked at: "nullx" gives Null, and the "x" fails as the next token.
    TJsonToken Literal(const char* Rest, TJsonToken Token) {
        const size_t Length = std::strlen(Rest);
        if (static_cast<size_t>(End_ - Cursor_) < Length || std::memcmp(Cursor_, Rest, Length) != 0)
            return TJsonToken::Error;
        Cursor_ += Length;
        return Token;
    }

    TJsonToken ScanString() {
        // Reset for each string, because AssignStringToken trusts it to skip the decoding.
        HadEscape = false;
        while (true) {
            // A string of many MiB is scanned a MiB at a time, a stop seen between.
            const char* Until = End_ - Cursor_ > StopCheckBytes ? Cursor_ + StopCheckBytes : End_;
            while (Cursor_ < Until && !StringStops.Stop[static_cast<unsigned char>(*Cursor_)])
                ++Cursor_;
            // The scan reached the end of its MiB, not of the text: look for a stop and go on with
            // the same string.
            if (Cursor_ == Until && Until != End_) {
                Checked_ = Cursor_;
                ThrowIfStopRequested("Reading the JSON text");
                continue;
            }
            if (Cursor_ >= End_)
                return TJsonToken::Error;
            const char C = *Cursor_++;
            if (C == '"')
                return TJsonToken::String;
            // The remaining stop bytes are byte 0, LF and CR, none of which may stand bare inside
            // a string.
            if (C != '\\')
                return TJsonToken::Error;
            HadEscape = true;
            // The letter after the backslash is not checked here beyond being no control byte, so
            // "\x" passes as a token; IsStrictStringLiteral and JsonEscapeFault judge it.
            if (Cursor_ >= End_ || static_cast<unsigned char>(*Cursor_) < 32)
                return TJsonToken::Error;
            // The escaped character is consumed here, so an escaped quote does not end the string
            // and an escaped backslash does not begin another escape.
            if (*Cursor_++ == 'u') {
                if (End_ - Cursor_ < 4)
                    return TJsonToken::Error;
                for (int Index = 0; Index < 4; ++Index)
                    if (!IsHexDigit(static_cast<unsigned char>(Cursor_[Index])))
                        return TJsonToken::Error;
                Cursor_ += 4;
            }
        }
    }

    // Moves over the digits and tells whether there was at least one, which each part of a number
    // needs.
    bool Digits() {
        const char* First = Cursor_;
        while (Cursor_ < End_ && IsDigit(static_cast<unsigned char>(*Cursor_)))
            ++Cursor_;
        return Cursor_ > First;
    }

    TJsonToken ScanNumber() {
        // Back onto the first character, which Next has passed, so that a minus sign or the first
        // digit is seen.
        --Cursor_;
        if (*Cursor_ == '-')
            ++Cursor_;
        const char* First = Cursor_;
        if (!Digits())
            return TJsonToken::Error;
        // JSON writes no leading zeros ("00123"): the number ends after its "0", and the error
        // points at the digit that follows, where other readers point.
        if (*First == '0' && Cursor_ - First > 1) {
            Start = First + 1;
            return TJsonToken::Error;
        }
        if (Cursor_ < End_ && *Cursor_ == '.') {
            ++Cursor_;
            if (!Digits())
                return TJsonToken::Error;
        }
        if (Cursor_ < End_ && (*Cursor_ == 'e' || *Cursor_ == 'E')) {
            ++Cursor_;
            if (Cursor_ < End_ && (*Cursor_ == '+' || *Cursor_ == '-'))
                ++Cursor_;
            if (!Digits())
                return TJsonToken::Error;
        }
        // The character behind the number is not judged here: "12x" gives Number, and the next
        // token is an error.
        return TJsonToken::Number;
    }

    const char* Cursor_;
    const char* End_;
    // Starts from Cursor_, so it must stay declared behind it: members are initialized in the
    // order of their declaration.
    const char* Checked_ = Cursor_;
    uint64_t Count_ = 0;
};

/// The text of the string token just read, its escapes decoded, into Out.
void AssignStringToken(std::string& Out, const TJsonTokenizer& Tokens);

// Needs four valid hex digits, which callers make sure of with IsUnicodeEscapeAt. Setting bit 0x20
// makes a letter lower-case: "00E9" goes 0, 0, 14, 14 * 16 + 9 = 233.
uint32_t HexValue(const char* Digits) {
    uint32_t Value = 0;
    for (int Index = 0; Index < 4; ++Index) {
        const char C = Digits[Index];
        Value = Value * 16 + static_cast<uint32_t>(C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10);
    }
    return Value;
}

/// Whether Text[Pos..] is "\u" and four hex digits.
bool IsUnicodeEscapeAt(std::string_view Text, size_t Pos) {
    // The size is tested first, as all six bytes are read below.
    if (Pos + 6 > Text.size() || Text[Pos] != '\\' || Text[Pos + 1] != 'u')
        return false;
    for (size_t Index = Pos + 2; Index < Pos + 6; ++Index)
        if (!IsHexDigit(static_cast<unsigned char>(Text[Index])))
            return false;
    return true;
}

} // namespace

void AppendDecodedJsonText(std::string& Out, std::string_view Inner) {
    size_t Pos = 0;
    while (Pos < Inner.size()) {
        const size_t Slash = Inner.find('\\', Pos);
        if (Slash == std::string_view::npos) {
            Out.append(Inner.substr(Pos));
            return;
        }
        // Text between two escapes is copied as one run, so text with few escapes costs little
        // more than a copy.
        Out.append(Inner.substr(Pos, Slash - Pos));
        if (Slash + 1 >= Inner.size())
            return;
        const char C = Inner[Slash + 1];
        Pos = Slash + 2;
        switch (C) {
        case 'b':
            Out += '\b';
            break;
        case 'f':
            Out += '\f';
            break;
        case 'n':
            Out += '\n';
            break;
        case 'r':
            Out += '\r';
            break;
        case 't':
            Out += '\t';
            break;
        case 'v':
            Out += '\v';
            break;
        case 'u': {
            if (!IsUnicodeEscapeAt(Inner, Slash))
                return;
            uint32_t Code = HexValue(Inner.data() + Slash + 2);
            Pos = Slash + 6;
            // Surrogates: a high half followed by a low half is one character; any half alone is
            // no character and becomes the replacement character.
            if (Code >= 0xD800 && Code <= 0xDBFF) {
                if (IsUnicodeEscapeAt(Inner, Pos)) {
                    const uint32_t Low = HexValue(Inner.data() + Pos + 2);
                    if (Low >= 0xDC00 && Low <= 0xDFFF) {
                        // For D83D and DE00: 3D shifted left by 10 bits is F400, the low half adds
                        // 200, and with 10000 the result is 1F600.
                        Code = 0x10000 + ((Code - 0xD800) << 10) + (Low - 0xDC00);
                        Pos += 6;
                    } else {
                        Code = 0xFFFD;
                    }
                } else {
                    Code = 0xFFFD;
                }
            } else if (Code >= 0xDC00 && Code <= 0xDFFF) {
                Code = 0xFFFD;
            }
            AppendUtf8(Out, Code);
            break;
        }
        default:
            // The quote, the backslash and the slash come through here, since each stands for
            // itself.
            Out += C;
            break;
        }
    }
}

namespace {
void AssignStringToken(std::string& Out, const TJsonTokenizer& Tokens) {
    const std::string_view Literal = Tokens.Text();
    Out.clear();
    // The token includes both quotes, so it has at least two bytes. Without a backslash the text
    // between them is copied as it is.
    if (Tokens.HadEscape)
        AppendDecodedJsonText(Out, Literal.substr(1, Literal.size() - 2));
    else
        Out.assign(Literal.substr(1, Literal.size() - 2));
}

/// Adds the member's value, before a later one replaces it, to its earlier values: enough of
/// each to tell them apart, and the first few of them.
void NoteEarlierValue(TJsonNode& Member) {
    constexpr size_t Shown = 100;
    // Room for about ten values: 100 bytes each and 8 more for the comma, blank and dots, 1080 in
    // all.
    constexpr size_t ShownBytes = 10 * (Shown + 8);
    if (!Member.EarlierValues)
        Member.EarlierValues = std::make_unique<std::string>();
    std::string& Values = *Member.EarlierValues;
    // The mark for further values is added once; ends_with keeps later repeats from adding it
    // again.
    if (Values.size() >= ShownBytes) {
        if (!Values.ends_with(", ..."))
            Values += ", ...";
        return;
    }
    // Reads the kind and text of the value being replaced, so it must run before the new ones are
    // stored. A container is only hinted at, its content is not written.
    std::string_view Text = Member.Kind == TJsonNodeKind::nkObject  ? std::string_view("{...}")
                            : Member.Kind == TJsonNodeKind::nkArray ? std::string_view("[...]")
                                                                    : Member.Value;
    size_t Cut = std::min(Text.size(), Shown);
    // Steps back to the start of a UTF-8 character. If one takes bytes 99 to 101, the byte at 100
    // is a continuation byte and the cut moves to 99.
    while (Cut < Text.size() && Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
        --Cut;
    if (!Values.empty())
        Values += ", ";
    Values.append(Text.substr(0, Cut));
    if (Cut < Text.size())
        Values += "...";
}
} // namespace

// Describes the first escape that would not give back the value as meant, and gives an empty text
// when there is none. It expects the whole literal with its quotes and looks at nothing but the
// escapes.
std::string JsonEscapeFault(std::string_view Literal) {
    if (Literal.size() < 2 || Literal.front() != '"')
        return {};
    const std::string_view Inner = Literal.substr(1, Literal.size() - 2);
    size_t Pos = Inner.find('\\');
    while (Pos != std::string_view::npos && Pos + 1 < Inner.size()) {
        const char C = Inner[Pos + 1];
        size_t Next = Pos + 2;
        std::string Reason;
        if (C == 'u' && IsUnicodeEscapeAt(Inner, Pos)) {
            const uint32_t Code = HexValue(Inner.data() + Pos + 2);
            Next = Pos + 6;
            if (Code >= 0xD800 && Code <= 0xDBFF && IsUnicodeEscapeAt(Inner, Next) &&
                HexValue(Inner.data() + Next + 2) >= 0xDC00 &&
                HexValue(Inner.data() + Next + 2) <= 0xDFFF)
                Next += 6;
            else if (Code >= 0xD800 && Code <= 0xDFFF)
                Reason = " is half of a surrogate pair without its other half";
            else if (Code == 0)
                // The database ends the text there: the rest of the value would be lost.
                Reason = " is a zero character, which the database cannot store";
        } else if (std::strchr("\"\\/bfnrtv", C) == nullptr || C == 0) {
            Reason = " is not an escape JSON has";
        }
        if (!Reason.empty()) {
            // Characters, not bytes, as a user counts them in the value.
            int64_t Character = 1;
            // Continuation bytes of UTF-8 are passed over: behind two letters of two bytes each,
            // the backslash stands at byte 4 and is character 3.
            for (size_t Index = 0; Index < Pos; ++Index)
                if ((static_cast<unsigned char>(Inner[Index]) & 0xC0) != 0x80)
                    ++Character;
            const size_t Shown = C == 'u' ? std::min<size_t>(6, Inner.size() - Pos) : 2;
            return "the escape \"" + std::string(Inner.substr(Pos, Shown)) + "\" at character " +
                   std::to_string(Character) + Reason;
        }
        // Searching from Next matters for an escaped backslash, whose second half would otherwise
        // be taken for the start of another escape.
        Pos = Inner.find('\\', Next);
    }
    return {};
}

std::string DecodeJsonString(std::string_view Literal) {
    if (Literal.empty() || Literal[0] != '"')
        return {};
    // Find the closing quote and check every escape before decoding anything.
    size_t Pos = 1;
    while (true) {
        if (Pos >= Literal.size())
            return {};
        const char C = Literal[Pos];
        if (C == '"')
            break;
        if (C == '\\') {
            if (Pos + 1 >= Literal.size())
                return {};
            if (Literal[Pos + 1] == 'u') {
                if (!IsUnicodeEscapeAt(Literal, Pos))
                    return {};
                Pos += 6;
            } else {
                Pos += 2;
            }
            continue;
        }
        ++Pos;
    }
    std::string Out;
    Out.reserve(Pos - 1);
    AppendDecodedJsonText(Out, Literal.substr(1, Pos - 1));
    return Out;
}

void AppendEncodedJsonString(std::string& Out, std::string_view Text, bool LowerCaseHex) {
    const char* Hex = LowerCaseHex ? "0123456789abcdef" : "0123456789ABCDEF";
    Out += '"';
    size_t Pos = 0;
    while (Pos < Text.size()) {
        // Finds the longest run without anything to escape, so it is copied in one step.
        size_t Plain = Pos;
        while (Plain < Text.size()) {
            const unsigned char C = static_cast<unsigned char>(Text[Plain]);
            if (C < 32 || C == '"' || C == '\\')
                break;
            ++Plain;
        }
        Out.append(Text.substr(Pos, Plain - Pos));
        if (Plain >= Text.size())
            break;
        const unsigned char C = static_cast<unsigned char>(Text[Plain]);
        switch (C) {
        case '"':
            Out += "\\\"";
            break;
        case '\\':
            Out += "\\\\";
            break;
        case '\b':
            Out += "\\b";
            break;
        case '\t':
            Out += "\\t";
            break;
        case '\n':
            Out += "\\n";
            break;
        case '\f':
            Out += "\\f";
            break;
        case '\r':
            Out += "\\r";
            break;
        default:
            // A vertical tab and a byte 0 too: "\v" is no JSON escape, and a byte 0 must not
            // cut the text short.
            Out += "\\u00";
            Out += Hex[C >> 4];
            Out += Hex[C & 15];
            break;
        }
        Pos = Plain + 1;
    }
    Out += '"';
}

std::string EncodeJsonString(std::string_view Text) {
    std::string Out;
    // Room for the text and its two quotes; each escape needs more, and the string then grows.
    Out.reserve(Text.size() + 2);
    AppendEncodedJsonString(Out, Text);
    return Out;
}

// --- Parser ---

class TJsonParser {
public:
    // Empties Root first and keeps its old nodes as spares. On any exception the children read so
    // far are recycled as well, so no half-read tree is left.
    static void Parse(TJsonNode& Root, std::string_view Text, const TJsonValueFilter* Filter) {
        Root.RecycleChildren();
        Root.Kind = TJsonNodeKind::nkObject;
        Root.Value.clear();
        Root.HoldsRepeat = false;
        TJsonTokenizer Tokens(Text);
        try {
            const TJsonToken First = Tokens.Next();
            if (First == TJsonToken::ObjectOpen)
                Root.Kind = TJsonNodeKind::nkObject;
            else if (First == TJsonToken::ArrayOpen)
                Root.Kind = TJsonNodeKind::nkArray;
            else
                throw EJsonException(RootErrorText);
            ParseBody(Root, Tokens, Filter);
            // Behind the root's closing bracket only blanks may follow, or a byte 0, which the
            // tokenizer takes for the end.
            if (Tokens.Next() != TJsonToken::End)
                throw EJsonException(ParseErrorText);
        } catch (EJsonException& Error) {
            Root.Depth = 0;
            Root.RecycleChildren();
            // The token the parser stood on names the place.
            if (Error.Offset < 0 && Tokens.Start)
                Error.Offset = Tokens.Start - Text.data();
            throw;
        } catch (...) {
            // Whatever else leaves the loop, such as a lack of memory, needs the same cleaning. A
            // Depth left above 0 would make the next parse reach the limit too early.
            Root.Depth = 0;
            Root.RecycleChildren();
            throw;
        }
        Root.Depth = 0;
    }

private:
    [[noreturn]] static void Fail() { throw EJsonException(ParseErrorText); }

    // Depth counts the open containers and is kept in the root, where AddValue and ParseBody share
    // it. JsonMaxDepth levels are accepted, the next one fails. Each call is matched by one
    // decrease where the container closes.
    static void Enter(TJsonNode& Root) {
        if (++Root.Depth > JsonMaxDepth)
            Fail();
    }

    /// Whether the filter keeps the values of the root object's member Name.
    static bool IsKept(const TJsonValueFilter& Filter, const std::string& Name) {
        // ShapeOnly keeps no member's values; without it, a missing list of names keeps them all.
        if (Filter.ShapeOnly || !Filter.KeptNames)
            return !Filter.ShapeOnly;
        // Only the member's name is lowered, so the names in the list must be lower-case already.
        const std::string Lower = AsciiLower(Name);
        return std::find(Filter.KeptNames->begin(), Filter.KeptNames->end(), Lower) !=
               Filter.KeptNames->end();
    }

    /// Adds the value of the token under Parent; returns the child when it is a container.
    static TJsonNode* AddValue(TJsonNode& Root, TJsonNode& Parent, std::string_view Name,
                               TJsonToken Token, TJsonTokenizer& Tokens,
                               const TJsonValueFilter* LeftOut, const std::string& Member) {
        TJsonNodeKind Kind;
        switch (Token) {
        case TJsonToken::ObjectOpen:
            Kind = TJsonNodeKind::nkObject;
            break;
        case TJsonToken::ArrayOpen:
            Kind = TJsonNodeKind::nkArray;
            break;
        case TJsonToken::Null:
            Kind = TJsonNodeKind::nkNull;
            break;
        case TJsonToken::False:
        case TJsonToken::True:
            Kind = TJsonNodeKind::nkBool;
            break;
        case TJsonToken::String:
            Kind = TJsonNodeKind::nkString;
            break;
        case TJsonToken::Number:
            Kind = TJsonNodeKind::nkNumber;
            break;
        default:
            // Closing brackets, commas, colons, the end and bad tokens are no values. The callers
            // leave it to this branch to refuse them.
            Fail();
        }
        TJsonNode* Child = nullptr;
        if (Parent.Kind == TJsonNodeKind::nkObject) {
            // Only objects are searched. An array would take the name for an index, and its items
            // never replace one another.
            Child = Parent.Child(Name);
            if (Child) {
                // The earlier value goes: its values are counted, and the objects above it told.
                NoteEarlierValue(*Child);
                // Counted before the children are freed. The count includes what the member had
                // written over before, so a member given three times with single values goes 0, 1,
                // 2.
                Child->ValuesWrittenOver = JsonLeafValues(*Child);
                Child->FreeChildren();
                Child->WrittenAgain = true;
                Child->HoldsRepeat = false;
                // Stops at the first marked ancestor: a node is marked together with all above it,
                // so the rest of the way is marked already.
                for (TJsonNode* Above = &Parent; Above && !Above->HoldsRepeat;
                     Above = Above->Parent)
                    Above->HoldsRepeat = true;
            }
        }
        if (!Child) {
            // A spare node still carries what its last use left, so each of these fields is reset;
            // name, parent, kind and value are set further down.
            Child = Root.TakeSpare();
            Child->WrittenAgain = false;
            Child->ValuesWrittenOver = 0;
            Child->HoldsRepeat = false;
            Child->EarlierValues.reset();
            Parent.AttachChild(Child, Name);
        }
        Child->Kind = Kind;
        switch (Kind) {
        case TJsonNodeKind::nkObject:
        case TJsonNodeKind::nkArray:
            Child->Value.clear();
            // The matching decrease of the depth is in ParseBody, or in SkipContainer when the
            // content is passed over.
            Enter(Root);
            return Child;
        case TJsonNodeKind::nkNull:
            Child->Value.assign("null");
            break;
        default:
            // A long value the filter does not want is replaced by a short one. The node stays in
            // the tree and its Kind is already set, so the shape of the document is kept.
            if (LeftOut && Tokens.Text().size() > LeftOut->LongValue &&
                (LeftOut->LongValuesOut || !IsKept(*LeftOut, Member))) [[unlikely]]
                Child->Value.assign(Kind == TJsonNodeKind::nkString ? "\"\"" : "0");
            else
                Child->Value.assign(Tokens.Text());
            break;
        }
        // Null tells ParseBody that there is nothing to go into.
        return nullptr;
    }

public:
    /// Moves over the container whose open bracket was just read (and entered, at Depth), checked
    /// as ParseBody checks it; gives the values (not containers, not nulls) in it.
    static int64_t SkipContainer(int32_t& Depth, TJsonTokenizer& Tokens, bool IsObject) {
        // One entry per open container, true for an object. It is kept between calls to save the
        // allocation; the assignment below also clears what an exception left behind.
        thread_local std::vector<bool> Kinds;
        Kinds.assign(1, IsObject);
        int64_t Values = 0;
        bool ExpectItem = true;
        while (!Kinds.empty()) {
            const TJsonToken Close =
                Kinds.back() ? TJsonToken::ObjectClose : TJsonToken::ArrayClose;
            TJsonToken Token = Tokens.Next();
            if (!ExpectItem) {
                if (Token == TJsonToken::Comma) {
                    ExpectItem = true;
                } else if (Token == Close) {
                    Kinds.pop_back();
                    --Depth;
                } else {
                    Fail();
                }
                continue;
            }
            // A close is also accepted where an item may stand, which covers empty containers. The
            // closed container then counts as a finished item of the one around it.
            if (Token == Close) {
                Kinds.pop_back();
                --Depth;
                ExpectItem = false;
                continue;
            }
            // A member's name and colon are checked but the name is not decoded, since only the
            // number of values matters.
            if (Kinds.back()) {
                if (Token != TJsonToken::String || Tokens.Next() != TJsonToken::Colon)
                    Fail();
                Token = Tokens.Next();
            }
            switch (Token) {
            case TJsonToken::ObjectOpen:
            case TJsonToken::ArrayOpen:
                if (++Depth > JsonMaxDepth)
                    Fail();
                // ExpectItem stays true, because the new container begins with an item or its
                // close.
                Kinds.push_back(Token == TJsonToken::ObjectOpen);
                break;
            case TJsonToken::Null:
                // A null holds no value: loaded, it is a NULL.
                ExpectItem = false;
                break;
            case TJsonToken::False:
            case TJsonToken::True:
            case TJsonToken::String:
            case TJsonToken::Number:
                // {"a":[1,null],"b":{"c":"x"}} gives 2: the 1 and the "x". A member given twice
                // counts both times, as in JsonLeafValues.
                ++Values;
                ExpectItem = false;
                break;
            default:
                Fail();
            }
        }
        return Values;
    }

private:
    // Reads the tree below Root, whose open bracket has been read. The stack holds the open
    // containers, and ExpectItem tells whether an item or a comma comes next; both together
    // replace recursion.
    static void ParseBody(TJsonNode& Root, TJsonTokenizer& Tokens, const TJsonValueFilter* Filter) {
        Enter(Root);
        // Kept between parses: a reader parses one small object after another.
        thread_local std::vector<TJsonNode*> Stack;
        thread_local std::string Name;
        // The root lies at the bottom, so a stack size of 1 below means that a member of the root
        // itself is being read.
        Stack.assign(1, &Root);
        bool ExpectItem = true;
        // The root's member being read: its long values are looked up in the filter.
        thread_local std::string Member;
        Member.clear();
        while (!Stack.empty()) {
            TJsonNode& Current = *Stack.back();
            const bool IsObject = Current.Kind == TJsonNodeKind::nkObject;
            const TJsonToken Close = IsObject ? TJsonToken::ObjectClose : TJsonToken::ArrayClose;
            TJsonToken Token = Tokens.Next();
            if (ExpectItem) {
                // Taken wherever an item may stand, so "[]" and also "[1,]" are accepted;
                // IsStrictJsonText refuses the second.
                if (Token == Close) {
                    Stack.pop_back();
                    --Root.Depth;
                    ExpectItem = false;
                    continue;
                }
                TJsonNode* Opened = nullptr;
                if (IsObject) {
                    if (Token != TJsonToken::String)
                        Fail();
                    // The name is copied out before the next token is read, because the tokenizer
                    // remembers only its last token.
                    AssignStringToken(Name, Tokens);
                    if (Tokens.Next() != TJsonToken::Colon)
                        Fail();
                    // Name changes with each nested member, while Member keeps the root's, by
                    // which the filter judges long values at any depth below it.
                    if (Filter && !Filter->ShapeOnly && Stack.size() == 1)
                        Member.assign(Name);
                    const TJsonToken Value = Tokens.Next();
                    Opened = AddValue(Root, Current, Name, Value, Tokens, Filter, Member);
                    // Applies to containers directly in the root only. The node already stands in
                    // the tree and stays there empty; SkipContainer reads up to its closing
                    // bracket and takes back the depth that AddValue added.
                    if (Opened && Stack.size() == 1 && Filter && Filter->PassContainers &&
                        (Filter->PassKeptContainers || !IsKept(*Filter, Name))) {
                        // A container nobody reads: its values are counted, not held.
                        const int64_t Values =
                            SkipContainer(Root.Depth, Tokens, Value == TJsonToken::ObjectOpen);
                        if (Filter->Passed)
                            Filter->Passed->emplace_back(Name, Values);
                        Opened = nullptr;
                    }
                } else {
                    Opened = AddValue(Root, Current, {}, Token, Tokens, Filter, Member);
                }
                if (Opened) {
                    Stack.push_back(Opened);
                    ExpectItem = true;
                } else {
                    ExpectItem = false;
                }
            } else if (Token == TJsonToken::Comma) {
                ExpectItem = true;
            } else if (Token == Close) {
                // ExpectItem stays false: the closed container was an item of the one around it,
                // so a comma or a close must follow.
                Stack.pop_back();
                --Root.Depth;
            } else {
                Fail();
            }
        }
    }
};

// Counts the values below a node that are not null, together with those a repeated member wrote
// over: {"a":1,"a":2,"b":null} gives 2, one lost and one kept for "a", none for "b".
int64_t JsonLeafValues(const TJsonNode& Node) {
    // A null holds no value: where a column takes it, it is a NULL.
    int64_t Count = Node.ValuesWrittenOver;
    if (!Node.IsContainer())
        return Count + (Node.Kind == TJsonNodeKind::nkNull ? 0 : 1);
    // A list of containers still to visit instead of recursion, so deep nesting cannot exhaust the
    // call stack. The order of the visits does not matter for a sum.
    std::vector<const TJsonNode*> Pending{&Node};
    while (!Pending.empty()) {
        const TJsonNode* Next = Pending.back();
        Pending.pop_back();
        for (const TJsonNode* Child : Next->Children()) {
            Count += Child->ValuesWrittenOver;
            if (Child->IsContainer())
                Pending.push_back(Child);
            else if (Child->Kind != TJsonNodeKind::nkNull)
                ++Count;
        }
    }
    return Count;
}

// Gives the count of JsonLeafValues without building nodes, by running SkipContainer over the
// whole text. Errors are thrown with the offset of the token they were found at.
int64_t CountJsonContainerValues(std::string_view Text) {
    TJsonTokenizer Tokens(Text);
    try {
        const TJsonToken First = Tokens.Next();
        if (First != TJsonToken::ObjectOpen && First != TJsonToken::ArrayOpen)
            throw EJsonException(RootErrorText);
        // The root's bracket has been read, so one level is open already.
        int32_t Depth = 1;
        const int64_t Values =
            TJsonParser::SkipContainer(Depth, Tokens, First == TJsonToken::ObjectOpen);
        if (Tokens.Next() != TJsonToken::End)
            throw EJsonException(ParseErrorText);
        return Values;
    } catch (EJsonException& Error) {
        if (Error.Offset < 0 && Tokens.Start)
            Error.Offset = Tokens.Start - Text.data();
        throw;
    }
}

// --- The elements of a root array ---

bool IndexJsonArrayOfObjects(std::string_view Text, std::vector<TJsonSpan>& Spans,
                             const std::vector<std::string>& Path, int64_t* Count) {
    // Notes where each element of the array at Path begins and ends, without building nodes. In
    // {"d":[{"x":1},{"x":2}]} with the path "d" the spans are 6 to 13 and 14 to 21, the end not
    // included. The result is true only for an array with elements that are all objects. When
    // Count is given, only the first span is kept and the rest are counted.
    Spans.clear();
    if (Count)
        *Count = 0;
    TJsonTokenizer Tokens(Text);
    const TJsonToken First = Tokens.Next();
    // A root of the other kind, or no container at all, is an answer and no error; broken grammar
    // further on throws.
    if (First != (Path.empty() ? TJsonToken::ArrayOpen : TJsonToken::ObjectOpen))
        return false;
    const auto Fail = [&] {
        EJsonException Error(ParseErrorText);
        Error.Offset = Tokens.Start - Text.data();
        throw Error;
    };
    // The same steps as TJsonParser::ParseBody. Per open container: whether it is an object, and
    // how many steps of the path lead to it (-1 for none). The root counts as depth 1.
    struct TOpen {
        bool IsObject;
        int Level;
        // Whether the object has given the path's next member already.
        bool PathMemberMet = false;
    };
    const int Target = static_cast<int>(Path.size());
    std::vector<TOpen> Stack{{!Path.empty(), 0}};
    bool ExpectItem = true;
    // Whether the array at the path, as last written, holds objects alone.
    bool AllObjects = Path.empty();
    bool Found = false;
    size_t ElementStart = 0;
    std::string Name;
    // With an empty path Target is 0 and the root array, at level 0, is the target itself.
    const auto IsTarget = [&](const TOpen& Open) { return !Open.IsObject && Open.Level == Target; };
    const auto Close = [&] {
        // Decided at the closing bracket, when all elements have been seen; an empty array does
        // not count as found.
        if (IsTarget(Stack.back()))
            Found = AllObjects && !Spans.empty();
        // Removed first, so the test below sees the container around the closed one. If that is
        // the target array, an element has just ended, and Tokens.Start stands on its closing
        // bracket.
        Stack.pop_back();
        if (!Stack.empty() && IsTarget(Stack.back())) {
            // With Count given, one span serves as a sample and memory does not grow with the
            // number of elements.
            if (!Count || Spans.empty())
                Spans.push_back(
                    {ElementStart, static_cast<size_t>(Tokens.Start + 1 - Text.data())});
            if (Count)
                ++*Count;
        }
    };
    while (!Stack.empty()) {
        const bool IsObject = Stack.back().IsObject;
        const TJsonToken CloseToken = IsObject ? TJsonToken::ObjectClose : TJsonToken::ArrayClose;
        TJsonToken Token = Tokens.Next();
        if (!ExpectItem) {
            if (Token == TJsonToken::Comma)
                ExpectItem = true;
            else if (Token == CloseToken)
                Close();
            else
                Fail();
            continue;
        }
        if (Token == CloseToken) {
            Close();
            ExpectItem = false;
            continue;
        }
        // The level of the path the value stands at; -1 off the path.
        int Level = -1;
        if (IsObject) {
            if (Token != TJsonToken::String)
                Fail();
            const int Parent = Stack.back().Level;
            // Names are decoded and compared only in objects on the path above its end; containers
            // off the path have level -1 and skip this work.
            if (Parent >= 0 && Parent < Target) {
                AssignStringToken(Name, Tokens);
                if (Name == Path[static_cast<size_t>(Parent)]) {
                    // Readers of the grammar keep the first value of a member given twice, or
                    // the last: which records the file holds cannot be told.
                    if (Stack.back().PathMemberMet) {
                        EJsonException Error("The member \"" + Name +
                                             "\" on the path of the data item is given more "
                                             "than once in one object, so which of its values "
                                             "holds the records cannot be told");
                        Error.Offset = Tokens.Start - Text.data();
                        throw Error;
                    }
                    Stack.back().PathMemberMet = true;
                    Level = Parent + 1;
                    // The path goes on through this member, so the result starts afresh.
                    // AllObjects becomes true here and falls to false at the first element that is
                    // no object.
                    Spans.clear();
                    if (Count)
                        *Count = 0;
                    Found = false;
                    AllObjects = true;
                }
            }
            if (Tokens.Next() != TJsonToken::Colon)
                Fail();
            Token = Tokens.Next();
        }
        const bool InTarget = IsTarget(Stack.back());
        // Set only for elements of the target array, so containers nested inside an element do not
        // move its start.
        if (InTarget)
            ElementStart = static_cast<size_t>(Tokens.Start - Text.data());
        switch (Token) {
        case TJsonToken::ObjectOpen:
        case TJsonToken::ArrayOpen:
            // The stack includes the root, so this is the same limit as TJsonParser::Enter sets.
            if (Stack.size() + 1 > static_cast<size_t>(JsonMaxDepth))
                Fail();
            Stack.push_back({Token == TJsonToken::ObjectOpen, Level});
            // An array among the elements makes the answer false, as a plain value does below, but
            // reading goes on: the rest of the text is still checked for errors.
            AllObjects = AllObjects && (!InTarget || Token == TJsonToken::ObjectOpen);
            ExpectItem = true;
            break;
        case TJsonToken::Null:
        case TJsonToken::False:
        case TJsonToken::True:
        case TJsonToken::String:
        case TJsonToken::Number:
            AllObjects = AllObjects && !InTarget;
            ExpectItem = false;
            break;
        default:
            Fail();
        }
    }
    if (Tokens.Next() != TJsonToken::End)
        Fail();
    // Elements may have been noted although the array is no list of objects alone; the caller gets
    // no such spans.
    if (!Found) {
        Spans.clear();
        return false;
    }
    return true;
}

TJsonPlace JsonPlaceOf(std::string_view Text, size_t Offset) {
    TJsonPlace Place;
    // An offset past the end means the end of the text.
    Offset = std::min(Offset, Text.size());
    // The text after the place is not looked at: a huge one without a line break would be.
    Text = Text.substr(0, Offset);
    size_t LineStart = 0;
    // Only LF begins a new line. A CR before it belongs to the line it ends.
    for (size_t At = Text.find('\n'); At != std::string_view::npos && At < Offset;
         At = Text.find('\n', At + 1)) {
        ++Place.Line;
        LineStart = At + 1;
    }
    // Counts characters and not bytes, by passing over the continuation bytes of UTF-8.
    for (size_t At = LineStart; At < Offset; ++At)
        if ((static_cast<unsigned char>(Text[At]) & 0xC0) != 0x80)
            ++Place.Column;
    return Place;
}

// Makes a new exception with the file and place added to the message. Offset is copied separately,
// as it is no part of the text.
EJsonException JsonErrorInFile(const EJsonException& Error, const std::string& FileName,
                               TJsonPlace Place) {
    EJsonException Out(std::string(Error.what()) + " in file \"" + FileName + "\" at line " +
                       std::to_string(Place.Line) + ", column " + std::to_string(Place.Column));
    Out.Offset = Error.Offset;
    return Out;
}

// --- Node ---

/// A spare node keeps the room of its value for the next parse up to this (1 MiB); a huge value's
/// room is given back.
static constexpr size_t LargeValueRoom = size_t{1} << 20;

TJsonNode::TJsonNode() = default;

// Spare nodes have had their children detached, so deleting them one by one does not go deep.
TJsonNode::~TJsonNode() {
    FreeChildren();
    if (FSpare)
        for (TJsonNode* Node : *FSpare)
            delete Node;
}

// Moves all nodes below this one, at every depth, onto this node's own spare list, from which
// TakeSpare hands them out. Nothing is deleted, and the nodes stay owned by this node.
void TJsonNode::RecycleChildren() {
    // The index holds views of the children's names and pointers to them, so it goes before they
    // are given up.
    FNameIndex.reset();
    if (FChildren.empty())
        return;
    if (!FSpare)
        FSpare = std::make_unique<std::vector<TJsonNode*>>();
    std::vector<TJsonNode*>& Spare = *FSpare;
    const size_t First = Spare.size();
    Spare.insert(Spare.end(), FChildren.begin(), FChildren.end());
    FChildren.clear();
    // The list grows while it is walked: each node's children join it after the node.
    for (size_t Index = First; Index < Spare.size(); ++Index) {
        // The pointer is copied out of the list, so it stays good when the insertion below moves
        // the list's storage.
        TJsonNode* Node = Spare[Index];
        Spare.insert(Spare.end(), Node->FChildren.begin(), Node->FChildren.end());
        Node->FChildren.clear();
        Node->FNameIndex.reset();
        Node->Parent = nullptr;
        // Swapping with an empty string gives the memory back; clearing would keep it. Smaller
        // values keep their room, and the next parse writes over them.
        if (Node->Value.capacity() > LargeValueRoom)
            std::string().swap(Node->Value);
    }
}

// Makes this node an empty object while keeping its nodes and the room of its value, unlike Clear,
// which deletes the nodes.
void TJsonNode::Recycle() {
    RecycleChildren();
    Kind = TJsonNodeKind::nkObject;
    if (Value.capacity() > LargeValueRoom)
        std::string().swap(Value);
    Value.clear();
}

// The caller owns the node until it attaches it. A spare one still holds the value and marks of
// its last use, so the caller must set them.
TJsonNode* TJsonNode::TakeSpare() {
    if (!FSpare || FSpare->empty())
        return new TJsonNode;
    TJsonNode* Node = FSpare->back();
    FSpare->pop_back();
    return Node;
}

void TJsonNode::FreeChildren() {
    // Goes first, because its keys are views of names that are about to be deleted.
    FNameIndex.reset();
    if (FChildren.empty())
        return;
    // Detach every descendant onto one list and delete them flat: no recursion however deep.
    std::vector<TJsonNode*> Pending;
    Pending.swap(FChildren);
    while (!Pending.empty()) {
        TJsonNode* Node = Pending.back();
        Pending.pop_back();
        for (TJsonNode* Child : Node->FChildren)
            Pending.push_back(Child);
        // Emptied before the delete, or the node's destructor would free the children that now
        // wait on the list.
        Node->FChildren.clear();
        delete Node;
    }
}

// Names and values are copied into the nodes, so Text need not live longer than this call.
void TJsonNode::Parse(std::string_view Text, const TJsonValueFilter* Filter) {
    TJsonParser::Parse(*this, Text, Filter);
}

// Gives back the memory of the children and of the spare nodes. The kind and value of this node
// stay as they are.
void TJsonNode::Clear() {
    FreeChildren();
    FChildren.shrink_to_fit();
    if (FSpare) {
        for (TJsonNode* Node : *FSpare)
            delete Node;
        FSpare.reset();
    }
}

void TJsonNode::CopyFrom(const TJsonNode& Source) {
    // Done before Source is read, so Source must be neither this node nor one below it: recycling
    // would take its children away.
    Recycle();
    Kind = Source.Kind;
    Value = Source.Value;
    WrittenAgain = Source.WrittenAgain;
    EarlierValues =
        Source.EarlierValues ? std::make_unique<std::string>(*Source.EarlierValues) : nullptr;
    // Pairs of a container and its copy whose children are still to be copied. All children of a
    // container are attached in one pass, so siblings keep their order whichever pair comes next.
    std::vector<std::pair<const TJsonNode*, TJsonNode*>> Pending{{&Source, this}};
    while (!Pending.empty()) {
        const auto [From, To] = Pending.back();
        Pending.pop_back();
        for (const TJsonNode* Child : From->FChildren) {
            // The nodes of the last parse into this root serve again, as a parse uses them.
            TJsonNode* Copy = TakeSpare();
            // AttachChild goes by the kind of the parent, so To must have its kind by now; it is
            // set before a pair is put on the list.
            To->AttachChild(Copy, Child->Name);
            Copy->Kind = Child->Kind;
            Copy->Value = Child->Value;
            Copy->WrittenAgain = Child->WrittenAgain;
            Copy->EarlierValues = Child->EarlierValues
                                      ? std::make_unique<std::string>(*Child->EarlierValues)
                                      : nullptr;
            if (Child->IsContainer())
                Pending.emplace_back(Child, Copy);
        }
    }
}

// Throws for a value that is no container and for an index outside 0 to Count() - 1; Child gives
// null instead.
TJsonNode* TJsonNode::ChildAt(int Index) const {
    if (!IsContainer())
        throw EJsonException("Node is not a container");
    if (Index < 0 || Index >= Count())
        throw EJsonException("Index out of bounds");
    return FChildren[static_cast<size_t>(Index)];
}

TJsonNode* TJsonNode::Child(std::string_view ChildName) const {
    if (FChildren.empty())
        return nullptr;
    if (Kind == TJsonNodeKind::nkArray) {
        int Index = 0;
        const char* End = ChildName.data() + ChildName.size();
        const auto [Stop, Error] = std::from_chars(ChildName.data(), End, Index);
        // The whole name must be a number in range: "1" is the second item, while "1x", "-1" and
        // an empty name give null.
        if (ChildName.empty() || Error != std::errc() || Stop != End || Index < 0 ||
            Index >= Count())
            return nullptr;
        return FChildren[static_cast<size_t>(Index)];
    }
    if (Kind != TJsonNodeKind::nkObject)
        return nullptr;
    // Once there is an index it answers alone, also for a missing name, so each attached child
    // must be entered in it.
    if (FNameIndex) {
        const auto Found = FNameIndex->find(ChildName);
        return Found == FNameIndex->end() ? nullptr : Found->second;
    }
    for (TJsonNode* Node : FChildren)
        if (Node->Name == ChildName)
            return Node;
    return nullptr;
}

void TJsonNode::IndexChild(TJsonNode* ChildNode) {
    if (Kind != TJsonNodeKind::nkObject)
        return;
    if (!FNameIndex) {
        // The new child is in the list already, so the 16th member builds the index from all of
        // them. try_emplace keeps the first of two equal names, which is also what the plain
        // search in Child finds.
        if (FChildren.size() < NameIndexThreshold)
            return;
        FNameIndex = std::make_unique<std::unordered_map<std::string_view, TJsonNode*>>();
        for (TJsonNode* Node : FChildren)
            FNameIndex->try_emplace(Node->Name, Node);
        return;
    }
    // The key is a view of the node's own name, so that name must not change while the index
    // stands.
    FNameIndex->try_emplace(ChildNode->Name, ChildNode);
}

// Makes a new node without looking at the spares or for a member of the same name; Add checks for
// that first.
TJsonNode* TJsonNode::AppendChild(std::string_view NewName) {
    auto* Node = new TJsonNode;
    AttachChild(Node, NewName);
    return Node;
}

// Takes ownership of Node. In an array NewName is ignored and the position is the name: the third
// item becomes "2", because the count is taken before the node is added. The name must be set
// before IndexChild reads it.
void TJsonNode::AttachChild(TJsonNode* Node, std::string_view NewName) {
    Node->Parent = this;
    if (Kind == TJsonNodeKind::nkArray) {
        char Digits[16];
        const auto Result = std::to_chars(Digits, Digits + sizeof Digits, FChildren.size());
        Node->Name.assign(Digits, Result.ptr);
    } else {
        Node->Name.assign(NewName);
    }
    FChildren.push_back(Node);
    IndexChild(Node);
}

// Walks a path of names separated by slashes, where an array takes an index as the name. "/a/1/b"
// goes to the root, to "a", to its second item and to "b" in it. A path without a leading slash
// starts at this node, and a step that finds nothing gives null.
TJsonNode* TJsonNode::Find(std::string_view Path) {
    TJsonNode* Node = this;
    if (!Path.empty() && Path[0] == '/') {
        while (Node->Parent)
            Node = Node->Parent;
        Path.remove_prefix(1);
        if (Path.empty())
            return Node;
    }
    // One slash at the end is ignored: "a/" finds the same node as "a".
    if (Path.size() > 1 && Path.back() == '/')
        Path.remove_suffix(1);
    while (Node) {
        const size_t Slash = Path.find('/');
        Node = Node->Child(Path.substr(0, Slash));
        if (Slash == std::string_view::npos)
            break;
        Path.remove_prefix(Slash + 1);
    }
    return Node;
}

// A root has no name of its own and answers "0"; other nodes give their member name or array
// position.
std::string TJsonNode::GetName() const {
    if (!Parent)
        return "0";
    return Name;
}

// A plain value comes as written, a string with quotes and escapes. A container that is a member
// of an object comes with its name in front, as "a":[1], since GetCompactText writes that prefix.
std::string TJsonNode::GetValue() const {
    if (IsContainer())
        return GetCompactText();
    return Value;
}

// Not a mere read: a node that is no string is turned into an empty string, and its children are
// freed. A root is refused with an exception before that.
std::string TJsonNode::GetAsString() {
    if (!Parent)
        throw EJsonException(RootErrorText);
    if (Kind == TJsonNodeKind::nkString) {
        // Without a backslash the text between the quotes is the value already, and decoding is
        // skipped.
        if (Value.find('\\') == std::string::npos)
            return Value.size() >= 2 ? Value.substr(1, Value.size() - 2) : std::string();
        return DecodeJsonString(Value);
    }
    FreeChildren();
    Kind = TJsonNodeKind::nkString;
    Value = "\"\"";
    return {};
}

TJsonNode* TJsonNode::Add(TJsonNodeKind NewKind, std::string_view NewName,
                          std::string_view NewValue) {
    // A plain value becomes a container by this call and loses its value: an array when no name is
    // given, an object otherwise.
    if (!IsContainer()) {
        Kind = NewName.empty() ? TJsonNodeKind::nkArray : TJsonNodeKind::nkObject;
        Value.clear();
    }
    // In an object a member of that name is used again and keeps its position; only its content is
    // replaced.
    TJsonNode* Node =
        Kind == TJsonNodeKind::nkArray ? nullptr : Child(NewName); // an array always appends
    if (Node)
        Node->FreeChildren();
    else
        Node = AppendChild(NewName);
    Node->Kind = NewKind;
    switch (NewKind) {
    case TJsonNodeKind::nkNull:
        Node->Value = "null";
        break;
    case TJsonNodeKind::nkObject:
    case TJsonNodeKind::nkArray:
        Node->Value.clear();
        break;
    default:
        // Stored as given, so a string must come with its quotes and escapes, as EncodeJsonString
        // makes it; the text output writes it unchanged.
        Node->Value.assign(NewValue);
        break;
    }
    return Node;
}

// A node of another kind loses its children and value and becomes an empty array; an array is left
// as it is. The node itself is returned, so calls can be chained.
TJsonNode& TJsonNode::AsArray() {
    if (Kind != TJsonNodeKind::nkArray) {
        FreeChildren();
        Kind = TJsonNodeKind::nkArray;
        Value.clear();
    }
    return *this;
}

// The counterpart for objects, with the same loss of content when the kind differs.
TJsonNode& TJsonNode::AsObject() {
    if (Kind != TJsonNodeKind::nkObject) {
        FreeChildren();
        Kind = TJsonNodeKind::nkObject;
        Value.clear();
    }
    return *this;
}

namespace {

// Only a member of an object gets its name written. Items of an array have names too, their
// positions, which do not belong in the text.
void AppendPrefix(std::string& Out, const TJsonNode& Node, bool Formatted) {
    if (Node.Parent && Node.Parent->Kind == TJsonNodeKind::nkObject) {
        AppendEncodedJsonString(Out, Node.Name);
        Out += Formatted ? ": " : ":";
    }
}

char OpenBracket(const TJsonNode& Node) {
    return Node.Kind == TJsonNodeKind::nkObject ? '{' : '[';
}

char CloseBracket(const TJsonNode& Node) {
    return Node.Kind == TJsonNodeKind::nkObject ? '}' : ']';
}

// A container being written and the index of its next child, which is all the writers need in
// place of recursion.
struct TWalkFrame {
    const TJsonNode* Node;
    size_t Next;
};

} // namespace

/// The compact text of a node, with or without the member-name prefix of the node itself.
std::string JsonCompactText(const TJsonNode& Top, bool WithPrefix) {
    std::string Out;
    // Concerns the top node only; members further down get their names in either case.
    if (WithPrefix)
        AppendPrefix(Out, Top, false);
    if (!Top.IsContainer()) {
        Out += Top.Value;
        return Out;
    }
    Out += OpenBracket(Top);
    std::vector<TWalkFrame> Stack{{&Top, 0}};
    while (!Stack.empty()) {
        TWalkFrame& Frame = Stack.back();
        const auto& Children = Frame.Node->Children();
        if (Frame.Next >= Children.size()) {
            Out += CloseBracket(*Frame.Node);
            Stack.pop_back();
            continue;
        }
        if (Frame.Next > 0)
            Out += ',';
        // Next is raised before the child is entered, so writing goes on with the following one
        // afterwards. Frame must not be used after the push below, which may move the stack's
        // storage.
        const TJsonNode& Child = *Children[Frame.Next++];
        AppendPrefix(Out, Child, false);
        if (Child.IsContainer()) {
            Out += OpenBracket(Child);
            Stack.push_back({&Child, 0});
        } else {
            Out += Child.Value;
        }
    }
    return Out;
}

// Writes the node's own name in front when it is a member of an object; JsonCompactText can leave
// it out.
std::string TJsonNode::GetCompactText() const {
    return JsonCompactText(*this, true);
}

// Indent stands before the first line and in front of all deeper ones, one tab more per level. An
// array of 1 and 2 gives "[", the two items on lines of their own behind a tab, and "]".
std::string TJsonNode::GetFormattedText(const std::string& Indent) const {
    std::string Out = Indent;
    AppendPrefix(Out, *this, true);
    if (!IsContainer()) {
        Out += Value;
        return Out;
    }
    std::string CurrentIndent = Indent;
    Out += OpenBracket(*this);
    // An empty container stays on one line, as "{ }". Only containers with children get onto the
    // stack, which the change of the indent below relies on.
    if (FChildren.empty()) {
        Out += ' ';
        Out += CloseBracket(*this);
        return Out;
    }
    Out += '\n';
    std::vector<TWalkFrame> Stack{{this, 0}};
    while (!Stack.empty()) {
        TWalkFrame& Frame = Stack.back();
        const auto& Children = Frame.Node->Children();
        if (Frame.Next >= Children.size()) {
            Out += '\n';
            // Takes back the tab that was added before the container's first child. Each container
            // on the stack has a child, so each tab added is removed once.
            CurrentIndent.pop_back();
            Out += CurrentIndent;
            Out += CloseBracket(*Frame.Node);
            Stack.pop_back();
            continue;
        }
        if (Frame.Next == 0)
            CurrentIndent += '\t';
        else
            Out += ",\n";
        const TJsonNode& Child = *Children[Frame.Next++];
        Out += CurrentIndent;
        AppendPrefix(Out, Child, true);
        if (!Child.IsContainer()) {
            Out += Child.Value;
        } else if (Child.Children().empty()) {
            Out += OpenBracket(Child);
            Out += ' ';
            Out += CloseBracket(Child);
        } else {
            Out += OpenBracket(Child);
            Out += '\n';
            Stack.push_back({&Child, 0});
        }
    }
    return Out;
}

// --- Strict validation (the standard grammar) ---

bool IsStrictJsonNumber(std::string_view Text) {
    // Pos moves over sign, digits, fraction and exponent in that order. "-0.5e+3" is accepted;
    // "1." and "1e" lack a digit where one must stand.
    size_t Pos = 0;
    const auto Digit = [&](size_t At) {
        return At < Text.size() && IsDigit(static_cast<unsigned char>(Text[At]));
    };
    if (Pos < Text.size() && Text[Pos] == '-')
        ++Pos;
    if (!Digit(Pos))
        return false;
    // A leading 0 stands alone. In "01" Pos stops at 1, and the comparison with the size at the
    // end refuses the text.
    if (Text[Pos] == '0') {
        ++Pos;
    } else {
        while (Digit(Pos))
            ++Pos;
    }
    if (Pos < Text.size() && Text[Pos] == '.') {
        ++Pos;
        if (!Digit(Pos))
            return false;
        while (Digit(Pos))
            ++Pos;
    }
    if (Pos < Text.size() && (Text[Pos] == 'e' || Text[Pos] == 'E')) {
        ++Pos;
        if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-'))
            ++Pos;
        if (!Digit(Pos))
            return false;
        while (Digit(Pos))
            ++Pos;
    }
    // Nothing may be left over, neither blanks nor letters behind the number.
    return Pos == Text.size();
}

static bool IsStrictStringLiteral(std::string_view Literal) {
    for (size_t Pos = 1; Pos + 1 < Literal.size(); ++Pos) {
        const unsigned char C = static_cast<unsigned char>(Literal[Pos]);
        if (C < 32)
            return false;
        if (C == '\\') {
            const char Escaped = Literal[++Pos];
            if (std::strchr("\"\\/bfnrtu", Escaped) == nullptr || Escaped == 0)
                return false;
            // Passes over the four digits, which the tokenizer has checked already.
            if (Escaped == 'u')
                Pos += 4;
        }
    }
    return true;
}

bool IsStrictJsonText(std::string_view Text) {
    // Between tokens only blank, tab and line breaks; inside strings no control byte at all.
    for (const char C : Text)
        if (static_cast<unsigned char>(C) < 32 && C != ' ' && C != '\t' && C != '\n' && C != '\r')
            return false;
    TJsonTokenizer Tokens(Text);
    std::vector<bool> InObject; // true: object, false: array
    // States: a value is expected (Value), a member name or close (Key), a colon (Colon), a
    // comma or close (After).
    enum { Value, FirstValue, Key, FirstKey, Colon, After } State = Value;
    while (true) {
        const TJsonToken Token = Tokens.Next();
        // Only a finished value may stand at the end, so an empty text is refused. The value may
        // be a plain one such as 5, while TJsonNode::Parse takes only an object or an array.
        if (Token == TJsonToken::End)
            return State == After && InObject.empty();
        if (Token == TJsonToken::Error)
            return false;
        // The root value is complete, so any further token is too much. This also guards the case
        // After below, which reads the innermost container.
        if (State == After && InObject.empty())
            return false;
        switch (State) {
        case Key:
        case FirstKey:
            // Only the first place in an object may hold its close.
            if (Token == TJsonToken::ObjectClose && State == FirstKey) {
                InObject.pop_back();
                State = After;
            } else if (Token == TJsonToken::String && IsStrictStringLiteral(Tokens.Text())) {
                State = Colon;
            } else {
                return false;
            }
            break;
        case Colon:
            if (Token != TJsonToken::Colon)
                return false;
            State = Value;
            break;
        case After:
            if (Token == TJsonToken::Comma) {
                // A comma leads to Key or Value and not to their first forms, so a close right
                // behind it is refused: "[]" passes, "[1,]" does not.
                State = InObject.back() ? Key : Value;
            } else if (Token ==
                       (InObject.back() ? TJsonToken::ObjectClose : TJsonToken::ArrayClose)) {
                InObject.pop_back();
                State = After;
            } else {
                return false;
            }
            break;
        case Value:
        case FirstValue:
            if (Token == TJsonToken::ArrayClose && State == FirstValue) {
                InObject.pop_back();
                State = After;
                break;
            }
            if (Token == TJsonToken::ObjectOpen || Token == TJsonToken::ArrayOpen) {
                // The same limit as the tree parser has, tested before the container is added.
                if (InObject.size() >= static_cast<size_t>(JsonMaxDepth))
                    return false;
                const bool IsObject = Token == TJsonToken::ObjectOpen;
                InObject.push_back(IsObject);
                State = IsObject ? FirstKey : FirstValue;
                break;
            }
            if (Token == TJsonToken::Number && !IsStrictJsonNumber(Tokens.Text()))
                return false;
            if (Token == TJsonToken::String && !IsStrictStringLiteral(Tokens.Text()))
                return false;
            // The scalars have passed their checks; a closing bracket, comma or colon where a
            // value must stand is refused here.
            if (Token != TJsonToken::Number && Token != TJsonToken::String &&
                Token != TJsonToken::Null && Token != TJsonToken::True &&
                Token != TJsonToken::False)
                return false;
            State = After;
            break;
        }
    }
}
