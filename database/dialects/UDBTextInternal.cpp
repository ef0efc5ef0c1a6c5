// Text helpers shared by the SQL dialect and table-creator modules.
#include "database/dialects/UDBTextInternal.h"

#include "platform/text/TextBasics.h"
#include "tables/UNumberFormatParser.h"

#include <cctype>

namespace dbtext {

// Rewrites, quotes and classifies SQL text for the dialect classes, keeping no state between
// calls. Quoting runs through QuoteNameWith, which asks IsQuotedNameChain whether a name is quoted
// already and otherwise has ReplaceAll double its closing marks. The chain test relies on
// IsPlainIdentifier for its unquoted parts, and IsBareDefault on IsNumberLiteral. Letter and digit
// tests are ASCII, so a name with an accented letter does not count as plain.
std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To) {
    // An empty From would be found at Pos each time without moving it on, and the loop below would
    // not end.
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
        // The search goes on in the source text after the match, so inserted text is not scanned
        // again: doubling "]" in "a]b" gives "a]]b" and stops.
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
        // The cut waits for the first byte of the character after the last one kept, so
        // continuation bytes stay with their character: an accented two-byte letter followed by
        // "a", with Count 1, returns both bytes.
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
    return IsQuotedNameChain(Name, '"', '"');
}

bool IsQuotedNameChain(std::string_view Name, char Open, char Close) {
    bool AnyQuoted = false;
    size_t Pos = 0;
    while (true) {
        if (Pos < Name.size() && Name[Pos] == Open) {
            // A quoted part: up to the closing mark; a doubled closing mark stands for one.
            ++Pos;
            bool Closed = false;
            while (Pos < Name.size()) {
                if (Name[Pos] != Close) {
                    ++Pos;
                    continue;
                }
                // The pair is tested before a single mark may close the part; otherwise "a""b"
                // would end after the a.
                if (Pos + 1 < Name.size() && Name[Pos + 1] == Close) {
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
            // An empty part, as in "a..b" or after a final dot, is refused here because
            // IsPlainIdentifier needs a first letter.
            if (!IsPlainIdentifier(Name.substr(Pos, End - Pos)))
                return false;
            Pos = End;
        }
        // A chain of plain names alone, such as a.b, parses to the end but gives false, so
        // QuoteNameWith quotes it whole.
        if (Pos == Name.size())
            return AnyQuoted;
        if (Name[Pos] != '.')
            return false;
        ++Pos;
    }
}

std::string QuoteNameWith(std::string_view Name, char Open, char Close) {
    // Names the caller has quoted already stay; any other name is quoted whole, its closing marks
    // doubled, so that no name can end the quoted name early.
    if (Name.find(Open) != std::string_view::npos && IsQuotedNameChain(Name, Open, Close))
        return std::string(Name);
    const char Closing[2] = {Close, '\0'};
    const char Doubled[3] = {Close, Close, '\0'};
    // With brackets, a]b becomes [a]]b], while [dbo].[t] has already been returned as it came.
    return std::string(1, Open) + ReplaceAll(Name, Closing, Doubled) + std::string(1, Close);
}

bool IsNumberLiteral(std::string_view Text) {
    return IsPlainNumberText(Text);
}

bool IsBareDefault(std::string_view Text) {
    return IsNumberLiteral(Text) || SameAsciiText(Text, "true") || SameAsciiText(Text, "false");
}

std::string TopLimitSql(std::string_view Sql, int64_t RowCount) {
    std::string Result = "select top " + std::to_string(RowCount);
    const size_t Select = Sql.find("select");
    // The 6 is the length of "select": "select a from t" with 10 rows gives "select top 10 a from
    // t", the space coming from the source.
    if (Select != std::string_view::npos)
        Result.append(Sql.substr(Select + 6));
    return Result;
}

} // namespace dbtext
