// The format settings of an SQL-script destination: the database kind whose SQL is written, and
// the table, write mode and key column of its statements.
#pragma once

#include "core/options/dest/UFileExportOptions.h"

#include <string>

class TSqlWriterSettings;

/// Keys DestDBType, DestSchema, DestTable, DestMode and DestUpdateKey. Many-to-one items are
/// mapped into the first item's columns.
class TSqlExportOptions : public TFileExportOptions {
public:
    /// A database kind name of SqlDialectKindNames ("Oracle", "MySQL", ...); set through
    /// SetDestDBType.
    std::string DestDBType;
    std::string DestSchema;
    std::string DestTable;
    /// "Insert", "Update", "Upsert" or "Replace" (read in any letter case); empty means replace.
    std::string DestMode;
    std::string DestUpdateKey;

    /// DestDBType and the table structure's database kind become the name.
    void SetDestDBType(const std::string& DBType);

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The five texts equal.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// SetDestDBType with the other's kind, then the other four texts.
    void Assign(const TFileExportOptions& Other) override;
    void CreateWriter() override;
    /// The structure takes the kind, schema, table, write mode ("Update", "Insert", "Upsert" or
    /// "Replace") and key column, and goes to the writer's statement builder. A DestMode that is
    /// not one of the four, or none, is taken as Replace, and the log says so as a warning.
    void SetupWriter() override;
    /// DestTable becomes the name.
    void SetItemName(const std::string& Name) override;
    std::string GetNTo1AdjustType() const override { return NTO1_ADJUST_TYPE_MAP; }
    std::string GetFileExt() const override { return "sql"; }

    /// The write mode of a DestMode text.
    static std::string WriteModeOf(const std::string& DestMode);
    /// Refused before the run, once read from a session: a missing DestDBType, an empty
    /// DestTable of a one-table script, an update or upsert without its key column.
    [[nodiscard]] std::string Validate() const override;
    /// Why the key column of an update or upsert script is none of the columns written.
    std::string FieldNamesProblem(const TTextList& Names) const override;

private:
    TSqlWriterSettings* FSqlWriter = nullptr;
    /// Whether the settings were read from a session (LoadFromFile).
    bool FLoaded = false;
    /// Whether the session writes one script of one table (not a set of them).
    bool FOneTable = false;
};
