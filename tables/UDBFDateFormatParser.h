// DBF's notation of the date-format language: Access's, with fewer rearranged formats.
#pragma once

#include "tables/UAccessDateFormatParser.h"

/// The parser of the "DBF" kind: as Access, without the underscore-time, web-log and UTC
/// rearrangements, and dropping the zone of "dy mon dd hh24:mi:ss TZR yyyy" values.
class TDBFDateFormatParser : public TAccessDateFormatParser {
protected:
    TDBFDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void AddSpecialFormats() override;
    void AdjustSpecialValue() override;
};
