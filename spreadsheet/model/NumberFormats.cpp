// Number-format parser: scanning a format string into sections of elements, analysing each
// section, rebuilding the string, the registered currency symbols and the list of formats.
#include "spreadsheet/model/NumberFormats.h"

#include "spreadsheet/model/NumberFormatsInternal.h"

#include "platform/text/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

using NumFormatInternal::LowerAscii;
using NumFormatInternal::SameTextAscii;

// ---------------------------------------------------------------------------------------------
// Currency symbols
// ---------------------------------------------------------------------------------------------

static std::vector<std::string>& CurrencySymbols() {
    // The list is built on the first call and lives until the program ends, so the local currency
    // string is the one in DefaultFormatSettings at that moment. Known starts out true for an
    // empty local string, which keeps an empty symbol out of the list.
    static std::vector<std::string> Symbols = [] {
        std::vector<std::string> Initial{"USD", "$"};
        std::string Local = DefaultFormatSettings().CurrencyString;
        bool Known = Local.empty();
        for (const auto& Symbol : Initial)
            Known = Known || SameTextAscii(Symbol, Local);
        if (!Known)
            Initial.push_back(Local);
        return Initial;
    }();
    return Symbols;
}

// Gives out the live list, not a copy: a later AddCurrencySymbol shows up in it and may move its
// strings, so don't hold a reference to one entry across such a call.
const std::vector<std::string>& CurrencySymbolList() {
    return CurrencySymbols();
}

bool IsCurrencySymbolRegistered(const std::string& Symbol) {
    for (const auto& Known : CurrencySymbols()) {
        if (SameTextAscii(Known, Symbol))
            return true;
    }
    return false;
}

// Registration changes only what is parsed afterwards. ScanQuotedText asks the list while it
// scans, so a format that was parsed before keeps the symbol as a plain literal. Empty and already
// registered symbols are dropped, which keeps the entries distinct.
void AddCurrencySymbol(const std::string& Symbol) {
    if (Symbol.empty() || IsCurrencySymbolRegistered(Symbol))
        return;
    CurrencySymbols().push_back(Symbol);
}

// ---------------------------------------------------------------------------------------------
// Scanning
// ---------------------------------------------------------------------------------------------

static bool IsIntDigitKind(TsFormatElementKind Kind) {
    // The kinds that a following "/" can turn into a numerator. The grouped kind fekIntGrouped is
    // not among them, so a grouped integer stays the whole part.
    return Kind == fekIntHash || Kind == fekIntZero || Kind == fekIntSpace;
}

// Analysis runs even when the scan has failed, because AnalyzeAll can still replace a system date
// or time format by General and reset the status. Otherwise it leaves the error of the scan in
// place.
TsNumFormatParser::TsNumFormatParser(const std::string& AFormatString,
                                     const TFormatSettings& AFormatSettings)
    : FFormatSettings(AFormatSettings) {
    Parse(AFormatString);
    AnalyzeAll();
}

// Returns a copy. An index outside the parsed sections gives a default section instead of an
// error.
TsFormatSection TsNumFormatParser::GetSection(int32_t Index) const {
    if (Index < 0 || Index >= GetParsedSectionCount())
        return {};
    return FSections[Index];
}

// Past the end the answer is a zero character, so callers can compare the next character without
// testing for the end first.
char TsNumFormatParser::PeekToken(int Offset) const {
    const char* P = FCurrent + Offset;
    return P < FEnd ? *P : '\0';
}

// The reference holds only until the next AddSection, which may move all the sections, so fetch it
// again after starting one.
std::vector<TsFormatElement>& TsNumFormatParser::CurrentElements() {
    return FSections[FCurrSection].Elements;
}

void TsNumFormatParser::AddSection() {
    FSections.emplace_back();
    FCurrSection = FSections.size() - 1;
}

void TsNumFormatParser::AddElement(TsFormatElementKind Token, std::string Text) {
    TsFormatElement Element;
    Element.Token = Token;
    Element.TextValue = std::move(Text);
    CurrentElements().push_back(std::move(Element));
}

// IntValue means something else for each kind: a run length for digits and date codes, negative
// for elapsed time, a colour value, a count of commas, or the denominator itself.
void TsNumFormatParser::AddElement(TsFormatElementKind Token, int32_t IntValue, std::string Text) {
    TsFormatElement Element;
    Element.Token = Token;
    Element.IntValue = IntValue;
    Element.TextValue = std::move(Text);
    CurrentElements().push_back(std::move(Element));
}

// Counts the run of Ch from the current character on and leaves the position on its last one.
int32_t TsNumFormatParser::CountRun(char Ch) {
    // Call this only while standing on Ch. The count is then at least 1, and the step below cannot
    // move the position backwards.
    int32_t Count = 0;
    while (FCurrent + Count < FEnd && FCurrent[Count] == Ch)
        ++Count;
    // For "000" the count is 3 and the position moves by 2, onto the third zero. The calling
    // loop's own step then leaves the run.
    FCurrent += Count - 1;
    return Count;
}

// The whole UTF-8 character at the current position (a broken sequence gives its one byte);
// leaves the position on its last byte.
std::string TsNumFormatParser::NextUtf8Char() {
    // Happens when "\", "_" or "*" is the last character of the format. The element gets an empty
    // text, which BuildSectionFormatString leaves out.
    if (AtEnd())
        return {};
    auto Lead = static_cast<unsigned char>(*FCurrent);
    size_t Length = 1;
    if (Lead >= 0xF0)
        Length = 4;
    else if (Lead >= 0xE0)
        Length = 3;
    else if (Lead >= 0xC0)
        Length = 2;
    size_t Available = static_cast<size_t>(FEnd - FCurrent);
    // A character cut off by the end of the string is taken with the bytes that are there, so
    // nothing is read beyond FEnd.
    if (Length > Available)
        Length = Available;
    // Each following byte must have the form 10xxxxxx. If one has not, only the lead byte is
    // taken, so a quote or semicolon after a broken lead byte is still scanned as a code of its
    // own.
    for (size_t Idx = 1; Idx < Length; ++Idx) {
        if ((static_cast<unsigned char>(FCurrent[Idx]) & 0xC0) != 0x80) {
            Length = 1;
            break;
        }
    }
    std::string Result(FCurrent, Length);
    FCurrent += Length - 1;
    return Result;
}

void TsNumFormatParser::Parse(const std::string& AFormatString) {
    FStatus = psOK;
    FSections.clear();
    AddSection();
    // An empty format is the same as General: one section with one fekGeneral element. AddFormat
    // therefore gives "" and "General" the same entry in the list.
    if (AFormatString.empty()) {
        AddElement(fekGeneral);
        return;
    }
    // The three pointers look into the caller's string and are valid only during this call, which
    // is why they are cleared at the end.
    FStart = AFormatString.data();
    FCurrent = FStart;
    FEnd = FStart + AFormatString.size();
    // Every scan method leaves the position on the last character it used, and this loop steps
    // past it. A method that stopped one character further would make the loop skip a code. An
    // error status ends this loop and those of the scan methods.
    while (!AtEnd() && FStatus == psOK) {
        switch (Token()) {
        case '"':
            ScanQuotedText();
            break;
        case ':':
            AddElement(fekDateTimeSep, ":");
            break;
        case ';':
            // The new section exists even when nothing follows, so "0;" has two sections, the
            // second without elements. BaseFormatString relies on this to write the same number of
            // semicolons back.
            AddSection();
            break;
        case 'G':
        case 'g':
            ScanGeneralOrEra();
            break;
        case '[':
            ScanBrackets();
            break;
        default:
            ScanFormat();
            break;
        }
        ++FCurrent;
    }
    FStart = FCurrent = FEnd = nullptr;
}

// Top-level codes up to ";" or the end; leaves the position on the last character it used.
void TsNumFormatParser::ScanFormat() {
    while (!AtEnd() && FStatus == psOK) {
        char Ch = Token();
        switch (Ch) {
        case ' ':
            AddElement(fekSpace, " ");
            break;
        case '"':
            ScanQuotedText();
            break;
        case '.':
            // The decimals of elapsed seconds ("[ss].00") are parts of a second.
            if (!CurrentElements().empty() && CurrentElements().back().Token == fekSecond &&
                PeekToken(1) == '0') {
                // In "[ss].00" the bracket gave a fekSecond, so this adds the separator and a
                // fekMilliseconds of 2. Through ScanNumber the zeros would become decimals of a
                // number, and the section would mix time with number digits.
                AddElement(fekDecimalSep, ".");
                int32_t Digits = 0;
                while (PeekToken(1) == '0') {
                    ++FCurrent;
                    ++Digits;
                }
                AddElement(fekMilliseconds, Digits);
                break;
            }
            ScanNumber();
            break;
        case '#':
        case ',':
        case '-':
        case '0':
        case '?':
            ScanNumber();
            break;
        case '%':
            AddElement(fekPercent, "%");
            break;
        case '(':
        case ')':
            AddElement(fekParenthesis, std::string(1, Ch));
            break;
        case '*':
            // The star itself is not stored, only the character to repeat. Reading it as a whole
            // UTF-8 character keeps a fill such as "─" in one element.
            ++FCurrent;
            AddElement(fekFill, NextUtf8Char());
            break;
        case ';':
            // Parse starts the new section.
            --FCurrent;
            return;
        case '@':
            AddElement(fekTextPlaceholder, "@");
            break;
        case 'A':
        case 'a':
            ScanAMPM();
            break;
        case 'D':
        case 'H':
        case 'M':
        case 'N':
        case 'S':
        case 'Y':
        case 'd':
        case 'h':
        case 'm':
        case 'n':
        case 's':
        case 'y':
            ScanDateTime();
            break;
        case 'G':
        case 'g':
            ScanGeneralOrEra();
            break;
        case 'E':
        case 'e':
            // Only an "e" outside a run of number codes gets here: in "0.00E+00" ScanNumber has
            // already taken it as the exponent. The locale must stand before the "e" in the same
            // section, because the tests look only at the elements scanned so far.
            if (InJapaneseLocale()) {
                AddElement(fekEraYear, CountRun(Ch));
            } else if (InTaiwanLocale()) {
                // The year of the Republic's calendar, unpadded in "e" and "ee" alike.
                for (int32_t Left = CountRun(Ch); Left > 0; Left -= 2)
                    AddElement(fekEraYear, Left >= 2 ? 2 : 1, TaiwanYearMark);
            } else if (InGregorianYearLocale()) {
                // "ee" is the whole year, a lone "e" its last two digits: "eee" is 202424.
                for (int32_t Left = CountRun(Ch); Left > 0; Left -= 2)
                    AddElement(fekYear, Left >= 2 ? 4 : 2);
            } else {
                AddElement(fekLiteral, NextUtf8Char());
            }
            break;
        case '[':
            ScanBrackets();
            break;
        case '\\':
            ++FCurrent;
            AddElement(fekLiteral, NextUtf8Char());
            break;
        case '_':
            ++FCurrent;
            AddElement(fekCharWidth, NextUtf8Char());
            break;
        default:
            AddElement(fekLiteral, NextUtf8Char());
            break;
        }
        if (AtEnd())
            break;
        ++FCurrent;
    }
    // Parse steps over the last character itself.
    --FCurrent;
}

// Takes a run of number codes and returns at the first character that is not one. "# ?/?" needs
// two calls, as the space ends the first: "#" becomes fekIntHash, then "?" becomes fekIntSpace,
// "/" turns that into fekNumSpace, and the last "?" becomes fekDenSpace.
void TsNumFormatParser::ScanNumber() {
    // Both flags last for one call only. What an earlier run in the section contained is known
    // only from its elements, which is why the "/" case searches those.
    bool HasDecSep = false;
    bool IsFrac = false;
    // Picks the kind of a digit run by its place. After a slash it is the denominator, whatever
    // came before; otherwise it is a decimal after the separator and an integer digit before it.
    auto IntOrDecOrDen = [&](TsFormatElementKind Int, TsFormatElementKind Dec,
                             TsFormatElementKind Den) {
        if (IsFrac)
            return Den;
        return HasDecSep ? Dec : Int;
    };
    // Commas straight after the digits scale the value down by a thousand each: "0,," gives one
    // fekScale of 2, from which AnalyzeSection makes the factor 0.000001.
    auto AddScale = [&] {
        int32_t Commas = 0;
        while (PeekToken(1) == ',') {
            ++FCurrent;
            ++Commas;
        }
        if (Commas > 0)
            AddElement(fekScale, Commas, ",");
    };
    while (!AtEnd() && FStatus == psOK) {
        char Ch = Token();
        switch (Ch) {
        case '#': {
            int32_t Count = CountRun('#');
            // Only a single "#" followed by a comma can open a grouping, and only in the integer
            // part. The text after the comma is looked at with P first, so the position moves only
            // once the decision is made.
            if (Count == 1 && !HasDecSep && !IsFrac && PeekToken(1) == ',') {
                const char* Comma = FCurrent + 1;
                const char* P = Comma + 1;
                int32_t Hashes = 0;
                int32_t Zeros = 0;
                while (P < FEnd && *P == '#') {
                    ++Hashes;
                    ++P;
                }
                while (P < FEnd && *P == '0') {
                    ++Zeros;
                    ++P;
                }
                // Hashes and then zeros must make up exactly three places. "#,##0" has 2 and 1,
                // and the element keeps the 1: the number of zeros tells the four spellings from
                // "#,###" to "#,000" apart.
                if (Hashes + Zeros == 3) {
                    // The position has to be on the last digit before AddScale looks ahead. Then
                    // "#,##0,," gives the grouping and a scale of 2.
                    FCurrent = P - 1;
                    AddElement(fekIntGrouped, Zeros, ",");
                    AddScale();
                } else {
                    // Not a grouping: drop the "#" and the "," and go on after the ",".
                    FCurrent = Comma;
                }
                break;
            }
            AddElement(IntOrDecOrDen(fekIntHash, fekDecHash, fekDenHash), Count);
            break;
        }
        case '0': {
            int32_t Count = CountRun('0');
            AddElement(IntOrDecOrDen(fekIntZero, fekDecZero, fekDenZero), Count);
            AddScale();
            break;
        }
        case '?': {
            int32_t Count = CountRun('?');
            AddElement(IntOrDecOrDen(fekIntSpace, fekDecSpace, fekDenSpace), Count);
            break;
        }
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            // After a slash a digit from 1 to 9 starts a fixed denominator, and the loop takes any
            // digits that follow, zeros included: "/16" gives 16 and "/100" gives 100. Anywhere
            // else such a digit is text to show.
            if (IsFrac) {
                int64_t Number = 0;
                while (true) {
                    Number = Number * 10 + (Token() - '0');
                    // The value is held at the largest int32 while the remaining digits are still
                    // consumed. Since it is limited after each digit, the 64-bit product cannot
                    // overflow, and the cast below keeps the value.
                    if (Number > INT32_MAX)
                        Number = INT32_MAX;
                    char Next = PeekToken(1);
                    if (Next < '0' || Next > '9')
                        break;
                    ++FCurrent;
                }
                AddElement(fekDenFixed, static_cast<int32_t>(Number));
            } else {
                AddElement(fekLiteral, std::string(1, Ch));
            }
            break;
        case '.':
            AddElement(fekDecimalSep, ".");
            HasDecSep = true;
            break;
        case ',':
            AddElement(fekThousandSep, ",");
            break;
        case '/': {
            AddElement(fekFractionSlash, "/");
            IsFrac = true;
            // The numerator was stored as integer digits before the slash was seen. The nearest
            // such run, searched from the end, is renamed; earlier runs stay the whole part. In "#
            // ?/?" the "?" changes and the "#" does not.
            auto& Elements = CurrentElements();
            for (size_t Idx = Elements.size(); Idx-- > 0;) {
                TsFormatElementKind Kind = Elements[Idx].Token;
                if (!IsIntDigitKind(Kind))
                    continue;
                if (Kind == fekIntHash)
                    Elements[Idx].Token = fekNumHash;
                else if (Kind == fekIntZero)
                    Elements[Idx].Token = fekNumZero;
                else
                    Elements[Idx].Token = fekNumSpace;
                break;
            }
            break;
        }
        case '+':
        case '-':
            AddElement(fekSign, std::string(1, Ch));
            break;
        case '%':
            AddElement(fekPercent, "%");
            break;
        case 'E':
        case 'e':
            AddElement(fekExpChar, std::string(1, Ch));
            // Zeros count as exponent digits only after a sign: "E+00" gives the letter, the sign
            // and a fekExpDigits of 2. Without a sign only the letter is stored, and what follows
            // goes through the loop as usual.
            if (PeekToken(1) == '+' || PeekToken(1) == '-') {
                ++FCurrent;
                AddElement(fekExpSign, std::string(1, Token()));
                if (PeekToken(1) == '0') {
                    ++FCurrent;
                    AddElement(fekExpDigits, CountRun('0'));
                }
            }
            break;
        case 'G':
        case 'g':
            ScanGeneral();
            break;
        default:
            // Hands the character back: the step of the calling loop lands on it again, and
            // ScanFormat then decides what it is.
            --FCurrent;
            return;
        }
        if (AtEnd())
            break;
        ++FCurrent;
    }
    --FCurrent;
}

// Takes a run of date and time codes with their separators. A space, a quote or a semicolon ends
// the run, and ScanFormat may start another one later in the section. Nothing is lost by the
// split, as FixMonthMinute looks at the whole section.
void TsNumFormatParser::ScanDateTime() {
    while (!AtEnd() && FStatus == psOK) {
        char Ch = Token();
        switch (Ch) {
        case 'Y':
        case 'y':
            AddElement(fekYear, CountRun(Ch));
            break;
        case 'M':
        case 'm':
        case 'N':
        case 'n':
            // Whether this is a month or a minute can depend on codes that are not scanned yet, so
            // the choice is left to FixMonthMinute. Until then the text keeps the letter as
            // written.
            AddElement(fekMonthOrMinute, CountRun(Ch), std::string(1, Ch));
            break;
        case 'D':
        case 'd':
            AddElement(fekDay, CountRun(Ch));
            break;
        case 'H':
        case 'h':
            AddElement(fekHour, CountRun(Ch));
            break;
        case 'S':
        case 's':
            AddElement(fekSecond, CountRun(Ch));
            break;
        case '/':
        case ':':
            AddElement(fekDateTimeSep, std::string(1, Ch));
            break;
        case '.': {
            // The next character decides what the point means. In "ss.000" it starts fractions of
            // a second, with a fekMilliseconds of 3; in "dd.mm.yyyy" it is a plain separator.
            char Next = PeekToken(1);
            if (Next == '0' || Next == 'Z' || Next == 'z') {
                AddElement(fekDecimalSep, ".");
                int32_t Digits = 0;
                while (PeekToken(1) == '0' || PeekToken(1) == 'Z' || PeekToken(1) == 'z') {
                    ++FCurrent;
                    ++Digits;
                }
                AddElement(fekMilliseconds, Digits);
            } else {
                AddElement(fekDateTimeSep, ".");
            }
            break;
        }
        case 'A':
        case 'a':
            ScanAMPM();
            break;
        case '[':
            ScanBrackets();
            break;
        case '\\':
            ++FCurrent;
            // An escaped character in a date run becomes fekEscaped and is written back with its
            // backslash. ScanFormat makes a fekLiteral of it instead, which comes back in quotes.
            AddElement(fekEscaped, NextUtf8Char());
            break;
        case ',':
        // Within a date run a comma or a hyphen is text, as in "d-mmm-yy", and not a thousands
        // separator or a sign.
        case '-':
            AddElement(fekLiteral, std::string(1, Ch));
            break;
        default:
            --FCurrent;
            return;
        }
        if (AtEnd())
            break;
        ++FCurrent;
    }
    --FCurrent;
}

// The marker ("AM/PM", "a/p", "ampm"); the last hour before it switches to the 12-hour clock.
void TsNumFormatParser::ScanAMPM() {
    std::string Marker;
    while (!AtEnd()) {
        char Ch = Token();
        bool IsMarkerChar =
            Ch == 'A' || Ch == 'M' || Ch == 'P' || Ch == 'a' || Ch == 'm' || Ch == 'p' || Ch == '/';
        if (!IsMarkerChar)
            break;
        Marker += Ch;
        ++FCurrent;
    }
    // The loop above stopped one past the marker. The calling loops expect the position on the
    // last character used.
    --FCurrent;
    // "aaa" and "aaaa" are the day of the week, as "ddd" and "dddd".
    if (Marker.size() >= 3 && Marker.find_first_not_of("aA") == std::string::npos) {
        // Three letters stay three and any longer run counts as four, so "aaaaa" is the full name
        // of the day too.
        AddElement(fekDay, Marker.size() == 3 ? 3 : 4);
        return;
    }
    AddElement(fekAmPm, Marker);
    auto& Elements = CurrentElements();
    // Searching from the end finds the hour nearest to the marker. "AM" in the hour's TextValue is
    // only a flag: the rebuilt string writes an hour from its IntValue, and the marker has its own
    // element.
    for (size_t Idx = Elements.size(); Idx-- > 0;) {
        if (Elements[Idx].Token == fekHour) {
            Elements[Idx].TextValue = "AM";
            break;
        }
    }
}

void TsNumFormatParser::ScanQuotedText() {
    ++FCurrent;
    const char* Begin = FCurrent;
    while (!AtEnd() && Token() != '"')
        ++FCurrent;
    // A missing closing quote is an error of the whole format. The text read so far is not stored.
    if (AtEnd()) {
        FStatus = psErrQuote;
        return;
    }
    std::string Text(Begin, FCurrent);
    // A registered symbol in quotes counts as a currency, so the section can become a currency
    // format, and the rebuilt string has "[$USD]" where the source had the quoted USD. With an
    // empty currency string in the settings, quoted text stays literal.
    if (!FFormatSettings.CurrencyString.empty() && IsCurrencySymbolRegistered(Text))
        AddElement(fekCurrency, Text);
    else
        AddElement(fekLiteral, Text);
}

static bool IsJapaneseLocaleText(const std::string& Text) {
    uint32_t Id = 0;
    const char* Begin = Text.data();
    const char* End = Begin + Text.size();
    // The text must be a hexadecimal number from its first to its last character, so a name such
    // as "x-sysdate" is no match. Only the low 16 bits are the language: "411" and "1030411" both
    // pass.
    auto [Ptr, Ec] = std::from_chars(Begin, End, Id, 16);
    return Ec == std::errc() && Ptr == End && (Id & 0xFFFF) == 0x0411;
}

// Whether the section so far names a Japanese locale ("[$-411]", also with the calendar and
// numeral bytes a file may put before it): its "g" and "e" are the era and the era's year.
bool TsNumFormatParser::InJapaneseLocale() {
    for (const TsFormatElement& Element : CurrentElements())
        if (Element.Token == fekLocale && IsJapaneseLocaleText(Element.TextValue))
            return true;
    return false;
}

// The language of the locale the section so far names ("[$-404]" or with the numeral and
// calendar bytes before it); 0 without one.
static uint32_t SectionLanguage(const std::vector<TsFormatElement>& Elements) {
    uint32_t Language = 0;
    for (const TsFormatElement& Element : Elements) {
        if (Element.Token != fekLocale)
            continue;
        uint32_t Id = 0;
        const char* Begin = Element.TextValue.data();
        const char* End = Begin + Element.TextValue.size();
        const auto [Ptr, Ec] = std::from_chars(Begin, End, Id, 16);
        // A later locale in the section replaces an earlier one. A text that is not entirely
        // hexadecimal is passed over and leaves the value as it was.
        if (Ec == std::errc() && Ptr == End)
            Language = Id & 0xFFFF;
    }
    return Language;
}

// Whether the section so far names a Chinese (mainland, Hong Kong, Singapore, Macao), Korean,
// British English or German locale, whose "e" is the year of the Gregorian calendar.
bool TsNumFormatParser::InGregorianYearLocale() {
    switch (SectionLanguage(CurrentElements())) {
    case 0x0804:
    case 0x0C04:
    case 0x1004:
    case 0x1404:
    case 0x0412:
    case 0x0809:
    case 0x0407:
        return true;
    default:
        return false;
    }
}

// Whether the section so far names the Chinese locale of Taiwan, whose "e" is the year of the
// Republic's calendar (1912 is its year 1).
bool TsNumFormatParser::InTaiwanLocale() {
    return SectionLanguage(CurrentElements()) == 0x0404;
}

// "General" in any case; under a Japanese locale a run of "g" is the era's name.
void TsNumFormatParser::ScanGeneralOrEra() {
    const bool General = FEnd - FCurrent >= 7 && (FCurrent[1] | 0x20) == 'e';
    if (!General && InJapaneseLocale()) {
        AddElement(fekEra, CountRun(Token()));
        return;
    }
    // Without a Japanese locale a "g" has no meaning but the start of General, so any other word
    // with it ends the parse with psErrGeneral.
    ScanGeneral();
}

void TsNumFormatParser::ScanGeneral() {
    static constexpr std::string_view Rest = "eneral";
    // The caller stands on the "G", so the comparison starts one character further. Setting bit
    // 0x20 turns a capital into its small letter. On success the position is on the final "l", as
    // the calling loops need.
    for (char Expected : Rest) {
        ++FCurrent;
        if (AtEnd() || (Token() | 0x20) != Expected) {
            FStatus = psErrGeneral;
            return;
        }
    }
    AddElement(fekGeneral);
}

// Reads what follows the word "color", with spaces allowed around the number, so "color 5" and
// "Color5" give the same index. Anything left over after the number makes it fail.
static bool ParseColorIndex(std::string Text, int32_t& Value) {
    size_t First = Text.find_first_not_of(' ');
    size_t Last = Text.find_last_not_of(' ');
    if (First == std::string::npos)
        return false;
    Text = Text.substr(First, Last - First + 1);
    const char* Begin = Text.data();
    // std::from_chars takes no leading plus sign, so it is stepped over here.
    if (*Begin == '+')
        ++Begin;
    const char* End = Text.data() + Text.size();
    auto [Ptr, Ec] = std::from_chars(Begin, End, Value);
    return Ec == std::errc() && Ptr == End;
}

// Turns "[>=100]" into one fekCompareValue element with the text ">=" and the number 100, and
// leaves the position on the "]".
void TsNumFormatParser::ScanCondition() {
    // Operator of one or two of "<", "=", ">", kept as written: it chooses the section.
    const char* OperatorBegin = FCurrent;
    for (int Count = 0; Count < 2 && (Token() == '<' || Token() == '=' || Token() == '>'); ++Count)
        ++FCurrent;
    std::string Operator(OperatorBegin, FCurrent);
    // Written either way round, the two-sign operators are the same.
    if (Operator == "=<" || Operator == "=>" || Operator == "><")
        std::swap(Operator[0], Operator[1]);
    // The scan above lets any two of the three signs through. This list turns down an empty
    // operator and doubled signs such as "==" or ">>".
    static constexpr std::string_view Operators[] = {"<", ">", "=", "<=", ">=", "<>"};
    if (std::find(std::begin(Operators), std::end(Operators), Operator) == std::end(Operators)) {
        FStatus = psErrBracket;
        return;
    }
    while (Token() == ' ')
        ++FCurrent;
    const char* Begin = FCurrent;
    while (!AtEnd() && ((Token() >= '0' && Token() <= '9') || Token() == '+' || Token() == '-' ||
                        Token() == '.'))
        ++FCurrent;
    std::string Number(Begin, FCurrent);
    while (Token() == ' ')
        ++FCurrent;
    // The number in a condition has "." as its decimal separator whatever the format settings say.
    // After it and any spaces the "]" must follow at once, so other text in the bracket is an
    // error.
    std::optional<double> Value = ParseDouble(Number, '.');
    if (!Value || Token() != ']') {
        FStatus = psErrBracket;
        return;
    }
    // Put together by hand, because the AddElement helpers do not set FloatValue.
    TsFormatElement Element;
    Element.Token = fekCompareValue;
    Element.FloatValue = *Value;
    Element.TextValue = std::move(Operator);
    CurrentElements().push_back(std::move(Element));
}

// Reads the expression after "["; leaves the position on the "]" (or at the end).
void TsNumFormatParser::ScanBrackets() {
    ++FCurrent;
    char Ch = Token();
    // Currency and locale share this form, and either may be absent: "[$€-407]" gives a
    // fekCurrency "€" and a fekLocale "407", while "[$-411]" gives the locale alone. The symbol
    // needs no registration here, unlike one in quotes.
    if (Ch == '$') {
        ++FCurrent;
        const char* Begin = FCurrent;
        while (!AtEnd() && Token() != '-' && Token() != ']')
            ++FCurrent;
        std::string Symbol(Begin, FCurrent);
        if (!Symbol.empty())
            AddElement(fekCurrency, Symbol);
        if (Token() == '-') {
            ++FCurrent;
            Begin = FCurrent;
            while (!AtEnd() && Token() != ']')
                ++FCurrent;
            std::string Locale(Begin, FCurrent);
            if (!Locale.empty())
                AddElement(fekLocale, Locale);
        }
        if (Token() != ']')
            FStatus = psErrBracket;
        return;
    }
    if (Ch == '<' || Ch == '=' || Ch == '>') {
        ScanCondition();
        return;
    }
    char Lower = static_cast<char>(Ch | 0x20);
    if (Lower == 'h' || Lower == 'm' || Lower == 'n' || Lower == 's') {
        // Elapsed time needs the same letter all the way to the bracket. In "[magenta]" the run of
        // "m" is 1 long and an "a" follows, so the text goes on to the colour names. Testing the
        // run first lets "[m]" and "[magenta]" live side by side.
        int32_t Count = 0;
        while (FCurrent + Count < FEnd && (FCurrent[Count] | 0x20) == Lower)
            ++Count;
        const char* After = FCurrent + Count;
        if (After >= FEnd || *After == ']') {
            FCurrent = After;
            TsFormatElementKind Kind = fekSecond;
            if (Lower == 'h')
                Kind = fekHour;
            else if (Lower == 'm' || Lower == 'n')
                Kind = fekMinute;
            // The minus sign is what marks elapsed time: "[hh]" is stored as -2 and "hh" as 2.
            // AnalyzeSection derives skInterval from it, and the rebuilt string its brackets.
            AddElement(Kind, -Count);
            return;
        }
    }
    const char* Begin = FCurrent;
    while (!AtEnd() && Token() != ']')
        ++FCurrent;
    if (AtEnd())
        return;
    std::string Text = LowerAscii(std::string_view(Begin, FCurrent - Begin));
    // Red is in the lowest byte and blue in the highest, so red is 0x0000FF and blue 0xFF0000.
    // ColorFormatString has the same eight values and must change together with this table, and
    // AnalyzeSection tests for the red one.
    static const std::pair<std::string_view, int32_t> Named[] = {
        {"red", 0x0000FF},   {"black", 0x000000},  {"blue", 0xFF0000}, {"white", 0xFFFFFF},
        {"green", 0x00FF00}, {"yellow", 0x00FFFF}, {"cyan", 0xFFFF00}, {"magenta", 0xFF00FF}};
    for (const auto& [Name, Value] : Named) {
        if (Text == Name) {
            AddElement(fekColor, Value);
            return;
        }
    }
    if (Text.compare(0, 5, "color") == 0) {
        int32_t Index = 0;
        if (!ParseColorIndex(Text.substr(5), Index)) {
            FStatus = psErrColorIndex;
            return;
        }
        // The index is stored as it is, in the same field as the values of the named colours.
        // "[Color12]" is kept as 12 and written back in that form.
        AddElement(fekColor, Index);
        return;
    }
    // Native numerals: whether and how they are drawn depends on the section's locale.
    if (Text.size() == 6 && Text.compare(0, 5, "dbnum") == 0 && Text[5] >= '1' && Text[5] <= '9') {
        AddElement(fekNumerals, Text[5] - '0');
        return;
    }
    // No known word matched. For a format that comes through TsNumFormatList::AddFormat this means
    // that General is stored in its place.
    FStatus = psErrBracket;
}

// ---------------------------------------------------------------------------------------------
// Analysis
// ---------------------------------------------------------------------------------------------

void TsNumFormatParser::AnalyzeAll() {
    // The system's long date or time ([$-x-sysdate], [$-x-systime]) is the reading machine's
    // format, whatever codes and sections are written beside it: the sheet program that the shown
    // texts follow shows such a cell as General, and a reader of the file's cell kinds takes it
    // for a number.
    bool SystemFormat = false;
    for (const TsFormatSection& Section : FSections)
        for (const TsFormatElement& Element : Section.Elements)
            SystemFormat = SystemFormat || (Element.Token == fekLocale &&
                                            (SameTextAscii(Element.TextValue, "x-sysdate") ||
                                             SameTextAscii(Element.TextValue, "x-systime")));
    // The system's long date ([$-F800]) and time ([$-F400]) show the locale's own codes in place
    // of the section's: those of the reading machine, which the sheet program's are taken for.
    for (TsFormatSection& Section : FSections) {
        // Holds the codes that replace the section's own, or stays null when the section names
        // neither of the two ids. With both in one section the later one counts.
        const char* System = nullptr;
        for (const TsFormatElement& Element : Section.Elements)
            if (Element.Token == fekLocale && SameTextAscii(Element.TextValue, "F800"))
                System = "dddd, mmmm d, yyyy";
            else if (Element.Token == fekLocale && SameTextAscii(Element.TextValue, "F400"))
                System = "hh:mm:ss AM/PM";
        if (System == nullptr || FStatus != psOK)
            continue;
        // This starts a second complete parse from within the first. It goes no deeper, because
        // the two code strings contain no locale.
        TsNumFormatParser Codes(System, FFormatSettings);
        // The locale, the colour and the condition still apply to the replaced section, so they
        // are kept and put in front. All its other elements are dropped.
        std::vector<TsFormatElement> Kept;
        for (const TsFormatElement& Element : Section.Elements)
            if (Element.Token == fekLocale || Element.Token == fekColor ||
                Element.Token == fekCompareOp || Element.Token == fekCompareValue)
                Kept.push_back(Element);
        // These elements have been analysed already, so their "m" codes are settled as month or
        // minute before AnalyzeSection goes over the section.
        for (const TsFormatElement& Element : Codes.Sections()[0].Elements)
            Kept.push_back(Element);
        Section.Elements = std::move(Kept);
    }
    if (SystemFormat) {
        // An error from the scan no longer matters once all sections are thrown away. The single
        // General section put in their place is then analysed like any other and becomes
        // nfGeneral.
        FStatus = psOK;
        FSections.assign(1, TsFormatSection());
        TsFormatElement General;
        General.Token = fekGeneral;
        FSections[0].Elements.push_back(General);
    }
    // The first section with an error ends the analysis, and the status then holds for the whole
    // format.
    for (size_t Idx = 0; Idx < FSections.size() && FStatus == psOK; ++Idx)
        AnalyzeSection(Idx);
    if (FStatus != psOK)
        return;
    // A red second section makes the whole format a red currency, so the plain currency sections
    // take that kind as well. TsNumFormatParams::GetNumFormat depends on it, as it names a kind
    // only when all sections agree.
    if (FSections.size() >= 2 && FSections[1].NumFormat == nfCurrencyRed) {
        for (auto& Section : FSections) {
            if (Section.NumFormat == nfCurrency)
                Section.NumFormat = nfCurrencyRed;
        }
    }
}

// Derives the section's kinds, digit counts, factor, colour and symbol from its elements, in their
// order, and then chooses NumFormat. The kind is found by comparing rebuilt strings, so whatever
// changes elements must run before that.
void TsNumFormatParser::AnalyzeSection(size_t SectionIndex) {
    TsFormatSection& Section = FSections[SectionIndex];
    Section.Kinds = {};
    // Only a format that is nothing but General gets nfGeneral. With a colour, a literal or a
    // second section beside it the section goes through the full analysis.
    if (FSections.size() == 1 && Section.Elements.size() == 1 &&
        Section.Elements[0].Token == fekGeneral) {
        Section.NumFormat = nfGeneral;
        return;
    }
    bool HasUnresolvedM = false;
    // Remembers the width of the last integer run until a slash turns up. In "# ?/?" the "?" is a
    // numerator by now, so the 1 from "#" becomes FracIntDigits; in "?/?" it stays 0, which means
    // no whole part.
    int32_t IntDigits = 0;
    for (auto& Element : Section.Elements) {
        switch (Element.Token) {
        case fekYear:
        case fekMonth:
        case fekDay:
        case fekEra:
        case fekEraYear:
            Section.Kinds.Include(skDate);
            break;
        case fekHour:
        case fekMinute:
        case fekSecond:
        case fekMilliseconds:
            Section.Kinds.Include(skTime);
            if (Element.IntValue < 0)
                Section.Kinds.Include(skInterval);
            // Each time code sets this anew, so the last one decides: in "ss.000" the second sets
            // 0 and the fraction after it 3.
            Section.Decimals =
                Element.Token == fekMilliseconds ? static_cast<uint8_t>(Element.IntValue) : 0;
            break;
        case fekMonthOrMinute:
            HasUnresolvedM = true;
            break;
        case fekIntHash:
        case fekIntSpace:
            IntDigits = Element.IntValue;
            break;
        case fekIntZero:
            IntDigits = Element.IntValue;
            Section.MinIntDigits = static_cast<uint8_t>(Element.IntValue);
            break;
        case fekIntGrouped:
            Section.Kinds.Include(skThousands);
            break;
        case fekDecZero:
            // Only zeros count as decimals here. "#" and "?" after the separator leave the count
            // unchanged.
            Section.Decimals = static_cast<uint8_t>(Element.IntValue);
            break;
        case fekExpChar:
            if (Section.Kinds.Contains(skExponent)) {
                FStatus = psErrDoubleExponent;
                return;
            }
            Section.Kinds.Include(skExponent);
            break;
        case fekPercent:
            Section.Kinds.Include(skPercent);
            break;
        case fekScale:
            if (Element.IntValue > 0) {
                // Three decimal places for each comma: a scale of 2 gives 10 to the power of -6.
                Element.FloatValue = std::pow(10.0, -3.0 * Element.IntValue);
                Section.Factor = Element.FloatValue;
                Section.Kinds.Include(skScaled);
            }
            break;
        case fekFractionSlash:
            if (Section.Kinds.Contains(skFraction)) {
                FStatus = psErrDoubleFraction;
                return;
            }
            Section.Kinds.Include(skFraction);
            Section.FracIntDigits = IntDigits;
            break;
        case fekNumSpace:
        case fekNumZero:
            Section.FracNumDigits = Element.IntValue;
            break;
        case fekDenSpace:
        case fekDenZero:
            Section.FracDenomDigits = Element.IntValue;
            break;
        case fekDenFixed:
            // The sign tells the two meanings apart: a positive value is a number of denominator
            // digits, a negative one the fixed denominator itself, so "/16" is stored as -16.
            Section.FracDenomDigits = -Element.IntValue;
            break;
        case fekCurrency:
            if (Section.Kinds.Contains(skCurrency)) {
                FStatus = psErrDoubleCurrency;
                return;
            }
            Section.Kinds.Include(skCurrency);
            Section.CurrencySymbol = Element.TextValue;
            break;
        case fekColor:
            Section.Kinds.Include(skColor);
            Section.Color = static_cast<TsColor>(Element.IntValue);
            break;
        case fekTextPlaceholder:
            Section.Kinds.Include(skText);
            break;
        // These kinds add nothing to the derived values. They are listed instead of covered by a
        // default, so that a compiler that checks switches over enums can point out a kind added
        // later.
        case fekNumerals:
        case fekGeneral:
        case fekLiteral:
        case fekThousandSep:
        case fekDecimalSep:
        case fekAmPm:
        case fekDateTimeSep:
        case fekSign:
        case fekParenthesis:
        case fekDecHash:
        case fekDecSpace:
        case fekExpSign:
        case fekExpDigits:
        case fekNumHash:
        case fekDenHash:
        case fekLocale:
        case fekCompareValue:
        case fekCompareOp:
        case fekSpace:
        case fekEscaped:
        case fekFill:
        case fekCharWidth:
            break;
        }
    }
    bool IsDateOrTime = Section.Kinds.Contains(skDate) || Section.Kinds.Contains(skTime);
    // Codes of a date or time cannot share a section with a percent sign, an exponent, a currency
    // or a fraction. The test looks at one section only, so different sections may hold different
    // sorts of format.
    if (IsDateOrTime &&
        (Section.Kinds.Contains(skPercent) || Section.Kinds.Contains(skExponent) ||
         Section.Kinds.Contains(skCurrency) || Section.Kinds.Contains(skFraction))) {
        FStatus = psErrMixedDateNumber;
        return;
    }
    // The set must hold skText and nothing else. Literals around the "@" add no kind and do no
    // harm, but a colour does and makes the format custom.
    if (FSections.size() == 1 && Section.Kinds == TsSectionKinds{skText}) {
        Section.NumFormat = nfText;
        return;
    }
    Section.NumFormat = nfCustom;
    if (IsDateOrTime || HasUnresolvedM) {
        // This has to come before the comparison: BuildSectionFormatString writes nothing for an
        // undecided "m", so the rebuilt string would lack it and match no date or time format.
        FixMonthMinute(Section);
        if (Section.Kinds.Contains(skInterval))
            Section.NumFormat = nfTimeInterval;
        else
            Section.NumFormat = MatchDateTimeKind();
        return;
    }
    Section.NumFormat = MatchNumberKind(Section);
    // Currency is only considered when no standard number kind matched. The red value is the one
    // that ScanBrackets stores for "[red]".
    if (Section.NumFormat == nfCustom && Section.Kinds.Contains(skCurrency))
        Section.NumFormat = Section.Color == 0x0000FF ? nfCurrencyRed : nfCurrency;
}

// An m or n is a month next to a year or day and a minute next to an hour or second.
void TsNumFormatParser::FixMonthMinute(TsFormatSection& Section) {
    auto& Elements = Section.Elements;
    // Relies on the order of the enum: whatever stands from fekYear to fekSecond counts as a date
    // or time code. A new kind placed between them would take part in the decision.
    auto IsDateTimeCode = [](TsFormatElementKind Kind) {
        return Kind >= fekYear && Kind <= fekSecond;
    };
    for (size_t Idx = 0; Idx < Elements.size(); ++Idx) {
        if (Elements[Idx].Token != fekMonthOrMinute)
            continue;
        TsFormatElementKind Resolved = fekMonthOrMinute;
        // The nearest code after the "m" is asked first, and separators and text between them are
        // skipped. In "mm/dd" the day makes it a month, in "mm:ss" the second makes it a minute.
        // An hour decides nothing here.
        for (size_t Next = Idx + 1; Next < Elements.size(); ++Next) {
            TsFormatElementKind Kind = Elements[Next].Token;
            if (!IsDateTimeCode(Kind))
                continue;
            if (Kind == fekYear || Kind == fekDay)
                Resolved = fekMonth;
            else if (Kind == fekSecond)
                Resolved = fekMinute;
            break;
        }
        // Otherwise the nearest code before it decides: a minute after an hour, and a month in all
        // other cases, also when it stands alone. In "d/m h:mm" the first "m" has an hour after it
        // and a day before it, so it is a month; the second follows the hour and is a minute.
        if (Resolved == fekMonthOrMinute) {
            TsFormatElementKind Before = fekMonthOrMinute;
            for (size_t Prev = Idx; Prev-- > 0;) {
                if (IsDateTimeCode(Elements[Prev].Token)) {
                    Before = Elements[Prev].Token;
                    break;
                }
            }
            if (Before == fekHour) {
                Resolved = fekMinute;
            } else {
                Resolved = fekMonth;
                if (Before != fekYear && Before != fekDay)
                    Section.Kinds.Include(skDate);
            }
        }
        // Going from left to right, each decision is stored at once, so a later "m" that looks
        // back sees a settled month or minute.
        Elements[Idx].Token = Resolved;
        // AnalyzeSection met this element while it was undecided and could not add its kind. For a
        // format of "mm" alone this is the only place where it becomes a date.
        if (Resolved == fekMinute)
            Section.Kinds.Include(skTime);
        else
            Section.Kinds.Include(skDate);
    }
}

// Compares the rebuilt string of all sections with the strings of the date/time kinds.
TsNumberFormat TsNumFormatParser::MatchDateTimeKind() const {
    // The string is rebuilt from the elements rather than taken from the source, so differences in
    // spelling, such as "n" for a minute, are gone before the comparison.
    std::string Text = BaseFormatString();
    // Goes through the enum by number, so the date and time kinds must stay next to each other
    // from nfShortDateTime to nfMonthYear. The first match wins, which makes their order matter
    // where two kinds have equal strings.
    for (int32_t Kind = nfShortDateTime; Kind <= nfMonthYear; ++Kind) {
        auto NumFormat = static_cast<TsNumberFormat>(Kind);
        std::string Candidate = BuildDateTimeFormatString(NumFormat, FFormatSettings);
        // The replacements below exchange one character for one, so a candidate of another length
        // cannot match afterwards either.
        if (Candidate.size() != Text.size())
            continue;
        if (SameTextAscii(Candidate, Text))
            return NumFormat;
        // In these two formats the slash belongs to the "AM/PM" marker and must not become a date
        // separator.
        bool WithAmPm = NumFormat == nfShortTimeAM || NumFormat == nfLongTimeAM;
        // Brings the candidate into the form of the rebuilt string: the separators of the settings
        // and "m" for minutes. With "." as the date separator, "dd/mm/yyyy" becomes "dd.mm.yyyy".
        for (char& Ch : Candidate) {
            if (Ch == '/' && !WithAmPm)
                Ch = FFormatSettings.DateSeparator;
            else if (Ch == ':')
                Ch = FFormatSettings.TimeSeparator;
            else if (Ch == 'n')
                Ch = 'm';
        }
        if (SameTextAscii(Candidate, Text))
            return NumFormat;
    }
    return nfCustom;
}

TsNumberFormat TsNumFormatParser::MatchNumberKind(const TsFormatSection& Section) const {
    std::string Text = BaseFormatString();
    // The candidate is made from the counts that AnalyzeSection found, so one comparison is enough
    // for a fraction of any width. The string on the other side covers all sections of the format.
    std::string Fraction = BuildFractionFormatString(
        Section.FracIntDigits > 0, Section.FracNumDigits, Section.FracDenomDigits);
    if (SameTextAscii(Fraction, Text))
        return nfFraction;
    for (TsNumberFormat Kind : {nfFixed, nfFixedTh, nfExp, nfPercentage}) {
        // The decimals come from the section itself, so each kind needs one try and not one for
        // every possible number of digits.
        if (SameTextAscii(BuildNumberFormatString(Kind, FFormatSettings, Section.Decimals, 1),
                          Text))
            return Kind;
    }
    return nfCustom;
}

std::string TsNumFormatParser::BaseFormatString() const {
    std::string Result;
    // The semicolon stands between sections, so an empty section in the middle or at the end keeps
    // its place: three sections always give two semicolons.
    for (size_t Idx = 0; Idx < FSections.size(); ++Idx) {
        if (Idx > 0)
            Result += ';';
        Result += BuildSectionFormatString(FSections[Idx]);
    }
    return Result;
}

std::string TsNumFormatParser::BuildFormatString() const {
    return BaseFormatString();
}

TsNumberFormat TsNumFormatParser::GetNumFormat() const {
    if (FSections.empty())
        return nfGeneral;
    if (FSections[0].NumFormat != nfCurrency)
        return FSections.size() == 1 ? FSections[0].NumFormat : nfCustom;
    if (FSections.size() < 2 || FSections.size() > 3)
        return nfCustom;
    for (const auto& Section : FSections) {
        bool IsCurrency = Section.NumFormat == nfCurrency || Section.NumFormat == nfCurrencyRed;
        if (!IsCurrency || Section.CurrencySymbol != FSections[0].CurrencySymbol)
            return nfCustom;
    }
    return FSections[1].NumFormat;
}

bool TsNumFormatParser::IsDateTimeFormat() const {
    // One section with a date or time is enough here, whereas IsDateTimeFormatParams asks the
    // first section only.
    for (const auto& Section : FSections) {
        if (Section.Kinds.Contains(skDate) || Section.Kinds.Contains(skTime))
            return true;
    }
    return false;
}

bool TsNumFormatParser::IsTimeFormat() const {
    for (const auto& Section : FSections) {
        if (Section.Kinds.Contains(skTime))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Rebuilding and comparing
// ---------------------------------------------------------------------------------------------

static std::string Repeat(char Ch, int32_t Count) {
    // Zero and negative counts give an empty string. Cast to size_t directly, a negative count
    // would become a huge length.
    return Count > 0 ? std::string(static_cast<size_t>(Count), Ch) : std::string();
}

static std::string ColorFormatString(int32_t Color) {
    switch (Color) {
    case 0x000000:
        return "[black]";
    case 0x0000FF:
        return "[red]";
    case 0x00FF00:
        return "[green]";
    case 0x00FFFF:
        return "[yellow]";
    case 0xFF0000:
        return "[blue]";
    case 0xFF00FF:
        return "[magenta]";
    case 0xFFFF00:
        return "[cyan]";
    case 0xFFFFFF:
        return "[white]";
    }
    // The values above are written as names, all others as the index. ScanBrackets reads both
    // forms.
    return "[Color" + std::to_string(Color) + "]";
}

// Writes the elements back as format codes in one uniform spelling, not necessarily that of the
// source: literals come out in quotes, minutes as "m", and currency symbols in brackets. The
// analysis compares this text with the standard formats, so a change of spelling here can change
// which kind is recognised.
std::string BuildSectionFormatString(const TsFormatSection& Section) {
    std::string Result;
    // Found out before the loop, because the locale usually stands in front of the numerals and
    // would be handled before they are seen.
    const bool HasNumerals =
        std::any_of(Section.Elements.begin(), Section.Elements.end(),
                    [](const TsFormatElement& Element) { return Element.Token == fekNumerals; });
    for (const auto& Element : Section.Elements) {
        const std::string& Text = Element.TextValue;
        int32_t Count = Element.IntValue;
        switch (Element.Token) {
        case fekGeneral:
            Result += "General";
            break;
        case fekLiteral:
            // An escaped character that ScanFormat read as a literal comes back in quotes. The
            // test drops the empty text that a backslash at the end of a format leaves behind.
            if (!Text.empty())
                Result += '"' + Text + '"';
            break;
        case fekThousandSep:
        case fekDecimalSep:
        case fekDateTimeSep:
        case fekSign:
        case fekParenthesis:
        case fekExpChar:
        case fekExpSign:
            Result += Text;
            break;
        case fekYear:
            Result += Repeat('y', Count);
            break;
        case fekMonth:
            Result += Repeat('m', Count);
            break;
        case fekDay:
            Result += Repeat('d', Count);
            break;
        case fekHour:
        case fekMinute:
        case fekSecond: {
            char Letter = Element.Token == fekHour ? 'h' : Element.Token == fekMinute ? 'm' : 's';
            // A negative count is elapsed time: -2 for hours is written as "[hh]".
            if (Count < 0)
                Result += "[" + Repeat(Letter, -Count) + "]";
            else
                Result += Repeat(Letter, Count);
            break;
        }
        case fekMilliseconds:
            Result += Repeat('0', Count);
            break;
        case fekAmPm:
            Result += SameTextAscii(Text, "ampm") ? std::string("AM/PM") : Text;
            break;
        case fekIntHash:
        case fekDecHash:
        case fekNumHash:
        case fekDenHash:
            Result += Repeat('#', Count);
            break;
        case fekIntZero:
        case fekDecZero:
        case fekExpDigits:
        case fekNumZero:
        case fekDenZero:
            Result += Repeat('0', Count);
            break;
        case fekIntSpace:
        case fekDecSpace:
        case fekNumSpace:
        case fekDenSpace:
            Result += Repeat('?', Count);
            break;
        case fekIntGrouped: {
            // The index is the number of zeros that ScanNumber stored, so 1 gives "#,##0" and 3
            // gives "#,000".
            static const char* const Grouped[] = {"#,###", "#,##0", "#,#00", "#,000"};
            if (Count >= 0 && Count <= 3)
                Result += Grouped[Count];
            break;
        }
        case fekPercent:
            Result += '%';
            break;
        case fekScale:
            // The text is the comma itself, so a scale of 2 is written as ",,".
            for (int32_t Idx = 0; Idx < Count; ++Idx)
                Result += Text;
            break;
        case fekFractionSlash:
            Result += '/';
            break;
        case fekDenFixed:
            Result += std::to_string(Count);
            break;
        case fekCurrency:
            if (!Text.empty())
                Result += "[$" + Text + "]";
            break;
        case fekEra:
            Result += std::string(static_cast<size_t>(Count), 'g');
            break;
        case fekEraYear:
            Result += std::string(static_cast<size_t>(Count), 'e');
            break;
        case fekNumerals:
            Result += "[DBNum" + std::to_string(Count) + "]";
            break;
        case fekColor:
            Result += ColorFormatString(Count);
            break;
        case fekSpace:
            Result += ' ';
            break;
        case fekEscaped:
            if (!Text.empty())
                Result += '\\' + Text;
            break;
        case fekFill:
            if (!Text.empty())
                Result += '*' + Text;
            break;
        case fekTextPlaceholder:
            Result += '@';
            break;
        case fekCompareValue: {
            // The condition chooses the section: a format written back keeps it.
            char Number[32];
            // std::to_chars without a precision gives the shortest text that reads back as the
            // same double. That takes at most 24 characters, so the buffer is large enough and the
            // result needs no check.
            const auto End = std::to_chars(Number, Number + sizeof(Number), Element.FloatValue).ptr;
            Result += "[" + Text + std::string(Number, End) + "]";
            break;
        }
        // Other locales are left out, so "[$€-407]0" is written as "[$€]0".
        case fekLocale:
            // An era and native numerals need their locale to be read back as they are.
            if (IsJapaneseLocaleText(Text) || HasNumerals)
                Result += "[$-" + Text + "]";
            break;
        // The blank of a character's width ("_" and its character) is left out of the text. It
        // still counts as an element in SectionsEqual, so two formats can differ there and yet
        // give the same string.
        case fekMonthOrMinute:
        case fekCompareOp:
        case fekCharWidth:
            break;
        }
    }
    return Result;
}

TsNumberFormat TsNumFormatParams::GetNumFormat() const {
    if (Sections.empty())
        return nfGeneral;
    if (Sections.size() == 1)
        return Sections[0].NumFormat;
    // With two or three sections only the two currency kinds can stand for the whole format, and
    // only if every section has the same one. All other combinations are custom.
    if (Sections.size() > 3)
        return nfCustom;
    TsNumberFormat First = Sections[0].NumFormat;
    if (First != nfCurrency && First != nfCurrencyRed)
        return nfCustom;
    for (const auto& Section : Sections) {
        if (Section.NumFormat != First)
            return nfCustom;
    }
    return First;
}

std::string TsNumFormatParams::GetNumFormatStr() const {
    std::string Result;
    for (size_t Idx = 0; Idx < Sections.size(); ++Idx) {
        if (Idx > 0)
            Result += ';';
        Result += BuildSectionFormatString(Sections[Idx]);
    }
    return Result;
}

// Compares values derived from the elements. Kinds, Factor and MinIntDigits are not compared here;
// they come from the same elements, which SectionsEqual compares one by one.
static bool SameSectionValues(const TsFormatSection& A, const TsFormatSection& B) {
    return A.NumFormat == B.NumFormat && A.Decimals == B.Decimals &&
           A.FracIntDigits == B.FracIntDigits && A.FracNumDigits == B.FracNumDigits &&
           A.FracDenomDigits == B.FracDenomDigits && A.CurrencySymbol == B.CurrencySymbol &&
           A.Color == B.Color;
}

// Each kind is compared by the field that carries its content: text, count or condition value.
// Both elements must have the same Token, since only that of A chooses the field.
static bool SameElement(const TsFormatElement& A, const TsFormatElement& B) {
    switch (A.Token) {
    case fekLiteral:
    case fekThousandSep:
    case fekDecimalSep:
    case fekAmPm:
    case fekDateTimeSep:
    case fekSign:
    case fekParenthesis:
    case fekExpChar:
    case fekExpSign:
    case fekPercent:
    case fekFractionSlash:
    case fekCurrency:
    case fekLocale:
    case fekSpace:
    case fekEscaped:
    case fekFill:
    case fekCharWidth:
    case fekTextPlaceholder:
        return A.TextValue == B.TextValue;
    case fekCompareValue:
    case fekCompareOp:
        return A.FloatValue == B.FloatValue && A.TextValue == B.TextValue;
    case fekGeneral:
    // The fixed denominator is not compared here. It is also in the section's FracDenomDigits, as
    // -16 for "/16", and SameSectionValues tells two denominators apart by that.
    case fekDenFixed:
        return true;
    case fekYear:
    case fekEra:
    case fekEraYear:
    case fekNumerals:
    case fekMonth:
    case fekDay:
    case fekHour:
    case fekMinute:
    case fekSecond:
    case fekMilliseconds:
    case fekMonthOrMinute:
    case fekIntHash:
    case fekIntZero:
    case fekIntSpace:
    case fekIntGrouped:
    case fekDecZero:
    case fekDecHash:
    case fekDecSpace:
    case fekExpDigits:
    case fekScale:
    case fekNumHash:
    case fekNumSpace:
    case fekNumZero:
    case fekDenHash:
    case fekDenSpace:
    case fekDenZero:
    case fekColor:
        return A.IntValue == B.IntValue;
    }
    // Reached only by a Token outside the listed kinds, and it makes sure that every path returns
    // a value.
    return A.IntValue == B.IntValue;
}

// Order counts: sections and elements are compared position by position, so the same codes in
// another order are another format.
bool TsNumFormatParams::SectionsEqual(const TsFormatSections& ASections) const {
    if (ASections.size() != Sections.size())
        return false;
    for (size_t SectionIdx = 0; SectionIdx < Sections.size(); ++SectionIdx) {
        const TsFormatSection& Own = Sections[SectionIdx];
        const TsFormatSection& Other = ASections[SectionIdx];
        if (Own.Elements.size() != Other.Elements.size())
            return false;
        for (size_t ElementIdx = 0; ElementIdx < Own.Elements.size(); ++ElementIdx) {
            const TsFormatElement& A = Own.Elements[ElementIdx];
            const TsFormatElement& B = Other.Elements[ElementIdx];
            // The Token comparison has to come first, because SameElement relies on it.
            if (A.Token != B.Token || !SameSectionValues(Own, Other) || !SameElement(A, B))
                return false;
        }
    }
    return true;
}

bool IsDateTimeFormatParams(const TsNumFormatParams* Params) {
    if (Params == nullptr || Params->Sections.empty())
        return false;
    // Only the first section is asked, so a date in a later section does not make this a date
    // format. The other three tests below do the same, and all of them answer false without params
    // or sections.
    const TsSectionKinds& Kinds = Params->Sections[0].Kinds;
    return Kinds.Contains(skDate) || Kinds.Contains(skTime);
}

bool IsTimeIntervalFormatParams(const TsNumFormatParams* Params) {
    if (Params == nullptr || Params->Sections.empty())
        return false;
    return Params->Sections[0].Kinds.Contains(skInterval);
}

bool IsTimeAloneFormatParams(const TsNumFormatParams* Params) {
    if (Params == nullptr || Params->Sections.empty())
        return false;
    const TsSectionKinds& Kinds = Params->Sections[0].Kinds;
    // An "m" that FixMonthMinute took for a month adds skDate, so a format with such a month
    // beside its time codes is not time alone.
    return Kinds.Contains(skTime) && !Kinds.Contains(skDate);
}

bool IsTextFormatParams(const TsNumFormatParams* Params) {
    if (Params == nullptr || Params->Sections.empty())
        return false;
    // Text must be the only kind in the section: a colour beside the "@" already makes this false.
    return Params->Sections[0].Kinds == TsSectionKinds{skText};
}

// ---------------------------------------------------------------------------------------------
// The list of formats
// ---------------------------------------------------------------------------------------------

static std::unique_ptr<TsNumFormatParams> MakeNumFormatParams() {
    // The default maker of list entries. AddFormatSections calls whatever ParamsClass points to,
    // so a replacement must return an object and not null, because its Sections are filled in at
    // once.
    return std::make_unique<TsNumFormatParams>();
}

TsNumFormatList::TsNumFormatList(const TFormatSettings& AFormatSettings)
    : ParamsClass(&MakeNumFormatParams), FFormatSettings(AFormatSettings) {}

// Returns the index of the format in the list, new or already there. Formats are the same when
// their elements are, so "yyyy" and "YYYY" share one entry.
int32_t TsNumFormatList::AddFormat(const std::string& FormatString) {
    TsNumFormatParser Parser(FormatString, FFormatSettings);
    // A format whose words are not understood (an unknown bracket word, a stray code) would show
    // its values as nothing at all; spreadsheet programs show them as General instead.
    if (Parser.Status() != psOK)
        return AddFormatSections(TsNumFormatParser("General", FFormatSettings).Sections());
    return AddFormatSections(Parser.Sections());
}

int32_t TsNumFormatList::AddFormatSections(const TsFormatSections& Sections) {
    // Looking first keeps the entries distinct. Adding a format a second time gives back the index
    // of the first.
    int32_t Index = Find(Sections);
    if (Index >= 0)
        return Index;
    std::unique_ptr<TsNumFormatParams> Params = ParamsClass();
    // The entry gets its own copy of the sections, so it does not depend on the parser, which
    // AddFormat destroys when it returns.
    Params->Sections = Sections;
    FItems.push_back(std::move(Params));
    return Count() - 1;
}

// Gives the first entry with equal sections, or -1 when there is none. Every call goes through the
// list from the start, so its cost grows with the number of formats.
int32_t TsNumFormatList::Find(const TsFormatSections& Sections) const {
    for (int32_t Idx = 0; Idx < Count(); ++Idx) {
        if (FItems[Idx]->SectionsEqual(Sections))
            return Idx;
    }
    return -1;
}

// The list keeps ownership, and an index out of range gives null. The pointer stays valid while
// further formats are added, since the entries are separate objects, and ends with Delete of that
// entry or with Clear.
TsNumFormatParams* TsNumFormatList::GetItem(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[Index].get();
}

void TsNumFormatList::Delete(int32_t Index) {
    if (Index < 0 || Index >= Count())
        return;
    // The entries behind it move down by one: after Delete(2) the former entry 3 has index 2.
    // Whoever stores indices has to adjust them. The removed entry is destroyed with the erase.
    FItems.erase(FItems.begin() + Index);
}

void TsNumFormatList::Clear() {
    // Destroys the entries one at a time from the last to the first, so the order is fixed. All
    // pointers from GetItem are invalid afterwards.
    while (!FItems.empty())
        FItems.pop_back();
}
