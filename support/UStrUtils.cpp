// Text routines shared by the whole program: splitting, cutting, hex text and regular-expression
// matching.
#include "support/UStrUtils.h"

#include "platform/regex/Regex.h"
#include "platform/text/FormatSettings.h"

// ---------------------------------------------------------------------------------------------
// Splitting and cutting
// ---------------------------------------------------------------------------------------------

void SplitString(const std::string& Text, const std::string& Delimiter,
                 std::vector<std::string>& List) {
    List.clear();
    // Delimiters are searched for in the trimmed text, so this can give other pieces than
    // SplitText, which cuts the text as it stands.
    std::string Trimmed = TrimControls(Text);
    // An empty delimiter would be found at Start every time without moving it, and the loop below
    // would never end; the whole trimmed text becomes the one piece instead.
    if (Delimiter.empty()) {
        List.push_back(std::move(Trimmed));
        return;
    }
    size_t Start = 0;
    for (;;) {
        // Start may equal the length after a trailing delimiter; the search then fails and substr
        // gives an empty last piece. With "|", "a||b" gives "a", "", "b", and an empty text gives
        // one empty piece, so the list is never left empty and TStoreInfoDesc::FromLine can read
        // Pieces[0].
        size_t Found = Trimmed.find(Delimiter, Start);
        if (Found == std::string::npos) {
            List.push_back(Trimmed.substr(Start));
            return;
        }
        List.push_back(Trimmed.substr(Start, Found - Start));
        Start = Found + Delimiter.size();
    }
}

std::vector<std::string> SplitText(std::string_view Text, char Separator) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    while (true) {
        const size_t Stop = Text.find(Separator, Start);
        // A count of npos takes the rest of the text. Empty parts are kept: "a,,b" at ',' gives
        // three parts and an empty text gives one.
        Parts.emplace_back(
            Text.substr(Start, Stop == std::string_view::npos ? Stop : Stop - Start));
        if (Stop == std::string_view::npos)
            return Parts;
        Start = Stop + 1;
    }
}

std::vector<std::string> SplitString(const std::string& Text, const std::string& Delimiter) {
    std::vector<std::string> List;
    SplitString(Text, Delimiter, List);
    return List;
}

std::string DequoteStr(const std::string& Text, char Quote) {
    std::string Result;
    // In a text that opens with Quote, a doubled quote stands for one and the first single quote
    // ends the value, dropping what follows: "a""b"c gives a"b. Without a closing quote everything
    // to the end is taken.
    if (!Text.empty() && Text.front() == Quote) {
        for (size_t Index = 1; Index < Text.size(); ++Index) {
            if (Text[Index] != Quote) {
                Result += Text[Index];
                continue;
            }
            if (Index + 1 < Text.size() && Text[Index + 1] == Quote) {
                Result += Quote;
                ++Index;
                continue;
            }
            break;
        }
    } else {
        Result = Text;
    }
    if (!Result.empty() && Result.front() == Quote && Result.back() != Quote)
        Result.erase(0, 1);
    else if (!Result.empty() && Result.back() == Quote && Result.front() != Quote)
        Result.pop_back();
    // Two quotes can still remain after unwrapping: six double quotes lose the outer pair, the
    // inner four become two, and those count as empty. Other quote characters do not get this
    // treatment.
    if ((Quote == '"' && Result == "\"\"") || (Quote == '\'' && Result == "''"))
        Result.clear();
    return Result;
}

int64_t CountSubStr(const std::string& Sub, const std::string& Text) {
    // An empty Sub is found at every position and would advance the search by 0, so the loop would
    // not end.
    if (Sub.empty())
        return 0;
    int64_t Count = 0;
    // Matches do not overlap, because the search resumes behind each one: "aa" counts once in
    // "aaa" and twice in "aaaa".
    for (size_t Found = Text.find(Sub); Found != std::string::npos;
         Found = Text.find(Sub, Found + Sub.size()))
        ++Count;
    return Count;
}

int64_t LastCharPos(char C, const std::string& Text) {
    size_t Found = Text.rfind(C);
    // Positions are 1-based, yet a missing character gives -1, not 0: '.' in "a.b" gives 2.
    return Found == std::string::npos ? -1 : static_cast<int64_t>(Found) + 1;
}

bool StrContains(const std::string& Text, const std::string& Sub) {
    // find reports an empty Sub at position 0; here it counts as not contained.
    return !Sub.empty() && Text.find(Sub) != std::string::npos;
}

std::string GetStrAfterLastChar(const std::string& Text, char C) {
    size_t Found = Text.rfind(C);
    return Found == std::string::npos ? std::string() : Text.substr(Found + 1);
}

std::string GetStrAfter(const std::string& Text, const std::string& Separator) {
    size_t Found = Text.find(Separator);
    // A missing separator gives an empty result, the same as a separator at the very end of the
    // text.
    if (Separator.empty() || Found == std::string::npos)
        return {};
    return Text.substr(Found + Separator.size());
}

std::string GetStrBefore(const std::string& Text, const std::string& Separator) {
    size_t Found = Text.find(Separator);
    if (Separator.empty() || Found == std::string::npos)
        return {};
    return Text.substr(0, Found);
}

std::string GetStrBetween(const std::string& Text, const std::string& StartSeparator,
                          const std::string& EndSeparator) {
    // EndSeparator is looked for only behind the first StartSeparator, so an earlier one is
    // ignored: "]a[b]c" between "[" and "]" gives "b".
    return GetStrBefore(GetStrAfter(Text, StartSeparator), EndSeparator);
}

std::string PadLeftStr(const std::string& Text, int64_t Width, char C) {
    int64_t Length = static_cast<int64_t>(Text.size());
    // This also catches a negative Width, so the subtraction below is positive before it is cast
    // to an unsigned size. Width counts bytes.
    if (Length >= Width)
        return Text;
    return std::string(static_cast<size_t>(Width - Length), C) + Text;
}

void ReplaceLineBreaksWithSpace(std::string& Text) {
    for (char& C : Text)
        if (C == '\r' || C == '\n')
            C = ' ';
}

std::string GetRightStr(const std::string& Text, int64_t Count) {
    if (Count <= 0)
        return {};
    // Without this test a Count above the size would wrap the unsigned subtraction below.
    if (Count >= static_cast<int64_t>(Text.size()))
        return Text;
    return Text.substr(Text.size() - static_cast<size_t>(Count));
}

std::string CutRightStr(const std::string& Text, int64_t Count) {
    if (Count <= 0)
        return Text;
    if (Count >= static_cast<int64_t>(Text.size()))
        return {};
    return Text.substr(0, Text.size() - static_cast<size_t>(Count));
}

std::string Utf8FirstChars(const std::string& Text, int64_t Count) {
    size_t Position = 0;
    for (int64_t Taken = 0; Position < Text.size() && Taken < Count; ++Taken) {
        ++Position;
        // Continuation bytes have the form 10xxxxxx and belong to the character just counted, so
        // the cut never falls inside one: the two bytes C3 A9 count as 1.
        while (Position < Text.size() &&
               (static_cast<unsigned char>(Text[Position]) & 0xC0) == 0x80)
            ++Position;
    }
    return Text.substr(0, Position);
}

std::string TrimRightChar(const std::string& Text, char C) {
    // At most one character goes: "a//" becomes "a/".
    if (!Text.empty() && Text.back() == C)
        return Text.substr(0, Text.size() - 1);
    return Text;
}

std::string AbbreviateStr(const std::string& Text, int64_t MaxLength, int64_t HeadLength,
                          int64_t TailLength) {
    // MaxLength only decides whether to shorten. The shortened text has HeadLength + 12 +
    // TailLength bytes when both lengths are positive and within the text.
    if (static_cast<int64_t>(Text.size()) <= MaxLength)
        return Text;
    std::string Head =
        HeadLength <= 0 ? std::string() : Text.substr(0, static_cast<size_t>(HeadLength));
    return Head + "   ......   " + GetRightStr(Text, TailLength);
}

std::string StrToHex(std::string_view Bytes) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Hex;
    Hex.reserve(Bytes.size() * 2);
    for (char Byte : Bytes) {
        // char may be signed; without the cast, byte E9 could be negative and index outside
        // Digits. Here it gives 14 and 9, so "E9".
        auto Value = static_cast<unsigned char>(Byte);
        Hex += Digits[Value >> 4];
        Hex += Digits[Value & 0x0F];
    }
    return Hex;
}

std::string StrToHex(const std::vector<uint8_t>& Bytes) {
    return StrToHex(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}

char GuessDelimiter(char Default, const std::string& Text) {
    if (Text.find(Default) != std::string::npos)
        return Default;
    // The order of this list decides, not the position in the text: with '|' as Default, "a;b,c"
    // gives ','.
    for (char Candidate : {',', '#', '*', ';'})
        if (Text.find(Candidate) != std::string::npos)
            return Candidate;
    return Default;
}

char GetSystemDecimalSeparator() {
    return GetFormatSettings().DecimalSeparator;
}

// ---------------------------------------------------------------------------------------------
// Regular expressions
// ---------------------------------------------------------------------------------------------

bool RegexTest(const std::string& Text, const std::string& Pattern) {
    // An empty text fails even for a pattern that could match nothing, and the pattern is then not
    // compiled.
    if (Text.empty())
        return false;
    return Regex::Compile(Pattern).IsMatch(Text);
}

bool IsEmail(const std::string& Text) {
    // At least one dot is needed behind the "@": "user@host" does not match.
    return RegexTest(Text, R"(\w+([-+.']\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
}

std::string RegexFirstMatch(const std::string& Text, const std::string& Pattern) {
    if (Text.empty())
        return {};
    RegexMatch Match;
    if (!Regex::Compile(Pattern).FirstMatch(Text, Match))
        return {};
    return Match.Text();
}

void RegexMatches(const std::string& Text, const std::string& Pattern,
                  std::vector<std::string>& List) {
    List.clear();
    for (const RegexMatch& Match : Regex::Compile(Pattern).AllMatches(Text))
        List.push_back(Match.Text());
}

void RegexGroups(const std::string& Text, const std::string& Pattern,
                 std::vector<std::string>& List) {
    List.clear();
    RegexMatch Match;
    if (!Regex::Compile(Pattern).FirstMatch(Text, Match))
        return;
    // Index 0, the whole match in usual regex numbering, is skipped, so List[0] holds group 1.
    for (size_t Index = 1; Index < Match.Groups.size(); ++Index)
        List.push_back(Match.Groups[Index].Text);
}
