// Tokenizer of Oracle SQL text.
#include "platform/db/OracleSqlInternal.h"

#include "platform/text/TextBasics.h"
#include "platform/db/OracleErrors.h"

#include <cctype>
#include <cstring>

namespace db {

// Cuts Oracle SQL text into tokens: the one or two characters at the current byte pick a branch,
// which consumes the token and moves the position past it. The lexer holds only a view and a byte
// position, so the text must outlive it, and SeekTo needs a token's start. Tokens adjoin, spaces
// and comments included, so their Text values joined in order give back the text read.
// TokenizeOracleSql runs the same lexer to the end and collects the tokens.
static bool IsWordStart(char Ch) {
    unsigned char Byte = static_cast<unsigned char>(Ch);
    return std::isalpha(Byte) || Ch == '_' || Byte >= 0x80;
}

// Digits, $ and # may continue a word but not start one. The cast keeps bytes from 0x80 up from
// reaching isalnum as negative values, for which its behaviour is undefined.
bool IsSqlWordChar(char Ch) {
    unsigned char Byte = static_cast<unsigned char>(Ch);
    return std::isalnum(Byte) || Ch == '_' || Ch == '$' || Ch == '#' || Byte >= 0x80;
}

// The four brackets close with their partner; any other character closes itself, as in q'!it's!'.
static char ClosingQuoteDelimiter(char Open) {
    switch (Open) {
    case '[':
        return ']';
    case '(':
        return ')';
    case '{':
        return '}';
    case '<':
        return '>';
    default:
        return Open;
    }
}

SqlLexer::SqlLexer(std::string_view Sql, bool Strict, size_t From)
    : Sql_(Sql), Strict_(Strict), Pos_(From) {}

// The order of the branches matters: comments are tried before symbols, and q and n literals
// before words. Otherwise -- would become two minus signs, and nq'[x]' the word NQ followed by a
// plain literal.
bool SqlLexer::Next(SqlToken& Token) {
    const std::string_view Sql = Sql_;
    const size_t Size = Sql.size();
    // A reference, so that each advance is kept in the lexer for the following call.
    size_t& Pos = Pos_;
    // Sets every field, so a token reused by the caller keeps nothing from the one before. It also
    // resets Unclosed, so a branch must set that flag after Push.
    auto Push = [&](SqlTokenKind Kind, size_t Start, size_t End, std::string Value) {
        Token.Kind = Kind;
        Token.Text.assign(Sql.substr(Start, End - Start));
        Token.Value = std::move(Value);
        Token.Offset = Start;
        Token.Unclosed = false;
    };
    // Returns when not Strict, and the caller then builds the unclosed token. It is called before
    // Pos moves, so after a throw the lexer still stands at the start of the literal or name.
    auto Unterminated = [&](const char* Code, const char* Text) {
        if (Strict_)
            throw MakeOracleError(Code, Text);
    };

    // A position at or past the end gives false and leaves Token as it was.
    if (Pos < Size) {
        const size_t Start = Pos;
        const char Ch = Sql[Pos];
        // The zero character stands for "nothing follows", so the two-character tests fail at the
        // end of the text without reading beyond it.
        const char Next = Pos + 1 < Size ? Sql[Pos + 1] : '\0';

        if (std::isspace(static_cast<unsigned char>(Ch))) {
            while (Pos < Size && std::isspace(static_cast<unsigned char>(Sql[Pos])))
                ++Pos;
            Push(SqlTokenKind::Space, Start, Pos, {});
            return true;
        }
        if (Ch == '-' && Next == '-') {
            // The line feed is left out of the comment and begins the next Space token.
            while (Pos < Size && Sql[Pos] != '\n')
                ++Pos;
            Push(SqlTokenKind::Comment, Start, Pos, {});
            return true;
        }
        if (Ch == '/' && Next == '*') {
            size_t End = Sql.find("*/", Pos + 2);
            Pos = End == std::string_view::npos ? Size : End + 2;
            Push(SqlTokenKind::Comment, Start, Pos, {});
            Token.Unclosed = End == std::string_view::npos;
            return true;
        }
        // q'[...]' and nq'[...]': the text between the delimiters, quotes and all.
        {
            size_t QuotePos = Pos;
            if ((Ch == 'n' || Ch == 'N') && (Next == 'q' || Next == 'Q'))
                ++QuotePos;
            // Needs a delimiter after the quote. With q' at the very end of the text this fails,
            // and q is read as a word.
            if ((Sql[QuotePos] == 'q' || Sql[QuotePos] == 'Q') && QuotePos + 2 < Size &&
                Sql[QuotePos + 1] == '\'' && (QuotePos == Pos || QuotePos == Pos + 1)) {
                const char Open = Sql[QuotePos + 2];
                const char Close = ClosingQuoteDelimiter(Open);
                size_t ValueStart = QuotePos + 3;
                size_t Scan = ValueStart;
                size_t End = std::string_view::npos;
                while (Scan + 1 < Size) {
                    // The delimiter closes the literal only directly before a quote: q'[a]b]' has
                    // the value a]b.
                    if (Sql[Scan] == Close && Sql[Scan + 1] == '\'') {
                        End = Scan;
                        break;
                    }
                    ++Scan;
                }
                if (End == std::string_view::npos) {
                    Unterminated("ORA-01756", "quoted string not properly terminated");
                    // The check for a delimiter above makes ValueStart at most Size, so substr
                    // cannot throw; the value may be empty.
                    Push(SqlTokenKind::String, Start, Size, std::string(Sql.substr(ValueStart)));
                    Token.Unclosed = true;
                    Pos = Size;
                    return true;
                }
                Pos = End + 2;
                Push(SqlTokenKind::String, Start, Pos,
                     std::string(Sql.substr(ValueStart, End - ValueStart)));
                return true;
            }
        }
        if (Ch == '\'' || ((Ch == 'n' || Ch == 'N') && Next == '\'')) {
            size_t Scan = Ch == '\'' ? Pos + 1 : Pos + 2;
            std::string Value;
            bool Closed = false;
            while (Scan < Size) {
                if (Sql[Scan] == '\'') {
                    // A doubled quote stands for one quote in the value and does not end the
                    // literal: 'it''s' gives it's.
                    if (Scan + 1 < Size && Sql[Scan + 1] == '\'') {
                        Value += '\'';
                        Scan += 2;
                        continue;
                    }
                    Closed = true;
                    ++Scan;
                    break;
                }
                Value += Sql[Scan++];
            }
            if (!Closed)
                Unterminated("ORA-01756", "quoted string not properly terminated");
            Pos = Scan;
            Push(SqlTokenKind::String, Start, Pos, std::move(Value));
            Token.Unclosed = !Closed;
            return true;
        }
        if (Ch == '"') {
            // The name ends at the next double quote, with no doubling as in strings. Its value
            // keeps the case as written, unlike that of a word.
            size_t End = Sql.find('"', Pos + 1);
            if (End == std::string_view::npos) {
                Unterminated("ORA-01740", "missing double quote in identifier");
                Pos = Size;
                Push(SqlTokenKind::QuotedName, Start, Pos, std::string(Sql.substr(Start + 1)));
                Token.Unclosed = true;
                return true;
            }
            Pos = End + 1;
            Push(SqlTokenKind::QuotedName, Start, Pos,
                 std::string(Sql.substr(Start + 1, End - Start - 1)));
            return true;
        }
        if (IsWordStart(Ch)) {
            while (Pos < Size && IsSqlWordChar(Sql[Pos]))
                ++Pos;
            Push(SqlTokenKind::Word, Start, Pos, AsciiUpper(Sql.substr(Start, Pos - Start)));
            return true;
        }
        // A sign is not part of the number: -5 gives a Symbol and then a Number. A leading dot
        // needs a digit behind it, so the dot in a.b stays a symbol.
        if (std::isdigit(static_cast<unsigned char>(Ch)) ||
            (Ch == '.' && std::isdigit(static_cast<unsigned char>(Next)))) {
            while (Pos < Size && std::isdigit(static_cast<unsigned char>(Sql[Pos])))
                ++Pos;
            // Two dots in a row are a range, so in 1..n the number ends after the 1.
            if (Pos < Size && Sql[Pos] == '.' && !(Pos + 1 < Size && Sql[Pos + 1] == '.')) {
                ++Pos;
                while (Pos < Size && std::isdigit(static_cast<unsigned char>(Sql[Pos])))
                    ++Pos;
            }
            if (Pos < Size && (Sql[Pos] == 'e' || Sql[Pos] == 'E')) {
                size_t Exp = Pos + 1;
                if (Exp < Size && (Sql[Exp] == '+' || Sql[Exp] == '-'))
                    ++Exp;
                // The exponent is taken only when a digit follows: 1e+5 is one number, while 1e+x
                // gives the number 1, the word E and the symbol +.
                if (Exp < Size && std::isdigit(static_cast<unsigned char>(Sql[Exp]))) {
                    Pos = Exp;
                    while (Pos < Size && std::isdigit(static_cast<unsigned char>(Sql[Pos])))
                        ++Pos;
                }
            }
            // A binary floating-point literal: 1.5d, 2f.
            if (Pos < Size && Sql[Pos] != '\0' && std::strchr("dDfF", Sql[Pos]) &&
                !(Pos + 1 < Size && IsSqlWordChar(Sql[Pos + 1])))
                ++Pos;
            Push(SqlTokenKind::Number, Start, Pos, {});
            return true;
        }
        if (Ch == ':') {
            // Assignment and the double colon are taken first, as pairs, so that neither colon is
            // mistaken for the start of a bind.
            if (Next == ':' || Next == '=') {
                Pos += 2;
                Push(SqlTokenKind::Symbol, Start, Pos, {});
                return true;
            }
            // Digits may start a bind name, so :1 is a bind with the value 1. A colon with
            // anything else behind it falls through to the symbols below.
            if (IsWordStart(Next) || std::isdigit(static_cast<unsigned char>(Next))) {
                Pos += 1;
                while (Pos < Size && IsSqlWordChar(Sql[Pos]))
                    ++Pos;
                Push(SqlTokenKind::Bind, Start, Pos,
                     AsciiUpper(Sql.substr(Start + 1, Pos - Start - 1)));
                return true;
            }
        }
        static const std::string_view TwoCharSymbols[] = {
            "<=", ">=", "<>", "!=", "^=", "||", "=>", "**"};
        bool Matched = false;
        for (std::string_view Symbol : TwoCharSymbols) {
            // At the last byte substr gives a single character, which matches no pair.
            if (Sql.substr(Pos, 2) == Symbol) {
                Pos += 2;
                Matched = true;
                break;
            }
        }
        // Any other character becomes a symbol of one byte, so each call that returns true has
        // moved forward.
        if (!Matched)
            ++Pos;
        Push(SqlTokenKind::Symbol, Start, Pos, {});
        return true;
    }
    return false;
}

std::vector<SqlToken> TokenizeOracleSql(std::string_view Sql, bool Strict) {
    std::vector<SqlToken> Tokens;
    SqlLexer Lexer(Sql, Strict);
    // The token is moved from and then filled again, which works because Push assigns all its
    // fields.
    for (SqlToken Token; Lexer.Next(Token);)
        Tokens.push_back(std::move(Token));
    return Tokens;
}

} // namespace db
