// Text helpers shared by the SQL dialect and table-creator modules.
#include "database/UDBTextInternal.h"

#include "platform/text/TextBasics.h"
#include "tables/UNumberFormatParser.h"

#include <cctype>

namespace dbtext {

// Scans names and SQL text byte by byte and returns new strings or yes/no answers; nothing is kept
// between calls. The name checks build on each other: the quoted-chain check hands its unquoted
// parts to the plain-identifier check, which accepts ASCII letters, digits and a few signs
// whatever the locale is.
std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To) {
    if (From.empty())
        return std::string(Text);
    std::string Result;
    size_t Pos = 0;
    while (true) {
        size_t Found = Text.find(From, Pos);
        if (Found == std::string_view::npos)
            break;
        Result.append(Text.substr(Pos, Found - Pos));
        Result.append(To);
        // The search goes on behind the match in the source text, so inserted text is never
        // searched again: replacing ' with '' in a'b gives a''b and ends.
        Pos = Found + From.size();
    }
    Result.append(Text.substr(Pos));
    return Result;
}

bool StartsWithIgnoringCase(std::string_view Text, std::string_view Prefix) {
    return Text.size() >= Prefix.size() && SameAsciiText(Text.substr(0, Prefix.size()), Prefix);
}

std::string Utf8Left(std::string_view Text, size_t Count) {
    size_t Seen = 0;
    for (size_t Pos = 0; Pos < Text.size(); ++Pos) {
        if (IsUtf8Continuation(Text[Pos]))
            continue;
        // Testing before counting puts the cut at the first byte of character Count + 1, so the
        // last kept character keeps its continuation bytes. For "éa" with Count 1, the scan passes
        // the two bytes of é and cuts at position 2.
        if (Seen == Count)
            return std::string(Text.substr(0, Pos));
        ++Seen;
    }
    return std::string(Text);
}

static bool IsAsciiLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

static bool IsAsciiDigit(char C) {
    return C >= '0' && C <= '9';
}

bool IsPlainIdentifier(std::string_view Name) {
    if (Name.empty() || !IsAsciiLetter(Name[0]))
        return false;
    for (char C : Name)
        if (!IsAsciiLetter(C) && !IsAsciiDigit(C) && C != '_' && C != '$' && C != '#')
            return false;
    return true;
}

bool IsQuotedNameChain(std::string_view Name) {
    bool AnyQuoted = false;
    size_t Pos = 0;
    while (true) {
        if (Pos < Name.size() && Name[Pos] == '"') {
            // A quoted part: up to the closing quote; "" inside stands for one quote.
            ++Pos;
            bool Closed = false;
            while (Pos < Name.size()) {
                if (Name[Pos] != '"') {
                    ++Pos;
                    continue;
                }
                if (Pos + 1 < Name.size() && Name[Pos + 1] == '"') {
                    Pos += 2;
                    continue;
                }
                ++Pos;
                Closed = true;
                break;
            }
            if (!Closed)
                return false;
            AnyQuoted = true;
        } else {
            size_t End = Name.find('.', Pos);
            if (End == std::string_view::npos)
                End = Name.size();
            if (!IsPlainIdentifier(Name.substr(Pos, End - Pos)))
                return false;
            Pos = End;
        }
        // A chain of plain parts alone is refused: A."b" gives true, A.B gives false. After a
        // trailing dot the loop runs once more on an empty part, which the identifier check
        // rejects.
        if (Pos == Name.size())
            return AnyQuoted;
        if (Name[Pos] != '.')
            return false;
        ++Pos;
    }
}

bool IsNumberLiteral(std::string_view Text) {
    return IsPlainNumberText(Text);
}

} // namespace dbtext
