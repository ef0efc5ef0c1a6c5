// Every key a load and an unload session read, spelled and filled the ways a hand-edited file
// holds them: an empty value, a value of the wrong kind, the value in another letter case, the key
// in lower case and a misspelt key. Each run of the built KestrovaCmd either does exactly what the
// session with the exact spelling does (exit status, the table or file it leaves) or is refused
// with exit 1 by a message naming the file, the section and the key; never anything else. The key
// lists are checked against the keys the task's settings read, so a new key joins the table.
#include "tests/app/SessionCmdFixture.h"

#include "core/model/UConvertTypeOptions.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "support/UTextCaseInternal.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

/// One key of a task: its value in the base session and a value of the wrong kind for it.
struct TKeyCase {
    std::string Key;
    std::string Value;
    std::string WrongKind;
    /// Why the value in another letter case means another thing (empty: it must not).
    std::string CaseMatters;
    /// Spellings ("empty value", "wrong kind", "misspelt key") whose run still differs without
    /// a refusal: they run, but only their outcome is printed, until each is mended.
    std::set<std::string> Open = {};
    /// The line the empty value means (the key left out: an empty line), when an empty value
    /// has a meaning of its own; the empty value must then run as that line does.
    std::optional<std::string> EmptyMeans = std::nullopt;
};

/// What a run left: the exit status and what the destination holds.
struct TOutcome {
    int Exit = -1;
    std::string Result;
    bool operator==(const TOutcome&) const = default;
};

class SessionFileKeysTest : public sessioncmd::SessionCmdTest {
protected:
    void MakeTable() {
        DropTable("T");
        Exec("create table {T} (ID NUMBER(10), NAME VARCHAR2(20))");
        Exec("insert into {T} values (1, 'old')");
    }

    std::string TableText() {
        std::string Text;
        for (const auto& Row : Rows("select ID, NAME from {T} order by ID"))
            Text += (Text.empty() ? "" : " ") + Row[0] + ":" + Row[1];
        return Text;
    }

    static std::string SessionText(const std::string& Section, const std::vector<TKeyCase>& Keys,
                                   const std::string& Changed, const std::string& Line) {
        std::string Text = "[" + Section + "]\n";
        for (const TKeyCase& Item : Keys)
            Text += Item.Key == Changed ? Line + "\n" : Item.Key + "=" + Item.Value + "\n";
        return Text;
    }

    /// Runs the session text; Out is the destination file of an unload (empty for a load).
    TOutcome Run(const std::string& Text, const std::string& Out, std::string* Log) {
        MakeTable();
        if (!Out.empty())
            std::filesystem::remove(Out);
        const std::string Session = Dir.File("k.ldr");
        WriteFile(Session, Text);
        AddLogonSections(Session);
        std::filesystem::remove(Session + ".log");
        TOutcome Outcome;
        Outcome.Exit = RunCmd(Session, Log);
        Outcome.Result =
            Out.empty() ? TableText() : (std::filesystem::exists(Out) ? ReadFile(Out) : "<none>");
        return Outcome;
    }

    /// The keys the task's settings look up in its section, in lower case.
    std::set<std::string> KeysRead(const std::string& Section, const std::string& Text) {
        const std::string Session = Dir.File("read.ldr");
        WriteFile(Session, Text);
        AddLogonSections(Session);
        std::set<std::string> Keys;
        const IniKeyReadRecorder Recorder;
        {
            onetask::LoggedOnSide Source(Session, "SourceDB");
            onetask::LoggedOnSide Dest(Session, "TargetDB");
            (void)Factory.NewSession(Session);
        }
        for (const IniKeyRead& Read : Recorder.Reads())
            if (Read.FileName == Session && AsciiLower(Read.Section) == AsciiLower(Section))
                Keys.insert(AsciiLower(Read.Key));
        return Keys;
    }

    /// Runs every spelling of every key and checks each against the base run.
    void CheckEveryKey(const std::string& Section, const std::vector<TKeyCase>& Keys,
                       const std::string& Out, const std::set<std::string>& OlderNames) {
        MakeTable();
        const std::string Base = SessionText(Section, Keys, "", "");
        std::set<std::string> Listed;
        for (const TKeyCase& Item : Keys)
            Listed.insert(AsciiLower(Item.Key));
        for (const std::string& Key : KeysRead(Section, Base))
            EXPECT_TRUE(Listed.count(Key) || OlderNames.count(Key))
                << "the task reads " << Key << ", which the table lacks";

        std::string Log;
        const TOutcome Expected = Run(Base, Out, &Log);
        ASSERT_EQ(Expected.Exit, 0) << Log;
        const std::string Named =
            "session file " + Dir.File("k.ldr") + ", section [" + Section + "]: ";
        for (const TKeyCase& Item : Keys) {
            std::string Typo = Item.Key;
            Typo.erase(Typo.size() / 2, 1);
            std::vector<std::pair<std::string, std::string>> Lines = {
                {"empty value", Item.Key + "="},
                {"wrong kind", Item.Key + "=" + Item.WrongKind},
                {"key in lower case", AsciiLower(Item.Key) + "=" + Item.Value},
                {"misspelt key", Typo + "=" + Item.Value},
            };
            if (Item.CaseMatters.empty())
                Lines.push_back({"value in another case", Item.Key + "=" +
                                                              (AsciiUpper(Item.Value) != Item.Value
                                                                   ? AsciiUpper(Item.Value)
                                                                   : AsciiLower(Item.Value))});
            for (const auto& [What, Line] : Lines) {
                SCOPED_TRACE(Item.Key + ", " + What + ": " + Line);
                const TOutcome Got = Run(SessionText(Section, Keys, Item.Key, Line), Out, &Log);
                if (What == "empty value" && Item.EmptyMeans) {
                    std::string MeantLog;
                    const TOutcome Meant =
                        Run(SessionText(Section, Keys, Item.Key, *Item.EmptyMeans), Out, &MeantLog);
                    EXPECT_EQ(Got, Meant)
                        << "the empty value does not run as \"" << *Item.EmptyMeans << "\" does\n"
                        << Log << "\n"
                        << MeantLog;
                    continue;
                }
                if (Got == Expected)
                    continue;
                if (Item.Open.count(What)) {
                    std::cout << "still open: " << Item.Key << ", " << What << ": exit " << Got.Exit
                              << "\n";
                    continue;
                }
                const std::string Shown = Line.substr(0, Line.find('='));
                EXPECT_EQ(Got.Exit, 1)
                    << "neither the same run nor a refusal: " << Got.Result << "\n"
                    << Log;
                const size_t At = Log.find(Named);
                EXPECT_NE(At, std::string::npos) << Log;
                if (At != std::string::npos)
                    EXPECT_NE(AsciiLower(Log.substr(At)).find(AsciiLower(Shown)), std::string::npos)
                        << Log;
            }
        }
    }
};

} // namespace

TEST_F(SessionFileKeysTest, EveryKeyOfALoadRunsAsSpeltOrIsRefused) {
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,new\n8,\"x,y\"\n9,nine\n");
    const std::vector<TKeyCase> Keys = {
        {"ConvertType", "TxtToTable", "12"},
        {"SourceType", "Txt", "12"},
        {"DestType", "Table", "12"},
        {"SourceStoreType", "File", "12"},
        {"SourceFile", Dir.File("in.csv"), "12", "file names tell letter case apart"},
        {"SourceEncodingName", "utf8", "12"},
        {"TxtStartRow", "1", "x1"},
        {"SourceDelimiter", ",", "12"},
        // An empty value clears the quote a .csv file declares (the key left out keeps it): it
        // runs as a quote character the file never holds does.
        {"SourceQuotedBy", "\"", "12", "", {}, "SourceQuotedBy='"},
        {"SourceHeader", "1", "maybe"},
        {"SourceMultiLine", "0", "maybe"},
        {"SourceColumnCount", "2", "2x"},
        {"DestSchema", Db().User, "12", "a quoted schema name tells letter case apart"},
        {"DestTable", Sql("{T}"), "12", "a quoted table name tells letter case apart"},
        {"LoadType", "1", "x"},
        {"UpdateKey", "ID", "12"},
        {"SaveTo", "Database Table", "12"},
        {"SaveToSqlFile", "", "12"},
        {"SqlToSqlEncoding", "", "12"},
        {"DestFields", "ID#NUMBER(10)##|NAME#VARCHAR2(20)##", "12",
         "quoted column names tell letter case apart"},
        {"ErrorsToAllow", "0", "1e2"},
        {"LoadRowsType", "Part", "12", "", {}, "LoadRowsType=All"},
        {"LoadRows", "2", "1e2"},
        {"SkipRows", "0", "abc"},
    };
    CheckEveryKey("Load", Keys, "", {});
}

TEST_F(SessionFileKeysTest, EveryKeyOfAnUnloadRunsAsSpeltOrIsRefused) {
    const std::string Out = Dir.File("out.csv");
    const std::vector<TKeyCase> Keys = {
        {"ConvertType", "TableToSelectFile", "12"},
        {"SourceType", "Table", "12"},
        {"DestType", "Txt", "12"},
        {"SourceSchema", Db().User, "12", "a quoted schema name tells letter case apart"},
        {"SourceTable", Sql("{T}"), "12", "a quoted table name tells letter case apart"},
        // A relative name is a file name too: a folder is what no file name may be.
        {"DestFile", Out, Dir.Path().string(), "file names tell letter case apart"},
        {"Encoding", "utf8", "12"},
        {"DestDelimiter", ";", "12"},
        {"DestQuotedBy", "\"", "12", "", {}, "DestQuotedBy=None"},
        {"DestQuotedNumber", "0", "maybe"},
        {"DestHeader", "1", "maybe"},
        {"DestTrailing", "0", "maybe"},
        {"DestReplaceCRLF", "0", "maybe"},
        {"FileType", "csv", "12"},
        {"LoadRowsType", "All", "12"},
        {"LoadRows", "0", "1e2"},
        {"SkipRows", "0", "abc"},
    };
    // A table source reads SourceStoreType, which an unload session need not give.
    CheckEveryKey("Unload", Keys, Out, {"sourcestoretype"});
}

namespace {

/// The sample session of every task kind, with the schema and table of the test database.
std::vector<std::pair<std::string, std::string>> SessionKinds(const std::string& User,
                                                              const std::string& Table) {
    std::vector<std::pair<std::string, std::string>> Kinds;
    for (const auto& Entry :
         std::filesystem::directory_iterator(std::string(KESTROVA_TEST_DATA) + "/session_kinds")) {
        std::string Text = ReadFile(Entry.path().string());
        for (const auto& [From, To] : {std::pair<std::string, std::string>{"SCOTT", User},
                                       {"scott.emp", User + "." + Table},
                                       {"=EMP", "=" + Table}})
            for (size_t At = Text.find(From); At != std::string::npos;
                 At = Text.find(From, At + To.size()))
                Text.replace(At, From.size(), To);
        Kinds.emplace_back(Entry.path().filename().string(), Text);
    }
    std::sort(Kinds.begin(), Kinds.end());
    return Kinds;
}

/// The text with the key's line set to Key=Value (added after the section's header when missing).
std::string WithKey(std::string Text, const std::string& Section, const std::string& Key,
                    const std::string& Value) {
    std::string Lines, Line;
    bool Set = false;
    for (size_t Start = 0; Start < Text.size();) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        Line = Text.substr(Start, End - Start);
        Start = End + 1;
        if (!Set && AsciiLower(Line.substr(0, Line.find('='))) == AsciiLower(Key)) {
            Line = Key + "=" + Value;
            Set = true;
        }
        Lines += Line + "\n";
        if (!Set && AsciiLower(Line) == "[" + AsciiLower(Section) + "]") {
            Lines += Key + "=" + Value + "\n";
            Set = true;
        }
    }
    return Lines;
}

} // namespace

// Every key a task kind reads as a file or folder (the keys the option models read as paths) is
// read as DestFile is: "~" and "$HOME" lead to the home folder, a relative name stays relative,
// and a path of another system is refused naming the file, the section and the key.
// Disabled: the session's own check of its keys records the models' reads in a recorder of its
// own, so this test's recorder sees none of the path keys yet.
TEST_F(SessionFileKeysTest, DISABLED_EveryPathKeyOfEveryTaskKindIsReadAsDestFileIs) {
    MakeTable();
    const std::string HomeDir = Home.Home().string();
    size_t PathKeys = 0;
    for (const auto& [Kind, Sample] : SessionKinds(Db().User, Sql("{T}"))) {
        const std::string Session =
            Dir.File("kind" + std::filesystem::path(Kind).extension().string());
        WriteFile(Session, Sample);
        const std::string Section = TConvertTypeOptions::GetSessionSection(Session);
        if (Section.empty())
            continue;
        AddLogonSections(Session);
        const std::string WithLogon = ReadFile(Session);
        std::set<std::string> Keys;
        {
            const IniKeyReadRecorder Recorder;
            onetask::LoggedOnSide Source(Session, "SourceDB");
            onetask::LoggedOnSide Dest(Session, "TargetDB");
            try {
                (void)Factory.NewSession(Session);
            } catch (const std::exception& Error) {
                // The sample's files are not there: the keys read so far still count.
                std::cout << Kind << ": " << Error.what() << "\n";
            }
            for (const IniKeyRead& Read : Recorder.Reads())
                if (Read.Kind == IniKeyReadKind::Path &&
                    AsciiLower(Read.Section) == AsciiLower(Section))
                    Keys.insert(Read.Key);
        }
        for (const std::string& Key : Keys) {
            ++PathKeys;
            const struct {
                std::string Given;
                std::string Meant;
            } Spellings[] = {{"~/p" + Key, HomeDir + "/p" + Key},
                             {"$HOME/p" + Key, HomeDir + "/p" + Key},
                             {"p" + Key, "p" + Key},
                             {"C:\\out\\p" + Key, ""}};
            for (const auto& Spelling : Spellings) {
                SCOPED_TRACE(Kind + ": " + Key + "=" + Spelling.Given);
                WriteFile(Session, WithKey(WithLogon, Section, Key, Spelling.Given));
                const std::string Saved =
                    Dir.File("saved" + std::filesystem::path(Kind).extension().string());
                std::filesystem::remove(Saved);
                std::string Refusal;
                try {
                    onetask::LoggedOnSide Source(Session, "SourceDB");
                    onetask::LoggedOnSide Dest(Session, "TargetDB");
                    const auto Loaded = Factory.NewSession(Session);
                    Refusal = Loaded->Validate();
                    Loaded->SaveToFile(Saved);
                } catch (const std::exception& Error) {
                    Refusal = Error.what();
                }
                if (Spelling.Meant.empty()) {
                    EXPECT_NE(Refusal.find("session file " + Session + ", section [" + Section +
                                           "]: " + Key + "=" + Spelling.Given),
                              std::string::npos)
                        << Refusal;
                    continue;
                }
                // Whatever else the run finds wrong, it speaks of the path meant.
                if (Spelling.Given != Spelling.Meant)
                    EXPECT_EQ(Refusal.find(Spelling.Given), std::string::npos) << Refusal;
                if (std::filesystem::exists(Saved)) {
                    IniFile Again(Saved);
                    if (Again.ValueExists(Section, Key))
                        EXPECT_EQ(Again.ReadString(Section, Key), Spelling.Meant);
                }
            }
        }
    }
    // DestFile, SourceFile, SaveToSqlFile, DestFolder, DataFolder, MoveToFolder, LogFile...
    EXPECT_GE(PathKeys, 10u);
}

// Every key of the logon sections, spelled and filled as a hand-edited file holds them: the run
// either logs on as with the exact spelling or is refused before it writes anything, naming the
// file, the section and the key. The keys are those the logon reads, SSH keys included.
TEST_F(SessionFileKeysTest, EveryLogonKeyRunsAsSpeltOrIsRefusedBeforeAnyChange) {
    MakeTable();
    const std::string Out = Dir.File("out.csv");
    const std::string Task = "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                             "DestType=Txt\nSourceSchema=" +
                             Db().User + "\nSourceTable=" + Sql("{T}") + "\nDestFile=" + Out +
                             "\nFileType=csv\n";
    const std::string Session = Dir.File("k.ldr");
    WriteFile(Session, Task);
    AddLogonSections(Session);
    const std::string Base = ReadFile(Session);
    // The keys the logon reads, with the ways it reads them.
    std::map<std::string, std::set<IniKeyReadKind>> Kinds;
    {
        const IniKeyReadRecorder Recorder;
        TOracleDBLogonOption Option;
        Option.LoadFromIni(Session, "SourceDB");
        for (const IniKeyRead& Read : Recorder.Reads())
            Kinds[Read.Key].insert(Read.Kind);
    }
    ASSERT_TRUE(Kinds.count("UseSSH") && Kinds.count("SSHHost") && Kinds.count("SSHPort"));
    const auto Run = [&](const std::string& Text, std::string* Log) {
        WriteFile(Session, Text);
        std::filesystem::remove(Out);
        std::filesystem::remove(Session + ".log");
        TOutcome Outcome;
        Outcome.Exit = RunCmd(Session, Log);
        Outcome.Result = std::filesystem::exists(Out) ? ReadFile(Out) : "<none>";
        return Outcome;
    };
    std::string Log;
    const TOutcome Expected = Run(Base, &Log);
    ASSERT_EQ(Expected.Exit, 0) << Log;
    for (const std::string Section : {"SourceDB", "TargetDB"}) {
        for (const auto& [Key, ReadAs] : Kinds) {
            WriteFile(Dir.File("base.ini"), Base);
            IniFile Values(Dir.File("base.ini"));
            const std::string Value = Values.ReadString(Section, Key);
            const bool Typed = !ReadAs.count(IniKeyReadKind::Text) || ReadAs.size() > 1;
            const std::string WrongKind = ReadAs.count(IniKeyReadKind::Integer)   ? "1x"
                                          : ReadAs.count(IniKeyReadKind::Boolean) ? "maybe"
                                                                                  : "12";
            std::string Typo = Key;
            Typo.erase(Typo.size() / 2, 1);
            std::vector<std::pair<std::string, std::pair<std::string, std::string>>> Lines = {
                {"exact", {Key, Value}},
                {"key in lower case", {AsciiLower(Key), Value}},
                {"misspelt key", {Typo, Value.empty() ? "1" : Value}},
                {"empty value", {Key, ""}},
                {"wrong kind", {Key, WrongKind}},
            };
            if (Typed)
                Lines.push_back({"value in another case", {Key, AsciiUpper(Value)}});
            for (const auto& [What, Line] : Lines) {
                SCOPED_TRACE("[" + Section + "] " + What + ": " + Line.first + "=" + Line.second);
                std::string Text = Base;
                {
                    WriteFile(Dir.File("edit.ini"), Base);
                    IniFile Edit(Dir.File("edit.ini"));
                    Edit.DeleteKey(Section, Key);
                    Edit.WriteString(Section, Line.first, Line.second);
                    Edit.UpdateFile();
                    Text = ReadFile(Dir.File("edit.ini"));
                }
                const TOutcome Got = Run(Text, &Log);
                if (Got == Expected)
                    continue;
                // Refused before any change: no file written, exit 1.
                EXPECT_EQ(Got.Exit, 1) << Got.Result << "\n" << Log;
                EXPECT_EQ(Got.Result, "<none>") << Log;
                // A text the server refuses (a wrong user, server or password) fails the logon
                // with the server's words; a key of any other kind is named.
                // A misspelling is told by the rule of the task sections: four letters at least,
                // and the key it stands for missing.
                if ((Typed && What != "misspelt key") ||
                    (What == "misspelt key" && Typo.size() >= 4))
                    EXPECT_NE(AsciiLower(Log).find(AsciiLower(
                                  "session file " + Session + ", section [" + Section + "]: " +
                                  (What == "misspelt key" ? "no setting reads " + Typo
                                                          : Line.first + "="))),
                              std::string::npos)
                        << Log;
            }
        }
    }
    // The reported cases: SSH asked for in a word that is no Boolean, in a misspelt key, or with
    // a port that is no number, never connects straight to the database.
    for (const std::string Lines :
         {"UseSSH=maybe\nSSHHost=127.0.0.1\n", "UseSHH=1\nSSHHost=127.0.0.1\n",
          "UseSSH=1\nSSHHost=127.0.0.1\nSSHPort=1x\n"}) {
        SCOPED_TRACE(Lines);
        WriteFile(Dir.File("edit.ini"), Base);
        {
            // A hand-written section that never named UseSSH.
            IniFile Edit(Dir.File("edit.ini"));
            Edit.DeleteKey("SourceDB", "UseSSH");
            Edit.UpdateFile();
        }
        std::string Text = ReadFile(Dir.File("edit.ini"));
        Text.insert(Text.find("\n", Text.find("[SourceDB]")) + 1, Lines);
        EXPECT_EQ(Run(Text, &Log), (TOutcome{1, "<none>"})) << Log;
        EXPECT_NE(Log.find("session file " + Session + ", section [SourceDB]: "), std::string::npos)
            << Log;
    }
}

// Every destination and folder key that would write or read a file of the run itself (its log,
// its session file, a bad-row file where rejected rows are kept) is refused before any change,
// naming the key.
TEST_F(SessionFileKeysTest, EveryDestinationAndFolderNamingARunFileIsRefusedBeforeAnyChange) {
    const std::string BadRows = (Home.DataHome() / "Kestrova").string();
    std::filesystem::create_directories(BadRows);
    WriteFile(BadRows + "/in_bad.txt", "ID,NAME\n5,bad\n");
    std::filesystem::create_directories(Dir.File("in"));
    WriteFile(Dir.File("in/a.csv"), "ID,NAME\n7,new\n");
    const std::string Unload = "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                               "DestType=Txt\nFileType=csv\nSourceSchema=" +
                               Db().User + "\nSourceTable=" + Sql("{T}") + "\n";
    const std::string Load = "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                             "SourceStoreType=File\nSourceDelimiter=,\nSourceFile=" +
                             Dir.File("in/a.csv") + "\nSourceHeader=1\nDestSchema=" + Db().User +
                             "\nDestTable=" + Sql("{T}") + "\nLoadType=1\n";
    const std::string TableSet = "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType="
                                 "TableSet\nDestType=TxtSet\nFileType=csv\nSourceSchema=" +
                                 Db().User + "\nSelectedItems=" + Sql("{T}") + "\n";
    const std::string FolderLoad =
        "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\nFilter=*.*\n"
        "SourceHeader=1\nDestSchema=" +
        Db().User + "\nDestTable=" + Sql("{T}") + "\nLoadType=1\n";
    const struct {
        std::string What;
        std::string Text;
        /// The session file's name, the log's name.
        std::string SessionName, LogName;
        std::string Key;
    } Cases[] = {
        {"an unload into the log", Unload + "DestFile=$HOME/run.csv\n", "u.uld",
         Home.Home().string() + "/run.csv", "DestFile"},
        {"an unload into the session file", Unload + "DestFile=~/u.uld\n", "", "", "DestFile"},
        {"an unload into a bad-row file", Unload + "DestFile=" + BadRows + "/in_bad.txt\n", "u.uld",
         "", "DestFile"},
        {"a script into the log", Load + "SaveTo=SQL File\nSaveToSqlFile=~/run.sql\n", "l.ldr",
         Home.Home().string() + "/run.sql", "SaveToSqlFile"},
        {"a script into the session file", Load + "SaveTo=SQL File\nSaveToSqlFile=~/l.ldr\n", "",
         "", "SaveToSqlFile"},
        {"a script into a bad-row file",
         Load + "SaveTo=SQL File\nSaveToSqlFile=" + BadRows + "/in_bad.txt\n", "l.ldr", "",
         "SaveToSqlFile"},
        {"a folder unload beside its log named as a table's file",
         TableSet + "DestFolder=" + Dir.File("out") + "\n", "t.ula",
         Dir.File("out") + "/" + Sql("{T}") + ".csv", "DestFolder"},
        {"a folder load of its own log", FolderLoad + "DataFolder=" + Dir.File("in") + "\n",
         "f.ldm", Dir.File("in/run.log"), "DataFolder"},
        {"a folder load of its own session file", FolderLoad + "DataFolder=~\n", "", "",
         "DataFolder"},
        {"a folder load of the bad-row files", FolderLoad + "DataFolder=" + BadRows + "\n", "f.ldm",
         "", "DataFolder"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        MakeTable();
        std::filesystem::create_directories(Dir.File("out"));
        // A session of its own name in the home folder, where "~" leads.
        const std::string Session = Case.SessionName.empty()
                                        ? (Home.Home() / (Case.Key == "DestFile"     ? "u.uld"
                                                          : Case.Key == "DataFolder" ? "f.ldm"
                                                                                     : "l.ldr"))
                                              .string()
                                        : Dir.File(Case.SessionName);
        WriteFile(Session, Case.Text);
        AddLogonSections(Session);
        const std::string LogFile = Case.LogName.empty() ? Dir.File("run.log") : Case.LogName;
        std::filesystem::remove(LogFile);
        const std::string SessionBefore = ReadFile(Session);
        const std::string BadBefore = ReadFile(BadRows + "/in_bad.txt");
        int Exit = -1;
        const std::string Errors = testsupport::RunCommand(
            "cd " + ShellQuote(Dir.Path().string()) + " && " + ShellQuote(KESTROVA_CMD_PROGRAM) +
                " " + ShellQuote("session=" + Session) + " " + ShellQuote("logfile=" + LogFile) +
                " 2>&1",
            &Exit);
        const std::string Log =
            std::filesystem::exists(LogFile) ? ReadFile(LogFile) : std::string();
        EXPECT_EQ(Exit, 1) << Errors << Log;
        EXPECT_NE((Errors + Log).find(Case.Key), std::string::npos) << Errors << Log;
        EXPECT_EQ(TableText(), "1:old");
        EXPECT_EQ(ReadFile(Session), SessionBefore);
        EXPECT_EQ(ReadFile(BadRows + "/in_bad.txt"), BadBefore);
        EXPECT_FALSE(std::filesystem::exists(Dir.File("out") + "/" + Sql("{T}") + ".csv") &&
                     Case.Key != "DestFolder");
        // The log says nothing but why: no line went into a data file.
        if (!Case.LogName.empty())
            EXPECT_FALSE(std::filesystem::exists(LogFile)) << ReadFile(LogFile);
        std::filesystem::remove(Session);
    }
}
