// The schema of a database source, and the tables it offers.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>
#include <vector>

/// The schema of a table source or a schema choice. Session keys SourceSchema (older name Schema,
/// read only) and ShowViews.
///
/// The table list comes from the registered source database (RefreshTables). Nothing is queried
/// when the model is made: an empty schema stands for the logon's current schema.
class TSourceSchemaOptions : public TDataConvertModel {
public:
    /// The schema; empty for the logon's current schema.
    std::string SourceSchema;
    /// Whether the schema's views are listed with its tables.
    bool ShowViews = false;
    /// The schema's table names (and view names when ShowViews), as RefreshTables found them.
    std::vector<std::string> Tables;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// SourceSchema (Schema when that is empty), ShowViews; then RefreshTables when a source
    /// database is registered.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// SourceSchema and ShowViews equal.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;

    /// Lists the tables of the schema (the current schema when SourceSchema is empty), then its
    /// views when ShowViews. Throws EKestrova "No source database is available" while none is
    /// registered; catalogue errors pass on.
    void RefreshTables();
};
