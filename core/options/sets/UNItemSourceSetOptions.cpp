// The source side of a many-item task: the items of a folder or a schema, chosen one at a time.
#include "core/options/sets/UNItemSourceSetOptions.h"

#include "core/records/UNTo1SourceColumnsAdapter.h"
#include "core/records/URecordInterfacesInternal.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/options/sets/USourceItemsOptions.h"
#include "core/ports/USourceDBSide.h"
#include "core/ports/UUIAgent.h"
#include "platform/db/DbError.h"
#include "tables/UDBTableStruct.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "platform/base/Error.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UTextList.h"
#include "platform/ini/IniKeyReads.h"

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
    TSourceOptions& Source = GetSourceOptions();
    // The numbers of the last item written would not pick the map's columns of the first one.
    if (FMapHeld && Source.MapColumns && Source.SelectedColumnNames == FMapNames) {
        const std::vector<std::string> ItemColumns = Source.Columns;
        Source.Columns.assign(FMapColumns.begin(), FMapColumns.end());
        try {
            Source.SaveToFile(FileName, SectionName);
        } catch (...) {
            Source.Columns.assign(ItemColumns.begin(), ItemColumns.end());
            throw;
        }
        Source.Columns.assign(ItemColumns.begin(), ItemColumns.end());
        return;
    }
    Source.SaveToFile(FileName, SectionName);
}

/// Raises the refusal of a table set none of whose tables the logon can read (a schema or table
/// name misspelt): each item would fail alike, only once the run began. A set that holds some of
/// them runs, and the others fail as their turn comes.
static void CheckSomeTableReadable(const TSchemaChoiceOptions& Choice, const std::string& FileName,
                                   const std::string& SectionName) {
    TSourceDBSide* Side = FindSourceDBSide();
    const std::vector<std::string>& Tables = Choice.GetItems();
    if (!Side || Tables.empty())
        return;
    const std::string& Schema = Choice.GetSchema();
    std::string FirstError;
    try {
        TDBStructDictionary& Dictionary = Side->GetStructDictionary();
        for (const std::string& Table : Tables) {
            try {
                (void)Dictionary.OpenQueryColumns(Dictionary.GetSelectAllSql(Schema, Table) +
                                                  " where 1=0");
                return;
            } catch (const db::EDatabaseError& Error) {
                if (Error.Code != "ORA-00942")
                    return;
                if (FirstError.empty())
                    FirstError = Error.what();
            }
        }
    } catch (const std::exception&) {
        // Another failure is no proof the tables are missing: the run meets it itself.
        return;
    }
    throw EKestrova("Invalid setting in session file " + FileName + ", section [" + SectionName +
                    "]: " + IniSettingForMessage("SourceSchema", Schema) + " and " +
                    IniSettingForMessage("SelectedItems", ComposeItemListText(Tables)) +
                    " name no table or view this logon can read (" +
                    QuotedRunsForMessage(FirstError) + ")");
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& FileName,
                                          const std::string& SectionName) {
    FChoiceOptions->LoadFromFile(FileName, SectionName);
    // The window shows the schema's tables to choose from; a run refuses a choice it cannot read.
    if (const auto* Schema = dynamic_cast<const TSchemaChoiceOptions*>(FChoiceOptions.get());
        Schema && !IsWindowedRun())
        CheckSomeTableReadable(*Schema, FileName, SectionName);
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
    try {
        Source.LoadSample();
    } catch (const std::exception& Error) {
        // A damaged file fails alone when its turn comes; the files after it still run.
        TLog::GetLogger().Debug("The sample of " + FirstItem + " is not read: " + Error.what());
    }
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
    // The map goes back to the columns of the item it was made from, as the task gave it.
    TSourceOptions& Source = GetSourceOptions();
    if (FMapHeld && Source.SelectedColumnNames == FMapNames)
        Source.Columns.assign(FMapColumns.begin(), FMapColumns.end());
    FMapHeld = false;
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

void TNItemSourceSetOptions::SetDestFieldNames(const std::vector<std::string>& Names) {
    FDestFieldNames = Names;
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

void TNItemSourceSetOptions::ApplyNTo1Columns(int32_t Index) {
    TSourceOptions& Source = GetSourceOptions();
    TNTo1SourceColumnsAdapter& Adapter = *FColumnsAdapter;
    const bool IsTableSet = dynamic_cast<TTableSourceOptions*>(&Source) != nullptr;
    if (Index == 0) {
        FReferenceTaken = false;
        // Files with column names are each read by those names: no file decides for the others.
        FWantedNames =
            IsTableSet || !Source.HasHeader() ? std::vector<std::string>() : WantedColumnNames();
    }
    Source.ReadsSelectionByName = !FWantedNames.empty();
    if (Source.ReadsSelectionByName) {
        // Only the wanted columns are sampled.
        Source.SelectedColumnNames.assign(FWantedNames.begin(), FWantedNames.end());
        Source.AfterLoad();
        // The first file's columns left out are named before the run; a later file's own ones
        // would be dropped without a word.
        if (Index == 0)
            FFirstItemColumns = Source.ColumnNames;
        SelectWantedColumns(FWantedNames);
        std::vector<std::string> Known = FFirstItemColumns;
        Known.insert(Known.end(), FWantedNames.begin(), FWantedNames.end());
        if (const std::string Extra = NamesNotAmong(Source.ColumnNames, Known); !Extra.empty())
            TLog::GetLogger().Info(
                "The file " + Source.GetSourceName() +
                " has columns the first file has not; they are not loaded: " + Extra + ".");
        return;
    }
    Source.AfterLoad();
    Adapter.ItemColumns = &Source.Columns;
    Adapter.ItemSelectedNames = &Source.SelectedColumnNames;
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

std::vector<std::string> TNItemSourceSetOptions::WantedColumnNames() const {
    const TSourceOptions& Source = GetSourceOptions();
    if (!Source.SelectedColumnNames.empty())
        return Source.SelectedColumnNames;
    std::vector<std::string> Names = FDestFieldNames;
    const auto* File = dynamic_cast<const TFileSourceOptions*>(&Source);
    if (Names.empty() || !File || !File->FileNameAsColumn)
        return Names;
    const bool HasFileNameField =
        std::any_of(Names.begin(), Names.end(),
                    [](const std::string& Name) { return SameTextIgnoringCase(Name, "FileName"); });
    if (!HasFileNameField)
        Names.back() = "FileName";
    return Names;
}

/// The names joined by ", ".
static std::string NameListText(const std::vector<std::string>& Names) {
    return TTextList(Names).Join(", ");
}

void TNItemSourceSetOptions::SelectWantedColumns(const std::vector<std::string>& Wanted) {
    TSourceOptions& Source = GetSourceOptions();
    const auto* File = dynamic_cast<const TFileSourceOptions*>(&Source);
    const bool FileNameColumn = File && File->FileNameAsColumn;
    std::vector<std::string> DataColumns;
    for (const auto& Name : Source.ColumnNames)
        if (!(FileNameColumn && SameTextIgnoringCase(Name, "FileName")))
            DataColumns.push_back(Name);
    std::vector<std::string> Missing;
    bool AnyFound = false;
    Source.Columns.clear();
    for (const auto& Name : Wanted) {
        const int Index = Name.empty() ? -1 : Source.IndexOfColumnName(Name);
        // Two columns of the name: one of the two values would be left out without a word.
        if (const std::string Twice = Source.NameTwiceText(Name); !Twice.empty())
            throw EKestrova("The file " + Source.GetSourceName() + " " + Twice +
                            "; the destination's column " + IniTextForMessage(Name) +
                            " takes one of them. Give the columns names of their own.");
        Source.Columns.push_back(std::to_string(Index));
        if (Index < 0 && !Name.empty())
            Missing.push_back(Name);
        else if (Index >= 0 && !(FileNameColumn && SameTextIgnoringCase(Name, "FileName")))
            AnyFound = true;
    }
    Source.SelectedColumnNames.assign(Wanted.begin(), Wanted.end());
    if (Missing.empty())
        return;
    const std::string Item = Source.GetSourceName();
    const std::string Columns =
        DataColumns.empty() ? std::string("no column") : "the columns " + NameListText(DataColumns);
    // A file without any of them (no records at all, or records of something else) would load
    // rows of nothing but empty values.
    if (!AnyFound)
        throw EKestrova("The file " + Item + " shares no column with the destination: it has " +
                        Columns + "; the destination takes " +
                        IniTextForMessage(NameListText(Wanted)) + ".");
    // Records that never hold a member leave it unread: it would load as empty values only.
    throw EKestrova("The file " + Item + " has no column " +
                    IniTextForMessage(NameListText(Missing)) + " (it has " + Columns +
                    "); the destination takes " + IniTextForMessage(NameListText(Wanted)) + ".");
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
    if (!Source.MapColumns) {
        Source.ClearSelectedColumns();
        Source.AfterLoad();
        return;
    }
    // A map given anew (the window stores it again) is held anew.
    if (!FMapHeld || Source.SelectedColumnNames != FMapNames) {
        FMapColumns = Source.Columns;
        FMapNames = Source.SelectedColumnNames;
        FMapHeld = true;
    }
    Source.AfterLoad();
    SelectMappedColumns();
}

void TNItemSourceSetOptions::SelectMappedColumns() {
    TSourceOptions& Source = GetSourceOptions();
    // The map's names stay as the map gave them: each item finds its own columns by them, so an
    // item of another shape changes nothing for the items after it.
    if (Source.SelectedColumnNames.empty()) {
        // A map stored by column numbers only.
        std::vector<std::string> Missing;
        for (const std::string& Entry : Source.Columns) {
            const int64_t Index = TextToInteger(Entry);
            if (Index < 0 || Index >= static_cast<int64_t>(Source.ColumnNames.size()))
                Missing.push_back(std::to_string(Index + 1));
        }
        if (!Missing.empty())
            throw EKestrova("The table " + Source.GetItemShortName() + " has no column number " +
                            NameListText(Missing) +
                            " of the column map (Map Columns For Similar Files); it has " +
                            std::to_string(Source.ColumnNames.size()) +
                            " columns. It is not written.");
        return;
    }
    std::vector<std::string> Missing;
    for (const std::string& Name : Source.SelectedColumnNames) {
        if (const std::string Twice = Source.NameTwiceText(Name); !Twice.empty())
            throw EKestrova("The table " + Source.GetItemShortName() + " " + Twice +
                            "; the column map (Map Columns For Similar Files) takes one of them. "
                            "It is not written.");
        if (Source.IndexOfColumnName(Name) < 0)
            Missing.push_back(Name);
    }
    if (!Missing.empty())
        throw EKestrova(
            "The table " + Source.GetItemShortName() + " has no column " + NameListText(Missing) +
            " of the column map (Map Columns For Similar Files); it has " +
            (Source.ColumnNames.empty() ? std::string("no column")
                                        : "the columns " + NameListText(Source.ColumnNames)) +
            ". It is not written.");
    Source.SelectColumnsByName();
    if (const std::string Other = NamesNotAmong(Source.ColumnNames, Source.SelectedColumnNames);
        !Other.empty())
        TLog::GetLogger().Info("The table " + Source.GetItemShortName() +
                               " has columns the column map does not take; they are not "
                               "written: " +
                               Other + ".");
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
