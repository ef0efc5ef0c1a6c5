// An ordered list of texts with case-insensitive look-up and the name=value line convention.
#include "support/UTextList.h"

#include <atomic>

#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

// Implements an ordered text list whose entries can also be read as name=value lines, plus two
// free text helpers. Access by a caller's index goes through CheckedIndex, which throws before the
// list is changed. Value and SetValue both find their line through IndexOfName, so they agree on
// which of several equal names counts. Each change to the entries also renews the stamp, which
// lets a caller keep a look-up result for as long as Stamp() stays the same.
bool SameTextIgnoringCase(std::string_view Left, std::string_view Right) {
    return SameAsciiText(Left, Right);
}

size_t Utf8CutLength(std::string_view Text, size_t Limit) {
    if (Text.size() <= Limit)
        return Text.size();
    size_t Cut = Limit;
    // Text[Cut] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. For "aé" (bytes 61 C3 A9) and Limit 2, Text[2] is A9, so Cut drops to 1, where C3
    // starts a character.
    while (Cut > 0 && IsUtf8Continuation(Text[Cut]))
        --Cut;
    return Cut;
}

size_t TTextList::CheckedIndex(int64_t Index, bool AllowEnd) const {
    // Compared as signed numbers, so a negative index is caught instead of wrapping to a huge one.
    // With three entries 0 to 2 pass, and AllowEnd adds 3 for inserting at the end.
    const auto Limit = static_cast<int64_t>(Items_.size()) + (AllowEnd ? 1 : 0);
    if (Index < 0 || Index >= Limit) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    return static_cast<size_t>(Index);
}

const std::string& TTextList::operator[](int64_t Index) const {
    return Items_[CheckedIndex(Index)];
}

std::string& TTextList::operator[](int64_t Index) {
    // The entry may be written through the reference.
    std::string& Item = Items_[CheckedIndex(Index)];
    // The stamp changes when the reference is handed out, not when it is written, so write at once
    // and do not keep the reference. Reading through a non-const list renews the stamp too.
    Touch();
    return Item;
}

uint64_t TTextList::NextStamp() {
    static std::atomic<uint64_t> Last{0};
    // fetch_add returns the old value, so the first stamp is 1. The counter serves all lists,
    // which keeps stamps of separately changed lists apart; relaxed order is enough because only
    // uniqueness matters.
    return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The stamp travels with the entries, so answers kept under it stay right for the new list.
TTextList::TTextList(TTextList&& Other) noexcept
    : Items_(std::move(Other.Items_)), Stamp_(Other.Stamp_) {
    Other.Items_.clear();
    Other.Touch();
}

TTextList& TTextList::operator=(TTextList&& Other) noexcept {
    // Without this test a self-move would go on to clear the list's own entries.
    if (this == &Other)
        return *this;
    Items_ = std::move(Other.Items_);
    Stamp_ = Other.Stamp_;
    Other.Items_.clear();
    Other.Touch();
    return *this;
}

void TTextList::Insert(int64_t Index, std::string Item) {
    const auto Pos = CheckedIndex(Index, /*AllowEnd=*/true);
    Items_.insert(Items_.begin() + static_cast<std::ptrdiff_t>(Pos), std::move(Item));
    Touch();
}

void TTextList::Delete(int64_t Index) {
    const auto Pos = CheckedIndex(Index);
    Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(Pos));
    Touch();
}

int64_t TTextList::IndexOf(std::string_view Text) const {
    for (size_t Pos = 0; Pos < Items_.size(); ++Pos) {
        if (SameTextIgnoringCase(Items_[Pos], Text))
            return static_cast<int64_t>(Pos);
    }
    return -1;
}

int64_t TTextList::IndexOfName(std::string_view Name) const {
    // Asked per value on load paths: a name without "=" matches where the line has "=" right
    // after its letters, which is then the line's first "=".
    if (Name.find('=') == std::string_view::npos) {
        for (size_t Pos = 0; Pos < Items_.size(); ++Pos) {
            const std::string& Line = Items_[Pos];
            // The length and "=" tests cheaply reject most lines before the text comparison. For
            // "Port" and "port=80", Line[4] is "=" and the first four letters match. An empty Name
            // finds a line that starts with "=".
            if (Line.size() > Name.size() && Line[Name.size()] == '=' &&
                SameTextIgnoringCase(std::string_view(Line).substr(0, Name.size()), Name))
                return static_cast<int64_t>(Pos);
        }
        return -1;
    }
    for (size_t Pos = 0; Pos < Items_.size(); ++Pos) {
        const std::string& Line = Items_[Pos];
        const auto Equals = Line.find('=');
        if (Equals == std::string::npos)
            continue;
        if (SameTextIgnoringCase(std::string_view(Line).substr(0, Equals), Name))
            return static_cast<int64_t>(Pos);
    }
    return -1;
}

std::string TTextList::Name(int64_t Index) const {
    const std::string& Line = (*this)[Index];
    const auto Equals = Line.find('=');
    return Equals == std::string::npos ? std::string() : Line.substr(0, Equals);
}

std::string TTextList::ValueFromIndex(int64_t Index) const {
    const std::string& Line = (*this)[Index];
    const auto Equals = Line.find('=');
    // Later "=" signs belong to the value: "a=b=c" gives "b=c".
    return Equals == std::string::npos ? std::string() : Line.substr(Equals + 1);
}

// A missing name and an empty value look alike here; IndexOfName tells them apart.
std::string TTextList::Value(std::string_view Name) const {
    const auto Index = IndexOfName(Name);
    return Index < 0 ? std::string() : ValueFromIndex(Index);
}

void TTextList::SetValue(std::string_view Name, std::string_view Value) {
    // The new line is built in full before the list changes, so Name and Value may point into this
    // list's own entries. A replaced line takes the caller's spelling of the name: setting "Port"
    // to 81 turns "port=80" into "Port=81".
    std::string Line;
    Line.reserve(Name.size() + 1 + Value.size());
    Line.append(Name).append("=").append(Value);
    const auto Index = IndexOfName(Name);
    if (Index < 0) {
        Items_.push_back(std::move(Line));
        Touch();
        return;
    }
    Items_[static_cast<size_t>(Index)] = std::move(Line);
    Touch();
}

std::string TTextList::Text(std::string_view LineBreak) const {
    std::string Result;
    for (const auto& Item : Items_)
        Result.append(Item).append(LineBreak);
    return Result;
}

// An empty list and a list of one empty entry both give an empty text, unlike in Text.
std::string TTextList::Join(std::string_view Separator) const {
    std::string Result;
    for (size_t Pos = 0; Pos < Items_.size(); ++Pos) {
        if (Pos > 0)
            Result.append(Separator);
        Result.append(Items_[Pos]);
    }
    return Result;
}
