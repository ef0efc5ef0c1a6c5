// Turns the description of a source table into the description of a new destination table.
#pragma once

#include <memory>
#include <string>

class TDBDictionary;
class TDBFieldTypeMap;
class TTableInfo;

/// Maps a source table's description to a destination kind: defaults, types, keys and indexes the
/// destination cannot take.
class TTableInfoMapper {
public:
    /// Reads source tables through SourceDictionary (not owned), else through the registered source
    /// side's dictionary (TDBGlobalStore).
    explicit TTableInfoMapper(TDBDictionary* SourceDictionary = nullptr);
    ~TTableInfoMapper();
    TTableInfoMapper(const TTableInfoMapper&) = delete;
    TTableInfoMapper& operator=(const TTableInfoMapper&) = delete;

    /// The source table's description with the destination schema and table name. The same kind
    /// on both sides only converts the types; different kinds also clean defaults by the source
    /// kind, adjust types, clean defaults by the destination kind and drop the keys and indexes
    /// the destination cannot take, and auto-increment columns become keys. Raises EKestrova when
    /// no source dictionary is available, and the catalogue's errors.
    std::unique_ptr<TTableInfo> Map(const std::string& SourceDBType,
                                    const std::string& SourceSchema, const std::string& SourceTable,
                                    const std::string& DestDBType, const std::string& DestSchema,
                                    const std::string& DestTable);

    /// A catalogue default reduced to its value: "((0))" -> "0", "('abc')" -> "abc",
    /// "'abc'::character varying" -> "abc", "nextval('s_seq'::regclass)" -> "", "N'abc'" -> "abc",
    /// "now()" -> ")". Logged at debug level.
    static std::string SimplifyDefaultValue(const std::string& Value);

private:
    void ConvertDefaultValuesBySourceDBType(TTableInfo& Info) const;
    void ConvertFieldTypes(TTableInfo& Info) const;
    void AdjustFieldTypesForDest(TTableInfo& Info) const;
    void ConvertDefaultValuesByDestDBType(TTableInfo& Info) const;
    void RemoveUnsupportedKeys(TTableInfo& Info) const;

    std::string FSourceDBType;
    std::string FDestDBType;
    std::unique_ptr<TDBFieldTypeMap> FTypeMap;
    TDBDictionary* FSourceDictionary = nullptr;
};

/// Whether a flag text reads true: "true" (any case) or a non-zero whole number; anything else
/// reads false. (The strict form is StrToBoolStrict of core/UConf.h.)
bool StrToBoolLenient(const std::string& Text);
