// An ordered list of texts with case-insensitive look-up and the name=value line convention.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// Ordered texts; look-ups of entries and of names ignore ASCII letter case. A line "name=value"
/// has the name before its first "=" (a line without "=" has no name). Setting the value of a
/// missing name appends "name=value", also for an empty value; setting a present name replaces
/// that line in place and keeps "name=" for an empty value.
class TTextList {
public:
    TTextList() = default;
    TTextList(std::initializer_list<std::string> Items) : Items_(Items) {}
    explicit TTextList(std::vector<std::string> Items) : Items_(std::move(Items)) {}
    TTextList(const TTextList& Other) = default;
    TTextList& operator=(const TTextList& Other) = default;
    /// The list moved from is left empty, under a stamp of its own.
    TTextList(TTextList&& Other) noexcept;
    TTextList& operator=(TTextList&& Other) noexcept;

    size_t Count() const { return Items_.size(); }
    bool IsEmpty() const { return Items_.empty(); }
    /// The entry at an index; an index out of range raises EKestrova "List index out of bounds
    /// (<index>)".
    const std::string& operator[](int64_t Index) const;
    std::string& operator[](int64_t Index);
    const std::vector<std::string>& Strings() const { return Items_; }
    std::vector<std::string>::const_iterator begin() const { return Items_.begin(); }
    std::vector<std::string>::const_iterator end() const { return Items_.end(); }

    void Add(std::string Item) {
        Items_.push_back(std::move(Item));
        Touch();
    }
    /// Inserts before Index (Index == Count appends); out of range raises the index error.
    void Insert(int64_t Index, std::string Item);
    /// Deletes the entry at Index; out of range raises the index error.
    void Delete(int64_t Index);
    void Clear() {
        Items_.clear();
        Touch();
    }
    void Assign(const std::vector<std::string>& Items) {
        Items_ = Items;
        Touch();
    }

    /// Changes whenever the entries may have changed (also on a writable operator[]); lists of one
    /// stamp hold the same entries, a copy keeping its original's stamp. Per-value look-ups keep
    /// their answers while it stays.
    uint64_t Stamp() const { return Stamp_; }

    /// Position of the first entry equal to Text ignoring case; -1 when there is none.
    int64_t IndexOf(std::string_view Text) const;
    bool Contains(std::string_view Text) const { return IndexOf(Text) >= 0; }

    /// Position of the first line whose name equals Name ignoring case; -1 when there is none.
    int64_t IndexOfName(std::string_view Name) const;
    /// The name of the line at Index: the text before its first "="; empty when it has no "=".
    std::string Name(int64_t Index) const;
    /// The value of the line at Index: the text after its first "="; empty when it has no "=".
    std::string ValueFromIndex(int64_t Index) const;
    /// The value of the first line of that name; empty when there is none.
    std::string Value(std::string_view Name) const;
    /// Replaces the value of the first line of that name, or appends "name=value".
    void SetValue(std::string_view Name, std::string_view Value);

    /// Every entry followed by LineBreak ("a\r\nb\r\n"); empty for an empty list.
    std::string Text(std::string_view LineBreak = "\r\n") const;
    /// The entries joined by Separator, without a trailing one.
    std::string Join(std::string_view Separator) const;

    bool operator==(const TTextList& Other) const { return Items_ == Other.Items_; }

private:
    size_t CheckedIndex(int64_t Index, bool AllowEnd = false) const;
    static uint64_t NextStamp();
    void Touch() { Stamp_ = NextStamp(); }

    std::vector<std::string> Items_;
    uint64_t Stamp_ = NextStamp();
};

/// Bytes of a UTF-8 text that fit in Limit without cutting a character in two (the whole text when
/// it is not longer).
size_t Utf8CutLength(std::string_view Text, size_t Limit);

/// Whether two texts are equal ignoring ASCII letter case.
bool SameTextIgnoringCase(std::string_view Left, std::string_view Right);
