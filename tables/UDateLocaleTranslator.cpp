// Locale AM/PM texts and month names to their English forms, and month names to numbers.
#include "tables/UDateLocaleTranslator.h"

#include "tables/UValueFormatInternal.h"
#include "platform/text/FormatSettings.h"

using namespace ValueFormatInternal;

// Translates month names and AM/PM texts between the process locale and English, and turns month
// names into numbers. The constructor copies the locale's names into lists, which the const
// methods then read. In the month lists the index is the month's number less one, so the lists
// must stay in step. The Translate methods and MonthNameToNumber replace names inside a longer
// text, while MonthNumberOfName judges a text that is nothing but a name.
static const char* const EnglishLongMonths[12] = {"january",   "february", "march",    "april",
                                                  "may",       "june",     "july",     "august",
                                                  "september", "october",  "november", "december"};

TDateLocaleTranslator::TDateLocaleTranslator() {
    LoadAmPmNames();
    LoadMonthNames();
    LoadEnglishMonths();
}

void TDateLocaleTranslator::LoadAmPmNames() {
    const FormatSettings& Settings = GetFormatSettings();
    // The order matters: TranslateAmPm, LocalAm and LocalPm take index 0 as AM and index 1 as PM.
    FAmPmNames = {Settings.TimeAMString, Settings.TimePMString};
}

void TDateLocaleTranslator::LoadMonthNames() {
    const FormatSettings& Settings = GetFormatSettings();
    FMonthNames.assign(Settings.ShortMonthNames.begin(), Settings.ShortMonthNames.end());
    FLongMonthNames.assign(Settings.LongMonthNames.begin(), Settings.LongMonthNames.end());
}

void TDateLocaleTranslator::LoadEnglishMonths() {
    FEnglishMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                      "jul", "aug", "sep", "oct", "nov", "dec"};
}

bool TDateLocaleTranslator::HasLocalAmPm(const std::string& Text) const {
    // A locale may have no AM/PM texts; an empty name must not count as found.
    for (const std::string& Name : FAmPmNames)
        if (!Name.empty() && Contains(Text, Name))
            return true;
    return false;
}

std::string TDateLocaleTranslator::TranslateAmPm(const std::string& Text) const {
    std::string Result = ReplaceFirst(Text, FAmPmNames[0], "AM");
    return ReplaceFirst(Result, FAmPmNames[1], "PM");
}

bool TDateLocaleTranslator::HasLocalMonthName(const std::string& Text) const {
    for (const std::string& Name : FMonthNames)
        if (!Name.empty() && Contains(Text, Name))
            return true;
    return false;
}

std::string TDateLocaleTranslator::TranslateMonthNames(const std::string& Text) const {
    std::string Result = Text;
    for (std::size_t Month = 0; Month < FMonthNames.size(); ++Month)
        Result = ReplaceFirst(Result, FMonthNames[Month], FEnglishMonths[Month]);
    return Result;
}

std::string TDateLocaleTranslator::MonthNameToNumber(const std::string& Text) const {
    // Lower-casing after the translation lets names in other letter cases match too: "04-MAR-21"
    // becomes "04-mar-21" and then "04-3-21", without a leading zero.
    std::string Result = AsciiLower(TranslateMonthNames(Text));
    for (std::size_t Month = 0; Month < FEnglishMonths.size(); ++Month)
        Result = ReplaceFirst(Result, FEnglishMonths[Month], std::to_string(Month + 1));
    return Result;
}

int TDateLocaleTranslator::MonthNumberOfName(const std::string& Name) const {
    std::string Wanted = TrimControls(Name);
    if (Wanted.empty())
        return 0;
    // Whole names are tried for the twelve months before any abbreviation is. The lists are
    // indexed directly, so each needs twelve entries.
    for (std::size_t Month = 0; Month < 12; ++Month) {
        const std::string* Candidates[] = {&FMonthNames[Month], &FLongMonthNames[Month],
                                           &FEnglishMonths[Month]};
        for (const std::string* Candidate : Candidates)
            if (!Candidate->empty() && SameText(*Candidate, Wanted))
                return static_cast<int>(Month + 1);
        if (SameText(EnglishLongMonths[Month], Wanted))
            return static_cast<int>(Month + 1);
    }
    // Abbreviations of three or more letters of a long name ("Sept").
    if (Utf8Length(Wanted) < 3)
        return 0;
    // The first month that fits wins, hence the minimum of three letters: "ma" would fit both
    // March and May, while "sept" fits September alone and gives 9.
    std::string Lower = AsciiLower(Wanted);
    for (std::size_t Month = 0; Month < 12; ++Month)
        if (StartsWith(AsciiLower(FLongMonthNames[Month]), Lower) ||
            StartsWith(EnglishLongMonths[Month], Lower))
            return static_cast<int>(Month + 1);
    return 0;
}
