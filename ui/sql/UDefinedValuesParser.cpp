// Substitution variables of the SQL window.
#include "ui/sql/UDefinedValuesParser.h"

#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cctype>

// Splits text into words and uses that splitting to read DEFINE entries and to substitute a
// variable in a script. ReadDefines has to run before ReplaceVariables, which returns at once
// while there are no entries. Both work on the caller's string by reference, so a replacement
// shows directly in the caller's text.
std::string GetNextParam(const std::string& Text, size_t& Pos) {
    const auto Blank = [](char Ch) {
        const auto Code = static_cast<unsigned char>(Ch);
        return Code >= 1 && Code <= 32;
    };
    for (;;) {
        while (Pos < Text.size() && Blank(Text[Pos]))
            ++Pos;
        if (Pos + 1 < Text.size() && Text[Pos] == '"' && Text[Pos + 1] == '"') {
            Pos += 2;
            continue;
        }
        break;
    }
    std::string Word;
    while (Pos < Text.size() && static_cast<unsigned char>(Text[Pos]) > 32) {
        if (Text[Pos] == '"') {
            // A quoted part joins the characters around it: a"b c"d is the single word ab cd.
            ++Pos;
            while (Pos < Text.size() && Text[Pos] != '"')
                Word += Text[Pos++];
            if (Pos < Text.size())
                ++Pos;
        } else {
            Word += Text[Pos++];
        }
    }
    return Word;
}

int ParamCount(const std::string& Text) {
    size_t Pos = 0;
    // Starting at -1 leaves the first word out: "DEFINE a=1 b=2" has three words and gives 2.
    // Empty text stays at -1 and is returned as 0.
    int Count = -1;
    while (!GetNextParam(Text, Pos).empty())
        ++Count;
    return Count < 0 ? 0 : Count;
}

std::string GetParam(const std::string& Text, int Index) {
    size_t Pos = 0;
    std::string Word;
    for (int Current = 0; Current <= Index; ++Current) {
        Word = GetNextParam(Text, Pos);
        if (Word.empty())
            return "";
    }
    return Word;
}

/// Every occurrence of From in Text replaced by To.
static std::string ReplaceAllDefined(std::string Text, const std::string& From,
                                     const std::string& To) {
    // The search resumes behind the inserted text, so a value that itself contains From is not
    // replaced again and the loop ends.
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

void TDefinedValuesParser::ReadDefines() {
    DefinedValues.clear();
    size_t LineStart = 0;
    // A last line without a line feed ends at the text's size, which puts LineStart one past it
    // and stops the loop.
    while (LineStart <= FLines.size()) {
        size_t LineEnd = FLines.find('\n', LineStart);
        if (LineEnd == std::string::npos)
            LineEnd = FLines.size();
        std::string Line = FLines.substr(LineStart, LineEnd - LineStart);
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        // Each "DEFINE", in any case as the script's commands are, to the next carriage return
        // or the end of the line.
        const std::string Upper = AsciiUpper(Line);
        // Offsets found in Upper are applied to Line, which keeps the case of names and values, so
        // the two must stay equal in length.
        for (size_t At = Upper.find("DEFINE"); At != std::string::npos;
             At = Upper.find("DEFINE", At)) {
            const size_t End = std::min(Line.find('\r', At), Line.size());
            const std::string Entries = ReplaceAllDefined(
                ReplaceAllDefined(Line.substr(At, End - At), " =", "="), "= ", "=");
            // The rest of the segment is used up here, so a second DEFINE before its end is read
            // as an ordinary entry word.
            At = End;
            const int Count = ParamCount(Entries);
            // Index 0 is the DEFINE word itself. DEFINE a = 1 b="x y" yields a with value 1 and b
            // with value x y.
            for (int Index = 1; Index <= Count; ++Index) {
                const std::string Entry = GetParam(Entries, Index);
                // Only the first '=' separates, so a=b=c gives the name a and the value b=c.
                const size_t Equals = Entry.find('=');
                if (Equals == std::string::npos)
                    DefinedValues.emplace_back(Entry, "");
                else
                    DefinedValues.emplace_back(Entry.substr(0, Equals), Entry.substr(Equals + 1));
            }
        }
        LineStart = LineEnd + 1;
    }
}

// With duplicate names the entry read first wins. Value is left untouched when nothing matches.
bool TDefinedValuesParser::FindValue(const std::string& Name, std::string& Value) const {
    for (const auto& [Key, Text] : DefinedValues)
        if (SameAsciiText(Key, Name)) {
            Value = Text;
            return true;
        }
    return false;
}

void TDefinedValuesParser::ReplaceVariables() {
    if (DefinedValues.empty())
        return;
    // The first "&&" followed by a name of digits, letters, '_' or '|'.
    const auto NameChar = [](char Ch) {
        const auto Code = static_cast<unsigned char>(Ch);
        return Code < 128 && (std::isalnum(Code) || Ch == '_' || Ch == '|');
    };
    size_t At = FLines.find("&&");
    // Advancing by one character finds overlapping pairs: in "&&&x" the pair at 0 is followed by
    // '&' and is rejected, the pair at 1 is followed by x and is taken.
    while (At != std::string::npos && !(At + 2 < FLines.size() && NameChar(FLines[At + 2])))
        At = FLines.find("&&", At + 1);
    if (At == std::string::npos)
        return;
    size_t End = At + 2;
    while (End < FLines.size() && NameChar(FLines[End]))
        ++End;
    const std::string Name = FLines.substr(At + 2, End - At - 2);
    std::string Value;
    // One call handles one name; if that name is not defined the text stays unchanged, even when a
    // later name is defined.
    if (FindValue(Name, Value))
        FLines = ReplaceAllDefined(FLines, "&&" + Name, Value);
}
