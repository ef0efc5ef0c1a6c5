// The item choice of a many-table source: tables (or views) chosen in one schema.
#pragma once

#include "core/options/sets/USourceSetChoiceOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSourceItemsOptions;
class TSourceSchemaOptions;

/// The items are the selected table names of the schema. Keys: those of the schema options
/// (SourceSchema, ShowViews), then those of the items options (SelectedItems).
class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
public:
    TSchemaChoiceOptions();
    ~TSchemaChoiceOptions() override;

    /// The schema and the show-views flag (owned).
    const std::unique_ptr<TSourceSchemaOptions> SchemaOptions;
    /// The selected tables (owned).
    const std::unique_ptr<TSourceItemsOptions> ItemsOptions;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Both models SameAs their counterparts.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;

    /// The first selected table; empty when none is selected.
    std::string GetFirstItem() const override;
    int32_t GetItemCount() const override;
    /// The source options must be table source options: they get the schema, then the table.
    void PrepareItemSourceOptions(TSourceOptions& SourceOptions, int32_t Index) override;
    /// Position among the selected tables: the one of exactly that name, else the first whose
    /// name differs only in letter case; -1 when absent.
    int32_t IndexOfItem(const std::string& ItemName) const override;
    const std::vector<std::string>& GetItems() const override;
    /// SourceSchema; when it is empty, the current schema of the registered source database
    /// (empty while none is registered or it cannot tell).
    std::string GetContainerName() const override;
    /// "SelectedItems is empty. No table has been selected."
    std::string GetNoItemText() const override {
        return "SelectedItems is empty. No table has been selected.";
    }

    // --- For the schema page ---

    const std::string& GetSchema() const;
    void SetSchema(const std::string& Schema);
    bool GetShowViews() const;
    void SetShowViews(bool ShowViews);
    /// The selected tables become a copy of the list.
    void SetSelectedItems(const std::vector<std::string>& Items);
};
