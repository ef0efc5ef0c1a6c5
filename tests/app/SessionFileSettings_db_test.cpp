// A hand-edited session file does what it says or is refused: the words of SaveTo and of the
// delimiters in any case, a script destination that never touches the table, a literal tab as a
// delimiter, and the log-file guard that finds the task's section as the INI reader does. A case
// runs the built KestrovaCmd and checks its exit status, its log and what psql sees in the table.
// The tables of spellings read each case first in this process as KestrovaCmd reads it before a
// run: a refusal is judged there, a case read as one already run runs as that one did; the first
// refusal of a table and each case read otherwise than those before it run through KestrovaCmd.
#include "tests/app/SessionCmdFixture.h"
#include "app/UDBConvertCmdLineProcessor.h"
#include "core/model/UConvertTypeOptions.h"
#include "platform/ini/IniFile.h"
#include "support/UTextCaseInternal.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

class SessionFileSettingsTest : public sessioncmd::SessionCmdTest {
protected:
    /// Table T of ID and NAME holding one row (1, 'old').
    void MakeTable() {
        DropTable("T");
        Exec("create table {T} (ID NUMBER(10), NAME VARCHAR2(20))");
        Exec("insert into {T} values (1, 'old')");
    }

    /// The rows of T as "ID:NAME" joined by blanks, in order.
    std::string TableText() {
        std::string Text;
        for (const auto& Row : Rows("select ID, NAME from {T} order by ID"))
            Text += (Text.empty() ? "" : " ") + Row[0] + ":" + Row[1];
        return Text;
    }

    /// Runs KestrovaCmd with Args (shell-quoted) and a log run.log in the test's folder; the exit
    /// status, the log's text into Log.
    int RunArgs(const std::string& Args, std::string* Log) {
        const std::string LogFile = Dir.File("run.log");
        std::filesystem::remove(LogFile);
        int Exit = -1;
        RunCommand("cd " + ShellQuote(Dir.Path().string()) + " && " +
                       ShellQuote(KESTROVA_CMD_PROGRAM) + " " + Args + " " +
                       ShellQuote("logfile=" + LogFile) + " 2>/dev/null",
                   &Exit);
        *Log = std::filesystem::exists(LogFile) ? ReadFile(LogFile) : "<no log>";
        return Exit;
    }

    /// A replace of T from the file, with the keys of Lines after the source keys.
    std::string LoadText(const std::string& File, const std::string& Delimiter,
                         const std::string& Lines) const {
        return "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               File + "\nSourceEncodingName=utf8\nSourceDelimiter=" + Delimiter +
               "\nSourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{T}") + "\nLoadType=1\n" + Lines +
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\nErrorsToAllow=0\n";
    }

    /// An unload of T into File, with Lines after the destination keys.
    std::string UnloadText(const std::string& File, const std::string& Lines) const {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Txt\n"
               "SourceSchema=" +
               Db().User + "\nSourceTable=" + Sql("{T}") + "\nDestFile=" + File +
               "\nEncoding=utf8\nDestQuotedBy=\"\nDestHeader=1\nDestReplaceCRLF=0\nFileType=csv\n" +
               Lines;
    }

    /// Writes the session (with the logon sections) and runs it; gives the exit status.
    int Run(const std::string& Name, const std::string& Text, std::string* Log) {
        const std::string Session = Dir.File(Name);
        WriteFile(Session, Text);
        AddLogonSections(Session);
        std::filesystem::remove(Session + ".log");
        return RunCmd(Session, Log);
    }

    /// The start of the refusal of a setting of the session in the log.
    std::string Refusal(const std::string& Name, const std::string& Section) const {
        return "Invalid setting in session file " + Dir.File(Name) + ", section [" + Section +
               "]: ";
    }

    /// How the command line reads a session text before it runs anything: its refusal, or the
    /// warnings it logs and the settings it reads (saved again, and the session itself).
    struct TReading {
        std::string Refusal;
        std::vector<std::string> Warnings;
        std::string Saved;
        std::unique_ptr<TConvertSession> Session;

        /// Neither refused, and the same settings and warnings: the run is decided by them.
        bool RunsAs(const TReading& Other) const {
            return Refusal.empty() && Other.Refusal.empty() && Session && Other.Session &&
                   Warnings == Other.Warnings && Saved == Other.Saved &&
                   Session->SameAs(*Other.Session) && Other.Session->SameAs(*Session);
        }
    };

    /// What to do with a case of a table: run it through KestrovaCmd, or judge it by the refusal
    /// it was read with, or by the case (As) it was read as.
    struct TPlan {
        bool Run = true;
        std::string Refusal;
        size_t As = 0;
    };

    /// Reads each case (the session file's name and its text, without the logon sections) as
    /// the command line reads it before a run: in this process, from the folder its runs start
    /// in, logged on once for all. The first case refused, and each case read otherwise than every
    /// case run before it, runs; the others need no run of their own. A text without a task
    /// section, or whose logon sections the command line refuses, is left to a run.
    std::vector<TPlan> PlanRuns(const std::vector<std::pair<std::string, std::string>>& Cases) {
        std::vector<TPlan> Plans(Cases.size());
        if (Cases.empty())
            return Plans;
        // A reading looks the destination table up, as the run does.
        MakeTable();
        const std::string First = Dir.File(Cases.front().first);
        WriteFile(First, Cases.front().second);
        AddLogonSections(First);
        // The logon sections as they follow a task's keys.
        const std::string Tail = ReadFile(First).substr(Cases.front().second.size());
        const std::filesystem::path Was = std::filesystem::current_path();
        std::filesystem::current_path(Dir.Path());
        std::vector<TReading> Readings(Cases.size());
        std::vector<size_t> Ran;
        bool RefusalRun = false;
        {
            onetask::LoggedOnSide Source(First, "SourceDB");
            onetask::LoggedOnSide Dest(First, "TargetDB");
            const std::string Saved = Dir.File("reading.saved");
            for (size_t Index = 0; Index < Cases.size(); ++Index) {
                const std::string File = Dir.File(Cases[Index].first);
                WriteFile(File, Cases[Index].second + Tail);
                if (TConvertTypeOptions::GetSessionSection(File).empty() ||
                    !LogonSectionsProblem(File, "Oracle", false).empty())
                    continue;
                TReading& Reading = Readings[Index];
                try {
                    Reading.Session = Factory.NewSession(File);
                    Reading.Refusal = Reading.Session->Validate();
                    Reading.Warnings = Reading.Session->GetLoadWarnings();
                    if (Reading.Refusal.empty()) {
                        std::filesystem::remove(Saved);
                        Reading.Session->SaveToFile(Saved);
                        Reading.Saved = ReadFile(Saved);
                    }
                } catch (const std::exception& Error) {
                    Reading.Refusal = Error.what();
                    Reading.Session.reset();
                }
                TPlan& Plan = Plans[Index];
                if (!Reading.Refusal.empty()) {
                    Plan.Run = !RefusalRun;
                    RefusalRun = true;
                    Plan.Refusal = Reading.Refusal;
                    continue;
                }
                for (const size_t Earlier : Ran)
                    if (Reading.RunsAs(Readings[Earlier])) {
                        Plan.Run = false;
                        Plan.As = Earlier;
                        break;
                    }
                if (Plan.Run)
                    Ran.push_back(Index);
            }
        }
        std::filesystem::current_path(Was);
        return Plans;
    }
};

} // namespace

TEST_F(SessionFileSettingsTest, ASessionAskingForAScriptNeverTouchesTheTable) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,new\n");
    struct Case {
        std::string Lines;
        int Exit;
        bool Script;
        std::string Table;
        std::string Said;
    };
    const std::string Out = Dir.File("out.sql");
    const std::vector<Case> Cases = {
        {"SaveTo=SQL File\nSaveToSqlFile=" + Out + "\n", 0, true, "1:old", ""},
        {"SaveTo=sql file\nSaveToSqlFile=" + Out + "\n", 0, true, "1:old", ""},
        {"SaveTo=SQL file\nSaveToSqlFile=" + Out + "\n", 0, true, "1:old", ""},
        {"SaveTo=SQLFile\nSaveToSqlFile=" + Out + "\n", 0, true, "1:old", ""},
        {"SaveTo=SQL File\nSaveToSqlFile=\n", 1, false, "1:old",
         "SaveToSqlFile is empty, but SaveTo=SQL File asks for a script"},
        {"SaveTo=SQL File\n", 1, false, "1:old",
         "SaveToSqlFile is empty, but SaveTo=SQL File asks for a script"},
        {"SaveTo=Nowhere\n", 1, false, "1:old",
         "SaveTo=Nowhere is neither \"Database Table\" nor \"SQL File\""},
        {"SaveTo=\n", 1, false, "1:old", "SaveTo= is neither"},
        {"SaveTo=database table\n", 0, false, "7:new", ""},
        {"SaveTo=Database Table\n", 0, false, "7:new", ""},
        {"", 0, false, "7:new", ""},
    };
    std::vector<std::pair<std::string, std::string>> Texts;
    for (const Case& Item : Cases)
        Texts.push_back({"s.ldr", LoadText(Dir.File("in.csv"), ",", Item.Lines)});
    const std::vector<TPlan> Plans = PlanRuns(Texts);
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const Case& Item = Cases[Index];
        SCOPED_TRACE(Item.Lines);
        if (const TPlan& Plan = Plans[Index]; !Plan.Run) {
            // Refused as the run refuses it, or read as a case that ran: it runs as that one.
            if (!Plan.Refusal.empty()) {
                EXPECT_EQ(Item.Exit, 1) << Plan.Refusal;
                EXPECT_NE(Plan.Refusal.find(Refusal("s.ldr", "Load") + Item.Said),
                          std::string::npos)
                    << Plan.Refusal;
            } else {
                const Case& As = Cases[Plan.As];
                EXPECT_EQ(std::tie(Item.Exit, Item.Script, Item.Table, Item.Said),
                          std::tie(As.Exit, As.Script, As.Table, As.Said))
                    << "read as " << As.Lines;
            }
            continue;
        }
        MakeTable();
        std::filesystem::remove(Out);
        std::string Log;
        EXPECT_EQ(Run("s.ldr", Texts[Index].second, &Log), Item.Exit) << Log;
        EXPECT_EQ(TableText(), Item.Table) << Log;
        EXPECT_EQ(std::filesystem::exists(Out), Item.Script) << Log;
        if (Item.Script)
            EXPECT_NE(ReadFile(Out).find("new"), std::string::npos) << ReadFile(Out);
        if (!Item.Said.empty())
            EXPECT_NE(Log.find(Refusal("s.ldr", "Load") + Item.Said), std::string::npos) << Log;
    }
}

TEST_F(SessionFileSettingsTest, ADestinationTableThatIsNotThereIsRefusedUnlessAScriptIsAskedFor) {
    // A load into a schema or table this logon lacks is refused with its keys before it reads a
    // row; a script may be meant for a table of another database, and is written.
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,new\n");
    const std::string Out = Dir.File("out.sql");
    const std::string User = Db().User;
    const std::string Table = Sql("{T}");
    struct Case {
        std::string Schema;
        std::string Table;
        std::string Lines;
        int Exit;
    };
    const std::vector<Case> Cases = {
        {User, "NO_SUCH_TABLE_12", "", 1},
        {"NO_SUCH_SCHEMA_12", Table, "", 1},
        {"12", "12", "", 1},
        {User, "NO_SUCH_TABLE_12", "SaveTo=SQL File\nSaveToSqlFile=" + Out + "\n", 0},
        {"NO_SUCH_SCHEMA_12", Table, "SaveTo=SQL File\nSaveToSqlFile=" + Out + "\n", 0},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Schema + "." + Item.Table + " " + Item.Lines);
        MakeTable();
        std::filesystem::remove(Out);
        std::string Text = LoadText(Dir.File("in.csv"), ",", Item.Lines);
        Text.replace(Text.find("DestSchema=" + User), ("DestSchema=" + User).size(),
                     "DestSchema=" + Item.Schema);
        Text.replace(Text.find("DestTable=" + Table), ("DestTable=" + Table).size(),
                     "DestTable=" + Item.Table);
        std::string Log;
        EXPECT_EQ(Run("s.ldr", Text, &Log), Item.Exit) << Log;
        EXPECT_EQ(TableText(), "1:old") << Log;
        EXPECT_EQ(std::filesystem::exists(Out), Item.Exit == 0) << Log;
        if (Item.Exit == 0)
            continue;
        EXPECT_NE(Log.find(Refusal("s.ldr", "Load") + "DestSchema=" + Item.Schema +
                           " and DestTable=" + Item.Table + " name no table or view"),
                  std::string::npos)
            << Log;
        EXPECT_EQ(Log.find("Start Convert"), std::string::npos) << Log;
    }
}

TEST_F(SessionFileSettingsTest, DelimiterWordsMatchInAnyCaseAndALiteralTabIsATab) {
    // A file cut by tabs holding the letters the words begin with.
    WriteFile(Dir.File("tab.txt"), "ID\tNAME\n7\tTwo words\n");
    WriteFile(Dir.File("blank.txt"), "ID NAME\n7 wT\n");
    struct Case {
        std::string File;
        std::string Delimiter;
        int Exit;
        std::string Table;
        std::string Said;
    };
    const std::vector<Case> Cases = {
        {"tab.txt", "TAB", 0, "7:Two words", ""},
        {"tab.txt", "Tab", 0, "7:Two words", ""},
        {"tab.txt", "tab", 0, "7:Two words", ""},
        {"tab.txt", "\t", 0, "7:Two words", ""},
        {"blank.txt", "WHITESPACE", 0, "7:wT", ""},
        {"blank.txt", "whitespace", 0, "7:wT", ""},
        {"tab.txt", "", 1, "1:old", "SourceDelimiter is empty"},
        {"tab.txt", "Tabs", 1, "1:old", "SourceDelimiter=Tabs is not one character"},
    };
    std::vector<std::pair<std::string, std::string>> Texts;
    for (const Case& Item : Cases)
        Texts.push_back({"d.ldr", LoadText(Dir.File(Item.File), Item.Delimiter, "")});
    const std::vector<TPlan> Plans = PlanRuns(Texts);
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const Case& Item = Cases[Index];
        SCOPED_TRACE(Item.File + " [" + Item.Delimiter + "]");
        if (const TPlan& Plan = Plans[Index]; !Plan.Run) {
            if (!Plan.Refusal.empty()) {
                EXPECT_EQ(Item.Exit, 1) << Plan.Refusal;
                EXPECT_NE(Plan.Refusal.find(Refusal("d.ldr", "Load") + Item.Said),
                          std::string::npos)
                    << Plan.Refusal;
            } else {
                const Case& As = Cases[Plan.As];
                EXPECT_EQ(std::tie(Item.File, Item.Exit, Item.Table, Item.Said),
                          std::tie(As.File, As.Exit, As.Table, As.Said))
                    << "read as [" << As.Delimiter << "]";
            }
            continue;
        }
        MakeTable();
        std::string Log;
        EXPECT_EQ(Run("d.ldr", Texts[Index].second, &Log), Item.Exit) << Log;
        EXPECT_EQ(TableText(), Item.Table) << Log;
        if (!Item.Said.empty())
            EXPECT_NE(Log.find(Refusal("d.ldr", "Load") + Item.Said), std::string::npos) << Log;
    }
}

TEST_F(SessionFileSettingsTest, DestinationDelimiterWordsMatchInAnyCaseAndEmptyIsRefused) {
    MakeTable();
    const std::string Out = Dir.File("out.csv");
    struct Case {
        std::string Lines;
        int Exit;
        std::string File;
        std::string Said = "DestDelimiter is empty";
    };
    // A quote that is the delimiter leaves no reader a way to split a line: refused as well.
    const std::vector<Case> Cases = {
        {"DestDelimiter=TAB\n", 0, "\"ID\"\t\"NAME\"\n\"1\"\t\"old\"\n"},
        {"DestDelimiter=Tab\n", 0, "\"ID\"\t\"NAME\"\n\"1\"\t\"old\"\n"},
        {"DestDelimiter=\t\n", 0, "\"ID\"\t\"NAME\"\n\"1\"\t\"old\"\n"},
        {"DestDelimiter=whitespace\n", 0, "\"ID\" \"NAME\"\n\"1\" \"old\"\n"},
        {"DestDelimiter=;\n", 0, "\"ID\";\"NAME\"\n\"1\";\"old\"\n"},
        {"DestDelimiter=\n", 1, ""},
        {"DestDelimiter=\"\n", 1, "",
         "DestQuotedBy=\" is the delimiter DestDelimiter=\": no reader could tell a quote from a "
         "delimiter"},
    };
    std::vector<std::pair<std::string, std::string>> Texts;
    for (const Case& Item : Cases)
        Texts.push_back({"u.ldr", UnloadText(Out, Item.Lines)});
    const std::vector<TPlan> Plans = PlanRuns(Texts);
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const Case& Item = Cases[Index];
        SCOPED_TRACE(Item.Lines);
        if (const TPlan& Plan = Plans[Index]; !Plan.Run) {
            if (!Plan.Refusal.empty()) {
                EXPECT_EQ(Item.Exit, 1) << Plan.Refusal;
                EXPECT_NE(Plan.Refusal.find(Refusal("u.ldr", "Unload") + Item.Said),
                          std::string::npos)
                    << Plan.Refusal;
            } else {
                const Case& As = Cases[Plan.As];
                EXPECT_EQ(std::tie(Item.Exit, Item.File), std::tie(As.Exit, As.File))
                    << "read as " << As.Lines;
            }
            continue;
        }
        std::filesystem::remove(Out);
        std::string Log;
        EXPECT_EQ(Run("u.ldr", Texts[Index].second, &Log), Item.Exit) << Log;
        if (Item.Exit != 0) {
            EXPECT_FALSE(std::filesystem::exists(Out));
            EXPECT_NE(Log.find(Refusal("u.ldr", "Unload") + Item.Said), std::string::npos) << Log;
            continue;
        }
        std::string Text = ReadFile(Out);
        std::erase(Text, '\r');
        EXPECT_EQ(Text, Item.File) << Log;
    }
}

TEST_F(SessionFileSettingsTest, TheLogFileGuardFindsTheSectionAsTheIniReaderDoes) {
    MakeTable();
    // A comment and a folder that mention the other section name nothing.
    std::filesystem::create_directories(Dir.File("[load]"));
    const std::vector<std::string> Places = {Dir.File("out.csv"), Dir.File("[load]/out.csv")};
    for (const std::string& Out : Places) {
        SCOPED_TRACE(Out);
        std::filesystem::remove(Out);
        const std::string Session = Dir.File("g.ldr");
        WriteFile(Session,
                  "; copied from the [Load] example\n" + UnloadText(Out, "DestDelimiter=,\n"));
        AddLogonSections(Session);
        int Exit = -1;
        const std::string Err = RunCommand("cd " + ShellQuote(Dir.Path().string()) + " && " +
                                               ShellQuote(KESTROVA_CMD_PROGRAM) + " " +
                                               ShellQuote("session=" + Session) + " " +
                                               ShellQuote("logfile=" + Out) + " 2>&1",
                                           &Exit);
        EXPECT_EQ(Exit, 1) << Err;
        EXPECT_NE(Err.find("Log File can not set to Destination Data File"), std::string::npos)
            << Err;
        EXPECT_FALSE(std::filesystem::exists(Out)) << ReadFile(Out);
    }
}

TEST_F(SessionFileSettingsTest, WholeNumbersAndRowWordsAreCheckedAsTheLoadTypeIs) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n8,b\n9,c\n");
    struct Case {
        std::string Lines;
        int Exit;
        std::string Table;
        std::string Said;
    };
    const std::vector<Case> Cases = {
        {"LoadRowsType=Part\nLoadRows=2\n", 0, "7:a 8:b", ""},
        {"LoadRowsType=part\nLoadRows=2\n", 0, "7:a 8:b", ""},
        {"LoadRowsType=Part\nLoadRows=2x\n", 1, "1:old", "LoadRows=2x is not a whole number"},
        {"LoadRowsType=Part\nLoadRows=abc\n", 1, "1:old", "LoadRows=abc is not a whole number"},
        {"LoadRowsType=Part\nLoadRows=1e2\n", 1, "1:old", "LoadRows=1e2 is not a whole number"},
        {"LoadRowsType=Part\nLoadRows=\n", 1, "1:old", "LoadRows= is not a whole number"},
        {"LoadRowsType=Part\nLoadRows=5\nSkipRows=abc\n", 1, "1:old",
         "SkipRows=abc is not a whole number"},
        {"TxtStartRow=2x\n", 1, "1:old", "TxtStartRow=2x is not a whole number"},
        {"LoadRowsType=Partial\nLoadRows=2\n", 1, "1:old",
         "LoadRowsType=Partial is none of the words \"All\", \"Part\" (in any letter case)"},
        {"LoadRowsType=First\nLoadRows=2\n", 1, "1:old",
         "LoadRowsType=First is none of the words \"All\", \"Part\" (in any letter case)"},
        {"LoadRowsType=All\n", 0, "7:a 8:b 9:c", ""},
    };
    std::vector<std::pair<std::string, std::string>> Texts;
    for (const Case& Item : Cases)
        Texts.push_back({"n.ldr", LoadText(Dir.File("in.csv"), ",", Item.Lines)});
    const std::vector<TPlan> Plans = PlanRuns(Texts);
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const Case& Item = Cases[Index];
        SCOPED_TRACE(Item.Lines);
        if (const TPlan& Plan = Plans[Index]; !Plan.Run) {
            if (!Plan.Refusal.empty()) {
                EXPECT_EQ(Item.Exit, 1) << Plan.Refusal;
                EXPECT_NE(Plan.Refusal.find(Refusal("n.ldr", "Load") + Item.Said),
                          std::string::npos)
                    << Plan.Refusal;
            } else {
                const Case& As = Cases[Plan.As];
                EXPECT_EQ(std::tie(Item.Exit, Item.Table, Item.Said),
                          std::tie(As.Exit, As.Table, As.Said))
                    << "read as " << As.Lines;
            }
            continue;
        }
        MakeTable();
        std::string Log;
        EXPECT_EQ(Run("n.ldr", Texts[Index].second, &Log), Item.Exit) << Log;
        EXPECT_EQ(TableText(), Item.Table) << Log;
        if (!Item.Said.empty())
            EXPECT_NE(Log.find(Refusal("n.ldr", "Load") + Item.Said), std::string::npos) << Log;
    }
}

TEST_F(SessionFileSettingsTest, BooleanWordsReadAsTheySayAndOtherWordsAreRefused) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
    // The header line is no row: a header read as data would be refused by the ID column. "Y",
    // "n" or a count is no word of the list: it would be taken for true or false unsaid.
    struct Case {
        std::string Word;
        int Exit;
    };
    const std::vector<Case> Loads = {{"1", 0},    {"yes", 0}, {"YES", 0},   {"on", 0},
                                     {"true", 0}, {"-1", 0},  {"maybe", 1}, {"1abc", 1},
                                     {"", 1},     {"Y", 1},   {"n", 1},     {"2", 1}};
    std::vector<std::pair<std::string, std::string>> Texts;
    for (const Case& Item : Loads) {
        std::string Text = LoadText(Dir.File("in.csv"), ",", "");
        Text.replace(Text.find("SourceHeader=1"), 14, "SourceHeader=" + Item.Word);
        Texts.push_back({"b.ldr", Text});
    }
    const std::vector<TPlan> Plans = PlanRuns(Texts);
    for (size_t Index = 0; Index < Loads.size(); ++Index) {
        const Case& Item = Loads[Index];
        SCOPED_TRACE(Item.Word);
        const std::string Said =
            Refusal("b.ldr", "Load") + "SourceHeader=" + Item.Word + " is neither";
        if (const TPlan& Plan = Plans[Index]; !Plan.Run) {
            // Refused as the run refuses it, or read as a word that ran: it runs as that one.
            if (!Plan.Refusal.empty()) {
                EXPECT_EQ(Item.Exit, 1) << Plan.Refusal;
                EXPECT_NE(Plan.Refusal.find(Said), std::string::npos) << Plan.Refusal;
            } else {
                EXPECT_EQ(Item.Exit, Loads[Plan.As].Exit) << "read as " << Loads[Plan.As].Word;
            }
            continue;
        }
        MakeTable();
        std::string Log;
        EXPECT_EQ(Run("b.ldr", Texts[Index].second, &Log), Item.Exit) << Log;
        EXPECT_EQ(TableText(), Item.Exit == 0 ? "7:a" : "1:old") << Log;
        if (Item.Exit != 0)
            EXPECT_NE(Log.find(Said), std::string::npos) << Log;
    }
    const std::string Out = Dir.File("h.csv");
    const std::vector<std::pair<std::string, bool>> Unloads = {
        {"yes", true}, {"On", true}, {"no", false}, {"OFF", false}, {"False", false}};
    Texts.clear();
    for (const auto& [Word, Header] : Unloads) {
        std::string Text = UnloadText(Out, "DestDelimiter=,\n");
        Text.replace(Text.find("DestHeader=1"), 12, "DestHeader=" + Word);
        Texts.push_back({"h.ldr", Text});
    }
    const std::vector<TPlan> UnloadPlans = PlanRuns(Texts);
    for (size_t Index = 0; Index < Unloads.size(); ++Index) {
        const auto& [Word, Header] = Unloads[Index];
        SCOPED_TRACE(Word);
        if (const TPlan& Plan = UnloadPlans[Index]; !Plan.Run) {
            EXPECT_EQ(Plan.Refusal, "");
            EXPECT_EQ(Header, Unloads[Plan.As].second) << "read as " << Unloads[Plan.As].first;
            continue;
        }
        std::filesystem::remove(Out);
        std::string Log;
        EXPECT_EQ(Run("h.ldr", Texts[Index].second, &Log), 0) << Log;
        EXPECT_EQ(ReadFile(Out).find("\"ID\"") != std::string::npos, Header) << ReadFile(Out);
    }
}

TEST_F(SessionFileSettingsTest, KeysNoSettingReadsAreNamedAndAMisspellingIsRefused) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
    // A misspelt LoadType would append where the session asks to replace.
    {
        MakeTable();
        std::string Text = LoadText(Dir.File("in.csv"), ",", "");
        Text.replace(Text.find("LoadType=1"), 10, "LoadTyp=1");
        std::string Log;
        EXPECT_EQ(Run("w.ldr", Text, &Log), 1) << Log;
        EXPECT_EQ(TableText(), "1:old") << Log;
        EXPECT_NE(Log.find(Refusal("w.ldr", "Load") +
                           "no setting reads LoadTyp; is it a misspelling of LoadType?"),
                  std::string::npos)
            << Log;
    }
    // Keys far from any key and a repeated section run, each named in the log.
    MakeTable();
    const std::string Text =
        LoadText(Dir.File("in.csv"), ",", "Colour=red\n") + "[Load]\nShade=dark\n";
    std::string Log;
    EXPECT_EQ(Run("w.ldr", Text, &Log), 0) << Log;
    EXPECT_EQ(TableText(), "7:a") << Log;
    const std::string Where = " in section [Load] of session file " + Dir.File("w.ldr");
    for (const std::string& Said :
         {"[warn]\t2 keys" + Where + " are read by no setting of this task: Colour, Shade",
          "[warn]\tSection [Load] occurs 2 times in session file " + Dir.File("w.ldr")})
        EXPECT_NE(Log.find(Said), std::string::npos) << Said << "\n" << Log;
    // Issue 105: a key given twice ran with its first value, the later line passed over; which
    // one the user meant cannot be told. In one section or in a repeated one, it is refused
    // naming both lines. Many unknown keys are said in one line with their count.
    struct Twice {
        const char* What;
        std::string Text;
        std::string Reason;
    };
    std::string Many = LoadText(Dir.File("in.csv"), ",", "");
    for (int Index = 0; Index < 5000; ++Index)
        Many += "Extra" + std::to_string(Index) + "=x\n";
    const Twice Cases[] = {
        {"in one section", LoadText(Dir.File("in.csv"), ",", "LoadType=0\n"),
         "the key LoadType is given twice, on line 13 and on line 14; keep the one you mean"},
        {"in a repeated section", LoadText(Dir.File("in.csv"), ",", "") + "[Load]\nloadtype=0\n",
         "the key LoadType is given twice, on line 13 and on line 17; keep the one you mean"},
    };
    for (const Twice& Item : Cases) {
        SCOPED_TRACE(Item.What);
        MakeTable();
        EXPECT_EQ(Run("w.ldr", Item.Text, &Log), 1) << Log;
        EXPECT_NE(Log.find(Refusal("w.ldr", "Load") + Item.Reason), std::string::npos) << Log;
        EXPECT_EQ(TableText(), "1:old") << Log;
    }
    // The logon sections are read as the task's is: a later Port or Database, in the section or
    // in a second one, ran with the first value unsaid. Refused before any logon.
    struct LogonTwice {
        const char* Section;
        const char* Key;
        std::string Appended;
    };
    const LogonTwice LogonCases[] = {
        {"TargetDB", "Port", "port=1\n"},
        {"TargetDB", "Database", "[TargetDB]\nDATABASE=NOPE\n"},
    };
    for (const LogonTwice& Item : LogonCases) {
        SCOPED_TRACE(std::string(Item.Section) + " " + Item.Appended);
        MakeTable();
        const std::string Session = Dir.File("w.ldr");
        WriteFile(Session, LoadText(Dir.File("in.csv"), ",", ""));
        AddLogonSections(Session);
        std::string Text = ReadFile(Session);
        // The first line of the key in its section, and the appended one, counted from 1.
        const size_t Header = Text.find("[" + std::string(Item.Section) + "]");
        const size_t First = Text.find("\n" + std::string(Item.Key) + "=", Header) + 1;
        const auto LineAt = [&Text](size_t At) {
            return std::to_string(std::count(Text.begin(), Text.begin() + At, '\n') + 1);
        };
        const std::string FirstLine = LineAt(First);
        if (!Text.ends_with("\n"))
            Text += "\n";
        const std::string SecondLine =
            std::to_string(std::count(Text.begin(), Text.end(), '\n') +
                           std::count(Item.Appended.begin(), Item.Appended.end(), '\n'));
        WriteFile(Session, Text + Item.Appended);
        EXPECT_EQ(RunCmd(Session, &Log), 1) << Log;
        EXPECT_NE(Log.find(Refusal("w.ldr", Item.Section) + "the key " + Item.Key +
                           " is given twice, on line " + FirstLine + " and on line " + SecondLine +
                           "; keep the one you mean"),
                  std::string::npos)
            << Text + Item.Appended << Log;
        EXPECT_EQ(Log.find("ORA-"), std::string::npos) << Log;
        EXPECT_EQ(TableText(), "1:old") << Log;
    }
    MakeTable();
    EXPECT_EQ(Run("w.ldr", Many, &Log), 0) << Log.substr(0, 2000);
    EXPECT_NE(Log.find("[warn]\t5000 keys" + Where +
                       " are read by no setting of this task: Extra0, Extra1, Extra2, Extra3, "
                       "Extra4, Extra5, Extra6, Extra7, Extra8, Extra9 and 4990 more"),
              std::string::npos)
        << Log.substr(0, 2000);
    EXPECT_LT(Log.size(), 4000u) << Log.substr(0, 2000);
}

namespace {

class SessionFileSettingsManyKeysTest : public SessionFileSettingsTest,
                                        public ::testing::WithParamInterface<const char*> {};

} // namespace

// Issue 105: 100,000 unknown keys in [SourceDB] wrote a warning line each (11.6 MB of log). Every
// section a run reads says its unknown keys in one line: the first ten named, and their count.
TEST_P(SessionFileSettingsManyKeysTest, UnknownKeysAreSaidInOneLineWithTheirCount) {
    const std::string Section = GetParam();
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
    MakeTable();
    const std::string Session = Dir.File("m.ldr");
    WriteFile(Session, LoadText(Dir.File("in.csv"), ",", ""));
    AddLogonSections(Session);
    std::string Text = ReadFile(Session);
    std::string Extra;
    for (int Index = 0; Index < 5000; ++Index)
        Extra += "Extra" + std::to_string(Index) + "=x\n";
    const size_t Header = Text.find("[" + Section + "]\n");
    ASSERT_NE(Header, std::string::npos) << Text;
    Text.insert(Header + Section.size() + 3, Extra);
    WriteFile(Session, Text);
    std::filesystem::remove(Session + ".log");
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), 0) << Log.substr(0, 2000);
    EXPECT_EQ(TableText(), "7:a") << Log.substr(0, 2000);
    EXPECT_NE(Log.find("5000 keys in section [" + Section + "] of session file " + Session),
              std::string::npos)
        << Log.substr(0, 2000);
    EXPECT_NE(Log.find("Extra0, Extra1, Extra2, Extra3, Extra4, Extra5, Extra6, Extra7, Extra8, "
                       "Extra9 and 4990 more"),
              std::string::npos)
        << Log.substr(0, 2000);
    EXPECT_EQ(Log.find("Extra10"), std::string::npos) << Log.substr(0, 2000);
    EXPECT_LT(Log.size(), 6000u) << Log.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(EverySection, SessionFileSettingsManyKeysTest,
                         ::testing::Values("Load", "SourceDB", "TargetDB"));

TEST_F(SessionFileSettingsTest, OutputPathsAreThisSystemsPathsWithHomeAndVariablesExpanded) {
    MakeTable();
    testsupport::ScopedEnv Unset("KESTROVA_NOT_SET_VARIABLE", std::nullopt);
    struct Case {
        std::string DestFile;
        std::string Written;
        std::string Said;
    };
    const std::string HomePath = Home.Home().string();
    const std::vector<Case> Cases = {
        {"~/y.csv", HomePath + "/y.csv", ""},
        {"$HOME/y2.csv", HomePath + "/y2.csv", ""},
        {"${HOME}/y3.csv", HomePath + "/y3.csv", ""},
        {"C:\\out\\y.csv", "", "DestFile=C:\\out\\y.csv begins with a drive letter"},
        {"out\\y.csv", "", "DestFile=out\\y.csv holds a backslash"},
        {"~other/y.csv", "", "DestFile=~other/y.csv names another user's home folder"},
        {"$KESTROVA_NOT_SET_VARIABLE/y.csv", "",
         "DestFile=$KESTROVA_NOT_SET_VARIABLE/y.csv names $KESTROVA_NOT_SET_VARIABLE, which is "
         "not set"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.DestFile);
        std::string Log;
        const int Exit = Run("p.ldr", UnloadText(Item.DestFile, "DestDelimiter=,\n"), &Log);
        if (Item.Said.empty()) {
            EXPECT_EQ(Exit, 0) << Log;
            EXPECT_TRUE(std::filesystem::exists(Item.Written)) << Log;
        } else {
            EXPECT_EQ(Exit, 1) << Log;
            EXPECT_NE(Log.find(Refusal("p.ldr", "Unload") + Item.Said), std::string::npos) << Log;
        }
    }
    // Nothing of those literal names is made in the run's folder.
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) {
        const std::string Name = Entry.path().filename().string();
        EXPECT_TRUE(Name.find('~') == std::string::npos && Name.find('$') == std::string::npos &&
                    Name.find(':') == std::string::npos && Name.find('\\') == std::string::npos)
            << Name;
    }
}

TEST_F(SessionFileSettingsTest, ANullIfTextHoldingAMarksNameIsSavedAndReadAsItIs) {
    // The NULLIF texts "{bar}" and "{hash}" themselves, as the window stores them.
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,{bar}\n8,|\n9,{hash}\n10,#\n");
    for (const auto& [NullIf, Stored, Table] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"{bar}", "{brace}bar}", "7:<null> 8:| 9:{hash} 10:#"},
             {"{hash}", "{brace}hash}", "7:{bar} 8:| 9:<null> 10:#"},
             {"|", "{bar}", "7:{bar} 8:<null> 9:{hash} 10:#"}}) {
        SCOPED_TRACE(NullIf);
        MakeTable();
        std::string Text = LoadText(Dir.File("in.csv"), ",", "");
        const std::string Fields = "NAME#VARCHAR2(20)##";
        Text.replace(Text.find(Fields), Fields.size(), "NAME#VARCHAR2(20)##" + Stored);
        // Saved again by the session itself: the same task, read back unchanged.
        const std::string Saved = SaveAgain("z.ldr", Text);
        EXPECT_NE(ReadFile(Saved).find("#" + Stored), std::string::npos) << ReadFile(Saved);
        std::string Log;
        EXPECT_EQ(RunCmd(Saved, &Log), 0) << Log;
        std::string Got;
        for (const auto& Row : Rows("select ID, coalesce(NAME, '<null>') from {T} order by ID"))
            Got += (Got.empty() ? "" : " ") + Row[0] + ":" + Row[1];
        EXPECT_EQ(Got, Table) << Log;
    }
}

TEST_F(SessionFileSettingsTest, EachRefusalNamesTheFileTheSectionAndTheKey) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
    const std::string Load = Dir.File("m.ldr");
    const std::string Unload = Dir.File("m.uld");
    // The text as the session file holds it, logon sections included; Change edits it.
    struct Case {
        std::string What;
        std::string File;
        std::function<std::string(std::string)> Change;
        std::string Said;
    };
    const auto Replace = [](const std::string& From, const std::string& To) {
        return [From, To](std::string Text) {
            const size_t At = Text.find(From);
            EXPECT_NE(At, std::string::npos) << From;
            if (At != std::string::npos)
                Text.replace(At, From.size(), To);
            return Text;
        };
    };
    const auto Logon = [](const std::string& Stored) {
        return [Stored](std::string Text) {
            // Both logon sections: the first one read decides the message.
            for (size_t At = Text.find("\nPassword="); At != std::string::npos;
                 At = Text.find("\nPassword=", At + 1)) {
                const size_t End = Text.find_first_of("\r\n", At + 1);
                Text.replace(At + 10, End - At - 10, Stored);
            }
            return Text;
        };
    };
    const std::string InLoad = "session file " + Load + ", section [Load]: ";
    const std::vector<Case> Cases = {
        {"no section header", Load, Replace("[Load]\n", ""),
         "Invalid setting in session file " + Load + ": no section [Load] or [Unload] holds"},
        {"UTF-16", Load,
         [](const std::string& Text) {
             std::string Wide = "\xFF\xFE";
             for (const char C : Text)
                 Wide += std::string(1, C) + '\0';
             return Wide;
         },
         "Cannot read file \"" + Load + "\": it is UTF-16 text"},
        {"Columns=abc", Load, Replace("ErrorsToAllow=0\n", "ErrorsToAllow=0\nColumns=abc\n"),
         InLoad + "Columns=abc: 'abc' is not a valid integer value"},
        {"cipher text that is no hex", Load, Logon("garbage!"),
         "Invalid setting in file " + Load +
             ", section [SourceDB]: Password holds no enciphered password (not hex digits)"},
        {"cipher text of odd length", Load, Logon("ABC"),
         "Invalid setting in file " + Load +
             ", section [SourceDB]: Password holds no enciphered password (3 hex digits, not a "
             "multiple of 16)"},
        {"empty DestTable", Load, Replace("\nDestTable=" + Sql("{T}") + "\n", "\nDestTable=\n"),
         InLoad + "DestTable is empty"},
        {"DestTable of blanks in quotes", Load,
         Replace("\nDestTable=" + Sql("{T}") + "\n", "\nDestTable=\" \"\n"),
         InLoad + "DestTable=\" \" is a pair of quotes around blanks: name the table to load"},
        {"empty DestFile", Unload,
         Replace("\nDestFile=" + Dir.File("o.csv") + "\n", "\nDestFile=\n"),
         "session file " + Unload + ", section [Unload]: DestFile is empty"},
        {"a 1 MB value", Load,
         Replace("LoadType=1\n",
                 "LoadType=1\nLoadRowsType=Part\nLoadRows=" + std::string(1 << 20, 'x') + "\n"),
         InLoad + "LoadRows=" + std::string(200, 'x') +
             "... (1048576 bytes in all) is not a whole "
             "number"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.What);
        MakeTable();
        WriteFile(Item.File, Item.File == Load
                                 ? LoadText(Dir.File("in.csv"), ",", "")
                                 : UnloadText(Dir.File("o.csv"), "DestDelimiter=,\n"));
        AddLogonSections(Item.File);
        WriteFile(Item.File, Item.Change(ReadFile(Item.File)));
        std::filesystem::remove(Item.File + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Item.File, &Log), 1) << Log.substr(0, 4096);
        EXPECT_NE(Log.find(Item.Said), std::string::npos) << Log.substr(0, 4096);
        EXPECT_EQ(TableText(), "1:old");
        // No line of the log echoes a huge value whole.
        EXPECT_LT(Log.size(), 16384u);
    }
}

TEST_F(SessionFileSettingsTest, TheTaskSectionIsReadWhateverItsNameAndLineEnds) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
    struct Case {
        std::string What;
        std::function<std::string(std::string)> Change;
    };
    const std::vector<Case> Cases = {
        {"a [Convert] section",
         [](std::string Text) { return Text.replace(Text.find("[Load]"), 6, "[Convert]"); }},
        {"lines ended by CR alone",
         [](std::string Text) {
             std::replace(Text.begin(), Text.end(), '\n', '\r');
             return Text;
         }},
        {"lower-case kind words",
         [](std::string Text) {
             return Text.replace(Text.find("SourceType=Txt"), 14, "SourceType=txt");
         }},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.What);
        MakeTable();
        const std::string Session = Dir.File("c.ldr");
        WriteFile(Session, LoadText(Dir.File("in.csv"), ",", ""));
        AddLogonSections(Session);
        WriteFile(Session, Item.Change(ReadFile(Session)));
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), 0) << Log;
        EXPECT_EQ(TableText(), "7:a") << Log;
    }
}

TEST_F(SessionFileSettingsTest, AFileOfTwoTasksOrALineThatIsNoSettingIsRefusedBeforeAnyChange) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
    const std::string Load = LoadText(Dir.File("in.csv"), ",", "");
    const std::string Unload = UnloadText(Dir.File("out.csv"), "");
    struct Case {
        std::string What;
        std::string Name;
        std::string Text;
        std::string Section;
        std::string Reason;
    };
    const auto WithoutEquals = [&Load](const std::string& Line) {
        std::string Text = Load;
        return Text.replace(Text.find("LoadType=1"), 10, Line);
    };
    const std::vector<Case> Cases = {
        {"an unload file that also holds a load", "b.uld", Unload + Load, "Load",
         "the file holds the sections [Load] and [Unload], each a task of its own"},
        {"a load file that also holds an unload", "b.ldr", Load + Unload, "Load",
         "the file holds the sections [Load] and [Unload], each a task of its own"},
        {"a key line with a blank for its =", "c.ldr", WithoutEquals("LoadType 1"), "Load",
         "line 13, \"LoadType 1\", is no setting: a setting is written Key=Value"},
        {"a key line with a colon for its =", "c.ldr", WithoutEquals("LoadType: 1"), "Load",
         "line 13, \"LoadType: 1\", is no setting"},
        {"a section header left open", "c.ldr", WithoutEquals("[Load"), "Load",
         "line 13, \"[Load\", is no setting"},
        // Issue 105: in a logon section it connected straight past the tunnel asked for.
        {"a logon section's line with a blank for its =", "c.ldr",
         Load + "[TargetDB]\nUseSSH 1\nSSHHost=127.0.0.1\n", "TargetDB",
         "line " + std::to_string(std::count(Load.begin(), Load.end(), '\n') + 2) +
             ", \"UseSSH 1\", is no setting: a setting is written Key=Value"},
        {"a source logon line with a colon for its =", "c.ldr", Load + "[SourceDB]\nUseSSH: 1\n",
         "SourceDB",
         "line " + std::to_string(std::count(Load.begin(), Load.end(), '\n') + 2) +
             ", \"UseSSH: 1\", is no setting"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.What);
        MakeTable();
        std::filesystem::remove(Dir.File("out.csv"));
        std::string Log;
        EXPECT_EQ(Run(Item.Name, Item.Text, &Log), 1) << Log;
        EXPECT_NE(Log.find(Refusal(Item.Name, Item.Section) + Item.Reason), std::string::npos)
            << Log;
        EXPECT_EQ(TableText(), "1:old") << Log;
        EXPECT_FALSE(std::filesystem::exists(Dir.File("out.csv")));
    }
    MakeTable();
    // With the logon on the command line the logon sections are not used, yet their lines are
    // read: "UseSSH 1" was passed over without a word and the load ran (issue 105).
    const std::string Session = Dir.File("cmd.ldr");
    const long Line = std::count(Load.begin(), Load.end(), '\n') + 2;
    WriteFile(Session, Load + "[TargetDB]\nUseSSH 1\nSSHHost=127.0.0.1\n");
    std::filesystem::remove(Session + ".log");
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log,
                     {"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
                      "oracle_database=" + Db().ServerText()}),
              1)
        << Log;
    EXPECT_NE(Log.find(Refusal("cmd.ldr", "TargetDB") + "line " + std::to_string(Line) +
                       ", \"UseSSH 1\", is no setting"),
              std::string::npos)
        << Log;
    EXPECT_EQ(TableText(), "1:old") << Log;
}

// Issue 105: "x.LDR" and "x.ULD" ended with "invalid session file: FILE" and no reason, the
// extension alone of a session's words matched in one letter case. Every extension of the kinds'
// table runs in upper and mixed case; one of no kind is refused naming the extensions of each.
TEST_F(SessionFileSettingsTest, SessionFileExtensionsAreMatchedInAnyCaseOrRefusedWithTheirKinds) {
    std::vector<std::string> Names;
    for (const TSessionFileExt& Known : KnownSessionFileExts()) {
        Names.push_back("up" + AsciiUpper(Known.Ext));
        std::string Mixed = Known.Ext;
        Mixed[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(Mixed[1])));
        Names.push_back("mixed" + Mixed);
    }
    const std::string Out = Dir.File("ext.csv");
    std::string Log;
    for (const std::string& Name : Names) {
        SCOPED_TRACE(Name);
        MakeTable();
        std::filesystem::remove(Out);
        EXPECT_EQ(Run(Name, UnloadText(Out, "DestDelimiter=,\n"), &Log), 0) << Log;
        EXPECT_NE((std::filesystem::exists(Out) ? ReadFile(Out) : "").find("old"),
                  std::string::npos)
            << Log;
    }
    std::filesystem::remove(Out);
    EXPECT_EQ(Run("tf.ulm", UnloadText(Out, "DestDelimiter=,\n"), &Log), 1) << Log;
    std::string Table;
    for (const TSessionFileExt& Known : KnownSessionFileExts())
        Table += (Table.empty()                              ? ""
                  : &Known == &KnownSessionFileExts().back() ? " and "
                                                             : ", ") +
                 Known.Ext + " (" + Known.ConvertType + ")";
    EXPECT_NE(Log.find("invalid session file: " + Dir.File("tf.ulm") +
                       " (its extension \".ulm\" names no task kind; a session file's extension, "
                       "in any letter case, names its kind: " +
                       Table + ")"),
              std::string::npos)
        << Log;
    EXPECT_FALSE(std::filesystem::exists(Out));
}

// Issue 105: a Sheet or RdfClassType of 1 MB was written whole into the log (a 1 MB line), the
// sheet's message not naming its key. Each is cut as the other keys' values are.
TEST_F(SessionFileSettingsTest, AValueOfAMegabyteIsCutInTheLogAndTheSheetsKeyNamed) {
    const std::string Huge(size_t{1} << 20, 'Q');
    std::filesystem::copy_file(std::string(KESTROVA_TEST_DATA) + "/sheets/staff.xlsx",
                               Dir.File("in.xlsx"),
                               std::filesystem::copy_options::overwrite_existing);
    WriteFile(Dir.File("in.ttl"),
              "@prefix e: <http://e.org/> .\ne:p7 a e:Person ; e:id 7 ; e:name \"seven\" .\n");
    const std::string Target = "DestSchema=" + Db().User + "\nDestTable=" + Sql("{T}") +
                               "\nLoadType=0\nSaveTo=Database Table\n"
                               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\nErrorsToAllow=0\n";
    struct Case {
        const char* Key;
        std::string Text;
        std::string Said;
    };
    const Case Cases[] = {
        {"Sheet",
         "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
         "SourceStoreType=File\nSourceFile=" +
             Dir.File("in.xlsx") + "\nSheet=" + Huge + "\nHeader=1\n" + Target,
         "\" in " + Dir.File("in.xlsx") + ": the key Sheet names no sheet of the workbook"},
        {"RdfClassType",
         "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=File\n"
         "Columns=1|2\nSelectedColumnNames=id|name\nMapColumns=1\nSourceFile=" +
             Dir.File("in.ttl") + "\nRdfDataMode=Relational\nRdfClassType=" + Huge + "\n" + Target,
         "ClassType: QQQQ"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Key);
        MakeTable();
        std::string Log;
        EXPECT_NE(Run("huge.ldr", Item.Text, &Log), 0);
        EXPECT_NE(Log.find(Item.Said), std::string::npos) << Log.substr(0, 3000);
        // The count is of the whole value, never of a label already cut.
        EXPECT_NE(Log.find("(1048576 bytes in all)"), std::string::npos) << Log.substr(0, 3000);
        EXPECT_EQ(Log.find("(2"), std::string::npos) << Log.substr(0, 3000);
        size_t Longest = 0;
        for (size_t Start = 0; Start < Log.size();) {
            const size_t End = std::min(Log.find('\n', Start), Log.size());
            Longest = std::max(Longest, End - Start);
            Start = End + 1;
        }
        EXPECT_LT(Longest, 1000u) << Log.substr(0, 3000);
        EXPECT_EQ(TableText(), "1:old");
    }
}

TEST_F(SessionFileSettingsTest, AQueryHoldingTheLineBreakTagRunsAsWritten) {
    // What the window saves for the query select 'a{<br>}b' as "X" from dual.
    const std::string Saved = EncodeIniLineBreaks("select 'a{<br>}b' as \"X\"\nfrom dual");
    const std::string Session =
        "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Txt\nSql=" + Saved +
        "\nDestFile=" + Dir.File("q.csv") +
        "\nEncoding=utf8\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n";
    std::string Log;
    EXPECT_EQ(Run("q.ulq", Session, &Log), 0) << Log;
    EXPECT_EQ(ReadFile(Dir.File("q.csv")), "\"X\"\r\n\"a{<br>}b\"\r\n") << Log;
}

TEST_F(SessionFileSettingsTest, ADestinationThatIsTheRunsOwnTaskOrLogFileIsRefused) {
    MakeTable();
    std::string Log;
    {
        SCOPED_TRACE("an unload into its own session file");
        const std::string Session = Dir.File("self.uld");
        WriteFile(Session, UnloadText(Session, ""));
        AddLogonSections(Session);
        const std::string Before = ReadFile(Session);
        EXPECT_EQ(RunArgs(ShellQuote("session=" + Session), &Log), 1) << Log;
        EXPECT_NE(Log.find("Invalid setting in session file " + Session +
                           ", section [Unload]: DestFile names the "
                           "session file " +
                           Session + " that the run carries out"),
                  std::string::npos)
            << Log;
        EXPECT_EQ(ReadFile(Session), Before);
    }
    {
        // The workspace is judged whole: the session beside it does not run either.
        SCOPED_TRACE("an unload into the workspace that runs it, beside one that would run");
        const std::string Workspace = Dir.File("night.txt");
        const std::string Bad = Dir.File("bad.uld");
        const std::string Good = Dir.File("good.uld");
        WriteFile(Bad, UnloadText(Workspace, ""));
        WriteFile(Good, UnloadText(Dir.File("good.csv"), ""));
        AddLogonSections(Bad);
        AddLogonSections(Good);
        WriteFile(Workspace, "bad.uld\ngood.uld\n");
        EXPECT_EQ(RunArgs(ShellQuote("workspace=" + Workspace), &Log), 1) << Log;
        EXPECT_NE(Log.find("session file " + Bad +
                           ", section [Unload]: DestFile names the "
                           "workspace file " +
                           Workspace),
                  std::string::npos)
            << Log;
        EXPECT_NE(Log.find("No session was run."), std::string::npos) << Log;
        // Before the logon, which the sessions' own sections would make first.
        EXPECT_EQ(Log.find("Logged on"), std::string::npos) << Log;
        EXPECT_EQ(ReadFile(Workspace), "bad.uld\ngood.uld\n");
        EXPECT_FALSE(std::filesystem::exists(Dir.File("good.csv")));
    }
    {
        SCOPED_TRACE("a load whose script is the log");
        WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
        const std::string Session = Dir.File("script.ldr");
        WriteFile(Session,
                  LoadText(Dir.File("in.csv"), ",",
                           "SaveTo=SQL File\nSaveToSqlFile=" + Dir.File("run.log") + "\n"));
        AddLogonSections(Session);
        EXPECT_EQ(RunArgs(ShellQuote("session=" + Session), &Log), 1) << Log;
        EXPECT_EQ(TableText(), "1:old");
    }
    // Issue 105: a load's script written over its own data file (a .bak kept, exit 0); a session
    // of a workspace writing over another session of it; a log appended into the session or
    // workspace file it runs.
    {
        SCOPED_TRACE("a load whose script is its own data file");
        const std::string Data = Dir.File("own.csv");
        WriteFile(Data, "ID,NAME\n7,a\n");
        const std::string Session = Dir.File("own.ldr");
        WriteFile(Session, LoadText(Data, ",", "SaveTo=SQL File\nSaveToSqlFile=" + Data + "\n"));
        AddLogonSections(Session);
        EXPECT_EQ(RunArgs(ShellQuote("session=" + Session), &Log), 1) << Log;
        EXPECT_NE(Log.find("Invalid setting in session file " + Session +
                           ", section [Load]: SaveToSqlFile names the file " + Data +
                           " that SourceFile names: the run would write over the data it reads"),
                  std::string::npos)
            << Log;
        EXPECT_EQ(ReadFile(Data), "ID,NAME\n7,a\n");
        EXPECT_FALSE(std::filesystem::exists(Data + ".bak"));
    }
    struct LogCase {
        const char* What;
        std::string Args;
        std::string LogFile;
        std::string Said;
        /// The file that must stay as it was, when not the log file as named.
        std::string Kept = "";
    };
    const std::string Own = Dir.File("logged.uld");
    WriteFile(Own, UnloadText(Dir.File("logged.csv"), ""));
    AddLogonSections(Own);
    const std::string List = Dir.File("logged.txt");
    WriteFile(List, "logged.uld\n");
    // A log put into the SQL script would be run as statements on the next run.
    const std::string Script = Dir.File("sel.sql");
    WriteFile(Script, "select 1 from dual;\n");
    std::filesystem::create_symlink(Script, Dir.File("sel-link.sql"));
    std::filesystem::create_hard_link(Script, Dir.File("sel-hard.sql"));
    const auto ScriptSaid = [](const std::string& Log, const std::string& Arg) {
        return "Log File can not set to the SQL script. (logfile=" + Log + ", " + Arg +
               ") The run would write its log into the script it runs.";
    };
    const LogCase LogCases[] = {
        {"the log is the script", "sql=sel.sql", "sel.sql", ScriptSaid("sel.sql", "sql=sel.sql"),
         Script},
        {"the log is the script by another path", "sql=sel.sql", "./sel.sql",
         ScriptSaid("./sel.sql", "sql=sel.sql"), Script},
        {"the log is the script by its absolute path", "sql=sel.sql", Script,
         ScriptSaid(Script, "sql=sel.sql")},
        {"the log is a link to the script", "sql=sel.sql", Dir.File("sel-link.sql"),
         ScriptSaid(Dir.File("sel-link.sql"), "sql=sel.sql"), Script},
        {"the log is a hard link of the script", "sql=sel.sql", Dir.File("sel-hard.sql"),
         ScriptSaid(Dir.File("sel-hard.sql"), "sql=sel.sql"), Script},
        {"the log is the source side's script", "source_sql=" + Script, "sel.sql",
         ScriptSaid("sel.sql", "source_sql=" + Script), Script},
        {"the log is the destination side's script", "dest_sql=sel.sql", Script,
         ScriptSaid(Script, "dest_sql=sel.sql")},
        {"the log is the session file", "session=" + Own, Own,
         "Log File can not set to the session file. (logfile=" + Own + ", session file " + Own +
             ") The run would write its log into the task it carries out."},
        {"the log is the workspace file", "workspace=" + List, List,
         "Log File can not set to the workspace file. (logfile=" + List + ", workspace file " +
             List + ") The run would write its log into the list of sessions it carries out."},
        {"the log is a session file of the workspace", "workspace=" + List, Own,
         "Log File can not set to the session file. (logfile=" + Own + ", session file " + Own +
             ") The run would write its log into the task it carries out."},
    };
    for (const LogCase& Item : LogCases) {
        SCOPED_TRACE(Item.What);
        const std::string Kept = Item.Kept.empty() ? Item.LogFile : Item.Kept;
        const std::string Before = ReadFile(Kept);
        std::filesystem::remove(Dir.File("logged.csv"));
        int Exit = -1;
        const std::string Said = RunCommand(
            "cd " + ShellQuote(Dir.Path().string()) + " && " + ShellQuote(KESTROVA_CMD_PROGRAM) +
                " " + ShellQuote(Item.Args) + " " + ShellQuote("logfile=" + Item.LogFile) + " 2>&1",
            &Exit);
        EXPECT_EQ(Exit, 1) << Said;
        EXPECT_NE(Said.find(Item.Said), std::string::npos) << Said;
        EXPECT_EQ(ReadFile(Kept), Before);
        EXPECT_FALSE(std::filesystem::exists(Dir.File("logged.csv")));
    }
}

namespace {

/// A workspace of three sessions, a.uld, b.uld and c.uld (in that order), one of which names
/// another's session file, its own, or the workspace file (three.txt).
struct WorkspaceClashCase {
    const char* Name;
    /// The session that names another, and the key and session it names.
    std::string Culprit, Key, Named;
    /// The message's part after the key: what the run would do with the file.
    std::string How;
};

void PrintTo(const WorkspaceClashCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class WorkspaceClashTest : public SessionFileSettingsTest,
                           public ::testing::WithParamInterface<WorkspaceClashCase> {};

} // namespace

// Issue 105: a session writing over another session file of its workspace (or reading it as rows)
// was refused only at its turn, after the sessions before it had run and changed their files and
// tables. The workspace is judged whole: refused before any session runs, naming the session,
// key and file, wherever the session stands in the list.
TEST_P(WorkspaceClashTest, IsRefusedBeforeAnySessionRuns) {
    const WorkspaceClashCase& Case = GetParam();
    MakeTable();
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,a\n");
    const std::string Workspace = Dir.File("three.txt");
    // A script or a source file is a load's key.
    const bool Load = Case.Key != "DestFile";
    const std::string Culprit =
        Dir.File(Load ? Case.Culprit.substr(0, Case.Culprit.size() - 4) + ".ldr" : Case.Culprit);
    std::map<std::string, std::string> Kept;
    std::string List;
    for (const std::string Name : {"a.uld", "b.uld", "c.uld"}) {
        std::string Session = Dir.File(Name);
        std::string Text = UnloadText(Dir.File(Name + ".csv"), "");
        if (Name == Case.Culprit) {
            const std::string Target = Dir.File(Case.Named);
            Session = Culprit;
            Text = Case.Key == "DestFile" ? UnloadText(Target, "")
                   : Case.Key == "SourceFile"
                       ? LoadText(Target, ",", "")
                       : LoadText(Dir.File("in.csv"), ",",
                                  "SaveTo=SQL File\nSaveToSqlFile=" + Target + "\n");
        }
        WriteFile(Session, Text);
        AddLogonSections(Session);
        Kept[Session] = ReadFile(Session);
        List += std::filesystem::path(Session).filename().string() + "\n";
    }
    WriteFile(Workspace, List);
    std::string Log;
    EXPECT_EQ(RunArgs(ShellQuote("workspace=" + Workspace), &Log), 1) << Log;
    EXPECT_NE(Log.find("The workspace file " + Workspace +
                       " is not run: its sessions name each other's session files"),
              std::string::npos)
        << Log;
    const std::string Named =
        Case.Named == "three.txt" ? "workspace file " + Workspace + " that the run carries out"
        : Case.Named == Case.Culprit
            ? "session file " + Dir.File(Case.Named) + " that the run carries out"
            : "session file " + Dir.File(Case.Named) + " of the workspace " + Workspace;
    EXPECT_NE(Log.find("\n  session file " + Culprit + ", section [" + (Load ? "Load" : "Unload") +
                       "]: " + Case.Key + " names the " + Named + ": the run " + Case.How),
              std::string::npos)
        << Log;
    // No session ran: every session file as it was, no unload's file made, the table as it was.
    for (const auto& [Session, Text] : Kept)
        EXPECT_EQ(ReadFile(Session), Text) << Session;
    EXPECT_EQ(ReadFile(Workspace), List);
    for (const std::string Name : {"a.uld", "b.uld", "c.uld"})
        EXPECT_FALSE(std::filesystem::exists(Dir.File(Name + ".csv"))) << Name;
    EXPECT_EQ(TableText(), "1:old");
}

INSTANTIATE_TEST_SUITE_P(
    EveryShape, WorkspaceClashTest,
    ::testing::Values(WorkspaceClashCase{"FirstWritesALaterOne", "a.uld", "DestFile", "c.uld",
                                         "would write it"},
                      WorkspaceClashCase{"LastWritesAnEarlierOne", "c.uld", "DestFile", "a.uld",
                                         "would write it"},
                      WorkspaceClashCase{"ScriptOverAnother", "b.uld", "SaveToSqlFile", "a.uld",
                                         "would write it"},
                      WorkspaceClashCase{"LastReadsAnotherAsRows", "c.uld", "SourceFile", "b.uld",
                                         "would read it"},
                      // Found at its own turn only, after the sessions before it had run.
                      WorkspaceClashCase{"LastWritesItsOwnSessionFile", "c.uld", "DestFile",
                                         "c.uld", "would write it"},
                      WorkspaceClashCase{"LastWritesTheWorkspaceFile", "c.uld", "DestFile",
                                         "three.txt", "would write it"}),
    [](const ::testing::TestParamInfo<WorkspaceClashCase>& Info) { return Info.param.Name; });

namespace {

class LoadScriptChecksTest : public SessionFileSettingsTest,
                             public ::testing::WithParamInterface<std::string> {
protected:
    /// Every kind that loads a table: those saved in session files, and a table copied into one.
    static std::vector<std::string> TableKinds() {
        std::vector<std::string> Kinds;
        for (const auto& Entry : KnownSessionFileSettings())
            if (Entry.ConvertType.ends_with("ToTable"))
                Kinds.push_back(Entry.ConvertType);
        Kinds.push_back("TableToTable");
        return Kinds;
    }

    /// A load of kind Kind under the test's section, with Lines after its kind.
    std::string KindText(const std::string& Kind, const std::string& Lines) const {
        return "[" + GetParam() + "]\nConvertType=" + Kind + "\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{T}") + "\nLoadType=1\n" + Lines;
    }
};

} // namespace

// Issue 105: a load's script checks were keyed on the section's name "Load": under [Convert] or
// [Import] a script named as a file of the DataFolder replaced that file (exit 0), and an empty
// or folder SaveToSqlFile was found only after the logon. A SaveToSqlFile naming the SourceFile
// under SaveTo=Database Table, as the window leaves it, was refused though no script is written.
// The checks follow the task's kind under every section name a task may stand under.
TEST_P(LoadScriptChecksTest, FollowTheTaskKindNotTheSectionName) {
    const std::string Section = GetParam();
    const std::string In = Dir.Path().string() + "/in";
    std::filesystem::create_directories(In);
    WriteFile(In + "/one.csv", "ID,NAME\n7,a\n");
    std::string Log;
    const auto Refused = [&](const std::string& Name, const std::string& Text,
                             const std::string& Said) {
        SCOPED_TRACE(Name + ": " + Text);
        const std::string Session = Dir.File(Name);
        WriteFile(Session, Text);
        AddLogonSections(Session);
        EXPECT_EQ(RunCmdForked(Session, &Log), 1) << Log;
        EXPECT_NE(Log.find(Refusal(Name, Section) + Said), std::string::npos) << Log;
        // Before the logon, and before any change.
        EXPECT_EQ(Log.find("Logged on"), std::string::npos) << Log;
        EXPECT_EQ(ReadFile(In + "/one.csv"), "ID,NAME\n7,a\n");
    };
    for (const std::string& Kind : TableKinds()) {
        Refused("k.ldr", KindText(Kind, "SaveTo=SQL File\nSaveToSqlFile=\n"),
                "SaveToSqlFile is empty, but SaveTo=SQL File asks for a script");
        Refused("k.ldr", KindText(Kind, "SaveTo=SQL File\nSaveToSqlFile=" + In + "\n"),
                "SaveToSqlFile=" + In + " names a folder");
    }
    Refused("f.ldm",
            KindText("CsvSetToTable", "SourceType=CsvSet\nDestType=Table\nDataFolder=" + In +
                                          "\nFilter=*.csv\nSaveTo=SQL File\nSaveToSqlFile=" + In +
                                          "/one.csv\n"),
            "SaveToSqlFile names the file " + In + "/one.csv that DataFolder holds");
    Refused("s.ldr",
            KindText("TxtToTable", "SourceType=Txt\nSourceFile=" + In +
                                       "/one.csv\nSaveTo=SQL File\nSaveToSqlFile=" + In +
                                       "/one.csv\n"),
            "SaveToSqlFile names the file " + In + "/one.csv that SourceFile names");
    // No script is written: the key is left as the window saved it, and the table is loaded.
    MakeTable();
    std::string Text =
        LoadText(In + "/one.csv", ",", "SaveTo=Database Table\nSaveToSqlFile=" + In + "/one.csv\n");
    Text.replace(1, 4, Section);
    EXPECT_EQ(Run("t.ldr", Text, &Log), 0) << Log;
    EXPECT_EQ(TableText(), "7:a") << Log;
    EXPECT_EQ(ReadFile(In + "/one.csv"), "ID,NAME\n7,a\n");
}

INSTANTIATE_TEST_SUITE_P(EveryTaskSection, LoadScriptChecksTest,
                         ::testing::ValuesIn(TConvertTypeOptions::TaskSectionNames()));
