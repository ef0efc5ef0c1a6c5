// How the pages of a task wizard move, without any widget.
#include "ui/wizard/UWizardProtocol.h"

#include <algorithm>

bool TWizardSteps::SetItemIndex(int Index) {
    // The size is cast to int so that -1 compares as a signed number; against the unsigned size it
    // would become huge and be refused.
    if (Index < -1 || Index >= static_cast<int>(Items.size()) || Index == FItemIndex)
        return false;
    FItemIndex = Index;
    return true;
}

int TWizardSteps::ItemLeft(int Index) const {
    const int Last = static_cast<int>(Items.size()) - 1;
    if (Index == 0 || Index == Last)
        return LeftMargin + HorizontalSpace;
    return LeftMargin + BoxWidth + 2 * HorizontalSpace;
}

// Each row takes the box plus a gap above and below: with the default sizes the tops are 12, 45,
// 78 and so on, 33 apart.
int TWizardSteps::ItemTop(int Index) const {
    return TopMargin + VerticalSpace + Index * (2 * VerticalSpace + BoxHeight);
}

int TWizardSteps::TextLeft(int Index) const {
    const int Last = static_cast<int>(Items.size()) - 1;
    int Left = ItemLeft(Index) + BoxWidth + HorizontalSpace;
    // With the defaults the text starts at 40 for the first and last items and at 48 for the
    // indented ones.
    if (Index == 0 || Index == Last)
        Left += HorizontalSpace + BoxWidth / 2;
    return Left;
}

int TWizardSteps::SpineBottom() const {
    const int Count = static_cast<int>(Items.size());
    // Equals the top of the last box, 12 + 3 * 33 = 111 for four items; the max keeps an empty
    // list from giving a value above the first row.
    return TopMargin + VerticalSpace + std::max(Count - 1, 0) * (BoxHeight + 2 * VerticalSpace);
}

const std::vector<TWizardSteps::TRect>& TWizardSteps::Layout(const TTextWidth& TextWidth) {
    FItemRects.resize(Items.size());
    for (size_t Index = 0; Index < Items.size(); ++Index) {
        const int I = static_cast<int>(Index);
        TRect& Rect = FItemRects[Index];
        Rect.Left = ItemLeft(I);
        Rect.Top = ItemTop(I);
        Rect.Bottom = Rect.Top + BoxHeight;
        // The bold text of the highlighted item widens its hit area.
        Rect.Right = Rect.Left + BoxWidth + HorizontalSpace +
                     (TextWidth ? TextWidth(Items[Index], I == FItemIndex) : 0);
    }
    return FItemRects;
}

bool TWizardSteps::Click(int X, int Y, const std::function<bool(int)>& Changing) {
    // Items is public and may have changed since the last Layout, so both sizes bound the loop.
    for (size_t Index = 0; Index < FItemRects.size() && Index < Items.size(); ++Index) {
        if (!FItemRects[Index].Contains(X, Y))
            continue;
        const int Hit = static_cast<int>(Index);
        if (Hit == FItemIndex)
            return false;
        if (Changing && !Changing(Hit))
            return false;
        return SetItemIndex(Hit);
    }
    return false;
}

/// While the protocol loads, stores or shows pages.
struct TWizardFlowBusy {
    // A count, not a flag, because Next holds one guard while Enter takes another; the destructor
    // lowers it also when a page raises.
    explicit TWizardFlowBusy(TWizardFlow& Flow) : Flow(Flow) { ++Flow.FBusy; }
    ~TWizardFlowBusy() { --Flow.FBusy; }
    TWizardFlowBusy(const TWizardFlowBusy&) = delete;
    TWizardFlowBusy& operator=(const TWizardFlowBusy&) = delete;
    TWizardFlow& Flow;
};

int TWizardFlow::IndexOf(const TWizardStep* Step) const {
    const auto Found = std::find(FSteps.begin(), FSteps.end(), Step);
    return Found == FSteps.end() ? -1 : static_cast<int>(Found - FSteps.begin());
}

void TWizardFlow::Start(bool FromSession) {
    if (FSteps.empty() || FCurrent >= 0)
        return;
    TWizardFlowBusy Busy(*this);
    FFromSession = FromSession;
    FEdited = false;
    TWizardStep& First = *FSteps.front();
    First.IsFirst = true;
    First.Back = false;
    First.FromSession = FromSession;
    // If this raises, FCurrent is still -1, so the flow is not running and Start can be called
    // again.
    First.LoadPage();
    First.Shown = true;
    First.Current = true;
    FCurrent = 0;
    if (ShowPage)
        ShowPage(0);
}

void TWizardFlow::Enter(int Index, bool GoingBack) {
    TWizardFlowBusy Busy(*this);
    TWizardStep& Step = *FSteps[static_cast<size_t>(Index)];
    // Set before LoadPage so that the page can read how it is being entered.
    Step.Back = GoingBack;
    if (GoingBack)
        Step.WentBack = true;
    Step.FromSession = FFromSession;
    // Loaded before the switch: a page that cannot load leaves the page before on screen.
    if (!GoingBack)
        Step.LoadPage();
    Step.Shown = true;
    if (FCurrent >= 0)
        FSteps[static_cast<size_t>(FCurrent)]->Current = false;
    Step.Current = true;
    // Updated before ShowPage, so a callback that asks Current gets the new page.
    FCurrent = Index;
    if (ShowPage)
        ShowPage(Index);
}

void TWizardFlow::Next(TWizardStep& Sender) {
    const int Index = IndexOf(&Sender);
    // Ignores a page outside the flow, the last page, and a page that is no longer the visible
    // one, such as from a late second click.
    if (Index < 0 || Index + 1 >= StepCount() || Index != FCurrent)
        return;
    // Taken before SavePage so that setting changes made while storing do not count as user edits.
    TWizardFlowBusy Busy(*this);
    Sender.SavePage();
    Enter(Index + 1, false);
}

void TWizardFlow::Back(TWizardStep& Sender) {
    const int Index = IndexOf(&Sender);
    if (Index <= 0 || Index != FCurrent)
        return;
    Enter(Index - 1, true);
}

void TWizardFlow::Close() {
    if (FCurrent < 0)
        return;
    // The first refusal ends the round and later pages are not asked; a new Close starts again
    // from the first page.
    for (TWizardStep* Step : FSteps)
        if (!Step->CanCloseNow())
            return;
    FSteps[static_cast<size_t>(FCurrent)]->Current = false;
    // Cleared before Finished runs, so a Close called from that callback returns at once.
    FCurrent = -1;
    if (Finished)
        Finished();
}
