// Number-format strings of spreadsheets ("0.00", "#,##0;[Red]-#,##0", "dd/mm/yyyy hh:mm"):
// parsing into sections of elements, rebuilding the string, the workbook's list of distinct
// parsed formats, and turning numbers and dates into the text a spreadsheet program shows.
#pragma once

#include "spreadsheet/model/SpreadsheetTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Parsed formats
// ---------------------------------------------------------------------------------------------

/// Kind of one element of a parsed format section, in value order.
enum TsFormatElementKind : int32_t {
    fekGeneral,       ///< the word General
    fekLiteral,       ///< literal text in TextValue
    fekThousandSep,   ///< "," inside a number code
    fekDecimalSep,    ///< "." inside a number code or after seconds
    fekYear,          ///< IntValue = count of letters
    fekMonth,         ///< IntValue = count
    fekDay,           ///< IntValue = count
    fekHour,          ///< IntValue = count, negative for "[h]"; TextValue "AM" for a 12-hour clock
    fekMinute,        ///< IntValue = count, negative for "[mm]"
    fekSecond,        ///< IntValue = count, negative for "[ss]"
    fekMilliseconds,  ///< IntValue = digits after the point of the seconds
    fekAmPm,          ///< TextValue = the marker as written ("AM/PM", "a/p", "ampm")
    fekMonthOrMinute, ///< m or n before it is resolved; TextValue = the letter
    fekDateTimeSep,   ///< "/", ":" or "." between date/time codes
    fekSign,          ///< "+" or "-" inside a number code
    fekParenthesis,   ///< "(" or ")"
    fekIntHash,       ///< run of "#" before the decimal point; IntValue = length
    fekIntZero,       ///< run of "0" before the decimal point
    fekIntSpace,      ///< run of "?" before the decimal point
    fekIntGrouped,    ///< "#,##0" and the like; IntValue = count of zeros (0..3)
    fekDecZero,       ///< run of "0" after the decimal point
    fekDecHash,       ///< run of "#" after the decimal point
    fekDecSpace,      ///< run of "?" after the decimal point
    fekExpChar,       ///< "E" or "e" after digits
    fekExpSign,       ///< "+" or "-" right after the exponent letter
    fekExpDigits,     ///< run of "0" after the exponent sign
    fekPercent,       ///< "%"
    fekScale,         ///< commas after digits; IntValue = count, FloatValue = 10^(-3 count)
    fekFractionSlash, ///< "/" inside a number code
    fekNumHash,       ///< "#" run just before the fraction slash
    fekNumSpace,      ///< "?" run just before the fraction slash
    fekNumZero,       ///< "0" run just before the fraction slash
    fekDenHash,       ///< "#" run after the slash
    fekDenSpace,      ///< "?" run after the slash
    fekDenZero,       ///< "0" run after the slash
    fekDenFixed,      ///< a fixed denominator; IntValue = the number
    fekCurrency,      ///< currency symbol in TextValue
    fekLocale,        ///< the locale part of a currency bracket; ignored when formatting
    fekColor,         ///< colour bracket; IntValue = colour value or palette number
    fekCompareValue,  ///< condition such as "[<100]"; FloatValue = the number
    fekCompareOp,     ///< reserved; never produced
    fekSpace,         ///< a blank at top level
    fekEscaped,       ///< backslash escape inside a date/time run
    fekFill,          ///< "*" and the following character (TextValue)
    fekCharWidth,     ///< "_" and the following character (TextValue)
    fekTextPlaceholder, ///< "@"
    fekEra,             ///< "g" to "ggg" under a Japanese locale; IntValue = count
    fekEraYear,         ///< "e" or "ee" under a Japanese locale: the year of the era; under
                        ///< the Taiwanese one (TextValue TaiwanYearMark) the Republic's year
    fekNumerals,        ///< "[DBNum1]" and the like: native numerals; IntValue = the number
};

/// The TextValue of an fekEraYear element that shows the year of the Taiwanese calendar.
inline constexpr const char* TaiwanYearMark = "roc";

/// One element of a section; values that a kind does not use stay 0 or empty.
struct TsFormatElement {
    TsFormatElementKind Token = fekGeneral;
    int32_t IntValue = 0;
    double FloatValue = 0;
    std::string TextValue;
};

/// What a section holds; member n has the bit value 1 << n (skPercent 0x001 .. skScaled 0x400).
enum TsSectionKind : uint8_t {
    skPercent,
    skExponent,
    skCurrency,
    skFraction,
    skDate,
    skTime,
    skInterval,
    skText,
    skColor,
    skThousands,
    skScaled
};
using TsSectionKinds = TsSet<TsSectionKind>;

/// One ";"-separated part of a format with its analysis.
struct TsFormatSection {
    std::vector<TsFormatElement> Elements;
    TsSectionKinds Kinds;
    TsNumberFormat NumFormat = nfGeneral;
    /// Decimal places of a number, or digits of the milliseconds of a time.
    uint8_t Decimals = 0;
    uint8_t MinIntDigits = 0;
    /// Multiplier of the thousands scaling ("0," gives 0.001); used with skScaled only.
    double Factor = 1.0;
    /// Integer digits before a fraction (above 0 for a mixed fraction).
    int32_t FracIntDigits = 0;
    int32_t FracNumDigits = 0;
    /// Digits of the denominator; negative: a fixed denominator, its absolute value.
    int32_t FracDenomDigits = 0;
    std::string CurrencySymbol;
    TsColor Color = scBlack;
};
using TsFormatSections = std::vector<TsFormatSection>;

/// Status of a parse; anything but psOK means the format string is not valid.
constexpr int32_t psOK = 0;
constexpr int32_t psErrColorIndex = 1;
constexpr int32_t psErrBracket = 3;
constexpr int32_t psErrMixedDateNumber = 7;
constexpr int32_t psErrQuote = 8;
constexpr int32_t psErrDoubleCurrency = 9;
constexpr int32_t psErrDoubleFraction = 10;
constexpr int32_t psErrDoubleExponent = 11;
constexpr int32_t psErrGeneral = 12;

/// Parses one format string into sections and analyses each. A bad string never raises: the
/// parse stops at the first error, Status() tells which, the elements read so far stay and the
/// sections keep kind nfGeneral. The empty string is one section holding General.
class TsNumFormatParser {
public:
    TsNumFormatParser(const std::string& AFormatString, const TFormatSettings& AFormatSettings);
    virtual ~TsNumFormatParser() = default;
    TsNumFormatParser(const TsNumFormatParser&) = delete;
    TsNumFormatParser& operator=(const TsNumFormatParser&) = delete;

    /// psOK or the first error met.
    int32_t Status() const { return FStatus; }
    int32_t GetParsedSectionCount() const { return static_cast<int32_t>(FSections.size()); }
    /// A copy of the section; an index out of range gives an empty section.
    TsFormatSection GetSection(int32_t Index) const;
    const TsFormatSections& Sections() const { return FSections; }
    /// The string rebuilt from the sections (BuildFormatString).
    std::string GetFormatString() const { return BuildFormatString(); }
    /// The predefined kind of the whole format (nfCustom when it is none of them).
    TsNumberFormat GetNumFormat() const;
    /// Whether any section has date or time codes.
    bool IsDateTimeFormat() const;
    /// Whether any section has time codes.
    bool IsTimeFormat() const;

    /// The sections' strings joined by ";"; a dialect may change the result.
    virtual std::string BuildFormatString() const;

protected:
    const TFormatSettings& FormatSettings() const { return FFormatSettings; }

private:
    // --- Scanning ---
    void Parse(const std::string& AFormatString);
    void ScanFormat();
    void ScanNumber();
    void ScanDateTime();
    void ScanAMPM();
    void ScanQuotedText();
    void ScanGeneral();
    void ScanGeneralOrEra();
    bool InJapaneseLocale();
    bool InGregorianYearLocale();
    bool InTaiwanLocale();
    void ScanBrackets();
    void ScanCondition();
    void AddSection();
    void AddElement(TsFormatElementKind Token, std::string Text = {});
    void AddElement(TsFormatElementKind Token, int32_t IntValue, std::string Text = {});
    bool AtEnd() const { return FCurrent >= FEnd; }
    char Token() const { return AtEnd() ? '\0' : *FCurrent; }
    char PeekToken(int Offset) const;
    int32_t CountRun(char Ch);
    std::string NextUtf8Char();
    std::vector<TsFormatElement>& CurrentElements();

    // --- Analysis ---
    void AnalyzeAll();
    void AnalyzeSection(size_t SectionIndex);
    void FixMonthMinute(TsFormatSection& Section);
    TsNumberFormat MatchDateTimeKind() const;
    TsNumberFormat MatchNumberKind(const TsFormatSection& Section) const;
    std::string BaseFormatString() const;

    TFormatSettings FFormatSettings;
    TsFormatSections FSections;
    int32_t FStatus = psOK;
    const char* FStart = nullptr;
    const char* FCurrent = nullptr;
    const char* FEnd = nullptr;
    size_t FCurrSection = 0;
};

/// The parsed sections of one format, as the workbook's number-format list keeps them.
class TsNumFormatParams {
public:
    TsNumFormatParams() = default;
    virtual ~TsNumFormatParams() = default;

    /// The predefined kind of the whole format: one section's kind; two or three sections of the
    /// same currency kind give that kind; otherwise nfCustom (nfGeneral without sections).
    virtual TsNumberFormat GetNumFormat() const;
    /// The sections' strings joined by ";".
    virtual std::string GetNumFormatStr() const;
    /// Whether the sections equal these, element by element (Kinds, MinIntDigits and Factor are
    /// not compared).
    bool SectionsEqual(const TsFormatSections& ASections) const;

    TsFormatSections Sections;
};

/// The format string of one section.
std::string BuildSectionFormatString(const TsFormatSection& Section);

/// Whether section 0 has date or time codes; false for no params.
bool IsDateTimeFormatParams(const TsNumFormatParams* Params);
/// Whether section 0 is an elapsed-time format ("[h]:mm"); false for no params.
bool IsTimeIntervalFormatParams(const TsNumFormatParams* Params);
/// Whether section 0 shows a time of day and no date ("hh:mm:ss"); false for no params.
bool IsTimeAloneFormatParams(const TsNumFormatParams* Params);
/// Whether section 0 is the text format and nothing else ("@"); false for no params.
bool IsTextFormatParams(const TsNumFormatParams* Params);

// ---------------------------------------------------------------------------------------------
// Registered currency symbols (one list for the process; no lock: register from one thread)
// ---------------------------------------------------------------------------------------------

/// The registered symbols in registration order; starts with "USD", "$" and the locale's
/// currency string.
const std::vector<std::string>& CurrencySymbolList();
/// Appends the symbol unless it is empty or already registered (letter case ignored).
void AddCurrencySymbol(const std::string& Symbol);
/// Whether the symbol is registered (letter case ignored).
bool IsCurrencySymbolRegistered(const std::string& Symbol);

// ---------------------------------------------------------------------------------------------
// Values as text
// ---------------------------------------------------------------------------------------------

/// The value as the format shows it with these settings. NaN gives the empty text; no params
/// give FormatGeneralValue. A number under a text section ("@") shows as General, and so does a
/// value whose native numerals cannot be written (see CanShowValue).
std::string FormatValueWithParams(double Value, const TsNumFormatParams* Params,
                                  const TFormatSettings& Settings);
/// False where the format shows the value in native numerals ("[DBNum1][$-804]0") of a kind,
/// locale or code this program cannot write exactly as spreadsheet programs show them: the
/// value's shown text is then not known, and FormatValueWithParams gives General in its place.
bool CanShowValue(double Value, const TsNumFormatParams* Params, const TFormatSettings& Settings);
/// Why the value's shown text is not known ("is shown in native numerals ..."), to follow the
/// value and its format in a message; empty where CanShowValue holds. A date before the year 1
/// is not known either.
std::string ShownValueFault(double Value, const TsNumFormatParams* Params,
                            const TFormatSettings& Settings);
/// A text cell's text as the format shows it, through the section LibreOffice takes for a text
/// (the fourth; else the last of two or three, or the only one, when it has "@"); as it is under
/// any other format. Where the shown text is not known (digit, date or condition codes in that
/// section) Fault, when given, tells why and the text is returned as it is.
std::string FormatTextWithParams(std::string_view Text, const TsNumFormatParams* Params,
                                 std::string* Fault = nullptr);
/// The general text: 15 significant digits, fixed notation for exponents -5..14, otherwise
/// "1E-6" / "1E15" style; trailing zeros dropped, no negative zero.
std::string FormatGeneralValue(double Value, const TFormatSettings& Settings);

// ---------------------------------------------------------------------------------------------
// Format strings of the predefined kinds
// ---------------------------------------------------------------------------------------------

/// The format string of a number kind; Decimals -1 means the settings' currency decimals. Empty
/// for nfGeneral and nfCustom. Throws ESpreadsheetError for the date/time kinds.
std::string BuildNumberFormatString(TsNumberFormat Kind, const TFormatSettings& Settings,
                                    int32_t Decimals = -1, int32_t MinIntDigits = 1);
/// A currency format of three sections. Negative patterns and decimals mean the settings'
/// values; the symbol "?" means the settings' currency string.
std::string BuildCurrencyFormatString(TsNumberFormat Kind, const TFormatSettings& Settings,
                                      int32_t Decimals, int32_t PosCurrFormat,
                                      int32_t NegCurrFormat, const std::string& CurrencySymbol,
                                      bool Accounting = false);
/// The format string of a date/time kind from the settings (empty for other kinds);
/// FormatString is used only by nfTimeInterval.
std::string BuildDateTimeFormatString(TsNumberFormat Kind, const TFormatSettings& Settings,
                                      const std::string& FormatString = {});
/// "# ?/?", "?/8", "# ??/??": DenomDigits negative is a fixed denominator.
std::string BuildFractionFormatString(bool Mixed, int32_t NumDigits, int32_t DenomDigits);
/// An elapsed-time form of a time format: "hh:nn:ss" gives "[hh]:nn:ss"; a string that begins
/// with "[" is kept.
std::string MakeIntervalFormat(const std::string& FormatString);

// ---------------------------------------------------------------------------------------------
// The workbook's list of distinct parsed formats
// ---------------------------------------------------------------------------------------------

/// Parsed formats, each kept once; an index stays valid until the list is cleared. The list
/// owns its entries.
class TsNumFormatList {
public:
    using TsNumFormatParamsClass = std::unique_ptr<TsNumFormatParams> (*)();

    explicit TsNumFormatList(const TFormatSettings& AFormatSettings);
    TsNumFormatList(const TsNumFormatList&) = delete;
    TsNumFormatList& operator=(const TsNumFormatList&) = delete;

    /// Parses the string (whatever the status, the sections read are kept) and adds them.
    int32_t AddFormat(const std::string& FormatString);
    /// The index of equal sections, or of a new entry holding a copy of them.
    int32_t AddFormatSections(const TsFormatSections& Sections);
    /// The first entry whose sections equal these, -1 when none.
    int32_t Find(const TsFormatSections& Sections) const;
    /// The entry, or nullptr for an index out of range.
    TsNumFormatParams* GetItem(int32_t Index) const;
    void Delete(int32_t Index);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

    /// Makes the entries that AddFormatSections appends.
    TsNumFormatParamsClass ParamsClass;

private:
    TFormatSettings FFormatSettings;
    std::vector<std::unique_ptr<TsNumFormatParams>> FItems;
};
