// The schema of a table destination.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>

/// Key DestSchema (older name Schema).
class TDestSchemaOptions : public TDataConvertModel {
public:
    /// Schema of the destination table; the owner sets the connection's current schema at first.
    std::string DestSchema;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// DestSchema, else Schema; the value stays as it was when neither key is there.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
};
