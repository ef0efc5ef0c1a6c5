// Oracle's notation of the date-format language, its value preparation and date expressions.
#pragma once

#include "tables/UDateFormatParser.h"

#include <string>
#include <utility>
#include <vector>

/// The parser of the "Oracle" kind: formats in Oracle's format models ("YYYY-MM-DD HH24:MI:SS.FF3",
/// "TZH:TZM", a quoted "T"), seven-digit fractions cut to six, "sysdate" made the current time.
class TOracleDateFormatParser : public TDateFormatParser {
public:
    /// Oracle's format model of a canonical format: "TZR" -> "TZH:TZM", runs of "f" -> "FF<n>", a
    /// separating "T" (and a final "Z") in double quotes, all upper case. Translating a translated
    /// format again changes nothing.
    std::string TranslateFormat(const std::string& Format) const override;
    /// For formats with a zone, the TO_TIMESTAMP_TZ expression turned into a date (or, for
    /// ftTimeStamp, a timestamp); for fractions into a date column, the TO_TIMESTAMP expression
    /// turned into a date; otherwise the format model, which the caller wraps in to_date or
    /// to_timestamp. "ParamName" marks the parameter; quotes in the format are doubled.
    std::string GetDateParamExpression(const std::string& Format, TFieldType FieldType) override;

protected:
    TOracleDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void AddSpecialFormats() override;
    void AdjustSpecialValue() override;
    void PrepareValue() override;

private:
    /// Whether the format pairs hh24 with a meridian, which the values are read without: asked
    /// for each date value, so kept per format (a load's date columns take turns) with the one
    /// asked last.
    bool MeridianDropped();
    std::vector<std::pair<std::string, bool>> FMeridianFormats;
    size_t FLastMeridian = 0;
    /// The run-time pattern (FormatDateTime tokens) for "sysdate" under the requested format.
    std::string CurrentTimePattern() const;
};
