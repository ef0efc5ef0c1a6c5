// Numbers and dates as text through a parsed number format, the general text of a number, and
// the format strings of the predefined number-format kinds.
#include "spreadsheet/model/NumberFormats.h"

#include "spreadsheet/model/NumberFormatsInternal.h"
#include "spreadsheet/model/SpreadsheetUtils.h"

#include "platform/text/DateTime.h"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------------------------

namespace NumFormatInternal {

std::string LowerAscii(std::string_view Text) {
    std::string Result(Text);
    for (char& Ch : Result) {
        if (Ch >= 'A' && Ch <= 'Z')
            Ch = static_cast<char>(Ch + ('a' - 'A'));
    }
    return Result;
}

bool SameTextAscii(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    return LowerAscii(A) == LowerAscii(B);
}

double RoundHalfAwayFloat(double X) {
    // Half away from zero; beyond 2^53 every double is whole already.
    return std::round(X);
}

} // namespace NumFormatInternal

using NumFormatInternal::RoundHalfAwayFloat;
using NumFormatInternal::SameTextAscii;

// A non-negative finite value as significant digits: Value = 0.D1D2... x 10^Point.
struct DecimalDigits {
    std::string Digits;
    int Point = 0;
};

static DecimalDigits SignificantDigits(double Value, int Count) {
    DecimalDigits Result;
    // Callers pass finite values; anything else reads as 0 rather than as broken digits.
    if (Value == 0 || !std::isfinite(Value)) {
        Result.Digits = "0";
        Result.Point = 1;
        return Result;
    }
    char Buffer[64];
    std::snprintf(Buffer, sizeof(Buffer), "%.*e", Count - 1, Value);
    std::string_view Text(Buffer);
    size_t ExpPos = Text.find('e');
    Result.Digits += Text[0];
    if (Count > 1)
        Result.Digits += Text.substr(2, ExpPos - 2);
    Result.Point = std::atoi(Buffer + ExpPos + 1) + 1;
    return Result;
}

// The digits a shown number is rounded from, as the sheet program that makes the files shows it
// (compared with it value by value): the shortest decimal that reads back as the value (15
// significant digits from 10^14 on), so that 1.005 (binary 1.00499999999999989...) shows 1.01
// under 0.00, 665.1149999999997 shows 665.11 and 123.38499999999996 (17 digits) 123.38.
static DecimalDigits ShownDigits(double Value) {
    if (Value <= 0 || !std::isfinite(Value))
        return SignificantDigits(Value, 16);
    char Buffer[64];
    const auto [End, Ec] =
        std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::scientific);
    const std::string_view Text(Buffer, Ec == std::errc() ? static_cast<size_t>(End - Buffer) : 0);
    const size_t ExpPos = Text.find('e');
    if (ExpPos == std::string_view::npos)
        return SignificantDigits(Value, 16);
    DecimalDigits Result;
    for (size_t Idx = 0; Idx < ExpPos; ++Idx)
        if (Text[Idx] >= '0' && Text[Idx] <= '9')
            Result.Digits += Text[Idx];
    Result.Point = std::atoi(std::string(Text.substr(ExpPos + 1)).c_str()) + 1;
    // From 10^14 on the sheet program keeps 15 significant digits (123456789012345.67 shows
    // 123456789012346.00).
    if (Result.Point > 14)
        return SignificantDigits(Value, 15);
    return Result;
}

// Adds one to the last digit of a digit string; true when the carry ran out of the front.
static bool IncrementDigits(std::string& Digits) {
    for (size_t Idx = Digits.size(); Idx-- > 0;) {
        if (Digits[Idx] < '9') {
            ++Digits[Idx];
            return false;
        }
        Digits[Idx] = '0';
    }
    Digits.insert(Digits.begin(), '1');
    return true;
}

// The value's shown digits rounded half up at the last requested decimal.
static void FixedParts(double Value, int Decimals, std::string& IntPart, std::string& DecPart) {
    DecimalDigits Digits = ShownDigits(Value);
    // Shown past its 16th significant digit a value shows those 16 and zeros (0.1 + 0.2 under 17
    // decimals shows 0.30000000000000000).
    if (Digits.Digits.size() > 16 && Digits.Point + Decimals > 16)
        Digits = SignificantDigits(Value, 16);
    std::string All = Digits.Digits;
    int IntCount = Digits.Point;
    if (IntCount <= 0) {
        All.insert(0, static_cast<size_t>(-IntCount), '0');
        IntCount = 0;
    } else if (static_cast<size_t>(IntCount) > All.size()) {
        All.append(static_cast<size_t>(IntCount) - All.size(), '0');
    }
    size_t Keep = static_cast<size_t>(IntCount + Decimals);
    if (All.size() > Keep) {
        bool RoundUp = All[Keep] >= '5';
        All.resize(Keep);
        if (RoundUp && IncrementDigits(All))
            ++IntCount;
    }
    if (All.size() < Keep)
        All.append(Keep - All.size(), '0');
    IntPart = All.substr(0, static_cast<size_t>(IntCount));
    DecPart = All.substr(static_cast<size_t>(IntCount));
    size_t FirstNonZero = IntPart.find_first_not_of('0');
    IntPart = FirstNonZero == std::string::npos ? "0" : IntPart.substr(FirstNonZero);
}

// A whole non-negative number in decimal, also beyond the 64-bit range.
static std::string WholeNumberText(double Value) {
    std::string IntPart;
    std::string DecPart;
    FixedParts(Value, 0, IntPart, DecPart);
    return IntPart;
}

static bool HasSignificantDigit(std::string_view Text) {
    for (char Ch : Text) {
        if (Ch == 'E' || Ch == 'e')
            return false;
        if (Ch >= '1' && Ch <= '9')
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// General text
// ---------------------------------------------------------------------------------------------

std::string FormatGeneralValue(double Value, const TFormatSettings& Settings) {
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    if (Value == 0)
        return "0";
    std::string Sign = Value < 0 ? "-" : "";
    DecimalDigits Digits = SignificantDigits(std::fabs(Value), 15);
    std::string Mantissa = Digits.Digits;
    size_t LastNonZero = Mantissa.find_last_not_of('0');
    Mantissa.resize(LastNonZero + 1);
    int Exponent = Digits.Point - 1;
    std::string Result;
    if (Exponent >= -5 && Exponent < 15) {
        if (Exponent < 0) {
            Result = "0";
            Result += Settings.DecimalSeparator;
            Result.append(static_cast<size_t>(-Exponent - 1), '0');
            Result += Mantissa;
        } else if (Mantissa.size() <= static_cast<size_t>(Exponent + 1)) {
            Result =
                Mantissa + std::string(static_cast<size_t>(Exponent + 1) - Mantissa.size(), '0');
        } else {
            Result = Mantissa.substr(0, static_cast<size_t>(Exponent + 1));
            Result += Settings.DecimalSeparator;
            Result += Mantissa.substr(static_cast<size_t>(Exponent + 1));
        }
    } else {
        Result = Mantissa.substr(0, 1);
        if (Mantissa.size() > 1) {
            Result += Settings.DecimalSeparator;
            Result += Mantissa.substr(1);
        }
        // The exponent as a sheet shows it: its sign always, two digits at least ("1E+20").
        const int Magnitude = std::abs(Exponent);
        Result += Exponent < 0 ? "E-" : "E+";
        if (Magnitude < 10)
            Result += '0';
        Result += std::to_string(Magnitude);
    }
    return Sign + Result;
}

// ---------------------------------------------------------------------------------------------
// Value to text
// ---------------------------------------------------------------------------------------------

namespace {

bool IsIntRunKind(TsFormatElementKind Kind) {
    return Kind == fekIntHash || Kind == fekIntZero || Kind == fekIntSpace || Kind == fekIntGrouped;
}

bool IsDecRunKind(TsFormatElementKind Kind) {
    return Kind == fekDecZero || Kind == fekDecHash || Kind == fekDecSpace;
}

bool IsNumRunKind(TsFormatElementKind Kind) {
    return Kind == fekNumHash || Kind == fekNumSpace || Kind == fekNumZero;
}

bool IsDenRunKind(TsFormatElementKind Kind) {
    return Kind == fekDenHash || Kind == fekDenSpace || Kind == fekDenZero || Kind == fekDenFixed;
}

bool IsLiteralLike(TsFormatElementKind Kind) {
    return Kind == fekLiteral || Kind == fekSign || Kind == fekParenthesis || Kind == fekPercent ||
           Kind == fekCurrency || Kind == fekSpace || Kind == fekEscaped;
}

bool IsZeroKind(const TsFormatElement& Element) {
    TsFormatElementKind Kind = Element.Token;
    return Kind == fekIntZero || Kind == fekNumZero || Kind == fekDenZero || Kind == fekDecZero ||
           (Kind == fekIntGrouped && Element.IntValue > 0);
}

bool IsSpaceKind(TsFormatElementKind Kind) {
    return Kind == fekIntSpace || Kind == fekNumSpace || Kind == fekDenSpace || Kind == fekDecSpace;
}

int32_t DigitWidth(const TsFormatElement& Element) {
    if (IsZeroKind(Element) || IsSpaceKind(Element.Token))
        return Element.IntValue;
    return 0;
}

using Elements = std::vector<TsFormatElement>;

// Parts of a value that date and time codes show.
struct TimeParts {
    double Days = 0;
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int DayOfWeek = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// Splits a non-negative value into its parts. The seconds are first taken to the digits the value
// holds (nine decimals for a time alone, fewer as the day count takes digits), as the sheet
// program takes them: 1.25 seconds stored as 1.4467592592592590e-05 days are 1.2499999999999998
// seconds, shown "01.3" under "ss.0". An elapsed time is then rounded to the unit of the finest
// code shown (a second, a millisecond, or the hundredths or tenths of a second that a shorter
// milliseconds code shows), so that 59.96 seconds under "[ss].0" carry into the next second. A
// clock shows the whole second it is in (0.9996 seconds past noon under hh:mm:ss is 12:00:00)
// and its part of a second rounded where that stays below a whole one, cut where it would not
// (59.96 seconds under "mm:ss.0" are 00:59.9). With a day, a clock whose shown part rounds to
// midnight shows the next day at midnight (0.09 seconds before it under m/d/yyyy h:mm).
TimeParts SplitDateTime(double Value, int32_t MillisecondDigits, bool Clock = false,
                        bool WithDay = false) {
    TimeParts Parts;
    double Days = std::floor(Value);
    int Decimals = 9;
    if (Value >= 1)
        Decimals = std::clamp(10 - static_cast<int>(std::ceil(std::log10(Value))), 2, 9);
    const double Scale = std::pow(10.0, Decimals);
    const double RawSeconds = (Value - Days) * 86400.0;
    double Seconds = RoundHalfAwayFloat(RawSeconds * Scale) / Scale;
    int64_t Ms = 0;
    if (Clock) {
        if (Seconds >= 86400)
            Seconds = RawSeconds;
        const double Whole = std::floor(Seconds);
        const double Fraction = Seconds - Whole;
        const double Shown = std::pow(10.0, MillisecondDigits);
        double Part = RoundHalfAwayFloat(Fraction * Shown);
        if (Part >= Shown)
            Part = std::floor(Fraction * Shown);
        Ms = static_cast<int64_t>(Whole) * 1000 +
             static_cast<int64_t>(Part) * static_cast<int64_t>(1000 / Shown);
        if (WithDay && RoundHalfAwayFloat(Seconds * Shown) >= 86400 * Shown)
            Ms = 86400000;
    } else {
        double Unit = 1;
        if (MillisecondDigits == 0)
            Unit = 1000;
        else if (MillisecondDigits == 1)
            Unit = 100;
        else if (MillisecondDigits == 2)
            Unit = 10;
        Ms = static_cast<int64_t>(RoundHalfAwayFloat(Seconds * 1000.0 / Unit) * Unit);
    }
    if (Ms >= 86400000) {
        Ms -= 86400000;
        Days += 1;
    }
    Parts.Days = Days;
    Parts.Hour = static_cast<int>(Ms / 3600000);
    Parts.Minute = static_cast<int>(Ms / 60000 % 60);
    Parts.Second = static_cast<int>(Ms / 1000 % 60);
    Parts.Millisecond = static_cast<int>(Ms % 1000);
    if (Days <= 2958465) {
        DecodeDate(Days, Parts.Year, Parts.Month, Parts.Day);
        Parts.DayOfWeek = ::DayOfWeek(Days);
    }
    return Parts;
}

std::string TwoDigits(int64_t Value) {
    std::string Text = std::to_string(Value);
    return Text.size() < 2 ? "0" + Text : Text;
}

std::string WholeText(double Value) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof(Buffer), "%.0f", Value);
    return Buffer;
}

class TValueFormatter {
public:
    TValueFormatter(const TsFormatSection& Section, const TFormatSettings& Settings, double Value,
                    bool ShowMinus)
        : Section(Section), Els(Section.Elements), Settings(Settings), Value(Value),
          ShowMinus(ShowMinus) {}

    std::string Run();

private:
    std::string ApplyIntegerRun(size_t First, size_t Last, std::string Text, bool Grouping) const;
    std::string ApplyDecimalRun(size_t First, size_t Last, std::string Text) const;
    size_t RunEnd(size_t Start, bool (*IsKind)(TsFormatElementKind)) const;
    size_t IntegerRunEnd(size_t Start) const;
    bool IsScientificRunAt(size_t Start) const;
    bool IsFractionRunAt(size_t Start) const;
    size_t FormatFixedRun(size_t Start, std::string& Out) const;
    size_t FormatScientificRun(size_t Start, std::string& Out) const;
    size_t FormatFractionRun(size_t Start, std::string& Out) const;
    std::string DateTimeElement(const TsFormatElement& Element) const;
    std::string GeneralText() const;
    std::string WithMinus(std::string Text, bool Test) const;

    const TsFormatSection& Section;
    const Elements& Els;
    const TFormatSettings& Settings;
    double Value;
    bool ShowMinus;
    /// A number run shows the minus: Run puts it before the whole text.
    mutable bool MinusDue = false;
    TimeParts Parts;
};

std::string TValueFormatter::WithMinus(std::string Text, bool Test) const {
    // The minus leads the whole shown text, before the texts written ahead of the digits ("$",
    // "x", a currency code), as spreadsheet programs show a negative: "-$1.50".
    if (ShowMinus && (!Test || HasSignificantDigit(Text)))
        MinusDue = true;
    return Text;
}

std::string TValueFormatter::GeneralText() const {
    std::string Text = FormatGeneralValue(Value, Settings);
    return ShowMinus ? "-" + Text : Text;
}

size_t TValueFormatter::RunEnd(size_t Start, bool (*IsKind)(TsFormatElementKind)) const {
    size_t End = Start;
    while (End < Els.size() && IsKind(Els[End].Token))
        ++End;
    return End;
}

// Integer digit codes; a "," between two of them ("##,##0") belongs to the run and groups it.
size_t TValueFormatter::IntegerRunEnd(size_t Start) const {
    size_t End = Start;
    while (End < Els.size()) {
        if (IsIntRunKind(Els[End].Token)) {
            ++End;
            continue;
        }
        bool InnerSeparator = Els[End].Token == fekThousandSep && End > Start &&
                              End + 1 < Els.size() && IsIntRunKind(Els[End + 1].Token);
        if (!InnerSeparator)
            break;
        ++End;
    }
    return End;
}

std::string TValueFormatter::ApplyIntegerRun(size_t First, size_t Last, std::string Text,
                                             bool Grouping) const {
    if (Text == "0" && Last - First == 1) {
        const TsFormatElement& Only = Els[First];
        bool IsHashOrSpace = !IsZeroKind(Only) && Only.Token != fekDenFixed;
        if (IsHashOrSpace)
            Text.clear();
    }
    size_t Width = 0;
    for (size_t Idx = Last; Idx-- > First;) {
        const TsFormatElement& Element = Els[Idx];
        Width += static_cast<size_t>(DigitWidth(Element));
        if (Text.size() >= Width)
            continue;
        if (IsZeroKind(Element))
            Text.insert(0, Width - Text.size(), '0');
        else if (IsSpaceKind(Element.Token))
            Text.insert(0, Width - Text.size(), ' ');
    }
    if (!Grouping)
        return Text;
    size_t DigitsStart = Text.find_last_of(' ');
    DigitsStart = DigitsStart == std::string::npos ? 0 : DigitsStart + 1;
    std::string Grouped;
    size_t Count = 0;
    for (size_t Idx = Text.size(); Idx-- > DigitsStart;) {
        if (Count > 0 && Count % 3 == 0)
            Grouped.insert(Grouped.begin(), Settings.ThousandSeparator);
        Grouped.insert(Grouped.begin(), Text[Idx]);
        ++Count;
    }
    return Text.substr(0, DigitsStart) + Grouped;
}

std::string TValueFormatter::ApplyDecimalRun(size_t First, size_t Last, std::string Text) const {
    size_t LastNonZero = Text.find_last_not_of('0');
    Text.resize(LastNonZero == std::string::npos ? 0 : LastNonZero + 1);
    size_t Width = 0;
    for (size_t Idx = First; Idx < Last; ++Idx) {
        const TsFormatElement& Element = Els[Idx];
        Width += static_cast<size_t>(DigitWidth(Element));
        if (Text.size() >= Width)
            continue;
        if (IsZeroKind(Element))
            Text.append(Width - Text.size(), '0');
        else if (IsSpaceKind(Element.Token))
            Text.append(Width - Text.size(), ' ');
    }
    return Text;
}

bool TValueFormatter::IsScientificRunAt(size_t Start) const {
    if (Start >= Els.size() || !IsIntRunKind(Els[Start].Token))
        return false;
    size_t Pos = RunEnd(Start, IsIntRunKind);
    if (Pos < Els.size() && Els[Pos].Token == fekDecimalSep)
        Pos = RunEnd(Pos + 1, IsDecRunKind);
    return Pos + 2 < Els.size() && Els[Pos].Token == fekExpChar &&
           Els[Pos + 1].Token == fekExpSign && Els[Pos + 2].Token == fekExpDigits;
}

bool TValueFormatter::IsFractionRunAt(size_t Start) const {
    size_t Pos = RunEnd(Start, IsIntRunKind);
    Pos = RunEnd(Pos, IsLiteralLike);
    size_t NumEnd = RunEnd(Pos, IsNumRunKind);
    if (NumEnd == Pos)
        return false;
    Pos = RunEnd(NumEnd, IsLiteralLike);
    if (Pos >= Els.size() || Els[Pos].Token != fekFractionSlash)
        return false;
    Pos = RunEnd(Pos + 1, IsLiteralLike);
    return RunEnd(Pos, IsDenRunKind) > Pos;
}

size_t TValueFormatter::FormatFixedRun(size_t Start, std::string& Out) const {
    size_t IntEnd = IntegerRunEnd(Start);
    bool Grouping = false;
    for (size_t Idx = Start; Idx < IntEnd; ++Idx) {
        if (Els[Idx].Token == fekIntGrouped || Els[Idx].Token == fekThousandSep)
            Grouping = true;
    }
    if (IntEnd >= Els.size() || Els[IntEnd].Token != fekDecimalSep) {
        std::string Text = WholeNumberText(Value);
        Out += WithMinus(ApplyIntegerRun(Start, IntEnd, Text, Grouping), true);
        return IntEnd;
    }
    size_t DecStart = IntEnd + 1;
    size_t DecEnd = RunEnd(DecStart, IsDecRunKind);
    int Decimals = 0;
    for (size_t Idx = DecStart; Idx < DecEnd; ++Idx)
        Decimals += Els[Idx].IntValue;
    std::string IntPart;
    std::string DecPart;
    FixedParts(Value, Decimals, IntPart, DecPart);
    std::string Text;
    if (IntEnd > Start)
        Text = ApplyIntegerRun(Start, IntEnd, IntPart, Grouping);
    else if (IntPart != "0")
        Text = IntPart;
    std::string DecText = ApplyDecimalRun(DecStart, DecEnd, DecPart);
    if (!DecText.empty()) {
        Text += Settings.DecimalSeparator;
        Text += DecText;
    }
    Out += WithMinus(Text, true);
    return DecEnd;
}

// Mantissa and exponent: Digits significant digits, the exponent at least ExpWidth digits.
// Digits - 1 decimals; the exponent is a multiple of Group, the count of integer digit codes
// ("##0.0E+0" shows 98765 as 98.8E+3), so the mantissa has one to Group integer digits.
static std::string ScientificText(double Value, int Digits, int ExpWidth, char ExpLetter,
                                  bool PlusForPositive, char DecimalSeparator, int Group = 1) {
    DecimalDigits Sig = ShownDigits(Value);
    int Exponent = Value == 0 ? 0 : Sig.Point - 1;
    const size_t Decimals = static_cast<size_t>(Digits - 1);
    std::string Mantissa;
    int Shown = Exponent;
    size_t IntCount = 1;
    for (;;) {
        Shown = Group <= 1 || Exponent >= 0 ? Exponent / std::max(Group, 1) * std::max(Group, 1)
                                            : -((Group - 1 - Exponent) / Group) * Group;
        IntCount = static_cast<size_t>(Exponent - Shown + 1);
        Mantissa = Sig.Digits;
        const size_t Keep = IntCount + Decimals;
        if (Mantissa.size() > Keep) {
            bool RoundUp = Mantissa[Keep] >= '5';
            Mantissa.resize(Keep);
            if (RoundUp && IncrementDigits(Mantissa)) {
                // Rounded up to the next power of ten: its exponent may start another group.
                Sig.Digits = "1";
                ++Exponent;
                continue;
            }
        }
        Mantissa.append(Keep - Mantissa.size(), '0');
        break;
    }
    std::string Result = Mantissa.substr(0, IntCount);
    if (Decimals > 0) {
        Result += DecimalSeparator;
        Result += Mantissa.substr(IntCount);
    }
    Result += ExpLetter;
    if (Shown < 0)
        Result += '-';
    else if (PlusForPositive)
        Result += '+';
    std::string ExpText = std::to_string(std::abs(Shown));
    if (ExpText.size() < static_cast<size_t>(ExpWidth))
        ExpText.insert(0, static_cast<size_t>(ExpWidth) - ExpText.size(), '0');
    return Result + ExpText;
}

size_t TValueFormatter::FormatScientificRun(size_t Start, std::string& Out) const {
    size_t IntEnd = Start;
    while (IntEnd < Els.size() && IsIntRunKind(Els[IntEnd].Token))
        ++IntEnd;
    bool HasPoint = IntEnd < Els.size() && Els[IntEnd].Token == fekDecimalSep;
    size_t DecStart = HasPoint ? IntEnd + 1 : IntEnd;
    size_t DecEnd = HasPoint ? RunEnd(DecStart, IsDecRunKind) : IntEnd;
    // Optional "#" decimals round the mantissa too; the decimal run drops their trailing zeros.
    int Decimals = 0;
    for (size_t Idx = DecStart; Idx < DecEnd; ++Idx)
        Decimals += Els[Idx].IntValue;
    const TsFormatElement& ExpChar = Els[DecEnd];
    const TsFormatElement& ExpSign = Els[DecEnd + 1];
    int ExpWidth = std::min(Els[DecEnd + 2].IntValue, 4);
    bool MinusOnly = ExpSign.TextValue == "-";
    // "#,##0" stands for four digit codes and groups the mantissa's integer digits.
    int Group = 0;
    bool Grouping = false;
    for (size_t Idx = Start; Idx < IntEnd; ++Idx) {
        Grouping = Grouping || Els[Idx].Token == fekIntGrouped;
        Group += Els[Idx].Token == fekIntGrouped ? 4 : Els[Idx].IntValue;
    }
    std::string Text;
    if (Decimals == 0) {
        Text = ScientificText(Value, 1, ExpWidth, ExpChar.TextValue[0], !MinusOnly,
                              Settings.DecimalSeparator, Group);
    } else {
        Text = ScientificText(Value, Decimals + 1, ExpWidth, 'E', true, Settings.DecimalSeparator,
                              Group);
        if (Value >= 1 && MinusOnly) {
            size_t Plus = Text.find('+');
            if (Plus != std::string::npos)
                Text.erase(Plus, 1);
        }
    }
    size_t ExpPos = Text.find_first_of("Ee");
    std::string Mantissa = Text.substr(0, ExpPos);
    std::string ExpPart = Text.substr(ExpPos);
    std::string Result;
    size_t SepPos = Mantissa.find(Settings.DecimalSeparator);
    if (SepPos != std::string::npos) {
        Result = ApplyIntegerRun(Start, IntEnd, Mantissa.substr(0, SepPos), Grouping);
        std::string DecText = ApplyDecimalRun(DecStart, DecEnd, Mantissa.substr(SepPos + 1));
        // Optional decimals that show nothing take the point with them ("0.##E+0": 1E+0).
        if (!DecText.empty()) {
            Result += Settings.DecimalSeparator;
            Result += DecText;
        }
    } else {
        // One integer digit code shows the mantissa as it is; more align it over them.
        Result = Group > 1 ? ApplyIntegerRun(Start, IntEnd, Mantissa, Grouping) : Mantissa;
        if (HasPoint)
            Result += Settings.DecimalSeparator;
    }
    Result += ExpPart;
    Out += WithMinus(Result, true);
    return DecEnd + 3;
}

std::string LiteralTexts(const Elements& Els, size_t First, size_t Last) {
    std::string Text;
    for (size_t Idx = First; Idx < Last; ++Idx)
        Text += Els[Idx].TextValue;
    return Text;
}

bool IsAllBlank(std::string_view Text) {
    return Text.find_first_not_of(' ') == std::string_view::npos;
}

size_t TValueFormatter::FormatFractionRun(size_t Start, std::string& Out) const {
    bool StartsWithInteger = IsIntRunKind(Els[Start].Token);
    size_t IntEnd = RunEnd(Start, IsIntRunKind);
    size_t NumStart = RunEnd(IntEnd, IsLiteralLike);
    size_t NumEnd = RunEnd(NumStart, IsNumRunKind);
    size_t Slash = RunEnd(NumEnd, IsLiteralLike);
    size_t DenStart = RunEnd(Slash + 1, IsLiteralLike);
    size_t DenEnd = RunEnd(DenStart, IsDenRunKind);

    int64_t DenDigits = 0;
    int64_t FixedDenominator = 0;
    for (size_t Idx = DenStart; Idx < DenEnd; ++Idx) {
        if (Els[Idx].Token == fekDenFixed)
            FixedDenominator = Els[Idx].IntValue;
        else
            DenDigits += Els[Idx].IntValue;
    }

    double Fraction = Value;
    std::string IntText;
    if (IntEnd > Start) {
        double Whole = std::trunc(Value);
        Fraction = Value - Whole;
        IntText = ApplyIntegerRun(Start, IntEnd, WholeNumberText(Whole),
                                  Els[Start].Token == fekIntGrouped);
    }
    // Numerator and denominator as digit texts: a value too large for a 64-bit fraction is a
    // whole number already, shown over 1 (or over the fixed denominator).
    std::string NumDigits;
    std::string DenDigitsText;
    bool ZeroNumerator = false;
    constexpr double WholeFrom = 9007199254740992.0; // 2^53
    // A fraction that reaches a whole one carries into the integer: 9.995 under "# ?/?" is 10,
    // not 9 1/1.
    auto Carry = [&] {
        IntText = ApplyIntegerRun(Start, IntEnd, WholeNumberText(std::trunc(Value) + 1),
                                  Els[Start].Token == fekIntGrouped);
    };
    if (FixedDenominator > 0) {
        double Numerator = RoundHalfAwayFloat(static_cast<double>(FixedDenominator) * Fraction);
        if (IntEnd > Start && Numerator >= static_cast<double>(FixedDenominator)) {
            Numerator = 0;
            Carry();
        }
        NumDigits = WholeNumberText(Numerator);
        DenDigitsText = std::to_string(FixedDenominator);
        ZeroNumerator = Numerator == 0;
    } else if (Fraction >= WholeFrom) {
        NumDigits = WholeNumberText(Fraction);
        DenDigitsText = "1";
    } else {
        // Ten digits already exceed what a double's fraction can tell apart.
        int64_t MaxDenominator = 1;
        for (int64_t Digit = 0; Digit < std::min<int64_t>(DenDigits, 10); ++Digit)
            MaxDenominator *= 10;
        int64_t Numerator = 0;
        int64_t Denominator = 0;
        ApproximateFraction(Fraction, std::max<int64_t>(MaxDenominator, 2), Numerator, Denominator);
        if (IntEnd > Start && Denominator > 0 && Numerator >= Denominator) {
            Numerator = 0;
            Carry();
        }
        NumDigits = std::to_string(Numerator);
        DenDigitsText = std::to_string(Denominator);
        ZeroNumerator = Numerator == 0;
    }
    std::string NumText = ApplyIntegerRun(NumStart, NumEnd, NumDigits, false);
    std::string DenText = ApplyIntegerRun(DenStart, DenEnd, DenDigitsText, false);
    std::string BeforeNum = LiteralTexts(Els, IntEnd, NumStart);
    std::string BeforeSlash = LiteralTexts(Els, NumEnd, Slash);
    std::string AfterSlash = LiteralTexts(Els, Slash + 1, DenStart);
    std::string SlashText = "/";
    bool Removed = false;
    if (ZeroNumerator && NumText.empty()) {
        Removed = true;
    } else if (ZeroNumerator && IsAllBlank(NumText)) {
        // As wide as the denominator's digit codes: a zero numerator's denominator is only the
        // largest one allowed, and no digit of it is shown. A fixed denominator has no digit
        // codes, and so no width.
        if (FixedDenominator > 0)
            DenText.clear();
        else
            DenText.assign(std::max(static_cast<size_t>(DenDigits), size_t{1}), ' ');
        SlashText = " ";
    }
    if (IntText.empty())
        BeforeNum.clear();
    std::string FractionText;
    if (!Removed)
        FractionText = BeforeNum + NumText + BeforeSlash + SlashText + AfterSlash + DenText;
    if (IntText.empty() && IsAllBlank(FractionText))
        IntText = "0";
    std::string Text = IntText + FractionText;
    Out += StartsWithInteger ? WithMinus(Text, true) : WithMinus(Text, false);
    return DenEnd;
}

namespace {

// The eras of the Japanese calendar from their first days; a day before the first is in none.
struct TJapaneseEra {
    int32_t Year, Month, Day;
    const char* Letter;
    const char* Initial;
    const char* Name;
};

constexpr TJapaneseEra JapaneseEras[] = {
    {2019, 5, 1, "R", "\u4EE4", "\u4EE4\u548C"},   {1989, 1, 8, "H", "\u5E73", "\u5E73\u6210"},
    {1926, 12, 25, "S", "\u662D", "\u662D\u548C"}, {1912, 7, 30, "T", "\u5927", "\u5927\u6B63"},
    {1868, 1, 1, "M", "\u660E", "\u660E\u6CBB"},
};

const TJapaneseEra* JapaneseEraOf(int32_t Year, int32_t Month, int32_t Day) {
    for (const TJapaneseEra& Era : JapaneseEras)
        if (std::tie(Year, Month, Day) >= std::tie(Era.Year, Era.Month, Era.Day))
            return &Era;
    return nullptr;
}

} // namespace

std::string TValueFormatter::DateTimeElement(const TsFormatElement& Element) const {
    int32_t Count = Element.IntValue;
    int32_t Width = std::abs(Count);
    switch (Element.Token) {
    case fekYear:
        if (Count == 1 || Count == 2)
            return TwoDigits(Parts.Year % 100);
        if (Count == 4)
            return std::to_string(Parts.Year);
        return {};
    case fekMonth:
        if (Parts.Month < 1 || Parts.Month > 12)
            return {};
        switch (Count) {
        case 1:
            return std::to_string(Parts.Month);
        case 2:
            return TwoDigits(Parts.Month);
        case 3:
            return Settings.ShortMonthNames[Parts.Month - 1];
        case 4:
            return Settings.LongMonthNames[Parts.Month - 1];
        default: {
            // Five letters or more: the name's first letter (one UTF-8 character).
            const std::string& Name = Settings.LongMonthNames[Parts.Month - 1];
            size_t Length = Name.empty() ? 0 : 1;
            while (Length < Name.size() &&
                   (static_cast<unsigned char>(Name[Length]) & 0xC0) == 0x80)
                ++Length;
            return Name.substr(0, Length);
        }
        }
    case fekDay:
        switch (Count) {
        case 1:
            return std::to_string(Parts.Day);
        case 2:
            return TwoDigits(Parts.Day);
        default:
            if (Parts.DayOfWeek < 1 || Parts.DayOfWeek > 7)
                return {};
            return Count == 3 ? Settings.ShortDayNames[Parts.DayOfWeek - 1]
                              : Settings.LongDayNames[Parts.DayOfWeek - 1];
        }
    case fekHour: {
        std::string Text;
        if (Count < 0) {
            Text = WholeText(Parts.Days * 24 + Parts.Hour);
        } else if (Element.TextValue == "AM") {
            int Hour = Parts.Hour % 12;
            Text = std::to_string(Hour == 0 ? 12 : Hour);
        } else {
            Text = std::to_string(Parts.Hour);
        }
        return Width == 2 && Text.size() == 1 ? "0" + Text : Text;
    }
    case fekMinute: {
        std::string Text = Count < 0 ? WholeText(Parts.Days * 1440 + Parts.Hour * 60 + Parts.Minute)
                                     : std::to_string(Parts.Minute);
        return Width == 2 && Text.size() == 1 ? "0" + Text : Text;
    }
    case fekSecond: {
        std::string Text = Count < 0 ? WholeText(Parts.Days * 86400 + Parts.Hour * 3600 +
                                                 Parts.Minute * 60 + Parts.Second)
                                     : std::to_string(Parts.Second);
        return Width == 2 && Text.size() == 1 ? "0" + Text : Text;
    }
    case fekMilliseconds:
        if (Count == 1)
            return std::to_string(RoundHalfAway(Parts.Millisecond / 100.0));
        if (Count == 2)
            return TwoDigits(RoundHalfAway(Parts.Millisecond / 10.0));
        if (Count == 3) {
            std::string Text = std::to_string(Parts.Millisecond);
            return std::string(3 - Text.size(), '0') + Text;
        }
        return {};
    case fekNumerals:
        return {};
    case fekEra:
    case fekEraYear: {
        if (Element.Token == fekEraYear && Element.TextValue == TaiwanYearMark)
            // Years before 1912 count back from it: 1911 is the year 1 before it.
            return std::to_string(Parts.Year >= 1912 ? Parts.Year - 1911 : 1912 - Parts.Year);
        const TJapaneseEra* Era = JapaneseEraOf(Parts.Year, Parts.Month, Parts.Day);
        if (Element.Token == fekEra) {
            if (Era == nullptr)
                return {};
            return Count == 1 ? Era->Letter : Count == 2 ? Era->Initial : Era->Name;
        }
        const int32_t Year = Era == nullptr ? Parts.Year : Parts.Year - Era->Year + 1;
        return Count >= 2 ? TwoDigits(Year) : std::to_string(Year);
    }
    case fekAmPm: {
        bool Before = Parts.Hour < 12;
        if (SameTextAscii(Element.TextValue, "ampm"))
            return Before ? Settings.TimeAMString : Settings.TimePMString;
        size_t Slash = Element.TextValue.find('/');
        if (Slash != std::string::npos)
            return Before ? Element.TextValue.substr(0, Slash)
                          : Element.TextValue.substr(Slash + 1);
        return Before ? "AM" : "PM";
    }
    case fekGeneral:
    case fekLiteral:
    case fekThousandSep:
    case fekDecimalSep:
    case fekMonthOrMinute:
    case fekDateTimeSep:
    case fekSign:
    case fekParenthesis:
    case fekIntHash:
    case fekIntZero:
    case fekIntSpace:
    case fekIntGrouped:
    case fekDecZero:
    case fekDecHash:
    case fekDecSpace:
    case fekExpChar:
    case fekExpSign:
    case fekExpDigits:
    case fekPercent:
    case fekScale:
    case fekFractionSlash:
    case fekNumHash:
    case fekNumSpace:
    case fekNumZero:
    case fekDenHash:
    case fekDenSpace:
    case fekDenZero:
    case fekDenFixed:
    case fekCurrency:
    case fekLocale:
    case fekColor:
    case fekCompareValue:
    case fekCompareOp:
    case fekSpace:
    case fekEscaped:
    case fekFill:
    case fekCharWidth:
    case fekTextPlaceholder:
        return {};
    }
    return {};
}

std::string TValueFormatter::Run() {
    bool HasDateTime = Section.Kinds.Contains(skDate) || Section.Kinds.Contains(skTime);
    if (HasDateTime) {
        int32_t MillisecondDigits = 3;
        bool Elapsed = false;
        bool ShowsMilliseconds = false;
        for (const auto& Element : Els) {
            if (Element.Token == fekMilliseconds && Element.IntValue >= 1 && Element.IntValue < 3)
                MillisecondDigits = std::min(MillisecondDigits, Element.IntValue);
            ShowsMilliseconds = ShowsMilliseconds || Element.Token == fekMilliseconds;
            Elapsed = Elapsed || ((Element.Token == fekHour || Element.Token == fekMinute ||
                                   Element.Token == fekSecond) &&
                                  Element.IntValue < 0);
        }
        // An elapsed time without parts of a second is rounded to the second (10.6 seconds
        // under [h]:mm:ss show 0:00:11). A clock shows the second (or the part of it shown) it
        // is in: 0.9996 seconds past noon under hh:mm:ss is 12:00:00, and 0.1 milliseconds before
        // midnight under h:mm:ss.0 23:59:59.9; 59.6 seconds past noon under d/m/yyyy h:mm are
        // 12:00, but with a day a time that rounds to midnight is the next day's.
        if (!ShowsMilliseconds)
            MillisecondDigits = 0;
        Parts = SplitDateTime(Value, MillisecondDigits, !Elapsed, Section.Kinds.Contains(skDate));
    }
    std::string Out;
    size_t Idx = 0;
    while (Idx < Els.size()) {
        const TsFormatElement& Element = Els[Idx];
        TsFormatElementKind Kind = Element.Token;
        if (IsIntRunKind(Kind)) {
            if (IsScientificRunAt(Idx))
                Idx = FormatScientificRun(Idx, Out);
            else if (IsFractionRunAt(Idx))
                Idx = FormatFractionRun(Idx, Out);
            else
                Idx = FormatFixedRun(Idx, Out);
            continue;
        }
        if (IsNumRunKind(Kind)) {
            if (IsFractionRunAt(Idx))
                Idx = FormatFractionRun(Idx, Out);
            else
                ++Idx;
            continue;
        }
        // A point with digit codes but no integer codes before it (".00").
        if (Kind == fekDecimalSep && !HasDateTime && Idx + 1 < Els.size() &&
            IsDecRunKind(Els[Idx + 1].Token)) {
            Idx = FormatFixedRun(Idx, Out);
            continue;
        }
        switch (Kind) {
        case fekGeneral:
            Out += GeneralText();
            break;
        case fekLiteral:
        case fekSign:
        case fekParenthesis:
        case fekPercent:
        case fekCurrency:
        case fekSpace:
        case fekEscaped:
            Out += Element.TextValue;
            break;
        case fekThousandSep:
            Out += Settings.ThousandSeparator;
            break;
        case fekDecimalSep:
            Out += Settings.DecimalSeparator;
            break;
        case fekDateTimeSep:
            if (Element.TextValue == "/")
                Out += Settings.DateSeparator;
            else if (Element.TextValue == ":")
                Out += Settings.TimeSeparator;
            else
                Out += Element.TextValue;
            break;
        case fekCharWidth:
            Out += ' ';
            break;
        case fekYear:
        case fekMonth:
        case fekDay:
        case fekHour:
        case fekMinute:
        case fekSecond:
        case fekMilliseconds:
        case fekAmPm:
        case fekEra:
        case fekEraYear:
            Out += DateTimeElement(Element);
            break;
        case fekMonthOrMinute:
        case fekIntHash:
        case fekIntZero:
        case fekIntSpace:
        case fekIntGrouped:
        case fekDecZero:
        case fekDecHash:
        case fekDecSpace:
        case fekExpChar:
        case fekExpSign:
        case fekExpDigits:
        case fekScale:
        case fekFractionSlash:
        case fekNumHash:
        case fekNumSpace:
        case fekNumZero:
        case fekDenHash:
        case fekDenSpace:
        case fekDenZero:
        case fekDenFixed:
        case fekLocale:
        case fekColor:
        case fekCompareValue:
        case fekCompareOp:
        case fekFill:
        case fekTextPlaceholder:
        case fekNumerals:
            break;
        }
        ++Idx;
    }
    // An elapsed time counts from zero either way: a negative one keeps its sign ("-12:00"),
    // unless it rounds to zero (-0.4 seconds under [h]:mm:ss is 0:00:00).
    if (HasDateTime && ShowMinus && Section.Kinds.Contains(skInterval) &&
        (Parts.Days != 0 || Parts.Hour != 0 || Parts.Minute != 0 || Parts.Second != 0 ||
         Parts.Millisecond != 0))
        return "-" + Out;
    if (MinusDue)
        Out.insert(0, 1, '-');
    return Out;
}

// The condition a section states ("[<=100]"), or none.
const TsFormatElement* ConditionOf(const TsFormatSection& Section) {
    for (const TsFormatElement& Element : Section.Elements)
        if (Element.Token == fekCompareValue)
            return &Element;
    return nullptr;
}

bool ConditionHolds(std::string_view Operator, double Value, double Bound) {
    if (Operator == "<")
        return Value < Bound;
    if (Operator == ">")
        return Value > Bound;
    if (Operator == "=")
        return Value == Bound;
    if (Operator == "<=")
        return Value <= Bound;
    if (Operator == ">=")
        return Value >= Bound;
    return Value != Bound;
}

// The serial of 0001-01-01, the first day a date is written for.
constexpr double FirstDaySerial = -693593;

// How many sections show numbers: a fourth section is the texts', and so is a last second or
// third that holds the text ("@"): "0.00;@" shows a negative by its first section, with a minus,
// and "0;0;@" a zero by its first. A text section in a number's place ("0;@;0") shows its
// literals alone.
size_t NumberSectionCount(const TsFormatSections& Sections) {
    const size_t Count = Sections.size();
    if (Count >= 2 && Count <= 3 && Sections.back().Kinds.Contains(skText))
        return Count - 1;
    return std::min<size_t>(Count, 3);
}

// The section a number is shown by: the first whose condition holds. A section that states none
// holds by its place, as in a format without conditions: of two, the first takes what is not
// negative; of three, the first the positive and the second the negative; the last of the number
// sections takes the rest. A section left empty shows nothing.
size_t SectionOfValue(const TsFormatSections& Sections, double Value) {
    const size_t Count = NumberSectionCount(Sections);
    if (Count <= 1)
        return 0;
    for (size_t Index = 0; Index + 1 < Count; ++Index) {
        if (const TsFormatElement* Condition = ConditionOf(Sections[Index])) {
            if (ConditionHolds(Condition->TextValue, Value, Condition->FloatValue))
                return Index;
            continue;
        }
        const bool Holds = Index == 0 ? (Count == 2 ? Value >= 0 : Value > 0) : Value < 0;
        if (Holds)
            return Index;
    }
    return Count - 1;
}

// ---------------------------------------------------------------------------------------------
// Native numerals ("[DBNum1][$-804]0")
// ---------------------------------------------------------------------------------------------

// The numerals of a locale as spreadsheet programs draw them: a whole number in words of tens,
// hundreds, thousands and groups of four digits; decimals and a year digit by digit.
struct TNativeNumerals {
    std::string_view Digits[10];
    /// Ten, hundred, thousand.
    std::string_view Units[3];
    /// Ten thousand, 10^8, 10^12.
    std::string_view Groups[3];
    /// No zero where digits are passed over (101 is "hundred one").
    bool OmitZero;
    /// No one before ten and hundred (10 is "ten", 100 "hundred").
    bool OmitOne;
    std::string_view Point;
    /// The minus of a digit format; General keeps "-".
    std::string_view Minus;
};

constexpr TNativeNumerals ChineseLower = {
    {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
    {"十", "百", "千"},
    {"万", "亿", "兆"},
    false,
    false,
    "．",
    "－"};
constexpr TNativeNumerals ChineseUpper = {
    {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"},
    {"拾", "佰", "仟"},
    {"万", "亿", "兆"},
    false,
    false,
    "点",
    "负"};
constexpr TNativeNumerals JapaneseLower = {
    {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
    {"十", "百", "千"},
    {"万", "億", "兆"},
    true,
    true,
    "・",
    "−"};
constexpr TNativeNumerals JapaneseUpper = {
    {"零", "壱", "弐", "参", "四", "伍", "六", "七", "八", "九"},
    {"拾", "百", "阡"},
    {"萬", "億", "兆"},
    true,
    true,
    "・",
    "−"};

// What a section's "[DBNumN]" asks for.
enum class TNumeralsUse {
    /// None, or a locale whose numerals are the ASCII digits: the digits are shown.
    Digits,
    Native,
    /// The locale's numerals digit by digit ("[$-1E000804]": the numeral byte 1E): 123 is 一二三.
    DigitByDigit,
    /// Numerals of a kind or locale not written here.
    Unknown
};

TNumeralsUse NumeralsOf(const TsFormatSection& Section, const TNativeNumerals*& Native) {
    int32_t Kind = 0;
    uint32_t Lcid = 0;
    bool HasLocale = false;
    for (const TsFormatElement& Element : Section.Elements) {
        if (Element.Token == fekNumerals) {
            Kind = Element.IntValue;
        } else if (Element.Token == fekLocale) {
            const char* Begin = Element.TextValue.data();
            const char* End = Begin + Element.TextValue.size();
            auto [Ptr, Ec] = std::from_chars(Begin, End, Lcid, 16);
            HasLocale = Ec == std::errc() && Ptr == End;
        }
    }
    if (!HasLocale)
        return TNumeralsUse::Digits;
    // The language of the locale's low word: Chinese, Japanese and Korean have numerals of
    // their own.
    const uint32_t Language = Lcid & 0xFFFF;
    const uint32_t Primary = Language & 0x3FF;
    if (Primary != 0x04 && Primary != 0x11 && Primary != 0x12)
        return TNumeralsUse::Digits;
    // The numeral byte of the locale: 1E draws the digits one by one, and beside a "[DBNumN]"
    // it is shown in ways not written here.
    if ((Lcid >> 24) == 0x1E) {
        Native = &ChineseLower;
        return Kind == 0 ? TNumeralsUse::DigitByDigit : TNumeralsUse::Unknown;
    }
    if (Kind == 0)
        return TNumeralsUse::Digits;
    if (Language == 0x0804 && (Kind == 1 || Kind == 2))
        Native = Kind == 1 ? &ChineseLower : &ChineseUpper;
    else if (Language == 0x0411 && (Kind == 1 || Kind == 2))
        Native = Kind == 1 ? &JapaneseLower : &JapaneseUpper;
    else
        return TNumeralsUse::Unknown;
    return TNumeralsUse::Native;
}

std::string NativeDigits(std::string_view Digits, const TNativeNumerals& Native) {
    std::string Text;
    for (char Digit : Digits)
        Text += Native.Digits[Digit - '0'];
    return Text;
}

// A whole number of up to 15 digits in words: each group of four digits with its thousands,
// hundreds and tens, followed by its group's word; one zero where digits are passed over
// between others (not after a group's word when the next group starts with a digit).
std::string NativeWholeNumber(std::string_view Digits, const TNativeNumerals& Native) {
    if (Digits.find_first_not_of('0') == std::string_view::npos)
        return std::string(Native.Digits[0]);
    std::string Text;
    bool ZeroDue = false;
    const size_t Count = Digits.size();
    for (size_t Idx = 0; Idx < Count; ++Idx) {
        const size_t Place = Count - 1 - Idx;
        const size_t Unit = Place % 4;
        const size_t Group = Place / 4;
        const int Digit = Digits[Idx] - '0';
        if (Digit == 0) {
            ZeroDue = ZeroDue || !Text.empty();
        } else {
            if (ZeroDue && !Native.OmitZero)
                Text += Native.Digits[0];
            ZeroDue = false;
            if (!(Native.OmitOne && Digit == 1 && (Unit == 1 || Unit == 2)))
                Text += Native.Digits[Digit];
            if (Unit > 0)
                Text += Native.Units[Unit - 1];
        }
        // A group's word follows a group that holds a digit.
        if (Unit == 0 && Group > 0) {
            const size_t GroupStart = Idx >= 3 ? Idx - 3 : 0;
            if (Digits.substr(GroupStart, Idx - GroupStart + 1).find_first_not_of('0') !=
                std::string_view::npos) {
                Text += Native.Groups[Group - 1];
                ZeroDue = false;
            }
        }
    }
    return Text;
}

// A month, day or the like (1 to 99): tens without the one before them.
std::string NativeDatePart(int Value, const TNativeNumerals& Native) {
    if (Value < 10)
        return std::string(Native.Digits[Value]);
    std::string Text(Value / 10 == 1 ? std::string_view() : Native.Digits[Value / 10]);
    Text += Native.Units[0];
    if (Value % 10 != 0)
        Text += Native.Digits[Value % 10];
    return Text;
}

bool IsPlainLiteral(TsFormatElementKind Kind) {
    return Kind == fekLiteral || Kind == fekSpace || Kind == fekEscaped;
}

bool IsWrittenAside(TsFormatElementKind Kind) {
    return Kind == fekNumerals || Kind == fekLocale || Kind == fekColor;
}

// A date in native numerals: the year digit by digit, the month and day in words. Only the codes
// whose native text is known are taken; a time, a name or an era is not.
bool NativeDateText(double Value, const TsFormatSection& Section, const TNativeNumerals& Native,
                    std::string& Out) {
    if (Value < 0 || Section.Kinds.Contains(skTime))
        return false;
    const TimeParts Parts = SplitDateTime(Value, 3);
    if (Parts.Year < 1 || Parts.Year > 9999)
        return false;
    for (const TsFormatElement& Element : Section.Elements) {
        const int32_t Count = Element.IntValue;
        if (IsWrittenAside(Element.Token))
            continue;
        if (IsPlainLiteral(Element.Token))
            Out += Element.TextValue;
        else if (Element.Token == fekDateTimeSep && Element.TextValue == "/")
            Out += "/";
        else if (Element.Token == fekYear && Count == 4)
            Out += NativeDigits(std::to_string(Parts.Year), Native);
        else if (Element.Token == fekYear && Count == 2)
            Out += NativeDigits(TwoDigits(Parts.Year % 100), Native);
        else if (Element.Token == fekMonth && (Count == 1 || Count == 2))
            Out += NativeDatePart(Parts.Month, Native);
        else if (Element.Token == fekDay && (Count == 1 || Count == 2))
            Out += NativeDatePart(Parts.Day, Native);
        else
            return false;
    }
    return true;
}

// A number in native numerals under General or under one digit code ("0", "#", "#,##0", "0.00"),
// with texts after it. Codes whose native text is not known are not taken.
bool NativeNumberText(double Value, const TsFormatSection& Section, const TNativeNumerals& Native,
                      const TFormatSettings& Settings, std::string& Out) {
    bool General = false;
    bool Digits = false;
    bool Hash = false;
    int Decimals = 0;
    bool Percent = false;
    std::string After;
    const Elements& Els = Section.Elements;
    for (size_t Idx = 0; Idx < Els.size(); ++Idx) {
        const TsFormatElement& Element = Els[Idx];
        const bool Started = General || Digits;
        if (IsWrittenAside(Element.Token))
            continue;
        if (Started && IsPlainLiteral(Element.Token)) {
            After += Element.TextValue;
        } else if (Started && Element.Token == fekPercent) {
            Percent = true;
            After += Element.TextValue;
        } else if (!Started && Element.Token == fekGeneral) {
            General = true;
        } else if (!Started && ((Element.Token == fekIntZero && Element.IntValue == 1) ||
                                (Element.Token == fekIntHash && Element.IntValue == 1) ||
                                (Element.Token == fekIntGrouped && Element.IntValue == 1))) {
            Digits = true;
            Hash = Element.Token == fekIntHash;
            if (Idx + 2 < Els.size() && Els[Idx + 1].Token == fekDecimalSep &&
                Els[Idx + 2].Token == fekDecZero) {
                Decimals = Els[Idx + 2].IntValue;
                Idx += 2;
            }
        } else {
            return false;
        }
    }
    if (!General && !Digits)
        return false;
    if (General && Percent)
        return false;
    const bool Negative = Value < 0;
    double Positive = std::fabs(Value) * (Percent ? 100 : 1);
    if (!(Positive < 1e15))
        return false;
    std::string IntPart;
    std::string DecPart;
    if (General) {
        const std::string Text = FormatGeneralValue(Positive, Settings);
        const size_t End = Text.find_first_not_of("0123456789");
        IntPart = Text.substr(0, End);
        if (End != std::string::npos) {
            // The decimals after the point; a scientific text is not written in numerals.
            DecPart = Text.substr(End + 1);
            if (IntPart.empty() || DecPart.find_first_not_of("0123456789") != std::string::npos)
                return false;
        }
    } else {
        FixedParts(Positive, Decimals, IntPart, DecPart);
    }
    std::string Number =
        Hash && IntPart == "0" ? std::string() : NativeWholeNumber(IntPart, Native);
    if (!DecPart.empty())
        Number += std::string(Native.Point) + NativeDigits(DecPart, Native);
    if (Negative) {
        // A negative that rounds to zero: which sign is shown is not known.
        if ((IntPart + DecPart).find_first_not_of('0') == std::string::npos)
            return false;
        Number.insert(0, General ? std::string_view("-") : Native.Minus);
    }
    Out += Number + After;
    return true;
}

// Whether a text section, which shows no number.
bool IsTextOnly(const TsFormatSection& Section) {
    return Section.Kinds.Contains(skText);
}

// The text of a value under a first section whose locale draws its numerals digit by digit: the
// section's own text with each digit drawn, the decimal point, the thousands separator and a digit
// code's minus in their full-width forms; a date's month and day in words, its year and times
// digit by digit. False for codes whose text is not known (scientific, names, AM/PM, eras) and
// for literal texts that hold digits (or, beside a number, its signs).
bool DigitNumeralsText(double Value, const TsFormatSections& Sections,
                       const TNativeNumerals& Native, const TFormatSettings& Settings,
                       std::string& Out) {
    const TsFormatSection& Section = Sections[0];
    const bool Dated = Section.Kinds.Contains(skDate) || Section.Kinds.Contains(skTime);
    if (Section.Kinds.Contains(skExponent) || (Dated && Value < 0))
        return false;
    // The same format in the locale's plain digits, each month and day left as a mark.
    constexpr char Mark = '\x01';
    TsNumFormatParams Plain;
    Plain.Sections = Sections;
    bool General = false;
    for (TsFormatElement& Element : Plain.Sections[0].Elements) {
        switch (Element.Token) {
        case fekLocale: {
            uint32_t Lcid = 0;
            const char* Begin = Element.TextValue.data();
            std::from_chars(Begin, Begin + Element.TextValue.size(), Lcid, 16);
            char Low[16];
            std::snprintf(Low, sizeof(Low), "%X", Lcid & 0xFFFF);
            Element.TextValue = Low;
            break;
        }
        case fekLiteral:
        case fekSpace:
        case fekEscaped:
        case fekCurrency:
            if (Element.TextValue.find_first_of(Dated ? "0123456789\x01" : "0123456789.,-\x01") !=
                std::string::npos)
                return false;
            break;
        case fekMonth:
        case fekDay:
            if (Element.IntValue != 1 && Element.IntValue != 2)
                return false;
            Element.TextValue = std::string(1, Mark) + (Element.Token == fekMonth ? 'M' : 'D');
            Element.Token = fekLiteral;
            break;
        case fekGeneral:
            General = true;
            break;
        case fekAmPm:
        case fekEra:
        case fekEraYear:
        case fekNumerals:
            return false;
        default:
            break;
        }
    }
    const std::string Text = FormatValueWithParams(Value, &Plain, Settings);
    if (General && Text.find_first_of("Ee") != std::string::npos)
        return false;
    const TimeParts Parts = SplitDateTime(Value, 3);
    for (size_t Idx = 0; Idx < Text.size(); ++Idx) {
        const char Ch = Text[Idx];
        if (Ch >= '0' && Ch <= '9')
            Out += Native.Digits[Ch - '0'];
        else if (Ch == Mark && Idx + 1 < Text.size())
            Out += NativeDatePart(Text[++Idx] == 'M' ? Parts.Month : Parts.Day, Native);
        else if (!Dated && Ch == Settings.DecimalSeparator)
            Out += Native.Point;
        else if (!Dated && Ch == Settings.ThousandSeparator)
            Out += "、";
        else if (!Dated && !General && Ch == '-' && Idx == 0)
            Out += Native.Minus;
        else
            Out += Ch;
    }
    return true;
}

// The text of a format whose sections use native numerals: false where it is not known.
bool NativeFormatText(double Value, const TsFormatSections& Sections,
                      const TFormatSettings& Settings, std::string& Out) {
    const TNativeNumerals* Native = nullptr;
    const TNumeralsUse Use = NumeralsOf(Sections[0], Native);
    if (Use != TNumeralsUse::Native && Use != TNumeralsUse::DigitByDigit)
        return false;
    // A later section chooses for itself, with or without numerals, in ways not written here.
    for (size_t Index = 1; Index < Sections.size(); ++Index)
        if (!IsTextOnly(Sections[Index]))
            return false;
    if (Use == TNumeralsUse::DigitByDigit)
        return DigitNumeralsText(Value, Sections, *Native, Settings, Out);
    const TsFormatSection& Section = Sections[0];
    if (Section.Kinds.Contains(skDate) || Section.Kinds.Contains(skTime))
        return NativeDateText(Value, Section, *Native, Out);
    return NativeNumberText(Value, Section, *Native, Settings, Out);
}

// Whether any section asks for numerals; Known tells whether they can be written.
bool UsesNumerals(const TsFormatSections& Sections, bool& Known) {
    bool Native = false;
    Known = true;
    for (size_t Index = 0; Index < Sections.size(); ++Index) {
        const TNativeNumerals* Numerals = nullptr;
        const TNumeralsUse Use = NumeralsOf(Sections[Index], Numerals);
        if (Use == TNumeralsUse::Unknown)
            Known = false;
        Native = Native || Use != TNumeralsUse::Digits;
    }
    return Native;
}

enum class TNativeShown { NotAsked, Written, Unknown };

// The text of a value under a format that asks for native numerals.
TNativeShown ShowNative(double Value, const TsNumFormatParams* Params,
                        const TFormatSettings& Settings, std::string& Out) {
    if (Params == nullptr || Params->Sections.empty() || std::isnan(Value))
        return TNativeShown::NotAsked;
    bool Known = true;
    if (!UsesNumerals(Params->Sections, Known))
        return TNativeShown::NotAsked;
    if (Known && std::isfinite(Value) && NativeFormatText(Value, Params->Sections, Settings, Out))
        return TNativeShown::Written;
    return TNativeShown::Unknown;
}

} // namespace

std::string ShownValueFault(double Value, const TsNumFormatParams* Params,
                            const TFormatSettings& Settings) {
    std::string Text;
    if (ShowNative(Value, Params, Settings, Text) == TNativeShown::Unknown)
        return "is shown in native numerals of a kind this program cannot write";
    if (Params == nullptr || Params->Sections.empty() || !std::isfinite(Value))
        return {};
    // A date counted back past the first day of the year 1 is shown with a year before it,
    // written in ways of its own.
    const size_t SectionIdx = SectionOfValue(Params->Sections, Value);
    const TsFormatSection& Section = Params->Sections[SectionIdx];
    if (SectionIdx == 0 && Section.Kinds.Contains(skDate) && !Section.Kinds.Contains(skInterval) &&
        std::floor(Value) < FirstDaySerial)
        return "is a day before the year 1, which this program cannot show";
    return {};
}

bool CanShowValue(double Value, const TsNumFormatParams* Params, const TFormatSettings& Settings) {
    return ShownValueFault(Value, Params, Settings).empty();
}

std::string FormatValueWithParams(double Value, const TsNumFormatParams* Params,
                                  const TFormatSettings& Settings) {
    if (std::isnan(Value))
        return {};
    std::string Native;
    switch (ShowNative(Value, Params, Settings, Native)) {
    case TNativeShown::Written:
        return Native;
    case TNativeShown::Unknown:
        return FormatGeneralValue(Value, Settings);
    case TNativeShown::NotAsked:
        break;
    }
    // A file may hold an infinite number; no digit code can show it.
    if (Params == nullptr || Params->Sections.empty() || std::isinf(Value))
        return FormatGeneralValue(Value, Settings);
    const TsFormatSections& Sections = Params->Sections;
    const size_t SectionIdx = SectionOfValue(Sections, Value);
    const TsFormatSection& Section = Sections[SectionIdx];
    // A format whose every section is a text's ("@", "@;@", "\"A\"@;\"B\"@") shows a number as
    // General would, as spreadsheet programs show it, rather than as a section's literals.
    if (std::all_of(Sections.begin(), Sections.end(), IsTextOnly))
        return FormatGeneralValue(Value, Settings);
    // A first section stated for the negatives ("[<0]", "[<=0]") shows them as the second does,
    // without a sign.
    const TsFormatElement* Condition = ConditionOf(Section);
    const bool ForNegatives = Condition != nullptr && Condition->FloatValue == 0 &&
                              (Condition->TextValue == "<" || Condition->TextValue == "<=");
    bool ShowMinus = SectionIdx == 0 && Value < 0 && !ForNegatives;
    // A date or a time of day before the first day counts back from it ("1899-12-23" for -7,
    // "18:00" for -0.25); an elapsed time keeps its sign.
    const bool CountsBack = (Section.Kinds.Contains(skDate) || Section.Kinds.Contains(skTime)) &&
                            !Section.Kinds.Contains(skInterval);
    if (CountsBack && ShowMinus) {
        TValueFormatter Formatter(Section, Settings, Value, false);
        return Formatter.Run();
    }
    double Positive = std::fabs(Value);
    if (Section.Kinds.Contains(skPercent))
        Positive *= 100;
    if (Section.Kinds.Contains(skScaled))
        Positive *= Section.Factor;
    if (std::isinf(Positive))
        return FormatGeneralValue(std::copysign(Positive, Value), Settings);
    TValueFormatter Formatter(Section, Settings, Positive, ShowMinus);
    return Formatter.Run();
}

// ---------------------------------------------------------------------------------------------
// Format strings of the predefined kinds
// ---------------------------------------------------------------------------------------------

std::string BuildNumberFormatString(TsNumberFormat Kind, const TFormatSettings& Settings,
                                    int32_t Decimals, int32_t MinIntDigits) {
    if (Kind >= nfShortDateTime && Kind <= nfTimeInterval)
        throw ESpreadsheetError("BuildNumberFormatString: Use BuildDateTimeFormatSstring to create "
                                "a format string for date/time values.");
    if (Decimals == -1)
        Decimals = Settings.CurrencyDecimals;
    std::string IntPart =
        MinIntDigits < 1 ? "#" : std::string(static_cast<size_t>(MinIntDigits), '0');
    std::string DecPart =
        Decimals <= 0 ? std::string() : "." + std::string(static_cast<size_t>(Decimals), '0');
    switch (Kind) {
    case nfFixed:
        return IntPart + DecPart;
    case nfFixedTh: {
        std::string Grouped = IntPart;
        while (Grouped.size() <= 3)
            Grouped.insert(Grouped.begin(), '#');
        Grouped.insert(Grouped.size() - 3, ",");
        return Grouped + DecPart;
    }
    case nfExp:
        return IntPart + DecPart + "E+00";
    case nfPercentage:
        return IntPart + DecPart + "%";
    case nfFraction:
        if (Decimals == 0)
            return "# ??"
                   "/??";
        return "# " + std::string(static_cast<size_t>(std::max(Decimals, 0)), '?') + "/" +
               std::string(static_cast<size_t>(std::max(Decimals, 0)), '?');
    case nfCurrency:
    case nfCurrencyRed:
        return BuildCurrencyFormatString(Kind, Settings, Decimals, Settings.CurrencyFormat,
                                         Settings.NegCurrFormat, Settings.CurrencyString);
    case nfText:
        return "@";
    case nfGeneral:
    case nfShortDateTime:
    case nfShortDate:
    case nfLongDate:
    case nfShortTime:
    case nfLongTime:
    case nfShortTimeAM:
    case nfLongTimeAM:
    case nfDayMonth:
    case nfMonthYear:
    case nfTimeInterval:
    case nfCustom:
        return {};
    }
    return {};
}

// Fills "%0:s" with the number pattern and "%1:s" with the symbol.
static std::string FillPattern(std::string_view Pattern, const std::string& Number,
                               const std::string& Symbol) {
    std::string Result;
    for (size_t Idx = 0; Idx < Pattern.size(); ++Idx) {
        if (Pattern.compare(Idx, 4, "%0:s") == 0) {
            Result += Number;
            Idx += 3;
        } else if (Pattern.compare(Idx, 4, "%1:s") == 0) {
            Result += Symbol;
            Idx += 3;
        } else {
            Result += Pattern[Idx];
        }
    }
    return Result;
}

std::string BuildCurrencyFormatString(TsNumberFormat Kind, const TFormatSettings& Settings,
                                      int32_t Decimals, int32_t PosCurrFormat,
                                      int32_t NegCurrFormat, const std::string& CurrencySymbol,
                                      bool Accounting) {
    static constexpr std::string_view PosPatterns[] = {"%1:s%0:s", "%0:s%1:s", "%1:s %0:s",
                                                       "%0:s %1:s"};
    static constexpr std::string_view NegPatterns[] = {
        "(%1:s%0:s)", "-%1:s%0:s",  "%1:s-%0:s",   "%1:s%0:s-",  "(%0:s%1:s)", "-%0:s%1:s",
        "%0:s-%1:s",  "%0:s%1:s-",  "-%0:s %1:s",  "-%1:s %0:s", "%0:s %1:s-", "%1:s %0:s-",
        "%1:s -%0:s", "%0:s- %1:s", "(%1:s %0:s)", "(%0:s %1:s)"};
    int32_t Pos = PosCurrFormat < 0 ? Settings.CurrencyFormat : PosCurrFormat;
    int32_t Neg = NegCurrFormat < 0 ? Settings.NegCurrFormat : NegCurrFormat;
    Pos = std::min(Pos, 3);
    Neg = std::min(Neg, 15);
    if (Decimals < 0)
        Decimals = Settings.CurrencyDecimals;
    std::string Symbol = CurrencySymbol == "?" ? Settings.CurrencyString : CurrencySymbol;
    if (!Symbol.empty())
        Symbol = "[$" + Symbol + "]";
    std::string D = std::string(static_cast<size_t>(Decimals), '0');
    if (Decimals > 0)
        D.insert(D.begin(), '.');
    bool Red = Kind == nfCurrencyRed;

    std::string PosText(PosPatterns[Pos]);
    if (Accounting) {
        if (Neg == 0 || Neg == 14)
            PosText += "_)";
        else if (Neg == 3 || Neg == 11)
            PosText += "_-";
        else if (Neg == 4 || Neg == 15)
            PosText.insert(0, "_(");
        else if (Neg == 5 || Neg == 8)
            PosText.insert(0, "_-");
    }
    if (!Symbol.empty()) {
        return FillPattern(PosText, "#,##0" + D, Symbol) + ";" + (Red ? "[red]" : "") +
               FillPattern(NegPatterns[Neg], "#,##0" + D, Symbol) + ";" +
               FillPattern(PosText, "0" + D, Symbol);
    }
    std::string Result = "#,##0" + D + (Red ? ";[red]" : ";");
    switch (Neg) {
    case 0:
    case 14:
    case 15:
        Result += "(#,##0" + D + ")";
        break;
    case 1:
    case 2:
    case 5:
    case 6:
    case 8:
    case 9:
    case 12:
        Result += "-#,##0" + D;
        break;
    default:
        Result += "#,##0" + D + "-";
        break;
    }
    return Result + ";0" + D;
}

// Drops every A or a with the run of "/", M, P, m, p after it and the one character after that.
static std::string StripAmPmFromFormat(const std::string& Format) {
    std::string Result;
    for (size_t Idx = 0; Idx < Format.size(); ++Idx) {
        char Ch = Format[Idx];
        if (Ch != 'A' && Ch != 'a') {
            Result += Ch;
            continue;
        }
        size_t End = Idx + 1;
        while (End < Format.size() &&
               std::string_view("/MPmp").find(Format[End]) != std::string_view::npos)
            ++End;
        Idx = End; // the loop's step skips the one character after the run
    }
    return Result;
}

static std::string AppendAmPmToTimeFormat(const std::string& Format) {
    if (Format.find_first_of("Aa") != std::string::npos)
        return Format;
    return StripAmPmFromFormat(Format) + " AM/PM";
}

static bool IsOneOf(char Ch, std::string_view Letters) {
    return Letters.find(Ch) != std::string_view::npos;
}

// The short date format without the year (day-month) or without the day (month-year), with the
// month at least abbreviated.
static std::string PartialDateFormat(const std::string& ShortDate, bool DayMonth) {
    std::string_view Removed = DayMonth ? "Yy" : "Dd";
    std::string_view Kept = DayMonth ? "DdMm" : "MmYy";
    std::string Text;
    for (char Ch : ShortDate) {
        if (!IsOneOf(Ch, Removed))
            Text += Ch;
    }
    size_t First = 0;
    while (First < Text.size() && !IsOneOf(Text[First], Kept))
        ++First;
    size_t Last = Text.size();
    while (Last > First && !IsOneOf(Text[Last - 1], Kept))
        --Last;
    Text = Text.substr(First, Last - First);
    size_t MonthStart = Text.find_first_of("Mm");
    if (MonthStart == std::string::npos)
        return Text;
    size_t MonthEnd = MonthStart;
    while (MonthEnd < Text.size() && IsOneOf(Text[MonthEnd], "Mm"))
        ++MonthEnd;
    if (MonthEnd - MonthStart < 3)
        Text.insert(MonthEnd, 3 - (MonthEnd - MonthStart), Text[MonthStart]);
    return Text;
}

std::string MakeIntervalFormat(const std::string& FormatString) {
    if (!FormatString.empty() && FormatString[0] == '[')
        return FormatString;
    size_t Colon = FormatString.find(':');
    if (Colon == std::string::npos)
        return "[" + FormatString + "]";
    return "[" + FormatString.substr(0, Colon) + "]" + FormatString.substr(Colon);
}

std::string BuildDateTimeFormatString(TsNumberFormat Kind, const TFormatSettings& Settings,
                                      const std::string& FormatString) {
    switch (Kind) {
    case nfShortDateTime:
        return Settings.ShortDateFormat + " " + Settings.ShortTimeFormat;
    case nfShortDate:
        return Settings.ShortDateFormat;
    case nfLongDate:
        return Settings.LongDateFormat;
    case nfShortTime:
        return StripAmPmFromFormat(Settings.ShortTimeFormat);
    case nfLongTime:
        return StripAmPmFromFormat(Settings.LongTimeFormat);
    case nfShortTimeAM:
        return AppendAmPmToTimeFormat(Settings.ShortTimeFormat);
    case nfLongTimeAM:
        return AppendAmPmToTimeFormat(Settings.LongTimeFormat);
    case nfDayMonth:
        return PartialDateFormat(Settings.ShortDateFormat, true);
    case nfMonthYear:
        return PartialDateFormat(Settings.ShortDateFormat, false);
    case nfTimeInterval:
        return FormatString.empty() ? "[h]:nn:ss" : MakeIntervalFormat(FormatString);
    case nfGeneral:
    case nfFixed:
    case nfFixedTh:
    case nfExp:
    case nfPercentage:
    case nfFraction:
    case nfCurrency:
    case nfCurrencyRed:
    case nfText:
    case nfCustom:
        return {};
    }
    return {};
}

std::string BuildFractionFormatString(bool Mixed, int32_t NumDigits, int32_t DenomDigits) {
    std::string Numerator(static_cast<size_t>(std::max(NumDigits, 0)), '?');
    std::string Result;
    if (DenomDigits < 0)
        Result = Numerator + "/" + std::to_string(-static_cast<int64_t>(DenomDigits));
    else
        Result = Numerator + "/" + std::string(static_cast<size_t>(DenomDigits), '?');
    return Mixed ? "# " + Result : Result;
}

namespace {

bool HasTextPlaceholder(const TsFormatSection& Section) {
    return std::any_of(Section.Elements.begin(), Section.Elements.end(),
                       [](const TsFormatElement& E) { return E.Token == fekTextPlaceholder; });
}

} // namespace

std::string FormatTextWithParams(std::string_view Text, const TsNumFormatParams* Params,
                                 std::string* Fault) {
    if (Params == nullptr || Params->Sections.empty())
        return std::string(Text);
    const TsFormatSections& Sections = Params->Sections;
    const size_t Count = Sections.size();
    const TsFormatSection* Section = nullptr;
    // Which section shows a text, as LibreOffice takes it: the fourth always; of one to three,
    // the last when it has "@", but the first when every one has it (`"a"@;"b"@;"c"@` shows
    // "a" before the text).
    if (Count >= 4) {
        Section = &Sections[3];
    } else if (HasTextPlaceholder(Sections[Count - 1])) {
        const bool EveryHas = std::all_of(Sections.begin(), Sections.end(),
                                          [](const auto& S) { return HasTextPlaceholder(S); });
        Section = EveryHas ? &Sections[0] : &Sections[Count - 1];
    }
    if (Section == nullptr)
        return std::string(Text);
    std::string Result;
    for (const TsFormatElement& Element : Section->Elements) {
        switch (Element.Token) {
        case fekLiteral:
        case fekSpace:
            Result += Element.TextValue;
            break;
        case fekTextPlaceholder:
            Result += Text;
            break;
        case fekCharWidth:
            // The blank as wide as the character; a text export writes one blank.
            Result += ' ';
            break;
        case fekFill:
            // A text export fills with nothing.
        case fekColor:
        case fekLocale:
        case fekNumerals:
            break;
        case fekGeneral:
            if (Section->Elements.size() == 1)
                return std::string(Text);
            [[fallthrough]];
        default:
            if (Fault != nullptr)
                *Fault = "has codes in its text section which this program cannot show a text by";
            return std::string(Text);
        }
    }
    return Result;
}
