// Whether the large-object columns of a database source are exported.
#pragma once

#include "core/model/UDataConvertModel.h"

/// Keys ExportBlob and ExportClob. Descendants (the separate-file unload options) save, load and
/// compare these two keys through this class and add their own after them.
class TLobConvertOptions : public TDataConvertModel {
public:
    /// Whether character large-object columns are exported.
    bool ExportClob = false;
    /// Whether binary large-object columns are exported.
    bool ExportBlob = false;

    /// Copies both flags of Other.
    virtual void Assign(const TLobConvertOptions& Other);

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
};
