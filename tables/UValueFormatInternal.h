// Text helpers shared by the date-format and number-text modules of tables/ (not for other
// folders).
#pragma once

#include "platform/text/TextBasics.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ValueFormatInternal {

/// Equality and containment ignoring the case of ASCII letters.
bool SameText(std::string_view Left, std::string_view Right);
bool ContainsText(std::string_view Text, std::string_view Part);
bool Contains(std::string_view Text, std::string_view Part);
bool StartsWith(std::string_view Text, std::string_view Prefix);
bool EndsWith(std::string_view Text, std::string_view Suffix);

/// Every occurrence of From replaced (ASCII letters compared without case when IgnoreCase); an
/// empty From changes nothing.
std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To,
                       bool IgnoreCase = false);
/// The first occurrence of From replaced (case-sensitive).
std::string ReplaceFirst(std::string_view Text, std::string_view From, std::string_view To);

/// Splits at the first Separator; false (outputs untouched) when it does not occur.
bool SplitFirst(std::string_view Text, std::string_view Separator, std::string& Before,
                std::string& After);
/// The pieces between any of the separator characters, empty pieces kept ("a..b" -> a, "", b).
std::vector<std::string> SplitAny(std::string_view Text, std::string_view Separators);

/// Characters (UTF-8 code points) of a text as the character positions below count them: a
/// continuation byte at the very start counts as one character (elsewhere it belongs to the one
/// before).
std::size_t Utf8Length(std::string_view Text);
/// Count characters from the 1-based character position Start, clamped to the text.
std::string Utf8Copy(std::string_view Text, std::size_t Start, std::size_t Count);
std::string Utf8Left(std::string_view Text, std::size_t Count);
std::string Utf8Right(std::string_view Text, std::size_t Count);
/// The text without its last Count characters.
std::string Utf8DropRight(std::string_view Text, std::size_t Count);

/// When Text begins with Quote: the content up to the closing quote, a doubled quote standing for
/// one, anything after the closing quote dropped. Without a closing quote, or when Text does not
/// begin with Quote, Text comes back unchanged.
std::string Dequoted(std::string_view Text, char Quote);

/// A whole decimal number (optional leading "-", digits only); nullopt otherwise or out of int
/// range.
std::optional<int> ParseWholeNumber(std::string_view Text);

/// "1" -> "01": a number text left-padded with zeros to Width characters.
std::string ZeroPad(std::string_view Text, std::size_t Width);

} // namespace ValueFormatInternal
