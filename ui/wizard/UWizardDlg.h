// The base of every task wizard page and the step tree at its left edge. A page is a widget inside
// its wizard's window; the wizard shows one page at a time and moves through the page protocol of
// UWizardProtocol.
#pragma once

#include "ui/wizard/UWizardProtocol.h"

#include "core/factory/UConvertSessionObjectFactory.h"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TConvertSession;

/// The step list drawn at a page's left edge: a box per step, the current one highlighted.
class TWizardTree : public QWidget {
    Q_OBJECT
public:
    explicit TWizardTree(QWidget* Parent = nullptr);

    TWizardSteps& Steps() { return FSteps; }
    void SetItems(const std::vector<std::string>& Items);
    const std::vector<std::string>& GetItems() const { return FSteps.Items; }
    void SetItemIndex(int Index);
    int GetItemIndex() const { return FSteps.GetItemIndex(); }

    QColor LineColor{255, 255, 255};
    QColor SelectedBoxColor{0, 255, 0};
    QColor BoxColor{128, 128, 128};
    /// Asked before a click moves the highlight; unset on the wizard pages.
    std::function<bool(int NewIndex)> OnChanging;
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void SyncLayout();
    TWizardSteps FSteps;
};

/// A wizard page: the common frame (step tree, work panel, Back / Next / Cancel) and the page
/// protocol. Derived pages put their controls into pnlWork and override LoadPage, SavePage and
/// CheckInput.
class TWizardDlg : public QWidget, public TUIPart, public TWizardStep {
    Q_OBJECT
public:
    explicit TWizardDlg(const std::string& FormName, QWidget* Parent = nullptr);
    ~TWizardDlg() override;

    using TPageEvent = std::function<void(TWizardDlg& Sender)>;
    TPageEvent OnBack;
    TPageEvent OnNext;
    TPageEvent OnClose;
    /// The wizard's session; not owned.
    TConvertSession* Session = nullptr;

    TWizardTree* WizardTree;
    QWidget* pnlRight;
    QWidget* pnlWork;
    QWidget* pnlBottom;
    QPushButton* btnBack;
    QPushButton* btnNext;
    QPushButton* btnCancel;

    /// The page's own check before Next; true when the page may be left.
    virtual bool CheckInput() { return true; }
    /// SavePage, then OnNext; the cursor is back to normal afterwards, also on failure.
    void DoNext();
    void DoBack();
    /// Without nested loops a cancel always ends the whole wizard.
    void DoCancel();
    void DoClose();
    /// The wizard's step names with this page's step highlighted; the page's caption is its step.
    void SetSteps(const std::vector<std::string>& Names, int Index);
    /// Hides the control "btnBack" (raises when the page has none).
    void HideBackButton();
    /// Widens a combo box's list to its widest item.
    static void ComboBoxDropDown(QComboBox& Box);

    /// The button Enter presses on this page: Next, or the run page's Close.
    virtual QPushButton* DefaultButton() const { return btnNext; }
    /// The control the keyboard goes to when the page is shown; null: the first control of the
    /// page that takes the keyboard.
    virtual QWidget* FirstFocus() const { return nullptr; }
    /// Called each time the page is shown in its window: the default button is framed and pressed
    /// by Enter, the keyboard goes to the first control of the page (Tab runs through the page's
    /// controls, then the buttons in their order).
    void EnterPage();

    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();

protected:
    /// Lays the work panel out vertically and gives its layout.
    QVBoxLayout* WorkLayout();
    /// A named label of the work panel; word-wrapped and of a fixed height when Height is above 0.
    QLabel* NewLabel(const char* Name, int Height = 0);
    /// The bottom panel's layout (buttons right-aligned after a stretch).
    QHBoxLayout* BottomLayout() { return FBottomLayout; }

private:
    QHBoxLayout* FBottomLayout;
    QVBoxLayout* FWorkLayout = nullptr;
    bool FTabOrderSet = false;
};

/// A combo box whose list widens to its widest entry when dropped down
/// (TWizardDlg::ComboBoxDropDown).
class TDropDownFitComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};
