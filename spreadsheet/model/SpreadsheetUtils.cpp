/*
 * Converts between a spreadsheet's in-memory values and their text forms, such as cell addresses,
 * error codes, lengths, colours, rich text, hyperlinks and quoted formula strings, and also resets
 * or compares cell, format and font records. The functions keep no state between calls and hand
 * results back as return values or through reference parameters. Row and column indexes are
 * 0-based in memory and 1-based in text, so the address code adds or subtracts one at that border.
 * Address parsers answer bad text with false, while length, rich-text and out-of-range rounding
 * failures throw ESpreadsheetError. Writers and readers of one format come in pairs, so a change
 * to one side must be made to the other.
 */
#include "spreadsheet/model/SpreadsheetUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// From this magnitude on a double has no fractional bits left, so rounding it would change
// nothing.
constexpr double TwoPow53 = 9007199254740992.0;
// The first value above the int64_t range. It is exact as a double while INT64_MAX is not, which
// is why the range checks refuse X >= TwoPow63 but accept -TwoPow63 itself.
constexpr double TwoPow63 = 9223372036854775808.0;

char UpperAscii(char C) {
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C;
}
// Works on ASCII letters alone and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
char LowerAscii(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C;
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

std::string LowerAsciiText(std::string Text) {
    for (char& C : Text)
        C = LowerAscii(C);
    return Text;
}

// A whole decimal number with an optional sign, nothing else.
bool StrictToInt64(const std::string& Text, int64_t& Value) {
    if (Text.empty())
        return false;
    const char* First = Text.data();
    const char* Last = First + Text.size();
    // std::from_chars accepts a minus but not a plus, so the plus has to be skipped by hand.
    if (*First == '+')
        ++First;
    auto [Ptr, Ec] = std::from_chars(First, Last, Value);
    // Ptr must reach the end, so "12x" fails. A number too large for 64 bits fails through Ec.
    return Ec == std::errc() && Ptr == Last && First != Last;
}

[[noreturn]] void RangeError() {
    throw ESpreadsheetError("Range error");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A1 addresses
// ---------------------------------------------------------------------------------------------

bool ParseCellString(const std::string& Str, uint32_t& ARow, uint32_t& ACol,
                     TsCellRefFlags& AFlags) {
    // Walks the text once: optional '$', letters, optional '$', digits. "$AB12" gives column 1 *
    // 26 + 2 = 28, so ACol is 27, ARow is 11, and only crfRowRelative is set because the column
    // carries the '$'. The outputs count only when the result is true: letters without a row, for
    // example, leave the 1-based column number in ACol.
    ARow = 0;
    ACol = 0;
    AFlags = {};
    if (Str.empty())
        return false;
    const size_t Len = Str.size();
    size_t Pos = 0;
    const bool ColAbsolute = Str[0] == '$';
    if (ColAbsolute)
        Pos = 1;
    uint32_t ColValue = 0;
    for (; Pos < Len; ++Pos) {
        const char C = UpperAscii(Str[Pos]);
        if (C >= 'A' && C <= 'Z') {
            // Letters are digits 1 to 26 rather than 0 to 25, so "Z" is 26 and "AA" is 27.
            ColValue = ColValue * 26 + static_cast<uint32_t>(C - 'A' + 1);
            ACol = ColValue;
            // Checked after each letter, which also keeps the multiplication above far from
            // overflowing on a long word.
            if (ColValue >= 65535)
                return false;
        } else if (IsDigit(C) || C == '$') {
            // A digit or '$' ends the column part and is left at Pos for the row part.
            break;
        } else {
            ACol = 0;
            return false;
        }
    }
    if (!ColAbsolute)
        AFlags.Include(crfColRelative);
    if (Pos >= Len)
        return false;
    bool RowAbsolute = false;
    if (Str[Pos] == '$') {
        RowAbsolute = true;
        if (++Pos >= Len)
            return false;
    }
    // Rows are read in 64 bits: a number beyond 32 bits is refused instead of wrapping onto
    // some other row.
    uint64_t RowValue = 0;
    for (; Pos < Len; ++Pos) {
        const char C = Str[Pos];
        // Testing RowValue before it is multiplied keeps it small enough that ten times it plus a
        // digit still fits 64 bits. The last digit gets its own check after the loop.
        if (!IsDigit(C) || RowValue > 0xFFFFFFFFull) {
            ARow = 0;
            ACol = 0;
            AFlags = {};
            return false;
        }
        RowValue = RowValue * 10 + static_cast<uint64_t>(C - '0');
    }
    if (RowValue > 0xFFFFFFFFull) {
        ARow = 0;
        ACol = 0;
        AFlags = {};
        return false;
    }
    ACol = ColValue - 1;
    ARow = static_cast<uint32_t>(RowValue) - 1;
    if (!RowAbsolute)
        AFlags.Include(crfRowRelative);
    return true;
}

bool ParseCellString(const std::string& Str, uint32_t& ARow, uint32_t& ACol) {
    TsCellRefFlags Flags;
    return ParseCellString(Str, ARow, ACol, Flags);
}

// The first corner's flags go to crfRowRelative and crfColRelative, the second corner's to
// crfRow2Relative and crfCol2Relative. "A1:$B2" therefore sets the first two and crfRow2Relative.
bool ParseCellRangeString(const std::string& Str, uint32_t& ARow1, uint32_t& ACol1, uint32_t& ARow2,
                          uint32_t& ACol2, TsCellRefFlags& AFlags) {
    AFlags = {};
    const size_t Colon = Str.find(':');
    if (Colon == std::string::npos)
        return false;
    TsCellRefFlags Flags2;
    if (!ParseCellString(Str.substr(Colon + 1), ARow2, ACol2, Flags2))
        return false;
    // ParseCellString clears the flags it is given, so this call must come before the second
    // corner's flags are merged into AFlags.
    const bool Ok = ParseCellString(Str.substr(0, Colon), ARow1, ACol1, AFlags);
    if (Flags2.Contains(crfRowRelative))
        AFlags.Include(crfRow2Relative);
    if (Flags2.Contains(crfColRelative))
        AFlags.Include(crfCol2Relative);
    return Ok;
}

bool ParseCellRangeString(const std::string& Str, uint32_t& ARow1, uint32_t& ACol1, uint32_t& ARow2,
                          uint32_t& ACol2) {
    TsCellRefFlags Flags;
    return ParseCellRangeString(Str, ARow1, ACol1, ARow2, ACol2, Flags);
}

// Splits at the first separator. With '!' as separator, "Data!B3" gives the name "Data", row 2 and
// column 1. The name is taken over as written, and it is set even when the cell part then fails to
// parse.
bool ParseSheetCellString(const std::string& Str, std::string& ASheetName, uint32_t& ARow,
                          uint32_t& ACol, char ASheetSeparator) {
    const size_t Sep = Str.find(ASheetSeparator);
    if (Sep == std::string::npos) {
        ASheetName.clear();
        return ParseCellString(Str, ARow, ACol);
    }
    ASheetName = Str.substr(0, Sep);
    return ParseCellString(Str.substr(Sep + 1), ARow, ACol);
}

// Reads a row on its own, such as "12" or "$12", both giving 11. ARow stays untouched when the
// text is refused.
bool ParseCellRowString(const std::string& Str, uint32_t& ARow) {
    if (Str.empty())
        return false;
    const std::string Digits = Str[0] == '$' ? Str.substr(1) : Str;
    int64_t Value = 0;
    if (!StrictToInt64(Digits, Value) || Value < std::numeric_limits<int32_t>::min() ||
        Value > std::numeric_limits<int32_t>::max())
        return false;
    ARow = static_cast<uint32_t>(Value - 1);
    return true;
}

// Reads a column on its own, with an optional leading '$'. Unlike ParseCellString it allows the
// full 32-bit index range, and it leaves 0 in ACol on failure.
bool ParseCellColString(const std::string& Str, uint32_t& ACol) {
    ACol = 0;
    if (Str.empty())
        return false;
    size_t Pos = Str[0] == '$' ? 1 : 0;
    uint64_t Value = 0;
    for (; Pos < Str.size(); ++Pos) {
        const char C = UpperAscii(Str[Pos]);
        if (C < 'A' || C > 'Z')
            return false;
        Value = Value * 26 + static_cast<uint64_t>(C - 'A' + 1);
        if (Value > 0x100000000ull) // refused rather than wrapped onto another column
            return false;
    }
    // The largest accepted Value, 2^32, casts to 0, and subtracting one then gives 0xFFFFFFFF,
    // which is the right index for that column.
    ACol = static_cast<uint32_t>(Value) - 1;
    return true;
}

// Builds the letters from the last to the first in base 26 with digits 1 to 26. Index 27 gives N =
// 28: (28 - 1) % 26 = 1 is 'B', N becomes (28 - 1) / 26 = 1, which gives 'A', so the result is
// "AB".
std::string GetColString(uint32_t AColIndex) {
    // Widened before adding one, as index 0xFFFFFFFF would otherwise wrap to 0 and give an empty
    // text.
    uint64_t N = static_cast<uint64_t>(AColIndex) + 1;
    std::string Result;
    while (N > 0) {
        const uint64_t C = (N - 1) % 26;
        Result.insert(Result.begin(), static_cast<char>('A' + C));
        N = (N - C) / 26;
    }
    return Result;
}

// A missing relative flag means absolute, so empty flags give "$A$1" for row 0 and column 0, and
// both flags give "A1".
std::string GetCellString(uint32_t ARow, uint32_t ACol, TsCellRefFlags AFlags) {
    std::string Result;
    if (!AFlags.Contains(crfColRelative))
        Result += '$';
    Result += GetColString(ACol);
    if (!AFlags.Contains(crfRowRelative))
        Result += '$';
    Result += std::to_string(static_cast<int64_t>(ARow) + 1);
    return Result;
}

std::string GetCellRangeString(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2,
                               TsCellRefFlags AFlags, bool ACompact) {
    // A single-cell range in compact form keeps the first corner's flags; those of the second
    // corner are not looked at.
    if (ACompact && ARow1 == ARow2 && ACol1 == ACol2)
        return GetCellString(ARow1, ACol1, AFlags);
    // GetCellString knows only the first-corner flags, so the second corner's flags are translated
    // to them.
    TsCellRefFlags Flags2;
    if (AFlags.Contains(crfRow2Relative))
        Flags2.Include(crfRowRelative);
    if (AFlags.Contains(crfCol2Relative))
        Flags2.Include(crfColRelative);
    return GetCellString(ARow1, ACol1, AFlags) + ":" + GetCellString(ARow2, ACol2, Flags2);
}

// ---------------------------------------------------------------------------------------------
// R1C1 addresses
// ---------------------------------------------------------------------------------------------

namespace {

// Writes one half of an R1C1 address. Index 4 is "R5" when absolute; when relative it is "R[-2]"
// from base 6 and plain "R" from base 4, since a zero offset is left out.
std::string R1C1Part(char Letter, uint32_t Index, bool Relative, uint32_t Base) {
    std::string Result(1, Letter);
    if (!Relative)
        return Result + std::to_string(static_cast<uint64_t>(Index) + 1);
    // The difference is taken in signed 64 bits because it may be negative or exceed 32 bits.
    const int64_t Offset = static_cast<int64_t>(Index) - static_cast<int64_t>(Base);
    if (Offset != 0)
        Result += "[" + std::to_string(Offset) + "]";
    return Result;
}

// Reads one part ("R5", "R[-2]", "R") at Pos; Index is the resulting 0-based index.
bool ParseR1C1Part(const std::string& Str, size_t& Pos, char Letter, uint32_t Base, uint32_t& Index,
                   bool& Relative) {
    // On success Pos stands just behind the part, so the caller can go straight on to the next
    // one. After a failure Pos may already have moved.
    if (Pos >= Str.size() || UpperAscii(Str[Pos]) != Letter)
        return false;
    ++Pos;
    if (Pos < Str.size() && Str[Pos] == '[') {
        const size_t Close = Str.find(']', Pos);
        if (Close == std::string::npos)
            return false;
        int64_t Offset = 0;
        // Limiting the offset first keeps the sum with Base within int64_t; the sum is then
        // checked against the 32-bit index range.
        if (!StrictToInt64(Str.substr(Pos + 1, Close - Pos - 1), Offset) ||
            Offset < -static_cast<int64_t>(0xFFFFFFFFll) || Offset > 0xFFFFFFFFll)
            return false;
        const int64_t Value = static_cast<int64_t>(Base) + Offset;
        if (Value < 0 || Value > 0xFFFFFFFFll)
            return false;
        Index = static_cast<uint32_t>(Value);
        Relative = true;
        Pos = Close + 1;
        return true;
    }
    // Without a bracket the part is an absolute 1-based number, or the bare letter.
    const size_t Start = Pos;
    uint64_t Value = 0;
    while (Pos < Str.size() && IsDigit(Str[Pos])) {
        Value = Value * 10 + static_cast<uint64_t>(Str[Pos] - '0');
        if (Value > 0xFFFFFFFFull)
            return false;
        ++Pos;
    }
    // No digits after the letter means offset 0, the counterpart of the short form that R1C1Part
    // writes.
    if (Pos == Start) {
        Index = Base;
        Relative = true;
        return true;
    }
    // Numbers in the text start at 1, so "R0" names no row, and subtracting one from it would
    // wrap.
    if (Value == 0)
        return false;
    Index = static_cast<uint32_t>(Value - 1);
    Relative = false;
    return true;
}

} // namespace

std::string GetCellString_R1C1(uint32_t ARow, uint32_t ACol, TsCellRefFlags AFlags,
                               uint32_t ABaseRow, uint32_t ABaseCol) {
    return R1C1Part('R', ARow, AFlags.Contains(crfRowRelative), ABaseRow) +
           R1C1Part('C', ACol, AFlags.Contains(crfColRelative), ABaseCol);
}

// Relative parts are resolved against the base cell: "R[-2]C3" from base row 6 gives row 4,
// relative, and column 2, absolute. AFlags is cleared at once, but ARow and ACol change only on
// success.
bool ParseCellString_R1C1(const std::string& Str, uint32_t ABaseRow, uint32_t ABaseCol,
                          uint32_t& ARow, uint32_t& ACol, TsCellRefFlags& AFlags) {
    AFlags = {};
    size_t Pos = 0;
    bool RowRel = false;
    bool ColRel = false;
    uint32_t Row = 0;
    uint32_t Col = 0;
    // The row must come first, and the Pos check refuses text left over behind the column.
    if (!ParseR1C1Part(Str, Pos, 'R', ABaseRow, Row, RowRel) ||
        !ParseR1C1Part(Str, Pos, 'C', ABaseCol, Col, ColRel) || Pos != Str.size())
        return false;
    ARow = Row;
    ACol = Col;
    if (RowRel)
        AFlags.Include(crfRowRelative);
    if (ColRel)
        AFlags.Include(crfColRelative);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------

namespace {
// Indexed by the numeric value of TsErrorValue, so the order here must follow the enum.
const char* const ErrorTexts[] = {"",       "#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                  "#NAME?", "#NUM!",  "#N/A",    "<FMLA?>"};
}

std::string GetErrorValueStr(TsErrorValue AErrorValue) {
    const auto Index = static_cast<int64_t>(AErrorValue);
    // Guards the array access below against values outside the enum's range.
    if (Index < 0 || Index > static_cast<int64_t>(errFormulaNotSupported))
        return "#UNKNWON!";
    return ErrorTexts[Index];
}

// Looks the text up in ErrorTexts by exact, case-sensitive comparison, and returns no value when
// nothing matches.
std::optional<TsErrorValue> TryStrToErrorValue(const std::string& AErrorStr) {
    for (int I = errEmptyIntersection; I <= errArgError; ++I)
        if (AErrorStr == ErrorTexts[I])
            return static_cast<TsErrorValue>(I);
    return std::nullopt;
}

// Rounds 2.5 to 3 and -2.5 to -3. NaN, infinities and values outside int64_t give false and leave
// AResult untouched.
bool TryRoundHalfAway(double X, int64_t& AResult) {
    if (std::isnan(X) || X >= TwoPow63 || X < -TwoPow63)
        return false;
    // std::round rounds half away from zero without the x + 0.5 error of 0.49999999999999994.
    AResult = static_cast<int64_t>(std::fabs(X) >= TwoPow53 ? X : std::round(X));
    return true;
}

// The throwing form of TryRoundHalfAway, for callers with no use for a value that does not fit.
int64_t RoundHalfAway(double X) {
    int64_t Result = 0;
    if (!TryRoundHalfAway(X, Result))
        RangeError();
    return Result;
}

// Expands X as a continued fraction and returns the last convergent that still fits. For X =
// 3.14159 and AMaxDenom = 100 the pairs are 3/1, 22/7 and 333/106; the denominator 106 is too
// large, so 22/7 is returned. A negative X puts its sign on the numerator.
void ApproximateFraction(double X, int64_t AMaxDenom, int64_t& ANumerator, int64_t& ADenominator) {
    if (std::isnan(X) || X >= TwoPow63 || X < -TwoPow63)
        RangeError();
    // X is nearer to zero than to 1/AMaxDenom, so the answer is zero, written over the full
    // denominator. With AMaxDenom = 100 this covers magnitudes below 0.005.
    if (0.5f / static_cast<float>(AMaxDenom) > std::fabs(X)) {
        ANumerator = 0;
        ADenominator = AMaxDenom;
        return;
    }
    if (std::fabs(X) >= TwoPow53) { // whole already: no fraction left to approximate
        ANumerator = static_cast<int64_t>(X);
        ADenominator = 1;
        return;
    }
    // H1/K1 is the latest convergent and H2/K2 the one before it. These starting values make the
    // first pass produce floor(X)/1.
    int64_t H1 = 1, H2 = 0, K1 = 0, K2 = 1;
    int64_t BestH = 1, BestK = 0;
    double PrevErr = 1e308;
    double Y = X;
    int64_t A = static_cast<int64_t>(std::floor(X));
    for (;;) {
        int64_t H = 0, K = 0;
        // Computes the next convergent as A * H1 + H2 over A * K1 + K2. INT64_MIN is refused for K
        // as well, because llabs below could not represent its magnitude.
        if (__builtin_mul_overflow(A, H1, &H) || __builtin_add_overflow(H, H2, &H) ||
            __builtin_mul_overflow(A, K1, &K) || __builtin_add_overflow(K, K2, &K) ||
            K == INT64_MIN)
            break; // the next term leaves 64 bits: keep the best pair
        H2 = H1;
        H1 = H;
        K2 = K1;
        K1 = K;
        const double Err = static_cast<double>(H) / static_cast<double>(K) - X;
        // Stops once the denominator reaches AMaxDenom or the error grows. BestH and BestK then
        // still hold the previous pair, since they are updated only further down.
        if (!(std::llabs(K) < AMaxDenom && std::fabs(Err) <= std::fabs(PrevErr)))
            break;
        // A zero remainder means H/K already equals X. The huge Y replaces a division by zero and
        // makes the next check accept this pair and stop: X = 0.5 ends here with 1/2.
        if (std::fabs(Y - static_cast<double>(A)) < 1e-30)
            Y = 1e30;
        else
            Y = 1.0 / (Y - static_cast<double>(A));
        // Estimates the next numerator and denominator in floating point. If they or Y would leave
        // 64 bits, the current pair is final; this also keeps the cast of floor(Y) below within
        // int64_t.
        if (static_cast<double>(H2) + static_cast<double>(H) * Y > TwoPow63 ||
            static_cast<double>(K2) + static_cast<double>(K) * Y > TwoPow63 || Y > TwoPow63 ||
            Y < -TwoPow63) {
            BestH = H;
            BestK = K;
            break;
        }
        A = static_cast<int64_t>(std::floor(Y));
        BestH = H;
        BestK = K;
        PrevErr = Err;
    }
    ANumerator = BestH;
    ADenominator = BestK;
}

// ---------------------------------------------------------------------------------------------
// Lengths
// ---------------------------------------------------------------------------------------------

int64_t PointsToPixels(double APoints, double APixelsPerInch) {
    return RoundHalfAway(APixelsPerInch * APoints / ptsPerInch);
}

// The last two characters are the unit if the text ends in a letter, otherwise ADefaultUnits
// applies. "12PT" splits into "12" and "pt", while "50%" keeps its sign in the number and is
// refused.
double HTMLLengthStrToPts(const std::string& AValue, const std::string& ADefaultUnits) {
    std::string Units;
    std::string Number;
    const bool HasUnits = AValue.size() >= 2 && ((AValue.back() >= 'a' && AValue.back() <= 'z') ||
                                                 (AValue.back() >= 'A' && AValue.back() <= 'Z'));
    if (HasUnits) {
        Units = LowerAsciiText(AValue.substr(AValue.size() - 2));
        Number = AValue.substr(0, AValue.size() - 2);
    } else {
        Units = LowerAsciiText(ADefaultUnits);
        Number = AValue;
    }
    double Value = 0;
    const char* First = Number.data();
    const char* Last = First + Number.size();
    if (First != Last && *First == '+')
        ++First;
    auto [Ptr, Ec] = std::from_chars(First, Last, Value);
    // The whole number part must be consumed, so inner or trailing blanks are errors. A bare "pt"
    // leaves the number empty and throws too.
    if (Number.empty() || Ec != std::errc() || Ptr != Last) {
        char Msg[512];
        // snprintf cuts an overlong input to the buffer, so the message stays bounded.
        std::snprintf(Msg, sizeof Msg, "No valid number or units (%s)", AValue.c_str());
        throw ESpreadsheetError(Msg);
    }
    if (Units == "pt" || Units.empty())
        return Value;
    if (Units == "in")
        return Value * ptsPerInch;
    if (Units == "cm")
        return Value * ptsPerInch / cmPerInch;
    if (Units == "mm")
        return Value * ptsPerInch / mmPerInch;
    // Pixels are rounded to whole ones before conversion, so "1.4px" measures the same as "1px".
    if (Units == "px")
        return static_cast<double>(RoundHalfAway(Value)) / ScreenPixelsPerInch * ptsPerInch;
    throw ESpreadsheetError("Unknown length units");
}

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------

TsColor ReverseRGBBytes(TsColor AColor) {
    // TsColor holds red in the lowest byte, while HTML hex text has it in the highest. Swapping
    // the outer bytes turns 0xFF8000 into 0x0080FF and back; any fourth byte is dropped.
    return ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
}

namespace {

// Hue, lightness and saturation, each scaled to 0..255 rather than to degrees or percent.
struct THLS {
    int H, L, S;
};

// Integer conversion in which a third of the hue circle is 85 steps and a sixth is 43. Pure red
// (255, 0, 0) gives L = 256 / 2 = 128, S = 255 and H = 0.
THLS ColorToHLS(int R, int G, int B) {
    const int Max = std::max(R, std::max(G, B));
    const int Min = std::min(R, std::min(G, B));
    THLS Result{0, (Max + Min + 1) / 2, 0};
    // Greys have no hue or saturation. Leaving here also keeps the divisions below from a zero
    // divisor, which black or white would cause.
    if (Max == Min)
        return Result;
    const int D = Max - Min;
    Result.S = Result.L <= 128 ? D * 255 / (Max + Min) : D * 255 / (510 - Max - Min);
    const int Dr = Max - R, Dg = Max - G, Db = Max - B;
    if (R == Max)
        Result.H = (Db - Dg) * 43 / D;
    else if (G == Max)
        Result.H = (Dr - Db) * 43 / D + 85;
    else
        Result.H = (Dg - Dr) * 43 / D + 170;
    // Hues just below red come out negative and wrap round the circle: magenta (255, 0, 255) gives
    // -43, which becomes 213.
    Result.H &= 0xFF;
    Result.S &= 0xFF;
    return Result;
}

// Reads one colour channel off the hue circle: it climbs from M1 to M2 up to 42, stays at M2 up to
// 127, falls back up to 169 and rests at M1 for the remainder. With M1 = 0, M2 = 255 and H = 21
// the result is 255 * 21 / 43 = 124.
int HueComponent(int M1, int M2, int H) {
    if (H > 255)
        H -= 255;
    if (H < 0)
        H += 255;
    if (H < 0)
        return M1 & 0xFF;
    const int D = M2 - M1;
    int Result;
    if (H <= 42)
        Result = M1 + D * H / 43;
    else if (H <= 127)
        Result = M2;
    else if (H <= 169)
        Result = M1 + D * (170 - H) / 43;
    else
        Result = M1;
    return Result & 0xFF;
}

// The reverse of ColorToHLS. M1 and M2 are the lowest and highest channel values, and the three
// channels read the same curve a third of the circle apart. H = 0, L = 128, S = 255 gives M2 = 255
// and M1 = 0, hence pure red again.
TsColor HLSToColor(int H, int L, int S) {
    int R, G, B;
    if (S == 0) {
        R = G = B = L;
    } else {
        const int N = L * S / 255;
        int M1, M2;
        if (L < 128) {
            M2 = L + N;
            M1 = 2 * L - M2;
        } else {
            M2 = L + S - N;
            M1 = 2 * L - M2 - 1;
        }
        R = HueComponent(M1, M2, H + 85);
        G = HueComponent(M1, M2, H);
        B = HueComponent(M1, M2, H - 85);
    }
    return static_cast<TsColor>((R & 0xFF) + (G & 0xFF) * 256 + (B & 0xFF) * 65536);
}

struct TNamedColor {
    const char* Name;
    TsColor Value;
};
// Values have red in the lowest byte, unlike HTML hex notation. Names must be lower case, because
// the lookup lowers only the text it searches for.
const TNamedColor NamedColors[] = {{"red", 0x0000FF},    {"cyan", 0xFFFF00},   {"blue", 0xFF0000},
                                   {"purple", 0x800080}, {"yellow", 0x00FFFF}, {"lime", 0x00FF00},
                                   {"white", 0xFFFFFF},  {"black", 0x000000},  {"gray", 0x808080},
                                   {"grey", 0x808080},   {"silver", 0xC0C0C0}, {"maroon", 0x000080},
                                   {"green", 0x008000},  {"olive", 0x008080}};

// Eight digits are the most that fit 32 bits. Signs, blanks and a "0x" prefix are refused.
bool HexToUInt32(const std::string& Text, uint32_t& Value) {
    if (Text.empty() || Text.size() > 8)
        return false;
    auto [Ptr, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, 16);
    return Ec == std::errc() && Ptr == Text.data() + Text.size();
}

} // namespace

// Shifts lightness and keeps hue and saturation. A negative tint scales L towards 0, a positive
// one moves it towards 255: L = 100 with tint 0.4 gives 60 + 102 = 162.
TsColor TintedColor(TsColor AColor, double ATint) {
    // A value with bits in the top byte is not a plain RGB colour, so it is handed back as it is.
    if (ATint == 0 || (AColor & 0xFF000000) != 0)
        return AColor;
    THLS Hls = ColorToHLS(static_cast<int>(AColor & 0xFF), static_cast<int>((AColor >> 8) & 0xFF),
                          static_cast<int>((AColor >> 16) & 0xFF));
    const double L = ATint < 0 ? Hls.L * (1 + ATint) : Hls.L * (1 - ATint) + 255 * ATint;
    Hls.L = static_cast<int>(std::min<int64_t>(RoundHalfAway(L), 255));
    return HLSToColor(Hls.H, Hls.L, Hls.S);
}

// A leading '#' promises hex digits, so bad ones throw. Without it the text is tried as a colour
// name and then as bare hex, and anything else yields scNotDefined. "#FF0000" becomes 0x0000FF.
TsColor HTMLColorStrToColor(const std::string& AValue) {
    if (AValue.empty())
        return scNotDefined;
    uint32_t Value = 0;
    if (AValue[0] == '#') {
        if (!HexToUInt32(AValue.substr(1), Value))
            throw ESpreadsheetError("\"" + AValue + "\" is not a valid colour value");
        return ReverseRGBBytes(Value);
    }
    const std::string Lower = LowerAsciiText(AValue);
    for (const TNamedColor& Named : NamedColors)
        if (Lower == Named.Name)
            return Named.Value;
    if (HexToUInt32(AValue, Value))
        return ReverseRGBBytes(Value);
    return scNotDefined;
}

// Prints the low byte first, so red leads in the text: 0x0000FF gives "#FF0000", or "00FF0000" in
// the Excel dialect.
std::string ColorToHTMLColorStr(TsColor AValue, bool AExcelDialect) {
    char Text[16];
    std::snprintf(Text, sizeof Text, AExcelDialect ? "00%.2X%.2X%.2X" : "#%.2X%.2X%.2X",
                  AValue & 0xFF, (AValue >> 8) & 0xFF, (AValue >> 16) & 0xFF);
    return Text;
}

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

std::string EncodeRichText(const std::string& AText, const TsRichTextParams& ARichText) {
    if (ARichText.empty())
        return AText;
    // Appends the runs behind a mark, as in "Hello|@|1,4,0;3,2,0" for two runs. Text without runs
    // gets no mark, which is how DecodeRichText tells the two apart.
    std::string Result = AText + "|@|";
    for (size_t I = 0; I < ARichText.size(); ++I) {
        if (I > 0)
            Result += ';';
        const TsRichTextParam& Run = ARichText[I];
        Result += std::to_string(Run.FirstIndex) + "," + std::to_string(Run.FontIndex) + "," +
                  std::to_string(Run.HyperlinkIndex);
    }
    return Result;
}

// Each run needs three whole numbers that fit 32 bits; further fields are ignored. On a bad run it
// throws with AText and the earlier runs already filled in.
void DecodeRichText(const std::string& ARichTextStr, std::string& AText,
                    TsRichTextParams& ARichText) {
    ARichText.clear();
    const size_t Mark = ARichTextStr.find("|@|");
    if (Mark == std::string::npos) {
        AText = ARichTextStr;
        return;
    }
    AText = ARichTextStr.substr(0, Mark);
    for (const std::string& Part : SplitByDelimiter(ARichTextStr.substr(Mark + 3), ';')) {
        const std::vector<std::string> Numbers = SplitByDelimiter(Part, ',');
        int64_t Values[3] = {0, 0, 0};
        for (size_t I = 0; I < 3; ++I) {
            if (I >= Numbers.size() || !StrictToInt64(Numbers[I], Values[I]) ||
                Values[I] < std::numeric_limits<int32_t>::min() ||
                Values[I] > std::numeric_limits<int32_t>::max())
                throw ESpreadsheetError("\"" + Part + "\" is not a valid rich-text run");
        }
        ARichText.push_back({static_cast<int32_t>(Values[0]), static_cast<int32_t>(Values[1]),
                             static_cast<int32_t>(Values[2])});
    }
}

// An empty text has no parts, yet empty parts between or after delimiters are kept: "a,,b" gives
// three and "a," gives two. Quotes matter only at the start of a part.
std::vector<std::string> SplitByDelimiter(const std::string& AText, char ADelimiter) {
    std::vector<std::string> Result;
    if (AText.empty())
        return Result;
    size_t Pos = 0;
    for (;;) {
        std::string Part;
        if (Pos < AText.size() && AText[Pos] == '"') {
            // A quoted part: doubled quotes stand for one, the delimiter is taken literally.
            ++Pos;
            while (Pos < AText.size()) {
                if (AText[Pos] == '"') {
                    // A doubled quote continues the part; a single one closes it.
                    if (Pos + 1 < AText.size() && AText[Pos + 1] == '"') {
                        Part += '"';
                        Pos += 2;
                        continue;
                    }
                    ++Pos;
                    break;
                }
                Part += AText[Pos++];
            }
        }
        const size_t Next = AText.find(ADelimiter, Pos);
        // Whatever follows a closing quote up to the delimiter still belongs to the part, so
        // "a;b"c;d splits at ';' into a;bc and d.
        Part += AText.substr(Pos, Next == std::string::npos ? std::string::npos : Next - Pos);
        Result.push_back(std::move(Part));
        if (Next == std::string::npos)
            break;
        Pos = Next + 1;
    }
    return Result;
}

// Drops a trailing CR and turns each CR LF into LF, shifting the rich-text runs so that they stay
// on the same characters. A lone CR inside the text is kept.
void FixLineEndings(std::string& AText, TsRichTextParams& ARichText) {
    if (AText.empty())
        return;
    if (AText.back() == '\r')
        AText.pop_back();
    std::string Result;
    Result.reserve(AText.size());
    int32_t CharPos = 0; // 1-based character position of the byte being looked at
    for (size_t I = 0; I < AText.size(); ++I) {
        const unsigned char C = static_cast<unsigned char>(AText[I]);
        // UTF-8 continuation bytes have the form 10xxxxxx and do not start a character, so only
        // the other bytes advance the count.
        if ((C & 0xC0) != 0x80)
            ++CharPos;
        if (C == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') {
            // Only runs starting behind the removed CR move. In "a", CR, LF, "b" the CR is
            // character 2, so a run starting at 4 moves to 3, still on "b".
            for (TsRichTextParam& Run : ARichText)
                if (Run.FirstIndex > CharPos)
                    --Run.FirstIndex;
            --CharPos; // the removed character no longer counts
            continue;
        }
        Result += static_cast<char>(C);
    }
    AText = std::move(Result);
}

// Splits at the first '#', which goes to neither side. "#A1" gives an empty target and the
// bookmark "A1".
void SplitHyperlink(const std::string& AValue, std::string& ATarget, std::string& ABookmark) {
    const size_t Hash = AValue.find('#');
    if (Hash == std::string::npos) {
        ATarget = AValue;
        ABookmark.clear();
        return;
    }
    ATarget = AValue.substr(0, Hash);
    ABookmark = AValue.substr(Hash + 1);
}

std::string FileURIToFileName(const std::string& AURI) {
    std::string Path = AURI;
    if (Path.compare(0, 5, "file:") == 0)
        Path.erase(0, 5);
    if (Path.compare(0, 3, "///") == 0)
        Path.erase(0, 2); // empty authority: "/path"
    // A drive letter after the slash ("/C:/x") names a Windows path, which keeps no slash.
    if (Path.size() >= 3 && Path[0] == '/' && Path[2] == ':' &&
        ((Path[1] >= 'A' && Path[1] <= 'Z') || (Path[1] >= 'a' && Path[1] <= 'z')))
        Path.erase(0, 1);
    std::string Result;
    for (size_t I = 0; I < Path.size(); ++I) {
        uint32_t Byte = 0;
        // A '%' without two hex digits behind it is copied as it stands. Decoded bytes are not
        // examined again, so "%2541" yields "%41".
        if (Path[I] == '%' && I + 2 < Path.size() && HexToUInt32(Path.substr(I + 1, 2), Byte)) {
            Result += static_cast<char>(Byte);
            I += 2;
        } else {
            Result += Path[I];
        }
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Records and tests
// ---------------------------------------------------------------------------------------------

void InitCell(TCell& ACell) {
    ACell = TCell();
}

// The reset has to come first, as it would wipe out the row and column.
void InitCellAt(TsWorksheet*, uint32_t ARow, uint32_t ACol, TCell& ACell) {
    InitCell(ACell);
    ACell.Row = ARow;
    ACell.Col = ACol;
}

void InitFormatRecord(TsCellFormat& AValue) {
    AValue = TsCellFormat();
}

void InitCryptoInfo(TsCryptoInfo& AValue) {
    AValue = TsCryptoInfo();
}

// Checks for the four bytes that open a ZIP local file header and then puts the read position
// back. A stream shorter than four bytes gives false.
bool HasZipSignature(std::istream& AStream) {
    // tellg reports failure on a stream in a failed state, so earlier error flags are cleared
    // first.
    AStream.clear();
    const std::streampos Saved = AStream.tellg();
    AStream.seekg(0, std::ios::beg);
    unsigned char Buf[4] = {0, 0, 0, 0};
    AStream.read(reinterpret_cast<char*>(Buf), 4);
    const bool Ok = AStream.gcount() == 4 && Buf[0] == 0x50 && Buf[1] == 0x4B && Buf[2] == 0x03 &&
                    Buf[3] == 0x04;
    // A short read sets the end and fail flags, and with these set seekg would not restore the
    // position.
    AStream.clear();
    if (Saved != std::streampos(-1))
        AStream.seekg(Saved);
    return Ok;
}

// A null format, one without uffBorder and one with an empty border set all count as having no
// borders, and two such formats are equal whatever styles they hold.
bool SameCellBorders(const TsCellFormat* AFormat1, const TsCellFormat* AFormat2) {
    auto HasBorders = [](const TsCellFormat* F) {
        return F != nullptr && F->UsedFormattingFields.Contains(uffBorder) && !F->Border.Empty();
    };
    const bool Has1 = HasBorders(AFormat1);
    const bool Has2 = HasBorders(AFormat2);
    if (!Has1 && !Has2)
        return true;
    if (Has1 != Has2)
        return false;
    // Both pointers are known to be non-null here, because HasBorders was true for each.
    return AFormat1->Border == AFormat2->Border && AFormat1->BorderStyles == AFormat2->BorderStyles;
}

// The name is compared without regard to ASCII case and the size within 0.001, which absorbs float
// rounding; style, colour and position must match exactly.
bool FontMatches(const TsFont* AFont, const std::string& AFontName, float AFontSize,
                 TsFontStyles AStyle, TsColor AColor, TsFontPosition APos) {
    if (AFont == nullptr)
        return false;
    return LowerAsciiText(AFont->FontName) == LowerAsciiText(AFontName) &&
           std::fabs(AFont->Size - AFontSize) <= 0.001f && AFont->Style == AStyle &&
           AFont->Color == AColor && AFont->Position == APos;
}

// Wraps the text in quotes and doubles those inside, so say "hi" becomes "say ""hi""".
// TextOfFormulaLiteral undoes this.
std::string FormulaTextLiteral(const std::string& AText) {
    std::string Literal = "\"";
    for (const char C : AText)
        Literal += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Literal + "\"";
}

// Succeeds only if the whole formula is one string literal. "a"&"b" also starts and ends with a
// quote, but its second quote is not doubled, so it gives no value.
std::optional<std::string> TextOfFormulaLiteral(const std::string& AFormula) {
    // The length check stops a single quote character from serving as both opening and closing
    // quote.
    if (AFormula.size() < 2 || AFormula.front() != '"' || AFormula.back() != '"')
        return std::nullopt;
    std::string Text;
    for (size_t I = 1; I + 1 < AFormula.size(); ++I) {
        if (AFormula[I] == '"') {
            // Inside, a quote stands only doubled; a lone one ends the literal early.
            if (I + 2 >= AFormula.size() || AFormula[I + 1] != '"')
                return std::nullopt;
            // Skips the first quote of the pair, so that the append below adds just one.
            ++I;
        }
        Text += AFormula[I];
    }
    return Text;
}
