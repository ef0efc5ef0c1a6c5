// Guards that every wait of a command-line run ends on a stop: one table of the points where a run
// of the built KestrovaCmd blocks, each held by a means the test controls (a FIFO it does not
// open, a FIFO it opens and never reads, a lock it holds, a commit that waits on its lock), times
// the three stop signals. Each case checks the end within 2 s of the signal, the exit status, the
// stop line and, for a load, that the table holds what the log says was loaded.
#include "tests/app/RunFaultsFixture.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

using namespace runfaults;

namespace {

using Clock = std::chrono::steady_clock;

enum class TPoint {
    FifoWithoutReader,
    ReaderThatNeverReads,
    RowLockOfTheTest,
    CommitWaitingOnALock
};

class StopBlockingPointsDbTest : public RunFaultsDbTest {
protected:
    /// An unload of Table into Out (CSV).
    std::string UnloadSession(const std::string& Table, const std::string& Out) {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema=" +
               Db().User + "\nSourceTable=" + Sql("{" + Table + "}") + "\nDestFile=" + Out +
               "\nDestType=Csv\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
               "FileType=csv\n";
    }

    bool LogSays(const std::string& Text) const {
        return std::filesystem::exists(Log) && ReadFile(Log).find(Text) != std::string::npos;
    }
};

TEST_F(StopBlockingPointsDbTest, EveryWaitEndsOnEveryStopSignal) {
    const std::pair<TPoint, const char*> Points[] = {
        {TPoint::FifoWithoutReader, "a FIFO without a reader"},
        {TPoint::ReaderThatNeverReads, "a FIFO whose reader never reads"},
        {TPoint::RowLockOfTheTest, "an insert waiting on a row the test holds"},
        {TPoint::CommitWaitingOnALock, "a commit waiting on a lock the test holds"},
    };
    const std::pair<int, const char*> Signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    CreateTable("UNLOADED");
    FillTable("UNLOADED", 200000);
    for (const auto& [Point, PointName] : Points)
        for (const auto& [Signal, SignalText] : Signals) {
            SCOPED_TRACE(std::string(PointName) + ", " + SignalText);
            std::filesystem::remove(Log);
            const std::string Pipe = Dir.File("out.csv");
            std::filesystem::remove(Pipe);
            int Reader = -1;
            long Stall = 0;
            bool Load = false;
            pid_t Child = -1;
            bool Held = false;
            switch (Point) {
            case TPoint::FifoWithoutReader:
            case TPoint::ReaderThatNeverReads: {
                ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
                WriteFile(Dir.File("u.uld"), UnloadSession("UNLOADED", Pipe));
                Child = Start(Args("u.uld"));
                Held = WaitUntil(Child, [&] { return LogSays("Waiting for a program to read"); });
                if (Held && Point == TPoint::ReaderThatNeverReads) {
                    Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK);
                    // Held once the pipe is full: the run's next write has no room.
                    const int Capacity = ::fcntl(Reader, F_GETPIPE_SZ);
                    Held = Reader >= 0 && WaitUntil(Child, [&] {
                               int Queued = 0;
                               return ::ioctl(Reader, FIONREAD, &Queued) == 0 && Queued >= Capacity;
                           });
                }
                break;
            }
            case TPoint::RowLockOfTheTest: {
                Load = true;
                DropTable("HELD");
                Exec("create table {HELD} (ID NUMBER(10) primary key, NAME VARCHAR2(10))");
                WriteFile(Dir.File("held.csv"), NumberedCsv(200));
                WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("held.csv"), "HELD", 0));
                Conn.StartTransaction();
                Exec("insert into {HELD} values (50, 'held')");
                Child = Start(Args("l.ldr"));
                Held = WaitUntil(Child, [&] {
                    const std::string Count =
                        ServerValue("select count(*) from pg_locks where not granted");
                    return Count != "0" && Count != "<failed>";
                });
                break;
            }
            case TPoint::CommitWaitingOnALock: {
                Load = true;
                CreateTable("HELD");
                Stall = StallInsertOf("HELD", 15000, /*AtCommit=*/true);
                WriteFile(Dir.File("held.csv"), NumberedCsv(21000));
                WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("held.csv"), "HELD", 0));
                HoldStall(Stall);
                Child = Start(Args("l.ldr"));
                Held = WaitUntil(Child, [&] { return WaitsInStall(Stall); });
                break;
            }
            }
            Clock::duration Taken{};
            const int Exit = StopAndWait(Child, Held ? Signal : SIGKILL, Taken);
            if (Reader >= 0)
                ::close(Reader);
            if (Point == TPoint::RowLockOfTheTest)
                Conn.Rollback();
            if (Stall != 0)
                ReleaseStall(Stall);
            const std::string LogText = ReadFile(Log);

            ASSERT_TRUE(Held) << LogText;
            EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
            EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
            EXPECT_GE(LinesContaining(LogText, std::string("Stopped by ") + SignalText), 1)
                << LogText;
            if (Load)
                ExpectTrueCounts(LogText, "HELD");
            else
                EXPECT_TRUE(std::filesystem::is_fifo(Pipe));
        }
}

} // namespace
