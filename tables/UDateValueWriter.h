// Date and time values written in a date format of the language: what an unload to a file does
// with the date format its column map gives a column.
#pragma once

#include "platform/base/FieldType.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDateFormatParser;

/// Whether an unload writes a column's values in Format: a format of the language, "ISODate" or a
/// sheet's serial kind ("Excel Date", "Excel DateTime", "Excel Time"). An empty format, "Auto
/// Detect", "Not A Date" and the text the source shows leave the values as they are read.
bool WritesInDateFormat(const std::string& Format);

/// Whether a column of Type takes a date format on an unload: the date and time types, and a
/// column whose type is not known (ftUnknown). On any other column the format is ignored.
bool TakesDateFormat(TFieldType Type);

/// The words of the date-format language as written upper case, the fraction's FF1 to FF9 and the
/// ordinal suffix TH included: every one of them is written as the server's TO_CHAR writes it.
const std::vector<std::string>& DateFormatWords();

/// Format with each word of DateFormatWords spelled as the date-format language spells it, in
/// whatever case it was written: the zone words (TZR, TZH, TZM, TZD), the marks (AM, PM, A.M.,
/// P.M., AD, BC, A.D., B.C.), FM, FX and the ISO years (IYYY, IYY, IY, I) upper case, every other
/// word (runs of f and FF3 among them) lower case. Text in double quotes, other characters, and the
/// formats that are no format of words (ISODate, the sheet serial kinds, Auto Detect) stay as they
/// stand. Every reader of a load's format asks this, so that a word means the same in any case.
std::string DateFormatInOwnSpelling(const std::string& Format);

/// A date format made ready for the values of one column of an unload. Tokens are the words of
/// DateFormatWords in any case (a name or AM/PM takes the case of its word, FM drops the padding),
/// text in double quotes (written without the quotes) and every other character as it stands;
/// the language's own spellings are read too: runs of f (fff is FF3), a "T" between the date and
/// the time and a "Z" that ends the format (the instant in UTC), and "ISODate".
class TDateValueFormat {
public:
    /// Type is the column's field type (ftUnknown when not known), FractionDigits the digits of a
    /// second its type holds: what FF without a number shows.
    TDateValueFormat(std::string Format, std::string Column,
                     TFieldType Type = TFieldType::ftUnknown, int FractionDigits = 6);

    /// Why the format cannot write the column's values, naming the column and the word (a word the
    /// language does not know, hh without AM or PM, a zone word on a column without zones); empty
    /// when it can.
    const std::string& Refusal() const { return FRefusal; }
    /// Value in the format: what the format shows of it, as TO_CHAR writes it; each part it leaves
    /// out is counted (LeftOutText). Throws EKestrova naming the value and the column for a value
    /// that is no date, a time of day alone under a format that shows a date, a value without a
    /// zone under a zone word on a column of unknown type, and a value the sheet serial kinds
    /// cannot show; EKestrova with Refusal() when the format is refused.
    std::string Write(TDateFormatParser& Parser, const std::string& Value);
    /// Whether a value read in the format takes a year or a month that the format does not give
    /// (the server fills in the current one, so the same text is another day each month): a time
    /// of day alone, a day without its month or year, "Excel Time". A year alone is its January.
    bool NamesNoDay() const;
    /// What the format left out of the values written since the last call, one sentence naming
    /// the column, the format and per part the number of values; empty when it left out nothing.
    std::string TakeLeftOutText();

    /// The parts a format may leave out, coarsest first.
    enum TPart { Date, Year, Century, Era, Month, Day, Time, Hour, Minute, Second, Fraction, Zone };

private:
    struct TToken {
        /// The word upper case (FF for every fraction), "" for text written as it stands.
        std::string Word;
        /// The word as the format writes it (its case), or the text.
        std::string Text;
        /// Digits of a fraction.
        int Digits = 0;
        bool FillMode = false;
        /// The ordinal suffix after a number, as written ("TH", "th"), or empty.
        std::string Suffix;
    };
    void Compile();
    bool Has(const char* Word) const;

    /// What the format shows, worked out once from its words.
    struct TShows {
        bool ZoneWord = false, ZoneHours = false, ZoneMinutes = false, ZoneRegion = false;
        bool Year4 = false, YearPart = false, Era = false, Month = false, Day = false;
        bool ThreeDigitYear = false, TwoDigitYear = false;
        bool Hour = false, Minute = false, Second = false;
        int FractionDigits = 0;
    };
    TShows FShows;
    /// Whether every word was read, so that FShows says what the format shows.
    bool FShowsKnown = false;

    std::string FFormat;
    std::string FColumn;
    TFieldType FType;
    int FFractionDigits;
    std::string FRefusal;
    std::vector<TToken> FTokens;
    bool FInUtc = false;
    bool FSerial = false;
    std::string FSerialKind;
    std::array<int64_t, Zone + 1> FLeftOut{};
};

/// Value written in Format for a column of unknown type; throws EKestrova for a refused format
/// as for a value TDateValueFormat::Write refuses.
std::string WriteDateValue(TDateFormatParser& Parser, const std::string& Value,
                           const std::string& Format, const std::string& Column);
