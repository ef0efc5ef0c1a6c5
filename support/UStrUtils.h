// Text routines shared by the whole program: splitting, cutting, hex text and regular-expression
// matching.
#pragma once

#include "platform/text/TextBasics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every position and length counts bytes of the UTF-8 text; positions are 1-based.
// Comparisons are exact and case-sensitive. Trimming, ASCII case and UTF-8 length come from
// platform/text/TextBasics.h.

/// Clears List, trims Text of leading and trailing characters up to and including the blank, then
/// cuts it at every Delimiter; pieces are not trimmed and the rest after the last delimiter is
/// always added (an empty text gives one empty item, a trailing delimiter an empty last item). An
/// empty delimiter gives the trimmed text as the only item.
void SplitString(const std::string& Text, const std::string& Delimiter,
                 std::vector<std::string>& List);
/// SplitString returning the list.
std::vector<std::string> SplitString(const std::string& Text, const std::string& Delimiter);
/// Text cut at every Separator, nothing trimmed: n separators give n + 1 parts.
std::vector<std::string> SplitText(std::string_view Text, char Separator);

/// Removes quoting: (1) a text starting with Quote gives the part up to the next single Quote, a
/// doubled Quote counting as one (the rest of the text when none closes it); (2) a result that
/// starts with Quote but does not end with it loses its first character; (3) one that ends with it
/// but does not start with it loses its last; (4) for '"' and '\'' a result of exactly two quotes
/// becomes empty.
std::string DequoteStr(const std::string& Text, char Quote);

/// Non-overlapping occurrences of Sub in Text, searching on after each find; 0 for an empty Sub.
int64_t CountSubStr(const std::string& Sub, const std::string& Text);
/// 1-based position of the last C in Text; -1 when absent or Text is empty.
int64_t LastCharPos(char C, const std::string& Text);
/// Whether Sub occurs in Text; false for an empty Sub.
bool StrContains(const std::string& Text, const std::string& Sub);

/// Text after the last C; empty when C is absent or last.
std::string GetStrAfterLastChar(const std::string& Text, char C);
/// Text after the first Separator; empty when it is absent.
std::string GetStrAfter(const std::string& Text, const std::string& Separator);
/// Text before the first Separator; empty when it is absent or starts the text.
std::string GetStrBefore(const std::string& Text, const std::string& Separator);
/// GetStrBefore(GetStrAfter(Text, StartSeparator), EndSeparator): "x<a>y", "<", ">" gives "a";
/// empty when either separator is missing (the end one is searched after the start one).
std::string GetStrBetween(const std::string& Text, const std::string& StartSeparator,
                          const std::string& EndSeparator);

/// C repeated (Width - length) times, then Text; a text at least Width long is returned unchanged.
std::string PadLeftStr(const std::string& Text, int64_t Width, char C);
/// Replaces every CR and every LF by one blank each (CR LF becomes two blanks).
void ReplaceLineBreaksWithSpace(std::string& Text);
/// The last Count bytes; the whole text when Count >= its length; empty when Count <= 0.
std::string GetRightStr(const std::string& Text, int64_t Count);
/// Text without its last Count bytes; empty when Count >= its length; unchanged when Count <= 0.
std::string CutRightStr(const std::string& Text, int64_t Count);
/// Text without its last character when that is C (one character at most).
std::string TrimRightChar(const std::string& Text, char C);
/// When Text is longer than MaxLength: its first HeadLength bytes, "   ......   ", its last
/// TailLength bytes (the result can be longer than MaxLength); otherwise Text.
std::string AbbreviateStr(const std::string& Text, int64_t MaxLength, int64_t HeadLength,
                          int64_t TailLength);

/// The bytes of the first Count characters of a UTF-8 text; the whole text when it has no more.
std::string Utf8FirstChars(const std::string& Text, int64_t Count);

/// Two upper-case hex digits per byte, no separators; empty for no bytes.
std::string StrToHex(std::string_view Bytes);
std::string StrToHex(const std::vector<uint8_t>& Bytes);

/// Default when it occurs in Text; else the first of ',', '#', '*', ';' that occurs; else Default.
char GuessDelimiter(char Default, const std::string& Text);
/// The decimal separator of the process's format settings.
char GetSystemDecimalSeparator();

// Regular expressions: Perl-compatible, over bytes, case-sensitive unless the pattern says (?i),
// searched anywhere in the text. Patterns are compiled once and cached. An invalid pattern throws
// ERegexError (platform/regex/Regex.h, derived from EKestrova) with the engine's message.

/// Whether Pattern matches somewhere in Text; false for an empty text.
bool RegexTest(const std::string& Text, const std::string& Pattern);
/// RegexTest with the pattern "\w+([-+.']\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*".
bool IsEmail(const std::string& Text);
/// Text of the first match; empty when there is none or Text is empty.
std::string RegexFirstMatch(const std::string& Text, const std::string& Pattern);
/// Clears List, then adds the text of every match in order (an empty match moves on by one byte).
void RegexMatches(const std::string& Text, const std::string& Pattern,
                  std::vector<std::string>& List);
/// Clears List, then adds groups 1..n of the first match (an unset group as ""); nothing on no
/// match.
void RegexGroups(const std::string& Text, const std::string& Pattern,
                 std::vector<std::string>& List);
