// The bad-row file of an earlier run survives runs that end before their first refused row reaches
// the disk: a run killed while its refused row waits (held at an insert that waits on the test's
// lock), twice in a row, and a run whose bad-row file's device is full. The earlier file used to
// move to ".bak" as soon as a row was refused, so that the second killed run put an empty file in
// the backup's place and the rows were lost. Every load kind of the program's own list is run
// through KestrovaCmd.
#include "tests/app/LoadKindSources.h"
#include "tests/app/RunFaultsFixture.h"

#include <optional>

using namespace runfaults;

namespace {

namespace fs = std::filesystem;

using namespace loadkindsources;

class BadRowFileBackupTest : public RunFaultsDbTest,
                             public ::testing::WithParamInterface<std::string> {
protected:
    // The table is made and armed, and the stall held and looked at, by the administrator's one
    // psql session: a row needs no logon of the test's user beside the runs'.
    BadRowFileBackupTest() { AdministratorHoldsStalls = true; }
    bool LogsOnAtSetUp() const override { return false; }

    /// Writes the source of run Run: its second record's NAME is too long for the column and
    /// names the run, its third is the one the stall holds.
    static std::string WriteRunSource(const TSourceKind& Kind, const std::string& File, int Run) {
        return WriteSource(
            Kind, File,
            {{"1", "plain"}, {"2", "refused-in-run-" + std::to_string(Run)}, {"3", "held"}});
    }

    /// The table, made by one psql statement, whose insert of the row with NAME "held" waits
    /// for the test's advisory lock. Gives the lock's key.
    long MakeStalledTable() {
        const long Key =
            static_cast<long>(std::hash<std::string>{}(Sql("{BRB}")) & 0x3FFFFFFF) ^ 0x5A5A;
        const std::string Name = "\"" + Db().User + "\".\"" + Sql("{BRB}") + "\"";
        const std::string Function = "\"" + Db().User + "\".\"" + Sql("{BRB}") + "_STALL\"";
        MakeTableAsAdministrator(
            "BRB", "ID VARCHAR2(40), NAME VARCHAR2(8)",
            "create or replace function " + Function +
                "() returns trigger language plpgsql as $f$ begin perform "
                "pg_advisory_lock(" +
                std::to_string(Key) + "); perform pg_advisory_unlock(" + std::to_string(Key) +
                "); return new; end $f$; " + "create trigger stall before insert on " + Name +
                " for each row when (new.\"NAME\" = 'held') execute function " + Function + "()");
        return Key;
    }

    std::string BadFolder() const { return (Home.DataHome() / "Kestrova").string(); }

    /// The bad-row files in the product folder (with their backups and hidden ones).
    std::vector<std::string> BadFolderFiles() const {
        std::vector<std::string> Files;
        if (fs::exists(BadFolder()))
            for (const auto& Entry : fs::directory_iterator(BadFolder()))
                if (Entry.path().filename().string().find("_bad") != std::string::npos)
                    Files.push_back(Entry.path().string());
        return Files;
    }

    /// The file's bytes, or "<none>".
    static std::string Content(const std::string& File) {
        return fs::exists(File) ? ReadFile(File) : std::string("<none>");
    }
};

} // namespace

TEST_P(BadRowFileBackupTest, AnEarlierBadRowFileSurvivesRunsEndedBeforeTheirFirstRow) {
    const std::string ConvertType = GetParam();
    const TSourceKind* Kind = SourceKindOf(ConvertType);
    ASSERT_NE(Kind, nullptr) << "a load kind this test does not know: " << ConvertType;
    const bool Folder = LoadsAFolder(ConvertType);
    const long Key = MakeStalledTable();
    const std::string Data = Dir.File("in");
    fs::create_directories(Data);
    const std::string SourceFile = Data + "/src." + Kind->Ext;
    const std::string Session = Dir.File(std::string("load") + (Folder ? ".ldm" : ".ldr"));
    WriteFile(Session, LoadSection(ConvertType, *Kind, SourceFile, Db().User, Sql("{BRB}"),
                                   "ID###|NAME###"));

    // The earlier run, to its end: its refused row is in its bad-row file.
    ASSERT_EQ(WriteRunSource(*Kind, SourceFile, 1), "");
    ASSERT_EQ(Wait(Start(Args(Session))), ExitItemsFailed) << ReadFile(Log);
    const std::string Said = ReadFile(Log);
    const std::string Mark = "Please see the Bad File: ";
    const size_t At = Said.find(Mark);
    ASSERT_NE(At, std::string::npos) << Said;
    std::string Bad = Said.substr(At + Mark.size(), Said.find('\n', At) - At - Mark.size());
    while (!Bad.empty() && (Bad.back() == '\r' || Bad.back() == '.'))
        Bad.pop_back();
    ASSERT_NE(ReadFile(Bad).find("refused-in-run-1"), std::string::npos) << ReadFile(Bad);

    // Two runs killed while held at the insert after their refused row: each leaves the file as
    // it was, or has its own row in it with the file before as its backup.
    for (const int Run : {2, 3}) {
        SCOPED_TRACE("killed run " + std::to_string(Run));
        const std::string Before = Content(Bad);
        ASSERT_EQ(WriteRunSource(*Kind, SourceFile, Run), "");
        HoldStall(Key);
        const pid_t Child = Start(Args(Session));
        const bool Held = WaitUntil(
            Child, [&] { return WaitsInStall(Key); }, HeldPointPause);
        const std::vector<pid_t> Backends = BackendsOf(Child);
        kill(Child, SIGKILL);
        Wait(Child);
        ReleaseStall(Key);
        // The killed run's server sessions end once they see it gone; the next run's stall
        // needs the lock they took on their way out.
        for (const pid_t Backend : Backends)
            WaitUntil(
                getpid(), [&] { return !BackendRuns(Backend); }, HeldPointPause);
        ASSERT_TRUE(Held) << ReadFile(Log);
        const std::string After = Content(Bad);
        const std::string Mine = "refused-in-run-" + std::to_string(Run);
        if (After != Before) {
            EXPECT_NE(After.find(Mine), std::string::npos) << After;
            EXPECT_EQ(Content(Bad + ".bak"), Before);
        }
        // No row of the run is hidden from the user.
        for (const std::string& File : BadFolderFiles())
            if (fs::path(File).filename().string()[0] == '.')
                EXPECT_EQ(ReadFile(File).find(Mine), std::string::npos) << File;
    }
    // A full device at the first write: the file and its backup stay as they were.
    std::vector<std::pair<std::string, std::string>> Files;
    for (const std::string& File : BadFolderFiles())
        if (fs::path(File).filename().string()[0] != '.')
            Files.emplace_back(fs::path(File).filename().string(), ReadFile(File));
    // The device hides the folder's files while it is mounted over it.
    TMountedFolder Device(BadFolder(), 0, "size=64k,mode=0700");
    if (!Device.Mounted()) {
        std::cout << "Not root or no tmpfs: the full device is not tried.\n";
        return;
    }
    for (const auto& [Name, Bytes] : Files)
        WriteFile(BadFolder() + "/" + Name, Bytes);
    {
        // Filled to its last block.
        std::FILE* Filler = std::fopen((BadFolder() + "/filler").c_str(), "wb");
        ASSERT_NE(Filler, nullptr);
        const std::string Block(512, 'f');
        while (std::fwrite(Block.data(), 1, Block.size(), Filler) == Block.size() &&
               std::fflush(Filler) == 0) {
        }
        std::fclose(Filler);
    }
    ASSERT_EQ(WriteRunSource(*Kind, SourceFile, 4), "");
    EXPECT_NE(Wait(Start(Args(Session))), 0) << ReadFile(Log);
    for (const auto& [Name, Bytes] : Files)
        EXPECT_EQ(Content(BadFolder() + "/" + Name), Bytes) << Name << "\n" << ReadFile(Log);
    for (const std::string& File : BadFolderFiles())
        EXPECT_NE(fs::path(File).filename().string()[0], '.') << File;
    RunAsAdministrator("drop table if exists \"" + Db().User + "\".\"" + Sql("{BRB}") +
                       "\" cascade");
}

INSTANTIATE_TEST_SUITE_P(LoadKinds, BadRowFileBackupTest, ::testing::ValuesIn(LoadKinds()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
