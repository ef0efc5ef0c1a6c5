// Guards the column alignment of many-to-one sources: the first pass keeps the selection as it
// stands; in later passes, with every column chosen, items take all their columns or the first
// item's columns by name, and with some columns chosen every item (the first included) delivers
// exactly those by name (a missing column gives -1 and an empty name; "Amount^1" finds "Amount"
// and the reverse).
#include "core/records/UNTo1SourceColumnsAdapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Names = std::vector<std::string>;

namespace {

/// One item's lists as the source options hold them.
struct Item {
    Names ColumnNames;
    Names Columns;
    Names Selected;
};

/// Runs the adapter's steps for one item, as the source set does.
void Step(TNTo1SourceColumnsAdapter& Adapter, Item& Current, bool IsFirst) {
    Adapter.ItemColumns = &Current.Columns;
    Adapter.ItemSelectedNames = &Current.Selected;
    if (IsFirst)
        Adapter.SetReference(Current.ColumnNames);
    Adapter.ItemColumnNames = &Current.ColumnNames;
    Adapter.Align();
}

TEST(NTo1SourceColumnsAdapter, TheFirstPassKeepsTheSelectionAsItStands) {
    TNTo1SourceColumnsAdapter Adapter;
    Item First{{"ID", "NAME", "CITY"}, {"1", "0"}, {"NAME", "ID"}};
    Step(Adapter, First, /*IsFirst=*/true);
    EXPECT_EQ(Adapter.Position, "first");
    EXPECT_FALSE(Adapter.AllColumnsSelected);
    EXPECT_EQ(First.Columns, (Names{"1", "0"}));

    Item Second{{"CITY", "NAME", "ID"}, First.Columns, First.Selected};
    Step(Adapter, Second, /*IsFirst=*/false);
    EXPECT_EQ(Second.Columns, (Names{"1", "0"}));
    EXPECT_EQ(Second.Selected, (Names{"NAME", "ID"}));
}

TEST(NTo1SourceColumnsAdapter, WithEveryColumnChosenLaterPassesTakeAllColumnsOfEachItem) {
    TNTo1SourceColumnsAdapter Adapter;
    Item First{{"ID", "NAME"}, {"0", "1"}, {"ID", "NAME"}};
    Step(Adapter, First, true);
    Item Second{{"ID", "NAME"}, First.Columns, First.Selected};
    Step(Adapter, Second, false);

    // The next pass starts at the same first item, with the lists as the last item left them.
    Item Again{{"ID", "NAME"}, Second.Columns, Second.Selected};
    Step(Adapter, Again, true);
    EXPECT_EQ(Adapter.Position, "back");
    EXPECT_TRUE(Adapter.AllColumnsSelected);
    EXPECT_EQ(Again.Columns, (Names{"0", "1"}));
    EXPECT_EQ(Again.Selected, (Names{"ID", "NAME"}));

    Item Wider{{"NAME", "ID", "EXTRA"}, Again.Columns, Again.Selected};
    Step(Adapter, Wider, false);
    EXPECT_EQ(Wider.Columns, (Names{"0", "1", "2"}));
    EXPECT_EQ(Wider.Selected, (Names{"NAME", "ID", "EXTRA"}));

    // An item with fewer columns than the selection it inherits gets the reference's columns
    // by name.
    Item Narrower{{"name"}, Wider.Columns, Wider.Selected};
    Step(Adapter, Narrower, false);
    EXPECT_EQ(Narrower.Columns, (Names{"-1", "0"}));
    EXPECT_EQ(Narrower.Selected, (Names{"", "NAME"}));
}

TEST(NTo1SourceColumnsAdapter, WithSomeColumnsChosenEveryPassDeliversExactlyThose) {
    // Regression: a second run of the same task selected every column of the first item, so the
    // destination, bound to the chosen columns by position, got other columns.
    TNTo1SourceColumnsAdapter Adapter;
    Item First{{"A", "B", "C"}, {"2", "0"}, {"C", "A"}};
    for (int Pass = 1; Pass <= 3; ++Pass) {
        SCOPED_TRACE(Pass);
        Item Reference{{"A", "B", "C"}, First.Columns, First.Selected};
        Step(Adapter, Reference, true);
        EXPECT_FALSE(Adapter.AllColumnsSelected);
        EXPECT_EQ(Reference.Columns, (Names{"2", "0"}));
        EXPECT_EQ(Reference.Selected, (Names{"C", "A"}));
        Item Same{{"A", "B", "C"}, Reference.Columns, Reference.Selected};
        Step(Adapter, Same, false);
        EXPECT_EQ(Same.Columns, (Names{"2", "0"}));
        EXPECT_EQ(Same.Selected, (Names{"C", "A"}));
        First = Same;
    }
    EXPECT_EQ(Adapter.Position, "back");

    struct Case {
        const char* Name;
        Names ColumnNames;
        Names Columns;
        Names Selected;
    };
    const Case Cases[] = {
        {"other order", {"c", "x", "a"}, {"0", "2"}, {"C", "A"}},
        {"lacks a column", {"A"}, {"-1", "0"}, {"", "A"}},
    };
    for (const Case& Expected : Cases) {
        SCOPED_TRACE(Expected.Name);
        Item Later{Expected.ColumnNames, First.Columns, First.Selected};
        Step(Adapter, Later, false);
        EXPECT_EQ(Later.Columns, Expected.Columns);
        EXPECT_EQ(Later.Selected, Expected.Selected);
    }
}

TEST(NTo1SourceColumnsAdapter, AChangedFirstItemBecomesTheNewReference) {
    TNTo1SourceColumnsAdapter Adapter;
    Item First{{"ID", "NAME"}, {"0", "1"}, {"ID", "NAME"}};
    Step(Adapter, First, true);
    Item Changed{{"ID", "NAME", "Amount^1"}, {"2", "0"}, {"Amount^1", "ID"}};
    Step(Adapter, Changed, true);
    EXPECT_EQ(Adapter.Position, "another");
    EXPECT_EQ(Adapter.RefColumnNames, (Names{"ID", "NAME", "Amount^1"}));
    EXPECT_EQ(Adapter.RefSelectedNames, (Names{"Amount^1", "ID"}));
    EXPECT_EQ(Changed.Columns, (Names{"2", "0"}));

    Item Later{{"amount", "id"}, Changed.Columns, Changed.Selected};
    Step(Adapter, Later, false);
    EXPECT_EQ(Later.Columns, (Names{"0", "1"}));
    EXPECT_EQ(Later.Selected, (Names{"Amount^1", "ID"}));
}

TEST(NTo1SourceColumnsAdapter, FindsAColumnUnderItsOtherSpelling) {
    TNTo1SourceColumnsAdapter Adapter;
    const Names Columns{"Name", "Amount^1", "CITY"};
    Adapter.ItemColumnNames = &Columns;
    EXPECT_EQ(Adapter.IndexOfSourceColumn("city"), 2);
    EXPECT_EQ(Adapter.IndexOfSourceColumn("Name^1"), 0);
    EXPECT_EQ(Adapter.IndexOfSourceColumn("Amount"), 1);
    EXPECT_EQ(Adapter.IndexOfSourceColumn("Other"), -1);
}

} // namespace
