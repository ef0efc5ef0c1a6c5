// Guards the conversion status (callbacks, elapsed time, the total's correction) and the outputers:
// the log outputer's lines and item summary, the log-file line form, and silence without a file.
#include "core/engine/UConvertStatus.h"

#include "core/engine/ULogConvertOutputer.h"
#include "core/engine/UOutputer.h"
#include "tests/core/EngineTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using enginetest::PinnedClock;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// The lines of a log file, each "[yyyy-mm-dd hh.nn.ss.zzz] " stamp checked and removed. A CR LF
// inside a written text leaves a line without a stamp.
std::vector<std::string> LoggedLines(const std::string& FileName) {
    const std::string Text = ReadFile(FileName);
    // A line that lacks the exact stamp form passes through unchanged, so a malformed stamp shows
    // up as a mismatch in the caller's comparison. The pattern is static, so it is built once.
    static const std::regex Stamp(R"(^\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\] )");
    std::vector<std::string> Lines;
    size_t Start = 0;
    // Each pass consumes one line with its ending, so the loop stops when Start lands on the end
    // of the text. An empty file gives an empty list.
    while (Start < Text.size()) {
        const size_t End = Text.find("\r\n", Start);
        // ADD_FAILURE marks the test as failed but lets it go on, which a helper returning a value
        // needs; the lines gathered so far are still returned.
        if (End == std::string::npos) {
            ADD_FAILURE() << "the file does not end with CR LF";
            break;
        }
        std::string Line = Text.substr(Start, End - Start);
        Lines.push_back(std::regex_replace(Line, Stamp, "[stamp] "));
        Start = End + 2;
    }
    return Lines;
}

TEST(TConvertStatus, ResetAndFinishAnnounceTheItemAndTimeIt) {
    PinnedClock Clock;
    TConvertStatus Status;
    // The clock has to be in place before Reset, which takes StartTime from it.
    Status.SetClock(Clock.Clock());
    std::vector<std::string> Events;
    // Records the count as the callback sees it: "start 0" after an ErrorCount of 2 means Reset
    // clears the counters before it calls OnStart.
    Status.OnStart = [&](TConvertStatus& S) {
        Events.push_back("start " + std::to_string(S.ErrorCount));
    };
    Status.OnEnd = [&](TConvertStatus& S) {
        // The elapsed time must already be right while OnEnd runs. std::to_string prints a double
        // with six decimals, hence "1234.000000".
        Events.push_back("end " + std::to_string(S.ElapsedMs()));
    };
    Status.OnProgress = [&](TConvertStatus&) { Events.push_back("progress"); };
    // Leftovers of an earlier item, so that Reset has something to clear.
    Status.Succeeded = 9;
    Status.ErrorCount = 2;
    Status.Message = "old";
    Status.ErrorText = "old";
    Status.Reset();
    EXPECT_EQ(0, Status.Succeeded);
    EXPECT_EQ("", Status.Message);
    EXPECT_EQ("", Status.ErrorText);
    Status.DoProgress();
    Status.DoError(); // no callback set: nothing happens
    Status.DoMessage();
    Clock.Now += 1234;
    Status.Finish();
    EXPECT_EQ((std::vector<std::string>{"start 0", "progress", "end 1234.000000"}), Events);
    EXPECT_EQ(Status.StartTime + 1234, Status.EndTime);
}

TEST(TConvertStatus, AdjustTotalFollowsTheRecordsWhenNothingFailedOrTheCountWasAnEstimate) {
    struct Case {
        int64_t Total, Succeeded, Errors;
        bool Estimated;
        int64_t Expected;
    };
    // The total becomes Succeeded when Errors is 0 or Estimated is set, and otherwise stays. A
    // total of -1 with 5 delivered becomes 5, while 100 with 89 delivered and one failure remains
    // 100.
    const Case Cases[] = {
        {100, 90, 0, false, 90},  // fewer delivered than counted
        {100, 89, 1, false, 100}, // with a failure the count stays
        {100, 89, 1, true, 89},   // unless it was an estimate
        {-1, 5, 0, false, 5},     {5, 5, 0, false, 5},
    };
    for (const auto& Test : Cases) {
        TConvertStatus Status;
        Status.TotalRows = Test.Total;
        Status.Succeeded = Test.Succeeded;
        Status.ErrorCount = Test.Errors;
        Status.Estimated = Test.Estimated;
        Status.AdjustTotal();
        EXPECT_EQ(Test.Expected, Status.TotalRows) << Test.Total << " " << Test.Errors;
    }
}

TEST(TLogConvertOutputer, ItemSummaryLine) {
    struct Case {
        int64_t Succeeded, Errors, LeftOut, RowsLeftOut;
        // In milliseconds: 3723004 is 3600000 + 120000 + 3000 + 4, which prints as 01:02:03.004.
        double Elapsed;
        std::string Expected;
    };
    // A part appears only when its count is above zero, and a summary with no such part ends
    // without a dot.
    const Case Cases[] = {
        {117, 3, 0, 0, 1234, "117 records    Elapsed: 00:00:01.234.  3 rows can not convert."},
        {5, 0, 0, 0, 250, "5 records    Elapsed: 00:00:00.250"},
        {0, 0, 0, 0, 3723004, "0 records    Elapsed: 01:02:03.004"},
        // Parts side by side are parted by one dot each, never "..".
        {1, 1, 2, 4, 0,
         "1 records    Elapsed: 00:00:00.000.  1 rows can not convert.  values left out: 2 (why).  "
         "rows not loaded: 4 (they matched no row of the table)."},
    };
    for (const auto& Test : Cases) {
        PinnedClock Clock;
        TConvertStatus Status;
        Status.SetClock(Clock.Clock());
        // Reset comes before the counts are set because it would clear them, and before the clock
        // moves because it fixes the start time. Finish is not called, so the elapsed time is read
        // from an item still running.
        Status.Reset();
        Status.Succeeded = Test.Succeeded;
        Status.ErrorCount = Test.Errors;
        Status.ValuesLeftOut = Test.LeftOut;
        // The text carries its own count, so the summary shows "2 (why)" after its label.
        Status.LeftOutText = Test.LeftOut > 0 ? std::to_string(Test.LeftOut) + " (why)" : "";
        Status.RowsLeftOut = Test.RowsLeftOut;
        Clock.Now += Test.Elapsed;
        EXPECT_EQ(Test.Expected, ItemSummaryLine(Status));
    }
}

TEST(TLogConvertOutputer, WritesErrorsMessagesAndTheItemEndIntoTheLogFile) {
    TempDir Dir;
    const std::string LogFile = Dir.File("run.log");
    PinnedClock Clock;
    TConvertStatus Status;
    Status.SetClock(Clock.Clock());
    TLogConvertOutputer Outputer;
    Outputer.SetLogFileName(LogFile);
    // Attaching comes before Reset and the Do calls, since the outputer hears of events through
    // this status. It refers to the caller's object, as the pointer check shows.
    Outputer.AttachStatus(Status);
    EXPECT_EQ(&Status, Outputer.GetStatus());

    Status.Reset();
    Status.DoProgress();
    // The break inside the text gives two lines in the file from one write: the first has the
    // stamp and the error mark, the second is a bare "bad".
    Status.ErrorText = "Read Data Error, at:  Row 2\r\nbad";
    Status.DoError();
    Status.Message = "Maxinum error count (50) exceeded. ";
    Status.DoMessage();
    // Both descriptions are set after Reset and written at Finish, ahead of the summary.
    Status.SourceDesc = "From Table: SALES.ORDERS";
    Status.DestDesc = "To File: orders.csv";
    Status.Succeeded = 117;
    Status.ErrorCount = 3;
    Clock.Now += 1234;
    Status.Finish();
    // Without both descriptions only the summary is written.
    Status.DestDesc.clear();
    // Reusing the status starts a new item: the start time moves to the current clock, giving
    // 00:00:00.000, and the 3 errors are gone from the second summary.
    Status.Reset();
    Status.Succeeded = 2;
    Status.Finish();

    // The whole file is compared, so this also shows that Reset and DoProgress write no line.
    const std::vector<std::string> Expected = {
        "[stamp] [error]\tRead Data Error, at:  Row 2",
        "bad",
        "[stamp] Maxinum error count (50) exceeded. ",
        "[stamp] From Table: SALES.ORDERS",
        "[stamp] To File: orders.csv",
        "[stamp] 117 records    Elapsed: 00:00:01.234.  3 rows can not convert.",
        "[stamp] 2 records    Elapsed: 00:00:00.000",
    };
    EXPECT_EQ(Expected, LoggedLines(LogFile));
}

TEST(TOutputer, WithoutALogFileNothingIsWritten) {
    TempDir Dir;
    TLogConvertOutputer Outputer;
    TConvertStatus Status;
    Outputer.AttachStatus(Status);
    // Covers both ways to the log, a direct write and the events of an attached status.
    Outputer.WriteLine("Converting...");
    Status.Reset();
    Status.Finish();
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
    // The folders do not exist and are not created. Setting the name is accepted; the error comes
    // only with the first write.
    Outputer.SetLogFileName(Dir.File("sub/none/run.log"));
    EXPECT_THROW(Outputer.WriteLine("x"), EKestrova);
}

} // namespace
