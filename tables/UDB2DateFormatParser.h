// DB2's notation of the date-format language and its value preparation.
#pragma once

#include "tables/UDateFormatParser.h"

/// The parser of the "DB2" kind: fractions as "FF<n>", upper-case formats without zones.
class TDB2DateFormatParser : public TDateFormatParser {
public:
    /// Runs of "f" made "FF<n>", then upper case.
    std::string TranslateFormat(const std::string& Format) const override;
    /// The translated format without its zone, its "T" separator made a blank and a final "Z"
    /// dropped; spreadsheet kinds become the formats their values are converted to.
    std::string GetDateParamExpression(const std::string& Format, TFieldType FieldType) override;

protected:
    TDB2DateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void PrepareValue() override;
};
