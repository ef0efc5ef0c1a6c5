// Text helpers shared by the SQL dialect and table-creator modules of this folder only (trimming,
// ASCII case and UTF-8 length are in platform/text/TextBasics.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbtext {

/// Every occurrence of From replaced by To, scanning left to right; unchanged for an empty From.
std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To);
/// Whether Text starts with Prefix, ignoring ASCII letter case.
bool StartsWithIgnoringCase(std::string_view Text, std::string_view Prefix);

/// The first Count characters of a UTF-8 text (the whole text when it is not longer).
std::string Utf8Left(std::string_view Text, size_t Count);

/// Whether the text is a name the server takes without quotes: an ASCII letter, then ASCII
/// letters, digits, "_", "$" and "#".
bool IsPlainIdentifier(std::string_view Name);
/// Whether the text is made only of double-quoted names (inner quotes doubled) and plain names
/// joined by single "." characters, with at least one quoted part: such a text cannot break out
/// of the name position of a statement.
bool IsQuotedNameChain(std::string_view Name);
/// The same test for names quoted between Open and Close ("[" and "]", or two grave accents),
/// a doubled Close standing for one inside a quoted part.
bool IsQuotedNameChain(std::string_view Name, char Open, char Close);
/// The name quoted between Open and Close with every Close inside doubled; a name that already
/// is such a quoted chain (see IsQuotedNameChain) is returned unchanged.
std::string QuoteNameWith(std::string_view Name, char Open, char Close);
/// Whether the text is a decimal number literal: optional sign, digits with an optional "."
/// part, an optional exponent.
bool IsNumberLiteral(std::string_view Text);
/// Whether a default value may stand bare in a DEFAULT clause: a number literal, or "true" or
/// "false" in any case. Any other text goes in as a quoted literal.
bool IsBareDefault(std::string_view Text);
/// "select top <n>" followed by the text after the first "select" (exact case) of Sql; nothing
/// follows the count when Sql has no lower-case "select".
std::string TopLimitSql(std::string_view Sql, int64_t RowCount);

} // namespace dbtext
