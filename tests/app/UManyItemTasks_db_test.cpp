// Guards the three many-item task kinds in-process over the program's real layers and the
// stand-in server, through the session executor: a folder of CSV files (a sub-folder, a
// ".DS_Store", a file the mask leaves out, columns in other orders) loaded into one table with the
// "FileName" column, tables of one layout unloaded into one file, and tables unloaded into one file
// each, named by the item map.
#include "app/UStartup.h"
#include "core/session/UConvertSession.h"
#include "core/engine/UConvertSessionExecutor.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/records/UDBReader.h"
#include "core/records/UDBWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/options/sets/UItemMapItem.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/sets/UNToNItemMapOptions.h"
#include "core/ports/USourceDBSide.h"
#include "core/ports/UUIAgent.h"
#include "database/dialects/UOracleDBDictionary.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

namespace {

/// The lines of a file without line ends.
Lines FileLines(const std::string& FileName) {
    // Empty lines are dropped along with the line ends, so the expected lists hold just the lines
    // that carry text.
    Lines Found;
    std::istringstream Text(ReadFile(FileName));
    std::string Line;
    while (std::getline(Text, Line)) {
        // getline() splits at the line feed and leaves a carriage return behind: "1,Ann\r\n"
        // arrives as "1,Ann\r". It is cut before the test for emptiness, so a line holding only
        // "\r" counts as empty too.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty())
            Found.push_back(Line);
    }
    return Found;
}

/// The logged-on connection as the source and the destination side of the process.
class LiveSides : public TSourceDBSide, public TDestDBSide {
public:
    // Both members keep a pointer to the connection, so the connection must outlive this object.
    // Each setter returns the side that was registered before; both are kept for the destructor.
    explicit LiveSides(db::Connection& Connection) {
        FDictionary.SetConnection(&Connection);
        FMaker.SetConnection(&Connection);
        FPreviousSource = SetSourceDBSide(this);
        FPreviousDest = SetDestDBSide(this);
    }
    // The registered pointers would dangle once this object is gone, so the earlier sides go back
    // first.
    ~LiveSides() override {
        SetSourceDBSide(FPreviousSource);
        SetDestDBSide(FPreviousDest);
    }
    // A copy would put the previous sides back a second time, at a moment when another object may
    // be the registered one.
    LiveSides(const LiveSides&) = delete;
    LiveSides& operator=(const LiveSides&) = delete;

    std::string GetDBType() const override { return "Oracle"; }
    std::string GetConnectionCaption() const override { return "stand-in"; }
    // Readers and writers come from the factory bound to the connection in the constructor, so
    // source and destination work on the same logon.
    std::unique_ptr<TDBReader> NewDBReader() override { return FMaker.NewDBReader(); }
    std::unique_ptr<TDBWriter> NewDBWriter() override { return FMaker.NewDBWriter(); }
    TDBStructDictionary& GetStructDictionary() override { return FDictionary; }
    std::string GetCurrentSchema() override { return FDictionary.GetCurrentSchema(); }
    std::vector<std::string> GetTables(const std::string& Schema) override {
        return FDictionary.GetTables(Schema).Strings();
    }
    std::vector<std::string> GetViews(const std::string& Schema) override {
        return FDictionary.GetViews(Schema).Strings();
    }

private:
    TOracleDBDictionary FDictionary;
    TDBConvertObjectFactory FMaker;
    TSourceDBSide* FPreviousSource = nullptr;
    TDestDBSide* FPreviousDest = nullptr;
};

class ManyItemTasksDbTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        // A skip or fatal failure in the base SetUp() only leaves that function. This one would
        // run on without a usable connection, hence the test that follows.
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InitializeModules();
        // Created after the early return above, so Sides and Factory stay null when there is no
        // logon; TearDown() relies on that.
        Sides = std::make_unique<LiveSides>(Conn);
        Factory = std::make_unique<TKestrovaSessionObjectFactory>();
        RegisterItemSetModelMakers(*Factory);
        // The agent is a member of the fixture, so the registered pointer stays valid until
        // TearDown() puts the previous agent back.
        PreviousAgent = SetUIAgent(&Agent);
    }
    void TearDown() override {
        // A null Factory means that SetUp() stopped early: nothing was registered, and
        // PreviousAgent was never filled.
        if (!Factory)
            return;
        SetUIAgent(PreviousAgent);
        Factory.reset();
        Sides.reset();
    }

    /// Writes the session file and runs it as a command-line run does; true when the run ended.
    /// The destination names of a many-to-many map are kept in DestNames.
    bool RunSession(const std::string& Name, const std::string& Text) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        // The session is built from the file just written, so the test also covers reading the
        // keys of the session text.
        auto Session = Factory->NewSession(File);
        TConvertSessionExecutor Executor;
        // The executor gets a plain pointer. Session is declared before it and therefore destroyed
        // after it.
        Executor.SetSession(Session.get());
        const bool Ended = Executor.Execute();
        // For the other task kinds the cast gives null and DestNames stays as it is. Names are
        // appended without clearing, so a second run in one test would add its names behind those
        // of the first.
        if (auto* Map = dynamic_cast<TNToNItemMapOptions*>(&Session->GetItemMapOptions()))
            for (const auto& Pair : Map->Items)
                DestNames.push_back(Pair->DestName);
        return Ended;
    }

    /// Three tables {EMP_A}, {EMP_B}, {EMP_C} of one layout, with 2, 1 and 2 rows.
    void MakeEmployeeTables() {
        // The number runs on across the tables: EMP_A gets 1 and 2, EMP_B gets 3, EMP_C gets 4 and
        // 5. A row in an output file thus tells which table it came from.
        int Id = 0;
        for (const std::string Table : {"EMP_A", "EMP_B", "EMP_C"}) {
            // Tables live in the database and not in the fixture, so one left by an earlier run
            // has to go before the create.
            DropTable(Table);
            Exec("create table {" + Table + "} (ID number(10), NAME varchar2(20))");
            const int Count = Table == "EMP_B" ? 1 : 2;
            for (int Row = 0; Row < Count; ++Row) {
                ++Id;
                Exec("insert into {" + Table + "} values (" + std::to_string(Id) + ", 'name" +
                     std::to_string(Id) + "')");
            }
        }
    }

    testsupport::ScopedUserHome Home;
    testsupport::TempDir Dir;
    std::unique_ptr<LiveSides> Sides;
    std::unique_ptr<TKestrovaSessionObjectFactory> Factory;
    TConsoleUIAgent Agent;
    TUIAgent* PreviousAgent = nullptr;
    Lines DestNames;
};

// The three files name the same columns in different orders. Loading by position would offer "Cid"
// from b.csv to the numeric ID column, so the expected rows come out only when the header names
// decide.
TEST_F(ManyItemTasksDbTest, AFolderOfCsvFilesLoadsIntoOneTableAlignedByName) {
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In + "/sub");
    // The comma inside the quotes must stay part of the CITY value and not start a fourth field.
    WriteFile(In + "/a.csv", "ID,NAME,CITY\n1,Ann,\"Oslo, NO\"\n2,Bob,Rome\n");
    WriteFile(In + "/b.csv", "NAME,CITY,ID\nCid,Nice,3\n");
    WriteFile(In + "/sub/c.csv", "CITY,ID,NAME\nLima,4,Dee\n");
    // The length is given because a string built from the literal alone would end at the first
    // zero byte; four letters and two zeros make 6.
    WriteFile(In + "/.DS_Store", std::string("Bud1\0\0", 6));
    // If the mask let this file through, its row with ID 9 would appear as a fifth row.
    WriteFile(In + "/notes.txt", "ID,NAME,CITY\n9,Never,Read\n");
    DropTable("PEOPLE");
    Exec("create table {PEOPLE} (ID number(10), NAME varchar2(20), CITY varchar2(20), "
         "SOURCE_FILE varchar2(40))");

    ASSERT_TRUE(RunSession("people.ldm",
                           "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                           "DataFolder=" +
                               In +
                               "\nRecursive=1\nFilter=*.csv\n"
                               "FileNameAsColumn=1\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                               "SourceQuotedBy=\"\nSourceHeader=1\n"
                               "DestSchema=" +
                               Db().User + "\nDestTable=" + Sql("{PEOPLE}") +
                               "\nLoadType=0\n"
                               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##|CITY#VARCHAR2(20)##|"
                               "SOURCE_FILE#VARCHAR2(40)##\n"));
    // Sorting by ID makes the check independent of the order in which the files are read. The row
    // from the sub-folder carries "c.csv", the bare name without "sub/".
    EXPECT_EQ(Rows("select ID, NAME, CITY, SOURCE_FILE from {PEOPLE} order by ID"),
              (std::vector<Lines>{{"1", "Ann", "Oslo, NO", "a.csv"},
                                  {"2", "Bob", "Rome", "a.csv"},
                                  {"3", "Cid", "Nice", "b.csv"},
                                  {"4", "Dee", "Lima", "c.csv"}}));
}

TEST_F(ManyItemTasksDbTest, AnEmptyFirstFileFailsAloneAndTheNextFileOpensTheTable) {
    // "0.csv" comes first and cannot be read: the next file prepares and opens the table.
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In);
    WriteFile(In + "/0.csv", "");
    WriteFile(In + "/a.csv", "ID,NAME\n1,Ann\n2,Bob\n");
    WriteFile(In + "/b.csv", "ID,NAME\n3,Cid\n");
    // A second unreadable file at the end covers a failure after the table has been opened and
    // filled.
    WriteFile(In + "/c.csv", "");
    DropTable("PEOPLE");
    Exec("create table {PEOPLE} (ID number(10), NAME varchar2(20))");
    // The run has to end with true although two of its four files fail.
    ASSERT_TRUE(RunSession("people.ldm",
                           "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                           "DataFolder=" +
                               In +
                               "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                               "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                               Db().User + "\nDestTable=" + Sql("{PEOPLE}") +
                               "\nLoadType=0\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\n"));
    // Exactly three rows: none lost from a.csv, which follows the failed file, and none loaded
    // twice.
    EXPECT_EQ(Rows("select ID, NAME from {PEOPLE} order by ID"),
              (std::vector<Lines>{{"1", "Ann"}, {"2", "Bob"}, {"3", "Cid"}}));
}

TEST_F(ManyItemTasksDbTest, TablesOfOneLayoutUnloadIntoOneFile) {
    MakeEmployeeTables();
    const std::string Out = Dir.File("all.csv");
    ASSERT_TRUE(RunSession("emp.uls", "[Unload]\nConvertType=TableSetToSelectFile\n"
                                      "SourceType=TableSet\nDestType=Csv\nSourceSchema=" +
                                          Db().User + "\nSelectedItems=" +
                                          Sql("{EMP_A},{EMP_B},{EMP_C}") + "\nDestFile=" + Out +
                                          "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\n"
                                          "FileType=csv\n"));
    // The lines are compared in file order: one header for all three tables, then the rows in the
    // order of SelectedItems.
    EXPECT_EQ(FileLines(Out),
              (Lines{"ID,NAME", "1,name1", "2,name2", "3,name3", "4,name4", "5,name5"}));
}

TEST_F(ManyItemTasksDbTest, TablesUnloadIntoOneFileEachNamedByTheItemMap) {
    MakeEmployeeTables();
    const std::string Out = Dir.File("out");
    std::filesystem::create_directories(Out);
    ASSERT_TRUE(RunSession("emp.ula", "[Unload]\nConvertType=TableSetToSelectFileSet\n"
                                      "SourceType=TableSet\nDestType=CsvSet\nSourceSchema=" +
                                          Db().User + "\nSelectedItems=" +
                                          Sql("{EMP_A},{EMP_B},{EMP_C}") + "\nDestFolder=" + Out +
                                          "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\n"
                                          "FileType=csv\n"));
    // The session text gives no destination names, so the map has to supply them: each equals its
    // table's name, and the file is that name plus ".csv".
    const Lines Expected = {Sql("{EMP_A}"), Sql("{EMP_B}"), Sql("{EMP_C}")};
    EXPECT_EQ(DestNames, Expected);
    EXPECT_EQ(FileLines(Out + "/" + Expected[0] + ".csv"),
              (Lines{"ID,NAME", "1,name1", "2,name2"}));
    // Each file has its own header, unlike the single-file unload, even where only one row
    // follows.
    EXPECT_EQ(FileLines(Out + "/" + Expected[1] + ".csv"), (Lines{"ID,NAME", "3,name3"}));
    EXPECT_EQ(FileLines(Out + "/" + Expected[2] + ".csv"),
              (Lines{"ID,NAME", "4,name4", "5,name5"}));
    // Counting the regular files catches an extra one that the three comparisons above would not
    // notice.
    size_t Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Out))
        Files += Entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(Files, 3u);
}

} // namespace
