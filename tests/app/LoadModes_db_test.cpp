// The load modes tell what they did to the table: a replace that ends early says the table was
// emptied and what it holds, an update counts only the rows that changed a row and names the ones
// that matched none, a set of files counts what the table received, a replace that would empty
// other tables through ON DELETE CASCADE is refused, and settings that cannot work are refused
// naming the key. Each case runs the built KestrovaCmd, in batches and row by row (a BLOB column
// makes every mode write row by row), and checks the table, the log and the summary line.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

struct TRunOutput {
    int Exit = -1;
    std::string Log;
    std::string Summary;
};

class LoadModesDbTest : public RunFaultsDbTest {
protected:
    /// A table of ID and NAME, with a BLOB column B when RowByRow, holding Before ("ID,NAME"
    /// lines).
    void MakeTable(const std::string& Table, bool RowByRow,
                   const std::vector<std::string>& Before) {
        DropTable(Table);
        Exec("create table {" + Table + "} (ID NUMBER(10), NAME VARCHAR2(10)" +
             (RowByRow ? ", B BLOB" : "") + ")");
        for (const std::string& Row : Before) {
            const size_t Comma = Row.find(',');
            Exec("insert into {" + Table + "} (ID, NAME) values (" + Row.substr(0, Comma) + ", '" +
                 Row.substr(Comma + 1) + "')");
        }
    }

    /// The file's "ID,NAME" lines as a CSV with a header, each with a B value when RowByRow.
    static std::string CsvText(const std::vector<std::string>& Lines, bool RowByRow) {
        std::string Text = RowByRow ? "ID,NAME,B\n" : "ID,NAME\n";
        for (const std::string& Line : Lines)
            Text += Line + (RowByRow ? ",0A\n" : "\n");
        return Text;
    }

    /// The settings of a load into Table after the source keys.
    std::string DestKeys(const std::string& Table, int LoadType, bool RowByRow,
                         const std::string& ErrorsToAllow, const std::string& Key = "ID",
                         const std::string& Fields = "") const {
        std::string DestFields = Fields;
        if (DestFields.empty())
            DestFields =
                std::string("ID#NUMBER(10)##|NAME#VARCHAR2(10)##") + (RowByRow ? "|B#BLOB##" : "");
        return "DestSchema=" + Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=" + std::to_string(LoadType) + "\nUpdateKey=" + Key +
               "\nSaveTo=Database Table\nDestFields=" + DestFields +
               "\nErrorsToAllow=" + ErrorsToAllow + "\n";
    }

    std::string FileSession(const std::string& Source, const std::string& Table, int LoadType,
                            bool RowByRow, const std::string& ErrorsToAllow,
                            const std::string& Key = "ID", const std::string& Fields = "") const {
        return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Source +
               "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\n" +
               DestKeys(Table, LoadType, RowByRow, ErrorsToAllow, Key, Fields);
    }

    /// Runs the session without a log file: the lines go to the standard error, the summary
    /// line to the standard output.
    TRunOutput RunSession(const std::string& Name, const std::string& Text) {
        WriteFile(Dir.File(Name), Text);
        const std::string Out = Dir.File("stdout.txt");
        const std::string Err = Dir.File("stderr.txt");
        std::vector<std::string> Arguments = Args(Name);
        std::erase_if(Arguments,
                      [](const std::string& Arg) { return Arg.rfind("logfile=", 0) == 0; });
        TRunOutput Output;
        Output.Exit = Wait(Start(Arguments, "exec >" + Quote(Out) + " 2>" + Quote(Err) + "; "));
        Output.Log = ReadFile(Err);
        Output.Summary = ReadFile(Out);
        return Output;
    }

    /// The table's rows as "ID:NAME" joined by blanks, in order.
    std::string TableText(const std::string& Table) {
        std::string Text;
        for (const auto& Row : Rows("select ID, NAME from {" + Table + "} order by ID, NAME"))
            Text += (Text.empty() ? "" : " ") + Row[0] + ":" + Row[1];
        return Text;
    }

    /// The count the summary line gives after Word ("loaded", "rejected", "rows read").
    static long SummaryCount(const std::string& Summary, const std::string& Word) {
        const std::regex Pattern(Word + " ([0-9]+)");
        std::smatch Match;
        return std::regex_search(Summary, Match, Pattern) ? std::stol(Match[1]) : -1;
    }
};

const char* MethodName(bool RowByRow) {
    return RowByRow ? "row by row" : "in batches";
}

// (mode, table before, file, table after, counts): the old rows of a replace are gone whatever
// ends it, and an update loads only the rows that changed a row.
TEST_F(LoadModesDbTest, EachModeCountsWhatTheTableReceivedAndSaysWhatAReplaceEmptied) {
    const std::string Long = "much-too-long-name";
    struct TCase {
        const char* Name;
        int LoadType;
        std::vector<std::string> Before;
        std::vector<std::string> File;
        const char* ErrorsToAllow;
        const char* After;
        long Loaded;
        long Rejected;
        int Exit;
        /// Lines the log must hold ("T" stands for the table's qualified name); Absent must not.
        std::vector<std::string> Said;
        std::string Absent;
    };
    const std::vector<TCase> Cases = {
        {"replace stopped by the error limit",
         1,
         {"1,o1", "2,o2", "3,o3"},
         {"10,n10", "11,n11", "12," + Long, "13," + Long, "14,n14"},
         "1",
         "10:n10 11:n11",
         2,
         2,
         ExitItemsFailed,
         {"The table T was emptied (load type replace) before the error limit (ErrorsToAllow=1) "
          "stopped the load; it now holds 2 rows."},
         ""},
        {"replace whose every row is rejected",
         1,
         {"1,o1", "2,o2", "3,o3"},
         {"10," + Long, "11," + Long},
         "0",
         "",
         0,
         2,
         ExitItemsFailed,
         {"The table T was emptied (load type replace) and every row of the load was rejected; "
          "it now holds 0 rows."},
         ""},
        {"replace that loads every row",
         1,
         {"1,o1", "2,o2"},
         {"10,n10", "11,n11"},
         "0",
         "10:n10 11:n11",
         2,
         0,
         0,
         {},
         "was emptied"},
        {"update of keys the table does not hold",
         2,
         {"1,o1", "2,o2", "3,o3"},
         {"7,n7", "8,n8", "9,n9"},
         "0",
         "1:o1 2:o2 3:o3",
         0,
         0,
         0,
         {"Update of the table T by its key ID: 0 rows updated 0 rows of the table; 3 rows "
          "matched no row of the table and changed nothing (not loaded), keys \"7\", \"8\", "
          "\"9\"."},
         ""},
        {"update of a key two rows hold, and of a null key",
         2,
         {"1,a", "1,b", "2,c"},
         {"1,x", "2,y", ",z"},
         "0",
         "1:x 1:x 2:y",
         2,
         0,
         0,
         {"Update of the table T by its key ID: 2 rows updated 3 rows of the table; 1 rows "
          "matched no row of the table and changed nothing (not loaded), keys \"\"."},
         ""},
        {"update whose keys all match, near the error limit",
         2,
         {"1,o1", "2,o2"},
         {"1,x", "2," + Long},
         "1",
         "1:x 2:o2",
         1,
         1,
         ExitItemsFailed,
         {},
         "Update of the table"},
    };
    for (const TCase& Case : Cases)
        for (const bool RowByRow : {false, true}) {
            SCOPED_TRACE(std::string(Case.Name) + ", " + MethodName(RowByRow));
            MakeTable("LM_T", RowByRow, Case.Before);
            WriteFile(Dir.File("in.csv"), CsvText(Case.File, RowByRow));
            const TRunOutput Run =
                RunSession("load.ldr", FileSession(Dir.File("in.csv"), "LM_T", Case.LoadType,
                                                   RowByRow, Case.ErrorsToAllow));
            EXPECT_EQ(Run.Exit, Case.Exit) << Run.Log;
            EXPECT_EQ(TableText("LM_T"), Case.After) << Run.Log;
            EXPECT_EQ(SummaryCount(Run.Summary, "loaded"), Case.Loaded) << Run.Summary;
            EXPECT_EQ(SummaryCount(Run.Summary, "rejected"), Case.Rejected) << Run.Summary;
            const std::string Table = "\"" + Db().User + "\".\"" + Sql("{LM_T}") + "\"";
            for (std::string Line : Case.Said) {
                Line.replace(Line.find("table T"), 7, "table " + Table);
                EXPECT_NE(Run.Log.find(Line), std::string::npos) << Line << "\n" << Run.Log;
            }
            if (!Case.Absent.empty())
                EXPECT_EQ(Run.Log.find(Case.Absent), std::string::npos) << Run.Log;
            // The summary's rows read are the rows loaded, rejected and not loaded.
            const TLoggedCounts Counts = CountsIn(Run.Log);
            const long Read = Counts.Found ? Counts.Read : static_cast<long>(Case.File.size());
            const long NotLoaded = Read - Case.Loaded - Case.Rejected;
            EXPECT_EQ(SummaryCount(Run.Summary, "rows read"), Read) << Run.Summary;
            EXPECT_EQ(SummaryCount(Run.Summary, "not loaded"), NotLoaded > 0 ? NotLoaded : -1)
                << Run.Summary;
            if (Counts.Found) {
                EXPECT_EQ(Counts.Read, Counts.Loaded + Counts.Rejected + Counts.NotLoaded)
                    << Run.Log;
                EXPECT_EQ(Counts.Loaded, Case.Loaded) << Run.Log;
            }
        }
}

// A replace stopped once it emptied the table: a trigger of the table writes each row's key into
// another table, where the test's own session holds key 50 uncommitted, so the load waits there;
// the stop comes once the table is seen empty. The old rows are gone and the log says so.
TEST_F(LoadModesDbTest, AReplaceStoppedAfterItEmptiedTheTableSaysSo) {
    for (const bool RowByRow : {false, true}) {
        SCOPED_TRACE(MethodName(RowByRow));
        DropTable("LM_GATE");
        Exec("create table {LM_GATE} (ID NUMBER(10) primary key)");
        MakeTable("LM_STOP", RowByRow, {"1,o1", "2,o2", "3,o3"});
        const std::string Schema = "\"" + Db().User + "\".";
        RunServerScript(
            "create or replace function " + Schema + "\"" + Sql("{LM_PASS}") +
            "\"() returns trigger language plpgsql as $$ begin insert into " + Schema + "\"" +
            Sql("{LM_GATE}") + "\" values (new.\"ID\"); return new; end $$; create trigger \"" +
            Sql("{LM_PASS}") + "\" before insert on " + Schema + "\"" + Sql("{LM_STOP}") +
            "\" for each row execute function " + Schema + "\"" + Sql("{LM_PASS}") + "\"()");
        std::vector<std::string> File;
        for (int Id = 10; Id <= 60; ++Id)
            File.push_back(std::to_string(Id) + ",n" + std::to_string(Id));
        WriteFile(Dir.File("stop.csv"), CsvText(File, RowByRow));
        WriteFile(Dir.File("stop.ldr"),
                  FileSession(Dir.File("stop.csv"), "LM_STOP", 1, RowByRow, "0"));
        std::filesystem::remove(Log);
        // A session of its own holds the key: the one that counts the rows must hold no lock on
        // the table, or the load could not empty it.
        db::Connection Gate;
        Logon(Gate, Db().User, Db().Password);
        Gate.StartTransaction();
        Gate.ExecSQL(Sql("insert into {LM_GATE} values (50)"));
        const pid_t Child = Start(Args("stop.ldr"));
        const bool Emptied = WaitUntil(Child, [&] { return CountRows("LM_STOP") == 0; });
        kill(Child, SIGTERM);
        const int Exit = Wait(Child);
        Gate.Rollback();
        const std::string LogText = ReadFile(Log);
        ASSERT_TRUE(Emptied) << LogText;
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        const long Held = CountRows("LM_STOP");
        EXPECT_LE(Held, 40) << LogText;
        const std::string Table = "\"" + Db().User + "\".\"" + Sql("{LM_STOP}") + "\"";
        EXPECT_NE(LogText.find("The table " + Table +
                               " was emptied (load type replace) before SIGTERM stopped the load; "
                               "it now holds " +
                               std::to_string(Held) + " rows."),
                  std::string::npos)
            << LogText;
        EXPECT_EQ(TableText("LM_STOP").find(":o"), std::string::npos);
        DropTable("LM_STOP");
    }
}

// A set of files in batches or row by row: an item that reaches the error limit counts the rows
// the table received, and so does the run's total.
TEST_F(LoadModesDbTest, ASetOfFilesCountsTheRowsTheTableReceived) {
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In);
    for (const bool RowByRow : {false, true}) {
        SCOPED_TRACE(MethodName(RowByRow));
        MakeTable("LM_SET", RowByRow, {});
        WriteFile(In + "/a.csv", CsvText({"1,a1", "2,a2", "3,a3", "4,a4", "5,a5"}, RowByRow));
        WriteFile(
            In + "/b.csv",
            CsvText({"6,b6", "7,much-too-long-name", "8,much-too-long-name", "9,b9"}, RowByRow));
        WriteFile(In + "/c.csv", CsvText({"10,c10", "11,c11", "12,c12"}, RowByRow));
        const TRunOutput Run = RunSession(
            "set.ldm", "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                       "DataFolder=" +
                           In +
                           "\nFilter=*.csv\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                           "SourceQuotedBy=\"\nSourceHeader=1\n" +
                           DestKeys("LM_SET", 0, RowByRow, "1"));
        const long Held = CountRows("LM_SET");
        EXPECT_EQ(Held, 9) << Run.Log;
        EXPECT_EQ(SummaryCount(Run.Summary, "loaded"), Held) << Run.Summary;
        EXPECT_NE(Run.Log.find("Total Convert Records: " + std::to_string(Held)), std::string::npos)
            << Run.Log;
        EXPECT_NE(Run.Log.find("Rows read: 3, loaded: 1, rejected: 2, not loaded: 0."),
                  std::string::npos)
            << Run.Log;
        EXPECT_EQ(Run.Exit, ExitItemsFailed) << Run.Log;
    }
}

// A replace of a table that another refers to with ON DELETE CASCADE would empty that one too:
// while it holds rows, nothing is changed and the log says why; an empty one loses nothing.
TEST_F(LoadModesDbTest, AReplaceThatWouldEmptyATableReferringWithCascadeIsRefused) {
    for (const bool RowByRow : {false, true}) {
        SCOPED_TRACE(MethodName(RowByRow));
        DropTable("LM_CHILD");
        MakeTable("LM_PARENT", RowByRow, {"1,p1", "2,p2"});
        Exec("alter table {LM_PARENT} add constraint {LM_PK} primary key (ID)");
        Exec("create table {LM_CHILD} (PID NUMBER(10) references {LM_PARENT} (ID) on delete "
             "cascade, NOTE VARCHAR2(10))");
        Exec("insert into {LM_CHILD} values (1, 'c1')");
        Exec("insert into {LM_CHILD} values (2, 'c2')");
        WriteFile(Dir.File("p.csv"), CsvText({"1,n1", "3,n3"}, RowByRow));
        const std::string Session = FileSession(Dir.File("p.csv"), "LM_PARENT", 1, RowByRow, "0");
        TRunOutput Run = RunSession("p.ldr", Session);
        const std::string Parent = "\"" + Db().User + "\".\"" + Sql("{LM_PARENT}") + "\"";
        const std::string Child = "\"" + Db().User + "\".\"" + Sql("{LM_CHILD}") + "\"";
        EXPECT_EQ(Run.Exit, ExitItemsFailed) << Run.Log;
        EXPECT_NE(Run.Log.find("The table " + Parent + " was not replaced: the table " + Child +
                               " refers to it with ON DELETE CASCADE and holds 2 rows"),
                  std::string::npos)
            << Run.Log;
        EXPECT_EQ(TableText("LM_PARENT"), "1:p1 2:p2");
        EXPECT_EQ(CountRows("LM_CHILD"), 2);

        // Nothing of the other table to lose: the replace goes on.
        Exec("delete from {LM_CHILD}");
        Run = RunSession("p.ldr", Session);
        EXPECT_EQ(Run.Exit, 0) << Run.Log;
        EXPECT_EQ(TableText("LM_PARENT"), "1:n1 3:n3") << Run.Log;
        DropTable("LM_CHILD");
    }
}

// Settings that cannot do what they say end the run before anything changed, naming the key.
TEST_F(LoadModesDbTest, SettingsThatCannotWorkAreRefusedNamingTheKey) {
    struct TCase {
        const char* Name;
        int LoadType;
        const char* ErrorsToAllow;
        const char* Key;
        const char* Fields;
        const char* File;
        const char* Extra;
        int Exit;
        const char* Said;
    };
    const std::string Three = Dir.File("s.csv");
    const std::string NumbersAndNames =
        "Columns=3|1 and SelectedColumnNames=NAME|ID disagree: "
        "column 3 of the source " +
        Three + " is \"X\", not \"NAME\"; the columns are read by their names.";
    const std::string PastTheLast =
        "Columns=3|7: the source " + Three +
        " has 3 columns; there is no column 7, so every column is read.";
    const TCase Cases[] = {
        {"an error limit that is not a number", 0, "abc", "ID", "", "ID,NAME\n7,n7\n", "",
         ExitRunFailed, "ErrorsToAllow=abc is not a number"},
        {"an update of the key column alone", 2, "0", "ID", "ID#NUMBER(10)##", "ID\n1\n", "",
         ExitItemsFailed,
         ": nothing is left to update, only the key column ID is among the columns written"},
        {"an update key of two columns", 2, "0", "ID,NAME", "", "ID,NAME\n1,x\n", "",
         ExitItemsFailed, "UpdateKey=ID,NAME: one key column is taken"},
        {"column numbers and names that pick different columns", 2, "0", "ID", "",
         "ID,NAME,X\n7,a,b\n", "Columns=3|1\nSelectedColumnNames=NAME|ID\n", ExitItemsFailed,
         NumbersAndNames.c_str()},
        {"a column number past the last column", 0, "0", "ID", "", "ID,NAME,X\n7,a,b\n",
         "Columns=3|7\n", ExitItemsFailed, PastTheLast.c_str()},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        MakeTable("LM_SET_T", false, {"1,o1"});
        WriteFile(Dir.File("s.csv"), Case.File);
        const TRunOutput Run =
            RunSession("s.ldr", FileSession(Three, "LM_SET_T", Case.LoadType, false,
                                            Case.ErrorsToAllow, Case.Key, Case.Fields) +
                                    Case.Extra);
        EXPECT_EQ(Run.Exit, Case.Exit) << Run.Log;
        EXPECT_NE(Run.Log.find(Case.Said), std::string::npos) << Run.Log;
        EXPECT_EQ(Run.Log.find("ORA-00900"), std::string::npos) << Run.Log;
        EXPECT_EQ(TableText("LM_SET_T"), "1:o1");
    }
    // A load type that is not a number is no append.
    MakeTable("LM_SET_T", false, {"1,o1"});
    std::string Session = FileSession(Dir.File("s.csv"), "LM_SET_T", 0, false, "0");
    Session.replace(Session.find("LoadType=0"), 10, "LoadType=x");
    const TRunOutput Run = RunSession("x.ldr", Session);
    EXPECT_EQ(Run.Exit, ExitRunFailed) << Run.Log;
    EXPECT_NE(Run.Log.find("LoadType=x is not a number"), std::string::npos) << Run.Log;
    EXPECT_EQ(TableText("LM_SET_T"), "1:o1");
}

} // namespace
