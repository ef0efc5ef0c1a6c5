// The dataset field-type enumeration shared by record sources, table structures and the database
// layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Field types of datasets; stored in name=type lists by their value names ("ftString",
/// "ftTimeStamp").
enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftTimeStampOffset,
    ftSingle,
};

/// The value name of a field type, e.g. "ftString".
std::string_view FieldTypeName(TFieldType Type);
/// The field type of a value name (exact, case-sensitive); nullopt when the name is unknown.
std::optional<TFieldType> FieldTypeFromName(std::string_view Name);
