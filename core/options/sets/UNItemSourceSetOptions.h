// The source side of a many-item task: the items of a folder or a schema, chosen one at a time,
// with the column selection kept in line with how the items meet the destination.
#pragma once

#include "core/options/sets/USourceSetOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TNTo1SourceColumnsAdapter;
class TSourceSetChoiceOptions;

/// The set types: every item into one destination, each item into its own, or a single item.
inline constexpr const char* SetTypeNTo1 = "SetTypeNTo1";
inline constexpr const char* SetTypeNToN = "SetTypeNToN";
inline constexpr const char* SetType1To1 = "SetType1To1";

/// Many items of one kind. The choice options (a folder or schema choice, made by the session
/// model factory for the item kind) list the items; the one source options
/// object describes the item selected last.
///
/// Keys: the choice options' keys, then the source options' keys.
class TNItemSourceSetOptions : public TSourceSetOptions {
public:
    /// Makes the source options of the item kind (with SetType) and keeps the choice options of
    /// the item kind (owned from now on, not null; the session model factory makes them).
    TNItemSourceSetOptions(const std::string& ItemKind, std::string SetType,
                           std::unique_ptr<TSourceSetChoiceOptions> ChoiceOptions);
    ~TNItemSourceSetOptions() override;

    /// The choice options' keys, then the source options' keys.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The choice options' keys; the source options' keys for a many-to-one set, or when the
    /// session file holds "MapColumns=" anywhere; then the choice makes the first item the
    /// current one (with the set's schema, or the folder's file-name column) and its sample is
    /// read (for a many-to-one set the saved column names then decide the column indexes). A
    /// session file that cannot be read raises EInOutError.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Same class and the choice options SameAs the other set's; the source options are not
    /// compared.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The item choice's checks, then the source options'.
    [[nodiscard]] std::string Validate() const override;
    /// The choice options' AfterLoad (a folder is scanned again).
    void AfterLoad() override;
    /// Passed to the choice options (a folder choice may move the files).
    void AfterConvertAll(const std::vector<std::string>& SucceededItems) override;
    bool AfterConvertAllFailed() const override;
    /// The choice options make the source options describe item Index; then, by set type: one to
    /// one, the sample is read; many to one, the selection is aligned with the first item's;
    /// many to many, an unmapped selection is cleared (every column of each item runs) and the
    /// sample is read. Errors of reading the item pass on.
    void SelectItem(int32_t Index) override;
    /// Kept for the many-to-one selection of files read by their column names.
    void SetDestFieldNames(const std::vector<std::string>& Names) override;
    /// The choice options' item count.
    int32_t GetItemCount() const override;
    /// The folder or schema of the set.
    std::string GetItemDesc() const override;
    /// The file (full path) or table of item Index; empty outside the items.
    std::string GetItemSourceName(int32_t Index) const override;
    /// The choice options'.
    std::string GetNoItemText() const override;
    std::vector<std::string> GetSkippedEntries() const override;

    /// The choice options' position of an item name; -1 when absent.
    int32_t IndexOfItem(const std::string& Name) const;
    /// The choice options' item names.
    const std::vector<std::string>& GetItems() const;
    /// The display form of an item name (for a folder, the path below it without extension).
    std::string GetItemCaption(const std::string& Name) const;

    const std::string& GetSetType() const { return FSetType; }
    TSourceSetChoiceOptions& GetChoiceOptions() const { return *FChoiceOptions; }
    /// The column adapter of the many-to-one alignment; it keeps its reference across runs.
    TNTo1SourceColumnsAdapter& GetColumnsAdapter() const { return *FColumnsAdapter; }

private:
    /// Many to one: the item's sample, then its selection aligned with the reference item's.
    void ApplyNTo1Columns(int32_t Index);
    /// Many to many: without MapColumns the selection is cleared; then the item's sample.
    void ResetColumnsForNToN();
    /// Many to many with a column map: the item's own columns of the map's names (the names are
    /// kept); raises EKestrova naming the item and the columns it lacks.
    void SelectMappedColumns();
    /// Many tables into one file: the item must have the reference's chosen columns (and, when
    /// every column was chosen, no other); it then delivers them by name with its own spelling.
    /// A table of another shape raises EKestrova naming the columns that differ.
    void SelectReferenceColumnsOfTable();
    /// Many files into one table, read by their column names: the names the run reads, in the
    /// order of the destination's fields. The saved selection when there is one; else the
    /// destination's field names, the file-name column going to a field named "FileName" or else
    /// to the last field. Empty when neither is known.
    std::vector<std::string> WantedColumnNames() const;
    /// The current file's selection becomes the wanted names, each found in the file by name.
    /// A file that has none of them, or lacks one where its kind does not read a missing column
    /// as empty, raises EKestrova naming its columns and the missing ones.
    void SelectWantedColumns(const std::vector<std::string>& Wanted);

    std::string FSetType;
    std::unique_ptr<TNTo1SourceColumnsAdapter> FColumnsAdapter;
    std::unique_ptr<TSourceSetChoiceOptions> FChoiceOptions;
    /// Whether an item of this pass gave the reference: the first item that could be read does.
    bool FReferenceTaken = false;
    /// The reference item's name, its columns and the ones chosen of them (a table set's).
    std::string FReferenceName;
    std::vector<std::string> FReferenceColumns;
    std::vector<std::string> FReferenceSelection;
    /// The destination's field names (SetDestFieldNames), and the names this run reads.
    std::vector<std::string> FDestFieldNames;
    /// The column map's numbers and names as the task gave them, held while its items find their
    /// own columns: the numbers are those of the item the map was made from, and the task is
    /// saved and shown with them.
    std::vector<std::string> FMapColumns;
    std::vector<std::string> FMapNames;
    bool FMapHeld = false;
    std::vector<std::string> FWantedNames;
    /// The column names of the first item of a pass read by names.
    std::vector<std::string> FFirstItemColumns;
};
