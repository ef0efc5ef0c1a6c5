// The query text of a query source.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>

/// The query of a query source. Session key Sql: the text on one line, every line break written
/// as "{<br>}" (read back as CR LF).
class TSourceQueryOptions : public TDataConvertModel {
public:
    std::string Sql;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The two texts, each trimmed at both ends, equal exactly, whatever their line breaks (CR LF,
    /// LF or CR).
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// A query read from a session that holds no statement is refused before the run.
    [[nodiscard]] std::string Validate() const override;

private:
    bool FLoaded = false;
};
