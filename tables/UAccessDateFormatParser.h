// Access's notation of the date-format language and its value rearrangements.
#pragma once

#include "tables/UDateFormatParser.h"

/// The parser of the "Access" kind: values are rearranged into forms its date conversion reads,
/// and zones, fractions and day names are removed.
class TAccessDateFormatParser : public TDateFormatParser {
public:
    /// "hh24" made "hh", then every "f" made "n".
    std::string TranslateFormat(const std::string& Format) const override;

protected:
    TAccessDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    void AddSpecialFormats() override;
    void AdjustSpecialValue() override;
    void PrepareValue() override;

    /// The rearrangements of the Access family; KeepsZone tells whether the value of
    /// "dy mon dd hh24:mi:ss TZR yyyy" keeps its zone (Access) or drops it (DBF).
    void AdjustAccessFamilyValue(bool KeepsZone);
};
