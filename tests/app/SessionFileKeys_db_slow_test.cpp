// Every key a load and an unload session read, spelled and filled the ways a hand-edited file
// holds them: an empty value, a value of the wrong kind, the value in another letter case, the key
// in lower case and a misspelt key. Each run of the built KestrovaCmd either does exactly what the
// session with the exact spelling does (exit status, the table or file it leaves) or is refused
// with exit 1 by a message naming the file, the section and the key; never anything else. The key
// lists are checked against the keys the task's settings read, so a new key joins the table.
#include "tests/app/SessionCmdFixture.h"

#include "platform/ini/IniKeyReads.h"
#include "support/UTextCaseInternal.h"

#include <filesystem>
#include <iostream>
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
