// Guards the progress step rule and the console progress line of command-line runs: refreshes only
// at multiples of the step, the percent and the estimated total, the open-ended "> n" form, and
// the item outputer that drives the monitor from the status.
#include "core/engine/UProgressMonitor.h"

#include "core/engine/ULogConvertOutputer.h"
#include "core/engine/UConvertStatus.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"

#include <gtest/gtest.h>

#include <sstream>

// Below 100 rows, or with an unknown total of -1, each record is a step. From there the step is
// 10, then 100 from 1000 on. From 10000 it is a hundredth of the total, rounded up and capped at
// 1000: 25001 gives 251, and 99901 gives 1000.
TEST(ProgressStep, FollowsTheTotal) {
    struct Case {
        int64_t Total;
        int32_t Step;
    };
    for (const Case& Item :
         {Case{-1, 1}, Case{0, 1}, Case{99, 1}, Case{100, 10}, Case{150, 10}, Case{999, 10},
          Case{1000, 100}, Case{9999, 100}, Case{10000, 100}, Case{25001, 251}, Case{99900, 999},
          Case{99901, 1000}, Case{250000, 1000}})
        EXPECT_EQ(ProgressStep(Item.Total), Item.Step) << Item.Total;
}

TEST(ConsoleProgressMonitor, RefreshesAtStepsAndShowsTotals) {
    std::ostringstream Out;
    TConsoleProgressMonitor Monitor(Out);
    Monitor.SetTotal(150);
    // A step of 0 is raised to 1, since refreshes happen at multiples of the step.
    Monitor.SetStep(0);
    EXPECT_EQ(Monitor.Step, 1);
    Monitor.SetStep(ProgressStep(150));
    // With a step of 10, position 15 writes nothing, while 30 is a multiple and gives 30 of 150,
    // or 20 %.
    Monitor.Progress(15);
    EXPECT_EQ(Out.str(), "");
    Monitor.Progress(30);
    // The carriage return and the erase sequence clear the current terminal line, so each refresh
    // replaces the one before.
    EXPECT_NE(Out.str().find("\r\x1b[K20 %  30 records / 150 records    Elapsed: 00:00:00"),
              std::string::npos)
        << Out.str();

    std::ostringstream Estimated;
    TConsoleProgressMonitor Guess(Estimated);
    Guess.SetTotal(5000);
    Guess.SetEstimated(true);
    Guess.Progress(2500);
    EXPECT_NE(Estimated.str().find("50 %  2500 records / 5000 (estimated) records"),
              std::string::npos)
        << Estimated.str();

    std::ostringstream Open;
    TConsoleProgressMonitor NoCount(Open);
    // A total of -1 means unknown: the position itself is shown as a lower bound, "> 7", and no
    // percent can be given. Finish writes the last position and ends the line.
    NoCount.SetTotal(-1);
    NoCount.Progress(7);
    NoCount.Finish(9);
    EXPECT_NE(Open.str().find("7 records / > 7 records"), std::string::npos) << Open.str();
    EXPECT_NE(Open.str().find("9 records / > 9 records"), std::string::npos) << Open.str();
    EXPECT_EQ(Open.str().back(), '\n');
    EXPECT_EQ(Open.str().find('%'), std::string::npos);
}

TEST(ConsoleProgressMonitor, OneOfAUnitIsCountedInTheSingular) {
    struct Case {
        const char* Unit;
        int64_t Total;
        int64_t Position;
        const char* Line;
    };
    // Each number picks its own form, so "1 table / 3 tables" mixes both. An open total stays
    // plural even as "> 1 files", and the unit "s" is not shortened to nothing. The trailing
    // spaces in the expected text mark where the unit ends.
    for (const Case& Item : {
             Case{"tables", 1, 1, "1 table / 1 table    "},
             Case{"tables", 3, 1, "1 table / 3 tables    "},
             Case{"tables", 1, 0, "0 tables / 1 table    "},
             Case{"files", -1, 1, "1 file / > 1 files    "},
             Case{"bytes", 2, 2, "2 bytes / 2 bytes    "},
             Case{"s", 1, 1, "1 s / 1 s    "},
         }) {
        std::ostringstream Out;
        TConsoleProgressMonitor Monitor(Out);
        Monitor.UnitText = Item.Unit;
        Monitor.SetTotal(Item.Total);
        Monitor.Progress(Item.Position);
        EXPECT_NE(Out.str().find(Item.Line), std::string::npos) << Out.str();
    }
}

TEST(LogConvertOutputer, DrivesItsMonitorFromTheStatus) {
    std::ostringstream Out;
    TLogConvertOutputer Outputer;
    Outputer.SetMonitor(std::make_unique<TConsoleProgressMonitor>(Out));
    TConvertStatus Status;
    Outputer.AttachStatus(Status);
    // The total has to be known before OnStart, which derives the step from it: a hundredth of
    // 250000 is 2500, capped at 1000. OnStart also draws the line for 0 records.
    Status.TotalRows = 250000;
    Outputer.OnStart(Status);
    EXPECT_EQ(Outputer.GetMonitor()->Step, 1000);
    // One short of the step, so OnProgress must leave the output as it was; 2000 below is a
    // multiple and is shown.
    Status.Succeeded = 999;
    Outputer.OnProgress(Status);
    const std::string AfterStart = Out.str();
    EXPECT_NE(AfterStart.find("0 records / 250000 records"), std::string::npos) << AfterStart;
    EXPECT_EQ(AfterStart.find("999 records"), std::string::npos) << AfterStart;
    Status.Succeeded = 2000;
    Outputer.OnProgress(Status);
    EXPECT_NE(Out.str().find("2000 records / 250000 records"), std::string::npos);
    Outputer.OnEnd(Status);
    EXPECT_EQ(Out.str().back(), '\n');

    // Without a monitor nothing is shown and nothing fails.
    TLogConvertOutputer Quiet;
    Quiet.AttachStatus(Status);
    Quiet.OnStart(Status);
    Quiet.OnProgress(Status);
}

TEST(LogConvertOutputer, ACommandLineRunShowsProgressOnlyOnATerminal) {
    TKestrovaSessionObjectFactory Factory;
    std::unique_ptr<TConvertOutputer> Outputer = Factory.NewOutputer("task.ldr", "");
    // A borrowed view of the object that Outputer owns, valid only as long as Outputer is.
    auto* LogOutputer = dynamic_cast<TLogConvertOutputer*>(Outputer.get());
    ASSERT_NE(LogOutputer, nullptr);
    // Compared with the actual state of standard error, so the test holds both on a terminal and
    // with redirected output.
    EXPECT_EQ(LogOutputer->GetMonitor() != nullptr, IsStdErrTerminal());
}
