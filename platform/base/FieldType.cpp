// Value names of the dataset field types.
#include "platform/base/FieldType.h"

#include <array>
#include <utility>

namespace {

// Translates dataset field types to their names and back through one table, searched from the top
// in both directions, so the two lookups cannot disagree. The array size is fixed: a new type
// needs its row and a higher count. A count above the number of rows would leave entries of
// ftUnknown with an empty name, which an empty text would then match.
constexpr std::array<std::pair<TFieldType, std::string_view>, 37> FieldTypeNames{{
    {TFieldType::ftUnknown, "ftUnknown"},
    {TFieldType::ftString, "ftString"},
    {TFieldType::ftSmallint, "ftSmallint"},
    {TFieldType::ftInteger, "ftInteger"},
    {TFieldType::ftWord, "ftWord"},
    {TFieldType::ftBoolean, "ftBoolean"},
    {TFieldType::ftFloat, "ftFloat"},
    {TFieldType::ftCurrency, "ftCurrency"},
    {TFieldType::ftBCD, "ftBCD"},
    {TFieldType::ftDate, "ftDate"},
    {TFieldType::ftTime, "ftTime"},
    {TFieldType::ftDateTime, "ftDateTime"},
    {TFieldType::ftBytes, "ftBytes"},
    {TFieldType::ftVarBytes, "ftVarBytes"},
    {TFieldType::ftAutoInc, "ftAutoInc"},
    {TFieldType::ftBlob, "ftBlob"},
    {TFieldType::ftMemo, "ftMemo"},
    {TFieldType::ftGraphic, "ftGraphic"},
    {TFieldType::ftFmtMemo, "ftFmtMemo"},
    {TFieldType::ftFixedChar, "ftFixedChar"},
    {TFieldType::ftWideString, "ftWideString"},
    {TFieldType::ftLargeint, "ftLargeint"},
    {TFieldType::ftOraBlob, "ftOraBlob"},
    {TFieldType::ftOraClob, "ftOraClob"},
    {TFieldType::ftVariant, "ftVariant"},
    {TFieldType::ftGuid, "ftGuid"},
    {TFieldType::ftTimeStamp, "ftTimeStamp"},
    {TFieldType::ftFMTBcd, "ftFMTBcd"},
    {TFieldType::ftFixedWideChar, "ftFixedWideChar"},
    {TFieldType::ftWideMemo, "ftWideMemo"},
    {TFieldType::ftOraTimeStamp, "ftOraTimeStamp"},
    {TFieldType::ftLongWord, "ftLongWord"},
    {TFieldType::ftShortint, "ftShortint"},
    {TFieldType::ftByte, "ftByte"},
    {TFieldType::ftExtended, "ftExtended"},
    {TFieldType::ftTimeStampOffset, "ftTimeStampOffset"},
    {TFieldType::ftSingle, "ftSingle"},
}};

} // namespace

// The view returned points at a string literal, so it stays valid for the whole run.
std::string_view FieldTypeName(TFieldType Type) {
    for (const auto& [Value, Name] : FieldTypeNames)
        if (Value == Type)
            return Name;
    // A value without a row shares the name of ftUnknown, so reading that name back does not
    // restore it.
    return "ftUnknown";
}

std::optional<TFieldType> FieldTypeFromName(std::string_view Name) {
    for (const auto& [Value, Text] : FieldTypeNames)
        if (Text == Name)
            return Value;
    // Kept apart from the text "ftUnknown", which has a row and gives that type as a found value.
    return std::nullopt;
}
