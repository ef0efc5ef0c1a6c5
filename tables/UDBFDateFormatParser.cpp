// DBF's notation of the date-format language: Access's, with fewer rearranged formats.
#include "tables/UDBFDateFormatParser.h"

#include "tables/UValueFormatInternal.h"

#include <algorithm>

using namespace ValueFormatInternal;

// The inherited list must be filled first, because the four entries are erased from what it holds.
// Names are compared exactly, so each must be spelled as Access adds it.
void TDBFDateFormatParser::AddSpecialFormats() {
    TAccessDateFormatParser::AddSpecialFormats();
    const char* const AccessOnly[] = {"yyyy_mm_dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss",
                                      "dd/mon/yyyy:hh24:mi:ss TZR", "yyyy-mm-dd hh24:mi:ss UTC"};
    std::erase_if(FSpecialFormats, [&](const std::string& Format) {
        return std::any_of(std::begin(AccessOnly), std::end(AccessOnly),
                           [&](const char* Excluded) { return Format == Excluded; });
    });
}

// Uses the same rearranging code as Access; only the flag differs.
void TDBFDateFormatParser::AdjustSpecialValue() {
    AdjustAccessFamilyValue(/*KeepsZone=*/false);
}
