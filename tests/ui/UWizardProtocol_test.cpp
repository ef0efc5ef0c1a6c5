// Guards the page protocol and the step tree without any widget: which page loads and stores when,
// what Back keeps, how a close waits for a page with work under way, and the step tree's layout,
// highlight and clicks.
#include "ui/wizard/UWizardProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// A page that records what the protocol asked of it.
class TRecordingStep : public TWizardStep {
public:
    // Log is kept by reference and shared by the pages, so it records the order of calls across
    // them. It must outlive the step.
    TRecordingStep(std::string Name, std::vector<std::string>& Log)
        : FName(std::move(Name)), FLog(Log) {}
    void LoadPage() override {
        // The entry is written before the failure is raised, so an attempt that throws still
        // leaves its trace in the log.
        FLog.push_back("load " + FName);
        if (FailLoad)
            throw std::runtime_error("cannot load " + FName);
    }
    void SavePage() override { FLog.push_back("save " + FName); }
    bool CanCloseNow() override { return !Busy; }

    bool FailLoad = false;
    bool Busy = false;

private:
    std::string FName;
    std::vector<std::string>& FLog;
};

class WizardFlowTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* Name : {"a", "b", "c"})
            Steps.push_back(std::make_unique<TRecordingStep>(Name, Log));
        // The flow gets plain pointers while Steps keeps ownership.
        for (auto& Step : Steps)
            Flow.AddStep(Step.get());
        // Both callbacks write to the pages' own log, so a test can check that a page is loaded
        // before it is shown.
        Flow.ShowPage = [this](int Index) { Log.push_back("show " + std::to_string(Index)); };
        Flow.Finished = [this] { Log.push_back("finished"); };
    }

    // Members are destroyed in reverse order, so Flow goes first, then the steps it points to,
    // then the log they refer to. Keep this order of declaration.
    std::vector<std::string> Log;
    std::vector<std::unique_ptr<TRecordingStep>> Steps;
    TWizardFlow Flow;
};

} // namespace

TEST_F(WizardFlowTest, ForwardEntriesLoadAgainAndBackKeepsThePageAsItWas) {
    Flow.Start(true);
    Flow.Next(*Steps[0]);
    Flow.Back(*Steps[1]);
    Flow.Next(*Steps[0]);
    // Back adds only "show 0": page b is not saved and page a is not loaded again. The second Next
    // saves a and loads b afresh, just as the first did.
    EXPECT_EQ(Log, (std::vector<std::string>{"load a", "show 0", "save a", "load b", "show 1",
                                             "show 0", "save a", "load b", "show 1"}));
    EXPECT_TRUE(Steps[0]->IsFirst);
    EXPECT_FALSE(Steps[1]->IsFirst);
    // Page a keeps both marks after Next has left it again. Page b, from which Back was pressed,
    // has neither.
    EXPECT_TRUE(Steps[0]->WentBack);
    EXPECT_TRUE(Steps[0]->Back) << "entered last by Back";
    EXPECT_FALSE(Steps[1]->Back) << "entered last forward";
    EXPECT_FALSE(Steps[1]->WentBack);
    EXPECT_TRUE(Steps[1]->FromSession);
    EXPECT_FALSE(Steps[2]->Shown);
    EXPECT_EQ(Flow.Current(), 1);
}

TEST_F(WizardFlowTest, NeitherEndIsPassedAndOnlyTheVisiblePageMoves) {
    Flow.Start(false);
    // Back on the first page must leave no entry in the log.
    Flow.Back(*Steps[0]);
    Flow.Next(*Steps[1]) /* not the visible page */;
    Flow.Next(*Steps[0]);
    Flow.Next(*Steps[1]);
    // Next on the last page does not even save it, so the expected log has no "save c".
    Flow.Next(*Steps[2]);
    EXPECT_EQ(Flow.Current(), 2);
    EXPECT_EQ(Log, (std::vector<std::string>{"load a", "show 0", "save a", "load b", "show 1",
                                             "save b", "load c", "show 2"}));
}

TEST_F(WizardFlowTest, APageThatCannotLoadLeavesThePageBeforeOnScreen) {
    Flow.Start(false);
    Steps[1]->FailLoad = true;
    EXPECT_THROW(Flow.Next(*Steps[0]), std::runtime_error);
    EXPECT_EQ(Flow.Current(), 0);
    // As "load b" is the last entry, no "show 1" followed the failed load.
    EXPECT_EQ(Log.back(), "load b");
    Steps[1]->FailLoad = false;
    // The same step works once the page can load, so the failure leaves nothing behind that blocks
    // the flow.
    Flow.Next(*Steps[0]);
    EXPECT_EQ(Flow.Current(), 1);
}

TEST_F(WizardFlowTest, CloseEndsTheWizardOnceNoPageHasWorkUnderWay) {
    Flow.Start(false);
    Flow.Next(*Steps[0]);
    // Page b is on screen and c has not been shown yet, so Close has to ask the other pages too,
    // not just the visible one.
    Steps[2]->Busy = true;
    Flow.Close();
    EXPECT_TRUE(Flow.IsRunning()) << "a page with a run under way keeps the wizard open";
    EXPECT_NE(Log.back(), "finished");
    Steps[2]->Busy = false;
    Flow.Close();
    EXPECT_FALSE(Flow.IsRunning());
    EXPECT_EQ(Log.back(), "finished");
    // Closing a wizard that has already ended must not call Finished a second time.
    Flow.Close();
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "finished"), 1);
}

TEST(WizardStepsTest, ItemIndexTakesOnlyMinusOneToTheLastItem) {
    TWizardSteps Steps;
    EXPECT_EQ(Steps.Items,
              (std::vector<std::string>{"Start", "First Page", "Second Page", "Finish"}));
    EXPECT_EQ(Steps.GetItemIndex(), 0);
    // With four items the valid range is -1 to 3. Values just outside it are refused and leave the
    // index as it was.
    EXPECT_FALSE(Steps.SetItemIndex(4));
    EXPECT_FALSE(Steps.SetItemIndex(-2));
    EXPECT_EQ(Steps.GetItemIndex(), 0);
    EXPECT_TRUE(Steps.SetItemIndex(-1));
    EXPECT_EQ(Steps.GetItemIndex(), -1);
    EXPECT_TRUE(Steps.SetItemIndex(3));
}

TEST(WizardStepsTest, OnlyInnerStepsAreIndentedAndTheHighlightedTextIsMeasuredBold) {
    TWizardSteps Steps;
    Steps.Items = {"Open Source", "Set Target", "Summary", "Convert Data"};
    Steps.SetItemIndex(1);
    // Bold text measures 8 a character and other text 6, so a width tells which style the layout
    // asked for.
    const auto& Rects = Steps.Layout([](const std::string& Text, bool Bold) {
        return static_cast<int>(Text.size()) * (Bold ? 8 : 6);
    });
    ASSERT_EQ(Rects.size(), 4u);
    // The first and last steps start at 8, the inner ones 20 further in at 28.
    EXPECT_EQ(Rects[0].Left, 4 + 4);
    EXPECT_EQ(Rects[1].Left, 4 + 16 + 8);
    EXPECT_EQ(Rects[2].Left, 4 + 16 + 8);
    EXPECT_EQ(Rects[3].Left, 4 + 4);
    EXPECT_EQ(Rects[0].Top, 4 + 8);
    EXPECT_EQ(Rects[1].Top, 4 + 8 + 33);
    // "Set Target" is highlighted and has 10 characters, so its right edge is 28 + 16 + 4 + 80 =
    // 128. "Summary" is measured plain: 28 + 16 + 4 + 42 = 90.
    EXPECT_EQ(Rects[1].Right, Rects[1].Left + 16 + 4 + 10 * 8);
    EXPECT_EQ(Rects[2].Right, Rects[2].Left + 16 + 4 + 7 * 6);
    // Steps lie 33 apart from a top of 12, so the fourth begins at 12 + 99 = 111, where the spine
    // ends.
    EXPECT_EQ(Steps.SpineBottom(), 4 + 8 + 3 * 33);

    TWizardSteps Two;
    Two.Items = {"Start", "Finish"};
    // No measure is passed here, so only the left edges are compared.
    const auto& Flush = Two.Layout({});
    EXPECT_EQ(Flush[0].Left, Flush[1].Left) << "two steps are both flush left";
}

TEST(WizardStepsTest, AClickMovesTheHighlightUnlessItHitsNothingOrTheCurrentStep) {
    TWizardSteps Steps;
    Steps.Layout([](const std::string& Text, bool) { return static_cast<int>(Text.size()) * 6; });
    // This is a copy, so the click points below stay the same whatever happens to the stepper's
    // own rectangles.
    const TWizardSteps::TRect Second = Steps.GetItemRects()[1];
    EXPECT_FALSE(Steps.Click(Steps.GetItemRects()[0].Left + 1, Steps.GetItemRects()[0].Top + 1));
    EXPECT_FALSE(Steps.Click(150, 2)) << "empty space";
    // The point is a valid one, but the callback answers false, so the highlight stays on step 0.
    EXPECT_FALSE(Steps.Click(Second.Left + 1, Second.Top + 1, [](int) { return false; }));
    EXPECT_EQ(Steps.GetItemIndex(), 0);
    int Asked = -1;
    // The callback receives the index of the clicked step, and the highlight moves only after it
    // agrees.
    EXPECT_TRUE(Steps.Click(Second.Left + 1, Second.Top + 1, [&](int Index) {
        Asked = Index;
        return true;
    }));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Steps.GetItemIndex(), 1);
}
