// The table of a table source.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>

/// The table name of a table source. Session key SourceTable (older name Table, read only). The
/// schema and the show-views flag are copies that the owning table source keeps in step; they are
/// not saved here.
class TSourceTableOptions : public TDataConvertModel {
public:
    std::string SourceTable;
    /// Copy of the schema of the owning source's schema options.
    std::string SourceSchema;
    /// Copy of their show-views flag.
    bool ShowViews = false;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// SourceTable, and Table when that is empty.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The table names equal exactly.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
};
