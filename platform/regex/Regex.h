// Perl-compatible regular expressions over bytes (PCRE2), compiled once per pattern and cached.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Error.h"

/// A pattern that does not compile; what() is the engine's message.
class ERegexError : public EKestrova {
public:
    ERegexError(const std::string& Message, std::string Pattern, std::size_t Offset)
        : EKestrova(Message), Pattern(std::move(Pattern)), Offset(Offset) {}
    /// The pattern text that failed.
    std::string Pattern;
    /// Byte offset in the pattern where the engine stopped.
    std::size_t Offset;
};

/// One captured group of a match.
struct RegexGroup {
    /// Whether the group took part in the match (an unset group has empty Text).
    bool Matched = false;
    /// Byte offset in the subject; 0 when not matched.
    std::size_t Offset = 0;
    std::string Text;
};

/// One match: Groups[0] is the whole match, Groups[1..n] the capture groups.
struct RegexMatch {
    std::vector<RegexGroup> Groups;

    const std::string& Text() const { return Groups.at(0).Text; }
    std::size_t Offset() const { return Groups.at(0).Offset; }
    /// Offset just after the whole match.
    std::size_t End() const { return Groups.at(0).Offset + Groups.at(0).Text.size(); }
};

/// A compiled pattern. Matching works on bytes (no UTF mode): \w and classes see ASCII, and
/// offsets count bytes. Letters match case-sensitively unless the pattern says (?i) or
/// CaseInsensitive is set. Searches are not anchored. Cheap to copy (the code is shared).
class Regex {
public:
    /// The compiled pattern, from a process-wide cache keyed by pattern text and flag, so each
    /// pattern is compiled once. Throws ERegexError with the engine's message for a bad pattern.
    static Regex Compile(const std::string& Pattern, bool CaseInsensitive = false);

    const std::string& Pattern() const;
    /// Number of capture groups in the pattern.
    std::size_t GroupCount() const;

    /// Whether the pattern matches anywhere in Text (an empty text is searched too).
    bool IsMatch(std::string_view Text) const;
    /// The first match at or after byte StartOffset; false when there is none (Match is then
    /// cleared).
    bool FirstMatch(std::string_view Text, RegexMatch& Match, std::size_t StartOffset = 0) const;
    /// Every match in order, each search continuing at the end of the previous match; after an
    /// empty match the search moves on by one byte.
    std::vector<RegexMatch> AllMatches(std::string_view Text) const;

    /// Patterns compiled so far by this process (cache misses); lets tests see the cache working.
    static std::size_t CompileCount();

    /// Compiled engine code; opaque outside Regex.cpp.
    struct Code;

private:
    explicit Regex(std::shared_ptr<const Code> Compiled) : Code_(std::move(Compiled)) {}
    std::shared_ptr<const Code> Code_;
};
