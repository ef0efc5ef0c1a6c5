// MySQL's notation of the date-format language (STR_TO_DATE specifiers) and its value preparation.
#pragma once

#include "tables/UDateFormatParser.h"

/// The parser of the "MySQL" kind: formats as "%Y-%m-%d %H:%i:%s"; zones and day names are removed
/// from values, AM/PM marks moved behind the time.
class TMysqlDateFormatParser : public TDateFormatParser {
public:
    std::string TranslateFormat(const std::string& Format) const override;
    /// The translated format without zone, "GMT," and day-name specifiers, AM/PM after the time;
    /// spreadsheet kinds become the formats their values are converted to.
    std::string GetDateParamExpression(const std::string& Format, TFieldType FieldType) override;

protected:
    TMysqlDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void AddSpecialFormats() override;
    void AdjustSpecialValue() override;
    void PrepareValue() override;
};
