// List routines shared by table descriptions and statement builders, and the numbered-name rule.
#include "tables/UDataStructUtil.h"

#include "support/UStrUtils.h"

#include <algorithm>
#include <cstdint>

// The counter after "_" in a tail such as "_009"; 0 when the tail is no "_" + whole number.
static int64_t NumberAfterUnderscore(const std::string& Tail) {
    // At most 18 digits pass, which fit in int64_t, so the sum below cannot overflow. A lone "_"
    // or a longer tail counts as no number.
    if (Tail.size() < 2 || Tail[0] != '_' || Tail.size() > 19)
        return 0;
    int64_t Number = 0;
    for (size_t Pos = 1; Pos < Tail.size(); ++Pos) {
        const char C = Tail[Pos];
        if (C < '0' || C > '9')
            return 0;
        Number = Number * 10 + (C - '0');
    }
    return Number;
}

// With ("ORDERS_009", 10, 4) six bytes are kept, the tail "_009" gives 9, and the result is
// "ORDERS_010".
std::string MakeNumberedName(const std::string& Name, int MaxLength, int Width) {
    // Held at zero before the cast, since a negative difference would become a huge size_t and
    // keep the whole name.
    const size_t Keep = static_cast<size_t>(std::max(MaxLength - Width, 0));
    const size_t HeadLength = Utf8CutLength(Name, Keep);
    std::string Result = Name.substr(0, HeadLength);

    int64_t Counter = 1;
    // Only a name longer than Keep can have its counter raised; a shorter one starts at 1 whatever
    // it ends in.
    if (Name.size() > Keep)
        Counter = NumberAfterUnderscore(Name.substr(HeadLength)) + 1;

    std::string Digits = std::to_string(Counter);
    const size_t DigitWidth = static_cast<size_t>(std::max(Width - 1, 0));
    if (Digits.size() < DigitWidth)
        Digits.insert(0, DigitWidth - Digits.size(), '0');
    Result.append("_").append(Digits);
    return Result;
}

bool HasEmptyString(const TTextList& List) {
    return std::any_of(List.begin(), List.end(),
                       [](const std::string& Entry) { return Entry.empty(); });
}

// Each entry is looked up on its own, so repeats are not counted: A, A is contained in a single A.
bool ContainsAllStrings(const TTextList& List, const TTextList& Other) {
    return std::all_of(List.begin(), List.end(),
                       [&](const std::string& Entry) { return Other.Contains(Entry); });
}

void DequoteStrings(TTextList& List, char Quote) {
    for (int64_t Index = 0; Index < static_cast<int64_t>(List.Count()); ++Index)
        List[Index] = DequoteStr(List[Index], Quote);
}

// Empty text counts as blank, because all_of is true for an empty range.
static bool IsBlank(const std::string& Text) {
    // Trimming removes blanks and control characters.
    return std::all_of(Text.begin(), Text.end(), IsControlOrBlank);
}

// The emptiness test must come first, or a list emptied by the loop would be read at index -1.
// Blanks before the last filled entry stay.
void TrimTrailingEmptyStrings(TTextList& List) {
    while (!List.IsEmpty() && IsBlank(List[static_cast<int64_t>(List.Count()) - 1]))
        List.Delete(static_cast<int64_t>(List.Count()) - 1);
}

void LowerCaseStrings(const TTextList& Source, TTextList& Target) {
    // Copy first: Source and Target may be the same list.
    std::vector<std::string> Lowered = Source.Strings();
    for (auto& Entry : Lowered)
        Entry = AsciiLower(Entry);
    Target.Assign(Lowered);
}

// The spelling already in the list stays: adding "ID" to a list with "Id" changes nothing.
void AddStringIfMissing(TTextList& List, const std::string& Text) {
    if (!List.Contains(Text))
        List.Add(Text);
}
