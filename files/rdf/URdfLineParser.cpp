// The statement grammar of N-Triples and N-Quads: one statement per line, each term read in full
// (escapes, language tags, datatypes, graphs), so no statement is lost or cut.
#include "files/rdf/URdfLineParser.h"
#include "platform/text/Charset.h"

#include <algorithm>
#include <cstdint>
#include <cctype>

namespace {

// Reads one line from left to right into the terms of one statement. A TLineCursor holds the
// position: its term readers start at a term's first character, copy out the unescaped text and
// leave the position just behind the term, or return false with the reason noted. ParseRdfLine
// calls them in the order of the grammar, skips blanks between them and checks the closing dot.
// RdfLinePredicateSoFar runs the same readers over the beginning of a line and keeps whatever part
// of the predicate they collected.
bool IsRdfBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which ReadCodePoint turns into a
// fault.
int RdfHexValue(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

/// A cursor over one line that records the first error.
class TLineCursor {
public:
    /// Past this many bytes left on the line, a term's room is taken at once.
    static constexpr size_t LongRest = 65536;

    // Holds a view of the line and a reference to the error text, so both must outlive the cursor.
    TLineCursor(std::string_view Line, std::string& Error) : FLine(Line), FError(Error) {}

    bool AtEnd() const { return FPos >= FLine.size(); }
    // The zero returned at the end lets callers compare with an expected character without a
    // bounds check. A real zero byte in the line looks the same, so only AtEnd tells the end for
    // certain.
    char Peek() const { return AtEnd() ? '\0' : FLine[FPos]; }
    void SkipBlanks() {
        while (!AtEnd() && IsRdfBlank(FLine[FPos]))
            ++FPos;
    }
    // Always returns false, so a reader can end with "return Fail(...)". The first reason is kept
    // and later ones are dropped. The column counts bytes from 1: position 0 is column 1, and a
    // two-byte character moves it by two.
    bool Fail(const std::string& Why) {
        if (FError.empty())
            FError = "column " + std::to_string(FPos + 1) + ": " + Why;
        return false;
    }

    /// A numeric escape of Digits hex digits after "\u" or "\U".
    bool ReadCodePoint(int Digits, std::string& Out) {
        // The room is checked before any digit is read, since the loop below indexes the line
        // directly.
        if (FPos + static_cast<size_t>(Digits) > FLine.size())
            return Fail("a \\u escape without its hex digits");
        uint32_t Code = 0;
        for (int Index = 0; Index < Digits; ++Index) {
            const int Value = RdfHexValue(FLine[FPos + static_cast<size_t>(Index)]);
            if (Value < 0)
                return Fail("a \\u escape without its hex digits");
            // For "00E9" the value runs 0, 0, 14, 233. Eight digits fill 32 bits exactly, so the
            // sum cannot overflow.
            Code = Code * 16 + static_cast<uint32_t>(Value);
        }
        if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return Fail("a \\u escape outside Unicode");
        // The position moves only now, so the faults above report the column of the first hex
        // digit.
        FPos += static_cast<size_t>(Digits);
        AppendUtf8(Out, Code);
        return true;
    }

    /// Room for a term up to End, when the rest of the line is long: a huge term is held once,
    /// not grown by doubling.
    void Reserve(std::string& Out, size_t End) const {
        // A missing end mark (npos) or a string that is already large enough leaves Out as it is.
        if (End != std::string_view::npos && End > FPos && End - FPos > Out.capacity())
            Out.reserve(End - FPos);
    }

    bool ReadIri(std::string& Out) {
        Out.clear();
        if (Peek() != '<')
            return Fail("an IRI in angle brackets expected");
        ++FPos;
        // The search for ">" costs a second pass over the term, so it is made only on long lines.
        if (FLine.size() - FPos > LongRest)
            Reserve(Out, FLine.find('>', FPos));
        while (true) {
            // Runs of plain characters are copied at once.
            const size_t Start = FPos;
            while (FPos < FLine.size()) {
                // As an unsigned value a byte of a multi-byte UTF-8 character is 0x80 or more and
                // passes the control character test; a signed char would be negative and stop the
                // run.
                const unsigned char C = static_cast<unsigned char>(FLine[FPos]);
                if (C == '>' || C == '\\' || C <= 0x20 || C == '<' || C == '"' || C == '{' ||
                    C == '}' || C == '|' || C == '^' || C == '`')
                    break;
                ++FPos;
            }
            // The run is stored before the end of the line is checked, so an IRI that is cut off
            // still leaves its beginning in Out. RdfLinePredicateSoFar depends on this.
            Out.append(FLine.substr(Start, FPos - Start));
            if (AtEnd())
                return Fail("an IRI without its closing \">\"");
            const char C = FLine[FPos];
            if (C == '>') {
                ++FPos;
                return true;
            }
            if (C != '\\')
                return Fail(std::string("the character '") +
                            (C == ' ' ? "blank" : std::string(1, C)) + "' inside an IRI");
            ++FPos;
            const char Kind = Peek();
            // After a backslash that ends the line this steps one past the end. Kind is then zero
            // and falls to the unknown escape fault, so nothing is read from there.
            ++FPos;
            if (Kind == 'u') {
                if (!ReadCodePoint(4, Out))
                    return false;
            } else if (Kind == 'U') {
                if (!ReadCodePoint(8, Out))
                    return false;
            } else {
                return Fail("an unknown escape inside an IRI");
            }
        }
    }

    bool ReadBlank(std::string& Out) {
        if (FLine.substr(FPos, 2) != "_:")
            return Fail("a blank node \"_:\" expected");
        const size_t Start = FPos;
        FPos += 2;
        while (!AtEnd()) {
            const char C = FLine[FPos];
            if (IsRdfBlank(C) || C == '<' || C == '"' || C == '>' || C == '#')
                break;
            ++FPos;
        }
        // A label never ends in ".": that dot ends the statement.
        while (FPos > Start + 2 && FLine[FPos - 1] == '.')
            --FPos;
        // Reached for "_:" alone and also for "_:.", where the loop above gave the dot back. In
        // "_:a.b." only the last dot is given back and the label stays "_:a.b".
        if (FPos == Start + 2)
            return Fail("a blank node without a label");
        // The "_:" stays in the stored text; RdfNodeKind tells a blank node from an IRI by it.
        Out.assign(FLine.substr(Start, FPos - Start));
        return true;
    }

    // The caller has already seen the opening quote, which is stepped over without a check.
    bool ReadLiteral(TRdfLineStatement& Statement) {
        std::string& Out = Statement.Object;
        Out.clear();
        ++FPos;
        if (FLine.size() - FPos > LongRest) {
            // Looks ahead for the closing quote, jumping over each backslash with the character
            // after it. In ab\"c" it stops at the backslash at 2, goes on from 4 and finds the
            // quote at 5. Those 5 bytes are enough for the result ab"c, because an escape is never
            // shorter than the text it stands for.
            size_t Close = FPos;
            while ((Close = FLine.find_first_of("\"\\", Close)) != std::string_view::npos &&
                   FLine[Close] == '\\')
                Close += 2;
            // Without a closing quote the search ends in npos, and the rest of the line is the
            // limit.
            Reserve(Out, std::min(Close, FLine.size()));
        }
        while (true) {
            const size_t Start = FPos;
            while (FPos < FLine.size() && FLine[FPos] != '"' && FLine[FPos] != '\\')
                ++FPos;
            Out.append(FLine.substr(Start, FPos - Start));
            if (AtEnd())
                return Fail("a literal without its closing quote");
            if (FLine[FPos] == '"') {
                ++FPos;
                break;
            }
            ++FPos;
            const char Kind = Peek();
            ++FPos;
            switch (Kind) {
            case 't':
                Out += '\t';
                break;
            case 'b':
                Out += '\b';
                break;
            case 'n':
                Out += '\n';
                break;
            case 'r':
                Out += '\r';
                break;
            case 'f':
                Out += '\f';
                break;
            case '"':
                Out += '"';
                break;
            case '\'':
                Out += '\'';
                break;
            case '\\':
                Out += '\\';
                break;
            case 'u':
                if (!ReadCodePoint(4, Out))
                    return false;
                break;
            case 'U':
                if (!ReadCodePoint(8, Out))
                    return false;
                break;
            // Also catches a backslash at the end of the line, where Kind is zero.
            default:
                return Fail("an unknown escape inside a literal");
            }
        }
        Statement.ObjectKind = TRdfTermKind::Literal;
        // The tag or datatype must follow the quote directly, as no blanks are skipped here.
        if (Peek() == '@') {
            ++FPos;
            const size_t Start = FPos;
            while (!AtEnd() &&
                   (std::isalnum(static_cast<unsigned char>(FLine[FPos])) || FLine[FPos] == '-'))
                ++FPos;
            // The empty case is tested first, so FLine[Start] is not read past the end of the
            // line. A tag such as "en-GB" passes, one that begins with a digit or "-" does not.
            if (FPos == Start || !std::isalpha(static_cast<unsigned char>(FLine[Start])))
                return Fail("a language tag expected after \"@\"");
            Statement.Language.assign(FLine.substr(Start, FPos - Start));
        } else if (FLine.substr(FPos, 2) == "^^") {
            FPos += 2;
            if (!ReadIri(Statement.Datatype))
                return false;
        }
        return true;
    }

    /// A subject, object or graph: an IRI or a blank node.
    bool ReadResource(std::string& Out, TRdfTermKind& Kind) {
        if (Peek() == '<') {
            // The first character alone decides the kind, and Kind is set before the term is read,
            // so it has a value even when the reading fails.
            Kind = TRdfTermKind::Iri;
            return ReadIri(Out);
        }
        if (Peek() == '_') {
            Kind = TRdfTermKind::Blank;
            return ReadBlank(Out);
        }
        return Fail("an IRI or a blank node expected");
    }

    // Public because ParseRdfLine steps over the final dot itself.
    size_t FPos = 0;

private:
    std::string_view FLine;
    std::string& FError;
};

} // namespace

std::string RdfLinePredicateSoFar(std::string_view Start) {
    std::string Error;
    TLineCursor Cursor(Start, Error);
    Cursor.SkipBlanks();
    std::string Subject;
    TRdfTermKind Kind = TRdfTermKind::Iri;
    // A subject still cut inside its angle brackets fails here and gives an empty result.
    if (Cursor.AtEnd() || Cursor.Peek() == '#' || !Cursor.ReadResource(Subject, Kind))
        return {};
    Cursor.SkipBlanks();
    std::string Predicate;
    if (Cursor.Peek() == '<')
        Cursor.ReadIri(Predicate);
    return Predicate;
}

// On Fault the statement may hold the terms read before the error, so its content counts only when
// the result is Statement. On Empty it is left untouched.
TRdfLineResult ParseRdfLine(std::string_view Line, bool Quads, TRdfLineStatement& Statement,
                            std::string& Error) {
    Error.clear();
    TLineCursor Cursor(Line, Error);
    Cursor.SkipBlanks();
    if (Cursor.AtEnd() || Cursor.Peek() == '#')
        return TRdfLineResult::Empty;
    // These three are written only when the line has them. A caller that reuses one statement for
    // many lines would otherwise see the tag or graph of an earlier line; the other terms are
    // overwritten by their readers.
    Statement.Datatype.clear();
    Statement.Language.clear();
    Statement.Graph.clear();
    TRdfTermKind Kind = TRdfTermKind::Iri;
    if (!Cursor.ReadResource(Statement.Subject, Kind))
        return TRdfLineResult::Fault;
    Cursor.SkipBlanks();
    if (!Cursor.ReadIri(Statement.Predicate))
        return TRdfLineResult::Fault;
    Cursor.SkipBlanks();
    // Only the object may be a literal; a quote in any other place is refused by ReadIri or
    // ReadResource.
    if (Cursor.Peek() == '"') {
        if (!Cursor.ReadLiteral(Statement))
            return TRdfLineResult::Fault;
    } else if (!Cursor.ReadResource(Statement.Object, Statement.ObjectKind)) {
        return TRdfLineResult::Fault;
    }
    Cursor.SkipBlanks();
    // In quads anything but the dot must begin a graph. Without Quads a fourth term falls through
    // to the missing dot fault below.
    if (Quads && Cursor.Peek() != '.') {
        if (!Cursor.ReadResource(Statement.Graph, Kind))
            return TRdfLineResult::Fault;
        Cursor.SkipBlanks();
    }
    if (Cursor.Peek() != '.') {
        Cursor.Fail("the statement does not end with \".\"");
        return TRdfLineResult::Fault;
    }
    ++Cursor.FPos;
    Cursor.SkipBlanks();
    // A comment may follow the dot, a second statement on the same line may not.
    if (!Cursor.AtEnd() && Cursor.Peek() != '#') {
        Cursor.Fail("text after the end of the statement");
        return TRdfLineResult::Fault;
    }
    return TRdfLineResult::Statement;
}
