// The date-format language: canonical formats, their patterns, detection per value and per column,
// value preparation for binding, and parsing of date texts. Subclasses adapt it to one database
// kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/FieldType.h"
#include "platform/text/DateTime.h"
#include "tables/USampleRows.h"

class TDateFormatDetector;
class TDateLocaleTranslator;

/// A list of name=value entries in insertion order. Look-ups try the exact name first, then the
/// name ignoring ASCII case; setting an existing exact name replaces its value in place.
class TNamedTextList {
public:
    void Set(const std::string& Name, const std::string& Value);
    /// The value of Name, or nullptr.
    const std::string* Find(const std::string& Name) const;
    /// The stored spelling of Name, or nullptr.
    const std::string* FindName(const std::string& Name) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }
    void Clear();

private:
    std::vector<std::pair<std::string, std::string>> FItems;
    std::unordered_map<std::string, std::size_t> FExactIndex;
    /// Lower-case name -> first entry of that name.
    std::unordered_map<std::string, std::size_t> FIndex;
};

/// The date-format engine of one database kind (the base serves files and kinds without their own
/// class). Make parsers with MakeDateFormatParser<T>() or CreateDateFormatParser(kind): the hooks
/// of a subclass must be in force while the format tables are built.
///
/// Canonical formats are the format names of the detector table (DateFormatRows()). Translated
/// formats are the database's own notation of them (TranslateFormat).
class TDateFormatParser {
public:
    virtual ~TDateFormatParser();
    TDateFormatParser(const TDateFormatParser&) = delete;
    TDateFormatParser& operator=(const TDateFormatParser&) = delete;

    // --- Hooks of the database kinds ---

    /// The database's own notation of a canonical format. The base returns it unchanged.
    virtual std::string TranslateFormat(const std::string& Format) const;
    /// The expression converting a bound text parameter into a date, with "ParamName" where the
    /// parameter goes; or a plain format, which tells the caller to wrap it in its own text-to-date
    /// function. The base returns the format unchanged. FieldType ftTimeStampOffset stands for a
    /// column that holds a time zone.
    virtual std::string GetDateParamExpression(const std::string& Format, TFieldType FieldType);

    // --- Formats ---

    /// TranslateFormat of "yyyy-mm-dd hh24:mi:ss".
    std::string GetDefaultFormat() const;
    /// The translation of "yyyy-mm-ddThh24:mi:ss.fffTZR" when the format contains "ISODATE" (any
    /// case), else the translation of the format.
    std::string TranslateIsoFormat(const std::string& Format) const;
    /// "Auto Detect" followed by every translated format: the choices offered to users.
    const std::vector<std::string>& GetFormatList() const { return FFormatList; }
    /// The anchored pattern of a canonical format (case ignored), or nullptr.
    const std::string* GetFormatPattern(const std::string& Format) const;
    /// The canonical format of a translated one (case ignored), or nullptr.
    const std::string* GetCanonicalFormat(const std::string& TranslatedFormat) const;
    /// The canonical formats this kind rearranges before binding.
    const std::vector<std::string>& GetSpecialFormats() const { return FSpecialFormats; }

    // --- Detection ---

    /// Translated format of one value; the default format when it cannot be detected.
    std::string DetectValueFormat(const std::string& Value);
    /// Canonical format of one value ("Cannot Detect" when none fits); empties the translation
    /// caches.
    std::string DetectRawFormat(const std::string& Value);
    /// One format chosen for the values of a column.
    struct TColumnFormatChoice {
        /// The canonical format taken; "Cannot Detect" when no value reads as a date.
        std::string Format;
        /// Whether Format reads every value.
        bool ReadsEvery = false;
        /// Other canonical formats that read every value as well, and as many of them as they are
        /// written, but give some value another date: the column is ambiguous.
        std::vector<std::string> Alternatives;
        /// The values Format does not read (none when ReadsEvery).
        std::vector<std::string> Unread;
        /// The number of values looked at.
        int64_t ValueCount = 0;
        /// How many of them Format reads.
        int64_t ReadCount = 0;
    };
    /// The format of a column's values that are neither empty nor "N/A": of the formats that read
    /// every value, the one that most values are written in exactly (a date read by a date-time
    /// format counts as read, not as written in it), ties going to the detection table's order
    /// (month before day). When no format reads every value, the one that reads the most. A row
    /// shorter than the column raises the sample rows' index error.
    /// Strict: "N/A" is a value like any other.
    /// SerialsOnly: the values are number cells of a sheet, read only as serial days.
    TColumnFormatChoice ChooseColumnFormat(const TSampleRows& SampleRows, int64_t ColumnIndex,
                                           bool Strict = false, bool SerialsOnly = false);
    /// ChooseColumnFormat over every value of a column, however many: the format is chosen from
    /// the first distinct values and then again from each value the format so far does not read,
    /// and the counts and unread values are those of every value. The number cells of a sheet
    /// (NumberCells, per value) are serial days whatever the column's texts are written in: they
    /// choose only when the column holds nothing else.
    TColumnFormatChoice ChooseFormatOfValues(const std::vector<std::string>& Values,
                                             const std::vector<bool>& NumberCells);
    /// Lenient column detection: the translated format that ChooseColumnFormat takes; the default
    /// format when the column has no value, none reads as a date, the rows are empty or the column
    /// is beyond the first row.
    std::string DetectColumnFormat(const TSampleRows& SampleRows, int64_t ColumnIndex);
    /// Strict column detection: the canonical format that reads every non-empty value of the
    /// column, "N/A" included ("Cannot Detect" when none does, "CANNOT DETECT" for no rows, no
    /// non-empty value or a column beyond the first row). Empty when a value fails a plausibility
    /// test: a "yymmdd" value whose month digits are not 1-12, or a year-first value whose year is
    /// not 19xx or 20xx.
    std::string DetectColumnFormatStrict(const TSampleRows& SampleRows, int64_t ColumnIndex);
    /// Whether a value passes the strict detection's plausibility test of the canonical Format
    /// (an empty value and "null" pass).
    static bool IsPlausibleIn(const std::string& Format, const std::string& Value);
    /// Whether a value in format Shorter is read by Format: Format is Shorter with more time parts
    /// after it (a date by a date-time format, seconds by a format with fractions), Format is
    /// Shorter with a zone offset in place of its "Z", both end in a zone and Format's date and
    /// time extend Shorter's, or the serial date-time kind of a whole serial.
    bool FormatExtends(const std::string& Format, const std::string& Shorter) const;
    /// Every canonical format the value is written in (the detector's rows that match it); a
    /// value whose fraction is shorter than every format's counts as written in the formats of
    /// longer fractions.
    std::vector<std::string> DetectAllFormats(const std::string& Value) const;
    /// The four-digit year of a two-digit one, as Oracle's RR reads it: the century nearer to
    /// CurrentYear (00-49 and 50-99 split each century).
    static int TwoDigitYear(int TwoDigits, int CurrentYear);

    // --- Values ---

    /// The value prepared for binding with Format (canonical, translated, or "detect per record").
    /// An empty value comes back at once and no hook runs. A value writing a two-digit year where
    /// the format has a four-digit one raises EKestrova.
    std::string NormalizeDateText(const std::string& Value, const std::string& Format);
    /// NormalizeDateText's text, held by the parser until its next value.
    const std::string& NormalizedDateText(const std::string& Value, const std::string& Format);
    /// The date-time of a value in a canonical or translated format ("Auto Detect" and "detect per
    /// record" read the value's own). Parts are read in the format's token order; two-digit years
    /// take the nearer century (TwoDigitYear), a "yyyymmdd" year keeps its century; a value
    /// written in a shorter format that the format extends (FormatExtends) is read in that one;
    /// fraction digits are parts of a second (kept to milliseconds); AM/PM follow the 12-hour clock
    /// (12 AM is 00, 12 PM is 12); "ISODate" reads the wrapped text and the spreadsheet kinds their
    /// serial; missing parts are 1900-01-01 00:00. A value that does not match the format's pattern
    /// (an empty one included) gives 1 January 1900, 00:00. Throws EKestrova for a format the
    /// language does not know (non-empty value), for a value whose format cannot be detected, for
    /// an unknown month name and for parts out of range (31 February, hour 24).
    /// Whether Value is written digit for digit in Format (yyyy, mm, dd, hh24, mi or nn, ss between
    /// fixed separators) with each part in its range: a value the format surely reads, known
    /// without the pattern match. False says nothing: the full reading decides.
    static bool ReadsAsDigits(std::string_view Value, std::string_view Format);
    TDateTime ParseDateTime(const std::string& Value, const std::string& Format);
    /// As ParseDateTime, but false (Result untouched) when the value does not match the format.
    [[nodiscard]] bool TryParseDateTime(const std::string& Value, const std::string& Format,
                                        TDateTime& Result);
    /// A sheet's serial day Serial (its text) written in Format (canonical or translated) so that
    /// the format reads it as that date-time again; false when the format cannot say it: a part
    /// of it the format lacks (a year alone), names or zones the format writes, or a text that is
    /// no serial. Throws EKestrova for a serial outside years 1-9999.
    [[nodiscard]] bool WriteSerialInFormat(const std::string& Serial, const std::string& Format,
                                           std::string& Text);
    /// As WriteSerialInFormat, for a date-time.
    [[nodiscard]] bool WriteDateTimeInFormat(TDateTime Value, const std::string& Format,
                                             std::string& Text);
    /// The date-time of a sheet's date cell as its reader writes it ("2024-03-05",
    /// "2024-03-05 10:30:00", "2024-03-05 10:30:00.250"); false for any other text (a time of day
    /// alone, a duration).
    [[nodiscard]] bool ReadSheetDate(const std::string& Text, TDateTime& Value);
    /// Forgets which formats needed AM/PM or month-name translation.
    void ClearTranslationCaches();

    // --- Value steps (act on the value being prepared, FValue, in its format, FFormat) ---

    bool IsISODateFormat() const;
    bool HasFraction() const;
    /// Removes the fractional seconds that follow hh:mi:ss (a following AM/PM mark stays).
    void RemoveFraction();
    bool HasTimeZone() const;
    /// Removes a trailing signed zone offset that follows a time (the "-04" ending a bare date is
    /// its day), then a trailing "GMT" or "UTC".
    void RemoveTimeZone();
    /// The text inside ISODate("...") (either quote, any case); unchanged without the wrapper.
    void RemoveISODateWrapper();
    /// The first "T" made a blank, for formats that separate date and time with "T".
    void ReplaceTSeparator();
    /// A last "Z" dropped.
    void RemoveTrailingZ();
    bool HasDayName() const;
    /// The leading day name removed (up to its "," or first blank); unchanged without a separator.
    void RemoveDayName();
    bool NeedsAmPmTranslation();
    void TranslateAmPm();
    bool NeedsMonthTranslation();
    void TranslateMonthNames();
    void MonthNamesToNumbers();
    /// A spreadsheet serial (days since 1899-12-30 from 61 on; below 60 one day later, as the
    /// sheets count a 29 February 1900, which serial 60 stands for) made "hh:nn:ss" (below 1),
    /// "yyyy-mm-dd hh:nn:ss" (with a decimal point) or "yyyy-mm-dd"; unchanged when it is not a
    /// number. Throws EKestrova when the serial lies outside years 1-9999.
    void ConvertExcelSerial();
    bool IsSpecialFormat() const;

    /// The value being prepared and its canonical format (last NormalizeDateText).
    const std::string& Value() const { return FValue; }
    const std::string& Format() const { return FFormat; }

protected:
    TDateFormatParser();
    /// Builds the tables with the subclass's hooks in force. Called once by MakeDateFormatParser.
    void AfterConstruction();

    /// Adds the canonical formats this kind rearranges (AdjustSpecialValue). The base adds none.
    virtual void AddSpecialFormats();
    /// Rearranges FValue when FFormat is special. The base does nothing.
    virtual void AdjustSpecialValue();
    /// Last clean-up of every non-empty value. The base does nothing.
    virtual void PrepareValue();

    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    TNamedTextList FFragmentNames;
    TNamedTextList FFormatPatterns;
    TNamedTextList FTranslatedFormats;
    std::vector<std::string> FSpecialFormats;
    std::vector<std::string> FPatternGroups;
    std::vector<std::string> FMonthNameFormats;
    std::vector<std::string> FAmPmFormats;
    std::string FRequestedFormat;
    /// Requested formats and the canonical formats they resolved to (not "detect per record").
    std::vector<std::pair<std::string, std::string>> FResolvedFormats;
    const std::string& ResolvedFormat(const std::string& Format);
    std::string FFormat;
    std::string FValue;
    /// What the steps ask of a format, worked out once per format: every value of a load's column
    /// is prepared with the same one.
    struct TFormatTraits {
        bool Special = false;
        bool SheetSerial = false;
        bool ISODate = false;
        bool MonthName = false;
        bool AmPm = false;
        bool ZoneRegion = false;
        bool ZoneAfterSeconds = false;
        bool FractionDigits = false;
        /// The run of letters and digits that is a four-digit year (-1: none), of RunCount.
        int YearRun = -1;
        int RunCount = 0;
    };
    /// The traits of FFormat.
    const TFormatTraits& Traits();
    std::unique_ptr<TDateFormatDetector> FDetector;
    std::unique_ptr<TDateLocaleTranslator> FLocaleTranslator;
    std::vector<std::string> FFormatList;

private:
    /// The formats met so far (a load's columns take turns) with their traits, and the last one.
    std::vector<std::pair<std::string, TFormatTraits>> FFormatTraits;
    size_t FLastTraits = 0;

protected:
    /// Date and time parts read from a value with a canonical format's pattern, as texts; empty
    /// when absent. Year is four digits (two-digit years completed), Fraction the raw digits.
    struct TDateParts {
        std::string Year;
        std::string Month;
        std::string Day;
        std::string Hour;
        std::string Minute;
        std::string Second;
        std::string Fraction;
        /// Whether the value carries a PM mark (English or the locale's).
        bool IsPm = false;
        /// Whether the value carries an AM mark (English or the locale's).
        bool IsAm = false;
        /// Whether the year is signed, one before the year 1 ("-0044" is 45 BC): the pattern reads
        /// the digits after the sign, so Year holds them alone.
        bool SignedYear = false;
    };
    /// Matches Value against the pattern of the canonical Format and names the groups; false when
    /// the value does not match. Throws EKestrova for an unknown month name.
    [[nodiscard]] bool ReadDateParts(const std::string& Value, const std::string& Format,
                                     TDateParts& Parts);

    /// Whether FFormat is one of Formats (case ignored).
    bool FormatIsOneOf(std::initializer_list<const char*> Formats) const;

private:
    void AddRegexFragments();
    void LoadFormatPatterns();
    void LoadTranslatedFormats();
    void FillFormatList();
    bool IsFormatInList(const std::vector<std::string>& List) const;
    struct TParsePlan;
    /// The case-blind engine and the group texts of a canonical format's pattern.
    const TParsePlan& ParsePlanOf(const std::string& Format, const std::string& Pattern);
    std::string ResolveParseFormat(const std::string& Value, const std::string& Format) const;

    /// Parse plans made so far, so parsing a column compiles and lists each pattern once.
    std::unordered_map<std::string, std::unique_ptr<TParsePlan>> FParsePlans;
};

/// A fully built parser of class T (TDateFormatParser or a kind's subclass).
template <class T> std::unique_ptr<T> MakeDateFormatParser() {
    std::unique_ptr<T> Parser(new T());
    Parser->AfterConstruction();
    return Parser;
}

/// The parser of a database kind name, compared exactly: "Access", "DB2", "DBF", "MySQL", "Oracle",
/// "PostgreSQL", "SQL Server", "SQLite", "Redshift"; any other name gives the base parser.
std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& DBKind);

/// What a date-time text holds after its seconds ("hh:mi:ss"): the digits of its fraction and its
/// zone (an offset or a region's name after them; blanks, an AM/PM mark and an era left out).
/// False, both empty, when it shows no seconds.
bool SplitAfterSeconds(const std::string& Value, std::string& Fraction, std::string& Zone);

/// Whether Value writes a year of one or two digits where Format (a canonical format of letter
/// runs between separators) has a four-digit year: the value's runs of letters and digits stand
/// one under each run of the format.
bool WritesShortYearUnderLongYear(std::string_view Value, std::string_view Format);
