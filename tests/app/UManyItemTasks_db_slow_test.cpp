// Guards the three many-item task kinds in-process over the program's real layers and the
// stand-in server, through the session executor: a folder of CSV files (a sub-folder, a
// ".DS_Store", a file the mask leaves out, columns in other orders) loaded into one table with the
// "FileName" column, tables of one layout unloaded into one file, and tables unloaded into one file
// each, named by the item map. Then, run by the built KestrovaCmd: the table dropped by another
// session between items, a table of another shape among similar tables, two tables whose names
// give one file name, runs with nothing to do, and the summary of items that were not prepared.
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
#include "tests/app/RunFaultsFixture.h"
#include "tests/app/SessionCmdFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

namespace {

/// The lines of a file without line ends.
Lines FileLines(const std::string& FileName) {
    // Reads the whole file first, then cuts the text into lines, so the checks compare content
    // line by line and in file order, whatever line ends the program wrote.
    Lines Found;
    std::istringstream Text(ReadFile(FileName));
    std::string Line;
    while (std::getline(Text, Line)) {
        // A file with "\r\n" ends compares equal to one with "\n": getline cuts at the "\n" and
        // this drops the "\r" left before it, so "1,Ann\r\n" gives "1,Ann".
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        // Tested after the "\r" is gone, so a line holding just "\r" is dropped too. Blank lines
        // in a file are therefore not seen by the tests that compare with this result.
        if (!Line.empty())
            Found.push_back(Line);
    }
    return Found;
}

/// The logged-on connection as the source and the destination side of the process.
class LiveSides : public TSourceDBSide, public TDestDBSide {
public:
    // The connection is borrowed, not owned: the dictionary and the maker get its address, so it
    // has to outlive this object. The sides in place before are kept for the destructor.
    explicit LiveSides(db::Connection& Connection) {
        FDictionary.SetConnection(&Connection);
        FMaker.SetConnection(&Connection);
        FPreviousSource = SetSourceDBSide(this);
        FPreviousDest = SetDestDBSide(this);
    }
    // Puts back the sides the constructor found, so nothing in the process still points at this
    // object once it is gone.
    ~LiveSides() override {
        SetSourceDBSide(FPreviousSource);
        SetDestDBSide(FPreviousDest);
    }
    // A copy's destructor would put the previous sides back while the first object is still meant
    // to be registered, so copying is ruled out.
    LiveSides(const LiveSides&) = delete;
    LiveSides& operator=(const LiveSides&) = delete;

    std::string GetDBType() const override { return "Oracle"; }
    std::string GetConnectionCaption() const override { return "stand-in"; }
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
    // The sides that were registered before this object, kept from construction until the
    // destructor hands them back.
    TSourceDBSide* FPreviousSource = nullptr;
    TDestDBSide* FPreviousDest = nullptr;
};

// Runs sessions inside the test process: SetUp registers the live connection as both sides and
// builds the session factory, RunSession drives the executor over them, and TearDown undoes it in
// the opposite order.
class ManyItemTasksDbTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here before the connection is used. Factory then stays null, which
        // TearDown reads as "nothing was set up".
        if (IsSkipped() || HasFatalFailure())
            return;
        InitializeModules();
        Sides = std::make_unique<LiveSides>(Conn);
        Factory = std::make_unique<TKestrovaSessionObjectFactory>();
        RegisterItemSetModelMakers(*Factory);
        PreviousAgent = SetUIAgent(&Agent);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skipped or failed SetUp. In that case
        // PreviousAgent was never filled, and putting it back would replace the agent in place
        // with null.
        if (!Factory)
            return;
        // The agent is a member of this fixture, so the process must stop using it before the
        // fixture dies. The factory goes before the sides, the reverse of the order in which SetUp
        // made them.
        SetUIAgent(PreviousAgent);
        Factory.reset();
        Sides.reset();
    }

    /// Writes the session file and runs it as a command-line run does; true when the run ended.
    /// The destination names of a many-to-many map are kept in DestNames.
    bool RunSession(const std::string& Name, const std::string& Text) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        auto Session = Factory->NewSession(File);
        TConvertSessionExecutor Executor;
        // The executor gets a plain pointer and the session stays owned here. Session is declared
        // before Executor, so it is destroyed after it.
        Executor.SetSession(Session.get());
        // True does not mean that every item succeeded: the test with two empty files among its
        // four also expects true. Tests therefore check the rows or files as well.
        const bool Ended = Executor.Execute();
        // Read after the run, when the map has its names. A session with another kind of map gives
        // null from the cast and adds nothing. Names are appended, so a second run in one test
        // would add to those of the first.
        if (auto* Map = dynamic_cast<TNToNItemMapOptions*>(&Session->GetItemMapOptions()))
            for (const auto& Pair : Map->Items)
                DestNames.push_back(Pair->DestName);
        return Ended;
    }

    /// Three tables {EMP_A}, {EMP_B}, {EMP_C} of one layout, with 2, 1 and 2 rows.
    void MakeEmployeeTables() {
        // The number runs on across the tables, so a row tells which table it came from: {EMP_A}
        // gets 1 and 2, {EMP_B} gets 3, {EMP_C} gets 4 and 5.
        int Id = 0;
        for (const std::string Table : {"EMP_A", "EMP_B", "EMP_C"}) {
            // A table left from an earlier test would make the create statement fail.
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
    // Filled by RunSession, in the order of the map's items; it stays empty for sessions without a
    // many-to-many map.
    Lines DestNames;
};

TEST_F(ManyItemTasksDbTest, AFolderOfCsvFilesLoadsIntoOneTableAlignedByName) {
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In + "/sub");
    // The comma inside the quotes must not split the field: "Oslo, NO" has to arrive as one CITY
    // value.
    WriteFile(In + "/a.csv", "ID,NAME,CITY\n1,Ann,\"Oslo, NO\"\n2,Bob,Rome\n");
    // This header has another order than the table. Loading by position would try to put "Cid"
    // into the numeric ID column; matching by header name gives ID 3.
    WriteFile(In + "/b.csv", "NAME,CITY,ID\nCid,Nice,3\n");
    WriteFile(In + "/sub/c.csv", "CITY,ID,NAME\nLima,4,Dee\n");
    // The length is given because the text holds zero bytes: built from the pointer alone, the
    // string would end after "Bud1".
    WriteFile(In + "/.DS_Store", std::string("Bud1\0\0", 6));
    // Its header fits the table, so if the *.csv mask were not applied, a row with ID 9 would show
    // up in the result.
    WriteFile(In + "/notes.txt", "ID,NAME,CITY\n9,Never,Read\n");
    DropTable("PEOPLE");
    Exec("create table {PEOPLE} (ID number(10), NAME varchar2(20), CITY varchar2(20), "
         "SOURCE_FILE varchar2(40))");

    // SOURCE_FILE is among the DestFields but in none of the CSV headers: its value can come only
    // from FileNameAsColumn=1. Recursive=1 is what brings in the file below "sub".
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
    // The file column holds the path relative to DataFolder, not just the last part, so the file
    // in the sub-folder appears as "sub/c.csv".
    EXPECT_EQ(Rows("select ID, NAME, CITY, SOURCE_FILE from {PEOPLE} order by ID"),
              (std::vector<Lines>{{"1", "Ann", "Oslo, NO", "a.csv"},
                                  {"2", "Bob", "Rome", "a.csv"},
                                  {"3", "Cid", "Nice", "b.csv"},
                                  {"4", "Dee", "Lima", "sub/c.csv"}}));
}

TEST_F(ManyItemTasksDbTest, AnEmptyFirstFileFailsAloneAndTheNextFileOpensTheTable) {
    // "0.csv" comes first and cannot be read: the next file prepares and opens the table.
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In);
    WriteFile(In + "/0.csv", "");
    WriteFile(In + "/a.csv", "ID,NAME\n1,Ann\n2,Bob\n");
    WriteFile(In + "/b.csv", "ID,NAME\n3,Cid\n");
    // An empty file at the end too, so the load also has to finish properly when its last item is
    // one that fails.
    WriteFile(In + "/c.csv", "");
    DropTable("PEOPLE");
    Exec("create table {PEOPLE} (ID number(10), NAME varchar2(20))");
    ASSERT_TRUE(RunSession("people.ldm",
                           "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                           "DataFolder=" +
                               In +
                               "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                               "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                               Db().User + "\nDestTable=" + Sql("{PEOPLE}") +
                               "\nLoadType=0\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\n"));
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
    // The header stands once, although three tables were unloaded, and the rows follow the order
    // of SelectedItems. The comparison is ordered, so a repeated header or swapped tables would
    // fail it.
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
    const Lines Expected = {Sql("{EMP_A}"), Sql("{EMP_B}"), Sql("{EMP_C}")};
    // The map holds the names without folder or extension; the checks below add ".csv" to find the
    // files on disk.
    EXPECT_EQ(DestNames, Expected);
    EXPECT_EQ(FileLines(Out + "/" + Expected[0] + ".csv"),
              (Lines{"ID,NAME", "1,name1", "2,name2"}));
    EXPECT_EQ(FileLines(Out + "/" + Expected[1] + ".csv"), (Lines{"ID,NAME", "3,name3"}));
    EXPECT_EQ(FileLines(Out + "/" + Expected[2] + ".csv"),
              (Lines{"ID,NAME", "4,name4", "5,name5"}));
    // The checks above would not notice an extra file, so the folder's regular files are counted
    // as well.
    size_t Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Out))
        Files += Entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(Files, 3u);
}

// ---- Through KestrovaCmd ------------------------------------------------------------------------

/// Whether Text holds Part.
bool ManyItemTasksHolds(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

/// The log's text without the time in front of each line, lines ended by "\n".
std::string WithoutTimes(std::string Log) {
    // Done before the pattern is applied, so that the expected texts of several lines, written
    // with "\n", match a log with "\r\n" ends.
    std::erase(Log, '\r');
    // Matches a bracketed stamp and the space after it, only at the start of the text or right
    // after a line break. That break is captured and put back by "$1"; without it the lines would
    // run together and checks such as "\nSucceeded 2 tables" could not match.
    static const std::regex Time("(^|\n)\\[[0-9-]+ [0-9.]+\\] ");
    return std::regex_replace(Log, Time, "$1");
}

/// The regular files of a folder, by name.
std::vector<std::string> FilesIn(const std::string& Folder) {
    std::vector<std::string> Names;
    // A folder that was never made counts as empty; the directory iterator would throw for it.
    if (!std::filesystem::exists(Folder))
        return Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.is_regular_file())
            Names.push_back(Entry.path().filename().string());
    // A directory iterator gives its entries in no defined order, so they are sorted to be
    // comparable with a fixed list.
    std::sort(Names.begin(), Names.end());
    return Names;
}

// Builds session texts and runs them through the built program, so the exit status and the log can
// be checked, which the in-process fixture above does not do.
class ManyItemCmdTest : public sessioncmd::SessionCmdTest {
protected:
    // Items goes into the session as it is: the caller separates names with commas and puts names
    // such as "A/B" in double quotes. An empty text gives a session with no table selected.
    std::string TablesToFiles(const std::string& Items, const std::string& Out) {
        return "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\n"
               "DestType=CsvSet\nSourceSchema=" +
               Db().User + "\nSelectedItems=" + Items + "\nDestFolder=" + Out +
               "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\nFileType=csv\n";
    }
    // Table is given without braces, which are added here. The fields are fixed to ID and NAME, so
    // the target table must have these two columns.
    std::string FilesToTable(const std::string& Folder, const std::string& Table) {
        return "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
               "DataFolder=" +
               Folder +
               "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
               "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=0\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\n";
    }
    // For names that need quoting: Name is the real name, without braces or quotes. The error for
    // a table that does not exist is expected and dropped, so this can be called before the first
    // create.
    void DropQuoted(const std::string& Name) {
        try {
            Exec("drop table \"" + Name + "\" purge");
        } catch (const db::EDatabaseError&) {
        }
    }
    /// Writes the session as given (with the logon sections) and runs it.
    int Run(const std::string& Name, const std::string& Text, std::string* Log) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        // The program is a process of its own and cannot use the fixture's connection, so the
        // session file has to carry its own logon.
        AddLogonSections(File);
        // Log must point to a string: it is filled here and then rewritten without the times, so
        // callers can match whole lines.
        const int Exit = RunCmd(File, Log);
        *Log = WithoutTimes(*Log);
        return Exit;
    }
};

TEST_F(ManyItemCmdTest, ATableOfAnotherShapeFailsAloneAndTheTablesAfterItUnload) {
    for (const std::string Table : {"T01", "T04"}) {
        DropTable(Table);
        Exec("create table {" + Table + "} (ID number(10), NAME varchar2(20))");
    }
    Exec("insert into {T01} values (1, 'one')");
    Exec("insert into {T04} values (4, 'four')");
    Exec("insert into {T04} values (5, 'five')");
    // Mixed case, a space and a dash: the name works only in double quotes, both in the SQL here
    // and in SelectedItems below.
    const std::string Odd = Sql("{Mixed Case-Tab}");
    DropQuoted(Odd);
    // Neither "Id" nor "Sp Col" is a column of {T01}, whose layout the file takes, because quoted
    // names keep their case.
    Exec("create table \"" + Odd + "\" (\"Id\" number(10), \"Sp Col\" varchar2(20))");
    Exec("insert into \"" + Odd + "\" values (2, 'odd')");
    const std::string Out = Dir.File("similar.csv");
    std::string Log;
    const int Exit = Run("similar.uls",
                         "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\n"
                         "DestType=Csv\nSourceSchema=" +
                             Db().User + "\nSelectedItems=" + Sql("{T01}") + ",\"" + Odd + "\"," +
                             Sql("{T04}") + "\nDestFile=" + Out +
                             "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\nFileType=csv\n",
                         &Log);
    // The run came to its end with a failed item, which has its own exit status, apart from
    // ExitSucceeded and ExitRunFailed.
    EXPECT_EQ(Exit, ExitItemsFailed) << Log;
    // The good tables' rows, each under the file's columns; none of the odd table's.
    EXPECT_EQ(FileLines(Out), (Lines{"ID,NAME", "1,one", "4,four", "5,five"})) << Log;
    EXPECT_TRUE(ManyItemTasksHolds(Log, "Sp Col")) << Log;
    EXPECT_TRUE(ManyItemTasksHolds(Log, "Item 2 of 3")) << Log;
    // This is the server's complaint about an unknown column. Its absence shows that the mismatch
    // was not left for a query to run into.
    EXPECT_FALSE(ManyItemTasksHolds(Log, "invalid identifier")) << Log;
    // One row of {T01} and two of {T04}; the odd table's row is not counted.
    EXPECT_TRUE(ManyItemTasksHolds(Log, "Total Convert Records: 3")) << Log;
    // The leading line break ties the match to the start of a line, so the words inside a longer
    // line do not pass.
    EXPECT_TRUE(ManyItemTasksHolds(Log, "\nSucceeded 2 tables")) << Log;
    EXPECT_TRUE(ManyItemTasksHolds(Log, "\nFailed 1 tables")) << Log;
}

TEST_F(ManyItemCmdTest, TwoTablesWhoseNamesGiveOneFileNameGetAFileEach) {
    // A slash cannot stand in a file name. With "_" in its place this name becomes the same as
    // that of the second table, and both ask for one file.
    const std::string Slashed = Sql("{A/B}");
    const std::string Plain = Sql("{A_B}");
    DropQuoted(Slashed);
    Exec("create table \"" + Slashed + "\" (ID number(10), NAME varchar2(20))");
    Exec("insert into \"" + Slashed + "\" values (1, 'slashed')");
    DropTable("A_B");
    Exec("create table {A_B} (ID number(10), NAME varchar2(20))");
    Exec("insert into {A_B} values (2, 'plain')");
    const std::string Out = Dir.File("out");
    std::filesystem::create_directories(Out);
    std::string Log;
    EXPECT_EQ(Run("ab.ula", TablesToFiles("\"" + Slashed + "\"," + Plain, Out), &Log),
              ExitSucceeded)
        << Log;
    // The earlier item keeps the plain name, although it is the slashed table; the later one gets
    // "_2" before the extension. The contents checked below prove which is which.
    const std::string First = Plain + ".csv";
    const std::string Second = Plain + "_2.csv";
    EXPECT_EQ(FilesIn(Out), (std::vector<std::string>{First, Second})) << Log;
    EXPECT_EQ(FileLines(Out + "/" + First), (Lines{"ID,NAME", "1,slashed"}));
    EXPECT_EQ(FileLines(Out + "/" + Second), (Lines{"ID,NAME", "2,plain"}));
    // The log names the file used in place of the one taken.
    EXPECT_TRUE(ManyItemTasksHolds(Log, "The file " + Out + "/" + First +
                                            " is written by an earlier item of this run: " + Plain +
                                            " is written to " + Out + "/" + Second + "."))
        << Log;
}

TEST_F(ManyItemCmdTest, ARunWithNothingToDoSaysSoAndFails) {
    const std::string Empty = Dir.File("empty");
    std::filesystem::create_directories(Empty);
    const std::string Out = Dir.File("out");
    std::filesystem::create_directories(Out);
    DropTable("PEOPLE");
    Exec("create table {PEOPLE} (ID number(10), NAME varchar2(20))");
    struct TCase {
        const char* Name;
        std::string Session;
        std::string Says;
    };
    // Each case pairs a session that has nothing to convert with the sentence the log must give as
    // the reason.
    const TCase Cases[] = {
        {"no table selected", TablesToFiles("", Out), "No table has been selected."},
        {"an empty folder", FilesToTable(Empty, "PEOPLE"),
         "The folder " + Empty + " holds no file matching Filter=*.csv."},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Log;
        // The first letter of the case name picks the file's extension: "no table selected" is an
        // unload (.ula), "an empty folder" a load (.ldm).
        EXPECT_EQ(
            Run("nothing" + std::string(Case.Name[0] == 'n' ? ".ula" : ".ldm"), Case.Session, &Log),
            ExitRunFailed)
            << Log;
        EXPECT_TRUE(ManyItemTasksHolds(Log, Case.Says)) << Log;
        // A run that stops before its first item must report just that reason, with no follow-up
        // message about closing something or about a failed item.
        EXPECT_FALSE(ManyItemTasksHolds(Log, "could not be closed")) << Log;
        EXPECT_FALSE(ManyItemTasksHolds(Log, "Convert Failed")) << Log;
        EXPECT_TRUE(FilesIn(Out).empty());
        EXPECT_EQ(Value("select count(*) from {PEOPLE}"), "0");
    }
}

TEST_F(ManyItemCmdTest, ItemsNotPreparedAreNamedAndCountedAsFailed) {
    // Files: a good one, an empty one, a link to nothing and a folder named like a file.
    const std::string In = Dir.File("in");
    // Makes the "in" folder as well as the folder "d.csv" in it, whose name fits the *.csv mask.
    std::filesystem::create_directories(In + "/d.csv");
    WriteFile(In + "/a.csv", "ID,NAME\n1,Ann\n");
    WriteFile(In + "/b.csv", "");
    WriteFile(In + "/c.csv", "ID,NAME\n3,Cid\n");
    // The link's target is never created, so the name is listed in the folder but there is nothing
    // to open.
    std::filesystem::create_symlink(In + "/gone.csv", In + "/x.csv");
    DropTable("PEOPLE");
    Exec("create table {PEOPLE} (ID number(10), NAME varchar2(20))");
    std::string Log;
    EXPECT_EQ(Run("files.ldm", FilesToTable(In, "PEOPLE"), &Log), ExitItemsFailed) << Log;
    // The total is 3, not 5: a.csv, b.csv and c.csv count as items, while the dead link and the
    // folder are skipped with a line of their own. Two files load and the empty b.csv is the one
    // failure, named by its path.
    EXPECT_TRUE(ManyItemTasksHolds(Log, "Total 3 files\nConverted 2 files\nSucceeded 2 files\n"
                                        "Failed (partly) 0 files\nFailed 1 files\nFailed files:\n" +
                                            In + "/b.csv\n"))
        << Log;
    EXPECT_TRUE(ManyItemTasksHolds(Log, "Skipped " + In + "/x.csv: a symbolic link to nothing"))
        << Log;
    EXPECT_TRUE(ManyItemTasksHolds(Log, "Skipped " + In + "/d.csv: a folder")) << Log;
    EXPECT_FALSE(ManyItemTasksHolds(Log, "Item on index")) << Log;
    EXPECT_EQ(Value("select count(*) from {PEOPLE}"), "2");

    // Tables: the middle one does not exist.
    for (const std::string Table : {"EMP_A", "EMP_C"}) {
        DropTable(Table);
        // These tables get no rows, yet the summary below counts both as succeeded: an empty table
        // is not a failure.
        Exec("create table {" + Table + "} (ID number(10))");
    }
    // Dropped and not made again, so the session names a table that is missing.
    DropTable("EMP_B");
    const std::string Out = Dir.File("out");
    std::filesystem::create_directories(Out);
    EXPECT_EQ(Run("tables.ula", TablesToFiles(Sql("{EMP_A},{EMP_B},{EMP_C}"), Out), &Log),
              ExitItemsFailed)
        << Log;
    EXPECT_TRUE(
        ManyItemTasksHolds(Log, "Total 3 tables\nConverted 2 tables\nSucceeded 2 tables\n"
                                "Failed (partly) 0 tables\nFailed 1 tables\nFailed tables:\n" +
                                    Sql("{EMP_B}") + "\n"))
        << Log;
}

// ---- A destination that goes away -------------------------------------------------------------

class ManyItemFaultsTest : public runfaults::RunFaultsDbTest {};

TEST_F(ManyItemFaultsTest, TheTableDroppedBetweenItemsFailsEachLaterItemOnce) {
    // Another session that locks the table gets it between two items, once the first item
    // committed its rows: in batches, or row by row with fewer rows than one commit interval.
    const int FileCount = 10;
    // Rows is the number of rows in each file. LoadType holds whole session lines, so the update
    // case can bring its UpdateKey along.
    struct TCase {
        const char* Name;
        long Rows;
        const char* LoadType;
    };
    const TCase Cases[] = {
        {"in batches", 1000, "LoadType=0\n"},
        {"row by row", 10, "LoadType=3\nUpdateKey=ID\n"},
    };
    // With a log file, and without one: the lines then go to the standard error and the summary
    // to the standard output.
    for (const TCase& Case : Cases)
        for (const bool WithLogFile : {true, false}) {
            SCOPED_TRACE(std::string(Case.Name) +
                         (WithLogFile ? ", log file" : ", standard output"));
            const long Rows = Case.Rows;
            const std::string In = Dir.File("in");
            // The cases share one folder, and the files of the round before would otherwise mix
            // with those of this one.
            std::filesystem::remove_all(In);
            std::filesystem::create_directories(In);
            // Each file its own keys: an update mode adds every row.
            for (int File = 1; File <= FileCount; ++File) {
                std::string Text = "ID,NAME\n";
                for (long Row = 1; Row <= Rows; ++Row) {
                    // With 1000 rows a file, row 1 of file 2 gets (2 - 1) * 1000 + 1 = 1001, the
                    // key right after the last one of file 1.
                    const std::string Id = std::to_string((File - 1) * Rows + Row);
                    Text += Id + ",n" + Id + "\n";
                }
                // Adding 100 gives names of equal length, f101 to f110, so sorting by name is also
                // sorting by number; "f10" would come before "f2".
                WriteFile(In + "/f" + std::to_string(100 + File) + ".csv", Text);
            }
            WriteFile(Dir.File("load.ldm"),
                      "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                      "DataFolder=" +
                          In +
                          "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                          "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                          Db().User + "\nDestTable=" + Sql("{PEOPLE}") + "\n" + Case.LoadType +
                          "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\n");
            // Needed in each round, since the round before ended with the table dropped.
            CreateTable("PEOPLE");
            const std::string Out = Dir.File("stdout.txt");
            const std::string Err = Dir.File("stderr.txt");
            // A log left from the round before could satisfy the checks in place of this run's own
            // output.
            std::filesystem::remove(Log);
            std::filesystem::remove(Err);
            std::vector<std::string> Arguments = Args("load.ldm");
            if (!WithLogFile)
                std::erase_if(Arguments,
                              [](const std::string& Arg) { return Arg.rfind("logfile=", 0) == 0; });
            // Without a log file the same lines are read from the standard error. In this loop the
            // name hides the type alias Lines.
            const std::string Lines = WithLogFile ? Log : Err;
            // Once the first item is committed, the load is held on the server at the second
            // file's first row, and another session asks for the table meanwhile. That session
            // counts the rows and drops the table as soon as the load commits.
            const long Stall = StallInsertOf("PEOPLE", Rows + 1);
            // Held before the program starts; otherwise the load could pass the chosen row before
            // anything stops it.
            HoldStall(Stall);
            const pid_t Child = Start(Arguments, "exec >" + runfaults::Quote(Out) + " 2>" +
                                                     runfaults::Quote(Err) + "; ");
            // The result is only kept here and asserted after both processes have ended: a fatal
            // assertion at this point would leave the test with the stall held and a child still
            // running.
            const bool Reached = WaitUntil(Child, [&] { return WaitsInStall(Stall); });
            const std::string Table = "\"" + Db().User + "\".\"" + Sql("{PEOPLE}") + "\"";
            const std::string Counted = Dir.File("counted.txt");
            const pid_t Dropper = fork();
            // The child process must not return into the test. The shell takes its place, and if
            // that fails _exit ends it at once, without running the parent's exit handlers; status
            // 127 then fails the check on DropExit.
            if (Dropper == 0) {
                // Lock, count and drop form one transaction, so the count is exactly what the
                // table held when it went. ON_ERROR_STOP turns an SQL error into a failing exit
                // status, and -At prints the count as a bare number.
                const std::string Command =
                    runfaults::Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") +
                    " psql " + runfaults::Quote(Db().Dir) + " -d " + runfaults::Quote(Db().Sid) +
                    " -At -v ON_ERROR_STOP=1 -c " +
                    runfaults::Quote("begin; lock table " + Table +
                                     " in access exclusive mode; select count(*) from " + Table +
                                     "; drop table " + Table + "; commit;") +
                    " >" + runfaults::Quote(Counted) + " 2>&1";
                execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            // The other session waits for the lock that the load holds.
            const bool Asked = WaitUntil(Dropper, [&] {
                // A lock request that is not granted proves the other session is already queued.
                // Releasing the stall earlier could let the load go on to later files before the
                // drop is asked for.
                return Value("select count(*) from \"pg_locks\" where not \"granted\" and "
                             "\"mode\" = 'AccessExclusiveLock' and \"relation\" = (select "
                             "\"oid\" from \"pg_class\" where \"relname\" = '" +
                             Sql("{PEOPLE}") + "')") != "0";
            });
            ReleaseStall(Stall);
            // The dropping session can finish once the load commits and gives up its lock; the
            // load then runs on through its remaining files against a missing table.
            const int DropExit = Wait(Dropper);
            const int Exit = Wait(Child);
            const std::string Text = WithoutTimes(ReadFile(Lines));
            const std::string HeldText = ReadFile(Counted);
            ASSERT_TRUE(Reached) << Text;
            ASSERT_TRUE(Asked) << HeldText;
            ASSERT_EQ(DropExit, 0) << HeldText;
            // If no count is found this stays -1, and -1 % Rows is -1 in C++, so the check below
            // fails instead of passing by chance.
            long Kept = -1;
            std::istringstream HeldLines(HeldText);
            // The output can also hold other lines, such as the names of the statements that ran,
            // so only a line made up of digits is taken as the count.
            for (std::string Line; std::getline(HeldLines, Line);)
                if (!Line.empty() && Line.find_first_not_of("0123456789") == std::string::npos)
                    Kept = std::stol(Line);
            // Only whole files may have been committed: a remainder would mean that part of an
            // item was kept.
            ASSERT_EQ(Kept % Rows, 0) << HeldText;
            // With 1000 rows a file and 1000 rows kept, one file was loaded and 10 - 1 = 9 must
            // fail. Had all the files been loaded before the drop, Failed would be 0 and the round
            // would prove nothing.
            const long Failed = FileCount - Kept / Rows;
            ASSERT_GT(Failed, 0) << Text;

            EXPECT_EQ(Exit, ExitItemsFailed) << Text;
            // What the table held is what the run says it loaded.
            EXPECT_TRUE(
                ManyItemTasksHolds(Text, "Total Convert Records: " + std::to_string(Kept) + "\n"))
                << Text;
            // With no log file the summary goes to the standard output, and its count of loaded
            // rows has to agree with what the other session counted.
            if (!WithLogFile)
                EXPECT_TRUE(
                    ManyItemTasksHolds(ReadFile(Out), ", loaded " + std::to_string(Kept) + ","))
                    << ReadFile(Out);
            // One failure for each later item, none for its rows.
            EXPECT_EQ(runfaults::LinesContaining(Text, "Convert Failed"), Failed) << Text;
            // The error lines are counted apart from the "Convert Failed" lines: equal numbers
            // show that a failed item adds no further errors, for instance one for each of its
            // rows.
            EXPECT_EQ(runfaults::LinesContaining(Text, "[error]"), Failed) << Text;
            EXPECT_FALSE(ManyItemTasksHolds(Text, "The destination was not opened.")) << Text;
            // The failed and succeeded files add up to the 10 files, so no item is lost from the
            // summary or counted twice.
            EXPECT_TRUE(ManyItemTasksHolds(Text, "\nFailed " + std::to_string(Failed) + " files\n"))
                << Text;
            EXPECT_TRUE(ManyItemTasksHolds(
                Text, "\nSucceeded " + std::to_string(FileCount - Failed) + " files\n"))
                << Text;
        }
}

} // namespace
