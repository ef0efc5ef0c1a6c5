// Guards the source sets: the one-item set, and the many-item set's loading (the first item's
// sample, the column selection only where the session saved one), its item selection per set
// type, the many-to-one passes over identically shaped files, what it compares, and the classes
// the product's factory makes for each task kind once the set models are registered.
#include "core/options/sets/UNItemSourceSetOptions.h"

#include "core/options/sets/U1ItemDestSetOptions.h"
#include "core/options/sets/U1ItemSourceSetOptions.h"
#include "core/options/sets/U1To1ItemMapOptions.h"
#include "core/session/UConvertSession.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/sets/UNTo1ItemMapOptions.h"
#include "core/options/sets/UNToNItemMapOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/UTableItemMapSourceColumnOptions.h"
#include "core/options/sets/UFileItemMapDestColumnOptions.h"
#include "core/options/source/UTxtSourceOptions.h"
#include "platform/base/Error.h"
#include "tests/core/ManyItemTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

namespace {

// Each test writes its data files first and then calls LoadFolderSet, because loading already
// lists the folder and reads a sample from it. Scan and Readers are members, so they stay in place
// for the whole test, including later SelectItem calls.
class SourceSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterItemSetModelMakers(Factory);
        Data = Dir.File("data");
        std::filesystem::create_directories(Data);
    }

    /// A folder set of text files over the data folder, loaded from a session of these lines.
    std::unique_ptr<TNItemSourceSetOptions> LoadFolderSet(const std::string& SetType,
                                                          const std::string& Lines) {
        // The test's own lines come last, still inside the [Load] section, so they add keys to the
        // common ones. SourceHeader=1 makes the first line of each CSV file its column names.
        WriteFile(Session, "[Load]\r\nDataFolder=" + Data + "\r\nFilter=*.csv\r\n" +
                               "SourceHeader=1\r\n" + Lines);
        auto Set = std::make_unique<TNItemSourceSetOptions>(
            "Txt", SetType, Factory.NewSourceSetChoiceOptions("Txt"));
        Set->LoadFromFile(Session, "Load");
        return Set;
    }

    TKestrovaSessionObjectFactory Factory;
    TempDir Dir;
    std::string Data;
    // Initialised from Dir, so it has to stay declared after it: members are constructed in
    // declaration order.
    std::string Session = Dir.File("task.ldm");
    manyitemtest::ScopedFolderScan Scan;
    manyitemtest::ScopedCsvReaders Readers;
};

// The count of one does not depend on the file: with missing.csv never written, the set still
// reports one item and describes it by its path.
TEST_F(SourceSetTest, TheOneItemSetHasOneItemEvenWhenItsSourceCannotBeRead) {
    T1ItemSourceSetOptions Set("Txt");
    auto& Source = dynamic_cast<TTxtSourceOptions&>(Set.GetSourceOptions());
    Source.SetFileName(Dir.File("missing.csv"));
    EXPECT_EQ(Set.GetItemCount(), 1);
    EXPECT_EQ(Set.GetItemDesc(), Dir.File("missing.csv"));
    // An index beyond the only item is accepted and changes nothing; the file name stays as set.
    Set.SelectItem(5);
    EXPECT_EQ(Source.GetFileName(), Dir.File("missing.csv"));

    WriteFile(Dir.File("one.csv"), "ID,NAME\n1,x\n");
    Source.SetFileName(Dir.File("one.csv"));
    // A saved task names its delimiter: an empty one is refused.
    Source.SetDelimiter(',');
    Set.SaveToFile(Session, "Load");
    // A fresh set is loaded, so its column names can only come from the session and the file it
    // names, not from the set that was saved.
    T1ItemSourceSetOptions Loaded("Txt");
    Loaded.LoadFromFile(Session, "Load");
    EXPECT_EQ(Loaded.GetSourceOptions().ColumnNames, (Names{"ID", "NAME"}))
        << "loading reads the sample at once";
    EXPECT_TRUE(Loaded.SameAs(Set));
}

TEST_F(SourceSetTest, LoadingReadsTheFirstNonEmptyItemsSample) {
    // An empty file that is listed before a.csv. It still counts as an item and keeps index 0, but
    // it has no header to offer, so the sample comes from a.csv and ItemName becomes "a".
    WriteFile(Data + "/0_empty.csv", "");
    WriteFile(Data + "/a.csv", "ID,NAME\n1,x\n");
    auto Set = LoadFolderSet(SetTypeNTo1, "FileNameAsColumn=1\r\n");
    const TSourceOptions& Source = Set->GetSourceOptions();
    EXPECT_EQ(Source.SetType, SetTypeNTo1);
    EXPECT_EQ(Set->GetItemCount(), 2);
    EXPECT_EQ(Source.ItemName, "a");
    // FileNameAsColumn=1 appends "FileName" after the file's own two columns.
    EXPECT_EQ(Source.ColumnNames, (Names{"ID", "NAME", "FileName"}));
    EXPECT_EQ(Set->GetItemDesc(), Data);
    EXPECT_EQ(Set->GetItems(), (Names{"0_empty.csv", "a.csv"}));
    // The caption is made from a full path and drops folder and extension, while IndexOfItem looks
    // up the name as GetItems lists it, extension included.
    EXPECT_EQ(Set->GetItemCaption(Data + "/a.csv"), "a");
    EXPECT_EQ(Set->IndexOfItem("a.csv"), 1);
}

TEST_F(SourceSetTest, AManyToManySetLoadsAColumnSelectionOnlyWhereTheSessionSavedOne) {
    WriteFile(Data + "/a.csv", "ID,NAME\n1,x\n");
    // Without a MapColumns key the saved selection is ignored, although both of its keys are in
    // the session.
    auto Without = LoadFolderSet(SetTypeNToN, "Columns=2\r\nSelectedColumnNames=NAME\r\n");
    EXPECT_TRUE(Without->GetSourceOptions().Columns.empty());
    EXPECT_TRUE(Without->GetSourceOptions().SelectedColumnNames.empty());

    // The presence of the MapColumns key decides, not its value: even with 0 the selection is
    // loaded. NAME is the second column of a.csv, so its index, counted from zero, is "1".
    auto With =
        LoadFolderSet(SetTypeNToN, "Columns=2\r\nSelectedColumnNames=NAME\r\nMapColumns=0\r\n");
    EXPECT_EQ(With->GetSourceOptions().Columns, Names{"1"});

    // A many-to-one set always reads it, and the names decide the indexes of the first item.
    auto NTo1 = LoadFolderSet(SetTypeNTo1, "Columns=1\r\nSelectedColumnNames=NAME\r\n");
    EXPECT_EQ(NTo1->GetSourceOptions().Columns, Names{"1"});
}

TEST_F(SourceSetTest, ManyToManyItemsRunEveryColumnUnlessColumnsAreMapped) {
    WriteFile(Data + "/a.csv", "ID,NAME\n1,x\n");
    WriteFile(Data + "/b.csv", "CODE\n7\n");
    auto Set = LoadFolderSet(SetTypeNToN, "");
    TSourceOptions& Source = Set->GetSourceOptions();
    // Chosen while a.csv is current. With MapColumns off, moving to b.csv drops the selection, so
    // NAME is not looked for in a file that only has CODE.
    Source.AddSelectedColumn(1, "NAME");
    Set->SelectItem(1);
    EXPECT_TRUE(Source.Columns.empty());
    EXPECT_EQ(Source.ColumnNames, Names{"CODE"});

    // MapColumns has to be on before SelectItem, which is where the selection is either cleared or
    // kept. Now NAME survives the move back to a.csv, and ColumnNames follows the file again.
    Source.MapColumns = true;
    Source.AddSelectedColumn(1, "NAME");
    Set->SelectItem(0);
    EXPECT_EQ(Source.SelectedColumnNames, Names{"NAME"});
    EXPECT_EQ(Source.ColumnNames, (Names{"ID", "NAME"}));
}

TEST_F(SourceSetTest, IdenticallyShapedFilesKeepTheSelectionFirstAndTakeAllColumnsLater) {
    WriteFile(Data + "/a.csv", "A,B,C\n1,2,3\n");
    WriteFile(Data + "/b.csv", "A,B,C\n4,5,6\n");
    auto Set = LoadFolderSet(SetTypeNTo1, "");
    TSourceOptions& Source = Set->GetSourceOptions();
    // What the conversion of the first file leaves: every column, as PrepareConvert selects them.
    Set->SelectItem(0);
    Source.SelectAllColumns();
    // Only the indexes are narrowed, to two of three columns; SelectedColumnNames is left alone.
    // Any realignment in the first pass would therefore show up as a changed Columns list after
    // SelectItem(1).
    Source.Columns = {"0", "1"};
    Set->SelectItem(1);
    EXPECT_EQ(Source.Columns, (Names{"0", "1"})) << "the first pass keeps the selection as it is";

    Source.SelectAllColumns();
    // Going back to item 0 starts a later pass. As every column is chosen at that point, both
    // files now take all three of their own columns.
    for (int32_t Index : {0, 1}) {
        Set->SelectItem(Index);
        EXPECT_EQ(Source.Columns, (Names{"0", "1", "2"}));
        EXPECT_EQ(Source.SelectedColumnNames, (Names{"A", "B", "C"}));
    }
}

TEST_F(SourceSetTest, SetsCompareTheirChoiceOnly) {
    WriteFile(Data + "/a.csv", "ID\n1\n");
    auto Left = LoadFolderSet(SetTypeNTo1, "");
    auto Right = LoadFolderSet(SetTypeNTo1, "");
    // Gives the right set a selection of its own that the left one was not given. SameAs must
    // still hold, as the source's columns are not part of the comparison.
    Right->GetSourceOptions().AddSelectedColumn(0, "ID");
    EXPECT_TRUE(Left->SameAs(*Right));
    // Recursive belongs to the folder choice, so changing it alone makes the sets differ. The
    // reference cast throws std::bad_cast if the factory made another kind of choice for "Txt".
    dynamic_cast<TFolderChoiceOptions&>(Right->GetChoiceOptions()).Recursive = true;
    EXPECT_FALSE(Left->SameAs(*Right));
}

TEST_F(SourceSetTest, AfterTheRunTheChoiceMayMoveTheConvertedFiles) {
    WriteFile(Data + "/a.csv", "ID\n1\n");
    auto Set =
        LoadFolderSet(SetTypeNTo1, "MoveFiles=1\r\nMoveToFolder=" + Dir.File("done") + "\r\n");
    // The choice is handed the full paths of the converted files, and a moved file keeps its name
    // in the target folder.
    Set->AfterConvertAll({Data + "/a.csv"});
    EXPECT_TRUE(std::filesystem::exists(Dir.File("done/a.csv")));
}

TEST_F(SourceSetTest, TheFactoryMakesTheSetsAndMapsOfEachKind) {
    // std::type_info cannot be copied, so the cases hold references; the objects that typeid
    // yields live until the program ends.
    struct Case {
        const char* ConvertType;
        const char* DestType;
        const std::type_info& SourceSet;
        const std::type_info& DestSet;
        const std::type_info& Map;
        const char* SetType;
    };
    // Declared outside the loop so that it outlives each session made there.
    manyitemtest::TablesSourceDB SourceDB;
    const Case Cases[] = {
        {"TxtToTable", "Table", typeid(T1ItemSourceSetOptions), typeid(T1ItemDestSetOptions),
         typeid(T1To1ItemMapOptions), "SetType1To1"},
        {"TxtSetToTable", "Table", typeid(TNItemSourceSetOptions), typeid(T1ItemDestSetOptions),
         typeid(TNTo1ItemMapOptions), SetTypeNTo1},
        {"TableSetToSelectFile", "Csv", typeid(TNItemSourceSetOptions),
         typeid(T1ItemDestSetOptions), typeid(TNTo1ItemMapOptions), SetTypeNTo1},
        {"TableSetToSelectFileSet", "JsonSet", typeid(TNItemSourceSetOptions),
         typeid(TNItemDestSetOptions), typeid(TNToNItemMapOptions), SetTypeNToN},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.ConvertType);
        auto Options = TConvertTypeOptions::CreateByConvertType(Item.ConvertType);
        // Set before the options are moved into NewSession, as the local pointer is empty
        // afterwards. The destination type takes part in the choice: both TableSet cases read many
        // tables, but "Csv" gives a one-item destination and a many-to-one map, "JsonSet" a
        // many-item destination and a many-to-many map.
        Options->DestType = Item.DestType;
        auto Session = Factory.NewSession(std::move(Options));
        // typeid applied to a reference to a polymorphic object gives its actual class, so a class
        // derived from the expected one would fail here, unlike with the dynamic_cast checks
        // below.
        EXPECT_EQ(typeid(Session->GetSourceSetOptions()), Item.SourceSet);
        EXPECT_EQ(typeid(Session->GetDestSetOptions()), Item.DestSet);
        EXPECT_EQ(typeid(Session->GetItemMapOptions()), Item.Map);
        EXPECT_EQ(Session->GetSourceSetOptions().GetSourceOptions().SetType, Item.SetType);
    }
    auto Tables = Factory.NewSourceSetChoiceOptions("Table");
    EXPECT_NE(dynamic_cast<TSchemaChoiceOptions*>(Tables.get()), nullptr);
    auto Files = Factory.NewSourceSetChoiceOptions("Json");
    EXPECT_NE(dynamic_cast<TFolderChoiceOptions*>(Files.get()), nullptr);
    // The temporary owner lives until the end of the full expression, so the raw pointer is valid
    // for the comparison but must not be kept.
    EXPECT_NE(dynamic_cast<TTableItemMapSourceColumnOptions*>(
                  Factory.NewItemMapSourceColumnOptions("TableSet").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TFileItemMapDestColumnOptions*>(
                  Factory.NewItemMapDestColumnOptions("XmlSet").get()),
              nullptr);
}

} // namespace
