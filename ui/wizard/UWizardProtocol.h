// How the pages of a task wizard move, without any widget: the step tree's layout and highlight,
// and the page protocol (load on each forward entry, save on Next, Back keeps what the page
// showed). The window layer shows and hides the pages the protocol names, inside one event loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

/// The step list at a page's left edge: its items, the highlighted one and where each is drawn.
class TWizardSteps {
public:
    struct TRect {
        int Left = 0;
        int Top = 0;
        int Right = 0;
        int Bottom = 0;
        bool Contains(int X, int Y) const {
            return X >= Left && X < Right && Y >= Top && Y < Bottom;
        }
    };
    /// Width of a text in the tree's font, bold or not.
    using TTextWidth = std::function<int(const std::string& Text, bool Bold)>;

    std::vector<std::string> Items{"Start", "First Page", "Second Page", "Finish"};
    int HorizontalSpace = 4;
    int VerticalSpace = 8;
    int BoxHeight = 17;
    int BoxWidth = 16;
    int LeftMargin = 4;
    int TopMargin = 4;

    int GetItemIndex() const { return FItemIndex; }
    /// Takes -1 (no highlight) up to the last item; any other value changes nothing. True when the
    /// highlight moved.
    bool SetItemIndex(int Index);

    /// Left edge of an item's box: the inner steps are indented, the first and the last are not.
    int ItemLeft(int Index) const;
    int ItemTop(int Index) const;
    /// Where the item's text starts.
    int TextLeft(int Index) const;
    /// Lays every item out (the highlighted one measured bold) and keeps the hit areas.
    const std::vector<TRect>& Layout(const TTextWidth& TextWidth);
    const std::vector<TRect>& GetItemRects() const { return FItemRects; }
    /// The spine's x and its top and bottom.
    int SpineX() const { return LeftMargin + HorizontalSpace + BoxWidth / 2; }
    int SpineTop() const { return TopMargin + VerticalSpace + BoxHeight; }
    int SpineBottom() const;
    /// A click at the point: the item hit (from the last layout) becomes the highlight unless it is
    /// the highlighted one already or Changing refuses. True when the highlight moved.
    bool Click(int X, int Y, const std::function<bool(int NewIndex)>& Changing = {});

private:
    int FItemIndex = 0;
    std::vector<TRect> FItemRects;
};

/// What the protocol asks of a page and the flags it keeps for it.
class TWizardStep {
public:
    virtual ~TWizardStep() = default;
    /// Fills the page from the task's option models.
    virtual void LoadPage() {}
    /// Stores the page's values into the option models.
    virtual void SavePage() {}
    /// Whether the wizard may close now; a page with work under way asks it to stop, answers false
    /// and closes the wizard again once the work has ended.
    virtual bool CanCloseNow() { return true; }

    /// Entered last by Back.
    bool Back = false;
    /// Entered by Back at least once; never cleared.
    bool WentBack = false;
    /// The wizard was opened from a task file.
    bool FromSession = false;
    /// Shown at least once.
    bool Shown = false;
    /// The page on screen now.
    bool Current = false;
    /// The wizard's first page.
    bool IsFirst = false;
    /// The flow the page belongs to; nullptr before it is added to one.
    const class TWizardFlow* Flow = nullptr;
};

/// The page protocol over an ordered list of pages (not owned).
class TWizardFlow {
public:
    /// Makes the page at the index the visible one.
    std::function<void(int Index)> ShowPage;
    /// The wizard has ended (closed or cancelled).
    std::function<void()> Finished;

    void AddStep(TWizardStep* Step) {
        Step->Flow = this;
        FSteps.push_back(Step);
    }
    int StepCount() const { return static_cast<int>(FSteps.size()); }
    int IndexOf(const TWizardStep* Step) const;
    /// The visible page; -1 before Start and after the end.
    int Current() const { return FCurrent; }
    bool IsRunning() const { return FCurrent >= 0; }

    /// Enters the first page: it is marked first, loaded and shown.
    void Start(bool FromSession);
    /// Next on the page: it stores its values, the following page is entered forward (loaded
    /// again) and shown. When storing or loading raises, the page stays visible and the error
    /// passes on.
    void Next(TWizardStep& Sender);
    /// Back on the page: the page before is shown as it was left (not loaded, nothing stored).
    void Back(TWizardStep& Sender);
    /// Cancel or close on any page: every page is asked whether it may close; when all agree the
    /// wizard ends, otherwise the page that refused (or the user through it) keeps it open.
    void Close();

    /// A setting of a page changed. The pages' own loading and storing (the protocol at work)
    /// changes none: only what the user does between them counts.
    void SettingChanged() {
        if (FBusy == 0 && FCurrent >= 0)
            FEdited = true;
    }
    /// Whether the user changed a setting since the wizard started.
    bool IsEdited() const { return FEdited; }

private:
    void Enter(int Index, bool Back);

    std::vector<TWizardStep*> FSteps;
    int FCurrent = -1;
    bool FFromSession = false;
    bool FEdited = false;
    /// Inside a step of the protocol (loading, storing, showing a page).
    int FBusy = 0;
    friend struct TWizardFlowBusy;
};
