// Guards the three many-item task kinds run through the session executor with the product's
// session object factory: a folder of CSV files loaded into one table (sub-folder, skipped
// ".DS_Store" and non-matching files, the "FileName" column, columns aligned by name, a second
// run, the moving of converted files), tables of one layout unloaded into one file, tables
// unloaded into one file each named by the item map, and the session files of these kinds with
// their older keys.
#include "core/engine/UConvertSessionExecutor.h"

#include "core/records/UBadRowSink.h"
#include "core/session/UConvertSession.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/options/sets/UFolderContainOptions.h"
#include "core/options/sets/UItemMapItem.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/UNToNItemMapOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/options/sets/USourceItemsOptions.h"
#include "core/options/source/USourceSchemaOptions.h"
#include "core/ports/UUIAgent.h"
#include "tests/core/EngineTestFakes.h"
#include "tests/core/ManyItemTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using manyitemtest::FileLines;
using manyitemtest::Rows;
using testsupport::ReadFile;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Keeps what the run tells the user in two lists, one for each way of telling it, so a test can
// check the exact text and also which way was taken.
class SilentAgent : public TConsoleUIAgent {
public:
    /// The error reports offered, and the plain error boxes shown.
    std::vector<std::string> Reports;
    // Filled by ShowRunErrors, whereas Reports is filled by ReportIfErrors; the test of the moved
    // files relies on this split.
    std::vector<std::string> Plain;
    void ReportIfErrors(const std::string& Text) override { Reports.push_back(Text); }
    void ShowRunErrors(const std::string& Text) override { Plain.push_back(Text); }
};

// Shared ground of the tests: a factory with the item set models registered, a recording agent and
// bad-row sink put in for the test's duration, and helpers that load a session from text and run
// it.
class ManyItemTaskTest : public ::testing::Test {
protected:
    // Both setters hand back what they replace. The old values are kept in members so that
    // TearDown can put them back. A derived fixture that overrides this must call it first, as
    // both do here.
    void SetUp() override {
        RegisterItemSetModelMakers(Factory);
        PreviousSink =
            SetBadRowSinkMaker([] { return std::make_unique<enginetest::RecordingBadSink>(); });
        PreviousAgent = SetUIAgent(&Agent);
    }
    // Needed because the agent is set by address: Agent is a member of this fixture, and the
    // pointer would dangle once the test object is destroyed.
    void TearDown() override {
        SetUIAgent(PreviousAgent);
        SetBadRowSinkMaker(PreviousSink);
    }

    /// Writes a session file of the given lines (one task section) and loads it through the
    /// factory, as a command-line run does.
    std::unique_ptr<TConvertSession> LoadSession(const std::string& Name,
                                                 const std::vector<std::string>& Lines) {
        std::string Text;
        // Each line, the last one too, ends in CR LF.
        for (const auto& Line : Lines)
            Text += Line + "\r\n";
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        return Factory.NewSession(File);
    }

    // Builds a new executor for each call, so whatever carries over from one run to the next lies
    // in the session or in the fakes. True does not mean that each item succeeded: the tests with
    // missing tables and with a failed move get true as well.
    bool Run(TConvertSession& Session) {
        TConvertSessionExecutor Executor;
        Executor.SetSession(&Session);
        return Executor.Execute();
    }

    // Members are built in this order and destroyed in reverse, so Home is in place before the
    // folder, the factory and the fakes, and goes last.
    ScopedUserHome Home;
    TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    SilentAgent Agent;
    TBadRowSinkMaker PreviousSink;
    TUIAgent* PreviousAgent = nullptr;
    // No test names this member or the next two; they work by their lifetime alone. They must stay
    // members, since as locals of SetUp they would end before the test body starts.
    manyitemtest::ScopedFolderScan Scan;
    manyitemtest::ScopedCsvReaders Readers;
    manyitemtest::ScopedCsvWriters Writers;
};

// ---- Files To Table ----------------------------------------------------------------------------

class FilesToTableTest : public ManyItemTaskTest {
protected:
    // The base SetUp comes first, then the input folder. Three files match the session's "*.csv"
    // filter and two do not, so a file picked up wrongly changes the item count.
    void SetUp() override {
        ManyItemTaskTest::SetUp();
        In = Dir.File("in");
        // Makes both the folder and its sub-folder in one call.
        std::filesystem::create_directories(In + "/sub");
        // Three layouts of the same columns.
        WriteFile(In + "/a.csv", "ID,NAME,CITY\n1,Ann,Oslo\n2,Bob,Rome\n");
        // Read by position, this row would put "Cid" under ID; matched by name it arrives as 3,
        // Cid, Nice.
        WriteFile(In + "/b.csv", "NAME,CITY,ID\nCid,Nice,3\n");
        WriteFile(In + "/sub/c.csv", "CITY,ID,NAME\nLima,4,Dee\n");
        WriteFile(In + "/.DS_Store", "Bud1 binary");
        // Has the right column names and a row that no expected result contains, so a filter that
        // let it through would show in the loaded data.
        WriteFile(In + "/notes.txt", "ID,NAME\n9,never\n");
    }

    // Gives the lines of a load session over the folder, to which tests append or from which they
    // erase. It reads In, so it can be called only after SetUp has set the path.
    std::vector<std::string> SessionLines(bool FileNameAsColumn) {
        std::vector<std::string> Lines = {
            "[Load]",           "ConvertType=TxtSetToTable", "SourceType=TxtSet",
            "DestType=Table",   "DataFolder=" + In,          "Recursive=1",
            "Filter=*.csv",     "SourceDelimiter=,",         "SourceHeader=1",
            "DestSchema=SCOTT", "DestTable=PEOPLE",          "LoadType=0",
        };
        // The switch and the field list go together: with the file name column on, DestFields
        // needs a fourth entry, FILENAME, to receive it.
        Lines.push_back(FileNameAsColumn ? "FileNameAsColumn=1" : "FileNameAsColumn=0");
        Lines.push_back(FileNameAsColumn ? "DestFields=ID##|NAME##|CITY##|FILENAME##"
                                         : "DestFields=ID##|NAME##|CITY##");
        return Lines;
    }

    std::string In;
    // Collects the loaded rows in Written, in the order in which they arrive, as the exact
    // comparisons below require.
    manyitemtest::RowKeepingDestSide DestDB;
};

TEST_F(FilesToTableTest, LoadsEveryMatchingFileAlignedByNameWithTheFileNameColumn) {
    DestDB.AddTable("PEOPLE", {"ID", "NAME", "CITY", "FILENAME"});
    auto Session = LoadSession("people.ldm", SessionLines(/*FileNameAsColumn=*/true));
    // The three items are a.csv, b.csv and sub/c.csv; the last is found because the session has
    // Recursive=1.
    ASSERT_EQ(Session->GetItemCount(), 3);

    ASSERT_TRUE(Run(*Session));
    // The fourth value is the bare file name: the file in the sub-folder gives "c.csv", not
    // "sub/c.csv". Each row is in the table's column order, whatever the order in its file.
    const Rows Expected = {{"1", "Ann", "Oslo", "a.csv"},
                           {"2", "Bob", "Rome", "a.csv"},
                           {"3", "Cid", "Nice", "b.csv"},
                           {"4", "Dee", "Lima", "c.csv"}};
    EXPECT_EQ(DestDB.Written, Expected);

    // A second run of the same session starts from the first file's columns again.
    DestDB.Written.clear();
    ASSERT_TRUE(Run(*Session));
    EXPECT_EQ(DestDB.Written, Expected);
}

// The counterpart of the test above: with the switch off, the same files fill a table of three
// columns and no file name is added to the rows.
TEST_F(FilesToTableTest, WithoutTheFileNameColumnOnlyTheFilesColumnsAreLoaded) {
    DestDB.AddTable("PEOPLE", {"ID", "NAME", "CITY"});
    auto Session = LoadSession("people.ldm", SessionLines(/*FileNameAsColumn=*/false));
    ASSERT_TRUE(Run(*Session));
    const Rows Expected = {
        {"1", "Ann", "Oslo"}, {"2", "Bob", "Rome"}, {"3", "Cid", "Nice"}, {"4", "Dee", "Lima"}};
    EXPECT_EQ(DestDB.Written, Expected);
}

// Chooses two of the three columns, in an order other than the files' own, and checks that the
// choice holds for each file layout and is not altered by a run.
TEST_F(FilesToTableTest, SomeChosenColumnsStayTheSameInEveryRun) {
    DestDB.AddTable("PEOPLE", {"CITY", "NAME"});
    std::vector<std::string> Lines = SessionLines(/*FileNameAsColumn=*/false);
    // Drops the three-column DestFields line, so that the one added below is the only one in the
    // section. Finding the text at position 0 makes this a test for a prefix.
    std::erase_if(Lines, [](const std::string& Line) { return Line.rfind("DestFields=", 0) == 0; });
    // Positions count from 1 in the first file's layout: in ID, NAME, CITY the third is CITY and
    // the second NAME. Applied as they stand to b.csv (NAME, CITY, ID) they would give 3, Nice;
    // the expected row is Nice, Cid, so the names must decide.
    Lines.push_back("Columns=3|2");
    Lines.push_back("SelectedColumnNames=CITY|NAME");
    Lines.push_back("DestFields=CITY##|NAME##");
    auto Session = LoadSession("people.ldm", Lines);
    const Rows Expected = {{"Oslo", "Ann"}, {"Rome", "Bob"}, {"Nice", "Cid"}, {"Lima", "Dee"}};
    // Two runs of one session: columns fitted to c.csv at the end of the first run must not be
    // what the second starts with on a.csv.
    for (int RunNumber = 1; RunNumber <= 2; ++RunNumber) {
        SCOPED_TRACE(RunNumber);
        DestDB.Written.clear();
        ASSERT_TRUE(Run(*Session));
        EXPECT_EQ(DestDB.Written, Expected);
    }
}

TEST_F(FilesToTableTest, ConvertedFilesMoveWithoutReplacingSameNamedFiles) {
    // A file of the sub-folder has the name of one in the folder itself.
    WriteFile(In + "/sub/a.csv", "ID,NAME,CITY\n5,Eve,Bern\n");
    DestDB.AddTable("PEOPLE", {"ID", "NAME", "CITY"});
    // The test does not create this folder, so the checks on the moved files also show that it
    // gets made on the way.
    const std::string Done = Dir.File("done");
    std::vector<std::string> Lines = SessionLines(/*FileNameAsColumn=*/false);
    Lines.push_back("MoveFiles=1");
    Lines.push_back("MoveToFolder=" + Done);
    auto Session = LoadSession("people.ldm", Lines);
    // The three files of SetUp and the added sub/a.csv.
    ASSERT_EQ(Session->GetItemCount(), 4);

    ASSERT_TRUE(Run(*Session));
    // Two rows of a.csv and one from each of the other three files. The row of sub/a.csv is among
    // them: its load counts although the file cannot be moved afterwards.
    EXPECT_EQ(DestDB.Written.size(), 5u);
    // The first a.csv moved; the second stays where it was, its content intact.
    EXPECT_EQ(ReadFile(Done + "/a.csv"), "ID,NAME,CITY\n1,Ann,Oslo\n2,Bob,Rome\n");
    EXPECT_FALSE(std::filesystem::exists(In + "/a.csv"));
    EXPECT_EQ(ReadFile(In + "/sub/a.csv"), "ID,NAME,CITY\n5,Eve,Bern\n");
    EXPECT_TRUE(std::filesystem::exists(Done + "/b.csv"));
    EXPECT_TRUE(std::filesystem::exists(Done + "/c.csv"));
    // Not matched by the filter, so it was no item of the run and stays in place.
    EXPECT_TRUE(std::filesystem::exists(In + "/notes.txt"));
    // The failed move is told to the user as an error of the run, in a plain box: a file in the
    // way is no fault of the program.
    EXPECT_TRUE(Agent.Reports.empty());
    // Asserted before the element is read, since indexing an empty vector is undefined behaviour.
    ASSERT_EQ(Agent.Plain.size(), 1u);
    EXPECT_EQ(Agent.Plain[0], "The run did not succeed.\r\n\r\nCannot move file " + In +
                                  "/sub/a.csv to " + Done +
                                  "/a.csv: a file of that name exists already");
}

// ---- Tables out of a schema --------------------------------------------------------------------

class TablesUnloadTest : public ManyItemTaskTest {
protected:
    // The three tables have the same columns, as unloading them into one file requires, and IDs
    // that run from 1 to 5, so the rows in a file show which tables they came from and in which
    // order.
    void SetUp() override {
        ManyItemTaskTest::SetUp();
        SourceDB.AddTable("EMP_2021", {"ID", "NAME"}, {{"1", "Ann"}, {"2", "Bob"}});
        SourceDB.AddTable("EMP_2022", {"ID", "NAME"}, {{"3", "Cid"}});
        SourceDB.AddTable("EMP_2023", {"ID", "NAME"}, {{"4", "Dee"}, {"5", "Eve"}});
        Out = Dir.File("out");
        std::filesystem::create_directories(Out);
    }

    /// A Similar Tables To File task of the tables into Out/all.csv with a header.
    std::unique_ptr<TConvertSession> LoadSimilarTables(const std::string& Tables) {
        // The table names are passed as the text of the SelectedItems key, separated by commas. A
        // name need not belong to an existing table, which lets a test ask for a missing one.
        return LoadSession("emp.uls",
                           {"[Unload]", "ConvertType=TableSetToSelectFile", "SourceType=TableSet",
                            "DestType=Txt", "SourceSchema=SCOTT", "SelectedItems=" + Tables,
                            "DestFile=" + Out + "/all.csv", "DestDelimiter=,", "DestHeader=1"});
    }

    manyitemtest::TablesSourceDB SourceDB;
    std::string Out;
};

TEST_F(TablesUnloadTest, SimilarTablesUnloadIntoOneFile) {
    auto Session = LoadSimilarTables("EMP_2021,EMP_2022,EMP_2023");
    ASSERT_EQ(Session->GetItemCount(), 3);
    ASSERT_TRUE(Run(*Session));
    // One header for the whole file, not one per table, then the rows in the order of the selected
    // tables.
    EXPECT_EQ(FileLines(Out + "/all.csv"),
              (std::vector<std::string>{"ID,NAME", "1,Ann", "2,Bob", "3,Cid", "4,Dee", "5,Eve"}));
}

TEST_F(TablesUnloadTest, MissingMiddleAndLastTablesFailAloneAndTheFileIsStillWritten) {
    // The last table, which would close the file, fails before it is converted: the file is still
    // put in place with the rows of the tables before.
    auto Session = LoadSimilarTables("EMP_2021,GONE,EMP_2023,LOST");
    // Items are counted from the list in the session, so the two tables that do not exist count
    // too; they fail later, in the run.
    ASSERT_EQ(Session->GetItemCount(), 4);
    ASSERT_TRUE(Run(*Session));
    // The header still appears once, and the rows of EMP_2023 follow those of EMP_2021 directly:
    // the failed table leaves no trace in the file.
    EXPECT_EQ(FileLines(Out + "/all.csv"),
              (std::vector<std::string>{"ID,NAME", "1,Ann", "2,Bob", "4,Dee", "5,Eve"}));
}

TEST_F(TablesUnloadTest, TablesUnloadIntoOneFileEachNamedByTheItemMap) {
    auto Session = LoadSession("emp.ula", {
                                              "[Unload]",
                                              "ConvertType=TableSetToSelectFileSet",
                                              "SourceType=TableSet",
                                              "DestType=CsvSet",
                                              "SourceSchema=SCOTT",
                                              "SelectedItems=EMP_2021,EMP_2022,EMP_2023",
                                              "DestFolder=" + Out,
                                              "FileType=csv",
                                              "DestDelimiter=,",
                                              "DestHeader=1",
                                          });
    // A reference into the session, so the changes below act on the run itself. The cast of a
    // reference throws std::bad_cast if the session made another kind of map, which fails the
    // test.
    auto& Map = dynamic_cast<TNToNItemMapOptions&>(Session->GetItemMapOptions());
    ASSERT_EQ(Map.Items.size(), 3u);
    // The second table is left out; the first is to be created under its own name.
    Map.Items[1]->Selected = false;
    // A placeholder that the run has to replace with the source table's name, as the check after
    // the run shows.
    Map.Items[0]->DestName = "to be created";
    // The count follows the map, not the list of tables: three entries less the one deselected.
    ASSERT_EQ(Session->GetItemCount(), 2);

    ASSERT_TRUE(Run(*Session));
    EXPECT_EQ(Map.Items[0]->DestName, "EMP_2021");
    EXPECT_EQ(Map.Items[2]->DestName, "EMP_2023");
    EXPECT_EQ(FileLines(Out + "/EMP_2021.csv"),
              (std::vector<std::string>{"ID,NAME", "1,Ann", "2,Bob"}));
    EXPECT_EQ(FileLines(Out + "/EMP_2023.csv"),
              (std::vector<std::string>{"ID,NAME", "4,Dee", "5,Eve"}));
    EXPECT_FALSE(std::filesystem::exists(Out + "/EMP_2022.csv"));
}

TEST_F(TablesUnloadTest, TablesOfAnotherSchemaThanTheLogonsLoadAndUnload) {
    // The last argument puts the table into schema HR; those of SetUp, added without it, are found
    // under SCOTT.
    SourceDB.AddTable("JOBS", {"CODE"}, {{"J1"}}, "HR");
    auto Session = LoadSession("hr.ula", {
                                             "[Unload]",
                                             "ConvertType=TableSetToSelectFileSet",
                                             "SourceType=TableSet",
                                             "DestType=CsvSet",
                                             "SourceSchema=HR",
                                             "SelectedItems=JOBS",
                                             "DestFolder=" + Out,
                                             "FileType=csv",
                                         });
    // The first table's sample was read from the set's schema.
    EXPECT_EQ(Session->GetSourceSetOptions().GetSourceOptions().ColumnNames,
              std::vector<std::string>{"CODE"});
    ASSERT_TRUE(Run(*Session));
    // The session has no DestHeader line, so the file holds the data row alone.
    EXPECT_EQ(FileLines(Out + "/JOBS.csv"), std::vector<std::string>{"J1"});
}

// Here each table has its own file, so a failure must not touch the neighbours: the tables before
// and after the missing one are both unloaded.
TEST_F(TablesUnloadTest, AMissingTableFailsItsItemAndTheOthersStillRun) {
    auto Session = LoadSession("emp.ula", {
                                              "[Unload]",
                                              "ConvertType=TableSetToSelectFileSet",
                                              "SourceType=TableSet",
                                              "DestType=CsvSet",
                                              "SourceSchema=SCOTT",
                                              "SelectedItems=EMP_2021,GONE,EMP_2023",
                                              "DestFolder=" + Out,
                                              "FileType=csv",
                                          });
    ASSERT_TRUE(Run(*Session));
    EXPECT_TRUE(std::filesystem::exists(Out + "/EMP_2021.csv"));
    // The failed item leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(Out + "/GONE.csv"));
    EXPECT_TRUE(std::filesystem::exists(Out + "/EMP_2023.csv"));
}

// ---- Session files -----------------------------------------------------------------------------

TEST_F(ManyItemTaskTest, FolderSessionRoundTripsAndReadsItsOlderExtKey) {
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In);
    WriteFile(In + "/a.csv", "ID\n1\n");
    // Declared before the sessions, so it is destroyed after them. The test does not use it by
    // name.
    manyitemtest::RowKeepingDestSide DestDB;
    auto Old = LoadSession("old.ldm",
                           {"[Load]", "ConvertType=TxtSetToTable", "SourceType=TxtSet",
                            "DestType=Table", "DataFolder=" + In, "Ext=csv", "DestSchema=SCOTT"});
    auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Old->GetSourceSetOptions());
    auto& Folder = dynamic_cast<TFolderChoiceOptions&>(Set.GetChoiceOptions());
    // The session text has no Filter line; the older "Ext=csv" alone must yield this pattern.
    EXPECT_EQ(Folder.Filter, "*.csv");
    EXPECT_EQ(Set.GetItems(), std::vector<std::string>{"a.csv"});

    // Changes options from what was loaded, so that the round trip carries values that the old
    // file did not have.
    Folder.Recursive = true;
    Folder.MoveFiles = true;
    Folder.MoveToFolder = Dir.File("done");
    Folder.FileNameAsColumn = true;
    const std::string Saved = Dir.File("saved.ldm");
    Old->SaveToFile(Saved);
    const std::vector<std::string> Section = desttest::SectionLines(Saved, "Load");
    // Compares whole lines, so a key with another value does not pass. The literals are wrapped in
    // std::string because the elements of a braced list in a range-for must all have one type.
    for (const std::string& Line :
         {"DataFolder=" + In, std::string("Recursive=1"), std::string("Filter=*.csv"),
          std::string("MoveFiles=1"), "MoveToFolder=" + Dir.File("done"),
          std::string("FileNameAsColumn=1")})
        EXPECT_NE(std::find(Section.begin(), Section.end(), Line), Section.end()) << Line;

    auto Loaded = Factory.NewSession(Saved);
    // The single options are checked again below, so one that SameAs left out of its comparison
    // could not get lost unnoticed.
    EXPECT_TRUE(Loaded->SameAs(*Old));
    const auto& LoadedFolder = dynamic_cast<TFolderChoiceOptions&>(
        dynamic_cast<TNItemSourceSetOptions&>(Loaded->GetSourceSetOptions()).GetChoiceOptions());
    EXPECT_TRUE(LoadedFolder.MoveFiles);
    EXPECT_TRUE(LoadedFolder.FileNameAsColumn);
    EXPECT_EQ(LoadedFolder.MoveToFolder, Dir.File("done"));
}

TEST_F(ManyItemTaskTest, TableSetSessionsRoundTripWithTheirItemMapsAndOlderKeys) {
    manyitemtest::TablesSourceDB SourceDB;
    // Tables without rows are enough, as no session is run here.
    SourceDB.AddTable("EMP", {"ID"}, {});
    SourceDB.AddTable("MY TABLE", {"ID"}, {});
    SourceDB.AddTable("BONUS", {"ID"}, {});
    // One way of writing the table list: ListLine is the only session line that differs between
    // the cases, Tables the names it must give in order.
    struct Case {
        const char* Name;
        const char* ListLine;
        std::vector<std::string> Tables;
    };
    // The first case quotes a name that holds a space. In the last, entries are parted by "|" and
    // marked 1 or 0 before the "#"; DEPT is marked 0 and must be missing from the result.
    const Case Cases[] = {
        {"current key", "SelectedItems=EMP,\"MY TABLE\"", {"EMP", "MY TABLE"}},
        {"older Tables", "Tables=EMP,BONUS", {"EMP", "BONUS"}},
        {"oldest TableMaps", "TableMaps=1#EMP|0#DEPT|1#BONUS", {"EMP", "BONUS"}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        // Besides the list, this text uses the older keys Schema and DataFolder in place of
        // SourceSchema and DestFolder; the two GetItemDesc checks below show that they are still
        // read.
        auto Old = LoadSession("old.ula", {"[Unload]", "ConvertType=TableSetToSelectFileSet",
                                           "SourceType=TableSet", "DestType=TxtSet", "Schema=SCOTT",
                                           Item.ListLine, "DataFolder=" + Dir.File("out")});
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Old->GetSourceSetOptions());
        EXPECT_EQ(Set.GetItems(), Item.Tables);
        EXPECT_EQ(Set.GetItemDesc(), "SCOTT");
        auto& Map = dynamic_cast<TNToNItemMapOptions&>(Old->GetItemMapOptions());
        std::vector<std::string> Selected;
        // The map must come out of loading already filled, with each table of the set selected.
        Map.FillSelectedItems(Selected);
        EXPECT_EQ(Selected, Item.Tables);
        auto& Dest = dynamic_cast<TNItemDestSetOptions&>(Old->GetDestSetOptions());
        EXPECT_EQ(Dest.GetItemDesc(), Dir.File("out"));

        const std::string Saved = Dir.File("saved.ula");
        // The cases share one file name, so what the previous pass saved is removed first. On the
        // first pass there is nothing to remove, which std::filesystem::remove does not treat as
        // an error.
        std::filesystem::remove(Saved);
        Old->SaveToFile(Saved);
        const std::vector<std::string> Section = desttest::SectionLines(Saved, "Unload");
        // Whichever key the list was read from, it is saved under the current one.
        EXPECT_NE(std::find(Section.begin(), Section.end(),
                            "SelectedItems=" + ComposeItemListText(Item.Tables)),
                  Section.end());
        // Fits each case, since the map selects all the tables of the set.
        EXPECT_NE(std::find(Section.begin(), Section.end(), "IncludeAllSourceItems=1"),
                  Section.end());
        auto Loaded = Factory.NewSession(Saved);
        EXPECT_TRUE(Loaded->SameAs(*Old));
        // Asked from both sides, because SameAs is a method of one session and could notice a
        // difference in one direction only.
        EXPECT_TRUE(Old->SameAs(*Loaded));
    }
}

// Nothing is run: the test follows a column choice from the session text into the options and
// through a save and reload.
TEST_F(ManyItemTaskTest, SimilarTablesSessionRoundTripsItsColumnSelection) {
    manyitemtest::TablesSourceDB SourceDB;
    SourceDB.AddTable("A", {"ID", "NAME"}, {{"1", "x"}});
    SourceDB.AddTable("B", {"ID", "NAME"}, {{"2", "y"}});
    auto Old = LoadSession("old.uls",
                           {"[Unload]", "ConvertType=TableSetToSelectFile", "SourceType=TableSet",
                            "DestType=Txt", "SourceSchema=SCOTT", "SelectedItems=A,B", "Columns=2",
                            "SelectedColumnNames=NAME", "DestFile=" + Dir.File("all.csv")});
    TSourceOptions& Source = Old->GetSourceSetOptions().GetSourceOptions();
    // The file counts columns from 1, the options from 0: "Columns=2" means the second column,
    // NAME, and is held as "1".
    EXPECT_EQ(Source.Columns, std::vector<std::string>{"1"});
    EXPECT_EQ(Source.SelectedColumnNames, std::vector<std::string>{"NAME"});
    const std::string Saved = Dir.File("saved.uls");
    Old->SaveToFile(Saved);
    auto Loaded = Factory.NewSession(Saved);
    EXPECT_TRUE(Loaded->SameAs(*Old));
    // Checked by value as well as by SameAs, so the chosen name itself is shown to survive the
    // save and reload.
    EXPECT_EQ(Loaded->GetSourceSetOptions().GetSourceOptions().SelectedColumnNames,
              std::vector<std::string>{"NAME"});
}

} // namespace
