// Number texts told apart by kind and converted to plain number texts.
#include "tables/UNumberFormatParser.h"

#include "tables/UDBImportSettings.h"
#include "tables/UValueFormatInternal.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

using namespace ValueFormatInternal;

std::string_view NumberFormatName(TNumberFormat Kind) {
    switch (Kind) {
    case TNumberFormat::nfUndefined:
        return "nfUndefined";
    case TNumberFormat::nfNetherlands:
        return "nfNetherlands";
    case TNumberFormat::nfBoolean:
        return "nfBoolean";
    case TNumberFormat::nfHex:
        return "nfHex";
    case TNumberFormat::nfDollar:
        return "nfDollar";
    case TNumberFormat::nfNumberInt:
        return "nfNumberInt";
    case TNumberFormat::nfNumberLong:
        return "nfNumberLong";
    case TNumberFormat::nfNormal:
        return "nfNormal";
    }
    return "nfUndefined";
}

static bool IsHexLetter(char Char) {
    return Char >= 'A' && Char <= 'F';
}

static bool IsDigit(char Char) {
    return Char >= '0' && Char <= '9';
}

bool IsHexText(std::string_view Text) {
    bool HasLetter = false;
    for (char Char : Text) {
        if (IsHexLetter(Char))
            HasLetter = true;
        else if (!IsDigit(Char))
            return false;
    }
    return HasLetter;
}

TNumberFormatParser::TNumberFormatParser()
    : FSystemDecimalSeparator(GetSystemDecimalSeparator()),
      FDecimalSeparator(TDBImportSettings::DecimalSeparator) {}

TNumberFormatParser::TNumberFormatParser(char DecimalSeparator, char SystemDecimalSeparator)
    : FSystemDecimalSeparator(SystemDecimalSeparator), FDecimalSeparator(DecimalSeparator) {}

TNumberFormat TNumberFormatParser::GetNumberFormat(const std::string& Text) const {
    if (TrimControls(Text).empty())
        return TNumberFormat::nfUndefined;
    if (IsNetherlandsNumber(Text))
        return TNumberFormat::nfNetherlands;
    if (IsBooleanText(Text))
        return TNumberFormat::nfBoolean;
    if (IsHexNumber(Text))
        return TNumberFormat::nfHex;
    if (IsDollarNumber(Text))
        return TNumberFormat::nfDollar;
    if (IsNumberIntText(Text))
        return TNumberFormat::nfNumberInt;
    if (IsNumberLongText(Text))
        return TNumberFormat::nfNumberLong;
    return TNumberFormat::nfNormal;
}

bool TNumberFormatParser::IsNetherlandsNumber(const std::string& Text) const {
    if (FDecimalSeparator != FSystemDecimalSeparator)
        return FDecimalSeparator == ',';
    if (EndsWith(Text, "-"))
        return true;
    std::string Before;
    std::string Tail;
    if (!SplitFirst(Text, ",", Before, Tail) || Tail.empty())
        return false;
    // A point after the comma makes the comma a thousands separator ("$1,234.50", "1,234.5").
    if (Contains(Tail, "."))
        return false;
    // Three digits after the comma read as a thousands group, unless the number starts with "0,".
    if (Utf8Length(Tail) == 3)
        return Before == "0" || FSystemDecimalSeparator == ',';
    return !Contains(Tail, ",");
}

bool TNumberFormatParser::IsBooleanText(const std::string& Text) const {
    static const char* const Words[] = {"true", "false",        "y",           "n", "yes",
                                        "no",   "\xE6\x98\xAF", "\xE5\x90\xA6"};
    std::string Word = TrimControls(AsciiLower(Text));
    for (const char* Candidate : Words)
        if (Word == Candidate)
            return true;
    return false;
}

bool TNumberFormatParser::IsDollarNumber(const std::string& Text) const {
    std::string Cut = TrimControls(Text);
    return StartsWith(Cut, "$") || StartsWith(Cut, "US$");
}

bool TNumberFormatParser::IsNumberIntText(const std::string& Text) const {
    return StartsWith(TrimControls(Text), "NumberInt");
}

bool TNumberFormatParser::IsNumberLongText(const std::string& Text) const {
    return StartsWith(TrimControls(Text), "NumberLong");
}

std::string TNumberFormatParser::NetherlandsToNumber(const std::string& Text) const {
    std::string Result = Text;
    if (EndsWith(Result, "-")) {
        std::string Number;
        std::string Rest;
        if (SplitFirst(Result, "-", Number, Rest))
            Result = "-" + Number;
    }
    Result = ReplaceAll(Result, ".", "");
    return ReplaceAll(Result, ",", ".");
}

std::string TNumberFormatParser::BooleanToNumber(const std::string& Text) const {
    std::string Word = TrimControls(AsciiLower(Text));
    for (const char* Yes : {"true", "y", "yes", "\xE6\x98\xAF"})
        if (Word == Yes)
            return "1";
    return "0";
}

// A double written with at most 15 significant digits, as the general number format does:
// plain digits below 1e15, else a mantissa and "E" with the exponent ("1.84467440737096E19").
static std::string FormatGeneral15(double Value, char DecimalSeparator) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.15G", Value);
    std::string Text = Buffer;
    std::size_t Exponent = Text.find('E');
    if (Exponent == std::string::npos)
        return ReplaceAll(Text, ".", std::string(1, DecimalSeparator));
    std::string Mantissa = Text.substr(0, Exponent);
    if (Mantissa.find('.') != std::string::npos) {
        while (!Mantissa.empty() && Mantissa.back() == '0')
            Mantissa.pop_back();
        if (!Mantissa.empty() && Mantissa.back() == '.')
            Mantissa.pop_back();
    }
    int Power = std::stoi(Text.substr(Exponent + 1));
    return ReplaceAll(Mantissa, ".", std::string(1, DecimalSeparator)) + "E" +
           std::to_string(Power);
}

std::string TNumberFormatParser::HexToNumber(const std::string& Text) const {
    std::string Digits = TrimControls(Text);
    uint64_t Value = 0;
    bool Valid = !Digits.empty() && Digits.size() <= 16;
    for (char Char : Digits) {
        char Upper = AsciiUpper(std::string(1, Char))[0];
        if (IsDigit(Upper))
            Value = Value * 16 + static_cast<uint64_t>(Upper - '0');
        else if (IsHexLetter(Upper))
            Value = Value * 16 + static_cast<uint64_t>(Upper - 'A' + 10);
        else
            Valid = false;
    }
    if (!Valid)
        throw EKestrova("'" + Text + "' is not a valid hexadecimal number");
    if (Value < 1000000000000000ULL)
        return std::to_string(Value);
    return FormatGeneral15(static_cast<double>(Value), FSystemDecimalSeparator);
}

std::string TNumberFormatParser::DollarToNumber(const std::string& Text) const {
    std::string Before;
    std::string After;
    if (!SplitFirst(Text, "$", Before, After))
        return Text;
    return After;
}

// The text inside Opener...")"; the text unchanged when the opener is missing.
static std::string Unwrap(const std::string& Text, const std::string& Opener) {
    std::string Cut = TrimControls(Text);
    std::string Before;
    std::string Inner;
    if (!SplitFirst(Cut, Opener, Before, Inner))
        return Text;
    if (EndsWith(Inner, ")"))
        Inner.pop_back();
    return Inner;
}

std::string TNumberFormatParser::NumberIntToNumber(const std::string& Text) const {
    return Unwrap(Text, "NumberInt(");
}

std::string TNumberFormatParser::NumberLongToNumber(const std::string& Text) const {
    return Unwrap(Text, "NumberLong(");
}

std::string TNumberFormatParser::ConvertSpecialKind(const std::string& Text,
                                                    TNumberFormat Kind) const {
    switch (Kind) {
    case TNumberFormat::nfBoolean:
        return BooleanToNumber(Text);
    case TNumberFormat::nfHex:
        return HexToNumber(Text);
    case TNumberFormat::nfDollar:
        return DollarToNumber(Text);
    case TNumberFormat::nfNumberInt:
        return NumberIntToNumber(Text);
    case TNumberFormat::nfNumberLong:
        return NumberLongToNumber(Text);
    case TNumberFormat::nfUndefined:
    case TNumberFormat::nfNetherlands:
    case TNumberFormat::nfNormal:
        break;
    }
    return Text;
}

// Quotes around a number removed, blanks and control characters cut.
static std::string Unquoted(const std::string& Text) {
    std::string Result = TrimControls(Text);
    Result = Dequoted(Result, '\'');
    Result = Dequoted(Result, '"');
    return TrimControls(Result);
}

std::string TNumberFormatParser::ToDBNumberText(const std::string& Text, TNumberFormat Kind) const {
    std::string Result;
    switch (Kind) {
    case TNumberFormat::nfNetherlands:
        // The database reads numbers with the locale's separator.
        Result = FSystemDecimalSeparator == ',' ? Text : NetherlandsToNumber(Text);
        break;
    case TNumberFormat::nfBoolean:
    case TNumberFormat::nfHex:
    case TNumberFormat::nfDollar:
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong:
        Result = ConvertSpecialKind(Text, Kind);
        break;
    case TNumberFormat::nfNormal:
    case TNumberFormat::nfUndefined:
        // A plain number that no separator step would touch is the text itself: the common case
        // of a load, taken without the copies below.
        if (IsPlainNumberText(Text) && (FDecimalSeparator == FSystemDecimalSeparator ||
                                        Text.find(FDecimalSeparator) == std::string::npos))
            return Text;
        Result = Text;
        if (FDecimalSeparator != ',')
            Result = ReplaceAll(Result, ",", "");
        if (FDecimalSeparator != FSystemDecimalSeparator)
            Result = ReplaceAll(Result, std::string(1, FDecimalSeparator),
                                std::string(1, FSystemDecimalSeparator));
        break;
    }
    return Unquoted(Result);
}

std::string TNumberFormatParser::ToPlainNumberText(const std::string& Text,
                                                   TNumberFormat Kind) const {
    std::string Result;
    switch (Kind) {
    case TNumberFormat::nfNetherlands:
        Result = NetherlandsToNumber(Text);
        break;
    case TNumberFormat::nfBoolean:
    case TNumberFormat::nfHex:
    case TNumberFormat::nfDollar:
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong:
        Result = ConvertSpecialKind(Text, Kind);
        break;
    case TNumberFormat::nfNormal:
    case TNumberFormat::nfUndefined:
        Result = FDecimalSeparator == ',' ? ReplaceAll(Text, ",", ".") : ReplaceAll(Text, ",", "");
        break;
    }
    return Unquoted(Result);
}

std::string TNumberFormatParser::ConvertNumber(const std::string& Text, TNumberFormat Kind,
                                               const std::string& Target) const {
    if (Target == "DB")
        return ToDBNumberText(Text, Kind);
    return ToPlainNumberText(Text, Kind);
}

bool IsPlainNumberText(std::string_view Text) {
    size_t Pos = 0;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-'))
        ++Pos;
    size_t Digits = 0;
    while (Pos < Text.size() && IsDigit(Text[Pos])) {
        ++Pos;
        ++Digits;
    }
    if (Pos < Text.size() && Text[Pos] == '.') {
        ++Pos;
        while (Pos < Text.size() && IsDigit(Text[Pos])) {
            ++Pos;
            ++Digits;
        }
    }
    if (Digits == 0)
        return false;
    if (Pos < Text.size() && (Text[Pos] == 'e' || Text[Pos] == 'E')) {
        ++Pos;
        if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-'))
            ++Pos;
        size_t ExponentDigits = 0;
        while (Pos < Text.size() && IsDigit(Text[Pos])) {
            ++Pos;
            ++ExponentDigits;
        }
        if (ExponentDigits == 0)
            return false;
    }
    return Pos == Text.size();
}
