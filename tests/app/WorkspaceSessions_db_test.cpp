// Guards workspace runs of the built KestrovaCmd: each session succeeds or fails on its own (a
// session that cannot be opened or read, a connection lost in the middle), the connection is made
// again for the next session, sessions log on from their own sections, and the log names every
// session that did not succeed.
#include "tests/app/RunFaultsFixture.h"
#include "tests/database/SshTestServer.h"

#include <sys/stat.h>

namespace {

using namespace runfaults;

class WorkspaceSessionsDbTest : public RunFaultsDbTest {
protected:
    /// A session loading the one row ID into the table.
    std::string OneRowSession(const std::string& Name, long Id, const std::string& Table) {
        WriteFile(Dir.File(Name + ".csv"), "ID,NAME\n" + std::to_string(Id) + ",n\n");
        const std::string Session = Dir.File(Name + ".ldr");
        WriteFile(Session, LoadSession(Dir.File(Name + ".csv"), Table, 0));
        return Session;
    }

    /// The workspace file listing the sessions, one a line.
    std::string Workspace(const std::vector<std::string>& Sessions) {
        std::string Text;
        for (const auto& Session : Sessions)
            Text += Session + "\n";
        const std::string File = Dir.File("all.txt");
        WriteFile(File, Text);
        return File;
    }

    std::vector<std::string> WorkspaceArgs(const std::string& File, bool WithLogon = true) const {
        std::vector<std::string> Arguments = {"workspace=" + File, "logfile=" + Log};
        if (WithLogon)
            for (const std::string& Logon :
                 {"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
                  "oracle_database=" + Db().ServerText()})
                Arguments.push_back(Logon);
        return Arguments;
    }

    std::string Ids(const std::string& Table) {
        std::string Text;
        for (const auto& Row : Rows("select ID from {" + Table + "} order by ID"))
            Text += (Text.empty() ? "" : ",") + Row[0];
        return Text;
    }
};

/// Issue: a session of a workspace naming a missing source file (or a folder, a FIFO, an empty or a
/// binary session file) ended the whole workspace with exit 1; the sessions after it never ran and
/// were never named. Now it fails alone with its reason, the others run, the log names it, and the
/// exit status is 2.
TEST_F(WorkspaceSessionsDbTest, ASessionThatCannotBeOpenedFailsAloneAndTheOthersRun) {
    CreateTable("WS");
    std::filesystem::create_directory(Dir.File("folder.ldr"));
    ASSERT_EQ(mkfifo(Dir.File("fifo.ldr").c_str(), 0600), 0);
    WriteFile(Dir.File("empty.ldr"), "");
    WriteFile(Dir.File("binary.ldr"),
              std::string("\x00\x01\xFF[\x00\xFE=\x7F\x80", 10) + std::string(4096, '\xC3'));
    WriteFile(Dir.File("nosource.ldr"), LoadSession(Dir.File("missing05.csv"), "WS", 0));
    const std::vector<std::string> Bad = {Dir.File("nosource.ldr"), Dir.File("folder.ldr"),
                                          Dir.File("fifo.ldr"),     Dir.File("empty.ldr"),
                                          Dir.File("binary.ldr"),   Dir.File("gone.ldr")};
    std::vector<std::string> Sessions;
    for (size_t Index = 0; Index < Bad.size(); ++Index) {
        Sessions.push_back(
            OneRowSession("good" + std::to_string(Index + 1), static_cast<long>(Index) + 1, "WS"));
        Sessions.push_back(Bad[Index]);
    }
    Sessions.push_back(OneRowSession("good7", 7, "WS"));

    const int Exit = Wait(Start(WorkspaceArgs(Workspace(Sessions))));
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(Ids("WS"), "1,2,3,4,5,6,7") << LogText;
    EXPECT_NE(LogText.find(Dir.File("missing05.csv")), std::string::npos) << LogText;
    EXPECT_NE(LogText.find("session file: " + Dir.File("gone.ldr") + " not exists."),
              std::string::npos)
        << LogText;
    EXPECT_NE(LogText.find("Workspace " + Dir.File("all.txt") +
                           ": 13 sessions, 7 succeeded, 0 failed in part, 6 failed, 0 not run."),
              std::string::npos)
        << LogText;
    for (const std::string& Session : Bad)
        EXPECT_EQ(LinesContaining(LogText, "Session failed: " + Session), 1) << Session;
}

/// Issue: the server went away during session 3 of 8 and sessions 4-8 each ended with
/// ORA-03114, though the server was back within a second. Now the session that lost its
/// connection fails, the next one logs on again, and the rest load.
TEST_F(WorkspaceSessionsDbTest, AConnectionLostInASessionIsMadeAgainForTheNext) {
    CreateTable("WS");
    CreateTable("HELD");
    WriteFile(Dir.File("held.csv"), "ID,NAME\n100,n\n");
    WriteFile(Dir.File("held.ldr"), LoadSession(Dir.File("held.csv"), "HELD", 0));
    const std::string File = Workspace({OneRowSession("a", 1, "WS"), Dir.File("held.ldr"),
                                        OneRowSession("b", 2, "WS"), OneRowSession("c", 3, "WS")});

    // Another session holds the table: the second session's insert waits, and its connection is
    // ended while it does.
    db::Connection Locker;
    Logon(Locker, Db().User, Db().Password);
    Locker.StartTransaction();
    Locker.ExecSQL(Sql("lock table {HELD} in exclusive mode"));
    const pid_t Child = Start(WorkspaceArgs(File));
    ASSERT_TRUE(WaitUntil(Child, [&] { return WaitsOnLockOf("HELD"); })) << ReadFile(Log);
    TerminateSessionsOf(Child);
    Locker.Rollback();
    const int Exit = Wait(Child);
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(Ids("WS"), "1,2,3") << LogText;
    EXPECT_EQ(CountRows("HELD"), 0) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "logging on again for the session " + Dir.File("b.ldr")), 1)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Session failed: " + Dir.File("held.ldr")), 1) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "ORA-03114"), 0) << LogText;
}

/// Issue: a workspace whose sessions carry their own [SourceDB]/[TargetDB] sections, run without
/// logon arguments, failed at once with "Can not logon Source DB, no cmd params, no ini values.".
/// Now each session logs on from its own sections, as it would alone: here as two different users.
TEST_F(WorkspaceSessionsDbTest, SessionsLogOnFromTheirOwnSections) {
    CreateTable("WS");
    db::Connection Second;
    Logon(Second, Db().User2, Db().Password2);
    try {
        Second.ExecSQL(Sql("drop table {WS2} purge"));
    } catch (const db::EDatabaseError&) {
    }
    Second.ExecSQL(Sql("create table {WS2} (ID NUMBER(10), NAME VARCHAR2(10))"));

    const std::string First = OneRowSession("first", 1, "WS");
    std::string Text = LoadSession(Dir.File("first.csv"), "WS2", 0);
    Text.replace(Text.find("DestSchema=" + Db().User), 11 + Db().User.size(),
                 "DestSchema=" + Db().User2);
    const std::string Other = Dir.File("other.ldr");
    WriteFile(Other, Text);
    const auto AddSections = [](const std::string& Session, const std::string& User,
                                const std::string& Password, const std::string& Server) {
        TOracleDBLogonOption Option;
        Option.Username = User;
        Option.Password = Password;
        Option.SavePassword = true;
        Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Option.SetServerText(Server);
        for (const char* Section : {"SourceDB", "TargetDB"})
            Option.SaveToIni(Session, Section);
    };
    AddSections(First, Db().User, Db().Password, Db().ServerText());
    AddSections(Other, Db().User2, Db().Password2, Db().ServerText());
    // A session whose sections name no reachable database fails alone.
    const std::string Unreachable = OneRowSession("unreachable", 9, "WS");
    AddSections(Unreachable, Db().User, Db().Password,
                "127.0.0.1:" + std::to_string(sshtest::FreeLoopbackPort()) + ":" + Db().Sid);
    const std::string Last = OneRowSession("last", 2, "WS");
    AddSections(Last, Db().User, Db().Password, Db().ServerText());

    const int Exit =
        Wait(Start(WorkspaceArgs(Workspace({First, Other, Unreachable, Last}), false)));
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "no cmd params, no ini values"), 0) << LogText;
    EXPECT_EQ(Ids("WS"), "1,2") << LogText;
    EXPECT_EQ(Second.ExecSQL(Sql("update {WS2} set NAME = NAME")), 1) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Logged on to " + Db().User2 + "@" + Db().ServerText()), 1)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, "ORA-12541"), 1) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Session failed: " + Unreachable), 1) << LogText;
    Second.ExecSQL(Sql("drop table {WS2} purge"));
}

/// Issue: a workspace file with a byte-order mark, CR LF line ends, an empty line and a padded
/// name counted the empty lines as failed sessions ("Session failed: " with no name) and did not
/// trim the padded name: exit 2 where every session succeeded. Empty lines now name no session,
/// names are trimmed, and the run succeeds. A workspace has no comments: a line beginning with "#"
/// had been passed over unsaid (issue 105), and is refused naming it before any session runs.
TEST_F(WorkspaceSessionsDbTest, EmptyLinesAndPaddingNameNoSessionAndAHashLineIsRefused) {
    CreateTable("WSL");
    const std::string First = OneRowSession("wg1", 1, "WSL");
    const std::string Second = OneRowSession("wg2", 2, "WSL");
    const std::string File = Dir.File("lines.txt");
    WriteFile(File, "\xEF\xBB\xBF\r\n  wg1.ldr  \r\n   \r\n" + Second + "\t\r\n");
    int Exit = Wait(Start(WorkspaceArgs(File)));
    std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitSucceeded) << LogText;
    EXPECT_EQ(Ids("WSL"), "1,2") << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Session failed"), 0) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "not exists"), 0) << LogText;
    Exec("delete from {WSL}");
    WriteFile(File, "\xEF\xBB\xBF" + First + "\r\n\r\n\t# " + Second + "\r\n");
    Exit = Wait(Start(WorkspaceArgs(File)));
    LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitRunFailed) << LogText;
    EXPECT_NE(LogText.find("The workspace file " + File + " holds \"# " + Second +
                           "\" on line 3, which is no session file: a workspace has no comments"),
              std::string::npos)
        << LogText;
    EXPECT_EQ(Ids("WSL"), "") << LogText;
}

/// Issue 105: a workspace file saved as UTF-16 gave garbled names, a NUL byte cut a name short
/// ("wsA.ldr\0junk" ran wsA.ldr) and "~/" was not expanded. A marked UTF-16 list runs as UTF-8
/// does, "~/" leads to the home folder as in a path key, and a NUL or a line that cannot be
/// expanded refuses the workspace before any session runs.
TEST_F(WorkspaceSessionsDbTest, EncodedListsHomeFoldersAndNulBytesAreReadAsWrittenOrRefused) {
    CreateTable("WSE");
    const std::string First = OneRowSession("we1", 1, "WSE");
    const char* Home = std::getenv("HOME");
    ASSERT_TRUE(Home && *Home);
    const std::string InHome = std::string(Home) + "/we2.ldr";
    std::filesystem::copy_file(OneRowSession("we2", 2, "WSE"), InHome,
                               std::filesystem::copy_options::overwrite_existing);
    const auto Utf16 = [](const std::string& Text, bool Little) {
        std::string Bytes = Little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char Ch : Text)
            Bytes += Little ? std::string{Ch, '\0'} : std::string{'\0', Ch};
        return Bytes;
    };
    const std::string List = "we1.ldr\r\n~/we2.ldr\r\n";
    for (const bool Little : {true, false}) {
        SCOPED_TRACE(Little ? "UTF-16LE" : "UTF-16BE");
        Exec("delete from {WSE}");
        const std::string File = Dir.File("utf16.txt");
        WriteFile(File, Utf16(List, Little));
        const int Exit = Wait(Start(WorkspaceArgs(File)));
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, ExitSucceeded) << LogText;
        EXPECT_EQ(Ids("WSE"), "1,2") << LogText;
    }
    struct Refused {
        const char* What;
        std::string Text;
        std::string Said;
    };
    const std::string File = Dir.File("bad.txt");
    const Refused Cases[] = {
        {"a NUL byte", "we1.ldr\n" + std::string("we1.ldr\0junk\n", 13),
         "The workspace file " + File +
             " holds a NUL byte on line 2: a workspace lists one "
             "session file a line, as UTF-8 text (or UTF-16 with a byte-order mark)."},
        {"UTF-16 without its mark", Utf16(List, true).substr(2),
         "The workspace file " + File + " holds a NUL byte on line 1"},
        {"another user's home", "we1.ldr\n~nobody/we2.ldr\n",
         "The workspace file " + File +
             " is not run: session=~nobody/we2.ldr names another user's home folder"},
        // A byte of no UTF-8 named another file than the one listed, and a workspace of no
        // session ran nothing with exit 0.
        {"a byte of no UTF-8",
         "we1.ldr\nwe\xE9"
         "1.ldr\n",
         "The workspace file " + File +
             " holds a byte that is not UTF-8 text on line 2: a workspace lists one session file "
             "a line, as UTF-8 text (or UTF-16 with a byte-order mark)."},
        // A control byte inside a name named another file, and went raw into the log.
        {"a control byte",
         "we1.ldr\nwe\x01"
         "1.ldr\n",
         "The workspace file " + File +
             " holds a control byte (\\x01) on line 2, in \"we\\x011.ldr\": a workspace lists "
             "one session file a line"},
        // At either end too: trimmed away, it ran the file without it.
        {"a control byte at a name's end", "we1.ldr\x01\n",
         "The workspace file " + File +
             " holds a control byte (\\x01) on line 1, in \"we1.ldr\\x01\""},
        {"a control byte at a name's start", "\x1bwe1.ldr\n",
         "The workspace file " + File +
             " holds a control byte (\\x1B) on line 1, in \"\\x1Bwe1.ldr\""},
        {"no line", "", "The workspace file " + File + " holds no session"},
        {"blank lines alone", "\n  \n",
         "The workspace file " + File +
             " holds no session: it lists one session file a line (empty lines name none)."},
    };
    for (const Refused& Item : Cases) {
        SCOPED_TRACE(Item.What);
        Exec("delete from {WSE}");
        WriteFile(File, Item.Text);
        const int Exit = Wait(Start(WorkspaceArgs(File)));
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, ExitRunFailed) << LogText;
        EXPECT_NE(LogText.find(Item.Said), std::string::npos) << LogText;
        EXPECT_EQ(Ids("WSE"), "") << LogText;
    }
    std::filesystem::remove(InHome);
    (void)First;
}

} // namespace
