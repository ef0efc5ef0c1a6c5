// Bulk loading of a plain INSERT: the statement's COPY plan and the client's reading of all-numeric
// date masks, which follows the compatibility schema's fast path (ora_dt_compile, ora_dt_fast_path,
// ora_dt_fast) step by step.
#include "platform/db/BulkInsert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

namespace db {

static bool IsAsciiAlnum(char Ch) {
    return (Ch >= '0' && Ch <= '9') || (Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z');
}

static bool IsDigit(char Ch) {
    return Ch >= '0' && Ch <= '9';
}

// The word arithmetic in UnsignedValueToTimestampText needs each byte below 0x80, or a sum could
// carry into the next one.
static bool IsAscii(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char Ch) { return static_cast<unsigned char>(Ch) < 0x80; });
}

static std::string UpperAscii(std::string_view Text) {
    std::string Result(Text);
    for (char& Ch : Result)
        if (Ch >= 'a' && Ch <= 'z')
            Ch = static_cast<char>(Ch - 'a' + 'A');
    return Result;
}

// The element name at the front of an upper-case mask, longest first, as the server's mask
// compiler looks for them; empty when none fits.
static std::string_view MaskElementAt(std::string_view Rest) {
    static constexpr std::array<std::string_view, 3> Five = {"SYYYY", "SSSSS", "MONTH"};
    static constexpr std::array<std::string_view, 7> Four = {"YYYY", "RRRR", "HH24", "HH12",
                                                             "A.M.", "P.M.", "IYYY"};
    static constexpr std::array<std::string_view, 9> Three = {"YYY", "MON", "DDD", "DAY", "TZH",
                                                              "TZM", "TZR", "TZD", "IYY"};
    static constexpr std::array<std::string_view, 19> Two = {
        "YY", "RR", "MM", "DD", "DY", "HH", "MI", "SS", "FF", "AM",
        "PM", "FM", "FX", "WW", "IW", "CC", "IY", "RM", "FF"};
    // Longer names come first, since a short one may open a long one: MON opens MONTH and DD opens
    // DDD. YYYYMMDD splits into YYYY, MM, DD over three calls.
    for (std::string_view Name : Five)
        if (Rest.substr(0, 5) == Name)
            return Name;
    for (std::string_view Name : Four)
        if (Rest.substr(0, 4) == Name)
            return Name;
    for (std::string_view Name : Three)
        if (Rest.substr(0, 3) == Name)
            return Name;
    // FF1 to FF9 must be tried before the bare FF, which would leave the digit behind as an
    // unknown element.
    if (Rest.size() >= 3 && Rest[0] == 'F' && Rest[1] == 'F' && Rest[2] >= '1' && Rest[2] <= '9')
        return Rest.substr(0, 3);
    for (std::string_view Name : Two)
        if (Rest.substr(0, 2) == Name)
            return Name;
    if (!Rest.empty() && std::string_view("YDJXQWI").find(Rest[0]) != std::string_view::npos)
        return Rest.substr(0, 1);
    return {};
}

// The class of an element that may appear once ("year", "month" ...); empty for the others.
static std::string_view ElementClass(std::string_view Element) {
    static const std::set<std::string_view> Years = {"SYYYY", "YYYY", "YYY", "YY",
                                                     "Y",     "RRRR", "RR"};
    if (Years.count(Element))
        return "year";
    if (Element == "MM" || Element == "MON" || Element == "MONTH")
        return "month";
    if (Element == "D" || Element == "DY" || Element == "DAY")
        return "weekday";
    // HH12 arrives here already renamed HH by CompileNumericDateMask, so HH24 and HH12 in one mask
    // clash.
    if (Element == "HH" || Element == "HH24")
        return "hour";
    return {};
}

// Walks the mask once and builds Shape, the look of a matching value with 9 for each digit, noting
// where each field starts in it. YYYY-MM-DD HH24:MI gives 9999-99-99 99:99 with Year 0, Month 5,
// Day 8, Hour 11 and Minute 14. Gives nullopt for a mask with an element that is not one of its
// fixed-width numbers.
std::optional<NumericDateMask> CompileNumericDateMask(std::string_view Mask, bool Timestamp) {
    // The server folds the mask with its own letter rules; other letters are left to it.
    if (!IsAscii(Mask))
        return std::nullopt;
    const std::string Upper = UpperAscii(Mask);
    NumericDateMask Result;
    std::set<std::string> Seen;
    std::set<std::string_view> Classes;
    size_t Index = 0;
    while (Index < Upper.size()) {
        const char Ch = Upper[Index];
        if (Ch == '"') {
            const size_t Close = Upper.find('"', Index + 1);
            if (Close == std::string::npos)
                return std::nullopt;
            // Taken from Mask, not Upper, since the value must match the letter case of the
            // literal. A digit in it is refused: values are compared with their digits turned into
            // 9, so a literal 1 could never match and a literal 9 would match any digit.
            const std::string_view Literal = Mask.substr(Index + 1, Close - Index - 1);
            if (std::any_of(Literal.begin(), Literal.end(), IsDigit))
                return std::nullopt;
            Result.Shape += Literal;
            Index = Close + 1;
            continue;
        }
        if (!IsAsciiAlnum(Ch)) {
            size_t End = Index;
            while (End < Upper.size() && !IsAsciiAlnum(Upper[End]) && Upper[End] != '"')
                ++End;
            Result.Shape += Mask.substr(Index, End - Index);
            Index = End;
            continue;
        }
        std::string Element(MaskElementAt(std::string_view(Upper).substr(Index)));
        if (Element.empty())
            return std::nullopt;
        Index += Element.size();
        if (Element == "FM" || Element == "FX")
            continue;
        // After the renaming these fields have one spelling, so Seen catches HH beside HH12, and
        // FF beside FF9.
        if (Element == "FF")
            Element = "FF9";
        else if (Element == "HH12")
            Element = "HH";
        const bool IsFraction = Element.size() == 3 && Element[0] == 'F' && Element[1] == 'F';
        if (IsFraction && !Timestamp)
            return std::nullopt;
        if (!Seen.insert(Element).second)
            return std::nullopt;
        // Two spellings of one thing, such as YYYY with YY, are refused even though the texts
        // differ.
        if (std::string_view Class = ElementClass(Element); !Class.empty())
            if (!Classes.insert(Class).second)
                return std::nullopt;
        const int Position = static_cast<int>(Result.Shape.size());
        int Width = 2;
        if (Element == "YYYY") {
            Result.Year = Position;
            Width = 4;
        } else if (Element == "MM") {
            Result.Month = Position;
        } else if (Element == "DD") {
            Result.Day = Position;
        } else if (Element == "HH24" || Element == "HH") {
            Result.Hour = Position;
            Result.Hour12 = Element == "HH";
        } else if (Element == "MI") {
            Result.Minute = Position;
        } else if (Element == "SS") {
            Result.Second = Position;
        } else if (IsFraction) {
            Width = Element[2] - '0';
            Result.Fraction = Position;
            Result.FractionWidth = Width;
        } else {
            return std::nullopt;
        }
        Result.Shape.append(static_cast<size_t>(Width), '9');
    }
    // A date needs all three parts; a time part that is missing keeps its negative position and
    // counts as zero later.
    if (Result.Year < 0 || Result.Month < 0 || Result.Day < 0)
        return std::nullopt;
    return Result;
}

// Checks nothing: the caller must have matched the shape first, so that each byte is a digit
// within Text. In 2024-03-05, position 5 and width 2 give 3.
static int NumberAt(std::string_view Text, int Position, int Width) {
    int Value = 0;
    for (int Offset = 0; Offset < Width; ++Offset)
        Value = Value * 10 + (Text[static_cast<size_t>(Position + Offset)] - '0');
    return Value;
}

// Whether the shape differs from the mask's only by a shorter fraction that ends both.
static bool IsShortFraction(const std::string& Shape, const NumericDateMask& Mask) {
    if (Mask.Fraction < 0)
        return false;
    // With YYYY-MM-DD HH24:MI:SS.FF6 the fraction starts at 20 and the shape is 26 long, so a
    // value of 21 to 26 characters can pass; one ending at the point cannot.
    const size_t Start = static_cast<size_t>(Mask.Fraction);
    if (Start + static_cast<size_t>(Mask.FractionWidth) != Mask.Shape.size() ||
        Shape.size() <= Start || Shape.size() > Mask.Shape.size())
        return false;
    if (Shape.compare(0, Start, Mask.Shape, 0, Start) != 0)
        return false;
    return std::all_of(Shape.begin() + static_cast<std::ptrdiff_t>(Start), Shape.end(),
                       [](char Ch) { return Ch == '9'; });
}

// ValueToTimestampText of a value without a sign before its year.
static bool UnsignedValueToTimestampText(std::string_view Value, const NumericDateMask& Mask,
                                         std::string& Out) {
    // Bulk loads read every date: the shape is compared in place, and only a value of another
    // shape pays for a copy.
    bool SameShape = Value.size() == Mask.Shape.size();
    size_t Pos = 0;
    // Eight ASCII bytes at a time: each digit becomes '9' and the word must equal the shape's.
    constexpr uint64_t Ones = 0x0101010101010101ULL;
    constexpr uint64_t Highs = 0x8080808080808080ULL;
    // Equal lengths keep both reads inside their strings; memcpy reads the eight bytes whatever
    // their alignment.
    for (; SameShape && Pos + 8 <= Value.size(); Pos += 8) {
        uint64_t Word = 0;
        uint64_t Shape = 0;
        std::memcpy(&Word, Value.data() + Pos, sizeof Word);
        std::memcpy(&Shape, Mask.Shape.data() + Pos, sizeof Shape);
        // Below 0x80 each byte plus 0x50 reaches 0x80 from '0' on and plus 0x46 from ':' on.
        const uint64_t Digits = (Word + Ones * 0x50) & ~(Word + Ones * 0x46) & Highs;
        // The high bit of each digit byte becomes 1 and then 0xFF. For 5 (0x35) the sums are 0x85
        // and 0x7B, so it counts as a digit; for a colon (0x3A) the second reaches 0x80, so it
        // does not.
        const uint64_t Bytes = (Digits >> 7) * 0xFF;
        SameShape = ((Word & ~Bytes) | (Ones * '9' & Bytes)) == Shape;
    }
    for (; SameShape && Pos < Value.size(); ++Pos)
        SameShape = (IsDigit(Value[Pos]) ? '9' : Value[Pos]) == Mask.Shape[Pos];
    if (!SameShape) {
        std::string Shape(Value);
        for (char& Ch : Shape)
            if (IsDigit(Ch))
                Ch = '9';
        if (!IsShortFraction(Shape, Mask))
            return false;
    }
    // Each field read here lies wholly within the value: either the full shape matched, or only
    // the fraction at the very end is short.
    const int Year = NumberAt(Value, Mask.Year, 4);
    const int Month = NumberAt(Value, Mask.Month, 2);
    const int Day = NumberAt(Value, Mask.Day, 2);
    const int Hour = Mask.Hour >= 0 ? NumberAt(Value, Mask.Hour, 2) : 0;
    const int Minute = Mask.Minute >= 0 ? NumberAt(Value, Mask.Minute, 2) : 0;
    const int Second = Mask.Second >= 0 ? NumberAt(Value, Mask.Second, 2) : 0;
    static constexpr std::array<int, 12> DaysIn = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Year == 0 || Month < 1 || Month > 12 || Day < 1 || Minute > 59 || Second > 59)
        return false;
    const bool Leap = Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
    if (Day > DaysIn[static_cast<size_t>(Month - 1)] + (Month == 2 && Leap ? 1 : 0))
        return false;
    // A field read by HH or HH12 runs from 1 to 12, so 00 fails there but passes with HH24.
    if (Mask.Hour12 ? (Hour < 1 || Hour > 12) : Hour > 23)
        return false;
    char Text[40];
    size_t Length = 0;
    // "YYYY-MM-DD HH:MI:SS": every field is in range and written with its full width here, so
    // its digits are the value's own; a field the mask lacks is zero.
    auto Copy = [&](int Position, size_t Width, char After) {
        if (Position >= 0)
            std::memcpy(Text + Length, Value.data() + Position, Width);
        else
            std::memset(Text + Length, '0', Width);
        Length += Width;
        if (After)
            Text[Length++] = After;
    };
    Copy(Mask.Year, 4, '-');
    Copy(Mask.Month, 2, '-');
    Copy(Mask.Day, 2, ' ');
    Copy(Mask.Hour, 2, ':');
    Copy(Mask.Minute, 2, ':');
    Copy(Mask.Second, 2, '\0');
    // Fills the places from the right, so a small number keeps its leading zeros: 1234 in six
    // places gives 001234.
    auto Put = [&](int Number, size_t Width) {
        for (size_t Place = Width; Place-- > 0; Number /= 10)
            Text[Length + Place] = static_cast<char>('0' + Number % 10);
        Length += Width;
    };
    if (Mask.Fraction >= 0) {
        // The server pads the digits to nanoseconds and rounds half up to microseconds.
        const size_t Start = static_cast<size_t>(Mask.Fraction);
        const std::string_view Digits =
            Value.substr(Start, static_cast<size_t>(Mask.FractionWidth));
        int64_t Nanos = 0;
        for (size_t Place = 0; Place < 9; ++Place)
            Nanos = Nanos * 10 + (Place < Digits.size() ? Digits[Place] - '0' : 0);
        // The digits 1234567 become 123456700 nanoseconds and round to 123457 microseconds.
        // 9999995 rounds to 1000000, a whole second that would carry into the other fields, so
        // that value is refused.
        const int64_t Micros = (Nanos + 500) / 1000;
        if (Micros >= 1000000)
            return false;
        Text[Length++] = '.';
        Put(static_cast<int>(Micros), 6);
    }
    // Out is written only here, after the last check, so a refused value leaves the old text;
    // reusing its storage can spare an allocation per value.
    Out.clear();
    Out.append(Text, Length);
    return true;
}

// Splits off a leading sign and passes the rest to UnsignedValueToTimestampText. With the mask
// YYYY-MM-DD, -0044-03-15 gives 0044-03-15 00:00:00 BC. On false, Out may already hold text from a
// value refused afterwards, so callers must go by the result.
bool ValueToTimestampText(std::string_view Value, const NumericDateMask& Mask, std::string& Out) {
    if (!IsAscii(Value))
        return false;
    // A sign before a year that opens the mask, as the server's function reads it: minus for a
    // year before Christ. After punctuation the server takes the sign as part of that; such values
    // are left to it.
    if (Mask.Year != 0 || Value.empty() || (Value[0] != '-' && Value[0] != '+'))
        return UnsignedValueToTimestampText(Value, Mask, Out);
    std::string Unsigned(Value.substr(1));
    if (!UnsignedValueToTimestampText(Unsigned, Mask, Out))
        return false;
    if (Value[0] == '+')
        return true;
    // The leap years before Christ are 1 BC, 5 BC, ...: a 29 February is left to the server, as
    // are the years before 4712 BC, where its range ends.
    if (Out.compare(4, 6, "-02-29") == 0 || Out.compare(0, 4, "4712") > 0)
        return false;
    // Four-digit years compare as text in number order: 4712 passes and 4713 has been refused
    // above.
    Out += " BC";
    return true;
}

// --- The INSERT's plan
// --------------------------------------------------------------------------------

namespace {

// The few tokens of a plain INSERT.
struct SqlToken {
    // End marks the end of the text and Bad anything outside this small grammar, including numbers
    // and operators.
    enum class Kind { End, Word, QuotedName, Literal, Param, Punct, Bad };
    Kind TokenKind = Kind::End;
    // The token as written, a view into the statement; the planners subtract the statement's start
    // from it to get offsets. The statement must outlive the token.
    std::string_view Text;
    /// The name as stored (words in lower case, quoted names unquoted), the literal's value, the
    /// parameter's number.
    std::string Value;
};

// Reads a statement one token at a time from left to right. It holds just a view and a position,
// so a copy is a cheap way to look ahead, as PlanDateParams does.
class SqlTokens {
public:
    explicit SqlTokens(std::string_view Sql) : Sql_(Sql) {}

    SqlToken Next() {
        while (Pos_ < Sql_.size() &&
               std::string_view(" \t\r\n\f").find(Sql_[Pos_]) != std::string_view::npos)
            ++Pos_;
        SqlToken Token;
        const size_t Start = Pos_;
        if (Pos_ >= Sql_.size())
            return Token;
        const char Ch = Sql_[Pos_];
        if (Ch == '"' || Ch == '\'') {
            Token.TokenKind = Ch == '"' ? SqlToken::Kind::QuotedName : SqlToken::Kind::Literal;
            ++Pos_;
            for (;;) {
                if (Pos_ >= Sql_.size()) {
                    Token.TokenKind = SqlToken::Kind::Bad;
                    return Token;
                }
                if (Sql_[Pos_] == Ch) {
                    // A doubled quote stands for one and does not close: 'it''s' gives it's.
                    if (Pos_ + 1 < Sql_.size() && Sql_[Pos_ + 1] == Ch) {
                        Token.Value += Ch;
                        Pos_ += 2;
                        continue;
                    }
                    ++Pos_;
                    break;
                }
                Token.Value += Sql_[Pos_++];
            }
        } else if (Ch == '$') {
            ++Pos_;
            while (Pos_ < Sql_.size() && IsDigit(Sql_[Pos_]))
                Token.Value += Sql_[Pos_++];
            Token.TokenKind = Token.Value.empty() ? SqlToken::Kind::Bad : SqlToken::Kind::Param;
        } else if (IsAsciiAlnum(Ch) || Ch == '_') {
            while (Pos_ < Sql_.size() &&
                   (IsAsciiAlnum(Sql_[Pos_]) || Sql_[Pos_] == '_' || Sql_[Pos_] == '$')) {
                const char Letter = Sql_[Pos_++];
                Token.Value +=
                    Letter >= 'A' && Letter <= 'Z' ? static_cast<char>(Letter + 32) : Letter;
            }
            // A number is read whole but marked Bad, so a numeric constant among the values makes
            // PlanCopyInsert give up.
            Token.TokenKind = IsDigit(Ch) ? SqlToken::Kind::Bad : SqlToken::Kind::Word;
        } else if (std::string_view("(),.;").find(Ch) != std::string_view::npos) {
            Token.TokenKind = SqlToken::Kind::Punct;
            Token.Value = std::string(1, Ch);
            ++Pos_;
        } else {
            // One byte at a time: an operator such as = comes out as Bad, and PlanDmlParamColumns
            // knows it by its Text.
            Token.TokenKind = SqlToken::Kind::Bad;
            ++Pos_;
        }
        Token.Text = Sql_.substr(Start, Pos_ - Start);
        return Token;
    }
    size_t Position() const { return Pos_; }

private:
    std::string_view Sql_;
    size_t Pos_ = 0;
};

bool IsPunct(const SqlToken& Token, char Ch) {
    return Token.TokenKind == SqlToken::Kind::Punct && Token.Value[0] == Ch;
}

bool IsName(const SqlToken& Token) {
    return Token.TokenKind == SqlToken::Kind::Word || Token.TokenKind == SqlToken::Kind::QuotedName;
}

// Word must be in lower case, as the tokens are. A quoted "insert" is a name and never a keyword.
bool IsWord(const SqlToken& Token, std::string_view Word) {
    return Token.TokenKind == SqlToken::Kind::Word && Token.Value == Word;
}

} // namespace

// Accepts just one form, INSERT INTO table (columns) VALUES (sources), and gives nullopt at the
// first token that differs. Each source is $n, or to_date or to_timestamp of $n with a literal
// mask. From (a, b) VALUES ($2, to_date($1, 'YYYY-MM-DD')) come the columns a and b, with
// parameter 1 for a and parameter 0 with the mask for b.
std::optional<CopyInsertPlan> PlanCopyInsert(std::string_view ServerSql, size_t ParamCount) {
    SqlTokens Tokens(ServerSql);
    if (!IsWord(Tokens.Next(), "insert") || !IsWord(Tokens.Next(), "into"))
        return std::nullopt;
    CopyInsertPlan Plan;
    // The target: name[.name]
    SqlToken Token = Tokens.Next();
    const size_t TableStart = static_cast<size_t>(Token.Text.data() - ServerSql.data());
    if (!IsName(Token))
        return std::nullopt;
    Token = Tokens.Next();
    if (IsPunct(Token, '.')) {
        if (!IsName(Tokens.Next()))
            return std::nullopt;
        Token = Tokens.Next();
    }
    if (!IsPunct(Token, '('))
        return std::nullopt;
    // Cut from the statement as written, so that quotes and the schema stay; Columns below holds
    // the bare names instead.
    Plan.Table = std::string(ServerSql.substr(
        TableStart, static_cast<size_t>(Token.Text.data() - ServerSql.data()) - TableStart));
    const size_t ColumnsStart = Tokens.Position();
    for (;;) {
        Token = Tokens.Next();
        if (!IsName(Token))
            return std::nullopt;
        Plan.Columns.push_back(Token.Value);
        Token = Tokens.Next();
        if (IsPunct(Token, ')'))
            break;
        if (!IsPunct(Token, ','))
            return std::nullopt;
    }
    Plan.ColumnList = std::string(ServerSql.substr(
        ColumnsStart, static_cast<size_t>(Token.Text.data() - ServerSql.data()) - ColumnsStart));
    if (!IsWord(Tokens.Next(), "values") || !IsPunct(Tokens.Next(), '('))
        return std::nullopt;
    // Each parameter must be used exactly once: TakeParam refuses a second use, and the check at
    // the end finds one never used.
    std::vector<bool> Used(ParamCount, false);
    auto TakeParam = [&](const SqlToken& Param, CopyInsertPlan::Source& Source) {
        // Six digits at most keep std::stoul within range. The numbers count from 1 and the index
        // from 0, so $0 is refused before the subtraction.
        if (Param.TokenKind != SqlToken::Kind::Param || Param.Value.size() > 6)
            return false;
        const size_t Number = std::stoul(Param.Value);
        if (Number == 0 || Number > ParamCount || Used[Number - 1])
            return false;
        Used[Number - 1] = true;
        Source.Param = Number - 1;
        return true;
    };
    for (;;) {
        CopyInsertPlan::Source Source;
        Token = Tokens.Next();
        if (IsWord(Token, "to_date") || IsWord(Token, "to_timestamp")) {
            Source.Converted = true;
            Source.Timestamp = Token.Value == "to_timestamp";
            if (!IsPunct(Tokens.Next(), '(') || !TakeParam(Tokens.Next(), Source) ||
                !IsPunct(Tokens.Next(), ','))
                return std::nullopt;
            Token = Tokens.Next();
            if (Token.TokenKind != SqlToken::Kind::Literal || !IsPunct(Tokens.Next(), ')'))
                return std::nullopt;
            Source.Mask = Token.Value;
        } else if (!TakeParam(Token, Source)) {
            return std::nullopt;
        }
        Plan.Sources.push_back(std::move(Source));
        Token = Tokens.Next();
        if (IsPunct(Token, ')'))
            break;
        if (!IsPunct(Token, ','))
            return std::nullopt;
    }
    Token = Tokens.Next();
    if (IsPunct(Token, ';'))
        Token = Tokens.Next();
    // Nothing may follow the one row but a semicolon: a second row, RETURNING or ON CONFLICT ends
    // the plan. Columns and sources must also pair up one to one.
    if (Token.TokenKind != SqlToken::Kind::End || Plan.Sources.size() != Plan.Columns.size() ||
        std::find(Used.begin(), Used.end(), false) != Used.end())
        return std::nullopt;
    return Plan;
}

// Pairs column names with the parameter or literal written to them in an INSERT, UPDATE or MERGE.
// Unlike PlanCopyInsert it is lenient: after the table name, a part it cannot read ends that list
// only, and the pairs found so far are returned.
std::optional<DmlParamColumns> PlanDmlParamColumns(std::string_view ServerSql) {
    SqlTokens Tokens(ServerSql);
    SqlToken Token = Tokens.Next();
    const bool Insert = IsWord(Token, "insert");
    const bool Update = IsWord(Token, "update");
    if (!Insert && !Update && !IsWord(Token, "merge"))
        return std::nullopt;
    if (!Update && !IsWord(Tokens.Next(), "into"))
        return std::nullopt;
    DmlParamColumns Plan;
    Token = Tokens.Next();
    if (!IsName(Token))
        return std::nullopt;
    const size_t TableStart = static_cast<size_t>(Token.Text.data() - ServerSql.data());
    size_t TableEnd = TableStart + Token.Text.size();
    Token = Tokens.Next();
    if (IsPunct(Token, '.')) {
        Token = Tokens.Next();
        if (!IsName(Token))
            return std::nullopt;
        TableEnd = static_cast<size_t>(Token.Text.data() - ServerSql.data()) + Token.Text.size();
        Token = Tokens.Next();
    }
    Plan.Table = std::string(ServerSql.substr(TableStart, TableEnd - TableStart));
    // One value up to the "," or ")" (or, in a SET list, the word) that ends it at its own depth:
    // the parameter's index when the value is that parameter alone.
    auto ReadValue = [&Tokens, &Token](bool InSet, std::optional<std::string>& Literal) {
        std::optional<size_t> Param;
        Literal.reset();
        int Count = 0;
        int Depth = 0;
        for (Token = Tokens.Next(); Token.TokenKind != SqlToken::Kind::End; Token = Tokens.Next()) {
            if (Depth == 0 && (IsPunct(Token, ',') || IsPunct(Token, ')') || IsPunct(Token, ';') ||
                               (InSet && (IsWord(Token, "where") || IsWord(Token, "returning") ||
                                          IsWord(Token, "when") || IsWord(Token, "delete")))))
                break;
            Depth += IsPunct(Token, '(') ? 1 : IsPunct(Token, ')') ? -1 : 0;
            // Only a first token can count, and any second one cancels it at the end. The function
            // is not told how many parameters there are, so the index is not checked against a
            // count.
            if (++Count == 1 && Token.TokenKind == SqlToken::Kind::Param &&
                Token.Value.size() <= 6 && std::stoul(Token.Value) >= 1)
                Param = std::stoul(Token.Value) - 1;
            if (Count == 1 && Token.TokenKind == SqlToken::Kind::Literal)
                Literal = Token.Value;
        }
        if (Count != 1)
            Literal.reset();
        return Count == 1 ? Param : std::nullopt;
    };
    std::optional<std::string> Literal;
    auto Take = [&Plan, &Literal](const std::string& Name, const std::optional<size_t>& Param) {
        if (Param)
            Plan.Columns.emplace_back(Name, *Param);
        if (Literal)
            Plan.Literals.emplace_back(Name, *Literal);
    };
    // "(columns) VALUES (values)", Token on its "(".
    auto ReadInsertList = [&] {
        // A column list that breaks off gives no pairs at all, as values are matched to names by
        // position.
        std::vector<std::string> Names;
        for (;;) {
            Token = Tokens.Next();
            if (!IsName(Token))
                return;
            Names.push_back(Token.Value);
            Token = Tokens.Next();
            if (IsPunct(Token, ')'))
                break;
            if (!IsPunct(Token, ','))
                return;
        }
        if (!IsWord(Tokens.Next(), "values") || !IsPunct(Tokens.Next(), '('))
            return;
        for (const std::string& Name : Names) {
            // ReadValue runs before the body of Take and so fills Literal in time.
            Take(Name, ReadValue(false, Literal));
            if (!IsPunct(Token, ','))
                break;
        }
    };
    // "column = value, ..." after SET.
    auto ReadSetList = [&] {
        for (;;) {
            Token = Tokens.Next();
            if (!IsName(Token))
                return;
            std::string Name = Token.Value;
            Token = Tokens.Next();
            if (IsPunct(Token, '.')) {
                Token = Tokens.Next();
                if (!IsName(Token))
                    return;
                Name = Token.Value;
                Token = Tokens.Next();
            }
            // The reader has no kind for =, so its text is compared.
            if (Token.Text != "=")
                return;
            Take(Name, ReadValue(true, Literal));
            if (!IsPunct(Token, ','))
                return;
        }
    };
    if (Insert) {
        if (IsPunct(Token, '('))
            ReadInsertList();
        return Plan;
    }
    // An UPDATE's alias stands before SET; a MERGE has a SET and an INSERT among its clauses.
    for (; Token.TokenKind != SqlToken::Kind::End; Token = Tokens.Next()) {
        if (IsWord(Token, "set")) {
            ReadSetList();
            if (Update)
                break;
        }
        if (!Update && IsWord(Token, "insert") && IsPunct(Tokens.Next(), '('))
            ReadInsertList();
        if (Token.TokenKind == SqlToken::Kind::End)
            break;
    }
    return Plan;
}

// Finds parameters whose every use is a to_date or to_timestamp call with one same mask that the
// client can read, and writes TwinSql with those calls replaced. select to_date($1, 'YYYY-MM-DD')
// becomes select $1::timestamp. Gives nullopt when no parameter qualifies.
std::optional<DateParamPlan> PlanDateParams(std::string_view ServerSql, size_t ParamCount) {
    struct Call {
        size_t Start = 0;
        size_t End = 0;
        size_t Param = 0;
    };
    // Per parameter: uses in a call (with its function and mask) and uses anywhere else.
    std::vector<int> Calls(ParamCount, 0);
    // One use outside such a call rules the parameter out, since its value can be sent in only one
    // form.
    std::vector<bool> Other(ParamCount, false);
    std::vector<std::string> Masks(ParamCount);
    std::vector<int> Kinds(ParamCount, -1);
    std::vector<Call> Found;
    SqlTokens Tokens(ServerSql);
    auto ParamNumber = [&](const SqlToken& Token) -> size_t {
        // 0 means no usable parameter: another kind of token, $0, or a number above ParamCount.
        if (Token.TokenKind != SqlToken::Kind::Param || Token.Value.size() > 6)
            return 0;
        const size_t Number = std::stoul(Token.Value);
        return Number <= ParamCount ? Number : 0;
    };
    SqlToken Previous;
    for (SqlToken Token = Tokens.Next(); Token.TokenKind != SqlToken::Kind::End;
         Token = Tokens.Next()) {
        // A name after a point belongs to a schema and may be another function, so it is not
        // treated as the call looked for.
        const bool Qualified = IsPunct(Previous, '.');
        Previous = Token;
        if (const size_t Number = ParamNumber(Token)) {
            Other[Number - 1] = true;
            continue;
        }
        if (Qualified || !(IsWord(Token, "to_date") || IsWord(Token, "to_timestamp")))
            continue;
        // to_date ( $n , 'mask' ): anything else leaves its parameters as they are.
        const size_t Start = static_cast<size_t>(Token.Text.data() - ServerSql.data());
        const int Kind = Token.Value == "to_timestamp" ? 1 : 0;
        // Looks ahead on a copy. If the call has another form, Tokens stays just after the name
        // and the loop then meets its parameters as ordinary uses.
        SqlTokens Ahead = Tokens;
        const SqlToken Open = Ahead.Next();
        const SqlToken Param = Ahead.Next();
        const SqlToken Comma = Ahead.Next();
        const SqlToken Mask = Ahead.Next();
        const SqlToken Close = Ahead.Next();
        const size_t Number = ParamNumber(Param);
        if (!IsPunct(Open, '(') || Number == 0 || !IsPunct(Comma, ',') ||
            Mask.TokenKind != SqlToken::Kind::Literal || !IsPunct(Close, ')'))
            continue;
        const size_t Index = Number - 1;
        // The same parameter under two masks or both functions would need two readings of one
        // value.
        if (Calls[Index] > 0 && (Kinds[Index] != Kind || Masks[Index] != Mask.Value))
            Other[Index] = true;
        ++Calls[Index];
        Kinds[Index] = Kind;
        Masks[Index] = Mask.Value;
        Found.push_back(
            {Start, static_cast<size_t>(Close.Text.data() - ServerSql.data()) + 1, Index});
        // Moves past the closing bracket, so that the call's own parameter is not counted in
        // Other.
        Tokens = Ahead;
        Previous = Close;
    }
    DateParamPlan Plan;
    Plan.Masks.assign(ParamCount, std::string());
    Plan.Timestamp.assign(ParamCount, false);
    bool Any = false;
    for (size_t Index = 0; Index < ParamCount; ++Index) {
        if (Calls[Index] == 0 || Other[Index] ||
            !CompileNumericDateMask(Masks[Index], Kinds[Index] == 1))
            continue;
        Plan.Masks[Index] = Masks[Index];
        Plan.Timestamp[Index] = Kinds[Index] == 1;
        Any = true;
    }
    if (!Any)
        return std::nullopt;
    size_t Done = 0;
    // Found is in statement order and its calls do not overlap, so the text between them can be
    // copied gap by gap.
    for (const Call& Item : Found) {
        // An empty mask marks a parameter that did not qualify, as no empty mask compiles. Done
        // stays, so the call's text goes out with the next piece.
        if (Plan.Masks[Item.Param].empty())
            continue;
        Plan.TwinSql.append(ServerSql.substr(Done, Item.Start - Done));
        Plan.TwinSql += "$" + std::to_string(Item.Param + 1) + "::timestamp";
        Done = Item.End;
    }
    Plan.TwinSql.append(ServerSql.substr(Done));
    return Plan;
}

// Adds the value to Line with backslash, tab, line feed and carriage return escaped as COPY's text
// format needs. It writes no separator and no null marker.
void AppendCopyText(std::string& Line, std::string_view Value) {
    // One pass over the bytes: this runs for every value of a bulk load.
    const char* Run = Value.data();
    const char* const End = Run + Value.size();
    // Run marks the first byte not yet copied. At a special byte the stretch before it goes out in
    // one append, then the two-character escape, and Run moves past it.
    const auto Escape = [&](const char* At) {
        const char Ch = *At;
        if (Ch != '\\' && Ch != '\t' && Ch != '\n' && Ch != '\r') [[likely]]
            return;
        Line.append(Run, static_cast<size_t>(At - Run));
        Line += '\\';
        Line += Ch == '\t' ? 't' : Ch == '\n' ? 'n' : Ch == '\r' ? 'r' : '\\';
        Run = At + 1;
    };
    // Eight bytes at a time: a word without a byte below 0x20 and without a backslash holds
    // nothing to escape (tab, line feed and carriage return are below 0x20).
    constexpr uint64_t Ones = 0x0101010101010101ULL;
    constexpr uint64_t Highs = 0x8080808080808080ULL;
    const char* At = Run;
    for (; End - At >= 8; At += 8) {
        uint64_t Word = 0;
        std::memcpy(&Word, At, sizeof Word);
        // Taking 0x20 from a smaller byte sets its high bit; ~Word keeps bytes from 0x80 up, such
        // as those of UTF-8, from counting. A borrow can mark a neighbour as well, but only beside
        // a true hit, and the byte-by-byte pass then decides.
        const uint64_t Control = (Word - Ones * 0x20) & ~Word & Highs;
        const uint64_t Slashes = Word ^ (Ones * static_cast<unsigned char>('\\'));
        const uint64_t Backslash = (Slashes - Ones) & ~Slashes & Highs;
        if ((Control | Backslash) == 0) [[likely]]
            continue;
        for (int Byte = 0; Byte < 8; ++Byte)
            Escape(At + Byte);
    }
    for (; At != End; ++At)
        Escape(At);
    // What follows the last escape, or the whole value when there was none.
    Line.append(Run, static_cast<size_t>(End - Run));
}

} // namespace db
