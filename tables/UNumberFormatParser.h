// Number texts in their many dresses (decimal comma, words, hex digits, dollars, NumberInt(...))
// told apart and converted to plain number texts.
#pragma once

#include <string>
#include <string_view>

/// The kinds of number text, in detection order after nfUndefined.
enum class TNumberFormat {
    nfUndefined,
    nfNetherlands,
    nfBoolean,
    nfHex,
    nfDollar,
    nfNumberInt,
    nfNumberLong,
    nfNormal,
};

/// The enumeration name of a kind ("nfNetherlands").
std::string_view NumberFormatName(TNumberFormat Kind);

/// Whether every character is a digit or an upper-case letter A-F and at least one is a letter.
bool IsHexText(std::string_view Text);

/// Tells the kind of a number text and converts it. Both separators are taken once, when the parser
/// is made: the locale's (process format settings) and the configured one (TDBImportSettings).
class TNumberFormatParser {
public:
    TNumberFormatParser();
    /// With explicit separators (the configured one and the locale's).
    TNumberFormatParser(char DecimalSeparator, char SystemDecimalSeparator);

    /// nfUndefined for a blank text; otherwise the first kind whose test holds, else nfNormal. A
    /// text that reads as a plain decimal number ("1E5") is never hexadecimal.
    TNumberFormat GetNumberFormat(const std::string& Text) const;
    /// Whether Text is written as a number of Kind, so that its conversion is the number the text
    /// means: the marks of a decimal point or comma layout stand where that layout puts them, a
    /// word column holds words, a hexadecimal column hexadecimal digits. A text that is no number
    /// of any kind passes for the point layout (the server judges it).
    bool IsWrittenAs(const std::string& Text, TNumberFormat Kind) const;
    /// Whether Text, read as hexadecimal, could as well be a decimal number: digits alone, or a
    /// decimal number with an exponent ("12", "1e2", "1E5").
    bool IsAmbiguousHex(const std::string& Text) const;
    /// The plain number text of Text read as Kind: for binding when Target is "DB" (exact), else
    /// for any other target. Throws EKestrova when a hexadecimal text does not convert.
    std::string ConvertNumber(const std::string& Text, TNumberFormat Kind,
                              const std::string& Target) const;
    /// Whether Text, trimmed, is written as Kind and converts for binding to itself: a plain number
    /// of the point layout that no separator step touches. ConvertNumber would return a copy.
    bool BindsAsWritten(std::string_view Text, TNumberFormat Kind) const;

    /// A decimal comma: when the separators differ, whether the configured one is ","; else a
    /// trailing "-", or a comma followed by a tail that is no thousands group (three characters,
    /// unless the number starts "0," or the locale writes ","), holds no further comma and no
    /// point.
    bool IsNetherlandsNumber(const std::string& Text) const;
    /// "true", "false", "y", "n", "yes", "no", "是" or "否", any case, blanks around ignored.
    bool IsBooleanText(const std::string& Text) const;
    bool IsHexNumber(const std::string& Text) const { return IsHexText(Text); }
    /// Begins with "$" or "US$" (blanks around ignored).
    bool IsDollarNumber(const std::string& Text) const;
    /// Begins with "NumberInt" / "NumberLong" (blanks around ignored).
    bool IsNumberIntText(const std::string& Text) const;
    bool IsNumberLongText(const std::string& Text) const;

    /// "1.234,56-" -> "-1234.56": a trailing sign moved to the front, "." removed, "," made ".".
    std::string NetherlandsToNumber(const std::string& Text) const;
    /// "1" for a yes word, "0" for anything else.
    std::string BooleanToNumber(const std::string& Text) const;
    /// The hexadecimal digits as a decimal number, every digit kept ("1A" -> "26").
    /// Throws EKestrova when the text is no hexadecimal number of at most 64 bits.
    std::string HexToNumber(const std::string& Text) const;
    /// The text after the first "$" (thousands commas stay).
    std::string DollarToNumber(const std::string& Text) const;
    /// The text inside NumberInt(...) / NumberLong(...); unchanged without the wrapper.
    std::string NumberIntToNumber(const std::string& Text) const;
    std::string NumberLongToNumber(const std::string& Text) const;

    /// The number text for binding into a statement.
    std::string ToDBNumberText(const std::string& Text, TNumberFormat Kind) const;
    /// The number text for every other target.
    std::string ToPlainNumberText(const std::string& Text, TNumberFormat Kind) const;

private:
    std::string ConvertSpecialKind(const std::string& Text, TNumberFormat Kind) const;

    char FSystemDecimalSeparator;
    char FDecimalSeparator;
};

/// What a column of numbers of Kind holds, for messages ("numbers with a decimal comma").
std::string_view NumberLayoutName(TNumberFormat Kind);

/// The number an accounting or wrapped text stands for: "(5)" is "-5", "NumberInt(5)" is "5";
/// a text without parentheses is returned as it is. Throws EKestrova for parentheses of any
/// other shape ("-(5)", "(5", "(-5)"), which no reading turns into one number.
std::string NumberInParentheses(const std::string& Text);

/// Whether the text is a plain decimal number a statement can hold as it is: optional sign,
/// digits with an optional "." and fraction, optional exponent.
bool IsPlainNumberText(std::string_view Text);
