// Guards the item maps and destination sets: the first/last flags of a many-to-one run, the
// selected pairs of a many-to-many map (count, order, origin index and its error), the file each
// pair's item goes to, "To Be Created", a vanished source item, a failing name resolution, the
// destination fields per item with and without mapped columns, the one-sided comparison of pairs,
// and the table lists the map reads from older sessions.
#include "core/options/sets/UNToNItemMapOptions.h"

#include "core/session/UConvertSession.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/sets/UFileItemMapDestColumnOptions.h"
#include "core/options/sets/UItemMapItem.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/UNTo1ItemMapOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/UTableItemMapSourceColumnOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "platform/base/Error.h"
#include "tests/core/ManyItemTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using manyitemtest::ScopedLogLines;
using testsupport::TempDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

namespace {

// These tests drive the item maps through sessions that a real factory builds over small fake
// tables. A test creates a session for a conversion kind, chooses its tables, and for many-to-many
// kinds fills the pair list with the same names. SelectItem then moves the session's source and
// destination options to one item, and the test reads the outcome from those two objects. They are
// reused from item to item, so a value has to be checked before the next selection. The last tests
// work on pairs and source column options alone, without a session.
class ItemMapTest : public ::testing::Test {
protected:
    // The makers are registered here so that Factory can build the item sets before a test body
    // asks it for a session.
    void SetUp() override {
        RegisterItemSetModelMakers(Factory);
        // Each table has a column named after itself, so a field list such as ID, COL_B shows
        // which table it was read from.
        for (const char* Table : {"A", "B", "C", "D"})
            SourceDB.AddTable(Table, {"ID", std::string("COL_") + Table}, {{"1", "x"}});
        // Similar tables: one file takes only tables of one shape.
        for (const char* Table : {"S1", "S2", "S3"})
            SourceDB.AddTable(Table, {"ID", "NAME"}, {{"1", "x"}});
    }

    /// A new session of the kind, writing text files where the kind lets the user choose.
    std::unique_ptr<TConvertSession> NewSession(const std::string& ConvertType) {
        // The destination type has to be settled before the options are moved into the session.
        // With "SelectFileSet" replaced by "TxtSet", the files get the .txt extension that later
        // tests expect.
        auto Options = TConvertTypeOptions::CreateByConvertType(ConvertType);
        if (Options->DestType == "SelectFile")
            Options->DestType = "Txt";
        else if (Options->DestType == "SelectFileSet")
            Options->DestType = "TxtSet";
        return Factory.NewSession(std::move(Options));
    }

    /// A "Tables To Files" session over the tables, one selected pair per table.
    std::unique_ptr<TConvertSession> TablesToFiles(const Names& Tables) {
        auto Session = NewSession("TableSetToSelectFileSet");
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
        dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions()).SetSelectedItems(Tables);
        // A pair finds its source item by name, so the pair list gets the same names as the source
        // choice. A pair naming an unknown item makes SelectItem throw.
        Map(*Session).GetSourceColumnOptions().SetItems(Tables);
        return Session;
    }

    // The cast is to a reference, so a session with another kind of map throws std::bad_cast
    // instead of being used as the wrong type.
    static TNToNItemMapOptions& Map(TConvertSession& Session) {
        return dynamic_cast<TNToNItemMapOptions&>(Session.GetItemMapOptions());
    }
    // What this returns describes the item selected last, so call SelectItem before reading the
    // file name or the field names.
    static TFileDestOptions& FileDest(TConvertSession& Session) {
        return dynamic_cast<TFileDestOptions&>(Session.GetDestSetOptions().GetDestOptions());
    }

    TKestrovaSessionObjectFactory Factory;
    manyitemtest::TablesSourceDB SourceDB;
    TempDir Dir;
};

TEST_F(ItemMapTest, ManyToOneMarksTheFirstAndTheLastItem) {
    struct Case {
        Names Tables;
        std::vector<std::pair<bool, bool>> Flags;
    };
    // Each flag pair is (first, last) for one index. Three tables give (true, false), (false,
    // false), (false, true); a single table is both first and last.
    const Case Cases[] = {
        {{"S1", "S2", "S3"}, {{true, false}, {false, false}, {false, true}}},
        {{"S1"}, {{true, true}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Tables.size());
        auto Session = NewSession("TableSetToSelectFile");
        ASSERT_NE(dynamic_cast<TNTo1ItemMapOptions*>(&Session->GetItemMapOptions()), nullptr);
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
        dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions()).SetSelectedItems(Item.Tables);
        // This has to stop the test on a mismatch, because the loop below uses the item count to
        // index Flags and Tables.
        ASSERT_EQ(Session->GetItemCount(), static_cast<int32_t>(Item.Tables.size()));
        TDestOptions& Dest = Session->GetDestSetOptions().GetDestOptions();
        for (int32_t Index = 0; Index < Session->GetItemCount(); ++Index) {
            Session->GetItemMapOptions().SelectItem(Index);
            EXPECT_TRUE(Dest.IsNTo1());
            EXPECT_EQ(std::make_pair(Dest.IsFirstItem(), Dest.IsLastItem()),
                      Item.Flags[static_cast<size_t>(Index)]);
            EXPECT_EQ(Session->GetSourceSetOptions().GetSourceOptions().DataSetName,
                      Item.Tables[static_cast<size_t>(Index)]);
            // As a run does once the first item has opened the destination.
            Dest.SetNTo1Opened(true);
        }
    }
}

// Being first depends on whether the destination has been opened, not on the index alone. Item 1
// still counts as first while nothing is open, and item 2 no longer does once SetNTo1Opened(true)
// was called.
TEST_F(ItemMapTest, ManyToOneFirstItemIsTheFirstThatOpensTheDestination) {
    auto Session = NewSession("TableSetToSelectFile");
    auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
    dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions())
        .SetSelectedItems({"S1", "S2", "S3"});
    TDestOptions& Dest = Session->GetDestSetOptions().GetDestOptions();
    // Item 0 fails before it opens the destination: item 1 is the first to open it.
    Session->GetItemMapOptions().SelectItem(0);
    EXPECT_TRUE(Dest.IsFirstItem());
    Session->GetItemMapOptions().SelectItem(1);
    EXPECT_TRUE(Dest.IsFirstItem());
    Dest.SetNTo1Opened(true);
    Session->GetItemMapOptions().SelectItem(2);
    EXPECT_FALSE(Dest.IsFirstItem());
    // A new run starts from item 0 with nothing opened.
    Session->GetItemMapOptions().SelectItem(0);
    EXPECT_TRUE(Dest.IsFirstItem());
}

TEST_F(ItemMapTest, ManyToManyRunsTheSelectedPairsInListOrder) {
    auto Session = TablesToFiles({"A", "B", "C", "D"});
    auto& Dest = dynamic_cast<TNItemDestSetOptions&>(Session->GetDestSetOptions());
    auto& Contain = Dest.GetContainOptions();
    ASSERT_EQ(Contain.GetDestination(), Dest.GetItemDesc());
    TNToNItemMapOptions& Pairs = Map(*Session);
    // With B deselected, run positions 0, 1, 2 stand for list indexes 0, 2, 3. GetOriginIndex
    // translates the first numbering into the second, while GetItemSourceName takes a list index
    // and so still answers "B" for 1.
    Pairs.Items[1]->Selected = false;
    EXPECT_EQ(Session->GetItemCount(), 3);
    EXPECT_EQ(Pairs.GetOriginIndex(0), 0);
    EXPECT_EQ(Pairs.GetOriginIndex(1), 2);
    EXPECT_EQ(Pairs.GetOriginIndex(2), 3);
    Names Selected;
    Pairs.FillSelectedItems(Selected);
    EXPECT_EQ(Selected, (Names{"A", "C", "D"}));
    EXPECT_EQ(Pairs.GetItemSourceName(1), "B");

    // SelectItem takes a run position: 1 is the pair at list index 2, table C. Passing a list
    // index here would pick the wrong pair as soon as an earlier one is deselected.
    Session->GetItemMapOptions().SelectItem(1);
    const auto& Source =
        dynamic_cast<TTableSourceOptions&>(Session->GetSourceSetOptions().GetSourceOptions());
    EXPECT_EQ(Source.GetTableName(), "C");
    EXPECT_EQ(Pairs.Items[2]->DestName, "C");
    EXPECT_EQ(FileDest(*Session).GetDestFile(), Contain.GetDestination() + "/C.txt");

    try {
        // The list holds four pairs but three are selected, so 3 is the first position out of
        // range.
        Pairs.GetOriginIndex(3);
        // Without this line the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "TNToNItemMapOptions.GetOriginIndex(3)");
    }
}

TEST_F(ItemMapTest, APairWhoseSourceItemVanishedFailsItsItem) {
    auto Session = TablesToFiles({"A", "B"});
    // The pair stays selected, so the item is still part of the run and the error appears when it
    // is selected.
    Map(*Session).Items[1]->SourceName = "GONE";
    try {
        Session->GetItemMapOptions().SelectItem(1);
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "GONE not exist.");
    }
}

TEST_F(ItemMapTest, WithoutMappedColumnsEachFileGetsItsOwnItemsColumns) {
    auto Session = TablesToFiles({"A", "B"});
    TSourceOptions& Source = Session->GetSourceSetOptions().GetSourceOptions();
    Session->GetItemMapOptions().SelectItem(0);
    EXPECT_EQ(FileDest(*Session).GetFieldNames().Strings(), (Names{"ID", "COL_A"}));
    Session->GetItemMapOptions().SelectItem(1);
    EXPECT_EQ(FileDest(*Session).GetFieldNames().Strings(), (Names{"ID", "COL_B"}));
    // An empty Columns list stands for all columns, so selecting an item must not fill it.
    EXPECT_TRUE(Source.Columns.empty()) << "every column of each table runs";

    // From here the columns are mapped, and selecting an item leaves the destination fields alone.
    // Item 1 was selected last, so the list stays ID, COL_B even though item 0 reads table A.
    Source.MapColumns = true;
    Source.AddSelectedColumn(0, "ID");
    Session->GetItemMapOptions().SelectItem(0);
    EXPECT_EQ(FileDest(*Session).GetFieldNames().Strings(), (Names{"ID", "COL_B"}));
    EXPECT_EQ(Source.SelectedColumnNames, Names{"ID"});
}

/// Destination names as the pairs hold them, resolved by a rule that fails for "BAD".
class PairNameDestColumns : public TItemMapDestColumnOptions {
public:
    // Position indexes the whole pair list, deselected pairs included, and is not range-checked.
    // Items must already point to the list.
    std::string GetDestItemName(int32_t Position) const override {
        return (*Items)[static_cast<size_t>(Position)]->DestName;
    }
    // The prefix makes a resolved name distinguishable from one that was merely copied.
    std::string ResolveDestItemName(const std::string& Name) override {
        if (Name == "BAD")
            throw EKestrova("cannot resolve BAD");
        return "resolved_" + Name;
    }
};

TEST_F(ItemMapTest, ToBeCreatedTakesTheSourceCaptionAndAFailedResolutionKeepsTheName) {
    // The replacement has to be registered before the session is created, since the session gets
    // its column options from the factory.
    Factory.DestColumnMakers().Register("TFileItemMapDestColumnOptions",
                                        [](const TFactoryMakeArgs&) {
                                            return std::unique_ptr<TItemMapDestColumnOptions>(
                                                std::make_unique<PairNameDestColumns>());
                                        });
    auto Session = TablesToFiles({"A", "B"});
    TNToNItemMapOptions& Pairs = Map(*Session);
    // The odd casing checks that the placeholder is matched regardless of case. The source name A
    // takes its place, is resolved to "resolved_A", and is written back into the pair.
    Pairs.Items[0]->DestName = "to BE created";
    Pairs.Items[1]->DestName = "BAD";
    ScopedLogLines Global;

    Session->GetItemMapOptions().SelectItem(0);
    EXPECT_EQ(Pairs.Items[0]->DestName, "resolved_A");
    EXPECT_EQ(ExtractFileName(FileDest(*Session).GetDestFile()), "resolved_A.txt");

    // A failed resolution does not fail the item: the error goes to the log, the pair keeps "BAD",
    // and the file is named after it.
    Session->GetItemMapOptions().SelectItem(1);
    EXPECT_EQ(Pairs.Items[1]->DestName, "BAD");
    EXPECT_EQ(ExtractFileName(FileDest(*Session).GetDestFile()), "BAD.txt");
    EXPECT_EQ(Global.With("[error]\t"), Names{"cannot resolve BAD"});
}

// An empty name on the left skips the destination comparison only. The selected flag and the
// source name must still be equal, and the source name is case-sensitive: "emp" does not match
// "EMP".
TEST(ItemMapItem, AnEmptyDestinationNameOnTheLeftMatchesAny) {
    const TItemMapItem Bare{true, "EMP", ""};
    const TItemMapItem Named{true, "EMP", "emp_file"};
    EXPECT_TRUE(Bare.SameAs(Named));
    EXPECT_FALSE(Named.SameAs(Bare));
    EXPECT_FALSE((TItemMapItem{false, "EMP", ""}).SameAs(Named));
    EXPECT_FALSE((TItemMapItem{true, "emp", ""}).SameAs(Named));
}

TEST_F(ItemMapTest, ManyToManyMapsCompareTheirPairs) {
    auto Left = TablesToFiles({"A", "B"});
    auto Right = TablesToFiles({"A", "B"});
    // Left's empty name accepts "A_file", but "A_file" on the left does not accept an empty name,
    // so swapping the operands changes the answer.
    Map(*Right).Items[0]->DestName = "A_file";
    EXPECT_TRUE(Map(*Left).SameAs(Map(*Right)));
    EXPECT_FALSE(Map(*Right).SameAs(Map(*Left)));
    // Right now holds one pair against Left's two, so the maps differ whatever the names are.
    Map(*Right).GetSourceColumnOptions().SetItems({"A"});
    EXPECT_FALSE(Map(*Left).SameAs(Map(*Right)));
}

TEST(TableItemMapSourceColumnOptions, ReadsTheTablesUnderTheirOlderNames) {
    TempDir Dir;
    const std::string Session = Dir.File("task.ula");
    struct Case {
        const char* Lines;
        Names Tables;
    };
    // SelectedItems and SelectedTables each win over a Tables line in the same section, which is
    // why X never shows up. Quotes keep "B C" together as one name.
    const Case Cases[] = {
        {"SelectedItems=A,\"B C\"\r\nTables=X\r\n", {"A", "B C"}},
        {"SelectedTables=S,T\r\nTables=X\r\n", {"S", "T"}},
        {"Tables=A,B\r\n", {"A", "B"}},
        // No list at all: the pairs made beforehand stay.
        {"Other=1\r\n", {"KEPT"}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Lines);
        WriteFile(Session, std::string("[Unload]\r\nIncludeAllSourceItems=0\r\n") + Item.Lines);
        // The test owns the pairs and Options only points to them, so the list is declared first
        // and outlives it.
        std::vector<std::unique_ptr<TItemMapItem>> Pairs;
        TTableItemMapSourceColumnOptions Options;
        Options.Items = &Pairs;
        // The seed pair tells two outcomes apart: a list found in the file must replace it, and a
        // file without one must leave it.
        Options.SetItems({"KEPT"});
        Options.LoadFromFile(Session, "Unload");
        Names Loaded;
        for (const auto& Pair : Pairs) {
            EXPECT_TRUE(Pair->Selected);
            EXPECT_EQ(Pair->DestName, "");
            Loaded.push_back(Pair->SourceName);
        }
        EXPECT_EQ(Loaded, Item.Tables);
        // Issue 109: the window saves the flag; KestrovaCmd warned that no setting read it.
        EXPECT_FALSE(Options.IncludeAllSourceItems);
    }
}

TEST(ItemMapSourceColumnOptions, IncludeAllSourceItemsDefaultsToTrue) {
    TempDir Dir;
    const std::string Session = Dir.File("task.ula");
    WriteFile(Session, "[Unload]\r\n");
    TItemMapSourceColumnOptions Options;
    // Starting from false proves that the true below comes from loading a section without the key,
    // not from the constructor.
    Options.IncludeAllSourceItems = false;
    Options.LoadFromFile(Session, "Unload");
    EXPECT_TRUE(Options.IncludeAllSourceItems);
    Options.IncludeAllSourceItems = false;
    Options.SaveToFile(Session, "Unload");
    // A second object reads the file back, so the false can only come from what was saved.
    TItemMapSourceColumnOptions Loaded;
    Loaded.LoadFromFile(Session, "Unload");
    EXPECT_FALSE(Loaded.IncludeAllSourceItems);
    EXPECT_TRUE(Loaded.SameAs(Options));
    // Items was never set on this object, and SetItems must report that with an exception rather
    // than write through the pointer.
    EXPECT_THROW(Loaded.SetItems({"A"}), EKestrova) << "no pair list is set";
}

} // namespace
