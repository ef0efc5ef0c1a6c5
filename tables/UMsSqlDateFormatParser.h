// SQL Server's notation of the date-format language and its value rearrangements.
#pragma once

#include "tables/UDateFormatParser.h"

/// The parser of the "SQL Server" kind: values are rearranged into year-month-day forms that SQL
/// Server reads whatever its language; two-digit years are completed with "20".
class TMsSqlDateFormatParser : public TDateFormatParser {
public:
    /// "hh24" made "hh", then every "f" made "n".
    std::string TranslateFormat(const std::string& Format) const override;

protected:
    TMsSqlDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void AddSpecialFormats() override;
    void AdjustSpecialValue() override;
    void PrepareValue() override;
};
