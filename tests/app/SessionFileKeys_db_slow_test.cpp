// Every key a load and an unload session read, spelled and filled the ways a hand-edited file
// holds them: an empty value, a value of the wrong kind, the value in another letter case, the key
// in lower case and a misspelt key; and every word key of every task kind that reads one, each
// word in another case, misspelt and empty. Each spelling either does exactly what the session
// with the exact spelling does (exit status, the table or file it leaves) or is refused with exit 1
// by a message naming the file, the section and the key; never anything else. A spelling is first
// read in this process as KestrovaCmd reads it before a run: one read as the exact spelling runs
// as it does, and a refusal is found there; the built KestrovaCmd runs the rest, and one spelling
// of each outcome, of each task kind.
// The key lists are checked against the keys the task's settings read, so a new key joins the
// table.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/FileLock.h"

#include "app/UDBConvertCmdLineProcessor.h"
#include "app/USessionSaver.h"

#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/logon/ULogonSection.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"
#include "support/UTextCaseInternal.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

/// Gives the file a time of its own: a text of the same size written within the clock's tick
/// would otherwise be taken for the one this process read before.
void NewStamp(const std::string& File) {
    static int Seconds = 0;
    std::filesystem::last_write_time(File, std::filesystem::file_time_type::clock::now() +
                                               std::chrono::seconds(++Seconds));
}

/// Runs the scope in another folder: the one the command line runs start in, so that a relative
/// name means in this process what it means to them.
class SessionKeysScopedFolder {
public:
    explicit SessionKeysScopedFolder(const std::filesystem::path& Folder)
        : Was(std::filesystem::current_path()) {
        std::filesystem::current_path(Folder);
    }
    ~SessionKeysScopedFolder() { std::filesystem::current_path(Was); }
    SessionKeysScopedFolder(const SessionKeysScopedFolder&) = delete;
    SessionKeysScopedFolder& operator=(const SessionKeysScopedFolder&) = delete;

private:
    std::filesystem::path Was;
};

/// What a run left: the exit status and what the destination holds.
struct TOutcome {
    int Exit = -1;
    std::string Result;
    bool operator==(const TOutcome&) const = default;
};

class SessionFileKeysTest : public sessioncmd::SessionCmdTest {
protected:
    /// The test's own statements go over the sides' logon while it holds one (HoldSides): each
    /// logon is a server process started and warmed anew, and most rows need no other.
    bool LogsOnAtSetUp() const override { return false; }

    /// The connection of the test's own statements: the held sides', or the test's.
    db::Connection& Own() {
        if (HeldSides)
            return HeldSides->Connection();
        LogOn();
        return Conn;
    }

    void MakeTable() {
        db::Connection& On = Own();
        try {
            On.ExecSQL(Sql("drop table {T} purge"));
        } catch (const db::EDatabaseError&) {
        }
        On.ExecSQL(Sql("create table {T} (ID NUMBER(10), NAME VARCHAR2(20))"));
        On.ExecSQL(Sql("insert into {T} values (1, 'old')"));
    }

    std::string TableText() {
        std::string Text;
        for (const auto& Row : Rows("select ID, NAME from {T} order by ID", &Own()))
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
        WriteWithLogonSections(Session, Text);
        std::filesystem::remove(Session + ".log");
        TOutcome Outcome;
        Outcome.Exit = RunCmd(Session, Log);
        Outcome.Result =
            Out.empty() ? TableText() : (std::filesystem::exists(Out) ? ReadFile(Out) : "<none>");
        return Outcome;
    }

    /// Writes the session text with the logon sections as AddLogonSections appends them, but
    /// without its safe save (a sync and a rename per section): the checks before a run and the
    /// runs write the session thousands of times. The sections are learnt once from
    /// AddLogonSections itself.
    void WriteWithLogonSections(const std::string& File, const std::string& Text) {
        if (!LogonSectionsTail) {
            const std::string Probe = Dir.File("logon-sections.ldr");
            const std::string Before = "[Probe]\nKey=1\n";
            WriteFile(Probe, Before);
            AddLogonSections(Probe);
            const std::string After = ReadFile(Probe);
            if (!After.starts_with(Before + "\n[")) {
                ADD_FAILURE() << "the logon sections are not appended after a blank line\n"
                              << After;
                WriteFile(File, Text);
                AddLogonSections(File);
                return;
            }
            LogonSectionsTail = After.substr(Before.size());
        }
        // A text ending in a blank line gets no second one.
        WriteFile(File, Text + (Text.ends_with("\n\n") ? LogonSectionsTail->substr(1)
                                                       : *LogonSectionsTail));
        std::filesystem::permissions(
            File, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace);
    }

    std::optional<std::string> LogonSectionsTail;

    /// Both database sides logged on once from the session file's [SourceDB] section, as the
    /// command line logs a task between two sides of one database on: one connection for both.
    class TOneLogonSides {
    public:
        explicit TOneLogonSides(const std::string& Session) : Factory("Oracle") {
            Factory.GetDBLogon()->IniLogon(Session, "SourceDB");
            TDBGlobalStore::SetSourceFactory(&Factory);
            TDBGlobalStore::SetDestFactory(&Factory);
            Convert.SetConnection(Factory.GetConnection());
            Source = NewSourceDBSide(Factory);
            SetSourceDBSide(Source.get());
            Dest = NewDestDBSide(Factory, Convert);
            SetDestDBSide(Dest.get());
        }
        ~TOneLogonSides() {
            SetSourceDBSide(nullptr);
            SetDestDBSide(nullptr);
            TDBGlobalStore::SetSourceFactory(nullptr);
            TDBGlobalStore::SetDestFactory(nullptr);
            Factory.GetDBLogon()->Disconnect();
        }
        TOneLogonSides(const TOneLogonSides&) = delete;
        TOneLogonSides& operator=(const TOneLogonSides&) = delete;
        db::Connection& Connection() { return *Factory.GetConnection(); }

        /// Publishes the sides to the option models, or takes them away.
        void Publish(bool On) {
            SetSourceDBSide(On ? Source.get() : nullptr);
            SetDestDBSide(On ? Dest.get() : nullptr);
            TDBGlobalStore::SetSourceFactory(On ? &Factory : nullptr);
            TDBGlobalStore::SetDestFactory(On ? &Factory : nullptr);
        }

    private:
        TDBObjectFactory Factory;
        TDBConvertObjectFactory Convert;
        std::unique_ptr<TSourceDBSide> Source;
        std::unique_ptr<TDestDBSide> Dest;
    };

    /// The database sides the option models reach while a session is read in this process,
    /// logged on from the session file's logon sections: those HoldSides logged on when it was
    /// called, or sides of their own for as long as this lasts.
    class TSidesForReads {
    public:
        TSidesForReads(const SessionFileKeysTest& Test, const std::string& Session) {
            if (Test.HeldSides)
                return;
            Source.emplace(Session, "SourceDB");
            Dest.emplace(Session, "TargetDB");
        }

    private:
        std::optional<onetask::LoggedOnSide> Source, Dest;
    };

    /// Logs the sides on from the session file for every read this test makes in this process.
    /// Each logon is a connection the server starts and warms anew, so a test reading many
    /// sessions holds one for all.
    void HoldSides(const std::string& Session) {
        HeldSides.reset();
        HeldSides = std::make_unique<TOneLogonSides>(Session);
    }

    std::unique_ptr<TOneLogonSides> HeldSides;

    /// The held sides (when any) taken away from the option models for as long as this lasts.
    class TUnpublishedSides {
    public:
        explicit TUnpublishedSides(TOneLogonSides* Sides) : Sides(Sides) {
            if (Sides)
                Sides->Publish(false);
        }
        ~TUnpublishedSides() {
            if (Sides)
                Sides->Publish(true);
        }
        TUnpublishedSides(const TUnpublishedSides&) = delete;
        TUnpublishedSides& operator=(const TUnpublishedSides&) = delete;

    private:
        TOneLogonSides* Sides;
    };

    /// Holds the sides logged on from the logon sections alone: every kind's session carries the
    /// same ones, so one logon serves the reads of all of them.
    void HoldLogonSides() {
        const std::string Sides = Dir.File("sides.ini");
        WriteFile(Sides, "");
        AddLogonSections(Sides);
        HoldSides(Sides);
    }

    /// How KestrovaCmd reads a session text before it runs anything: its refusal, or the
    /// warnings it logs and the settings it reads (saved again, and the session itself). Two
    /// texts read alike run alike: the run is decided by the reading, so a spelling read as the
    /// exact one needs no run of its own.
    struct TReading {
        std::optional<std::string> Refusal;
        std::vector<std::string> Warnings;
        std::string Saved;
        std::unique_ptr<TConvertSession> Session;

        /// Neither refused, and the same settings and warnings.
        bool RunsAs(const TReading& Other) const {
            return !Refusal && !Other.Refusal && Session && Other.Session &&
                   Warnings == Other.Warnings && Saved == Other.Saved &&
                   Session->SameAs(*Other.Session) && Other.Session->SameAs(*Session);
        }
    };

    /// The readings KestrovaCmd makes of the session texts before it runs anything, found as it
    /// finds them (each session read and checked, from the folder its runs start in) but in this
    /// process, logged on once for all. A refusal needs no run to be judged; the tables run one of
    /// them through KestrovaCmd too, so that the command line is seen to give it. The destination
    /// must be as a run finds it.
    std::vector<TReading> ReadingsBeforeRun(const std::string& Session,
                                            const std::vector<std::string>& Texts) {
        std::vector<TReading> Readings(Texts.size());
        if (Texts.empty())
            return Readings;
        WriteFile(Session, Texts.front());
        AddLogonSections(Session);
        NewStamp(Session);
        const SessionKeysScopedFolder InRunFolder(Dir.Path());
        const TSidesForReads Sides(*this, Session);
        const std::string Saved = Dir.File("reading.saved");
        for (size_t Index = 0; Index < Texts.size(); ++Index) {
            WriteWithLogonSections(Session, Texts[Index]);
            NewStamp(Session);
            // Without a task section the command line refuses by its own check: left to a run.
            if (TConvertTypeOptions::GetSessionSection(Session).empty())
                continue;
            TReading& Reading = Readings[Index];
            std::string Refusal;
            try {
                Reading.Session = Factory.NewSession(Session);
                Refusal = Reading.Session->Validate();
                Reading.Warnings = Reading.Session->GetLoadWarnings();
                if (Refusal.empty()) {
                    std::filesystem::remove(Saved);
                    Reading.Session->SaveToFile(Saved);
                    Reading.Saved = ReadFile(Saved);
                }
            } catch (const std::exception& Error) {
                Refusal = Error.what();
            }
            if (!Refusal.empty())
                Reading.Refusal = Refusal;
        }
        return Readings;
    }

    /// The reads the task's settings make of its section while the session is made (a sample
    /// whose files are not there still counts the keys read before it failed).
    std::vector<IniKeyRead> SectionReads(const std::string& Session, const std::string& Section) {
        const IniKeyReadRecorder Recorder;
        {
            const TSidesForReads Sides(*this, Session);
            try {
                (void)Factory.NewSession(Session);
            } catch (const std::exception& Error) {
                std::cout << Session << ": " << Error.what() << "\n";
            }
        }
        std::vector<IniKeyRead> Reads;
        for (const IniKeyRead& Read : Recorder.Reads())
            if (AsciiLower(Read.Section) == AsciiLower(Section))
                Reads.push_back(Read);
        return Reads;
    }

    /// The keys the task's settings look up in its section, in lower case.
    std::set<std::string> KeysRead(const std::string& Section, const std::string& Text) {
        const std::string Session = Dir.File("read.ldr");
        WriteFile(Session, Text);
        AddLogonSections(Session);
        std::set<std::string> Keys;
        const IniKeyReadRecorder Recorder;
        {
            const TSidesForReads Sides(*this, Session);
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
        WriteFile(Dir.File("sides.ldr"), Base);
        AddLogonSections(Dir.File("sides.ldr"));
        HoldSides(Dir.File("sides.ldr"));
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
        const auto ExpectNamed = [&Named](const std::string& Said, const std::string& Shown) {
            const size_t At = Said.find(Named);
            EXPECT_NE(At, std::string::npos) << Said;
            if (At != std::string::npos)
                EXPECT_NE(AsciiLower(Said.substr(At)).find(AsciiLower(Shown)), std::string::npos)
                    << Said;
        };
        // What a refused run leaves: the table or file as they were before it.
        const TOutcome Refused = {1, Out.empty() ? (MakeTable(), TableText()) : "<none>"};
        bool CmdRefused = false;
        const auto LinesOf = [](const TKeyCase& Item) {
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
            return Lines;
        };
        // Every spelling read before a run first, with the line an empty value means and the
        // exact spelling last: a spelling read as the exact one runs as that one ran, an empty
        // value read as the line it means runs as that line does. One of each is run too.
        std::vector<std::string> Texts;
        for (const TKeyCase& Item : Keys)
            for (const auto& [What, Line] : LinesOf(Item)) {
                Texts.push_back(SessionText(Section, Keys, Item.Key, Line));
                if (What == "empty value" && Item.EmptyMeans)
                    Texts.push_back(SessionText(Section, Keys, Item.Key, *Item.EmptyMeans));
            }
        Texts.push_back(Base);
        MakeTable();
        if (!Out.empty())
            std::filesystem::remove(Out);
        const auto Readings = ReadingsBeforeRun(Dir.File("k.ldr"), Texts);
        const TReading& ExactReading = Readings.back();
        ASSERT_FALSE(ExactReading.Refusal) << *ExactReading.Refusal;
        bool CmdSame = false, CmdMeant = false;
        size_t Judged = 0;
        for (const TKeyCase& Item : Keys) {
            for (const auto& [What, Line] : LinesOf(Item)) {
                SCOPED_TRACE(Item.Key + ", " + What + ": " + Line);
                const std::string Text = SessionText(Section, Keys, Item.Key, Line);
                const std::string Shown = Line.substr(0, Line.find('='));
                const TReading& Reading = Readings[Judged++];
                if (What == "empty value" && Item.EmptyMeans) {
                    const TReading& MeantReading = Readings[Judged++];
                    if (Reading.RunsAs(MeantReading) && CmdMeant)
                        continue;
                    CmdMeant |= Reading.RunsAs(MeantReading);
                    const TOutcome Got = Run(Text, Out, &Log);
                    std::string MeantLog;
                    const TOutcome Meant =
                        Run(SessionText(Section, Keys, Item.Key, *Item.EmptyMeans), Out, &MeantLog);
                    EXPECT_EQ(Got, Meant)
                        << "the empty value does not run as \"" << *Item.EmptyMeans << "\" does\n"
                        << Log << "\n"
                        << MeantLog;
                    continue;
                }
                if (const auto& Refusal = Reading.Refusal) {
                    ExpectNamed(*Refusal, Shown);
                    if (CmdRefused)
                        continue;
                    // The command line gives the refusal found here, before any change.
                    CmdRefused = true;
                    const TOutcome Got = Run(Text, Out, &Log);
                    EXPECT_EQ(Got.Exit, 1) << Log;
                    EXPECT_EQ(Got.Result, Refused.Result) << "a change before the refusal";
                    EXPECT_NE(Log.find(Refusal->substr(0, Refusal->find('\n'))), std::string::npos)
                        << *Refusal << "\n"
                        << Log;
                    continue;
                }
                if (Reading.RunsAs(ExactReading)) {
                    if (CmdSame)
                        continue;
                    // The command line runs a spelling read as the exact one as that one ran.
                    CmdSame = true;
                }
                const TOutcome Got = Run(Text, Out, &Log);
                if (Got == Expected)
                    continue;
                if (Item.Open.count(What)) {
                    std::cout << "still open: " << Item.Key << ", " << What << ": exit " << Got.Exit
                              << "\n";
                    continue;
                }
                EXPECT_EQ(Got.Exit, 1)
                    << "neither the same run nor a refusal: " << Got.Result << "\n"
                    << Log;
                ExpectNamed(Log, Shown);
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
    // Keys this table does not vary (the every-task-kind test walks them) and the older names.
    CheckEveryKey("Load", Keys, "",
                  {"columns", "logfile", "mapcolumns", "multiline", "savetosql",
                   "selectedcolumnnames", "sourceurl"});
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
    // A table source reads SourceStoreType, which an unload session need not give; the other keys
    // are older names or keys this table does not vary (the every-task-kind test walks them).
    CheckEveryKey("Unload", Keys, Out,
                  {"sourcestoretype", "columns", "errorstoallow", "fields", "logfile", "mapcolumns",
                   "selectedcolumnnames", "selectedfields", "showviews", "trailing",
                   "unloadfields"});
}

namespace {

/// The task kinds whose settings read words of a fixed list (IniFile::ReadWord): each one's keys
/// with the values its base run takes. The word keys themselves are not listed: they are the ones
/// the task's settings read as words, so a new word key joins by itself.
struct TWordTask {
    const char* Name;
    const char* Section;
    /// A load: its outcome is the table; otherwise the files in the output folder.
    bool Load;
};

const TWordTask WordTasks[] = {
    {"JsonLoad", "Load", true},          {"RdfLoad", "Load", true},
    {"JsonUnload", "Unload", false},     {"XmlUnload", "Unload", false},
    {"SqlUnload", "Unload", false},      {"ExcelUnload", "Unload", false},
    {"ExcelSetUnload", "Unload", false}, {"SelectFileUnload", "Unload", false},
};

void PrintTo(const TWordTask& Task, std::ostream* Out) {
    *Out << Task.Name;
}

using TKeyValues = std::vector<std::pair<std::string, std::string>>;

class SessionWordKeysTest : public SessionFileKeysTest,
                            public testing::WithParamInterface<TWordTask> {
protected:
    std::string OutFolder() const { return Dir.File("out"); }

    /// The keys of the task kind's base session.
    TKeyValues BaseKeys(const std::string& Kind) {
        const std::string Out = OutFolder();
        const TKeyValues LoadTarget = {{"DestSchema", Db().User},
                                       {"DestTable", Sql("{T}")},
                                       {"LoadType", "1"},
                                       {"SaveTo", "Database Table"},
                                       {"DestFields", "ID#NUMBER(10)##|NAME#VARCHAR2(200)##"},
                                       {"ErrorsToAllow", "0"}};
        const TKeyValues TableSource = {{"ConvertType", "TableToSelectFile"},
                                        {"SourceType", "Table"},
                                        {"SourceSchema", Db().User},
                                        {"SourceTable", Sql("{T}")},
                                        {"Columns", "1|2"},
                                        {"SelectedColumnNames", "ID|NAME"},
                                        {"LoadRowsType", "All"}};
        TKeyValues Keys;
        const auto Add = [&Keys](const TKeyValues& More) {
            Keys.insert(Keys.end(), More.begin(), More.end());
        };
        if (Kind == "JsonLoad") {
            WriteFile(Dir.File("in.json"), "{\"rows\": [\n{\"ID\": 7, \"NAME\": "
                                           "\"seven\"},\n{\"ID\": 8, \"NAME\": \"eight\"}\n]}\n");
            Add({{"ConvertType", "JsonToTable"},
                 {"SourceType", "Json"},
                 {"DestType", "Table"},
                 {"SourceStoreType", "File"},
                 {"SourceFile", Dir.File("in.json")},
                 {"SourceEncodingName", "utf8"},
                 {"DataItem", "rows"},
                 {"Sublevel", "1"},
                 {"Columns", "1|2"},
                 {"SelectedColumnNames", "ID|NAME"}});
            Add(LoadTarget);
        } else if (Kind == "RdfLoad") {
            WriteFile(Dir.File("in.nt"), "<http://e.org/7> <http://e.org/name> \"seven\" .\n"
                                         "<http://e.org/8> <http://e.org/name> \"eight\" .\n");
            Add({{"ConvertType", "RdfToTable"},
                 {"SourceType", "Rdf"},
                 {"DestType", "Table"},
                 {"SourceStoreType", "File"},
                 {"SourceFile", Dir.File("in.nt")},
                 {"RdfClassType", ""},
                 {"Columns", "1|3"},
                 {"SelectedColumnNames", "subject|object"},
                 {"DestFields", "ID#VARCHAR2(200)##|NAME#VARCHAR2(200)##"}});
            Add(LoadTarget);
            // The subjects are texts here.
            Keys.erase(std::find_if(Keys.begin(), Keys.end(), [](const auto& Key) {
                return Key.first == "DestFields" && Key.second.starts_with("ID#NUMBER");
            }));
        } else if (Kind == "JsonUnload") {
            Add(TableSource);
            Add({{"DestType", "Json"},
                 {"DestFile", Out + "/t.json"},
                 {"Encoding", "utf8"},
                 {"ArrayName", "rows"}});
        } else if (Kind == "XmlUnload") {
            Add(TableSource);
            Add({{"DestType", "Xml"},
                 {"DestFile", Out + "/t.xml"},
                 {"Encoding", "utf8"},
                 {"RootName", "Rows"},
                 {"RecordName", "Row"}});
        } else if (Kind == "SqlUnload") {
            Add(TableSource);
            // A script names the kind of database it is for: without it the session is refused.
            Add({{"DestType", "Sql"},
                 {"DestFile", Out + "/t.sql"},
                 {"Encoding", "utf8"},
                 {"DestDBType", "Oracle"},
                 {"DestSchema", "S"},
                 {"DestTable", "T2"},
                 {"DestUpdateKey", "ID"}});
        } else if (Kind == "SelectFileUnload") {
            // FileType names the kind of file: each of its words writes that kind.
            Add(TableSource);
            Add({{"DestType", "SelectFile"},
                 {"FileType", "Csv"},
                 {"DestFile", Out + "/t.out"},
                 {"Encoding", "utf8"},
                 {"DestDelimiter", ","}});
        } else if (Kind == "ExcelUnload") {
            // A name without a workbook's extension: FileType gives the format.
            Add(TableSource);
            Add({{"DestType", "Excel"}, {"DestFile", Out + "/t.dat"}, {"SheetName", "S"}});
        } else if (Kind == "ExcelSetUnload") {
            Add({{"ConvertType", "TableSetToSelectFileSet"},
                 {"SourceType", "TableSet"},
                 {"DestType", "ExcelSet"},
                 {"SourceSchema", Db().User},
                 {"SelectedItems", Sql("{T}")},
                 {"DestFolder", Out + "/books"},
                 {"DestFile", Out + "/all.xlsx"},
                 {"Encoding", "utf8"},
                 {"RecordLimit", "65536"}});
        }
        return Keys;
    }

    static std::string Text(const std::string& Section, const TKeyValues& Keys) {
        std::string Result = "[" + Section + "]\n";
        for (const auto& [Key, Value] : Keys)
            Result += Key + "=" + Value + "\n";
        return Result;
    }

    /// The keys with Key set to Value (added when missing), or left out when Value is none.
    static TKeyValues With(TKeyValues Keys, const std::string& Key,
                           const std::optional<std::string>& Value) {
        const auto Found = std::find_if(Keys.begin(), Keys.end(), [&Key](const auto& Item) {
            return AsciiLower(Item.first) == AsciiLower(Key);
        });
        if (Found != Keys.end())
            Keys.erase(Found);
        if (Value)
            Keys.emplace_back(Key, *Value);
        return Keys;
    }

    /// The output folder's files, each its name and its text (a workbook its kind alone).
    std::string OutText() const {
        std::vector<std::string> Files;
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(OutFolder()))
            if (Entry.is_regular_file())
                Files.push_back(Entry.path().string());
        std::sort(Files.begin(), Files.end());
        std::string Result;
        for (const std::string& File : Files) {
            const std::string Bytes = ReadFile(File);
            const std::string Kind = Bytes.starts_with("PK")                 ? "<XLSX>"
                                     : Bytes.starts_with("\xD0\xCF\x11\xE0") ? "<XLS>"
                                                                             : Bytes;
            Result += File.substr(OutFolder().size()) + ":" + Kind + "\n";
        }
        return Result;
    }

    TOutcome RunTask(const std::string& Section, const TKeyValues& Keys, std::string* Log) {
        MakeTable();
        std::filesystem::remove_all(OutFolder());
        std::filesystem::create_directories(OutFolder());
        const std::string Session = Dir.File("k.ldr");
        WriteWithLogonSections(Session, Text(Section, Keys));
        std::filesystem::remove(Session + ".log");
        TOutcome Outcome;
        Outcome.Exit = RunCmd(Session, Log);
        Outcome.Result = GetParam().Load ? TableText() : OutText();
        return Outcome;
    }

    /// The word keys the task's settings read in its section, by name as first read.
    std::vector<IniKeyRead> WordKeysRead(const std::string& Section, const TKeyValues& Keys) {
        const std::string Session = Dir.File("read.ldr");
        WriteFile(Session, Text(Section, Keys));
        AddLogonSections(Session);
        const IniKeyReadRecorder Recorder;
        {
            const TSidesForReads Sides(*this, Session);
            (void)Factory.NewSession(Session);
        }
        std::vector<IniKeyRead> Words;
        std::set<std::string> Seen;
        for (const IniKeyRead& Read : Recorder.Reads())
            if (Read.Kind == IniKeyReadKind::Word && Read.FileName == Session &&
                AsciiLower(Read.Section) == AsciiLower(Section) &&
                Seen.insert(AsciiLower(Read.Key)).second)
                Words.push_back(Read);
        return Words;
    }

    /// Whether the task, the key left out, says in the log the default it takes: its empty
    /// word would then stand for a setting the user never sees, and is refused.
    bool DefaultSaidWhenLeftOut(const std::string& Section, const TKeyValues& Keys,
                                const std::string& Key) {
        const std::string Session = Dir.File("left-out.ldr");
        WriteFile(Session, Text(Section, With(Keys, Key, std::nullopt)));
        AddLogonSections(Session);
        NewStamp(Session);
        const IniKeyReadRecorder Recorder;
        {
            const TSidesForReads Sides(*this, Session);
            (void)Factory.NewSession(Session);
        }
        return std::any_of(
            Recorder.Reads().begin(), Recorder.Reads().end(), [&](const IniKeyRead& Read) {
                return AsciiLower(Read.Key) == AsciiLower(Key) && !Read.DefaultSaid.empty();
            });
    }
};

/// The word in another letter case.
std::string OtherCase(const std::string& Word) {
    return AsciiUpper(Word) != Word ? AsciiUpper(Word) : AsciiLower(Word);
}

} // namespace

// Every word key of the task kind, each of its words spelt exactly and in another letter case,
// misspelt and empty: the other case runs as the exact spelling does; a misspelt word, and an
// empty one where the key takes none or says its default when left out, is refused before any
// change (exit 1, the table or the output folder as they were) naming the file, the section, the
// key and the words allowed; an empty word the key takes runs as the key left out does.
TEST_P(SessionWordKeysTest, EveryWordRunsInAnyCaseAndAnyOtherIsRefused) {
    const TWordTask& Task = GetParam();
    const TKeyValues Base = BaseKeys(Task.Name);
    MakeTable();
    WriteFile(Dir.File("sides.ldr"), Text(Task.Section, Base));
    AddLogonSections(Dir.File("sides.ldr"));
    HoldSides(Dir.File("sides.ldr"));
    const std::vector<IniKeyRead> Words = WordKeysRead(Task.Section, Base);
    ASSERT_FALSE(Words.empty()) << "the task reads no word key";
    std::string Log;
    MakeTable();
    const std::string Untouched = Task.Load ? TableText() : "";
    const std::string Named =
        "session file " + Dir.File("k.ldr") + ", section [" + Task.Section + "]: ";
    const auto ExpectNamesWords = [&](const std::string& Said, const std::string& Key,
                                      const IniKeyRead& Read) {
        const size_t At = Said.find(Named + Key + "=");
        EXPECT_NE(At, std::string::npos) << Said;
        if (At != std::string::npos)
            EXPECT_NE(Said.find("\"" + Read.Words.front() + "\"", At), std::string::npos)
                << "the words allowed are not named\n"
                << Said;
    };
    const auto ExpectRefused = [&](const TOutcome& Got, const std::string& Key,
                                   const IniKeyRead& Read) {
        EXPECT_EQ(Got.Exit, 1) << Log;
        EXPECT_EQ(Got.Result, Untouched) << "changed before the refusal\n" << Log;
        ExpectNamesWords(Log, Key, Read);
    };

    // Every spelling is read first as the command line reads it before a run: two spellings read
    // alike run alike, and a refusal is judged there. One of each kind of case is run too.
    std::vector<TKeyValues> Spelt;
    const auto Add = [&Spelt](TKeyValues Keys) {
        Spelt.push_back(std::move(Keys));
        return Spelt.size() - 1;
    };
    struct TWordCase {
        std::string Word;
        size_t Exact, Other;
    };
    struct TKeyCases {
        std::vector<TWordCase> Words;
        std::string Misspelt;
        size_t MisspeltAt, EmptyAt, LeftOutAt;
        bool EmptyRefused;
    };
    std::vector<TKeyCases> Cases;
    for (const IniKeyRead& Read : Words) {
        const std::string& Key = Read.Key;
        TKeyCases Case;
        for (const std::string& Word : Read.Words)
            Case.Words.push_back(
                {Word, Add(With(Base, Key, Word)), Add(With(Base, Key, OtherCase(Word)))});
        Case.Misspelt = Read.Words.front();
        Case.Misspelt.erase(Case.Misspelt.size() / 2, 1);
        Case.MisspeltAt = Add(With(Base, Key, Case.Misspelt));
        Case.EmptyAt = Add(With(Base, Key, ""));
        Case.LeftOutAt = Add(With(Base, Key, std::nullopt));
        // A key whose default is said when it is left out takes no empty word (issue 105:
        // RdfDataMode= and FieldNodeType= ran as the default with a warning).
        Case.EmptyRefused = !Read.EmptyTaken || DefaultSaidWhenLeftOut(Task.Section, Base, Key);
        Cases.push_back(std::move(Case));
    }
    // The base session last: it runs, or every case would be a refusal.
    const size_t BaseAt = Add(Base);
    std::vector<std::string> Texts;
    for (const TKeyValues& Keys : Spelt)
        Texts.push_back(Text(Task.Section, Keys));
    MakeTable();
    std::filesystem::remove_all(OutFolder());
    std::filesystem::create_directories(OutFolder());
    const auto Readings = ReadingsBeforeRun(Dir.File("k.ldr"), Texts);
    ASSERT_FALSE(Readings[BaseAt].Refusal) << *Readings[BaseAt].Refusal;

    bool CmdCase = false, CmdCaseRefused = false, CmdMisspelt = false, CmdEmpty = false,
         CmdLeftOut = false;
    // A refusal the reading gives is named there and run once; a spelling read as running is run
    // (and must be refused).
    const auto JudgeRefused = [&](size_t At, bool& CmdDone, const std::string& Key,
                                  const IniKeyRead& Read) {
        if (const auto& Refusal = Readings[At].Refusal) {
            ExpectNamesWords(*Refusal, Key, Read);
            if (CmdDone)
                return;
            // The command line gives the refusal found here, before any change.
            CmdDone = true;
        }
        ExpectRefused(RunTask(Task.Section, Spelt[At], &Log), Key, Read);
    };
    for (size_t Index = 0; Index < Words.size(); ++Index) {
        const IniKeyRead& Read = Words[Index];
        const std::string& Key = Read.Key;
        const TKeyCases& Case = Cases[Index];
        for (const TWordCase& Word : Case.Words) {
            SCOPED_TRACE(Key + "=" + Word.Word);
            const bool ReadAlike = Readings[Word.Other].RunsAs(Readings[Word.Exact]);
            if (ReadAlike && CmdCase)
                continue;
            CmdCase |= ReadAlike;
            // A word the base's other keys do not fit (a workbook without a sheet's name) is
            // refused in either case: in the same words, the two run alike.
            const auto& ExactRefusal = Readings[Word.Exact].Refusal;
            const bool RefusedAlike = ExactRefusal && Readings[Word.Other].Refusal == ExactRefusal;
            if (RefusedAlike && CmdCaseRefused)
                continue;
            CmdCaseRefused |= RefusedAlike;
            std::string ExactLog;
            const TOutcome Exact = RunTask(Task.Section, Spelt[Word.Exact], &ExactLog);
            const TOutcome Other = RunTask(Task.Section, Spelt[Word.Other], &Log);
            EXPECT_EQ(Other, Exact) << "another case runs otherwise\n" << Log << "\n" << ExactLog;
        }
        {
            SCOPED_TRACE(Key + "=" + Case.Misspelt);
            JudgeRefused(Case.MisspeltAt, CmdMisspelt, Key, Read);
        }
        SCOPED_TRACE(Key + "= (empty)");
        if (Case.EmptyRefused) {
            JudgeRefused(Case.EmptyAt, CmdEmpty, Key, Read);
            continue;
        }
        const bool ReadAlike = Readings[Case.EmptyAt].RunsAs(Readings[Case.LeftOutAt]);
        if (ReadAlike && CmdLeftOut)
            continue;
        CmdLeftOut |= ReadAlike;
        const TOutcome Empty = RunTask(Task.Section, Spelt[Case.EmptyAt], &Log);
        std::string LeftOutLog;
        EXPECT_EQ(Empty, RunTask(Task.Section, Spelt[Case.LeftOutAt], &LeftOutLog))
            << "the empty word runs otherwise than the key left out\n"
            << Log << "\n"
            << LeftOutLog;
    }
}

INSTANTIATE_TEST_SUITE_P(TaskKinds, SessionWordKeysTest, testing::ValuesIn(WordTasks),
                         [](const testing::TestParamInfo<TWordTask>& Info) {
                             return std::string(Info.param.Name);
                         });

// ---- Every key of every task kind ---------------------------------------------------------------
// Each kind's keys come from what its option models read from the base session (a key that a
// model starts to read joins by itself). Each key given empty, a value of the wrong kind and a
// value of 1 MB either runs as the base session does or is refused with exit 1 before anything is
// changed, by a message naming the file, the section and the key. Either way no line of the log
// is longer than a bound, and no message names a class or function of the program.

namespace {

/// One task kind: its session file's extension and section, its keys ({IN}, {OUT}, {DIR},
/// {USER} and {T} are filled in), and what it writes: "table", or a file or folder under the
/// test folder.
struct TTaskKind {
    const char* Name;
    const char* Ext;
    const char* Section;
    const char* Keys;
    const char* Out;
};

// The kind's name stands for it in the test's name, the same from one build to the next.
void PrintTo(const TTaskKind& Kind, std::ostream* Out) {
    *Out << Kind.Name;
}

const TTaskKind TaskKinds[] = {
    {"CsvLoad", ".ldr", "Load",
     "ConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\nSourceStoreType=File\n"
     "Columns=1|2\nSelectedColumnNames=ID|NAME\nMapColumns=0\nSourceFile={DIR}/in.csv\n"
     "SourceUrl=\nSourceEncodingName=utf8\nTxtStartRow=1\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
     "SourceHeader=1\nSourceMultiLine=0\nSourceColumnCount=2\nDestSchema={USER}\nDestTable={T}\n"
     "LoadType=3\nUpdateKey=ID\nSaveTo=Database Table\nSaveToSqlFile=\nSqlToSqlEncoding=\n"
     "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\n"
     "ErrorsToAllow=0\nLogFile=\n",
     "table"},
    {"JsonLoad", ".ldr", "Load",
     "ConvertType=JsonToTable\nSourceType=Json\nDestType=Table\nSourceStoreType=File\n"
     "Columns=1|2\nSelectedColumnNames=ID|NAME\nMapColumns=0\nSourceFile={DIR}/in.json\n"
     "SourceUrl=\nSourceEncodingName=utf8\nDataItem=\nSublevel=0\nRecordOn=\n"
     "ArrayDataMode=Use First Item\nArrayObjectValueMode=Whole JSON String\n"
     "DestSchema={USER}\nDestTable={T}\nLoadType=0\nSaveTo=Database Table\n"
     "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\n"
     "ErrorsToAllow=0\nLogFile=\n",
     "table"},
    {"CsvFolderLoad", ".ldm", "Load",
     "ConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\nDataFolder={DIR}/in\n"
     "Filter=*.csv\nColumns=1|2\nSelectedColumnNames=ID|NAME\nMapColumns=0\n"
     "SourceEncodingName=utf8\nTxtStartRow=1\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
     "SourceHeader=1\nSourceMultiLine=0\nSourceColumnCount=2\nDestSchema={USER}\nDestTable={T}\n"
     "LoadType=0\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\n"
     "LoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n",
     "table"},
    {"CsvUnload", ".uld", "Unload",
     "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\nSourceSchema={USER}\n"
     "SourceTable={T}\nColumns=1|2\nSelectedColumnNames=ID|NAME\nMapColumns=0\nDestFile={OUT}\n"
     "Encoding=utf8\nDestDelimiter=;\nDestQuotedBy=None\nDestQuotedNumber=0\nDestHeader=1\n"
     "DestTrailing=0\nDestReplaceCRLF=0\nFileType=csv\nFields=ID###|NAME###\nLoadRowsType=All\n"
     "LoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n",
     "out.csv"},
    // The kind of file named by FileType, as a window-saved unload names it.
    {"SelectFileUnload", ".uld", "Unload",
     "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=SelectFile\nFileType=Tsv\n"
     "SourceSchema={USER}\nSourceTable={T}\nColumns=1|2\nSelectedColumnNames=ID|NAME\n"
     "MapColumns=0\nDestFile={OUT}\nEncoding=utf8\nDestDelimiter=;\nDestQuotedBy=None\n"
     "DestQuotedNumber=0\nDestHeader=1\nDestTrailing=0\nDestReplaceCRLF=0\n"
     "Fields=ID###|NAME###\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\n"
     "LogFile=\n",
     "out.tsv"},
    {"SqlUnload", ".uld", "Unload",
     "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\nSourceSchema={USER}\n"
     "SourceTable={T}\nColumns=1|2\nSelectedColumnNames=ID|NAME\nMapColumns=0\nDestFile={OUT}\n"
     "Encoding=utf8\nDestDBType=Oracle\nDestSchema=SHOP\nDestTable=STAFF\nDestMode=Upsert\n"
     "DestUpdateKey=ID\nFields=ID###|NAME###\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\n"
     "ErrorsToAllow=0\nLogFile=\n",
     "out.sql"},
    {"XmlUnload", ".uld", "Unload",
     "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Xml\nSourceSchema={USER}\n"
     "SourceTable={T}\nColumns=1|2\nSelectedColumnNames=ID|NAME\nMapColumns=0\nDestFile={OUT}\n"
     "Encoding=utf8\nRootName=Staff\nRecordName=Person\nFieldNodeType=Attribute\n"
     "Fields=ID###|NAME###\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\n"
     "LogFile=\n",
     "out.xml"},
    {"QueryToJson", ".ulq", "Unload",
     "ConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Json\n"
     "Sql=select ID, NAME from {USER}.{T} order by ID\nColumns=\nSelectedColumnNames=\n"
     "MapColumns=0\nDestFile={OUT}\nEncoding=utf8\nJsonFormat=Array With Name\n"
     "ArrayName=staff\nFields=\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\n"
     "LogFile=\n",
     "out.json"},
    {"SheetUnload", ".uld", "Unload",
     "ConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema={USER}\n"
     "SourceTable={T}\nColumns=1|2\nSelectedColumnNames=ID|NAME\nMapColumns=0\nDestFile={OUT}\n"
     "Encoding=utf8\nFileType=Xlsx (Excel 2007)\nSheetName=Staff\nSaveType=Replace\n"
     "RecordLimit=1000\nReplaceExistFile=1\nFields=ID###|NAME###\nLoadRowsType=All\n"
     "LoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n",
     "out.xlsx"},
    {"TablesToCsvFiles", ".ula", "Unload",
     "ConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=CsvSet\n"
     "SourceSchema={USER}\nSelectedItems={T}\nDestFolder={OUT}\nEncoding=utf8\n"
     "DestDelimiter=,\nDestQuotedBy=\"\nDestQuotedNumber=0\nDestHeader=1\nDestTrailing=0\n"
     "DestReplaceCRLF=0\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\n"
     "LogFile=\n",
     "outset"},
    {"ExcelSetUnload", ".ula", "Unload",
     "ConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=ExcelSet\n"
     "SourceSchema={USER}\nSelectedItems={T}\nDestFolder={OUT}\nDestFile=\nEncoding=utf8\n"
     "FileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 File\nRecordLimit=65536\n"
     "LoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n",
     "books"},
    {"ExcelOneBookUnload", ".ula", "Unload",
     "ConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=ExcelSet\n"
     "SourceSchema={USER}\nSelectedItems={T}\nDestFolder=\nDestFile={OUT}\nEncoding=utf8\n"
     "FileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\nRecordLimit=65536\n"
     "LoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n",
     "book.xlsx"},
};

/// A task kind's base session, run or read with one key changed.
class TaskKindFixture : public SessionFileKeysTest {
protected:
    virtual const TTaskKind& Kind() const = 0;

    /// The kind's keys in order, each with its value.
    std::vector<std::pair<std::string, std::string>> BaseKeys() {
        std::vector<std::pair<std::string, std::string>> Keys;
        std::string Text = Kind().Keys;
        const std::map<std::string, std::string> Fill = {{"{DIR}", Dir.Path().string()},
                                                         {"{OUT}", Dir.File(Kind().Out)},
                                                         {"{USER}", Db().User},
                                                         {"{T}", Sql("{T}")},
                                                         {"{IN}", Dir.File("in.csv")}};
        for (const auto& [Mark, Value] : Fill)
            for (size_t At = Text.find(Mark); At != std::string::npos; At = Text.find(Mark, At))
                Text.replace(At, Mark.size(), Value);
        size_t Start = 0;
        while (Start < Text.size()) {
            const size_t End = Text.find('\n', Start);
            const std::string Line = Text.substr(Start, End - Start);
            const size_t Equals = Line.find('=');
            Keys.emplace_back(Line.substr(0, Equals), Line.substr(Equals + 1));
            Start = End + 1;
        }
        return Keys;
    }

    std::string KindText(const std::vector<std::pair<std::string, std::string>>& Keys,
                         const std::string& Changed, const std::string& Line) const {
        std::string Text = "[" + std::string(Kind().Section) + "]\n";
        // Made in place: a line of a megabyte is copied once, not once a step.
        size_t Size = Text.size() + Line.size() + 1;
        for (const auto& [Key, Value] : Keys)
            Size += Key.size() + Value.size() + 2;
        Text.reserve(Size);
        const std::string LowerChanged = AsciiLower(Changed);
        bool Done = false;
        for (const auto& [Key, Value] : Keys) {
            const bool Here = AsciiLower(Key) == LowerChanged;
            if (Here)
                Text += Line;
            else
                Text.append(Key).append(1, '=').append(Value);
            Text += '\n';
            Done |= Here;
        }
        if (!Done && !Changed.empty())
            Text += Line + "\n";
        return Text;
    }

    std::string SessionFile() const { return Dir.File(std::string("k") + Kind().Ext); }

    /// What the destination holds: the table's rows, or the output file's or folder's bytes.
    std::string DestText() {
        const std::string Out = Kind().Out;
        if (Out == "table")
            return TableText();
        const std::filesystem::path Path = Dir.File(Out);
        if (std::filesystem::is_directory(Path)) {
            std::string Text;
            std::set<std::string> Names;
            for (const auto& Entry : std::filesystem::directory_iterator(Path))
                Names.insert(Entry.path().filename().string());
            // A workbook stores the time it was written: only its presence is compared.
            for (const std::string& Name : Names)
                Text += Name + ":" +
                        (std::filesystem::path(Name).extension() == ".xlsx"
                             ? std::string("<workbook>")
                             : ReadFile((Path / Name).string())) +
                        "\n";
            return Text;
        }
        if (!std::filesystem::exists(Path))
            return "<none>";
        // A workbook stores the time it was written: only its presence is compared.
        return Path.extension() == ".xlsx" ? std::string("<workbook>") : ReadFile(Path.string());
    }

    void Prepare() {
        MakeTable();
        Own().ExecSQL(Sql("insert into {T} values (2, 'two')"));
        WriteFile(Dir.File("in.csv"), "ID,NAME\n2,new\n7,seven\n");
        WriteFile(Dir.File("in.json"),
                  "[{\"ID\":2,\"NAME\":\"new\"},{\"ID\":7,\"NAME\":\"seven\"}]");
        std::filesystem::create_directories(Dir.File("in"));
        WriteFile(Dir.File("in/a.csv"), "ID,NAME\n7,seven\n");
        const std::filesystem::path Out = Dir.File(Kind().Out);
        std::filesystem::remove_all(Out);
        if (Out.extension().empty() && std::string(Kind().Out) != "table")
            std::filesystem::create_directories(Out);
    }

    /// Runs the session text through KestrovaCmd, or, Forked, through the command line in a child
    /// forked from the test (RunCmdForked).
    TOutcome RunKind(const std::string& Text, std::string* Log, bool Forked = false) {
        Prepare();
        const std::string Session = SessionFile();
        WriteWithLogonSections(Session, Text);
        std::filesystem::remove(Session + ".log");
        TOutcome Outcome;
        if (Forked) {
            // The child logs on for itself: the sides held here are not its to reach.
            const TUnpublishedSides Unpublished(HeldSides.get());
            Outcome.Exit = RunCmdForked(Session, Log);
        } else {
            Outcome.Exit = RunCmd(Session, Log);
        }
        Outcome.Result = DestText();
        return Outcome;
    }

    /// Runs Text, which the check before a run refused with Refusal: the command line refuses it
    /// too, saying the refusal's first line, before any change (the destination still Before).
    /// Gives the run's log.
    std::string RunRefusedBeforeAnyChange(const std::string& Text, const std::string& Refusal,
                                          const std::string& Before) {
        std::string Log;
        const TOutcome Got = RunKind(Text, &Log);
        EXPECT_EQ(Got.Exit, 1) << Log.substr(0, 4000);
        EXPECT_EQ(Got.Result, Before) << "a change before the refusal";
        EXPECT_NE(Log.find(Refusal.substr(0, Refusal.find('\n'))), std::string::npos)
            << Log.substr(0, 4000);
        return Log;
    }

    /// The keys the kind's models read from its base session, each with the ways they read it
    /// (by the key in lower case); EmptyTaken gets the words whose empty value is their default.
    std::map<std::string, std::pair<std::string, std::set<IniKeyReadKind>>>
    KeysRead(const std::string& Base, std::set<std::string>* EmptyTaken = nullptr) {
        std::map<std::string, std::pair<std::string, std::set<IniKeyReadKind>>> Read;
        // Where sides are held, the destination was prepared with them.
        if (!HeldSides)
            Prepare();
        const std::string Session = SessionFile();
        WriteFile(Session, Base);
        AddLogonSections(Session);
        const IniKeyReadRecorder Recorder;
        {
            const TSidesForReads Sides(*this, Session);
            (void)Factory.NewSession(Session);
        }
        const std::string Section = Kind().Section;
        for (const IniKeyRead& One : Recorder.Reads())
            if (One.FileName == Session && AsciiLower(One.Section) == AsciiLower(Section)) {
                auto& Entry = Read[AsciiLower(One.Key)];
                if (Entry.first.empty())
                    Entry.first = One.Key;
                Entry.second.insert(One.Kind);
                if (EmptyTaken && One.Kind == IniKeyReadKind::Word && One.EmptyTaken)
                    EmptyTaken->insert(AsciiLower(One.Key));
            }
        return Read;
    }
};

class EveryTaskKindKeyTest : public TaskKindFixture,
                             public ::testing::WithParamInterface<TTaskKind> {
protected:
    const TTaskKind& Kind() const override { return GetParam(); }
};

/// The value of a key holding control bytes (SOH, ESC and its colour sequence, BEL) and the
/// noncharacters U+FFFE and U+FFFF between letters: a message quoting it whole would carry them
/// to the terminal or log reader.
const std::string ControlBytesValue = "A\x01"
                                      "B\x1b[31mC\x07"
                                      "D\xEF\xBF\xBE"
                                      "E\xEF\xBF\xBF";

/// Where the line holds a noncharacter as it stands (U+FDD0 to U+FDEF, U+FFFE, U+FFFF); npos when
/// it holds none.
size_t RawNoncharacterAt(std::string_view Line) {
    for (size_t At = 0; At + 2 < Line.size(); ++At) {
        const auto Byte = [&Line, At](size_t Index) {
            return static_cast<unsigned char>(Line[At + Index]);
        };
        if (Byte(0) == 0xEF && ((Byte(1) == 0xBF && Byte(2) >= 0xBE) ||
                                (Byte(1) == 0xB7 && Byte(2) >= 0x90 && Byte(2) <= 0xAF)))
            return At;
    }
    return std::string_view::npos;
}

/// The lines of the log longer than the bound, the messages that name a class or function of the
/// program ("TSqlCreator.GetUpdateSql", "Foo::Bar"), and those carrying a control byte or a
/// noncharacter as it stands (a value quoted is shown with \xNN).
std::vector<std::string> UnfitLines(const std::string& Log) {
    constexpr size_t LongestLine = 1000;
    static const std::regex CodeName(R"(\bT[A-Z][a-z]+[A-Za-z]*\.[A-Za-z]|[A-Za-z]::[A-Za-z])");
    std::vector<std::string> Unfit;
    size_t Start = 0;
    while (Start < Log.size()) {
        size_t End = Log.find('\n', Start);
        if (End == std::string::npos)
            End = Log.size();
        const std::string_view Line(Log.data() + Start, End - Start);
        if (Line.size() > LongestLine)
            Unfit.push_back("a line of " + std::to_string(Line.size()) +
                            " characters: " + std::string(Line.substr(0, 200)));
        else if (std::regex_search(Line.begin(), Line.end(), CodeName))
            Unfit.push_back("a code name: " + std::string(Line));
        else if (const auto Control = std::find_if(
                     Line.begin(), Line.end(),
                     [](char Byte) {
                         const auto Code = static_cast<unsigned char>(Byte);
                         return (Code < 0x20 && Byte != '\t' && Byte != '\r') || Code == 0x7f;
                     });
                 Control != Line.end())
            Unfit.push_back("a control byte " + std::to_string(static_cast<int>(*Control)) +
                            " as it stands: " + EscapeBytesForMessage(Line));
        else if (RawNoncharacterAt(Line) != std::string_view::npos)
            Unfit.push_back("a noncharacter as it stands: " + EscapeBytesForMessage(Line));
        Start = End + 1;
    }
    return Unfit;
}

} // namespace

TEST_P(EveryTaskKindKeyTest, EachKeyEmptyOfTheWrongKindOrHugeRunsAsGivenOrIsRefusedByName) {
    const auto Keys = BaseKeys();
    const std::string Base = KindText(Keys, "", "");
    const std::string Section = GetParam().Section;
    WriteFile(SessionFile(), Base);
    AddLogonSections(SessionFile());
    HoldSides(SessionFile());
    Prepare();

    // The keys the kind's models read, with the ways they read them; the words whose empty value
    // is taken as their default (the word key test checks those runs).
    std::set<std::string> EmptyTaken;
    const auto Read = KeysRead(Base, &EmptyTaken);
    ASSERT_FALSE(Read.empty());

    std::string Log;
    const TOutcome Expected = RunKind(Base, &Log);
    ASSERT_EQ(Expected.Exit, 0) << Log;
    EXPECT_TRUE(UnfitLines(Log).empty()) << Log;
    Prepare();
    const std::string Before = DestText();
    const std::string Named = "session file " + SessionFile() + ", section [" + Section + "]: ";
    const std::string Huge(size_t{1} << 20, 'Q');
    const auto ValuesOf = [&Huge](const std::set<IniKeyReadKind>& Kinds) {
        const std::string WrongKind = Kinds.count(IniKeyReadKind::Integer)   ? "1x"
                                      : Kinds.count(IniKeyReadKind::Boolean) ? "maybe"
                                                                             : "12";
        return std::vector<std::pair<std::string, std::string>>{
            {"empty", ""},
            {"wrong kind", WrongKind},
            {"1 MB", Huge},
            {"control bytes", ControlBytesValue}};
    };
    // Each value is read as the command line reads it before a run, every value first, the base
    // session last: a refusal is judged there, and a value read as the base session is runs as
    // the base session ran. One of each is run too.
    std::vector<std::string> Texts;
    for (const auto& [Lower, Entry] : Read)
        for (const auto& [What, Value] : ValuesOf(Entry.second))
            Texts.push_back(KindText(Keys, Entry.first, Entry.first + "=" + Value));
    Texts.push_back(Base);
    Prepare();
    const auto Readings = ReadingsBeforeRun(SessionFile(), Texts);
    const TReading& BaseReading = Readings.back();
    ASSERT_FALSE(BaseReading.Refusal) << *BaseReading.Refusal;
    size_t Judged = 0;
    bool CmdRefused = false, CmdSame = false;
    // Texts read alike run alike: a run is made once for each reading, and a text read as one
    // already run is judged by that run's outcome and log.
    struct TRunOf {
        const TReading* Reading;
        TOutcome Outcome;
        std::string Log;
    };
    std::vector<TRunOf> Runs;
    size_t RunsMade = 0, RunsShared = 0;
    const auto RunOnce = [&](const std::string& Text, const TReading& Reading) {
        for (const TRunOf& Run : Runs)
            if (Reading.RunsAs(*Run.Reading)) {
                ++RunsShared;
                Log = Run.Log;
                return Run.Outcome;
            }
        ++RunsMade;
        const TOutcome Got = RunKind(Text, &Log);
        Runs.push_back({&Reading, Got, Log});
        return Got;
    };
    for (const auto& [Lower, Entry] : Read) {
        const auto& [Key, Kinds] = Entry;
        for (const auto& [What, Value] : ValuesOf(Kinds)) {
            SCOPED_TRACE(Key + ", " + What);
            // The text read above (a value of 1 MB is not made again).
            const std::string& Text = Texts[Judged];
            const TReading& Reading = Readings[Judged++];
            // Control bytes may be a text key's to hold; whatever the run does with them, no
            // message carries them as they stand.
            if (What == std::string("control bytes")) {
                if (Reading.Refusal) {
                    for (const std::string& Line : UnfitLines(*Reading.Refusal))
                        ADD_FAILURE() << Line;
                    continue;
                }
                // Read as the base session is, it runs as that one ran (its log was checked).
                const bool AsBase = Reading.RunsAs(BaseReading);
                if (AsBase && CmdSame)
                    continue;
                CmdSame |= AsBase;
                const TOutcome Got = RunOnce(Text, Reading);
                if (AsBase)
                    EXPECT_EQ(Got, Expected) << Log.substr(0, 4000);
                for (const std::string& Line : UnfitLines(Log))
                    ADD_FAILURE() << Line;
                continue;
            }
            if (const auto& Refusal = Reading.Refusal) {
                for (const std::string& Line : UnfitLines(*Refusal))
                    ADD_FAILURE() << Line;
                if (!(Value.empty() && EmptyTaken.count(Lower))) {
                    const size_t At = Refusal->find(Named);
                    EXPECT_NE(At, std::string::npos) << Refusal->substr(0, 4000);
                    if (At != std::string::npos)
                        EXPECT_NE(AsciiLower(Refusal->substr(At, 4000)).find(Lower),
                                  std::string::npos)
                            << "the refusal names no key " << Key << "\n"
                            << Refusal->substr(0, 4000);
                }
                if (CmdRefused)
                    continue;
                // The command line gives the refusal found here, before any change.
                CmdRefused = true;
                Log = RunRefusedBeforeAnyChange(Text, *Refusal, Before);
                for (const std::string& Line : UnfitLines(Log))
                    ADD_FAILURE() << Line;
                continue;
            }
            if (Reading.RunsAs(BaseReading)) {
                if (CmdSame)
                    continue;
                // The command line runs a value read as the base session's as that one ran.
                CmdSame = true;
            }
            const TOutcome Got = RunOnce(Text, Reading);
            for (const std::string& Line : UnfitLines(Log))
                ADD_FAILURE() << Line;
            if (Got == Expected)
                continue;
            // A text or path key has no wrong kind: another name, text, relative path or
            // delimiter or quote character (an empty quote: none) is the user's to give, and runs.
            if (Got.Exit == 0 && !Kinds.empty() &&
                std::all_of(Kinds.begin(), Kinds.end(), [](IniKeyReadKind Kind) {
                    return Kind == IniKeyReadKind::Text || Kind == IniKeyReadKind::Path ||
                           Kind == IniKeyReadKind::Name || Kind == IniKeyReadKind::Layout;
                }))
                continue;
            if (Value.empty() && EmptyTaken.count(Lower))
                continue;
            EXPECT_EQ(Got.Exit, 1) << "neither the same run nor a refusal\n" << Log.substr(0, 4000);
            EXPECT_EQ(Got.Result, Before) << "a change before the refusal";
            const size_t At = Log.find(Named);
            EXPECT_NE(At, std::string::npos) << Log.substr(0, 4000);
            if (At != std::string::npos)
                EXPECT_NE(AsciiLower(Log.substr(At, 4000)).find(Lower), std::string::npos)
                    << "the refusal names no key " << Key << "\n"
                    << Log.substr(0, 4000);
        }
    }
    RecordProperty("RunsMade", static_cast<int>(RunsMade));
    RecordProperty("RunsShared", static_cast<int>(RunsShared));
}

/// The load kind's session, for the checks of the session saver.
class SaverCatalogueReadsTest : public TaskKindFixture {
protected:
    const TTaskKind& Kind() const override { return TaskKinds[0]; }
};

/// The window's save of a session it read: the check whether the session changed reads the file
/// again, and the save writes the table's declared columns. Both describe the same table at the
/// same moment: the catalogue is read for it once, and the columns are saved with their sizes.
TEST_F(SaverCatalogueReadsTest, ASaveAfterTheChangeCheckReadsTheTablesColumnsOnce) {
    const std::string Base = KindText(BaseKeys(), "", "");
    WriteFile(SessionFile(), Base);
    AddLogonSections(SessionFile());
    HoldSides(SessionFile());
    Prepare();
    const std::unique_ptr<TConvertSession> Session = Factory.NewSession(SessionFile());
    std::vector<std::string> CatalogueReads;
    HeldSides->Connection().SetTraceHook([&CatalogueReads](const db::TraceEvent& Event) {
        if (Event.EventKind == db::TraceEvent::Kind::Open &&
            AsciiUpper(Event.Text).find("ALL_TAB_COLUMNS") != std::string::npos)
            CatalogueReads.push_back(Event.Text);
    });
    TSessionSaver Saver(*Session);
    EXPECT_EQ(Saver.ConfirmSave(), TYesNoAnswer::No);
    const std::string Saved = Dir.File("saved.ldr");
    Session->SaveToFile(Saved);
    HeldSides->Connection().SetTraceHook({});
    EXPECT_EQ(CatalogueReads.size(), 1U) << ::testing::PrintToString(CatalogueReads);
    EXPECT_NE(ReadFile(Saved).find("DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##"),
              std::string::npos)
        << ReadFile(Saved);

    // A statement sent since (the table changed) has the save read the columns anew.
    CatalogueReads.clear();
    HeldSides->Connection().SetTraceHook([&CatalogueReads](const db::TraceEvent& Event) {
        if (Event.EventKind == db::TraceEvent::Kind::Open &&
            AsciiUpper(Event.Text).find("ALL_TAB_COLUMNS") != std::string::npos)
            CatalogueReads.push_back(Event.Text);
    });
    Own().ExecSQL(Sql("alter table {T} modify (NAME VARCHAR2(30))"));
    Session->SaveToFile(Saved);
    HeldSides->Connection().SetTraceHook({});
    EXPECT_EQ(CatalogueReads.size(), 1U) << ::testing::PrintToString(CatalogueReads);
    EXPECT_NE(ReadFile(Saved).find("|NAME#VARCHAR2(30)##"), std::string::npos) << ReadFile(Saved);
}

INSTANTIATE_TEST_SUITE_P(TaskKinds, EveryTaskKindKeyTest, ::testing::ValuesIn(TaskKinds),
                         [](const ::testing::TestParamInfo<TTaskKind>& Info) {
                             return std::string(Info.param.Name);
                         });

// ---- Names of tables, schemas and columns with a control byte --------------------------------
// DestTable=T<0x01> with LoadType=1 emptied and loaded T, exit 0: the names are matched and sent
// without the bytes around them. Fields=ID###|NA<0x01>ME### wrote "NA<0x01>ME" into scripts and
// headers; SheetName=Ro<0x01>ws made a workbook no reader opens, exit 0. Every key of every task
// kind that names a table, schema or view, or columns, or is written into a file's XML (as the
// kind's models read it), with a control byte at its start, at its end or inside it (and U+FFFE in
// a file's XML), is refused before any change, naming the file, section and key and showing the
// byte as \xNN.

class EveryTaskKindNameKeyTest : public TaskKindFixture,
                                 public ::testing::WithParamInterface<TTaskKind> {
protected:
    const TTaskKind& Kind() const override { return GetParam(); }
};

TEST_P(EveryTaskKindNameKeyTest, AControlByteAnywhereIsRefusedBeforeAnyChange) {
    const auto Keys = BaseKeys();
    const std::string Base = KindText(Keys, "", "");
    const std::string Section = GetParam().Section;
    std::map<std::string, std::string> Values;
    for (const auto& [Key, Value] : Keys)
        Values[AsciiLower(Key)] = Value;
    std::vector<std::pair<std::string, std::string>> Changed; // key, text
    std::vector<std::string> Lines;
    std::vector<std::string> Shown; // the refused byte as the refusal shows it
    const auto Read = KeysRead(Base);
    for (const auto& [Lower, Entry] : Read) {
        const auto& [Key, Kinds] = Entry;
        const bool InFile = Kinds.count(IniKeyReadKind::FileText) != 0;
        if (!Kinds.count(IniKeyReadKind::Name) && !Kinds.count(IniKeyReadKind::Columns) && !InFile)
            continue;
        // An empty table name is the table's own name with the byte; an empty column list (of
        // entries of its own shape) is left as it is.
        std::string Value = Values.count(Lower) ? Values[Lower] : "";
        if (Value.empty() && !Kinds.count(IniKeyReadKind::Name))
            continue;
        if (Value.empty())
            Value = Sql("{T}");
        // A vertical tab or form feed is no blank of the file either; one inside the first name
        // reaches the server, scripts and headers as it stands.
        std::vector<std::pair<std::string, std::string>> Each = {
            {Key + "=" + Value + "\x01", "\\x01"},
            {Key + "=\x1b" + Value, "\\x1B"},
            {Key + "=" + Value + "\x0b", "\\x0B"},
            {Key + "=\x0c" + Value, "\\x0C"}};
        if (!Kinds.count(IniKeyReadKind::Name) && Value.size() > 1)
            Each.emplace_back(Key + "=" + Value.substr(0, 1) + "\x01" + Value.substr(1), "\\x01");
        if (InFile)
            Each.emplace_back(Key + "=" + Value.substr(0, 1) + "\xEF\xBF\xBE" + Value.substr(1),
                              "U+FFFE");
        for (const auto& [Line, Byte] : Each) {
            Changed.emplace_back(Key, KindText(Keys, Key, Line));
            Lines.push_back(Line);
            Shown.push_back(Byte);
        }
    }
    if (Changed.empty())
        GTEST_SKIP() << "the kind reads no name of a table, schema or column";
    std::vector<std::string> Texts;
    for (const auto& Each : Changed)
        Texts.push_back(Each.second);
    Prepare();
    const std::string Before = DestText();
    const auto Readings = ReadingsBeforeRun(SessionFile(), Texts);
    const std::string Named = "session file " + SessionFile() + ", section [" + Section + "]: ";
    for (size_t Index = 0; Index < Changed.size(); ++Index) {
        SCOPED_TRACE(EscapeBytesForMessage(Lines[Index]));
        const auto& Refusal = Readings[Index].Refusal;
        ASSERT_TRUE(Refusal) << "taken";
        const size_t At = Refusal->find(Named + Changed[Index].first + "=");
        EXPECT_NE(At, std::string::npos) << *Refusal;
        EXPECT_NE(Refusal->find(Shown[Index]), std::string::npos) << *Refusal;
        for (const std::string& Line : UnfitLines(*Refusal))
            ADD_FAILURE() << Line;
    }
    // Through the command line: a table's name where the kind has one, a load emptying its table
    // first (LoadType=1, Replace), as the case was found.
    size_t First = 0;
    while (First + 1 < Changed.size() &&
           !Read.at(AsciiLower(Changed[First].first)).second.count(IniKeyReadKind::Name))
        ++First;
    std::string Text = Texts[First];
    if (const size_t At = Text.find("\nLoadType="); At != std::string::npos)
        Text.replace(At + 10, Text.find('\n', At + 1) - At - 10, "1");
    ASSERT_TRUE(Readings[First].Refusal);
    const std::string Log = RunRefusedBeforeAnyChange(Text, *Readings[First].Refusal, Before);
    for (const std::string& Line : UnfitLines(Log))
        ADD_FAILURE() << Line;
    // Before any logon (it was refused after one): a logon that cannot be made, to a port where
    // nothing listens, is never tried. Each key with a byte at its end and, where it has one,
    // inside.
    for (size_t Index = 0; Index < Changed.size(); ++Index) {
        if (Shown[Index] == "\\x1B" || Shown[Index] == "\\x0B" || Shown[Index] == "\\x0C")
            continue;
        SCOPED_TRACE("before the logon: " + EscapeBytesForMessage(Lines[Index]));
        const std::string Session = SessionFile();
        WriteFile(Session, Texts[Index]);
        std::filesystem::remove(Session + ".log");
        std::string Refused;
        EXPECT_EQ(RunCmd(Session, &Refused,
                         {"oracle_username=" + Db().User, "oracle_password=x",
                          "oracle_database=127.0.0.1:1:ORCL"}),
                  1)
            << Refused;
        EXPECT_NE(Refused.find(Named + Changed[Index].first + "="), std::string::npos) << Refused;
        EXPECT_EQ(Refused.find("ORA-"), std::string::npos) << Refused;
    }
}

INSTANTIATE_TEST_SUITE_P(TaskKinds, EveryTaskKindNameKeyTest, ::testing::ValuesIn(TaskKinds),
                         [](const ::testing::TestParamInfo<TTaskKind>& Info) {
                             return std::string(Info.param.Name);
                         });

// ---- An encoding of no name of the list ---------------------------------------------------------
// A JSON load took SourceEncodingName=no-such-enc (the row loaded, exit 0) and windows-1525 (its
// bytes "not valid") where a text load refuses the line. Every kind whose models read the key
// refuses a name of no encoding before any change, naming the file, the section and the key.

class EveryEncodingKeyTest : public TaskKindFixture,
                             public ::testing::WithParamInterface<TTaskKind> {
protected:
    const TTaskKind& Kind() const override { return GetParam(); }
};

TEST_P(EveryEncodingKeyTest, ANameOfNoEncodingIsRefusedBeforeAnyChange) {
    const auto Keys = BaseKeys();
    const std::string Base = KindText(Keys, "", "");
    if (!KeysRead(Base).count("sourceencodingname"))
        GTEST_SKIP() << "the kind reads no encoding of its source";
    Prepare();
    const std::string Before = DestText();
    const std::string Session = SessionFile();
    const std::string Named =
        "session file " + Session + ", section [" + std::string(Kind().Section) + "]: ";
    for (const char* Name : {"no-such-enc", "windows-1525"}) {
        const std::string Line = std::string("SourceEncodingName=") + Name;
        SCOPED_TRACE(Line);
        WriteFile(Session, KindText(Keys, "SourceEncodingName", Line));
        AddLogonSections(Session);
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), 1) << Log;
        const size_t At = Log.find(Named + "SourceEncodingName=");
        EXPECT_NE(At, std::string::npos) << Log;
        if (At != std::string::npos)
            EXPECT_NE(Log.find("is no encoding of the list", At), std::string::npos) << Log;
        EXPECT_EQ(DestText(), Before) << Log;
    }
}

INSTANTIATE_TEST_SUITE_P(TaskKinds, EveryEncodingKeyTest, ::testing::ValuesIn(TaskKinds),
                         [](const ::testing::TestParamInfo<TTaskKind>& Info) {
                             return std::string(Info.param.Name);
                         });

// ---- A load's script without its file, or in place of its source -------------------------------
// SaveTo=SQL File with SaveToSqlFile empty or missing (or SaveToSqlFile naming the load's own
// SourceFile, which the script would replace) was refused only after the logon (issue 105). Every
// kind whose models read SaveToSqlFile, each way of asking for a script without a file and each
// name of its source, is refused before any logon, to a port where nothing listens, naming the
// file, the section and the key, the source kept.

class EveryLoadScriptKeyTest : public TaskKindFixture,
                               public ::testing::WithParamInterface<TTaskKind> {
protected:
    const TTaskKind& Kind() const override { return GetParam(); }
};

TEST_P(EveryLoadScriptKeyTest, AScriptWithoutItsFileOrOverItsSourceIsRefusedBeforeAnyLogon) {
    const auto Keys = BaseKeys();
    const std::string Base = KindText(Keys, "", "");
    const auto Read = KeysRead(Base);
    if (!Read.count("savetosqlfile"))
        GTEST_SKIP() << "the kind writes no SQL script in place of its table";
    // The kind's keys with some set (or left out, for an empty value of Missing).
    const auto With = [&Keys, this](const std::map<std::string, std::optional<std::string>>& Set) {
        std::string Text = "[" + std::string(Kind().Section) + "]\n";
        std::set<std::string> Done;
        for (const auto& [Key, Value] : Keys) {
            const auto Found = Set.find(Key);
            if (Found == Set.end())
                Text += Key + "=" + Value + "\n";
            else if (Found->second)
                Text += Key + "=" + *Found->second + "\n";
            Done.insert(Key);
        }
        for (const auto& [Key, Value] : Set)
            if (!Done.count(Key) && Value)
                Text += Key + "=" + *Value + "\n";
        return Text;
    };
    // The file the load reads, as its keys name it, and another spelling of it.
    std::string Source;
    for (const auto& [Key, Value] : Keys)
        if (Key == "SourceFile")
            Source = Value;
        else if (Key == "DataFolder")
            Source = Value + "/a.csv";
    ASSERT_FALSE(Source.empty());
    const std::filesystem::path SourcePath(Source);
    const std::string Respelt = (SourcePath.parent_path() / "." / SourcePath.filename()).string();
    const std::vector<std::map<std::string, std::optional<std::string>>> Cases = {
        {{"SaveTo", "SQL File"}, {"SaveToSqlFile", ""}},
        {{"SaveTo", "sql file"}, {"SaveToSqlFile", std::nullopt}},
        {{"SaveTo", "Database Table"}, {"SaveToSql", "1"}, {"SaveToSqlFile", ""}},
        {{"SaveTo", "SQL File"}, {"SaveToSqlFile", "''"}},
        {{"SaveTo", "SQL File"}, {"SaveToSqlFile", Source}, {"LoadType", "1"}},
        {{"SaveTo", "SqlFile"}, {"SaveToSqlFile", Respelt}},
    };
    Prepare();
    const std::string SourceBefore = ReadFile(Source);
    const std::string Session = SessionFile();
    const std::string Named =
        "session file " + Session + ", section [" + std::string(Kind().Section) + "]: ";
    for (const auto& Case : Cases) {
        const std::string Text = With(Case);
        SCOPED_TRACE(Text);
        WriteFile(Session, Text);
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log,
                         {"oracle_username=" + Db().User, "oracle_password=x",
                          "oracle_database=127.0.0.1:1:ORCL"}),
                  1)
            << Log;
        const size_t At = Log.find(Named);
        EXPECT_NE(At, std::string::npos) << Log;
        if (At != std::string::npos)
            EXPECT_NE(Log.find("SaveToSqlFile", At), std::string::npos) << Log;
        EXPECT_EQ(Log.find("ORA-"), std::string::npos) << Log;
        EXPECT_EQ(ReadFile(Source), SourceBefore) << "the source was written";
        for (const std::string& Line : UnfitLines(Log))
            ADD_FAILURE() << Line;
    }
}

INSTANTIATE_TEST_SUITE_P(TaskKinds, EveryLoadScriptKeyTest, ::testing::ValuesIn(TaskKinds),
                         [](const ::testing::TestParamInfo<TTaskKind>& Info) {
                             return std::string(Info.param.Name);
                         });

// ---- Every key of every task kind, as a hand-edited file may hold it ----------------------------
// Each key of each kind (the keys its models read from the base session) left out, moved above the
// first section, written without its "=", quoted, given twice, and with blanks or a tab around its
// value. A line above the first section
// or without "=" is refused naming its line; a quoted path is that path; a quoted number, Boolean
// or word is refused naming the key; a key given twice is refused or said in the log; a key left
// out runs as the base session does, is refused naming the key, or its default is said in the log.
// One test per kind and spelling, so that they run side by side. Each spelling is judged by what
// the command line finds before it runs anything (the session read and checked), which needs no
// run; a left-out key read otherwise than the base session, saying no default, is run.

namespace {

enum class TKeySpelling {
    Missing,
    AboveFirstSection,
    WithoutEquals,
    Quoted,
    GivenTwice,
    UnderUnknownSection,
    QuotedEmpty,
    UnbalancedQuote,
    UnknownKind,
    OtherExtension,
    OtherDestExtension,
    QuotedKeyName,
    HeaderWithText,
    BooleanWord,
    UnprintableBytes,
    BlanksAndTabsAround
};

const char* SpellingName(TKeySpelling Spelling) {
    switch (Spelling) {
    case TKeySpelling::Missing:
        return "Missing";
    case TKeySpelling::AboveFirstSection:
        return "AboveFirstSection";
    case TKeySpelling::WithoutEquals:
        return "WithoutEquals";
    case TKeySpelling::Quoted:
        return "Quoted";
    case TKeySpelling::GivenTwice:
        return "GivenTwice";
    case TKeySpelling::UnderUnknownSection:
        return "UnderUnknownSection";
    case TKeySpelling::QuotedEmpty:
        return "QuotedEmpty";
    case TKeySpelling::UnbalancedQuote:
        return "UnbalancedQuote";
    case TKeySpelling::UnknownKind:
        return "UnknownKind";
    case TKeySpelling::OtherExtension:
        return "OtherExtension";
    case TKeySpelling::OtherDestExtension:
        return "OtherDestExtension";
    case TKeySpelling::QuotedKeyName:
        return "QuotedKeyName";
    case TKeySpelling::HeaderWithText:
        return "HeaderWithText";
    case TKeySpelling::BooleanWord:
        return "BooleanWord";
    case TKeySpelling::UnprintableBytes:
        return "UnprintableBytes";
    case TKeySpelling::BlanksAndTabsAround:
        return "BlanksAndTabsAround";
    }
    return "";
}

struct TKindSpelling {
    const TTaskKind* Kind;
    TKeySpelling Spelling;
};

void PrintTo(const TKindSpelling& Row, std::ostream* Out) {
    *Out << Row.Kind->Name << "_" << SpellingName(Row.Spelling);
}

std::vector<TKindSpelling> KindSpellings() {
    std::vector<TKindSpelling> Rows;
    for (const TTaskKind& Kind : TaskKinds)
        for (const TKeySpelling Spelling :
             {TKeySpelling::Missing, TKeySpelling::AboveFirstSection, TKeySpelling::WithoutEquals,
              TKeySpelling::Quoted, TKeySpelling::GivenTwice, TKeySpelling::UnderUnknownSection,
              TKeySpelling::QuotedEmpty, TKeySpelling::UnbalancedQuote, TKeySpelling::UnknownKind,
              TKeySpelling::OtherExtension, TKeySpelling::OtherDestExtension,
              TKeySpelling::QuotedKeyName, TKeySpelling::HeaderWithText, TKeySpelling::BooleanWord,
              TKeySpelling::UnprintableBytes, TKeySpelling::BlanksAndTabsAround})
            Rows.push_back({&Kind, Spelling});
    return Rows;
}

/// Whether a line of the log names the key (as a word, in any letter case).
bool LogNamesKey(const std::string& Log, const std::string& Key) {
    const std::regex Word("(^|[^A-Za-z0-9_])" + Key + "($|[^A-Za-z0-9_])", std::regex::icase);
    return std::regex_search(Log, Word);
}

class EveryKeySpellingTest : public TaskKindFixture,
                             public ::testing::WithParamInterface<TKindSpelling> {
protected:
    const TTaskKind& Kind() const override { return *GetParam().Kind; }

    /// What the command line finds in the session text before it runs anything.
    struct TChecked {
        /// The refusal; empty when the session would run.
        std::string Refusal;
        std::vector<std::string> Warnings;
        std::unique_ptr<TConvertSession> Session;
    };

    /// Check of the text with the logon sections appended, the whole then changed by Edit (a
    /// logon section's header edited).
    TChecked Check(const std::string& Text,
                   const std::function<void(std::string&)>& Edit = nullptr) {
        const std::string Session = SessionFile();
        WriteWithLogonSections(Session, Text);
        if (Edit) {
            std::string Whole = ReadFile(Session);
            Edit(Whole);
            WriteFile(Session, Whole);
        }
        NewStamp(Session);
        TChecked Checked;
        try {
            Checked.Session = Factory.NewSession(Session);
            Checked.Refusal = Checked.Session->Validate();
            Checked.Warnings = Checked.Session->GetLoadWarnings();
        } catch (const std::exception& Error) {
            Checked.Refusal = Error.what();
        }
        return Checked;
    }

    /// The base session's text with the key's line replaced by Line (an empty Line leaves it
    /// out; a key the base lacks is added last).
    std::string WithLine(const std::string& Key, const std::string& Line) {
        return KindText(BaseKeys(), Key, Line);
    }
};

} // namespace

TEST_P(EveryKeySpellingTest, EachKeyRunsAsGivenIsRefusedByNameOrItsDefaultIsSaid) {
    const auto Keys = BaseKeys();
    const std::string Base = KindText(Keys, "", "");
    const std::string Section = Kind().Section;
    WriteFile(SessionFile(), Base);
    AddLogonSections(SessionFile());
    HoldSides(SessionFile());
    Prepare();
    const auto Read = KeysRead(Base);
    ASSERT_FALSE(Read.empty());
    const std::string Named = "session file " + SessionFile() + ", section [" + Section + "]: ";
    // The key's value in the base session; nothing for a key (an older name) it leaves out.
    const auto ValueOf = [&Keys](const std::string& Lower) -> std::optional<std::string> {
        for (const auto& [Key, Value] : Keys)
            if (AsciiLower(Key) == Lower)
                return Value;
        return std::nullopt;
    };
    const TKeySpelling Spelling = GetParam().Spelling;
    // The refusal names the file, the section and then the key (in any letter case).
    const auto ExpectRefusalNamesKey = [&Named](const std::string& Refusal,
                                                const std::string& Lower, const char* Taken) {
        const size_t At = Refusal.find(Named);
        EXPECT_NE(At, std::string::npos) << Taken << "\n" << Refusal;
        if (At != std::string::npos)
            EXPECT_NE(AsciiLower(Refusal.substr(At)).find(Lower), std::string::npos) << Refusal;
    };

    if (Spelling == TKeySpelling::Missing) {
        std::string Log;
        const TOutcome Expected = RunKind(Base, &Log);
        ASSERT_EQ(Expected.Exit, 0) << Log;
        Prepare();
        const std::string Before = DestText();
        // Each key left out is read as the command line reads it before a run, every key first
        // and the base session last: a refusal is judged there, a key read as the base session
        // runs as it ran, and a default said in the reading is said in the log. One of each is
        // run too.
        std::vector<std::string> Texts;
        for (const auto& [Lower, Entry] : Read)
            if (ValueOf(Lower))
                Texts.push_back(WithLine(Entry.first, ""));
        Texts.push_back(Base);
        const auto Readings = ReadingsBeforeRun(SessionFile(), Texts);
        const TReading& BaseReading = Readings.back();
        ASSERT_FALSE(BaseReading.Refusal) << *BaseReading.Refusal;
        size_t Judged = 0;
        bool CmdRefused = false, CmdSame = false, CmdSaid = false;
        for (const auto& [Lower, Entry] : Read) {
            const std::string& Key = Entry.first;
            if (!ValueOf(Lower))
                continue;
            SCOPED_TRACE(Key + " left out");
            const std::string Text = WithLine(Key, "");
            const TReading& Reading = Readings[Judged++];
            if (const auto& Refusal = Reading.Refusal) {
                const size_t At = Refusal->find(Named);
                EXPECT_TRUE(
                    (At != std::string::npos &&
                     AsciiLower(Refusal->substr(At, 4000)).find(Lower) != std::string::npos) ||
                    LogNamesKey(*Refusal, Key))
                    << "a refusal that names no key\n"
                    << Refusal->substr(0, 4000);
                if (CmdRefused)
                    continue;
                // The command line gives the refusal found here, before any change.
                CmdRefused = true;
                Log = RunRefusedBeforeAnyChange(Text, *Refusal, Before);
                continue;
            }
            if (Reading.RunsAs(BaseReading)) {
                if (CmdSame)
                    continue;
                // The command line runs a session read as the base one as that one ran.
                CmdSame = true;
                EXPECT_EQ(RunKind(Text, &Log), Expected) << Log.substr(0, 4000);
                continue;
            }
            if (!Reading.Refusal && Reading.Session &&
                std::any_of(
                    Reading.Warnings.begin(), Reading.Warnings.end(),
                    [&Key](const std::string& Warning) { return LogNamesKey(Warning, Key); })) {
                if (CmdSaid)
                    continue;
                // The command line says in its log the default the reading says.
                CmdSaid = true;
                RunKind(Text, &Log);
                EXPECT_TRUE(LogNamesKey(Log, Key)) << Log.substr(0, 4000);
                continue;
            }
            // The command line has run a session of each outcome above; this run shows what
            // this key's leaving out does, whatever process runs it.
            const TOutcome Got = RunKind(Text, &Log, /*Forked=*/true);
            if (Got == Expected)
                continue;
            const size_t At = Log.find(Named);
            if (Got.Exit == 1 && At != std::string::npos &&
                AsciiLower(Log.substr(At, 4000)).find(Lower) != std::string::npos) {
                EXPECT_EQ(Got.Result, Before) << "a change before the refusal";
                continue;
            }
            if (LogNamesKey(Log, Key))
                continue;
            ADD_FAILURE() << "neither the same run, a refusal nor the default said: exit "
                          << Got.Exit << "\n"
                          << Got.Result.substr(0, 1000) << "\n"
                          << Log.substr(0, 4000);
        }
        return;
    }

    // The other spellings are judged before any run: the tables and files are not touched.
    {
        const TChecked Checked = Check(Base);
        ASSERT_EQ(Checked.Refusal, "");
    }
    size_t Judged = 0;
    if (Spelling == TKeySpelling::UnknownKind) {
        // A kind of no list is refused, naming every kind of the code's own list.
        const TChecked Got = Check(WithLine("ConvertType", "ConvertType=Nonsense"));
        const size_t At = Got.Refusal.find(Named + "ConvertType=Nonsense is none of the words ");
        EXPECT_NE(At, std::string::npos) << Got.Refusal;
        for (const TKindSessionFileSetting& One : KnownSessionFileSettings())
            EXPECT_NE(Got.Refusal.find("\"" + One.ConvertType + "\""), std::string::npos)
                << Got.Refusal;
        return;
    }
    if (Spelling == TKeySpelling::OtherExtension) {
        // Saved under each extension of the code's list, the task is the one its section names;
        // an extension that names another kind is said.
        const TChecked Own = Check(Base);
        ASSERT_TRUE(Own.Session);
        const std::string OwnExt = std::string(Kind().Ext).substr(1);
        for (const TSessionFileExt& Ext : KnownSessionFileExts())
            for (const std::string& Spelt : {Ext.Ext, AsciiUpper(Ext.Ext)}) {
                SCOPED_TRACE(Spelt);
                const std::string Other = Dir.File("other" + Spelt);
                WriteFile(Other, Base);
                AddLogonSections(Other);
                NewStamp(Other);
                std::unique_ptr<TConvertSession> Session;
                std::string Refusal;
                try {
                    Session = Factory.NewSession(Other);
                    Refusal = Session->Validate();
                } catch (const std::exception& Error) {
                    Refusal = Error.what();
                }
                ASSERT_TRUE(Session) << Refusal;
                EXPECT_EQ(Refusal, "");
                EXPECT_TRUE(Session->SameAs(*Own.Session)) << "the extension changed the task";
                const bool Warned = std::any_of(
                    Session->GetLoadWarnings().begin(), Session->GetLoadWarnings().end(),
                    [&](const std::string& Warning) {
                        return Warning.find("has the extension " + Spelt) != std::string::npos &&
                               Warning.find("rename the file to ." + OwnExt) != std::string::npos;
                    });
                EXPECT_EQ(Warned, GetKindSessionFileSetting(Ext.ConvertType).Ext != OwnExt);
            }
        return;
    }
    if (Spelling == TKeySpelling::OtherDestExtension) {
        // The destination file named with each extension of the code's list: an extension of
        // another format is refused, naming the file and both formats; a workbook kind the program
        // does not write is refused for a workbook, naming DestFile.
        const TChecked Own = Check(Base);
        ASSERT_TRUE(Own.Session);
        const auto* FileDest = dynamic_cast<const TFileDestOptions*>(
            &Own.Session->GetDestSetOptions().GetDestOptions());
        if (!FileDest || ValueOf("destfile").value_or("").empty())
            return; // the task names no file (a folder of files, a table)
        const std::string Written = FileDest->GetDestType();
        // The refusal names FileType as the user spelt it (its first word in capitals), not as
        // it was read.
        const auto ExpectRespeltFileTypeNamed = [&](const std::string& File) {
            const std::string Value = ValueOf("filetype").value_or("");
            if (Value.empty())
                return;
            const std::string Respelt = AsciiUpper(Value.substr(0, Value.find(' ')));
            const TChecked Got =
                Check(WithLine("DestFile", "DestFile=" + File), [&](std::string& Whole) {
                    const size_t At = Whole.find("FileType=" + Value + "\n");
                    ASSERT_NE(At, std::string::npos);
                    Whole.replace(At, 9 + Value.size(), "FileType=" + Respelt);
                });
            EXPECT_NE(Got.Refusal.find(IniSettingForMessage("FileType", Respelt) + " and "),
                      std::string::npos)
                << Got.Refusal;
        };
        for (const auto& [Ext, Format] : DestFileExtensions())
            for (const std::string& Spelt : {Ext, AsciiUpper(Ext)}) {
                SCOPED_TRACE(Spelt);
                const std::string File = Dir.File("named." + Spelt);
                const TChecked Got = Check(WithLine("DestFile", "DestFile=" + File));
                if (DestFormatFamily(Written) == "Excel" && (Ext == "xlsb" || Ext == "xlsm")) {
                    EXPECT_NE(Got.Refusal.find(Named + "DestFile=" + File + ": the extension ." +
                                               Spelt + " names a"),
                              std::string::npos)
                        << Got.Refusal;
                    EXPECT_NE(Got.Refusal.find(".xls, .xlsx"), std::string::npos) << Got.Refusal;
                    continue;
                }
                // A workbook's name of the other format than its FileType is refused naming both
                // (it wrote the name's format unsaid).
                const std::string Type = AsciiLower(ValueOf("filetype").value_or(""));
                if (DestFormatFamily(Written) == "Excel" &&
                    ((Ext == "xls" && Type.starts_with("xlsx")) ||
                     (Ext == "xlsx" && (Type == "xls" || Type.starts_with("xls "))))) {
                    EXPECT_NE(Got.Refusal.find(" and " + IniSettingForMessage("DestFile", File) +
                                               " name two workbook formats"),
                              std::string::npos)
                        << Got.Refusal;
                    ExpectRespeltFileTypeNamed(File);
                    continue;
                }
                // A name of another format is refused naming the key that chose the format,
                // DestFile and both formats (it was written as the task's format, warned of).
                if (DestFormatFamily(Format) != DestFormatFamily(Written)) {
                    EXPECT_NE(Got.Refusal.find(" and " + IniSettingForMessage("DestFile", File) +
                                               " name two formats (the file's extension ." + Spelt +
                                               " names the format " + DestFormatWord(Format) +
                                               ", the task writes " + DestFormatWord(Written) +
                                               ")"),
                              std::string::npos)
                        << Got.Refusal;
                    if (Got.Refusal.find(IniSettingForMessage(
                            "FileType", ValueOf("filetype").value_or(""))) != std::string::npos)
                        ExpectRespeltFileTypeNamed(File);
                    continue;
                }
                EXPECT_EQ(Got.Refusal, "");
            }
        return;
    }
    if (Spelling == TKeySpelling::HeaderWithText) {
        // Text after a section's "]" in any section the task reads: refused naming the line, and
        // so through the command line before any change.
        const std::string Before = DestText();
        bool Ran = false;
        for (const std::string Name : {Section, std::string("SourceDB"), std::string("TargetDB")})
            for (const std::string Tail : {" extra", "]", " ; note"}) {
                const std::string Header = "[" + Name + "]";
                SCOPED_TRACE(Header + Tail);
                std::string Edited;
                const auto Edit = [&](std::string& Whole) {
                    const size_t At = Whole.find(Header + "\n");
                    ASSERT_NE(At, std::string::npos) << Whole;
                    Whole.insert(At + Header.size(), Tail);
                    Edited = Whole;
                };
                const TChecked Got = Check(Base, Edit);
                const size_t Line = static_cast<size_t>(std::count(
                                        Edited.begin(),
                                        Edited.begin() + static_cast<std::ptrdiff_t>(
                                                             Edited.find(Header + Tail + "\n")),
                                        '\n')) +
                                    1;
                // The header names its own section: the line is placed in the file alone.
                EXPECT_NE(Got.Refusal.find("session file " + SessionFile() + ": line " +
                                           std::to_string(Line) + ", \"" + Header + Tail +
                                           "\", holds \""),
                          std::string::npos)
                    << Got.Refusal;
                if (!Got.Refusal.empty() && !std::exchange(Ran, true)) {
                    std::string Log;
                    WriteFile(SessionFile(), Edited);
                    const int Exit = RunCmd(SessionFile(), &Log);
                    EXPECT_EQ(Exit, 1) << Log.substr(0, 4000);
                    EXPECT_EQ(DestText(), Before) << "a change before the refusal";
                    EXPECT_NE(Log.find(Got.Refusal), std::string::npos) << Log.substr(0, 4000);
                }
            }
        return;
    }
    if (Spelling == TKeySpelling::UnprintableBytes) {
        // Control bytes and bytes of no UTF-8 in a key name or a value are shown as \xNN in
        // every message about them, never written raw into the log.
        const auto Raw = [](const std::string& Said) {
            for (const char Char : Said)
                if (static_cast<unsigned char>(Char) < 0x20 && Char != '\n' && Char != '\r')
                    return true;
            return Said.find('\xFF') != std::string::npos;
        };
        {
            const TChecked Got = Check(Base + "Odd\x01Key\xFF=1\n");
            EXPECT_EQ(Got.Refusal, "");
            bool Shown = false;
            for (const std::string& Warning : Got.Warnings) {
                EXPECT_FALSE(Raw(Warning)) << Warning;
                Shown |= Warning.find("Odd\\x01Key\\xFF") != std::string::npos;
            }
            EXPECT_TRUE(Shown) << testing::PrintToString(Got.Warnings);
        }
        for (const auto& [Lower, Entry] : Read) {
            const auto& [Key, Kinds] = Entry;
            if (Key.size() < 4 || !ValueOf(Lower))
                continue;
            // One letter of the key a control byte: taken for its misspelling, shown as \xNN.
            std::string Typo = Key;
            Typo[Typo.size() / 2] = '\x01';
            SCOPED_TRACE(Key);
            const TChecked Got = Check(WithLine(Key, Typo + "=" + *ValueOf(Lower)));
            EXPECT_FALSE(Raw(Got.Refusal)) << Got.Refusal;
            std::string Shown = Key;
            Shown.replace(Shown.size() / 2, 1, "\\x01");
            // A key the task's kind is made from (DestType) is missed before the keys are read:
            // refused then for what it lacks, naming the file and the section.
            EXPECT_TRUE(Got.Refusal.find(Named + "no setting reads " + Shown) !=
                            std::string::npos ||
                        (Got.Refusal.find(Named) != std::string::npos &&
                         Got.Refusal.find(Shown) == std::string::npos))
                << Got.Refusal;
            ++Judged;
            if (!Kinds.count(IniKeyReadKind::Boolean) && !Kinds.count(IniKeyReadKind::Integer))
                continue;
            // A value of the wrong kind holding such bytes is refused showing them.
            const TChecked Wrong = Check(WithLine(Key, Key + "=\x02\xC3(x"));
            EXPECT_FALSE(Raw(Wrong.Refusal)) << Wrong.Refusal;
            EXPECT_NE(Wrong.Refusal.find(Key + "=\\x02\\xC3(x"), std::string::npos)
                << Wrong.Refusal;
        }
        EXPECT_GT(Judged, 0u);
        return;
    }
    if (Spelling == TKeySpelling::BlanksAndTabsAround) {
        // A tab at an unquoted value's end was trimmed as a blank is: DestDelimiter=;<TAB> wrote
        // ";" unsaid (issue 105). Every key is read without the blanks and tabs around its
        // value, as the reader's rule has it; but a key whose value is a character of a text
        // file's layout (a delimiter, a quote: the keys read so) refuses a tab taken away, naming
        // it, and says blanks taken away, as either may be the character meant.
        std::vector<std::string> Texts = {Base};
        struct TCase {
            std::string Key;
            bool Layout;
            std::string Line;
        };
        std::vector<TCase> Cases;
        for (const auto& [Lower, Entry] : Read) {
            const auto& [Key, Kinds] = Entry;
            const std::optional<std::string> Value = ValueOf(Lower);
            const bool Layout = Kinds.count(IniKeyReadKind::Layout) != 0;
            // The class is the keys read so: a delimiter or quote key read otherwise is missed.
            if (Lower.ends_with("delimiter") || Lower.ends_with("quotedby"))
                EXPECT_TRUE(Layout) << Key << " is not read as a character of the layout";
            if (!Value || Value->empty())
                continue;
            for (const std::string& Line :
                 Layout ? std::vector<std::string>{Key + "=" + *Value + "\t", Key + "=\t" + *Value,
                                                   Key + " = " + *Value + " "}
                        : std::vector<std::string>{Key + "=" + *Value + "\t"}) {
                Cases.push_back({Key, Layout, Line});
                Texts.push_back(WithLine(Key, Line));
            }
        }
        const auto Readings = ReadingsBeforeRun(SessionFile(), Texts);
        const TReading& BaseReading = Readings.front();
        ASSERT_FALSE(BaseReading.Refusal) << *BaseReading.Refusal;
        std::optional<size_t> RefusedTab, SaidBlanks;
        for (size_t Index = 0; Index < Cases.size(); ++Index) {
            const TCase& Case = Cases[Index];
            const TReading& Got = Readings[Index + 1];
            SCOPED_TRACE(EscapeBytesForMessage(Case.Line));
            if (!Case.Layout) {
                // Read as the value without the tab.
                EXPECT_TRUE(Got.RunsAs(BaseReading)) << Got.Refusal.value_or("");
                ++Judged;
                continue;
            }
            if (Case.Line.find('\t') != std::string::npos) {
                ASSERT_TRUE(Got.Refusal) << "the tab is taken away unsaid";
                ExpectRefusalNamesKey(*Got.Refusal, AsciiLower(Case.Key), "a tab taken away");
                EXPECT_NE(Got.Refusal->find("has a tab at its "), std::string::npos)
                    << *Got.Refusal;
                EXPECT_NE(Got.Refusal->find("\\x09"), std::string::npos) << *Got.Refusal;
                if (!RefusedTab)
                    RefusedTab = Index;
            } else {
                ASSERT_FALSE(Got.Refusal) << *Got.Refusal;
                ASSERT_TRUE(Got.Session);
                EXPECT_TRUE(Got.Session->SameAs(*BaseReading.Session))
                    << "the blanks changed the task";
                EXPECT_TRUE(std::any_of(Got.Warnings.begin(), Got.Warnings.end(),
                                        [&](const std::string& Warning) {
                                            return Warning.find("session file " + SessionFile()) !=
                                                       std::string::npos &&
                                                   LogNamesKey(Warning, Case.Key) &&
                                                   Warning.find("blanks") != std::string::npos;
                                        }))
                    << testing::PrintToString(Got.Warnings);
                if (!SaidBlanks)
                    SaidBlanks = Index;
            }
            ++Judged;
        }
        // Through the command line: the tab refused before any change, the blanks said in the log
        // of a run that does what the base session does.
        if (RefusedTab) {
            Prepare();
            const std::string Before = DestText();
            RunRefusedBeforeAnyChange(Texts[*RefusedTab + 1], *Readings[*RefusedTab + 1].Refusal,
                                      Before);
        }
        if (SaidBlanks) {
            std::string Log;
            const TOutcome Expected = RunKind(Base, &Log);
            ASSERT_EQ(Expected.Exit, 0) << Log;
            EXPECT_EQ(RunKind(Texts[*SaidBlanks + 1], &Log), Expected) << Log.substr(0, 4000);
            EXPECT_NE(Log.find("the blanks around " + Cases[*SaidBlanks].Key + "'s value"),
                      std::string::npos)
                << Log.substr(0, 4000);
        }
        EXPECT_GT(Judged, 0u);
        return;
    }
    for (const auto& [Lower, Entry] : Read) {
        const auto& [Key, Kinds] = Entry;
        const std::string Value = ValueOf(Lower).value_or("1");
        switch (Spelling) {
        case TKeySpelling::AboveFirstSection: {
            SCOPED_TRACE(Key + " above the first section");
            const TChecked Got = Check(Key + "=" + Value + "\n" + WithLine(Key, ""));
            // Placed where it stands, in no section.
            const size_t At =
                Got.Refusal.find("session file " + SessionFile() + ": line 1, \"" + Key + "=");
            EXPECT_NE(At, std::string::npos) << Got.Refusal;
            if (At != std::string::npos)
                EXPECT_NE(Got.Refusal.find(
                              "\", stands above the first section ([" + Section + "], line 2)", At),
                          std::string::npos)
                    << Got.Refusal;
            ++Judged;
            break;
        }
        case TKeySpelling::WithoutEquals: {
            // A value holding "=" would make another key of the line, which the key check names.
            if (Value.find('=') != std::string::npos)
                break;
            const std::string Line = Value.empty() ? Key : Key + " " + Value;
            SCOPED_TRACE(Line);
            const TChecked Got = Check(WithLine(Key, Line));
            const size_t At = Got.Refusal.find(Named + "line ");
            EXPECT_NE(At, std::string::npos) << Got.Refusal;
            if (At != std::string::npos)
                EXPECT_NE(Got.Refusal.find("\"" + Line.substr(0, 100), At), std::string::npos)
                    << Got.Refusal;
            ++Judged;
            break;
        }
        case TKeySpelling::Quoted: {
            // Another text is the user's to give: quotes may belong to it (a quoted name, a sheet's
            // name).
            if (std::all_of(Kinds.begin(), Kinds.end(), [](IniKeyReadKind One) {
                    return One == IniKeyReadKind::Text || One == IniKeyReadKind::Name ||
                           One == IniKeyReadKind::FileText;
                }))
                break;
            for (const char Quote : {'"', '\''}) {
                const std::string Quoted = Key + "=" + Quote + Value + Quote;
                SCOPED_TRACE(Quoted);
                const TChecked Got = Check(WithLine(Key, Quoted));
                if (Kinds.count(IniKeyReadKind::Path)) {
                    // A quoted path is the path itself.
                    const TChecked Plain = Check(WithLine(Key, Key + "=" + Value));
                    EXPECT_EQ(Got.Refusal, Plain.Refusal);
                    if (Got.Session && Plain.Session)
                        EXPECT_TRUE(Got.Session->SameAs(*Plain.Session))
                            << "the quoted path is read otherwise than the path";
                    continue;
                }
                ExpectRefusalNamesKey(Got.Refusal, Lower, "a quoted value is taken");
            }
            ++Judged;
            break;
        }
        case TKeySpelling::GivenTwice: {
            const std::string Other = Value.empty() ? "1" : Value + "2";
            SCOPED_TRACE(Key + "=" + Value + " and " + Key + "=" + Other);
            const TChecked Got = Check(KindText(Keys, "", "") + Key + "=" + Other + "\n" +
                                       (ValueOf(Lower) ? "" : Key + "=" + Value + "\n"));
            const bool Refused = Got.Refusal.find(Named) != std::string::npos &&
                                 AsciiLower(Got.Refusal).find(Lower) != std::string::npos;
            const bool Said = std::any_of(
                Got.Warnings.begin(), Got.Warnings.end(),
                [&Key](const std::string& Warning) { return LogNamesKey(Warning, Key); });
            EXPECT_TRUE(Refused || Said) << "neither refused nor said\n" << Got.Refusal;
            ++Judged;
            break;
        }
        case TKeySpelling::UnderUnknownSection: {
            // A misspelt section header above the key: the lines under it are read by nothing.
            std::string Typo = Section;
            Typo.erase(Typo.size() / 2, 1);
            const std::string Header = "[" + Typo + "]";
            const std::string Text = WithLine(Key, Header + "\n" + Key + "=" + Value);
            const size_t HeaderAt = Text.find("\n" + Header + "\n");
            ASSERT_NE(HeaderAt, std::string::npos);
            const size_t Line =
                static_cast<size_t>(std::count(Text.begin(), Text.begin() + HeaderAt, '\n')) + 2;
            SCOPED_TRACE(Header + " above " + Key);
            const TChecked Got = Check(Text);
            // The header is a section of its own, not a line of [Section].
            EXPECT_NE(Got.Refusal.find("session file " + SessionFile() + ": line " +
                                       std::to_string(Line) + ", \"" + Header +
                                       "\", is a section no part of this task reads (it reads [" +
                                       Section + "], [SourceDB] and [TargetDB])"),
                      std::string::npos)
                << Got.Refusal;
            ++Judged;
            break;
        }
        case TKeySpelling::QuotedEmpty: {
            for (const std::string Quotes : {"\"\"", "''"}) {
                const std::string Line = Key + "=" + Quotes;
                SCOPED_TRACE(Line);
                const TChecked Got = Check(WithLine(Key, Line));
                if (Kinds.count(IniKeyReadKind::Path)) {
                    // A quoted path is the path itself: here the empty one.
                    const TChecked Plain = Check(WithLine(Key, Key + "="));
                    EXPECT_EQ(Got.Refusal, Plain.Refusal);
                    if (Got.Session && Plain.Session)
                        EXPECT_TRUE(Got.Session->SameAs(*Plain.Session));
                    continue;
                }
                // Never a name or a text of two quotes.
                ExpectRefusalNamesKey(Got.Refusal, Lower, "quotes around nothing are taken");
            }
            ++Judged;
            break;
        }
        case TKeySpelling::UnbalancedQuote: {
            // A text may hold a quote of its own; a path given with one quote is half quoted.
            if (!Kinds.count(IniKeyReadKind::Path) || Value.empty())
                break;
            for (const std::string Line :
                 {Key + "=\"" + Value, Key + "=" + Value + "'", Key + "='" + Value + "\""}) {
                SCOPED_TRACE(Line);
                const TChecked Got = Check(WithLine(Key, Line));
                ExpectRefusalNamesKey(Got.Refusal, Lower, "a half-quoted path is taken");
            }
            ++Judged;
            break;
        }
        case TKeySpelling::QuotedKeyName: {
            // A key name between quotes (or with one at an end) names no setting: refused naming
            // the line and the key, never passed over as a key nothing reads.
            for (const std::string Name :
                 {"\"" + Key + "\"", "'" + Key + "'", "\"" + Key, Key + "'"}) {
                const std::string Line = Name + "=" + Value;
                SCOPED_TRACE(Line);
                const std::string Text = WithLine(Key, Line);
                const size_t Number =
                    static_cast<size_t>(std::count(
                        Text.begin(),
                        Text.begin() + static_cast<std::ptrdiff_t>(Text.find("\n" + Line)) + 1,
                        '\n')) +
                    1;
                const TChecked Got = Check(Text);
                EXPECT_NE(Got.Refusal.find(Named + "line " + std::to_string(Number) + ", \"" +
                                           Line.substr(0, 100)),
                          std::string::npos)
                    << Got.Refusal;
                EXPECT_NE(Got.Refusal.find("writes the key " + Key + " with quotes"),
                          std::string::npos)
                    << Got.Refusal;
                if (Judged == 0 && Name == "\"" + Key + "\"") {
                    // The command line refuses it before any change.
                    const std::string Before = DestText();
                    RunRefusedBeforeAnyChange(Text, Got.Refusal, Before);
                }
            }
            ++Judged;
            break;
        }
        case TKeySpelling::BooleanWord: {
            // Every key read as a Boolean takes 1/0, true/false, yes/no, on/off in any case and
            // -1; any other word is refused naming the key and the words, never taken unsaid.
            if (!Kinds.count(IniKeyReadKind::Boolean) || Kinds.count(IniKeyReadKind::Word))
                break;
            for (const std::string Word :
                 {"1", "0", "-1", "true", "FALSE", "Yes", "no", "ON", "off"}) {
                SCOPED_TRACE(Key + "=" + Word);
                const TChecked Got = Check(WithLine(Key, Key + "=" + Word));
                EXPECT_EQ(Got.Refusal.find(Key + "=" + Word + " is neither"), std::string::npos)
                    << Got.Refusal;
            }
            for (const std::string Word : {"maybe", "y", "N", "2", "1abc", "t"}) {
                SCOPED_TRACE(Key + "=" + Word);
                const TChecked Got = Check(WithLine(Key, Key + "=" + Word));
                EXPECT_NE(Got.Refusal.find(Named + Key + "=" + Word +
                                           " is neither true nor false: write 1 or 0, true or "
                                           "false, yes or no, on or off (in any letter case)"),
                          std::string::npos)
                    << Got.Refusal;
            }
            ++Judged;
            break;
        }
        case TKeySpelling::Missing:
        case TKeySpelling::UnknownKind:
        case TKeySpelling::OtherExtension:
        case TKeySpelling::OtherDestExtension:
        case TKeySpelling::HeaderWithText:
        case TKeySpelling::UnprintableBytes:
        case TKeySpelling::BlanksAndTabsAround:
            break;
        }
    }
    // A kind may read no key as a Boolean.
    if (Spelling != TKeySpelling::BooleanWord)
        EXPECT_GT(Judged, 0u);
}

INSTANTIATE_TEST_SUITE_P(TaskKinds, EveryKeySpellingTest, ::testing::ValuesIn(KindSpellings()),
                         [](const ::testing::TestParamInfo<TKindSpelling>& Info) {
                             return std::string(Info.param.Kind->Name) + "_" +
                                    SpellingName(Info.param.Spelling);
                         });

// Every key of the logon sections above the first section or without its "=": refused naming the
// line before the logon (a tunnel asked for by "UseSSH 1" is never skipped).
TEST_F(SessionFileKeysTest, EveryLogonKeyWithoutEqualsOrAboveTheFirstSectionIsRefused) {
    MakeTable();
    const std::string Session = Dir.File("k.ldr");
    const std::string Task = "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                             "DestType=Txt\nSourceSchema=" +
                             Db().User + "\nSourceTable=" + Sql("{T}") +
                             "\nDestFile=" + Dir.File("out.csv") + "\nFileType=csv\n";
    WriteFile(Session, Task);
    AddLogonSections(Session);
    const std::string Base = ReadFile(Session);
    std::set<std::string> Keys;
    {
        const IniKeyReadRecorder Recorder;
        TOracleDBLogonOption Option;
        Option.LoadFromIni(Session, "SourceDB");
        for (const IniKeyRead& Read : Recorder.Reads())
            Keys.insert(Read.Key);
    }
    ASSERT_TRUE(Keys.count("UseSSH"));
    for (const std::string& Key : Keys) {
        // Without "=": refused by the logon's own check of its section.
        std::string Text = Base;
        const size_t Header = Text.find("[SourceDB]");
        ASSERT_NE(Header, std::string::npos);
        const size_t LineStart = Text.find('\n', Header) + 1;
        Text.insert(LineStart, Key + " 1\n");
        {
            SCOPED_TRACE(Key + " 1");
            WriteFile(Session, Text);
            NewStamp(Session);
            TOracleDBLogonOption Option;
            const std::string Refusal = LoadLogonSection(Option, Session, "SourceDB", false);
            EXPECT_NE(Refusal.find("session file " + Session + ", section [SourceDB]: line "),
                      std::string::npos)
                << Refusal;
            EXPECT_NE(Refusal.find("\"" + Key + " 1\""), std::string::npos) << Refusal;
        }
        // Above the first section: refused by the task's check of the file.
        {
            SCOPED_TRACE(Key + "=1 above the first section");
            WriteFile(Session, Key + "=1\n" + Base);
            NewStamp(Session);
            std::string Refusal;
            try {
                const TSidesForReads Sides(*this, Session);
                Refusal = Factory.NewSession(Session)->Validate();
            } catch (const std::exception& Error) {
                Refusal = Error.what();
            }
            EXPECT_NE(Refusal.find("line 1, \"" + Key + "=1\""), std::string::npos) << Refusal;
        }
    }
}

// ---- The reported cases, each run by the built KestrovaCmd --------------------------------------

namespace {

/// One hand-written session: its text ({DIR}, {USER}, {T} filled in), the exit status, a text the
/// log must hold, and what the table or the output must hold afterwards.
struct TReportedCase {
    const char* Name;
    const char* Ext;
    const char* Text;
    int Exit;
    const char* LogHolds;
    /// "table:" and the rows the table holds afterwards, or a file of the test folder, ":" and
    /// its bytes ("<none>" when it must not exist).
    const char* Leaves;
};

void PrintTo(const TReportedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

#define KT_UNLOAD                                                                                  \
    "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema={USER}\n"             \
    "SourceTable={T}\nLoadRowsType=All\n"
#define KT_LOAD                                                                                    \
    "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\nSourceStoreType=File\n"       \
    "SourceFile={DIR}/in.csv\nSourceDelimiter=,\nSourceHeader=1\nDestSchema={USER}\n"              \
    "DestTable={T}\nErrorsToAllow=0\n"
#define KT_FOLDER_LOAD                                                                             \
    "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"                       \
    "DataFolder={DIR}/in\nFilter=*.csv\nSourceHeader=1\nDestSchema={USER}\nDestTable={T}\n"        \
    "LoadType=0\nSaveTo=Database Table\nErrorsToAllow=0\nMoveFiles=1\n"

#define KT_JSON_LOAD                                                                               \
    "[Load]\nConvertType=JsonToTable\nSourceType=Json\nDestType=Table\nSourceStoreType=File\n"     \
    "SourceFile={DIR}/in.json\nDestSchema={USER}\nDestTable={T}\nLoadType=1\n"                     \
    "SaveTo=Database Table\nErrorsToAllow=0\n"
#define KT_XML_LOAD                                                                                \
    "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\n"       \
    "SourceFile={DIR}/in.xml\nDestSchema={USER}\nDestTable={T}\nLoadType=1\n"                      \
    "SaveTo=Database Table\nErrorsToAllow=0\n"
#define KT_SHEET_LOAD                                                                              \
    "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\nSourceStoreType=File\n"   \
    "SourceFile={DIR}/chart.xlsx\nHasHeader=1\nDestSchema={USER}\nDestTable={T}\nLoadType=1\n"     \
    "SaveTo=Database Table\nErrorsToAllow=0\n"

/// A workbook of a sheet of values, a chart sheet drawn from it and a sheet without any value,
/// as openpyxl writes it.
const char* ReportedChartBookScript = R"(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
book = openpyxl.Workbook()
data = book.active
data.title = 'Data'
for row in (['ID', 'NAME'], [3, 'three']):
    data.append(row)
chart = BarChart()
chart.add_data(Reference(data, min_col=1, min_row=1, max_row=2), titles_from_data=True)
book.create_chartsheet('Chart1').add_chart(chart)
book.create_sheet('Blank')
book.save(sys.argv[1])
# The same book with its chart sheet first.
book._sheets.sort(key=lambda sheet: sheet.title != 'Chart1')
book.active = 0
book.save(sys.argv[1].replace('chart.xlsx', 'chartfirst.xlsx'))
)";

/// Copies into Folder the workbooks ReportedChartBookScript writes (chart.xlsx and
/// chartfirst.xlsx): made once per build into the build tree, under a lock and named by the
/// script, so that each row loading them does not run python again for the same books.
void KeptChartBooks(const std::filesystem::path& Folder) {
    const std::filesystem::path Kept = testsupport::BuildTreeFolder("tests-reported-workbooks") /
                                       testsupport::ContentKey(ReportedChartBookScript);
    const testsupport::TFileLock Lock(Kept.string() + ".lock");
    ASSERT_TRUE(Lock.Held()) << Kept;
    if (!std::filesystem::exists(Kept / "done")) {
        std::filesystem::create_directories(Kept);
        WriteFile((Kept / "chart.py").string(), ReportedChartBookScript);
        int Made = -1;
        const std::string Said = testsupport::RunCommand(
            "/usr/bin/python3 " + testsupport::ShellQuoted((Kept / "chart.py").string()) + " " +
                testsupport::ShellQuoted((Kept / "chart.xlsx").string()) + " 2>&1",
            &Made);
        ASSERT_EQ(Made, 0) << Said;
        WriteFile((Kept / "done").string(), "");
    }
    for (const char* Name : {"chart.xlsx", "chartfirst.xlsx"})
        std::filesystem::copy_file(Kept / Name, Folder / Name,
                                   std::filesystem::copy_options::overwrite_existing);
}

const TReportedCase ReportedCases[] = {
    {"CsvWithoutDelimiter", ".uld",
     KT_UNLOAD "DestType=Csv\nDestFile={DIR}/out.csv\nFileType=csv\nDestHeader=1\n", 0,
     "has no DestDelimiter key: the values are separated by a comma",
     "out.csv:ID,NAME\r\n1,old\r\n2,two\r\n"},
    {"TsvWithoutDelimiter", ".uld",
     KT_UNLOAD "DestType=Txt\nDestFile={DIR}/out.tsv\nFileType=tsv\nDestHeader=1\n", 0,
     "has no DestDelimiter key: the values are separated by a tab",
     "out.tsv:ID\tNAME\r\n1\told\r\n2\ttwo\r\n"},
    {"TablesToCsvFilesWithoutDelimiter", ".ula",
     "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=CsvSet\n"
     "SourceSchema={USER}\nSelectedItems={T}\nDestFolder={DIR}\nDestHeader=0\n",
     0, "has no DestDelimiter key: the values are separated by a comma",
     "{T}.csv:1,old\r\n2,two\r\n"},
    {"QueryThatInserts", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "Sql=insert into {USER}.{T} values (7,'ins')\nDestFile={DIR}/out.csv\nDestDelimiter=,\n",
     1, "section [Unload]: Sql=insert into", "table:1:old 2:two"},
    {"QueryThatDrops", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "Sql=/* the rows */ drop table {USER}.{T}\nDestFile={DIR}/out.csv\nDestDelimiter=,\n",
     1, "begins with DROP", "table:1:old 2:two"},
    {"QueryOfACommentAlone", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "Sql=-- select ID from X\nDestFile={DIR}/out.csv\nDestDelimiter=,\n",
     1, "holds no statement", "out.csv:<none>"},
    {"QueryWithADeleteAfterItsWith", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "Sql=with X as (select 1 from dual) delete from {USER}.{T}\nDestFile={DIR}/out.csv\n"
     "DestDelimiter=,\n",
     1, "is a WITH ... DELETE", "table:1:old 2:two"},
    {"QueryOfTwoStatements", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "Sql=select ID from {USER}.{T}; drop table {USER}.{T}\nDestFile={DIR}/out.csv\n"
     "DestDelimiter=,\n",
     1, "holds a second statement", "table:1:old 2:two"},
    {"QueryWithItsWithInParentheses", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "Sql=(with X as (select ID, NAME from {USER}.{T}) select * from X order by ID)\n"
     "DestFile={DIR}/out.csv\nDestDelimiter=,\nDestHeader=0\n",
     0, "", "out.csv:1,old\r\n2,two\r\n"},
    {"QueryWithADeleteInsideItsWith", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "Sql=with X as (delete from {USER}.{T} returning *) select * from X\n"
     "DestFile={DIR}/out.csv\nDestDelimiter=,\n",
     1, "holds DELETE inside parentheses", "table:1:old 2:two"},
    {"KeyAboveTheFirstSection", ".ldr", "LoadType=1\n" KT_LOAD "SaveTo=Database Table\n", 1,
     "session file {DIR}/k.ldr: line 1, \"LoadType=1\", stands above the first section ([Load], "
     "line 2)",
     "table:1:old 2:two"},

    {"QuotedDestFile", ".uld",
     KT_UNLOAD "DestType=Csv\nDestFile=\"{DIR}/q.csv\"\nDestDelimiter=,\n", 0, "",
     "q.csv:1,old\r\n2,two\r\n"},
    {"SingleQuotedDestFile", ".uld",
     KT_UNLOAD "DestType=Csv\nDestFile='{DIR}/q.csv'\nDestDelimiter=,\n", 0, "",
     "q.csv:1,old\r\n2,two\r\n"},
    {"QuotedSourceFile", ".ldr",
     "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile=\"{DIR}/in.csv\"\nSourceDelimiter=,\nSourceHeader=1\nDestSchema={USER}\n"
     "DestTable={T}\nErrorsToAllow=0\nLoadType=0\nSaveTo=Database Table\n",
     0, "", "table:1:old 2:two 7:seven"},
    {"SqlScriptWithoutDestTable", ".uld",
     KT_UNLOAD "DestType=Sql\nDestFile={DIR}/out.sql\nDestDBType=Oracle\nDestMode=Insert\n", 1,
     "section [Unload]: DestTable is empty", "out.sql:<none>"},
    {"SqlScriptWithEmptyDestTable", ".uld",
     KT_UNLOAD "DestType=Sql\nDestFile={DIR}/out.sql\nDestDBType=MySQL\nDestTable=\n"
               "DestMode=Insert\n",
     1, "section [Unload]: DestTable is empty", "out.sql:<none>"},
    {"SqlScriptWithBlanksInQuotesForDestTable", ".uld",
     KT_UNLOAD "DestType=Sql\nDestFile={DIR}/out.sql\nDestDBType=Oracle\nDestTable=\" \"\n"
               "DestMode=Insert\n",
     1, "section [Unload]: DestTable=\" \" is a pair of quotes around blanks", "out.sql:<none>"},
    {"SqlScriptWithBlanksInBackquotesForDestTable", ".uld",
     KT_UNLOAD "DestType=Sql\nDestFile={DIR}/out.sql\nDestDBType=MySQL\nDestTable=`  `\n"
               "DestMode=Insert\n",
     1, "section [Unload]: DestTable=`  ` is a pair of quotes around blanks", "out.sql:<none>"},
    {"SqlScriptWithoutDestDBType", ".uld",
     KT_UNLOAD "DestType=Sql\nDestFile={DIR}/out.sql\nDestTable=STAFF\nDestMode=Insert\n", 1,
     "section [Unload]: DestDBType is missing", "out.sql:<none>"},
    {"SqlScriptUpdatingByAColumnItLacks", ".uld",
     KT_UNLOAD "DestType=Sql\nDestFile={DIR}/out.sql\nDestDBType=Oracle\nDestTable=STAFF\n"
               "DestMode=Update\nDestUpdateKey=NOPE\n",
     1, "section [Unload]: DestUpdateKey=NOPE names none of the columns written", "out.sql:<none>"},
    {"SqlSetUpdatingByAColumnItLacks", ".ula",
     "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=SqlSet\n"
     "SourceSchema={USER}\nSelectedItems={T}\nDestFolder={DIR}\nDestDBType=Oracle\n"
     "DestMode=Update\nDestUpdateKey=NOPE\n",
     1, "section [Unload]: DestUpdateKey=NOPE names none of the columns written to table {T}",
     "{T}.sql:<none>"},
    {"SqlScriptThatReplaces", ".uld",
     KT_UNLOAD "DestType=Sql\nDestFile={DIR}/out.sql\nDestDBType=Oracle\nDestTable=STAFF\n"
               "DestMode=Replace\n",
     0, "and first deletes every row the table holds", "out.sql:SET DEFINE OFF\r\n"},
    {"LoadScriptThatReplaces", ".ldr",
     KT_LOAD "LoadType=1\nSaveTo=SQL File\nSaveToSqlFile={DIR}/out.sql\n", 0,
     "and first deletes every row the table holds", "table:1:old 2:two"},
    // Issue 105: a task without ConvertType ran as the kind its keys imply, unsaid.
    {"ConvertTypeMissingWithBothTypes", ".ldr",
     "[Load]\nSourceType=Txt\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.csv\nSourceDelimiter=,\nSourceHeader=1\nDestSchema={USER}\n"
     "DestTable={T}\nErrorsToAllow=0\nLoadType=0\nSaveTo=Database Table\n",
     0,
     "Section [Load] of session file {DIR}/k.ldr has no ConvertType key: the task reads Txt and "
     "writes Table, as its SourceType and DestType keys say",
     "table:1:old 2:two 7:seven"},
    {"ConvertTypeEmptyWithoutTypes", ".ldr",
     "[Load]\nConvertType=\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.csv\nSourceDelimiter=,\nSourceHeader=1\nDestSchema={USER}\n"
     "DestTable={T}\nErrorsToAllow=0\nLoadType=0\nSaveTo=Database Table\n",
     0,
     "Section [Load] of session file {DIR}/k.ldr gives ConvertType empty: the task is "
     "TxtToTable, the kind of the extension .ldr",
     "table:1:old 2:two 7:seven"},
    // A ConvertType other than its type keys: two text kinds of one shape run as SourceType says,
    // and say so; a single source under a folder load's kind is no task and is refused.
    {"ConvertTypeDisagreesWithSourceType", ".ldr",
     "[Load]\nConvertType=CsvToTable\nSourceType=Txt\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.csv\nSourceDelimiter=,\nSourceHeader=1\nDestSchema={USER}\n"
     "DestTable={T}\nErrorsToAllow=0\nLoadType=0\nSaveTo=Database Table\n",
     0,
     "Section [Load] of session file {DIR}/k.ldr: ConvertType=CsvToTable and SourceType=Txt "
     "disagree: the task reads Txt, as SourceType says",
     "table:1:old 2:two 7:seven"},
    // Issue 105: a workbook task whose SourceType named CSV read the workbook as text.
    {"ConvertTypeOfAnotherReader", ".ldr",
     "[Load]\nConvertType=ExcelToTable\nSourceType=Csv\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.csv\nSourceDelimiter=,\nSourceHeader=1\nDestSchema={USER}\n"
     "DestTable={T}\nErrorsToAllow=0\nLoadType=1\nSaveTo=Database Table\n",
     1,
     "section [Load]: ConvertType=ExcelToTable and SourceType=Csv name tasks of different "
     "kinds (an Excel source and a Csv source)",
     "table:1:old 2:two"},
    {"ConvertTypeOfAnotherShape", ".ldr",
     "[Load]\nConvertType=TxtSetToTable\nSourceType=Txt\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.csv\nSourceDelimiter=,\nSourceHeader=1\nDestSchema={USER}\n"
     "DestTable={T}\nErrorsToAllow=0\nLoadType=1\nSaveTo=Database Table\n",
     1,
     "section [Load]: ConvertType=TxtSetToTable and SourceType=Txt name tasks of different "
     "kinds (a TxtSet source and a Txt source)",
     "table:1:old 2:two"},
    {"MoveToFolderEmpty", ".ldm", KT_FOLDER_LOAD "MoveToFolder=\n", 1,
     "section [Load]: MoveFiles=1 and MoveToFolder is empty", "table:1:old 2:two"},
    {"MoveToFolderIsTheDataFolder", ".ldm", KT_FOLDER_LOAD "MoveToFolder={DIR}/in/\n", 1,
     "is the DataFolder itself", "table:1:old 2:two"},
    {"MoveToFolderInsideARecursiveDataFolder", ".ldm",
     KT_FOLDER_LOAD "Recursive=1\nMoveToFolder={DIR}/in/done\n", 1, "and Recursive=1",
     "table:1:old 2:two"},
    {"MoveToFolderUnderAFile", ".ldm", KT_FOLDER_LOAD "MoveToFolder={DIR}/in.csv/done\n", 1,
     "MoveToFolder={DIR}/in.csv/done cannot be made: {DIR}/in.csv is a file, not a folder",
     "table:1:old 2:two"},
    {"MoveToFolderWhereNoFolderMayBeMade", ".ldm", KT_FOLDER_LOAD "MoveToFolder=/proc/moved\n", 1,
     "MoveToFolder=/proc/moved would be made in /proc, which is a folder of the system's own "
     "view of the kernel, processes or devices, which holds no files",
     "table:1:old 2:two"},
    // Issue 105: the rows were loaded, and then "cannot move ... exists already" (exit 2).
    {"MoveToFolderHoldingAFileOfTheName", ".ldm", KT_FOLDER_LOAD "MoveToFolder={DIR}/moved\n", 1,
     "section [Load]: MoveToFolder={DIR}/moved already holds a file named a.csv, the name of the "
     "file {DIR}/in/a.csv to be loaded",
     "table:1:old 2:two"},
    {"MoveToFolderOfTwoFilesOfOneName", ".ldm",
     KT_FOLDER_LOAD "Recursive=1\nMoveToFolder={DIR}/moved-too\n", 1,
     "section [Load]: MoveToFolder={DIR}/moved-too would receive two files named a.csv, ",
     "table:1:old 2:two"},
    // Issue 105: "cannot be written into: No such file or directory" for a folder that exists.
    {"MoveToFolderTheKernelsView", ".ldm", KT_FOLDER_LOAD "MoveToFolder=/proc\n", 1,
     "MoveToFolder=/proc is a folder of the system's own view of the kernel, processes or devices, "
     "which holds no files: name a folder of ordinary files",
     "table:1:old 2:two"},
    // Issue 105: refused only while converting, after the table was emptied or not.
    {"XmlDataItemOfNoElement", ".ldr",
     "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.xml\nDataItem=|\nDestSchema={USER}\nDestTable={T}\nLoadType=1\n"
     "SaveTo=Database Table\nErrorsToAllow=0\n",
     1, "section [Load]: DataItem=| has an element without a name in its path",
     "table:1:old 2:two"},
    // Issue 105: an element of no name, stray text or an unclosed bracket ran, loading nothing or
    // other records.
    {"XmlDataItemWithAnElementOfNoName", ".ldr", KT_XML_LOAD "DataItem=<R>|<>\n", 1,
     "section [Load]: DataItem=<R>|<>: the element \"<>\" has no name", "table:1:old 2:two"},
    {"XmlDataItemWithStrayText", ".ldr", KT_XML_LOAD "DataItem=<R>x|<W>\n", 1,
     "section [Load]: DataItem=<R>x|<W>: \"<R>x\" holds text outside its angle brackets",
     "table:1:old 2:two"},
    {"XmlDataItemWithAnUnclosedBracket", ".ldr", KT_XML_LOAD "DataItem=<R|<W>\n", 1,
     "section [Load]: DataItem=<R|<W>: the element \"<R\" has an unclosed bracket",
     "table:1:old 2:two"},
    {"XmlDataItemOfTextThatIsNoName", ".ldr", KT_XML_LOAD "DataItem=all rows|W\n", 1,
     "section [Load]: DataItem=all rows|W: \"all rows\" is no element name", "table:1:old 2:two"},
    {"XmlDataItemOfTwoElementsInOnePart", ".ldr", KT_XML_LOAD "DataItem=<R><W>\n", 1,
     "section [Load]: DataItem=<R><W>: \"<R><W>\" holds more than one element",
     "table:1:old 2:two"},
    {"XmlDataItemOfTheOlderRecordTagForm", ".ldr", KT_XML_LOAD "DataItem=|W\n", 0, "",
     "table:7:seven"},
    {"XmlDataItemOfNamesWithoutBrackets", ".ldr", KT_XML_LOAD "DataItem=R| <W> \n", 0, "",
     "table:7:seven"},
    {"MoveToFolderALinkIntoARecursiveDataFolder", ".ldm",
     KT_FOLDER_LOAD "Recursive=1\nMoveToFolder={DIR}/to-done/later\n", 1,
     "and Recursive=1: every later run would load the moved files again", "table:1:old 2:two"},
    {"MoveToFolderWhereALinkInTheDataFolderLeads", ".ldm",
     KT_FOLDER_LOAD "Recursive=1\nMoveToFolder={DIR}/elsewhere/done\n", 1,
     "(through a link, as {DIR}/elsewhere) and Recursive=1", "table:1:old 2:two"},
    {"RdfDataModeEmpty", ".ldr",
     "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.nt\nRdfDataMode=\nColumns=1|3\nSelectedColumnNames=subject|object\n"
     "DestFields=ID#VARCHAR2(200)##|NAME#VARCHAR2(200)##\nDestSchema={USER}\nDestTable={T}\n"
     "LoadType=0\nSaveTo=Database Table\nErrorsToAllow=0\n",
     1, "section [Load]: RdfDataMode= is none of the words \"S-P-O\", \"Relational\"",
     "table:1:old 2:two"},
    {"FieldNodeTypeEmpty", ".uld",
     KT_UNLOAD "DestType=Xml\nDestFile={DIR}/out.xml\nRootName=R\nRecordName=W\n"
               "FieldNodeType=\n",
     1, "section [Unload]: FieldNodeType= is none of the words \"Child Element\"",
     "out.xml:<none>"},
    // Issue 105: a FileType naming no kind of file made another task or none, told as DestType.
    {"SelectFileOfAnUnknownFileType", ".uld",
     KT_UNLOAD "DestType=SelectFile\nFileType=zzz\nDestFile={DIR}/out.csv\nDestDelimiter=,\n", 1,
     "section [Unload]: FileType=zzz is none of the words \"Excel\"", "out.csv:<none>"},
    {"SelectFileOfATable", ".uld",
     KT_UNLOAD "DestType=SelectFile\nFileType=Table\nDestSchema={USER}\nDestTable={T}\n"
               "LoadType=1\nDestFile={DIR}/out.csv\n",
     1, "section [Unload]: FileType=Table is none of the words", "table:1:old 2:two"},
    {"SelectFileOfAKindInAnotherCase", ".uld",
     KT_UNLOAD "DestType=selectfile\nFileType=tSV\nDestFile={DIR}/out.tsv\nDestHeader=0\n", 0,
     "has no DestDelimiter key: the values are separated by a tab", "out.tsv:1\told\r\n2\ttwo\r\n"},
    // Issue 109: a file name whose extension names the other workbook format wrote that format
    // under the other FileType without a word; the short words of FileType were refused.
    {"WorkbookNamedXlsOfFileTypeXlsx", ".uld",
     KT_UNLOAD "DestType=Excel\nDestFile={DIR}/out.xls\nSheetName=S\nFileType=Xlsx (Excel 2007)\n",
     1,
     "section [Unload]: FileType=Xlsx (Excel 2007) and DestFile={DIR}/out.xls name two workbook "
     "formats",
     "out.xls:<none>"},
    {"WorkbookNamedXlsxOfFileTypeXls", ".uld",
     KT_UNLOAD "DestType=Excel\nDestFile={DIR}/out.xlsx\nSheetName=S\nFileType=xls\n", 1,
     // The word as the user spelt it (issue 109).
     "section [Unload]: FileType=xls and DestFile={DIR}/out.xlsx name two workbook "
     "formats",
     "out.xlsx:<none>"},
    // Issue 109: a workbook named as another format was written with only a warning, where the
    // window refuses the same name.
    {"WorkbookNamedJsonOfFileTypeExcel", ".uld",
     KT_UNLOAD "DestType=SelectFile\nFileType=Excel\nDestFile={DIR}/tu2.json\nSheetName=S\n", 1,
     "section [Unload]: FileType=Excel and DestFile={DIR}/tu2.json name two formats (the file's "
     "extension .json names the format JSON, the task writes Excel): give the file a name ending "
     "in .xls, .xlsx, or write it as JSON",
     "tu2.json:<none>"},
    {"WorkbookNamedJsonOfDestTypeExcel", ".uld",
     KT_UNLOAD "DestType=Excel\nDestFile={DIR}/tu2.JSON\nSheetName=S\nFileType=Xlsx\n", 1,
     "section [Unload]: DestType=Excel and DestFile={DIR}/tu2.JSON name two formats",
     "tu2.JSON:<none>"},
    {"WorkbookOfTheShortFileTypeWord", ".uld",
     KT_UNLOAD "DestType=Excel\nDestFile={DIR}/out.dat\nSheetName=S\nFileType=XLSX\n", 0,
     "Total Convert Records: 2", "out.dat:PK"},
    // Issue 109: a query under a key nothing reads was refused as "Sql is empty" alone.
    {"QueryUnderAnotherKey", ".ulq",
     "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
     "SourceQuery=select * from {T}\nDestFile={DIR}/out.csv\nDestDelimiter=,\n",
     1,
     "section [Unload]: Sql is empty: give the query whose rows are written (the key SourceQuery "
     "is read by no setting of this task)",
     "out.csv:<none>"},
    // Issue 105: a JSON path with an item without a name led nowhere, found only while converting.
    {"JsonDataItemOfNoItem", ".ldr", KT_JSON_LOAD "DataItem=|\n", 1,
     "section [Load]: DataItem=| has an item without a name in its path", "table:1:old 2:two"},
    {"JsonDataItemWithAnEmptyItem", ".ldr", KT_JSON_LOAD "DataItem=a||b\n", 1,
     "section [Load]: DataItem=a||b has an item without a name in its path", "table:1:old 2:two"},
    {"JsonDataItemBeginningWithABar", ".ldr", KT_JSON_LOAD "DataItem=|a\n", 1,
     "section [Load]: DataItem=|a has an item without a name in its path", "table:1:old 2:two"},
    {"JsonDataItemOfAPath", ".ldr", KT_JSON_LOAD "DataItem=a|b\n", 0, "", "table:3:three"},
    // Issue 105: "'x' is not a valid integer value", only while converting.
    {"JsonDataItemWithAPositionOfNoNumber", ".ldr", KT_JSON_LOAD "DataItem=a|b^x\n", 1,
     "section [Load]: DataItem=a|b^x: the position \"x\" after \"^\" in \"b^x\" is no place of "
     "an element",
     "table:1:old 2:two"},
    // Issue 105: a position of ten digits was refused as no whole number; past the reader's
    // highest place it is too large, within it a place like any other.
    {"JsonDataItemWithAPositionTooLarge", ".ldr", KT_JSON_LOAD "DataItem=a|b^2147483648\n", 1,
     "section [Load]: DataItem=a|b^2147483648: the position \"2147483648\" after \"^\" in "
     "\"b^2147483648\" is too large: the highest place of an element is 2147483647",
     "table:1:old 2:two"},
    {"JsonDataItemWithAPositionOfTenDigits", ".ldr", KT_JSON_LOAD "DataItem=a|b^2147483647\n", 1,
     "The data item \"a|b^2147483647\" leads to no data in the file {DIR}/in.json",
     "table:1:old 2:two"},
    // Issue 105: a chart sheet or a sheet without values chosen by name was told to check its
    // delimiter and encoding.
    {"SheetThatIsAChart", ".xlf", KT_SHEET_LOAD "Sheet=chart1\n", 1,
     "The sheet \"Chart1\" of {DIR}/chart.xlsx is a chart sheet, which holds no cells",
     "table:1:old 2:two"},
    {"SheetWithoutValues", ".xlf", KT_SHEET_LOAD "Sheet=Blank\n", 1,
     "The sheet \"Blank\" of {DIR}/chart.xlsx is empty: it holds no value to load",
     "table:1:old 2:two"},
    // Issue 105: the first sheet read for no name was said to be the one the key Sheet names.
    {"FirstSheetTakenIsAChart", ".xlf",
     "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/chartfirst.xlsx\nHeader=1\nDestSchema={USER}\nDestTable={T}\n"
     "LoadType=1\nSaveTo=Database Table\nErrorsToAllow=0\nSheet=\n",
     1,
     "The first sheet \"Chart1\" of {DIR}/chartfirst.xlsx, read as the key Sheet names no sheet, "
     "is a chart sheet, which holds no cells. Name a sheet of values in the key Sheet.",
     "table:1:old 2:two"},
    // Issue 105: the mode taken for a missing RdfDataMode was logged as "DataMode: ".
    {"RdfDataModeMissing", ".ldr",
     "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.nt\nDestSchema={USER}\nDestTable={T}\nLoadType=0\n"
     "SaveTo=Database Table\nErrorsToAllow=0\n",
     2, "{DIR}/in.nt DataMode: S-P-O has 3 columns", "table:1:old 2:two"},
    {"RdfClassTypeMissing", ".ldr",
     "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=File\n"
     "SourceFile={DIR}/in.nt\nRdfDataMode=Relational\nDestSchema={USER}\nDestTable={T}\n"
     "LoadType=0\nSaveTo=Database Table\nErrorsToAllow=0\n",
     -1, "{DIR}/in.nt DataMode: Relational ClassType: (every class) has a column", ""},
};

#undef KT_UNLOAD
#undef KT_LOAD
#undef KT_FOLDER_LOAD
#undef KT_JSON_LOAD
#undef KT_XML_LOAD
#undef KT_SHEET_LOAD

class ReportedSessionCaseTest : public SessionFileKeysTest,
                                public ::testing::WithParamInterface<TReportedCase> {
protected:
    std::string Filled(std::string Text) const {
        const std::pair<std::string, std::string> Fill[] = {
            {"{DIR}", Dir.Path().string()}, {"{USER}", Db().User}, {"{T}", Sql("{T}")}};
        for (const auto& [Mark, Value] : Fill)
            for (size_t At = Text.find(Mark); At != std::string::npos;
                 At = Text.find(Mark, At + Value.size()))
                Text.replace(At, Mark.size(), Value);
        return Text;
    }
};

} // namespace

TEST_P(ReportedSessionCaseTest, RunsAsTheUserMeantOrIsRefusedBeforeAnyChange) {
    const TReportedCase& Case = GetParam();
    MakeTable();
    Exec("insert into {T} values (2, 'two')");
    WriteFile(Dir.File("in.csv"), "ID,NAME\n7,seven\n");
    WriteFile(Dir.File("in.nt"), "<http://e.org/7> <http://e.org/name> \"seven\" .\n");
    WriteFile(Dir.File("in.xml"), "<R><W><ID>7</ID><NAME>seven</NAME></W></R>\n");
    WriteFile(Dir.File("in.json"), "{\"a\": {\"b\": [{\"ID\": 3, \"NAME\": \"three\"}]}}\n");
    if (std::string_view(Case.Text).find("{DIR}/chart") != std::string_view::npos) {
        KeptChartBooks(Dir.Path());
        if (HasFatalFailure())
            return;
    }
    std::filesystem::create_directories(Dir.File("in/done"));
    WriteFile(Dir.File("in/a.csv"), "ID,NAME\n7,seven\n");
    // A file of the same name in a sub-folder, and one moved there by an earlier run.
    std::filesystem::create_directories(Dir.File("in/sub"));
    WriteFile(Dir.File("in/sub/a.csv"), "ID,NAME\n8,eight\n");
    std::filesystem::create_directories(Dir.File("moved"));
    WriteFile(Dir.File("moved/a.csv"), "ID,NAME\n6,six\n");
    // Links between the data folder and another: one out of it, one into it.
    std::filesystem::create_directories(Dir.File("elsewhere"));
    std::filesystem::create_directory_symlink(Dir.File("elsewhere"), Dir.File("in/link"));
    std::filesystem::create_directory_symlink(Dir.File("in/done"), Dir.File("to-done"));
    const std::string Session = Dir.File(std::string("k") + Case.Ext);
    WriteFile(Session, Filled(Case.Text));
    AddLogonSections(Session);
    std::string Log;
    const int Exit = RunCmd(Session, &Log);
    if (Case.Exit >= 0)
        EXPECT_EQ(Exit, Case.Exit) << Log;
    EXPECT_NE(Log.find(Filled(Case.LogHolds)), std::string::npos) << Log;
    const std::string Leaves = Filled(Case.Leaves);
    if (Leaves.starts_with("table:")) {
        EXPECT_EQ(TableText(), Leaves.substr(6)) << Log;
    } else if (!Leaves.empty()) {
        const size_t Colon = Leaves.find(':');
        const std::string File = Dir.File(Leaves.substr(0, Colon));
        const std::string Bytes = Leaves.substr(Colon + 1);
        if (Bytes == "<none>")
            EXPECT_FALSE(std::filesystem::exists(File)) << Log;
        else
            EXPECT_TRUE(std::filesystem::exists(File) && ReadFile(File).starts_with(Bytes))
                << (std::filesystem::exists(File) ? ReadFile(File) : "<none>") << "\n"
                << Log;
    }
    // A quoted path names no file whose name begins with a quote.
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Dir.Path()))
        EXPECT_EQ(Entry.path().string().find_first_of("\"'"), std::string::npos) << Entry.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportedSessionCaseTest, ::testing::ValuesIn(ReportedCases),
                         [](const ::testing::TestParamInfo<TReportedCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// SSH asked for in a line without "=" never connects straight to the database; SSH keys with no
// UseSSH key connect straight, and the log says so.
TEST_F(SessionFileKeysTest, SSHKeysWithoutUseSSHAreSaidAndUseSSHWithoutEqualsIsRefused) {
    MakeTable();
    const std::string Out = Dir.File("out.csv");
    const std::string Session = Dir.File("k.uld");
    const std::string Task = "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                             "DestType=Csv\nDestDelimiter=,\nSourceSchema=" +
                             Db().User + "\nSourceTable=" + Sql("{T}") + "\nDestFile=" + Out + "\n";
    WriteFile(Session, Task);
    AddLogonSections(Session);
    std::string Base;
    {
        IniFile Edit(Session);
        Edit.DeleteKey("SourceDB", "UseSSH");
        Edit.DeleteKey("TargetDB", "UseSSH");
        Edit.UpdateFile();
        Base = ReadFile(Session);
    }
    const auto WithLines = [&Base](const std::string& Lines) {
        std::string Text = Base;
        Text.insert(Text.find('\n', Text.find("[SourceDB]")) + 1, Lines);
        return Text;
    };
    // The refusal comes alone: no "connects straight" warning before it (issue 105), and a
    // quoted key is not also warned of as a key nothing reads.
    for (const std::string Lines :
         {"UseSSH 1\nSSHHost=127.0.0.1\nSSHPort=1\n", "UseSSH: 1\nSSHHost=127.0.0.1\nSSHPort=1\n",
          "\"UseSSH\"=1\nSSHHost=127.0.0.1\nSSHPort=1\n"}) {
        SCOPED_TRACE(Lines);
        WriteFile(Session, WithLines(Lines));
        std::filesystem::remove(Out);
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), 1) << Log;
        EXPECT_FALSE(std::filesystem::exists(Out));
        EXPECT_NE(Log.find("section [SourceDB]: line "), std::string::npos) << Log;
        EXPECT_EQ(Log.find("connects straight"), std::string::npos) << Log;
        EXPECT_EQ(Log.find("[warn]"), std::string::npos) << Log;
    }
    // Said once for each section that gives them, also where both sides log on with one
    // section (a load's [TargetDB] alone said it twice, issue 105).
    const std::string Said = "gives SSHHost, SSHPort but no UseSSH key";
    const auto Times = [](const std::string& Text, const std::string& Part) {
        size_t Count = 0;
        for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
            ++Count;
        return Count;
    };
    for (const char* Section : {"SourceDB", "TargetDB"}) {
        SCOPED_TRACE(std::string("SSH keys in [") + Section + "]");
        std::string Text = Base;
        Text.insert(Text.find('\n', Text.find(std::string("[") + Section + "]")) + 1,
                    "SSHHost=127.0.0.1\nSSHPort=1\n");
        WriteFile(Session, Text);
        std::filesystem::remove(Out);
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), 0) << Log;
        EXPECT_TRUE(std::filesystem::exists(Out));
        EXPECT_EQ(Times(Log, Said), 1u) << Log;
        EXPECT_EQ(Times(Log, "Section [" + std::string(Section) + "] of session file " + Session +
                                 " " + Said),
                  1u)
            << Log;
    }
    {
        SCOPED_TRACE("a load's [TargetDB] alone");
        WriteFile(Dir.File("in.csv"), "ID,NAME\n7,new\n");
        const std::string Load = Dir.File("k.ldr");
        WriteFile(Load, "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                        "SourceFile=" +
                            Dir.File("in.csv") +
                            "\nSourceDelimiter=,\nSourceHeader=1\nLoadType=0\nDestSchema=" +
                            Db().User + "\nDestTable=" + Sql("{T}") + "\n");
        AddLogonSections(Load);
        IniFile Edit(Load);
        Edit.EraseSection("SourceDB");
        Edit.DeleteKey("TargetDB", "UseSSH");
        Edit.WriteString("TargetDB", "SSHHost", "127.0.0.1");
        Edit.WriteString("TargetDB", "SSHPort", "1");
        Edit.UpdateFile();
        std::filesystem::remove(Load + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Load, &Log), 0) << Log;
        EXPECT_EQ(TableText(), "1:old 7:new") << Log;
        EXPECT_EQ(Times(Log, Said), 1u) << Log;
    }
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
    const auto IsKeyLine = [&](const std::string& Candidate) {
        return AsciiLower(Candidate.substr(0, Candidate.find('='))) == AsciiLower(Key);
    };
    // A key given twice is refused: the line is set where the file has it, else added.
    bool Present = false;
    for (size_t Start = 0; Start < Text.size() && !Present;) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        Present = IsKeyLine(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    bool Set = false;
    for (size_t Start = 0; Start < Text.size();) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        Line = Text.substr(Start, End - Start);
        Start = End + 1;
        if (!Set && IsKeyLine(Line)) {
            Line = Key + "=" + Value;
            Set = true;
        }
        Lines += Line + "\n";
        if (!Set && !Present && AsciiLower(Line) == "[" + AsciiLower(Section) + "]") {
            Lines += Key + "=" + Value + "\n";
            Set = true;
        }
    }
    return Lines;
}

} // namespace

// Every key a task kind reads as a file or folder (the keys the option models read as paths) is
// read as DestFile is: "~" and "$HOME" lead to the home folder, a relative name stays relative,
// quotes are read as the shell reads them, and a path of another system is refused naming the
// file, the section and the key. The saved session reads back the same path.
TEST_F(SessionFileKeysTest, EveryPathKeyOfEveryTaskKindIsReadAsDestFileIs) {
    MakeTable();
    HoldLogonSides();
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
        for (const IniKeyRead& Read : SectionReads(Session, Section))
            if (Read.Kind == IniKeyReadKind::Path)
                Keys.insert(Read.Key);
        for (const std::string& Key : Keys) {
            ++PathKeys;
            const struct {
                std::string Given;
                std::string Meant;
            } Spellings[] = {{"~/p" + Key, HomeDir + "/p" + Key},
                             {"$HOME/p" + Key, HomeDir + "/p" + Key},
                             {"p" + Key, "p" + Key},
                             {"C:\\out\\p" + Key, ""},
                             // Quoted as the shell quotes: "~" stays a letter in either quotes,
                             // "$HOME" is expanded only in double ones (issue 105).
                             {"\"~/p" + Key + "\"", "~/p" + Key},
                             {"'~/p" + Key + "'", "~/p" + Key},
                             {"\"$HOME/p" + Key + "\"", HomeDir + "/p" + Key},
                             {"'$HOME/p" + Key + "'", "$HOME/p" + Key}};
            for (const auto& Spelling : Spellings) {
                SCOPED_TRACE(Kind + ": " + Key + "=" + Spelling.Given);
                WriteFile(Session, WithKey(WithLogon, Section, Key, Spelling.Given));
                const std::string Saved =
                    Dir.File("saved" + std::filesystem::path(Kind).extension().string());
                std::filesystem::remove(Saved);
                std::string Refusal;
                try {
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
                // The saved session reads back the path meant.
                if (std::filesystem::exists(Saved)) {
                    IniFile Again(Saved);
                    if (Again.ValueExists(Section, Key))
                        EXPECT_EQ(Again.ReadPath(Section, Key), Spelling.Meant);
                }
            }
        }
    }
    // DestFile, SourceFile, SaveToSqlFile, DestFolder, DataFolder, MoveToFolder, LogFile...
    EXPECT_GE(PathKeys, 10u);
}

// A table named twice in a task's list of tables (once plain, once quoted, as a hand edit or a
// second pick leaves it) is unloaded once, and the run says so: every task kind that reads a
// list of items, one file or a file per table. Before, its rows were written twice (into one
// file) or into a second file named T_2, and the run exited 0.
TEST_F(SessionFileKeysTest, EveryTaskKindTakesATableNamedTwiceOnceAndSaysSo) {
    MakeTable();
    HoldLogonSides();
    const std::string Table = Sql("{T}");
    size_t ListKinds = 0;
    for (const auto& [Kind, Sample] : SessionKinds(Db().User, Table)) {
        const std::string Extension = std::filesystem::path(Kind).extension().string();
        const std::string Session = Dir.File("twice" + Extension);
        WriteFile(Session, Sample);
        const std::string Section = TConvertTypeOptions::GetSessionSection(Session);
        if (Section.empty())
            continue;
        AddLogonSections(Session);
        std::set<std::string> Keys;
        for (const IniKeyRead& Read : SectionReads(Session, Section))
            Keys.insert(Read.Key);
        if (!Keys.count("SelectedItems"))
            continue;
        ++ListKinds;
        SCOPED_TRACE(Kind);
        const std::string Out = Dir.File("out-" + Kind);
        std::filesystem::remove_all(Out);
        std::filesystem::create_directories(Out);
        std::string Text = ReadFile(Session);
        Text = WithKey(Text, Section, "SelectedItems", Table + ",\"" + Table + "\"");
        if (Keys.count("DestFolder"))
            Text = WithKey(Text, Section, "DestFolder", Out);
        if (Keys.count("DestFile"))
            Text = WithKey(Text, Section, "DestFile", Out + "/all" + Extension);
        WriteFile(Session, Text);
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), 0) << Log;
        EXPECT_NE(Log.find("Section [" + Section + "] of session file " + Session +
                           ": SelectedItems names " + Table + " 2 times; it is taken once"),
                  std::string::npos)
            << Log;
        EXPECT_TRUE(std::regex_search(Log, std::regex("\\] Total Convert Records: 1\r?\n"))) << Log;
        std::vector<std::string> Written;
        for (const auto& Entry : std::filesystem::directory_iterator(Out))
            Written.push_back(Entry.path().filename().string());
        EXPECT_EQ(Written.size(), 1u) << testing::PrintToString(Written);
    }
    // Similar Tables To File and Tables To Files at least.
    EXPECT_GE(ListKinds, 2u);
}

/// The logon section a row of the logon key test edits, and whether the run is given its logon
/// on the command line (the sections then unused, yet read): each is a test of its own.
struct TLogonKeysRow {
    const char* Section;
    bool CmdLogon;
};

void PrintTo(const TLogonKeysRow& Row, std::ostream* Out) {
    *Out << Row.Section << (Row.CmdLogon ? " with the logon on the command line" : "");
}

class SessionLogonKeysTest : public SessionFileKeysTest,
                             public ::testing::WithParamInterface<TLogonKeysRow> {
protected:
    /// How the command line meets a session text's logon sections, found in this process: its
    /// refusal of the sections before any logon; else, for a logon from the sections, the logon
    /// it makes (both sides on one connection, as the run logs on) and the database it reached,
    /// or why the server refused it.
    struct TLogonJudged {
        std::string Refusal;
        /// The refusal came as an error of reading a section (a password that deciphers to
        /// nothing), which the command line meets on another road than a checked key's.
        bool Thrown = false;
        std::string LogonFailure;
        std::string LoggedOnTo;
    };

    TLogonJudged JudgeLogon(const std::string& Session, bool CmdLogon) {
        TLogonJudged Judged;
        try {
            Judged.Refusal = LogonSectionsProblem(Session, "Oracle", CmdLogon);
        } catch (const std::exception& Error) {
            Judged.Refusal = Error.what();
            Judged.Thrown = true;
        }
        if (!Judged.Refusal.empty() || CmdLogon)
            return Judged;
        TDBObjectFactory Side("Oracle");
        try {
            Side.GetDBLogon()->IniLogon(Session, "SourceDB");
            Side.GetDBLogon()->IniLogon(Session, "TargetDB", false);
            Judged.LoggedOnTo = Side.GetDBLogon()->GetLogonText();
        } catch (const std::exception& Error) {
            Judged.LogonFailure = Error.what();
        }
        Side.GetDBLogon()->Disconnect();
        return Judged;
    }
};

// Every key of the logon sections, spelled and filled as a hand-edited file holds them: the run
// either logs on as with the exact spelling or is refused before it writes anything, naming the
// file, the section and the key. The keys are those the logon reads, SSH keys included. With the
// logon on the command line the sections are checked alike (issue 105: only their lines without
// "=" were). Each spelling is judged in this process by the command line's own check of the
// sections and, where it takes them, by the logon it makes; the built KestrovaCmd runs the exact
// session, the first spelling refused, the first one the server refuses and the first other one
// that runs, so that the command line is seen to judge as this process does.
TEST_P(SessionLogonKeysTest, EveryLogonKeyRunsAsSpeltOrIsRefusedBeforeAnyChange) {
    const TLogonKeysRow& Row = GetParam();
    const std::vector<std::string> CmdLogon =
        Row.CmdLogon ? std::vector<std::string>{"oracle_username=" + Db().User,
                                                "oracle_password=" + Db().Password,
                                                "oracle_database=" + Db().ServerText()}
                     : std::vector<std::string>{};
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
        Outcome.Exit = RunCmd(Session, Log, CmdLogon);
        Outcome.Result = std::filesystem::exists(Out) ? ReadFile(Out) : "<none>";
        return Outcome;
    };
    std::string Log;
    const TOutcome Expected = Run(Base, &Log);
    ASSERT_EQ(Expected.Exit, 0) << Log;
    WriteFile(Session, Base);
    const TLogonJudged BaseJudged = JudgeLogon(Session, Row.CmdLogon);
    ASSERT_EQ(BaseJudged.Refusal + BaseJudged.LogonFailure, "");
    bool CmdRefused = false;
    bool CmdThrown = false;
    bool CmdLogonFailed = false;
    bool CmdRanChanged = false;
    // What the command line says of Text, judged here; a kind of outcome not yet seen from
    // KestrovaCmd is run through it too. Gives the words of a refusal or failed logon, or nothing
    // for a text that runs as the exact one does.
    const auto Judge = [&](const std::string& Text) -> std::optional<std::string> {
        WriteFile(Session, Text);
        NewStamp(Session);
        const TLogonJudged Judged = JudgeLogon(Session, Row.CmdLogon);
        const std::string& Said = Judged.Refusal.empty() ? Judged.LogonFailure : Judged.Refusal;
        bool& Seen = Judged.Thrown             ? CmdThrown
                     : !Judged.Refusal.empty() ? CmdRefused
                                               : CmdLogonFailed;
        if (!Said.empty()) {
            if (!std::exchange(Seen, true)) {
                // Refused before any change: no file written, exit 1, in the same words.
                EXPECT_EQ(Run(Text, &Log), (TOutcome{1, "<none>"})) << Log;
                EXPECT_NE(Log.find(Said.substr(0, Said.find('\n'))), std::string::npos)
                    << Said << "\n"
                    << Log;
            }
            return Said;
        }
        // Logged on to another database than the exact text's: only a run tells what it does.
        if (Judged.LoggedOnTo != BaseJudged.LoggedOnTo) {
            const TOutcome Got = Run(Text, &Log);
            if (Got == Expected)
                return std::nullopt;
            EXPECT_EQ(Got.Exit, 1) << Got.Result << "\n" << Log;
            EXPECT_EQ(Got.Result, "<none>") << Log;
            return Log;
        }
        if (Text != Base && !std::exchange(CmdRanChanged, true))
            EXPECT_EQ(Run(Text, &Log), Expected) << Log;
        return std::nullopt;
    };
    for (const std::string Section : {Row.Section}) {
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
                {"control bytes", {Key, ControlBytesValue}},
            };
            if (Typed)
                Lines.push_back({"value in another case", {Key, AsciiUpper(Value)}});
            // A Boolean takes its listed words alone: "y" or a count would be taken unsaid.
            if (ReadAs.count(IniKeyReadKind::Boolean))
                for (const char* Word : {"y", "N", "2"})
                    Lines.push_back({"Boolean word", {Key, Word}});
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
                Log.clear();
                const std::optional<std::string> Said = Judge(Text);
                // Issue 105: a Server of control bytes reached the name lookup and the messages
                // as it stood. No message, here or of the run, carries one.
                if (What == "control bytes")
                    for (const std::string& Lines : {Said.value_or(""), Log})
                        for (const std::string& Unfit : UnfitLines(Lines))
                            ADD_FAILURE() << Unfit;
                if (!Said)
                    continue;
                // A text the server refuses (a wrong user, server or password) fails the logon
                // with the server's words; a key of any other kind is named.
                // A misspelling is told by the rule of the task sections: four letters at least,
                // and the key it stands for missing.
                if (What == "Boolean word")
                    EXPECT_NE(Said->find(" is neither true nor false: write 1 or 0, true or false, "
                                         "yes or no, on or off"),
                              std::string::npos)
                        << *Said;
                if ((Typed && What != "misspelt key") ||
                    (What == "misspelt key" && Typo.size() >= 4))
                    EXPECT_NE(AsciiLower(*Said).find(AsciiLower(
                                  "session file " + Session + ", section [" + Section + "]: " +
                                  (What == "misspelt key" ? "no setting reads " + Typo
                                                          : Line.first + "="))),
                              std::string::npos)
                        << *Said;
            }
            // The key's name between quotes: refused naming the line and the key, also with the
            // logon on the command line, never passed over as a key nothing reads.
            for (const std::string Quoted : {"\"" + Key + "\"", "'" + Key + "'"}) {
                SCOPED_TRACE("[" + Section + "] quoted: " + Quoted);
                WriteFile(Dir.File("edit.ini"), Base);
                IniFile Edit(Dir.File("edit.ini"));
                Edit.DeleteKey(Section, Key);
                Edit.WriteString(Section, Quoted, Value.empty() ? "1" : Value);
                Edit.UpdateFile();
                const std::optional<std::string> Said = Judge(ReadFile(Dir.File("edit.ini")));
                ASSERT_TRUE(Said) << "taken";
                EXPECT_NE(
                    Said->find("session file " + Session + ", section [" + Section + "]: line "),
                    std::string::npos)
                    << *Said;
                EXPECT_NE(Said->find("writes the key " + Key + " with quotes"), std::string::npos)
                    << *Said;
            }
            // The key's line without its "=" ("UseSSH 1"): refused naming the line, also when
            // the section holds no such key, never passed over to connect without it (issue 105).
            {
                SCOPED_TRACE("[" + Section + "] without =: " + Key);
                std::string Text = Base;
                const size_t Header = Text.find("[" + Section + "]");
                ASSERT_NE(Header, std::string::npos);
                const size_t Body = Text.find('\n', Header) + 1;
                const std::string Line = Key + " " + (Value.empty() ? "1" : Value);
                if (const size_t At = Text.find("\n" + Key + "=", Body - 1);
                    At != std::string::npos && Text.find("\n[", Body - 1) > At)
                    Text.replace(At + 1, Text.find('\n', At + 1) - At - 1, Line);
                else
                    Text.insert(Body, Line + "\n");
                const std::optional<std::string> Said = Judge(Text);
                ASSERT_TRUE(Said) << "taken";
                EXPECT_NE(
                    Said->find("\"" + Line + "\", is no setting: a setting is written Key=Value"),
                    std::string::npos)
                    << *Said;
            }
        }
    }
    // Text after the section's "]": refused naming the line.
    for (const std::string Tail : {" extra", "]"}) {
        const std::string Header = "[" + std::string(Row.Section) + "]";
        SCOPED_TRACE(Header + Tail);
        std::string Text = Base;
        Text.insert(Text.find(Header) + Header.size(), Tail);
        const std::optional<std::string> Said = Judge(Text);
        ASSERT_TRUE(Said) << "taken";
        EXPECT_NE(Said->find("\"" + Header + Tail + "\", holds \""), std::string::npos) << *Said;
    }
    if (std::string(Row.Section) != "SourceDB")
        return;
    // The reported cases: SSH asked for in a word that is no Boolean, in a misspelt key, or with
    // a port that is no number, never connects straight to the database; a misspelt connect mode
    // (issue 105) is refused as a word, not sent to the server. A tunnel asked for beside a logon
    // on the command line, which opens none, is refused too.
    std::vector<std::string> Reported = {
        "UseSSH=maybe\nSSHHost=127.0.0.1\n", "UseSHH=1\nSSHHost=127.0.0.1\n",
        "UseSSH=1\nSSHHost=127.0.0.1\nSSHPort=1x\n", "Mode=sysdab\n"};
    if (Row.CmdLogon)
        Reported.push_back("UseSSH=1\nSSHHost=127.0.0.1\nSSHPort=22\n");
    for (const std::string& Lines : Reported) {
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
        WriteFile(Session, Text);
        NewStamp(Session);
        const std::string Refusal = JudgeLogon(Session, Row.CmdLogon).Refusal;
        EXPECT_NE(Refusal.find("session file " + Session + ", section [SourceDB]: "),
                  std::string::npos)
            << Refusal;
    }
    // The last of them through the command line too.
    EXPECT_EQ(Run(ReadFile(Session), &Log), (TOutcome{1, "<none>"})) << Log;
    EXPECT_NE(Log.find("session file " + Session + ", section [SourceDB]: "), std::string::npos)
        << Log;
}

INSTANTIATE_TEST_SUITE_P(
    Sections, SessionLogonKeysTest,
    ::testing::Values(TLogonKeysRow{"SourceDB", false}, TLogonKeysRow{"TargetDB", false},
                      TLogonKeysRow{"SourceDB", true}, TLogonKeysRow{"TargetDB", true}),
    [](const ::testing::TestParamInfo<TLogonKeysRow>& Info) {
        return std::string(Info.param.Section) + (Info.param.CmdLogon ? "WithCmdLogon" : "");
    });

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
