// Turns the locale's AM/PM texts and short month names into the English forms databases expect.
#pragma once

#include <string>
#include <vector>

/// Filled once at construction from the process format settings; later changes of the settings
/// need a new translator. All comparisons are case-sensitive and every replacement replaces the
/// first occurrence only. Empty locale texts never count.
class TDateLocaleTranslator {
public:
    TDateLocaleTranslator();

    /// Whether the text contains the locale's AM or PM text.
    bool HasLocalAmPm(const std::string& Text) const;
    /// The locale's AM text made "AM", then its PM text made "PM".
    std::string TranslateAmPm(const std::string& Text) const;
    /// Whether the text contains one of the locale's 12 short month names.
    bool HasLocalMonthName(const std::string& Text) const;
    /// For each month in order, its local short name made the English abbreviation ("jan".."dec").
    std::string TranslateMonthNames(const std::string& Text) const;
    /// TranslateMonthNames, then the text lower-cased (ASCII) with, for each month in order, the
    /// English abbreviation made the month's number: "JAN" -> "1", "June" -> "6e".
    std::string MonthNameToNumber(const std::string& Text) const;
    /// The number (1-12) of a whole month name: the locale's or English short or long name, or the
    /// first three or more letters of a long one ("Sept"), ASCII letters compared without case;
    /// 0 when the text names no month.
    int MonthNumberOfName(const std::string& Name) const;

    /// The locale's AM and PM texts as loaded.
    const std::string& LocalAm() const { return FAmPmNames[0]; }
    const std::string& LocalPm() const { return FAmPmNames[1]; }

private:
    void LoadAmPmNames();
    void LoadMonthNames();
    void LoadEnglishMonths();

    std::vector<std::string> FAmPmNames;
    std::vector<std::string> FMonthNames;
    std::vector<std::string> FLongMonthNames;
    std::vector<std::string> FEnglishMonths;
};
