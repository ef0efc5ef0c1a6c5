// Number texts told apart by kind and converted to plain number texts.
#include "tables/UNumberFormatParser.h"

#include "tables/UDBImportSettings.h"
#include "tables/UValueFormatInternal.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

using namespace ValueFormatInternal;

// Tells number notations apart and converts them to number text. GetNumberFormat names the kind a
// text suggests, IsWrittenAs checks whether a text fits a given kind, and ConvertNumber hands the
// text to ToDBNumberText, which writes the system's separator, or to ToPlainNumberText, which
// writes a decimal point. What a comma or point means depends on two separators held by the
// parser, the configured one and the system's. BindsAsWritten and IsPlainNumberText recognise the
// texts that need no conversion.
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
    // Reached only by a value outside the enumeration.
    return "nfUndefined";
}

// Upper case only. Callers that accept lower case convert the character or test for it themselves.
static bool IsHexLetter(char Char) {
    return Char >= 'A' && Char <= 'F';
}

static bool IsDigit(char Char) {
    return Char >= '0' && Char <= '9';
}

// Passes the exponent at Pos ("e5", "E-3"), when one stands there; false when it has no digits.
static bool SkipExponent(std::string_view Text, size_t& Pos) {
    // No exponent counts as success and leaves Pos where it was.
    if (Pos >= Text.size() || (Text[Pos] != 'e' && Text[Pos] != 'E'))
        return true;
    ++Pos;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-'))
        ++Pos;
    const size_t Start = Pos;
    while (Pos < Text.size() && IsDigit(Text[Pos]))
        ++Pos;
    // At least one digit must follow the letter and sign, so "1e" and "1e+" fail.
    return Pos > Start;
}

// Needs at least one letter: "1F" is accepted, while "123", "1f" and an empty text are not.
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

// The separators are taken when the parser is built; a setting changed later does not reach an
// existing parser.
TNumberFormatParser::TNumberFormatParser()
    : FSystemDecimalSeparator(GetSystemDecimalSeparator()),
      FDecimalSeparator(TDBImportSettings::DecimalSeparator) {}

TNumberFormatParser::TNumberFormatParser(char DecimalSeparator, char SystemDecimalSeparator)
    : FSystemDecimalSeparator(SystemDecimalSeparator), FDecimalSeparator(DecimalSeparator) {}

// The first matching test decides, so the order is part of the result. "1E5" is made of
// hexadecimal digits but is also a plain number, so it ends as nfNormal.
TNumberFormat TNumberFormatParser::GetNumberFormat(const std::string& Text) const {
    if (TrimControls(Text).empty())
        return TNumberFormat::nfUndefined;
    if (IsNetherlandsNumber(Text))
        return TNumberFormat::nfNetherlands;
    if (IsBooleanText(Text))
        return TNumberFormat::nfBoolean;
    // Only a letter that no decimal or exponent form explains makes a text hexadecimal.
    if (IsHexNumber(Text) && !IsPlainNumberText(Text))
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
    // When the configured separator differs from the system's, it alone decides and the text is
    // not looked at: with a comma configured, every non-blank text counts as this kind.
    if (FDecimalSeparator != FSystemDecimalSeparator)
        return FDecimalSeparator == ',';
    // A minus at the end, as in "12-", is enough.
    if (EndsWith(Text, "-"))
        return true;
    std::string Before;
    std::string Tail;
    // No comma, or nothing behind it, gives no sign of a decimal comma.
    if (!SplitFirst(Text, ",", Before, Tail) || Tail.empty())
        return false;
    // A point after the comma makes the comma a thousands separator ("$1,234.50", "1,234.5").
    if (Contains(Tail, "."))
        return false;
    // Three digits after the comma read as a thousands group, unless the number starts with "0,".
    if (Utf8Length(Tail) == 3)
        return Before == "0" || FSystemDecimalSeparator == ',';
    // A second comma means grouping, so "1,234,567" is refused while "12,5" is accepted.
    return !Contains(Tail, ",");
}

// The words that mean yes are repeated in BooleanToNumber. One added only here would be recognised
// and then converted to "0".
bool TNumberFormatParser::IsBooleanText(const std::string& Text) const {
    static const char* const Words[] = {"true", "false",        "y",           "n", "yes",
                                        "no",   "\xE6\x98\xAF", "\xE5\x90\xA6"};
    std::string Word = TrimControls(AsciiLower(Text));
    for (const char* Candidate : Words)
        if (Word == Candidate)
            return true;
    return false;
}

// The dollar sign must come first, so "-$5" is not of this kind.
bool TNumberFormatParser::IsDollarNumber(const std::string& Text) const {
    std::string Cut = TrimControls(Text);
    return StartsWith(Cut, "$") || StartsWith(Cut, "US$");
}

// Looks at the opening word only, in exactly this case; IsWrittenAs also demands the parentheses
// and the digits.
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
        // The trailing minus moves to the front: "1.234,56-" becomes "-1.234,56".
        if (SplitFirst(Result, "-", Number, Rest))
            Result = "-" + Number;
    }
    // The group points must go before the comma becomes a point, or the decimal point would be
    // dropped with them: "-1.234,56" becomes "-1234,56" and then "-1234.56".
    Result = ReplaceAll(Result, ".", "");
    return ReplaceAll(Result, ",", ".");
}

// Any word outside the list gives "0", even one that is no boolean at all, so the kind has to be
// settled before the call.
std::string TNumberFormatParser::BooleanToNumber(const std::string& Text) const {
    std::string Word = TrimControls(AsciiLower(Text));
    for (const char* Yes : {"true", "y", "yes", "\xE6\x98\xAF"})
        if (Word == Yes)
            return "1";
    return "0";
}

std::string TNumberFormatParser::HexToNumber(const std::string& Text) const {
    std::string Digits = TrimControls(Text);
    uint64_t Value = 0;
    // Sixteen digits fill the 64 bits of Value; a longer text would wrap round to another number.
    bool Valid = !Digits.empty() && Digits.size() <= 16;
    for (char Char : Digits) {
        // Accepts lower case, unlike IsHexText. "1f" gives 1 * 16 + 15 = 31.
        char Upper = AsciiUpper(std::string(1, Char))[0];
        if (IsDigit(Upper))
            Value = Value * 16 + static_cast<uint64_t>(Upper - '0');
        else if (IsHexLetter(Upper))
            Value = Value * 16 + static_cast<uint64_t>(Upper - 'A' + 10);
        else
            Valid = false;
    }
    // Thrown for empty or overlong text and for any other character, including a sign or the "x"
    // of a prefix.
    if (!Valid)
        throw EKestrova(QuotedValueForMessage(Text) + " is not a valid hexadecimal number");
    // Every digit kept: fifteen significant digits would store another number.
    return std::to_string(Value);
}

// Cuts up to and including the first dollar sign, so "US$5" and "$5" both give "5".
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
    // A missing closing parenthesis is tolerated: "NumberInt(5" gives "5" too.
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

// Holds the kinds whose conversion does not depend on the separators. The other three come back
// unchanged, because both callers treat them on their own.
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
    // Per value on the load path: a text that opens with no quote is only trimmed.
    const std::string_view Trimmed = TrimControlsView(Text);
    if (Trimmed.empty() || (Trimmed.front() != '\'' && Trimmed.front() != '"'))
        return std::string(Trimmed);
    std::string Result(Trimmed);
    Result = Dequoted(Result, '\'');
    Result = Dequoted(Result, '"');
    // Trimmed again for blanks that stood inside the quotes, as in "' 5 '".
    return TrimControls(Result);
}

// Whether Text is a number laid out with Group between groups of three digits (optional) and
// Decimal before the fraction: a sign in front (or, with TrailingSign, at the end), and with
// Exponent an exponent after the digits. "0,123" has no thousands grouping: a first group is no
// "0".
static bool IsLaidOutNumber(std::string_view Text, char Group, char Decimal, bool TrailingSign,
                            bool Exponent) {
    size_t Pos = 0;
    bool Signed = false;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
        ++Pos;
        Signed = true;
    }
    // A closing minus counts only without a leading sign, so "-5-" keeps it and fails the final
    // test. Only the local view is shortened.
    if (TrailingSign && !Signed && !Text.empty() && Text.back() == '-')
        Text.remove_suffix(1);
    // Run counts the digits since the last separator, Whole all digits before the fraction.
    size_t Run = 0;
    size_t Whole = 0;
    bool Grouped = false;
    size_t FirstRunStart = Pos;
    while (Pos < Text.size() && (IsDigit(Text[Pos]) || Text[Pos] == Group)) {
        if (Text[Pos] == Group) {
            if (!Grouped) {
                // The first group has one to three digits: "1,234" passes, while "1234,567" and
                // "0,123" do not.
                if (Run == 0 || Run > 3 || Text[FirstRunStart] == '0')
                    return false;
                Grouped = true;
            } else if (Run != 3) {
                // Later groups are full: "1,23,456" fails at its second comma.
                return false;
            }
            Run = 0;
        } else {
            ++Run;
            ++Whole;
        }
        ++Pos;
    }
    // The last group has no separator behind it, so it is checked here; "1,23" fails.
    if (Grouped && Run != 3)
        return false;
    size_t Fraction = 0;
    if (Pos < Text.size() && Text[Pos] == Decimal) {
        ++Pos;
        while (Pos < Text.size() && IsDigit(Text[Pos])) {
            ++Pos;
            ++Fraction;
        }
    }
    // One digit on either side is enough: ".5" and "5." pass, a lone "." or sign does not.
    if (Whole + Fraction == 0)
        return false;
    if (Exponent && !SkipExponent(Text, Pos))
        return false;
    // Anything left over refuses the text, including an exponent where none is allowed.
    return Pos == Text.size();
}

// Takes both cases and needs no letter, so "12" passes. The length limit is that of HexToNumber.
static bool IsHexDigitText(std::string_view Text) {
    if (Text.empty() || Text.size() > 16)
        return false;
    for (char Char : Text)
        if (!IsDigit(Char) && !IsHexLetter(Char) && !(Char >= 'a' && Char <= 'f'))
            return false;
    return true;
}

bool TNumberFormatParser::IsWrittenAs(const std::string& Text, TNumberFormat Kind) const {
    const std::string Cut = Unquoted(Text);
    // An empty value contradicts no kind.
    if (Cut.empty())
        return true;
    switch (Kind) {
    case TNumberFormat::nfUndefined:
        return true;
    case TNumberFormat::nfNormal:
        // Commas are dropped as thousands separators: only where they group thousands.
        if (FDecimalSeparator == ',' || Cut.find(',') == std::string::npos)
            return true;
        // With a decimal point "1,234.5" fits and "12,5" does not.
        return IsLaidOutNumber(Cut, ',', FDecimalSeparator, false, true);
    case TNumberFormat::nfNetherlands:
        // "1.234,56" and "1234,5-" fit; an exponent does not.
        if (!IsLaidOutNumber(Cut, '.', ',', true, false))
            return false;
        // Found by its values, not configured: a text that the point layout reads as another
        // number ("1.234") says nothing of which one it is.
        if (FDecimalSeparator == FSystemDecimalSeparator && FSystemDecimalSeparator == '.' &&
            Cut.find(',') == std::string::npos && Cut.find('.') == Cut.rfind('.') &&
            Cut.find('.') != std::string::npos)
            return false;
        // "1.234.567" still fits, because with two points it cannot be a number with a decimal
        // point.
        return true;
    case TNumberFormat::nfBoolean:
        return IsBooleanText(Cut);
    case TNumberFormat::nfHex:
        // Digits alone and forms such as "1E5" are left out, as they are plain numbers too;
        // IsAmbiguousHex reports those.
        return IsHexDigitText(Cut) && !IsPlainNumberText(Cut);
    case TNumberFormat::nfDollar: {
        std::string Before;
        std::string After;
        // Nothing but "US" may stand before the sign. A minus is accepted behind it, as in "$-5".
        if (!SplitFirst(Cut, "$", Before, After) || (Before != "" && Before != "US"))
            return false;
        return IsLaidOutNumber(After, ',', '.', false, false);
    }
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong: {
        const std::string Opener =
            Kind == TNumberFormat::nfNumberInt ? "NumberInt(" : "NumberLong(";
        if (!StartsWith(Cut, Opener) || !EndsWith(Cut, ")"))
            return false;
        // For "NumberInt(42)" the length is 13 - 10 - 1 = 2. The tests above guarantee that opener
        // and closing parenthesis are both there, so it cannot go below zero.
        const std::string Inner = Cut.substr(Opener.size(), Cut.size() - Opener.size() - 1);
        // Grouping and fractions are ruled out afterwards, which leaves digits with an optional
        // sign.
        return IsLaidOutNumber(Inner, ',', '.', false, false) &&
               Inner.find_first_of(",.") == std::string::npos;
    }
    }
    return false;
}

// True for texts that are valid both ways with different readings possible: "1E5" is 100000 as a
// plain number and 485 as a hexadecimal one.
bool TNumberFormatParser::IsAmbiguousHex(const std::string& Text) const {
    const std::string Cut = Unquoted(Text);
    return IsHexDigitText(Cut) && IsPlainNumberText(Cut);
}

// Wording for display. Undefined and normal numbers share the last text.
std::string_view NumberLayoutName(TNumberFormat Kind) {
    switch (Kind) {
    case TNumberFormat::nfNetherlands:
        return "numbers with a decimal comma";
    case TNumberFormat::nfBoolean:
        return "true/false words";
    case TNumberFormat::nfHex:
        return "hexadecimal numbers";
    case TNumberFormat::nfDollar:
        return "dollar amounts";
    case TNumberFormat::nfNumberInt:
        return "NumberInt(...) numbers";
    case TNumberFormat::nfNumberLong:
        return "NumberLong(...) numbers";
    case TNumberFormat::nfUndefined:
    case TNumberFormat::nfNormal:
        break;
    }
    return "numbers with a decimal point";
}

std::string NumberInParentheses(const std::string& Text) {
    // Per number of a load: most have no parenthesis, and keep their text as it is.
    if (Text.find_first_of("()") == std::string::npos)
        return Text;
    const std::string Cut = TrimControls(Text);
    const size_t Open = Cut.find('(');
    // The first closing parenthesis must also be the last character, which rules out a second one.
    const size_t Close = Cut.find(')');
    const bool OneEach = Open != std::string::npos && Close == Cut.size() - 1 &&
                         Cut.find('(', Open + 1) == std::string::npos && Close > Open;
    if (OneEach && Open == 0) {
        // An accounting negative: the sign is the parentheses, so none may stand inside.
        const std::string Inner = TrimControls(Cut.substr(1, Close - 1));
        // "( 5 )" gives "-5", whereas "(-5)" and "()" fall through to the error.
        if (!Inner.empty() && Inner[0] != '-' && Inner[0] != '+')
            return "-" + Inner;
    } else if (OneEach) {
        // Case is ignored here, unlike in IsNumberIntText. What stands inside is returned without
        // a check that it is a number.
        const std::string Wrapper = AsciiLower(Cut.substr(0, Open));
        if (Wrapper == "numberint" || Wrapper == "numberlong")
            return Cut.substr(Open + 1, Close - Open - 1);
    }
    throw EKestrova(QuotedValueForMessage(Text) +
                    " is not a number: only a negative amount stands in parentheses, as (5)");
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
        // Order matters. With a point configured and a comma as the system separator "1,234.5"
        // first loses its comma and then becomes "1234,5"; the other way round the decimal comma
        // would be removed.
        Result = Text;
        // With a comma configured the comma is the decimal sign and must survive for the next
        // step.
        if (FDecimalSeparator != ',')
            Result = ReplaceAll(Result, ",", "");
        if (FDecimalSeparator != FSystemDecimalSeparator)
            Result = ReplaceAll(Result, std::string(1, FDecimalSeparator),
                                std::string(1, FSystemDecimalSeparator));
        break;
    }
    return Unquoted(Result);
}

// Unlike ToDBNumberText it ignores the system separator, so its text can be used where a point is
// expected whatever the locale.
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
        // With a comma configured "1,5" becomes "1.5"; otherwise commas are grouping and "1,234.5"
        // becomes "1234.5".
        Result = FDecimalSeparator == ',' ? ReplaceAll(Text, ",", ".") : ReplaceAll(Text, ",", "");
        break;
    }
    return Unquoted(Result);
}

std::string TNumberFormatParser::ConvertNumber(const std::string& Text, TNumberFormat Kind,
                                               const std::string& Target) const {
    // Any target other than exactly "DB" gets the plain form.
    if (Target == "DB")
        return ToDBNumberText(Text, Kind);
    return ToPlainNumberText(Text, Kind);
}

// Must stay in step with the early return of ToDBNumberText: a true answer means that method would
// return the text itself.
bool TNumberFormatParser::BindsAsWritten(std::string_view Text, TNumberFormat Kind) const {
    // The steps of IsWrittenAs and ToDBNumberText that a plain number passes untouched: no quote,
    // no comma, and the configured separator only where it is the locale's.
    return Kind == TNumberFormat::nfNormal && IsPlainNumberText(Text) &&
           (FDecimalSeparator == FSystemDecimalSeparator ||
            Text.find(FDecimalSeparator) == std::string_view::npos);
}

// The decimal sign here is a point whatever separators are configured. Blanks, quotes and grouping
// are refused: "-1.5e3", ".5" and "5." pass, " 5" and "1,5" do not.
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
    // Tested before the exponent, whose digits do not count, so "e5" is no number.
    if (Digits == 0)
        return false;
    if (!SkipExponent(Text, Pos))
        return false;
    return Pos == Text.size();
}
