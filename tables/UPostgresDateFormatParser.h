// PostgreSQL's notation of the date-format language and its value preparation.
#pragma once

#include "tables/UDateFormatParser.h"

/// The parser of the "PostgreSQL" kind: fractions as "MS" (1-3 digits) or "US" (more), a separating
/// "T" in double quotes, upper case; zones are dropped from formats and values.
class TPostgresDateFormatParser : public TDateFormatParser {
public:
    std::string TranslateFormat(const std::string& Format) const override;
    /// The translated format without its zone; spreadsheet kinds become the formats their values
    /// are converted to. Always a format for the caller's to_timestamp.
    std::string GetDateParamExpression(const std::string& Format, TFieldType FieldType) override;

protected:
    TPostgresDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void PrepareValue() override;
};
