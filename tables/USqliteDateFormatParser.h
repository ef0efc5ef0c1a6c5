// SQLite's handling of the date-format language: values rewritten as ISO date-time texts.
#pragma once

#include "tables/UDateFormatParser.h"

/// The parser of the "SQLite" kind. SQLite has no date type of its own, so every date value (except
/// "ISODate" and the spreadsheet kinds) is rewritten as "yyyy-mm-dd hh:mi:ss.f" text, parts
/// zero-padded, as far as the value carries them; a time-only value becomes "hh:mi:ss".
class TSqliteDateFormatParser : public TDateFormatParser {
protected:
    TSqliteDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void AddSpecialFormats() override;
    void AdjustSpecialValue() override;
    void PrepareValue() override;
};
