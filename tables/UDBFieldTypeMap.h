// Conversion of column types between database kinds through a generic type vocabulary.
#pragma once

#include "support/UTextList.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

/// Rewrites a list of "column=type" lines in place for a destination kind (that kind's dialect
/// adjustment, such as long varchar columns turned into text).
using TFieldTypeAdjuster = std::function<void(TTextList& FieldTypes)>;

/// What the type map needs from the database layer above, registered there at start-up.
struct TDBFieldTypeMapHooks {
    /// The adjuster of a destination kind's dialect; an empty function for a kind without a
    /// dialect (no adjustment then).
    std::function<TFieldTypeAdjuster(const std::string& DBType)> MakeAdjuster;
    /// The full server version text of the destination side's connection; nullopt when the
    /// program has no destination side.
    std::function<std::optional<std::string>()> DestServerVersionText;
};

/// Converts native column types of a source database kind into native types of a destination
/// kind: native -> generic by the source list, generic -> native by the destination list, then the
/// destination's length rules. Covers Access, SQL Server (and Azure SQL), Oracle, MySQL, DB2,
/// PostgreSQL (and Redshift), SQLite and DBF; look-ups ignore letter case.
///
/// The generic vocabulary: char, nchar, varchar, nvarchar, blob, clob, nclob, raw, bigint, int,
/// bit, xml, date, time, datetime, timestamp, real, double, decimal, float, numeric, money, other.
class TDBFieldTypeMap {
public:
    TDBFieldTypeMap();

    /// Replaces the registered hooks; returns the ones registered before.
    static TDBFieldTypeMapHooks RegisterHooks(TDBFieldTypeMapHooks Hooks);

    /// Stores the kind and chooses its native -> generic list (exact names; any other name keeps
    /// the list chosen before).
    void SetSourceDBType(const std::string& DBType);
    /// Stores the kind, chooses its generic -> native list the same way, and takes the kind's
    /// dialect adjustment from the hooks.
    void SetDestDBType(const std::string& DBType);
    const std::string& GetSourceDBType() const { return FSourceDBType; }
    const std::string& GetDestDBType() const { return FDestDBType; }

    /// A new list of "column=destination type" for a list of "column=native type", in order. For
    /// equal kind names the list is copied with the same-kind repairs ("number(,)" -> "number" for
    /// Oracle, ...); otherwise each type goes through ConvertType and then the destination's
    /// dialect adjustment.
    TTextList ConvertFieldTypes(const TTextList& FieldTypes) const;
    /// The destination type of one native type; empty until both kinds are chosen. Logs the
    /// conversion at debug level.
    std::string ConvertType(const std::string& NativeType) const;
    /// The destination's SQL Server major version: 12 without a destination side, else the number
    /// after "Microsoft SQL Server" up to the first "." of its version text. Raises EKestrova
    /// "'<text>' is not a valid integer value" when that is no whole number.
    int GetSqlServerVersion() const;

    /// The type trimmed and lower-cased, cut before its first "(" unless it holds "(max)".
    static std::string GetBaseTypeName(const std::string& Type);
    /// The destination kind's length rules: a bare varchar/varchar2/nvarchar/nvarchar2/char/nchar
    /// gets "(255)"; a varchar length that is neither a whole number nor MAX becomes "(255)"; long
    /// varchars become the kind's long-text type (Oracle above 2000: clob, or nclob for nvarchar2).
    std::string NormalizeTypeLength(const std::string& Type) const;

private:
    std::string SameKindType(const std::string& Type, int SqlServerVersion) const;

    /// Native -> generic and generic -> native, one list per kind.
    std::array<TTextList, 8> FNativeToGenericLists;
    std::array<TTextList, 8> FGenericToNativeLists;
    /// The source kind's list and the destination kind's list; none until chosen.
    const TTextList* FNativeToGeneric = nullptr;
    const TTextList* FGenericToNative = nullptr;
    std::string FSourceDBType;
    std::string FDestDBType;
    /// The destination kind's dialect adjustment; empty for none.
    TFieldTypeAdjuster FDestAdjuster;
};
