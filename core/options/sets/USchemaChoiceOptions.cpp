// The item choice of a many-table source: tables (or views) chosen in one schema.
#include "core/options/sets/USchemaChoiceOptions.h"

#include "core/ports/USourceDBSide.h"
#include "core/options/sets/USourceItemsOptions.h"
#include "core/options/source/USourceSchemaOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "platform/base/Error.h"
#include "support/UTextList.h"

// Keeps the table choice of a many-table source in two owned models, one for the schema and its
// view flag, one for the selected names, and answers its calls from them. Both models are made
// here and held through const pointers, so they live exactly as long as this object. A caller
// counts the selected names, then has one index at a time turned into a schema and table name on
// its table source options. Indexes are positions in the selected list, so replacing that list
// changes what they mean.
TSchemaChoiceOptions::TSchemaChoiceOptions()
    : SchemaOptions(std::make_unique<TSourceSchemaOptions>()),
      ItemsOptions(std::make_unique<TSourceItemsOptions>()) {}

TSchemaChoiceOptions::~TSchemaChoiceOptions() = default;

void TSchemaChoiceOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    // Both models write into the same section, so their key names must stay distinct.
    SchemaOptions->SaveToFile(FileName, SectionName);
    ItemsOptions->SaveToFile(FileName, SectionName);
}

void TSchemaChoiceOptions::LoadFromFile(const std::string& FileName,
                                        const std::string& SectionName) {
    SchemaOptions->LoadFromFile(FileName, SectionName);
    ItemsOptions->LoadFromFile(FileName, SectionName);
}

bool TSchemaChoiceOptions::SameAs(const TDataConvertModel& Other) const {
    // The class test has to come first, because the static_cast below checks nothing itself.
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TSchemaChoiceOptions&>(Other);
    return SchemaOptions->SameAs(*O.SchemaOptions) && ItemsOptions->SameAs(*O.ItemsOptions);
}

std::string TSchemaChoiceOptions::GetFirstItem() const {
    const auto& Items = ItemsOptions->SelectedItems;
    return Items.empty() ? std::string() : Items.front();
}

int32_t TSchemaChoiceOptions::GetItemCount() const {
    return static_cast<int32_t>(ItemsOptions->SelectedItems.size());
}

void TSchemaChoiceOptions::PrepareItemSourceOptions(TSourceOptions& SourceOptions, int32_t Index) {
    const auto& Items = ItemsOptions->SelectedItems;
    // With three selected tables, 0 to 2 pass, while -1 and 3 raise before the source options are
    // touched.
    if (Index < 0 || static_cast<size_t>(Index) >= Items.size())
        RaiseItemIndexError(Index);
    auto* TableSource = dynamic_cast<TTableSourceOptions*>(&SourceOptions);
    if (!TableSource)
        throw EKestrova("TSchemaChoiceOptions: " + ModelClassName(SourceOptions) +
                        " is no table source.");
    // The stored schema is handed over even when empty; the fallback of GetContainerName is not
    // applied here.
    TableSource->SetSchema(SchemaOptions->SourceSchema);
    TableSource->SetTableName(Items[static_cast<size_t>(Index)]);
}

int32_t TSchemaChoiceOptions::IndexOfItem(const std::string& ItemName) const {
    const auto& Items = ItemsOptions->SelectedItems;
    // Tables whose names differ only in letter case are different tables.
    for (size_t Index = 0; Index < Items.size(); ++Index)
        if (Items[Index] == ItemName)
            return static_cast<int32_t>(Index);
    // Reached only when no exact match exists. With emp and EMP selected, EMP gives 1 from the
    // loop above, while Emp gives 0 here.
    for (size_t Index = 0; Index < Items.size(); ++Index)
        if (SameTextIgnoringCase(Items[Index], ItemName))
            return static_cast<int32_t>(Index);
    return -1;
}

const std::vector<std::string>& TSchemaChoiceOptions::GetItems() const {
    return ItemsOptions->SelectedItems;
}

std::string TSchemaChoiceOptions::GetContainerName() const {
    // A stored schema wins, and the database side is then not asked at all.
    if (!SchemaOptions->SourceSchema.empty())
        return SchemaOptions->SourceSchema;
    TSourceDBSide* Side = FindSourceDBSide();
    if (!Side)
        return "";
    try {
        return Side->GetCurrentSchema();
    } catch (const EKestrova&) {
        // Not logged on: the description names no schema rather than failing.
        return "";
    }
}

const std::string& TSchemaChoiceOptions::GetSchema() const {
    return SchemaOptions->SourceSchema;
}

// The selected tables stay as they are, so names picked under the previous schema remain until
// SetSelectedItems or a load replaces them.
void TSchemaChoiceOptions::SetSchema(const std::string& Schema) {
    SchemaOptions->SourceSchema = Schema;
}

bool TSchemaChoiceOptions::GetShowViews() const {
    return SchemaOptions->ShowViews;
}

void TSchemaChoiceOptions::SetShowViews(bool ShowViews) {
    SchemaOptions->ShowViews = ShowViews;
}

// The list is taken as given, repeats included; dropping repeats happens only on loading.
void TSchemaChoiceOptions::SetSelectedItems(const std::vector<std::string>& Items) {
    ItemsOptions->SetItems(Items);
}
