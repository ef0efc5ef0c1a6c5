// Keeps the column selection of the items of a many-to-one source in line with the first item's.
#include "core/records/UNTo1SourceColumnsAdapter.h"

#include "tables/UDateFormatMatcher.h"
#include "support/UTextList.h"

#include <cassert>

/// Whether every name is among the list, letter case ignored.
static bool AreAllAmong(const std::vector<std::string>& Names,
                        const std::vector<std::string>& List) {
    for (const auto& Name : Names) {
        bool Found = false;
        for (const auto& Entry : List)
            if (SameTextIgnoringCase(Entry, Name)) {
                Found = true;
                break;
            }
        if (!Found)
            return false;
    }
    return true;
}

void TNTo1SourceColumnsAdapter::SetReference(const std::vector<std::string>& Names) {
    assert(ItemColumns && ItemSelectedNames && "SetReference needs the item's selection lists");
    if (RefColumnNames.empty())
        Position = "first";
    else if (RefColumnNames == Names)
        Position = "back";
    else
        Position = "another";
    if (Position == "back") {
        AllColumnsSelected = AreAllAmong(Names, *ItemSelectedNames);
    } else {
        AllColumnsSelected = Names.size() == ItemSelectedNames->size();
        RefColumns = *ItemColumns;
        RefSelectedNames = *ItemSelectedNames;
    }
    RefColumnNames = Names;
    if (Position == "back") {
        // Assigned in place: a column decorator may hold these very lists.
        ItemColumns->assign(RefColumns.begin(), RefColumns.end());
        ItemSelectedNames->assign(RefSelectedNames.begin(), RefSelectedNames.end());
    }
}

void TNTo1SourceColumnsAdapter::Align() {
    assert(ItemColumnNames && ItemColumns && ItemSelectedNames &&
           "Align needs the item's three lists");
    if (Position == "first")
        return;
    if (!AllColumnsSelected) {
        // Only the reference's chosen columns go on, found by name in every item. Selecting all
        // columns of an item shaped like the reference would hand the destination, bound to the
        // chosen columns by position, other columns than it was built for.
        MapItemColumnsByName(RefSelectedNames.empty() ? RefColumnNames : RefSelectedNames);
        return;
    }
    if (RefColumnNames == *ItemColumnNames) {
        SelectAllItemColumns();
        return;
    }
    if (*ItemSelectedNames == *ItemColumnNames)
        return;
    if (ItemSelectedNames->size() <= ItemColumnNames->size()) {
        SelectAllItemColumns();
        return;
    }
    MapItemColumnsByName(RefColumnNames);
}

void TNTo1SourceColumnsAdapter::SelectAllItemColumns() {
    ItemColumns->clear();
    for (size_t Index = 0; Index < ItemColumnNames->size(); ++Index)
        ItemColumns->push_back(std::to_string(Index));
    ItemSelectedNames->assign(ItemColumnNames->begin(), ItemColumnNames->end());
}

void TNTo1SourceColumnsAdapter::MapItemColumnsByName(const std::vector<std::string>& Names) {
    // A copy: Names may be the very list that is refilled.
    const std::vector<std::string> Wanted = Names;
    ItemColumns->clear();
    ItemSelectedNames->clear();
    for (const auto& Name : Wanted) {
        const int Index = IndexOfSourceColumn(Name);
        ItemColumns->push_back(std::to_string(Index));
        ItemSelectedNames->push_back(Index < 0 ? std::string() : Name);
    }
}

int TNTo1SourceColumnsAdapter::IndexOfSourceColumn(const std::string& Name) const {
    if (!ItemColumnNames)
        return -1;
    const auto Find = [this](const std::string& Wanted) {
        for (size_t Index = 0; Index < ItemColumnNames->size(); ++Index)
            if (SameTextIgnoringCase((*ItemColumnNames)[Index], Wanted))
                return static_cast<int>(Index);
        return -1;
    };
    const int Index = Find(Name);
    return Index >= 0 ? Index : Find(ToggleDuplicateNameSuffix(Name));
}
