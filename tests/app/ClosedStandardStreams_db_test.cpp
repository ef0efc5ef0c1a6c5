// Guards runs of the built KestrovaCmd whose standard output or error stream is a pipe nobody reads
// any more ("| head", "| true"): the run goes on to its end, with its own exit status and a
// complete log file.
#include "tests/app/RunFaultsFixture.h"

namespace {

using namespace runfaults;

class ClosedStandardStreamsDbTest : public RunFaultsDbTest {
protected:
    /// Runs KestrovaCmd with the chosen standard streams on a pipe whose reader has gone already,
    /// the others on /dev/null; gives the exit status, or 128 + the signal that ended it.
    int RunWithClosedReader(const std::vector<std::string>& Arguments, bool ClosedOut,
                            bool ClosedErr) {
        int Ends[2];
        if (pipe(Ends) != 0)
            return -1;
        close(Ends[0]);
        std::vector<std::string> Argv = {KESTROVA_CMD_PROGRAM};
        Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
        const pid_t Child = fork();
        if (Child == 0) {
            if (chdir(Dir.Path().c_str()) != 0)
                _exit(127);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(ClosedOut ? Ends[1] : Null, 1);
            dup2(ClosedErr ? Ends[1] : Null, 2);
            // The signal's default, as a shell gives it to the programs of a pipeline.
            signal(SIGPIPE, SIG_DFL);
            std::vector<char*> Pointers;
            for (auto& Arg : Argv)
                Pointers.push_back(Arg.data());
            Pointers.push_back(nullptr);
            execv(Pointers[0], Pointers.data());
            _exit(127);
        }
        close(Ends[1]);
        return Wait(Child);
    }
};

/// Issue: a closed standard stream killed a run by SIGPIPE: exit 141 after a complete unload, and
/// a load whose log went to a "| head" ended midway with nothing committed and no closing lines.
/// The run now goes on: the rows are loaded, the exit status is the run's own (0, or 2 when a row
/// was refused), and a log file holds its closing lines.
TEST_F(ClosedStandardStreamsDbTest, AReaderThatWentAwayDoesNotEndTheRun) {
    struct TCase {
        const char* Name;
        bool ClosedOut, ClosedErr, LogFile, BadRow;
        int Exit;
    };
    const TCase Cases[] = {
        {"log on the error stream, closed", false, true, false, false, ExitSucceeded},
        {"log on the error stream, both closed", true, true, false, true, ExitItemsFailed},
        {"log file, error stream closed, a refused row", false, true, true, true, ExitItemsFailed},
        {"log file, output closed, a refused row", true, false, true, true, ExitItemsFailed},
        {"log file, both closed", true, true, true, false, ExitSucceeded},
    };
    const long Rows = 2000;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("CS");
        const std::string Csv = Dir.File("rows.csv");
        WriteFile(Csv, NumberedCsv(Rows, [&](long Row) { return Case.BadRow && Row == 7; }));
        const std::string Session = Dir.File("rows.ldr");
        WriteFile(Session, LoadSession(Csv, "CS", 0, 10));
        std::filesystem::remove(Log);
        std::vector<std::string> Arguments = Args(Session);
        if (!Case.LogFile)
            Arguments.erase(Arguments.begin() + 1);

        const int Exit = RunWithClosedReader(Arguments, Case.ClosedOut, Case.ClosedErr);
        EXPECT_EQ(Exit, Case.Exit);
        EXPECT_EQ(CountRows("CS"), Case.BadRow ? Rows - 1 : Rows);
        if (Case.LogFile) {
            const std::string LogText = ReadFile(Log);
            const long Loaded = Case.BadRow ? Rows - 1 : Rows;
            EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Loaded)),
                      1)
                << LogText;
            EXPECT_EQ(LastLine(LogText).find("End Convert") == std::string::npos, false) << LogText;
        }
    }
}

} // namespace
