// Guards the window's progress display: refresh steps, open-ended totals, estimates, the end line
// of an item, and the all-items bar of a set.
#include "ui/base/UGUIProgressMonitor.h"

#include "core/engine/UConvertStatus.h"
#include "tests/ui/UiTestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// Joins one window, one outputer and one status for each test. A test sets fields of the status
// and then calls its Do methods or Finish; the outputer carries the change to the widgets, where
// the checks read it.
class ProgressTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        Form = std::make_unique<TProgressForm>();
        Outputer.Bind(Form->ProgressBar, Form->lblProgress, Form->lblMessage, Form->lblPercent,
                      Form->memLog);
        Outputer.AttachStatus(Status);
    }
    std::string Line() const { return Form->lblProgress->text().toStdString(); }

    // Declared before Outputer, so destroyed after it: the widgets that the outputer was bound to
    // outlive it.
    std::unique_ptr<TProgressForm> Form;
    TProgressConvertOutputer Outputer;
    TConvertStatus Status;
};

TEST_F(ProgressTest, TheDisplayRefreshesOnlyAtMultiplesOfTheStep) {
    Status.TotalRows = 150;
    Status.Reset();
    TGUIProgressMonitor& Monitor = Outputer.GetMonitor();
    EXPECT_EQ(Monitor.Step, 10);
    // 15 is no multiple of the step of 10, so the bar stays at 0. 20 is one, and 20 of 150 rows is
    // 13.3, shown as 13 %.
    Status.Succeeded = 15;
    Status.DoProgress();
    EXPECT_EQ(Monitor.GetBarPosition(), 0);
    Status.Succeeded = 20;
    Status.DoProgress();
    EXPECT_EQ(Monitor.GetBarPosition(), 20);
    EXPECT_EQ(Form->ProgressBar->value(), 20);
    EXPECT_EQ(Form->lblPercent->text().toStdString(), "13 %");
    EXPECT_EQ(Line().rfind("20 records / 150 records    Elapsed: ", 0), 0u) << Line();
    EXPECT_NE(Line().find("    Remaining: "), std::string::npos);
    EXPECT_EQ(Form->lblProgress->toolTip(), Form->lblProgress->text());
}

// While the server holds the run no row comes: the elapsed time goes on all the same. An item that
// ends without its end (a stop in a server's wait) shows what it loaded, not the rows it sent.
TEST_F(ProgressTest, TheElapsedTimeGoesOnWithoutRowsAndAnUnfinishedItemShowsWhatItLoaded) {
    Status.TotalRows = 150;
    Status.Reset();
    Status.Succeeded = 37;
    Status.DoProgress();
    EXPECT_EQ(Line().rfind("0 records / 150 records    Elapsed: 00:00:00", 0), 0u) << Line();
    // Moving the start back by 65000 milliseconds makes the run 65 seconds old without waiting,
    // hence 00:01:05. ShowElapsed also brings out the 37 rows that the step had held back.
    Outputer.GetMonitor().StartTick -= 65000;
    Outputer.ShowElapsed();
    EXPECT_EQ(Line().rfind("37 records / 150 records    Elapsed: 00:01:05", 0), 0u) << Line();
    // The destination kept 20 of them when the stop ended the wait.
    Status.Succeeded = 20;
    Outputer.EndRun(true, "Stopped by the user.");
    EXPECT_EQ(Line().rfind("20 records,    Elapsed: ", 0), 0u) << Line();
    Outputer.ShowElapsed();
    EXPECT_EQ(Line().rfind("20 records,    Elapsed: ", 0), 0u) << "the item has ended: " << Line();
}

TEST(ProgressBarTest, TheBarNeverShowsAnotherPercentageThanItsLabel) {
    // Qt needs its application object before the first widget is built, and this test has no
    // fixture to see to that.
    uitest::Application();
    QProgressBar Bar;
    QLabel Percent;
    TGUIProgressMonitor Monitor;
    Monitor.Bind(&Bar, nullptr, nullptr, &Percent);
    Monitor.SetTotal(1000);
    Monitor.Progress(676);
    EXPECT_EQ(Percent.text().toStdString(), "68 %");
    // The bar's own text, when shown, would be its truncated 67%.
    if (Bar.isTextVisible())
        EXPECT_EQ(Bar.text().toStdString(), "68%");
}

TEST_F(ProgressTest, AnEstimatedTotalIsSaidSo) {
    Status.TotalRows = 5000;
    Status.Estimated = true;
    Status.Reset();
    // Set on both sides of Reset, so the flag holds during Reset and for the progress after it,
    // whatever Reset does to it.
    Status.Estimated = true;
    Outputer.GetMonitor().SetEstimated(true);
    Status.Succeeded = 2500;
    Status.DoProgress();
    EXPECT_EQ(Form->lblPercent->text().toStdString(), "50 %");
    EXPECT_NE(Line().find("5000 (estimated) records"), std::string::npos) << Line();
}

TEST_F(ProgressTest, AnItemWithoutACountShowsNoPercentageAndEndsFull) {
    // A total of -1 stands for an unknown count. The bar then stays at 0 and the percentage empty,
    // while the line gives the rows so far as a lower bound, "> 7".
    Status.TotalRows = -1;
    Status.Reset();
    TGUIProgressMonitor& Monitor = Outputer.GetMonitor();
    EXPECT_EQ(Monitor.GetBarMaximum(), -1);
    Status.Succeeded = 7;
    Status.DoProgress();
    EXPECT_EQ(Monitor.GetBarPosition(), 0);
    EXPECT_EQ(Form->lblPercent->text().toStdString(), "");
    EXPECT_EQ(Line().rfind("7 records / > 7 records", 0), 0u) << Line();
    // Finish makes the 7 rows seen both maximum and position, so the bar ends full although no
    // percentage was known on the way.
    Status.Finish();
    EXPECT_TRUE(Monitor.IsOpenEnded());
    EXPECT_EQ(Monitor.GetBarMaximum(), 7);
    EXPECT_EQ(Monitor.GetBarPosition(), 7);
    EXPECT_EQ(Form->ProgressBar->value(), Form->ProgressBar->maximum());

    // The next item starts open-ended even with a count, and is back to normal at its end.
    Status.TotalRows = 40;
    Status.Reset();
    EXPECT_TRUE(Monitor.IsOpenEnded());
    Status.Succeeded = 20;
    Status.DoProgress();
    EXPECT_EQ(Form->lblPercent->text().toStdString(), "50 %");
    Status.Succeeded = 40;
    Status.Finish();
    EXPECT_FALSE(Monitor.IsOpenEnded());
    EXPECT_EQ(Monitor.GetBarMaximum(), 40);
}

TEST_F(ProgressTest, TheEndLineCountsRowsThatCouldNotConvert) {
    Outputer.SetLogFileName(Home->Home().string() + "/run.log");
    Status.TotalRows = 10;
    Status.Reset();
    Status.Succeeded = 7;
    // The count and the text are set before DoError, which reports them. One call for three
    // refused rows still gives 3 in the end line, since that number comes from ErrorCount.
    Status.ErrorCount = 3;
    Status.ErrorText = "At row 9: value too large";
    Status.DoError();
    // A rejected row is in the memo and the log file, and is no fault to report.
    EXPECT_TRUE(Status.ErrorLogged);
    Status.Message = "1 rows of a.csv had fewer values than its 6 columns";
    Status.DoMessage();
    Status.SourceDesc = "File: a.csv";
    Status.DestDesc = "Table: SCOTT.A";
    Status.Finish();
    const std::string End = Line();
    EXPECT_EQ(End.rfind("7 records,    Elapsed: ", 0), 0u) << End;
    EXPECT_NE(End.find(".    File: a.csv,    Table: SCOTT.A.    3 rows can not convert."),
              std::string::npos)
        << End;
    EXPECT_EQ(Form->lblMessage->text().toStdString(),
              "Error, please see log.    1 rows of a.csv had fewer values than its 6 columns");
    const std::string Memo = Form->memLog->toPlainText().toStdString();
    EXPECT_NE(Memo.find("At row 9: value too large\n"), std::string::npos) << Memo;
    EXPECT_NE(Memo.find("3 rows can not convert."), std::string::npos) << Memo;
    // The outputer is still alive here, so its lines must have reached the file by the end of
    // Finish, not at its destruction.
    const std::string Log = testsupport::ReadFile(Home->Home().string() + "/run.log");
    EXPECT_NE(Log.find("3 rows can not convert."), std::string::npos) << Log;
    EXPECT_NE(Log.find("[error]\tAt row 9: value too large"), std::string::npos) << Log;
    EXPECT_NE(Log.find("1 rows of a.csv had fewer values than its 6 columns"), std::string::npos)
        << Log;
    EXPECT_NE(Memo.find("1 rows of a.csv had fewer values"), std::string::npos) << Memo;
}

// How an item's run ended, and where its bar stands at the end.
struct ProgressEndCase {
    const char* Label;
    int64_t Total;
    bool Estimated;
    int64_t Loaded;
    int64_t Refused;
    /// A stop or the error limit ended the run before its source did.
    bool Stopped;
    // Text of the percentage label at the end. Loaded and refused rows count together: 1 and 1 of
    // 8 make 25 %.
    const char* Percent;
    bool Full;
};

// GoogleTest finds this function by the argument's type and prints the label in its messages
// instead of the bytes of the struct.
void PrintTo(const ProgressEndCase& Case, std::ostream* Out) {
    *Out << Case.Label;
}

// A run that was not stopped ends at 100 % even if its total was wrong: 100 rows of an estimated
// 400 end full, as do 97 loaded and 3 refused rows of an estimated 50. A stopped one keeps its
// share of the total.
const ProgressEndCase ProgressEndCases[] = {
    {"EveryRowLoaded", 4, false, 4, 0, false, "100 %", true},
    {"ThreeOfFourRowsRefused", 4, false, 1, 3, false, "100 %", true},
    {"EveryRowRefused", 4, false, 0, 4, false, "100 %", true},
    {"FewerRowsThanEstimated", 400, true, 100, 0, false, "100 %", true},
    {"MoreRowsThanEstimatedWithRefusals", 50, true, 97, 3, false, "100 %", true},
    {"StoppedHalfway", 4, false, 2, 0, true, "50 %", false},
    {"StoppedAfterARefusal", 8, false, 1, 1, true, "25 %", false},
};

class ProgressEndTest : public ProgressTest,
                        public ::testing::WithParamInterface<ProgressEndCase> {};

TEST_P(ProgressEndTest, TheBarEndsWhereTheRunEnded) {
    const ProgressEndCase& Case = GetParam();
    Status.TotalRows = Case.Total;
    Status.Estimated = Case.Estimated;
    Status.Reset();
    Status.Estimated = Case.Estimated;
    Status.Succeeded = Case.Loaded;
    Status.ErrorCount = Case.Refused;
    Status.DoProgress();
    // As the converter ends an item: a run that was not stopped counts what it read.
    if (!Case.Stopped)
        Status.AdjustTotal();
    // Finish comes after AdjustTotal, so the end display works with the corrected total, such as
    // 100 in place of 400. With the old total the bar would stand at a quarter.
    Status.Finish();
    EXPECT_EQ(Form->lblPercent->text().toStdString(), Case.Percent);
    EXPECT_EQ(Form->ProgressBar->value() == Form->ProgressBar->maximum(), Case.Full)
        << Form->ProgressBar->value() << " of " << Form->ProgressBar->maximum();
    // The end line still counts the rows loaded.
    EXPECT_EQ(Line().rfind(std::to_string(Case.Loaded) + " records,", 0), 0u) << Line();
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgressEndTest, ::testing::ValuesIn(ProgressEndCases),
                         [](const ::testing::TestParamInfo<ProgressEndCase>& Info) {
                             // The label becomes part of the test's name, so a new one must be
                             // unique and made of letters, digits or underscores.
                             return std::string(Info.param.Label);
                         });

// An item that failed does not move the bar, but one that went through partly does: three of the
// four results below count, which gives 75 %.
TEST_F(ProgressTest, TheSetBarCountsItemsThatDidNotFail) {
    TProgressBatchOutputer Batch;
    Batch.Bind(Form->ProgressBar, Form->lblProgress, Form->lblMessage, Form->lblPercent, "tables");
    Batch.Start();
    Batch.SetItemCount(4);
    for (const char* Result : {"Success", "Failed", "Partly", "Success"}) {
        Batch.SetItemSource("A");
        Batch.SetItemResult(Result);
        if (std::string(Result) != "Failed")
            Batch.SetItemRecords(5);
        Batch.SetItemDest("B");
    }
    // The caller hands in the record total: three items of 5 records make 15.
    Batch.Finish(15);
    EXPECT_EQ(Batch.GetDoneCount(), 3);
    EXPECT_EQ(Batch.GetMonitor().GetBarPosition(), 3);
    EXPECT_EQ(Form->lblPercent->text().toStdString(), "75 %");
    EXPECT_NE(Line().find("3 tables / 4 tables"), std::string::npos) << Line();
    EXPECT_NE(Line().find("    Total Records: 15"), std::string::npos) << Line();

    TProgressBatchOutputer Many;
    // Bind takes null for widgets that are not there, so the step can be checked without a window.
    // 5000 items give a step of 50, which makes a hundred refreshes over the whole set.
    Many.Bind(nullptr, nullptr, nullptr, nullptr, "files");
    Many.SetItemCount(5000);
    EXPECT_EQ(Many.GetMonitor().Step, 50);
}

} // namespace
