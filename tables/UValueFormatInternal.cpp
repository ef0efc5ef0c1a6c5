// Text helpers shared by the date-format and number-text modules of tables/.
#include "tables/UValueFormatInternal.h"

#include "support/UStrUtils.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <charconv>

namespace ValueFormatInternal {

bool SameText(std::string_view Left, std::string_view Right) {
    return SameAsciiText(Left, Right);
}

// An empty Part is answered first because std::search over an empty Text returns its end even for
// an empty Part, which would read as not found.
bool ContainsText(std::string_view Text, std::string_view Part) {
    // Called per value on the load path: compared in place rather than on lowered copies.
    return Part.empty() || std::search(Text.begin(), Text.end(), Part.begin(), Part.end(),
                                       [](char Left, char Right) {
                                           return AsciiLowerChar(Left) == AsciiLowerChar(Right);
                                       }) != Text.end();
}

// Compares bytes exactly, unlike ContainsText; an empty Part counts as contained here too.
bool Contains(std::string_view Text, std::string_view Part) {
    return Text.find(Part) != std::string_view::npos;
}

bool StartsWith(std::string_view Text, std::string_view Prefix) {
    // substr clamps the length, so a Text shorter than Prefix simply compares unequal.
    return Text.substr(0, Prefix.size()) == Prefix;
}

bool EndsWith(std::string_view Text, std::string_view Suffix) {
    // The size test must come first: without it the unsigned subtraction would wrap and substr
    // would throw.
    return Text.size() >= Suffix.size() && Text.substr(Text.size() - Suffix.size()) == Suffix;
}

std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To,
                       bool IgnoreCase) {
    // An empty needle would be found at Start every time without moving it, and the loop would
    // never end.
    if (From.empty())
        return std::string(Text);
    // Folding ASCII case keeps every byte in place, so a find in the folded copy is a find in Text.
    const std::string FoldedText = IgnoreCase ? AsciiLower(Text) : std::string();
    const std::string FoldedFrom = IgnoreCase ? AsciiLower(From) : std::string();
    const std::string_view Haystack = IgnoreCase ? std::string_view(FoldedText) : Text;
    const std::string_view Needle = IgnoreCase ? std::string_view(FoldedFrom) : From;
    std::string Result;
    std::size_t Start = 0;
    for (;;) {
        std::size_t Found = Haystack.find(Needle, Start);
        if (Found == std::string_view::npos)
            break;
        // Copied from Text rather than Haystack, so the parts between matches keep their letter
        // case.
        Result.append(Text.substr(Start, Found - Start));
        Result.append(To);
        // The search resumes after the match and never looks into inserted text: "aaa" with "aa"
        // replaced by "b" gives "ba".
        Start = Found + From.size();
    }
    Result.append(Text.substr(Start));
    return Result;
}

std::string ReplaceFirst(std::string_view Text, std::string_view From, std::string_view To) {
    // find would report an empty From at offset 0 and To would be put in front, so it is treated
    // as not found.
    std::size_t Found = From.empty() ? std::string_view::npos : Text.find(From);
    if (Found == std::string_view::npos)
        return std::string(Text);
    std::string Result(Text.substr(0, Found));
    Result.append(To);
    Result.append(Text.substr(Found + From.size()));
    return Result;
}

bool SplitFirst(std::string_view Text, std::string_view Separator, std::string& Before,
                std::string& After) {
    std::size_t Found = Text.find(Separator);
    if (Separator.empty() || Found == std::string_view::npos)
        return false;
    // Text must not view the string passed as Before, which is overwritten here while Text is
    // still needed for After.
    Before = std::string(Text.substr(0, Found));
    After = std::string(Text.substr(Found + Separator.size()));
    return true;
}

std::vector<std::string> SplitAny(std::string_view Text, std::string_view Separators) {
    std::vector<std::string> Pieces;
    std::size_t Start = 0;
    for (std::size_t Index = 0; Index < Text.size(); ++Index) {
        if (Separators.find(Text[Index]) == std::string_view::npos)
            continue;
        Pieces.emplace_back(Text.substr(Start, Index - Start));
        Start = Index + 1;
    }
    // The tail is added even when empty, so the result has at least one piece: "" gives one empty
    // piece and "a." gives "a" and "".
    Pieces.emplace_back(Text.substr(Start));
    return Pieces;
}

// Byte offset of the 1-based character position (clamped to the end).
static std::size_t ByteOffsetOfChar(std::string_view Text, std::size_t Position) {
    std::size_t Offset = 0;
    for (std::size_t Char = 1; Char < Position && Offset < Text.size(); ++Char) {
        // The first byte is stepped over whatever it is, then its continuation bytes. In "aéb"
        // position 3 goes from offset 0 to 1, then over both bytes of "é" to 3.
        ++Offset;
        while (Offset < Text.size() && IsUtf8Continuation(Text[Offset]))
            ++Offset;
    }
    return Offset;
}

std::size_t Utf8Length(std::string_view Text) {
    // Keeps the count in step with ByteOffsetOfChar, since Utf8Right and Utf8DropRight turn this
    // length into positions.
    const bool StartsInsideCharacter = !Text.empty() && IsUtf8Continuation(Text[0]);
    return Utf8CharCount(Text) + (StartsInsideCharacter ? 1 : 0);
}

std::string Utf8Copy(std::string_view Text, std::size_t Start, std::size_t Count) {
    if (Start < 1)
        Start = 1;
    std::size_t First = ByteOffsetOfChar(Text, Start);
    std::size_t Rest = Text.size() - First;
    // Position Count + 1 is where the first character not wanted begins, counted from First. For
    // "aéb" with Start 2 and Count 1, First is 1 and Last is 3, giving "é".
    std::size_t Last = First + ByteOffsetOfChar(Text.substr(First, Rest), Count + 1);
    return std::string(Text.substr(First, Last - First));
}

std::string Utf8Left(std::string_view Text, std::size_t Count) {
    return Utf8Copy(Text, 1, Count);
}

std::string Utf8Right(std::string_view Text, std::size_t Count) {
    std::size_t Length = Utf8Length(Text);
    // Also keeps Length - Count from wrapping. With "aéb" and Count 2 the copy starts at position
    // 2 and gives "éb".
    if (Count >= Length)
        return std::string(Text);
    return Utf8Copy(Text, Length - Count + 1, Count);
}

std::string Utf8DropRight(std::string_view Text, std::size_t Count) {
    std::size_t Length = Utf8Length(Text);
    if (Count >= Length)
        return std::string();
    return Utf8Left(Text, Length - Count);
}

std::string Dequoted(std::string_view Text, char Quote) {
    if (Text.empty() || Text[0] != Quote)
        return std::string(Text);
    std::string Content;
    for (std::size_t Index = 1; Index < Text.size(); ++Index) {
        if (Text[Index] != Quote) {
            Content += Text[Index];
            continue;
        }
        // A pair is tested before the quote may count as closing, and both its bytes are consumed.
        // So "a"" has no closing quote left and comes back whole.
        if (Index + 1 < Text.size() && Text[Index + 1] == Quote) {
            Content += Quote;
            ++Index;
            continue;
        }
        return Content;
    }
    // No closing quote: the text is not a quoted string.
    return std::string(Text);
}

std::optional<int> ParseWholeNumber(std::string_view Text) {
    if (Text.empty())
        return std::nullopt;
    int Value = 0;
    const char* First = Text.data();
    const char* Last = Text.data() + Text.size();
    auto [End, Error] = std::from_chars(First, Last, Value);
    // from_chars stops at the first character it cannot use and still reports success, so "12a" is
    // refused only by the End test. An int overflow is reported through Error.
    if (Error != std::errc() || End != Last)
        return std::nullopt;
    return Value;
}

// Width is a minimum, counted in bytes: "123" at width 2 stays "123".
std::string ZeroPad(std::string_view Text, std::size_t Width) {
    if (Text.size() >= Width)
        return std::string(Text);
    return std::string(Width - Text.size(), '0') + std::string(Text);
}

} // namespace ValueFormatInternal
