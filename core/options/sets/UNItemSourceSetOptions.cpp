// The source side of a many-item task: the items of a folder or a schema, chosen one at a time.
#include "core/options/sets/UNItemSourceSetOptions.h"

#include "core/records/UNTo1SourceColumnsAdapter.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "platform/base/Error.h"
#include "support/UTextList.h"

#include <algorithm>

#include <fstream>
#include <iterator>

TNItemSourceSetOptions::TNItemSourceSetOptions(
    const std::string& ItemKind, std::string SetType,
    std::unique_ptr<TSourceSetChoiceOptions> ChoiceOptions)
    : TSourceSetOptions(ItemKind), FSetType(std::move(SetType)),
      FColumnsAdapter(std::make_unique<TNTo1SourceColumnsAdapter>()),
      FChoiceOptions(std::move(ChoiceOptions)) {
    GetSourceOptions().SetType = FSetType;
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

/// Whether the file's text holds the key text "MapColumns=" anywhere.
static bool FileMentionsMapColumns(const std::string& FileName) {
    std::ifstream File(FileName, std::ios::binary);
    if (!File)
        throw EInOutError("Cannot open file \"" + FileName + "\".");
    const std::string Text((std::istreambuf_iterator<char>(File)),
                           std::istreambuf_iterator<char>());
    if (File.bad())
        throw EInOutError("Cannot read file \"" + FileName + "\".");
    return Text.find("MapColumns=") != std::string::npos;
}

void TNItemSourceSetOptions::SaveToFile(const std::string& FileName,
                                        const std::string& SectionName) {
    FChoiceOptions->SaveToFile(FileName, SectionName);
    GetSourceOptions().SaveToFile(FileName, SectionName);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& FileName,
                                          const std::string& SectionName) {
    FChoiceOptions->LoadFromFile(FileName, SectionName);
    TSourceOptions& Source = GetSourceOptions();
    // A many-to-many session that never saved a selection keeps none.
    if (FSetType == SetTypeNTo1 || FileMentionsMapColumns(FileName))
        Source.LoadFromFile(FileName, SectionName);
    const std::string FirstItem = FChoiceOptions->GetFirstItem();
    if (FirstItem.empty())
        return;
    // Through the choice, so the item gets the set's schema (or the folder's file-name column)
    // and not only its name.
    if (const int32_t Index = FChoiceOptions->IndexOfItem(FirstItem); Index >= 0)
        FChoiceOptions->PrepareItemSourceOptions(Source, Index);
    else
        Source.SetItem(FirstItem);
    Source.LoadSample();
    if (FSetType == SetTypeNTo1)
        Source.SelectColumnsByName();
}

bool TNItemSourceSetOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           FChoiceOptions->SameAs(
               *static_cast<const TNItemSourceSetOptions&>(Other).FChoiceOptions);
}

void TNItemSourceSetOptions::AfterLoad() {
    FChoiceOptions->AfterLoad();
}

bool TNItemSourceSetOptions::AfterConvertAllFailed() const {
    return FChoiceOptions->AfterConvertAllFailed();
}

void TNItemSourceSetOptions::AfterConvertAll(const std::vector<std::string>& SucceededItems) {
    FChoiceOptions->AfterConvertAll(SucceededItems);
}

void TNItemSourceSetOptions::SelectItem(int32_t Index) {
    GetSourceOptions().SetSetItem(true);
    FChoiceOptions->PrepareItemSourceOptions(GetSourceOptions(), Index);
    if (FSetType == SetType1To1)
        GetSourceOptions().AfterLoad();
    else if (FSetType == SetTypeNTo1)
        ApplyNTo1Columns(Index);
    else if (FSetType == SetTypeNToN)
        ResetColumnsForNToN();
}

void TNItemSourceSetOptions::ApplyNTo1Columns(int32_t Index) {
    TSourceOptions& Source = GetSourceOptions();
    TNTo1SourceColumnsAdapter& Adapter = *FColumnsAdapter;
    if (Index == 0)
        FReferenceTaken = false;
    Source.AfterLoad();
    Adapter.ItemColumns = &Source.Columns;
    Adapter.ItemSelectedNames = &Source.SelectedColumnNames;
    const bool IsTableSet = dynamic_cast<TTableSourceOptions*>(&Source) != nullptr;
    if (!FReferenceTaken) {
        Adapter.SetReference(Source.ColumnNames);
        FReferenceTaken = true;
        FReferenceName = Source.GetItemShortName();
        FReferenceColumns = Source.ColumnNames;
        FReferenceSelection = Source.GetSelectedColumnNames();
        if (FReferenceSelection.empty())
            FReferenceSelection = Source.ColumnNames;
    } else if (IsTableSet) {
        SelectReferenceColumnsOfTable();
        return;
    }
    Adapter.ItemColumnNames = &Source.ColumnNames;
    Adapter.Align();
}

/// The names of List that are not among Others, letter case ignored, joined by ", ".
static std::string NamesNotAmong(const std::vector<std::string>& List,
                                 const std::vector<std::string>& Others) {
    std::string Text;
    for (const auto& Name : List) {
        const bool Found = std::any_of(Others.begin(), Others.end(), [&](const std::string& Other) {
            return SameTextIgnoringCase(Name, Other);
        });
        if (!Found)
            Text += (Text.empty() ? "" : ", ") + Name;
    }
    return Text;
}

void TNItemSourceSetOptions::SelectReferenceColumnsOfTable() {
    TSourceOptions& Source = GetSourceOptions();
    const std::vector<std::string>& Own = Source.ColumnNames;
    // Written under the file's columns, a table of another shape would lose values without a
    // word, and its column names would reach the tables after it.
    const std::string Missing = NamesNotAmong(FReferenceSelection, Own);
    const bool Everything = NamesNotAmong(FReferenceColumns, FReferenceSelection).empty();
    const std::string Extra = Everything ? NamesNotAmong(Own, FReferenceColumns) : std::string();
    if (!Missing.empty() || !Extra.empty()) {
        std::string Text = "The table " + Source.GetItemShortName() +
                           " does not have the columns of the file (those of the table " +
                           FReferenceName + "):";
        if (!Missing.empty())
            Text += " it lacks " + Missing + ";";
        if (!Extra.empty())
            Text += " the file has no column " + Extra + ";";
        Text.back() = '.';
        Source.ClearSelectedColumns();
        throw EKestrova(Text);
    }
    Source.ClearSelectedColumns();
    for (const auto& Name : FReferenceSelection) {
        const int Index = Source.IndexOfColumnName(Name);
        Source.AddSelectedColumn(Index, Own[static_cast<size_t>(Index)]);
    }
}

void TNItemSourceSetOptions::ResetColumnsForNToN() {
    TSourceOptions& Source = GetSourceOptions();
    if (!Source.MapColumns)
        Source.ClearSelectedColumns();
    Source.AfterLoad();
}

int32_t TNItemSourceSetOptions::GetItemCount() const {
    return FChoiceOptions->GetItemCount();
}

std::string TNItemSourceSetOptions::GetItemDesc() const {
    return FChoiceOptions->GetContainerName();
}

std::string TNItemSourceSetOptions::GetItemSourceName(int32_t Index) const {
    const auto& Items = FChoiceOptions->GetItems();
    if (Index < 0 || static_cast<size_t>(Index) >= Items.size())
        return "";
    return FChoiceOptions->ToItemPath(Items[static_cast<size_t>(Index)]);
}

std::string TNItemSourceSetOptions::GetNoItemText() const {
    return FChoiceOptions->GetNoItemText();
}

std::vector<std::string> TNItemSourceSetOptions::GetSkippedEntries() const {
    return FChoiceOptions->GetSkippedEntries();
}

int32_t TNItemSourceSetOptions::IndexOfItem(const std::string& Name) const {
    return FChoiceOptions->IndexOfItem(Name);
}

const std::vector<std::string>& TNItemSourceSetOptions::GetItems() const {
    return FChoiceOptions->GetItems();
}

std::string TNItemSourceSetOptions::GetItemCaption(const std::string& Name) const {
    return FChoiceOptions->GetItemCaption(Name);
}

std::string TNItemSourceSetOptions::Validate() const {
    if (FChoiceOptions)
        if (std::string Error = FChoiceOptions->Validate(); !Error.empty())
            return Error;
    return TSourceSetOptions::Validate();
}
