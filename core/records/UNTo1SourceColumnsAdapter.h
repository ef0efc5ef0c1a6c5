// Keeps the column selection of the items of a many-to-one source in line with the first item's,
// so that every item delivers what the one destination receives.
#pragma once

#include <string>
#include <vector>

/// Works on the lists of one source options object (not owned), set before each step: the
/// item's column names, its selected column indexes (decimal texts) and its selected names.
///
/// The first item of each pass is the reference. In the first pass of the options
/// ("first") every item keeps the selection as it stands. In later passes ("back": the first
/// item still has the reference columns; "another": it has other ones):
/// - when the reference selection was every column, an item whose columns equal the reference's
///   (or that has no fewer columns than its selection) gets all its columns, and otherwise the
///   reference's columns are looked up by name in the item;
/// - when it was some of the columns, those names are looked up in every item, the reference
///   item included, so each item delivers exactly the chosen columns in the chosen order.
class TNTo1SourceColumnsAdapter {
public:
    /// The current item's column names (the source options' ColumnNames).
    const std::vector<std::string>* ItemColumnNames = nullptr;
    /// The current item's selected column indexes (the source options' Columns).
    std::vector<std::string>* ItemColumns = nullptr;
    /// The current item's selected column names (the source options' SelectedColumnNames).
    std::vector<std::string>* ItemSelectedNames = nullptr;
    /// Whether the reference selection was every column of the reference item.
    bool AllColumnsSelected = false;
    /// "first", "back" or "another"; empty before the first SetReference.
    std::string Position;
    /// The column names of the reference item.
    std::vector<std::string> RefColumnNames;
    /// The column indexes selected for the reference item.
    std::vector<std::string> RefColumns;
    /// The column names selected for the reference item.
    std::vector<std::string> RefSelectedNames;

    /// Takes the first item of a pass, with column names Names, as the reference (ItemColumns
    /// and ItemSelectedNames must be set). In a "back" pass the selection kept from the previous
    /// pass is restored into the item's lists.
    void SetReference(const std::vector<std::string>& Names);
    /// Brings the current item's selection in line with the reference (all three item lists
    /// must be set). Mapping by name gives index -1 and an empty name for a column the item
    /// lacks, so the item still yields one column per name looked up.
    void Align();
    /// The position of the name among the item's column names (letter case ignored), else that
    /// of its other spelling ("Name" / "Name^1"); -1 when both are absent.
    int IndexOfSourceColumn(const std::string& Name) const;

private:
    void SelectAllItemColumns();
    /// The item's selection becomes Names, each at its position in the item (-1 and an empty
    /// name when absent).
    void MapItemColumnsByName(const std::vector<std::string>& Names);
};
