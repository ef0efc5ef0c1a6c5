// The base of every task wizard page and the step tree at its left edge.
#include "ui/wizard/UWizardDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Draws the steps of a wizard as a clickable tree and builds the frame of a task page: tree on the
// left, work panel on the right, Back, Next and Cancel below. FSteps holds the step names, the
// current step and the geometry; the tree widget measures text for it, paints from its rectangles
// and hands it the clicks. A click on Next passes CheckInput and then goes to the OnNext callback
// or to SavePage; Back and Cancel go to callbacks without that check. EnterPage comes after the
// page's controls are made, as it sets their Tab order and the focus.
TWizardTree::TWizardTree(QWidget* Parent) : QWidget(Parent) {
    setObjectName("WizardTree");
    setFixedWidth(160);
    setAutoFillBackground(false);
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, QColor(0x00, 0x40, 0x80));
    Colors.setColor(QPalette::WindowText, Qt::white);
    setPalette(Colors);
    FSteps.Items = {"Start", "Config", "Preview", "Summary", "Finish"};
    FSteps.SetItemIndex(1);
}

void TWizardTree::SetItems(const std::vector<std::string>& Items) {
    if (Items == FSteps.Items)
        return;
    FSteps.Items = Items;
    // The current step stays when its index still fits. Going from five steps with index 4 to
    // three steps leaves no step selected.
    if (FSteps.GetItemIndex() >= static_cast<int>(Items.size()))
        FSteps.SetItemIndex(-1);
    update();
}

void TWizardTree::SetItemIndex(int Index) {
    if (FSteps.SetItemIndex(Index))
        update();
}

// Passes the text measuring in as a callback, with bold and plain widths kept apart because the
// current step is drawn bold. It runs before painting and before a click is tested, since the
// items or the font may have changed after the last paint.
void TWizardTree::SyncLayout() {
    const QFont Plain = font();
    QFont Bold = Plain;
    Bold.setBold(true);
    FSteps.Layout([&](const std::string& Text, bool IsBold) {
        return QFontMetrics(IsBold ? Bold : Plain).horizontalAdvance(QString::fromStdString(Text));
    });
}

void TWizardTree::paintEvent(QPaintEvent*) {
    SyncLayout();
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().color(QPalette::Window));
    const int Count = static_cast<int>(FSteps.Items.size());
    const int Box = FSteps.BoxWidth;
    const int VSpace = FSteps.VerticalSpace;
    for (int Index = 0; Index < Count; ++Index) {
        const TWizardSteps::TRect& Rect = FSteps.GetItemRects()[static_cast<size_t>(Index)];
        const bool Selected = Index == FSteps.GetItemIndex();
        Painter.fillRect(QRect(Rect.Left, Rect.Top, Box, FSteps.BoxHeight),
                         Selected ? SelectedBoxColor : BoxColor);
        QFont Font = font();
        Font.setBold(Selected);
        Painter.setFont(Font);
        Painter.setPen(palette().color(QPalette::WindowText));
        const int TextLeft = FSteps.TextLeft(Index);
        Painter.drawText(QRect(TextLeft, Rect.Top, width() - TextLeft, FSteps.BoxHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(FSteps.Items[static_cast<size_t>(Index)]));
        // Connectors: from the first box into the indented steps, down the indented steps, and
        // from the step before the last back to the spine.
        const int X = Rect.Left;
        // Y lies two spaces below the box, and the lines are reckoned back from it. With Top 10,
        // BoxHeight 12 and VSpace 4, Y is 30: Y - 2 * VSpace gives 22, the bottom of the box, and
        // Y - VSpace - BoxHeight gives 14, one space below its top.
        const int Y = Rect.Top + 2 * VSpace + FSteps.BoxHeight;
        Painter.setPen(LineColor);
        // The last step starts no connector. Tested first, so that a single step, which is also
        // the first one, draws none either.
        if (Index == Count - 1)
            continue;
        if (Index == 0) {
            // The line leaves the first box sideways and turns down at the middle of a box
            // indented by Box + HorizontalSpace. With two steps this branch wins over the one for
            // the step before the last.
            const int Right = X + FSteps.HorizontalSpace + Box + Box / 2;
            Painter.drawLine(X + Box, Y - VSpace - FSteps.BoxHeight, Right,
                             Y - VSpace - FSteps.BoxHeight);
            Painter.drawLine(Right, Y - VSpace - FSteps.BoxHeight, Right, Y + VSpace);
        } else if (Index == Count - 2) {
            Painter.drawLine(X + Box / 2, Y - 2 * VSpace, X + Box / 2, Y + VSpace);
            Painter.drawLine(X + Box / 2, Y + VSpace, X - Box - 1, Y + VSpace);
        } else {
            Painter.drawLine(X + Box / 2, Y - 2 * VSpace, X + Box / 2, Y);
        }
    }
    Painter.setPen(LineColor);
    Painter.drawLine(FSteps.SpineX(), FSteps.SpineTop(), FSteps.SpineX(), FSteps.SpineBottom());
}

void TWizardTree::mousePressEvent(QMouseEvent* Event) {
    SyncLayout();
    const QPoint At = Event->position().toPoint();
    // OnChanging goes along into Click, while OnChange runs just when Click returns true, after
    // the new step has been set for repainting.
    if (FSteps.Click(At.x(), At.y(), OnChanging)) {
        update();
        if (OnChange)
            OnChange();
    }
}

TWizardDlg::TWizardDlg(const std::string& FormName, QWidget* Parent) : QWidget(Parent) {
    setObjectName(QString::fromStdString(FormName));
    auto* Outer = new QHBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->setSpacing(5);
    WizardTree = new TWizardTree(this);
    Outer->addWidget(WizardTree);
    pnlRight = new QWidget(this);
    pnlRight->setObjectName("pnlRight");
    Outer->addWidget(pnlRight, 1);
    auto* Right = new QVBoxLayout(pnlRight);
    pnlWork = new QWidget(pnlRight);
    pnlWork->setObjectName("pnlWork");
    Right->addWidget(pnlWork, 1);
    pnlBottom = new QWidget(pnlRight);
    pnlBottom->setObjectName("pnlBottom");
    pnlBottom->setFixedHeight(45);
    Right->addWidget(pnlBottom);
    FBottomLayout = new QHBoxLayout(pnlBottom);
    // The object names matter: HideBackButton finds its button by name.
    auto MakeButton = [this](const char* Name, const char* Caption) {
        auto* Button = new QPushButton(Caption, pnlBottom);
        Button->setObjectName(Name);
        Button->setFixedSize(75, 25);
        return Button;
    };
    btnBack = MakeButton("btnBack", "Back");
    btnNext = MakeButton("btnNext", "Next");
    btnCancel = MakeButton("btnCancel", "Cancel");
    // Only the default button answers Enter: a focused Back or Cancel must not take it over.
    btnBack->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    btnNext->setDefault(true);
    FBottomLayout->addWidget(btnBack);
    FBottomLayout->addStretch(1);
    FBottomLayout->addWidget(btnNext);
    FBottomLayout->addWidget(btnCancel);
    connect(btnBack, &QPushButton::clicked, this, Guarded([this] { btnBackClick(); }));
    connect(btnNext, &QPushButton::clicked, this, Guarded([this] { btnNextClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
}

TWizardDlg::~TWizardDlg() = default;

// Made on first use because a widget can hold one layout only: later calls must give the same one,
// and a page that puts its own layout on pnlWork must not call this.
QVBoxLayout* TWizardDlg::WorkLayout() {
    if (!FWorkLayout) {
        FWorkLayout = new QVBoxLayout(pnlWork);
        FWorkLayout->setContentsMargins(4, 4, 4, 4);
    }
    return FWorkLayout;
}

// A height above 0 makes a wrapped label of that fixed height; 0 or less leaves a label of its
// natural size. The label belongs to pnlWork but is in no layout until the page adds it.
QLabel* TWizardDlg::NewLabel(const char* Name, int Height) {
    auto* Label = new QLabel(pnlWork);
    Label->setObjectName(Name);
    if (Height > 0) {
        Label->setWordWrap(true);
        Label->setFixedHeight(Height);
    }
    return Label;
}

/// The widgets of the panel that take the keyboard by Tab, in the window's focus order.
static std::vector<QWidget*> TabStops(QWidget& Panel) {
    std::vector<QWidget*> Stops;
    QWidget* Start = Panel.nextInFocusChain();
    // The focus chain is a ring through the whole window, so widgets outside the panel are met and
    // skipped. The walk ends at the panel or, failing that, back at its start. Widgets with a
    // focus proxy are left out because the proxy takes the focus for them. Hidden and disabled
    // ones are included, so EnterPage tests for that itself.
    for (QWidget* Widget = Start; Widget && Widget != &Panel;) {
        if (Panel.isAncestorOf(Widget) && (Widget->focusPolicy() & Qt::TabFocus) &&
            !Widget->focusProxy())
            Stops.push_back(Widget);
        Widget = Widget->nextInFocusChain();
        if (Widget == Start)
            break;
    }
    return Stops;
}

void TWizardDlg::EnterPage() {
    // The buttons are made before the page's own controls; Tab reaches them last.
    std::vector<QWidget*> Work = TabStops(*pnlWork);
    // Done on the first call only, so controls added to the page later are not put in order here.
    if (!FTabOrderSet) {
        FTabOrderSet = true;
        std::vector<QWidget*> Chain = Work;
        for (QWidget* Button : TabStops(*pnlBottom))
            Chain.push_back(Button);
        // Links neighbours from front to back, as setTabOrder places its second widget right after
        // its first. Controls A and B give A-B, B-Back, Back-Next and Next-Cancel.
        for (size_t Index = 1; Index < Chain.size(); ++Index)
            QWidget::setTabOrder(Chain[Index - 1], Chain[Index]);
        // Read again, since setTabOrder has just rearranged the chain the first list came from.
        Work = TabStops(*pnlWork);
    }
    QPushButton* Default = DefaultButton();
    // Covers buttons a page has added to the bottom panel as well. When DefaultButton gives null,
    // the buttons there all lose autoDefault and none is made the default.
    for (QPushButton* Button : pnlBottom->findChildren<QPushButton*>())
        if (Button != Default)
            Button->setAutoDefault(false);
    if (Default) {
        Default->setAutoDefault(true);
        Default->setDefault(true);
    }
    // The focus goes to the page's own choice, else to the first usable control in Tab order, else
    // to the default button. isVisibleTo is asked instead of isVisible so that the test also works
    // while the page itself is not on the screen yet.
    if (QWidget* First = FirstFocus(); First && First->isVisibleTo(this) && First->isEnabled()) {
        First->setFocus(Qt::TabFocusReason);
        return;
    }
    for (QWidget* Widget : Work)
        if (Widget->isVisibleTo(this) && Widget->isEnabled()) {
            Widget->setFocus(Qt::TabFocusReason);
            return;
        }
    if (Default && Default->isVisibleTo(this) && Default->isEnabled())
        Default->setFocus(Qt::TabFocusReason);
}

void TWizardDlg::DoNext() {
    // Its destructor runs however DoNext ends, an exception included. Override cursors stack, so
    // it loops until none is left; otherwise a wait cursor set during the step would remain.
    struct TCursorBack {
        ~TCursorBack() {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    } CursorBack;
    // A callback takes the place of SavePage: when OnNext is set, this method does not save the
    // page itself.
    if (OnNext)
        OnNext(*this);
    else
        SavePage();
}

void TWizardDlg::DoBack() {
    if (OnBack)
        OnBack(*this);
}

void TWizardDlg::DoCancel() {
    DoClose();
}

void TWizardDlg::DoClose() {
    if (OnClose)
        OnClose(*this);
}

void TWizardDlg::SetSteps(const std::vector<std::string>& Names, int Index) {
    // The names go in before the index, because SetItems may clear an index that the new list is
    // too short for. An index outside the names leaves the window title as it was.
    WizardTree->SetItems(Names);
    WizardTree->SetItemIndex(Index);
    if (Index >= 0 && Index < static_cast<int>(Names.size()))
        setWindowTitle(QString::fromStdString(Names[static_cast<size_t>(Index)]));
}

void TWizardDlg::HideBackButton() {
    MustFindControl<QWidget>(*this, "btnBack").hide();
}

void TWizardDlg::ComboBoxDropDown(QComboBox& Box) {
    FitControlWidthToItems(Box);
}

void TWizardDlg::btnNextClick() {
    // A page that fails its check stays open, with neither OnNext nor SavePage run.
    if (CheckInput())
        DoNext();
}

// Skips CheckInput, so a page with incomplete input can still be left backwards.
void TWizardDlg::btnBackClick() {
    DoBack();
}

void TWizardDlg::btnCancelClick() {
    DoCancel();
}

void TDropDownFitComboBox::showPopup() {
    // Widened before the list opens, so the popup takes the new width, and on each opening, as the
    // items may have changed since the last one.
    TWizardDlg::ComboBoxDropDown(*this);
    QComboBox::showPopup();
}
