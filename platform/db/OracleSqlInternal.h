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
    /// A comment, literal or quoted name that runs to the end of the text without its close (only
    /// when not Strict).
    bool Unclosed = false;
};

/// Reads Oracle SQL text one token at a time, as TokenizeOracleSql splits it: a long script is
/// split without holding all of its tokens at once.
class SqlLexer {
public:
    /// Tokens of Sql from the byte From on; Strict as for TokenizeOracleSql.
    explicit SqlLexer(std::string_view Sql, bool Strict = true, size_t From = 0);
    /// The next token into Token; false at the end of the text.
    bool Next(SqlToken& Token);
    /// The byte the next token starts at.
    size_t Position() const { return Pos_; }
    /// Goes on from the byte Offset (a token's start).
    void SeekTo(size_t Offset) { Pos_ = Offset; }

private:
    std::string_view Sql_;
    bool Strict_;
    size_t Pos_;
};

/// Splits Oracle SQL text into tokens. Throws EDatabaseError ORA-01756 for an unterminated literal
/// and ORA-01740 for an unterminated quoted name when Strict is set; otherwise the rest of the text
/// becomes the unterminated token.
std::vector<SqlToken> TokenizeOracleSql(std::string_view Sql, bool Strict = true);

/// Whether the character may continue an unquoted identifier (letters, digits, _, $, # and UTF-8
/// bytes).
bool IsSqlWordChar(char Ch);

} // namespace db
