// Guards an RDF "File To Table" task end to end (issue 23): its session file saves under [Load]
// with the RDF keys and loads back the same, and the built KestrovaCmd runs it into a stand-in
// table, in the statement view and in the relational view of one class.
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

namespace {

// Seven N-Triples lines on three subjects, chosen for what the tests count: alice has a type, a
// name and an age; bob has no age, which gives the relational view an empty cell; rex is a Dog, so
// a view of the class Person must drop him. The broken-file test appends to this text and relies
// on it being exactly seven lines, each ended by a newline.
const char* const RdfTaskPeople =
    "<http://e.org/alice> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e.org/Person> "
    ".\n"
    "<http://e.org/alice> <http://e.org/name> \"Alice\" .\n"
    "<http://e.org/alice> <http://e.org/age> \"42\" .\n"
    "<http://e.org/bob> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e.org/Person> .\n"
    "<http://e.org/bob> <http://e.org/name> \"Bob\" .\n"
    "<http://e.org/rex> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e.org/Dog> .\n"
    "<http://e.org/rex> <http://e.org/name> \"Rex\" .\n";

class RdfTaskDbTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked here before anything else is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
        WriteFile(Dir.File("people.nt"), RdfTaskPeople);
    }

    // Builds the text of a session file. Columns, Names and DestFields are lists split by "|" that
    // must line up entry by entry, a DestFields entry being "NAME#TYPE##". The text has no logon
    // section, so AddLogon has to follow once it is written to a file.
    std::string LoadSession(const std::string& Mode, const std::string& Class,
                            const std::string& Columns, const std::string& Names,
                            const std::string& Table, const std::string& DestFields,
                            const std::string& Source = "people.nt") {
        return "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Dir.File(Source) + "\nRdfDataMode=" + Mode + "\nRdfClassType=" + Class +
               "\nColumns=" + Columns + "\nSelectedColumnNames=" + Names +
               "\nDestSchema=" + Db().User + "\nDestTable=" + Table +
               "\nLoadType=1\nSaveTo=Database Table\nDestFields=" + DestFields +
               "\nLoadRowsType=All\nErrorsToAllow=0\n";
    }

    void AddLogon(const std::string& SessionFile) {
        TOracleDBLogonOption Option;
        Option.Username = Db().User;
        Option.Password = Db().Password;
        // The run is given nothing but a session file and a log file, so the password has to be in
        // the session file.
        Option.SavePassword = true;
        Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Option.SetServerText(Db().ServerText());
        Option.SaveToIni(SessionFile, "TargetDB");
    }

    int RunCmd(const std::string& SessionFile) {
        // Starts at -1 so that a command that yields no exit code cannot pass for a success.
        int ExitCode = -1;
        RunCommand("cd '" + Dir.Path().string() + "' && '" + KESTROVA_CMD_PROGRAM +
                       "' 'session=" + SessionFile + "' 'logfile=" + Log + "' 2>/dev/null",
                   &ExitCode);
        return ExitCode;
    }

    // Gives an empty text when the run made no log, so a failure message can still be built.
    std::string LogText() const { return std::filesystem::exists(Log) ? ReadFile(Log) : ""; }

    ScopedUserHome Home;
    TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    // Must stay below Dir: members are initialised in the order they are declared, and this one
    // calls Dir.File.
    std::string Log = Dir.File("run.log");
};

} // namespace

TEST_F(RdfTaskDbTest, RelationalTaskSavesLoadsBackAndRunsIntoATable) {
    DropTable("PEOPLE");
    Exec("create table {PEOPLE} (SUBJECT VARCHAR2(100), NAME VARCHAR2(40), AGE NUMBER(5))");
    WriteFile(Dir.File("written.ldr"),
              LoadSession("Relational", "http://e.org/Person", "1|3|4", "subject|name|age",
                          Sql("{PEOPLE}"),
                          "SUBJECT#VARCHAR2(100)##|NAME#VARCHAR2(40)##|AGE#NUMBER(5)##"));

    // The task as the program saves it: the kind's record puts it under [Load].
    AddLogon(Dir.File("written.ldr"));
    const std::string Saved = Dir.File("saved.ldr");
    {
        // Reads the TargetDB section that AddLogon put into written.ldr, so that call must come
        // first. The block ends Side before the command runs.
        onetask::LoggedOnSide Side(Dir.File("written.ldr"), "TargetDB");
        auto Session = Factory.NewSession(Dir.File("written.ldr"));
        EXPECT_EQ(Session->GetSectionName(), "Load");
        Session->SaveToFile(Saved);
        auto Reloaded = Factory.NewSession(Saved);
        EXPECT_TRUE(Reloaded->SameAs(*Session));
    }
    const std::string Text = ReadFile(Saved);
    // SameAs compares two loaded sessions, so the file's text is checked as well. The "\r\n" after
    // each entry pins the end of the line: "SourceType=Rdf" would not match a longer value.
    for (const char* Line : {"[Load]", "ConvertType=RdfToTable", "SourceType=Rdf",
                             "RdfDataMode=Relational", "RdfClassType=http://e.org/Person"})
        EXPECT_NE(Text.find(std::string(Line) + "\r\n"), std::string::npos) << Line << "\n" << Text;

    AddLogon(Saved);
    EXPECT_EQ(RunCmd(Saved), 0) << LogText();
    // Only the two Persons arrive, and bob's missing age is a null, not a rejected row.
    EXPECT_EQ(Rows("select SUBJECT, NAME, AGE from {PEOPLE} order by SUBJECT"),
              (TRows{{"http://e.org/alice", "Alice", "42"}, {"http://e.org/bob", "Bob", "<null>"}}))
        << LogText();
}

TEST_F(RdfTaskDbTest, StatementTaskLoadsEveryStatement) {
    DropTable("SPO");
    Exec("create table {SPO} (S VARCHAR2(100), P VARCHAR2(100), O VARCHAR2(100))");
    const std::string File = Dir.File("spo.ldr");
    WriteFile(File, LoadSession("S-P-O", "", "1|2|3", "subject|predicate|object", Sql("{SPO}"),
                                "S#VARCHAR2(100)##|P#VARCHAR2(100)##|O#VARCHAR2(100)##"));
    AddLogon(File);
    EXPECT_EQ(RunCmd(File), 0) << LogText();
    // Three statements of alice, two of bob and two of rex: with no class set, the Dog is loaded
    // too.
    EXPECT_EQ(Value("select count(*) from {SPO}"), "7");
    EXPECT_EQ(Rows("select O from {SPO} where S = 'http://e.org/rex' order by P"),
              (TRows{{"Rex"}, {"http://e.org/Dog"}}));
    EXPECT_NE(LogText().find("Total Convert Records: 7"), std::string::npos) << LogText();
}

TEST_F(RdfTaskDbTest, StatementsThatCannotBeReadAreRejectedAndTheItemIsNotASuccess) {
    DropTable("SPO");
    Exec("create table {SPO} (S VARCHAR2(100), P VARCHAR2(100), O VARCHAR2(100))");
    WriteFile(Dir.File("broken.nt"), std::string(RdfTaskPeople) +
                                         "<http://e.org/rex> <http://e.org/name> \"Rex .\n"
                                         "<http://e.org/rex> <http://e.org/age> \"3\" .\n");
    const std::string File = Dir.File("broken.ldr");
    std::string Session =
        LoadSession("S-P-O", "", "1|2|3", "subject|predicate|object", Sql("{SPO}"),
                    "S#VARCHAR2(100)##|P#VARCHAR2(100)##|O#VARCHAR2(100)##", "broken.nt");
    // 15 is the length of "ErrorsToAllow=0". The higher limit lets the load continue past the
    // rejected statement.
    Session.replace(Session.find("ErrorsToAllow=0"), 15, "ErrorsToAllow=100");
    WriteFile(File, Session);
    AddLogon(File);
    // One rejection is far below the limit of 100, yet the exit code must still not be 0.
    EXPECT_EQ(RunCmd(File), 2) << LogText();
    // The seven statements before the broken line and the one after it.
    EXPECT_EQ(Value("select count(*) from {SPO}"), "8") << "the statements around it load";
    // From here Log is the log's text and hides the fixture's member of that name, which holds the
    // path.
    const std::string Log = LogText();
    EXPECT_NE(Log.find("line 8, column "), std::string::npos) << Log;
    EXPECT_NE(Log.find("1 statement of "), std::string::npos) << Log;
}
