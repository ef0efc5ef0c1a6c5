// Tokens of Oracle SQL text, shared by the rewriter, the bind scanner and the script splitter of
// this folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class SqlTokenKind { Space, Comment, Word, QuotedName, String, Number, Bind, Symbol };

struct SqlToken {
    SqlTokenKind Kind = SqlTokenKind::Space;
    /// The token as written in the source (for String: the whole literal with its quotes and
    /// prefix).
    std::string Text;
    /// Word: upper case; Bind: upper-case name; QuotedName: the name inside the quotes; String: the
    /// value.
    std::string Value;
    /// Byte offset in the source.
    size_t Offset = 0;
};

/// Splits Oracle SQL text into tokens. Throws EDatabaseError ORA-01756 for an unterminated literal
/// and ORA-01740 for an unterminated quoted name when Strict is set; otherwise the rest of the text
/// becomes the unterminated token.
std::vector<SqlToken> TokenizeOracleSql(std::string_view Sql, bool Strict = true);

/// Whether the character may continue an unquoted identifier (letters, digits, _, $, # and UTF-8
/// bytes).
bool IsSqlWordChar(char Ch);

} // namespace db
