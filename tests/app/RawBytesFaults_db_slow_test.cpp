// Guards the bad-row file of a delimited-text load, which holds each refused record as the source
// file holds it, its bytes copied from the source a piece at a time: a full device and a file size
// limit while it is written (the server's refusals held until their commit among them), a kill
// and a stop while it is open, and a bad-row file that its user made a FIFO, a device or a link,
// edited or removed between runs. Each case runs the built KestrovaCmd with default signal
// dispositions, holds it where the test controls (an insert waiting on the test's advisory lock,
// the open of a FIFO), and checks the bad-row file, the one it replaces, the exit status and the
// log's counts together.
#include "tests/app/RunFaultsFixture.h"

#include <map>
#include <optional>
#include <sys/sysmacros.h>

using namespace runfaults;

namespace {

const std::string Header = "ID,NAME\n";

/// The source's records that the load refuses, by their ID's text: each line whole, its break
/// included.
using TRefused = std::map<std::string, std::string>;

/// Count records under Header; the rows whose number IsBad picks are refused: by turns one whose
/// name of Wide characters is too long for VARCHAR2(10), which the load refuses as it reads it, and
/// one whose negative ID only the table's check refuses, in the server. Refused gets their lines.
std::string SourceWithRefusals(long Count, size_t Wide, const std::function<bool(long)>& IsBad,
                               TRefused& Refused) {
    std::string Text = Header;
    Text.reserve(static_cast<size_t>(Count) * 16);
    long Bad = 0;
    for (long Row = 1; Row <= Count; ++Row) {
        if (!IsBad(Row)) {
            Text += std::to_string(Row) + ",n" + std::to_string(Row) + "\n";
            continue;
        }
        const bool InServer = ++Bad % 2 == 0;
        const std::string Id = (InServer ? "-" : "") + std::to_string(Row);
        const std::string Line =
            Id + "," + (InServer ? std::string("checked") : std::string(Wide, 'w')) + "\n";
        Refused[Id] = Line;
        Text += Line;
    }
    return Text;
}

/// How many whole refused records the bad-row file holds after the source's header, each once;
/// -1 (with a failure) when it holds anything else, a part of a record above all.
long WholeRecordsIn(const std::string& Bytes, const TRefused& Refused) {
    if (Bytes.compare(0, Header.size(), Header) != 0) {
        ADD_FAILURE() << "the bad-row file does not start with the source's header: "
                      << Bytes.substr(0, 40);
        return -1;
    }
    std::set<std::string> Seen;
    size_t At = Header.size();
    while (At < Bytes.size()) {
        const size_t Comma = Bytes.find(',', At);
        const std::string Id = Bytes.substr(At, Comma == std::string::npos ? 20 : Comma - At);
        const auto Found = Refused.find(Id);
        if (Found == Refused.end() || Bytes.compare(At, Found->second.size(), Found->second) != 0 ||
            !Seen.insert(Id).second) {
            ADD_FAILURE() << "not a whole refused record, or one twice, at byte " << At << ": "
                          << Bytes.substr(At, 40);
            return -1;
        }
        At += Found->second.size();
    }
    return static_cast<long>(Seen.size());
}

class RawBytesFaultsDbTest : public RunFaultsDbTest {
protected:
    /// The bad-row file's folder, and the file of the source "faulty.csv".
    std::string BadFolder() const { return (Home.DataHome() / "Kestrova").string(); }
    std::string Bad() const { return BadFile("faulty"); }

    /// The table FAULTY, whose check refuses a negative ID.
    void MakeTable() {
        DropTable("FAULTY");
        Exec("create table {FAULTY} (ID NUMBER(10) check (ID > 0), NAME VARCHAR2(10))");
    }

    /// A load of Csv into FAULTY that allows 1,000 refused rows; its temporary files in the
    /// test's folder.
    void PrepareLoad(const std::string& Csv) {
        MakeTable();
        WriteFile(Dir.File("faulty.csv"), Csv);
        WriteFile(Dir.File("f.ldr"), LoadSession(Dir.File("faulty.csv"), "FAULTY", 0, 1000));
        std::filesystem::create_directories(Dir.File("tmp"));
        std::filesystem::remove(Log);
    }
    std::string Prefix(const std::string& More = "") const {
        return "TMPDIR=" + Quote(Dir.File("tmp")) + "; export TMPDIR; " + More;
    }

    /// The bad-row file in place holds the earlier one, or whole refused records only with the
    /// earlier one kept as its backup; gives how many records it holds (0 for the earlier one).
    long ExpectEarlierOrWholeRecords(const std::string& Earlier, const TRefused& Refused) {
        if (!std::filesystem::exists(Bad())) {
            ADD_FAILURE() << "no bad-row file in place; its backup "
                          << (std::filesystem::exists(Bad() + ".bak") ? "holds " : "is missing too")
                          << (std::filesystem::exists(Bad() + ".bak") ? ReadFile(Bad() + ".bak")
                                                                      : std::string());
            return -1;
        }
        const std::string Now = ReadFile(Bad());
        if (Now == Earlier)
            return 0;
        EXPECT_EQ(ReadFile(Bad() + ".bak"), Earlier);
        return WholeRecordsIn(Now, Refused);
    }
};

// A bad-row file that takes no more bytes (the file size limit, a full device) ends the item with
// the file's name and the reason: no part of a record is left in it, the rows it took before stay
// (the earlier file kept as its backup), the log's counts add up to the rows read and are what
// the table holds, and no temporary file is left.
TEST_F(RawBytesFaultsDbTest, BadRowFileThatTakesNoMoreBytesKeepsWholeRecordsAndTheEarlierFile) {
    struct TCase {
        const char* Name;
        /// Mounts the small device at the bad-row folder, when it is one.
        bool OnDevice;
        std::string Limit;
        const char* Reason;
        /// The source: its rows, the refused ones' width, which rows are refused.
        long Rows;
        size_t Wide;
        std::function<bool(long)> IsBad;
    };
    const auto EveryFourth = [](long Row) { return Row % 4 == 2; };
    const TCase Cases[] = {
        // 30 of the 60 refused records are 5,000 bytes long, some 150 KiB: the limit cuts one.
        {"a file size limit", false, "ulimit -f 256; ", "File too large", 240, 5000, EveryFourth},
        {"a full device", true, "", "No space left on device", 240, 5000, EveryFourth},
        // A record of 9 MiB goes to the file a piece (4 MiB) at a time: a limit of 6 MiB lets the
        // first record's first piece through and cuts the next (the earlier file stays whole in
        // its place), one of 15 MiB does so with the second record, after a whole one.
        {"a file size limit inside the first record of several pieces", false, "ulimit -f 12288; ",
         "File too large", 8, 9 << 20, [](long Row) { return Row == 2 || Row == 4; }},
        {"a file size limit inside a later record of several pieces", false, "ulimit -f 30720; ",
         "File too large", 8, 9 << 20, [](long Row) { return Row % 2 == 0 && Row <= 6; }},
        // The same refused records spread over several commits: the rows the server refused are
        // held until their commit, and the limit cuts the records of a later one.
        {"a file size limit at a later commit's held records", false, "ulimit -f 256; ",
         "File too large", 30000, 5000, [](long Row) { return Row % 500 == 2; }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRefused Refused;
        PrepareLoad(SourceWithRefusals(Case.Rows, Case.Wide, Case.IsBad, Refused));
        std::optional<TMountedFolder> Device;
        if (Case.OnDevice) {
            Device.emplace(BadFolder(), 0, "size=96k,mode=0700");
            if (!Device->Mounted()) {
                std::cout << "Not root or no tmpfs: the full device is not tried.\n";
                continue;
            }
        }
        const std::string Earlier = "1,an earlier run's refused row\n";
        std::filesystem::create_directories(BadFolder());
        WriteFile(Bad(), Header + Earlier);
        std::filesystem::remove(Bad() + ".bak");
        std::string Errors;
        const int Exit = RunCapturingErrors(Args("f.ldr"), Prefix(Case.Limit), Errors);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText << Errors;
        ExpectTrueCounts(LogText, "FAULTY");
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_EQ(Counts.Read, Case.Rows) << LogText;
        EXPECT_GE(LinesContaining(LogText, Case.Reason), 1) << LogText;
        EXPECT_GE(LinesContaining(LogText, Bad()), 1) << LogText;
        const long Kept = ExpectEarlierOrWholeRecords(Header + Earlier, Refused);
        EXPECT_LT(Kept, static_cast<long>(Refused.size())) << "the fault cut no record";
        ExpectNoUnfinishedFiles(BadFolder());
        ExpectNoUnfinishedFiles(Dir.Path().string());
    }
}

// A load killed or stopped while its bad-row file is open, held there by an insert that waits on
// the test's lock. A kill leaves the records refused so far, whole, in the bad-row file itself and
// the earlier file as its backup, nothing hidden (they stayed in a hidden ".<name>.kestrova-*.tmp"
// beside the earlier file); the next run keeps the killed run's file as its backup and writes all
// the refused records. A stop ends the item with the stop's line and counts that add up, the
// bad-row file holding the records refused so far, whole, and the earlier file kept as its
// backup.
TEST_F(RawBytesFaultsDbTest, KillOrStopWhileTheBadRowFileIsOpenKeepsItWhole) {
    // The refused rows are among the first, which the load sends in its first span; the row held
    // is one of a later span, sent once those are in the bad-row file.
    constexpr long Rows = 150000;
    constexpr long HeldRow = 100000;
    TRefused Refused;
    const std::string Csv = SourceWithRefusals(
        Rows, 3000, [](long Row) { return Row <= 90 && Row % 3 == 0; }, Refused);
    const std::string Earlier = Header + "1,an earlier run's refused row\n";
    for (const int Signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(Signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        PrepareLoad(Csv);
        const long Key = StallInsertOf("FAULTY", HeldRow);
        std::filesystem::create_directories(BadFolder());
        WriteFile(Bad(), Earlier);
        std::filesystem::remove(Bad() + ".bak");
        const auto HiddenBadFiles = [&] {
            int Count = 0;
            for (const auto& Entry : std::filesystem::directory_iterator(BadFolder()))
                Count += Entry.path().filename().string()[0] == '.';
            return Count;
        };
        HoldStall(Key);
        const pid_t Child = Start(Args("f.ldr"), Prefix());
        const bool Held = WaitUntil(Child, [&] { return WaitsInStall(Key); });
        EXPECT_EQ(ReadFile(Bad() + ".bak"), Earlier) << "the bad-row file is not being written";
        if (Held)
            kill(Child, Signal);
        const int Exit = Wait(Child);
        ReleaseStall(Key);
        const std::string LogText = ReadFile(Log);
        ASSERT_TRUE(Held) << LogText;

        if (Signal == SIGKILL) {
            EXPECT_EQ(Exit, 128 + SIGKILL);
            const std::string Killed = ReadFile(Bad());
            EXPECT_EQ(WholeRecordsIn(Killed, Refused), static_cast<long>(Refused.size()));
            EXPECT_EQ(ReadFile(Bad() + ".bak"), Earlier);
            EXPECT_EQ(HiddenBadFiles(), 0);
            // The next run, no longer held, keeps the killed run's file as its backup and every
            // refused record.
            std::filesystem::remove(Log);
            MakeTable();
            // Rows refused: the run fails in part.
            EXPECT_EQ(Wait(Start(Args("f.ldr"), Prefix())), ExitItemsFailed) << ReadFile(Log);
            EXPECT_EQ(HiddenBadFiles(), 0);
            EXPECT_EQ(WholeRecordsIn(ReadFile(Bad()), Refused), static_cast<long>(Refused.size()));
            EXPECT_EQ(ReadFile(Bad() + ".bak"), Killed);
            EXPECT_EQ(CountRows("FAULTY"), Rows - static_cast<long>(Refused.size()));
            continue;
        }
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_NE(LastLine(LogText).find("Stopped by SIGTERM"), std::string::npos) << LogText;
        ExpectTrueCounts(LogText, "FAULTY");
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_LT(Counts.Read, Rows) << LogText;
        EXPECT_EQ(WholeRecordsIn(ReadFile(Bad()), Refused), Counts.Rejected) << LogText;
        EXPECT_EQ(ReadFile(Bad() + ".bak"), Earlier);
        EXPECT_EQ(HiddenBadFiles(), 0);
    }
}

// A bad-row file its user replaced between runs by a FIFO, a character device or a symbolic link
// stays what it is: the FIFO's reader and the link's file get the refused records the plain file
// got, the device takes them, and none of them gets a backup beside it. One its user edited is
// kept as the backup of the new one, and one removed is made again; each new one holds the
// refused records the plain file got, whatever the earlier held.
TEST_F(RawBytesFaultsDbTest, BadRowFileTheUserChangedBetweenRunsIsKeptOrStaysWhatItIs) {
    TRefused Refused;
    PrepareLoad(SourceWithRefusals(
        400, 2000, [](long Row) { return Row % 5 == 1; }, Refused));
    std::filesystem::remove(Bad());
    const int PlainExit = Wait(Start(Args("f.ldr"), Prefix()));
    const std::string Plain = ReadFile(Bad());
    ASSERT_EQ(WholeRecordsIn(Plain, Refused), static_cast<long>(Refused.size())) << ReadFile(Log);
    ASSERT_GT(Plain.size(), 65536u) << "more than a FIFO holds";

    const std::string Real = Dir.File("kept_bad.txt");
    struct TCase {
        const char* Name;
        std::function<bool()> Make;
        std::function<bool()> Stays;
        /// Whether the run waits for the FIFO's reader.
        bool Fifo;
        /// What the backup beside the file holds after the run (none: no backup).
        std::optional<std::string> Backup = std::nullopt;
    };
    const std::string Edited =
        Header + "1,a row the user wrote\n" + Plain.substr(Header.size(), 100);
    const TCase Cases[] = {
        {"a FIFO", [&] { return ::mkfifo(Bad().c_str(), 0600) == 0; },
         [&] { return IsFifo(Bad()); }, true},
        {"a character device",
         [&] {
             return ::geteuid() == 0 &&
                    ::mknod(Bad().c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
         },
         [&] { return IsCharDevice(Bad()); }, false},
        {"a link",
         [&] {
             WriteFile(Real, "previous\n");
             std::filesystem::create_symlink(Real, Bad());
             return true;
         },
         [&] {
             return std::filesystem::is_symlink(Bad()) &&
                    std::filesystem::read_symlink(Bad()).string() == Real;
         },
         false},
        // Cut short in the middle of a record, a line of the user's own before it.
        {"an edited file",
         [&] {
             WriteFile(Bad(), Edited);
             return true;
         },
         [&] { return std::filesystem::is_regular_file(Bad()) && ReadFile(Bad()) == Plain; }, false,
         Edited},
        {"a removed file", [&] { return !std::filesystem::exists(Bad()); },
         [&] { return std::filesystem::is_regular_file(Bad()) && ReadFile(Bad()) == Plain; },
         false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        MakeTable();
        std::filesystem::remove(Bad());
        std::filesystem::remove(Bad() + ".bak");
        if (!Case.Make()) {
            std::cout << "Cannot make " << Case.Name << " here: not tried.\n";
            continue;
        }
        std::filesystem::remove(Log);
        const pid_t Child = Start(Args("f.ldr"), Prefix());
        std::string Got;
        if (Case.Fifo) {
            const bool Waits = WaitUntil(Child, [&] {
                return std::filesystem::exists(Log) &&
                       ReadFile(Log).find("Waiting for a program to read") != std::string::npos;
            });
            if (!Waits)
                kill(Child, SIGKILL);
            else
                Got = ReadAll(Bad());
            ASSERT_TRUE(Waits) << ReadFile(Log);
        }
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, PlainExit) << LogText;
        EXPECT_EQ(CountRows("FAULTY"), 400 - static_cast<long>(Refused.size())) << LogText;
        EXPECT_TRUE(Case.Stays()) << LogText;
        if (Case.Backup)
            EXPECT_EQ(ReadFile(Bad() + ".bak"), *Case.Backup);
        else
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Bad() + ".bak")));
        if (Case.Fifo) {
            EXPECT_EQ(Got, Plain);
        }
        if (std::string(Case.Name) == "a link") {
            EXPECT_EQ(ReadFile(Real), Plain);
            EXPECT_EQ(ReadFile(Real + ".bak"), "previous\n");
        }
        ExpectNoUnfinishedFiles(BadFolder());
        std::filesystem::remove(Bad());
    }
}

} // namespace
