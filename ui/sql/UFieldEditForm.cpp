// The edit form of the cell editors.
#include "ui/sql/UFieldEditForm.h"

#include "ui/sql/UDBViewForm.h"
#include "ui/sql/UDBViewFormSelector.h"
#include "ui/sql/UFieldEditor.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"

#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

// --- TFieldEditForm ------------------------------------------------------------------------------

TFieldEditForm::TFieldEditForm(QWidget* Parent) : QDialog(Parent) {
    // Both row actions start disabled; UpdateNavButtons enables them once a link with rows is
    // there. They have no place in this class: the derived form puts them on its tool bar.
    actPrior = new QAction("Prior", this);
    actPrior->setObjectName("actPrior");
    actPrior->setEnabled(false);
    actNext = new QAction("Next", this);
    actNext->setObjectName("actNext");
    actNext->setEnabled(false);
    connect(actPrior, &QAction::triggered, this, Guarded([this] { PriorClick(); }));
    connect(actNext, &QAction::triggered, this, Guarded([this] { NextClick(); }));
    pgcData = new QTabWidget(this);
    pgcData->setObjectName("pgcData");
    // Runs on each change of the front tab. A tab can come to the front before SetViewFormSelector
    // was called, hence the null test. The view now in front gets the link, and the search items
    // are wired again because each view supplies its own actions.
    connect(pgcData, &QTabWidget::currentChanged, this, Guarded([this] {
                if (!FSelector)
                    return;
                if (TDBViewForm* View = FSelector->CurrentViewForm())
                    View->Bind(FDataLink);
                HookSearchActions();
            }));
}

// The selector must not be null, as it is used at once. The methods that test FSelector do so
// because the form exists for a while without one.
void TFieldEditForm::SetViewFormSelector(TDBViewFormSelector* Selector) {
    FSelector = Selector;
    FSelector->SetPageControl(pgcData);
}

void TFieldEditForm::FormShow() {
    UpdateCaption();
    UpdateNavButtons();
}

// Does more than the title: it takes the row number from the link and binds the view again, so
// every move between rows ends here. For a read-only link on field NAME the title becomes "Column:
// NAME  (ReadOnly)".
void TFieldEditForm::UpdateCaption() {
    RecNo = FDataLink ? FDataLink->RecNo() : 0;
    RefreshView();
    std::string Caption = "Column: " + (FDataLink ? FDataLink->GetDataField() : std::string());
    if (FDataLink && FDataLink->GetReadOnly())
        Caption += "  (ReadOnly)";
    setWindowTitle(QString::fromStdString(Caption));
}

// On the last row read so far Next stays enabled while the model has more to fetch, since Eof also
// needs AllFetched. Without a link both are disabled.
void TFieldEditForm::UpdateNavButtons() {
    actPrior->setEnabled(FDataLink && !FDataLink->Bof());
    actNext->setEnabled(FDataLink && !FDataLink->Eof());
}

// Unbinds the current view before the selector refreshes, then asks for the current view again, so
// that a view chosen by Refresh is the one bound to the link.
void TFieldEditForm::RefreshView() {
    if (!FSelector)
        return;
    if (TDBViewForm* View = FSelector->CurrentViewForm())
        View->Unbind();
    FSelector->Refresh();
    if (TDBViewForm* View = FSelector->CurrentViewForm())
        View->Bind(FDataLink);
    HookSearchActions();
    update();
}

// The menu and tool bar items stand in for the actions of the view in front: each takes over its
// target's shortcut and enabled state and triggers it. Without a view, or for an action the view
// does not supply, the item is disabled.
void TFieldEditForm::HookSearchActions() {
    TDBViewForm* View = FSelector ? FSelector->CurrentViewForm() : nullptr;
    // The order Find, Find Next, Replace must match the order in which the derived form fills
    // FSearchItems.
    QAction* Supplied[3] = {View ? View->FindAction : nullptr,
                            View ? View->FindNextAction : nullptr,
                            View ? View->ReplaceAction : nullptr};
    for (int Index = 0; Index < 3; ++Index) {
        QAction* Item = FSearchItems[Index];
        // The base form leaves the items null; only a derived form supplies them.
        if (!Item)
            continue;
        // Without this each call would add a connection, and one click would also search in the
        // views shown before. It drops every receiver of the signal, so nothing else should be
        // connected to these items.
        QObject::disconnect(Item, &QAction::triggered, nullptr, nullptr);
        // A view may supply an action it cannot run now (Replace on a read-only text).
        Item->setEnabled(Supplied[Index] != nullptr && Supplied[Index]->isEnabled());
        if (QAction* Target = Supplied[Index]) {
            Item->setShortcut(Target->shortcut());
            // With Target as the context, the connection ends when the view's action is destroyed,
            // so the captured pointer is not used after that.
            connect(Item, &QAction::triggered, Target, [Target] { Target->trigger(); });
        }
    }
}

// The edit is settled first, while the link is still on the edited row, because Post writes to the
// link's current row. The view is unbound before the row changes, and UpdateCaption binds it
// again. Needs both a selector and a link.
void TFieldEditForm::PriorClick() {
    AskSaveChanges();
    if (TDBViewForm* View = FSelector->CurrentViewForm())
        View->Unbind();
    FDataLink->Prior();
    UpdateCaption();
    UpdateNavButtons();
}

void TFieldEditForm::NextClick() {
    AskSaveChanges();
    if (TDBViewForm* View = FSelector->CurrentViewForm())
        View->Unbind();
    // May fetch the model's next page. If there is no further row the link stays where it is, and
    // the lines below show the same row again.
    FDataLink->Next();
    UpdateCaption();
    UpdateNavButtons();
}

void TFieldEditForm::AskSaveChanges() {
    if (!FDataLink || !FDataLink->Editing())
        return;
    // Comes before the question, so that the view can settle its value before Post writes it.
    if (FSelector)
        FSelector->CheckModified();
    // Yes keeps the edit; No, or a box closed without an answer, drops it.
    if (GetPrompt().AskYesNo("Save", "Save Changes?", false) == TYesNoAnswer::Yes) {
        FDataLink->Post();
        // No refresh here: PriorClick, NextClick and the editor's Execute each unbind the view
        // right after this call.
        return;
    }
    // No: the view shows the value as it was.
    FDataLink->Cancel();
    RefreshView();
}

// --- TCommonFieldEditForm ------------------------------------------------------------------------

TCommonFieldEditForm::TCommonFieldEditForm(QWidget* Parent) : TFieldEditForm(Parent) {
    setObjectName("CommonFieldEditForm");
    setWindowTitle("Field Data Editor");
    resize(688, 426);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    auto NewAction = [this](const char* Name, const char* Caption, const char* Hint) {
        auto* Action = new QAction(Caption, this);
        Action->setObjectName(Name);
        // Without a hint Qt shows the action's text as the tool tip.
        if (Hint)
            Action->setToolTip(Hint);
        return Action;
    };
    acLoad = NewAction("acLoad", "Load", "Load form file");
    acSave = NewAction("acSave", "Save", "Save to file");
    acLoad->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    acSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    mniFont = NewAction("mniFont", "Font", nullptr);
    mniFind = NewAction("mniFind", "Find", nullptr);
    mniFindNext = NewAction("mniFindNext", "Find Next", nullptr);
    mniReplace = NewAction("mniReplace", "Replace", nullptr);
    // The positions are fixed by HookSearchActions, which also enables the items once a view is
    // bound; until then they stay disabled.
    FSearchItems[0] = mniFind;
    FSearchItems[1] = mniFindNext;
    FSearchItems[2] = mniReplace;
    for (QAction* Item : FSearchItems)
        Item->setEnabled(false);
    mniFind->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    mniFindNext->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    actPrior->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    actNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    mniReplace->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(acLoad, &QAction::triggered, this, Guarded([this] { acLoadExecute(); }));
    connect(acSave, &QAction::triggered, this, Guarded([this] { acSaveExecute(); }));
    connect(mniFont, &QAction::triggered, this, Guarded([this] { mniFontClick(); }));

    auto* Menus = new QMenuBar(this);
    QMenu* File = Menus->addMenu("File");
    File->addAction(acLoad);
    File->addAction(acSave);
    QMenu* Edit = Menus->addMenu("Edit");
    // Looked up at each click, not once here: the selector is not set yet while the form is built,
    // and the front tab can change. A view without a plain text box gives null, and the Edit
    // commands then do nothing.
    auto CurrentMemo = [this]() -> QPlainTextEdit* {
        TDBViewForm* View = FSelector ? FSelector->CurrentViewForm() : nullptr;
        return View ? View->findChild<QPlainTextEdit*>() : nullptr;
    };
    Edit->addAction("Cut", this, [CurrentMemo] {
        if (QPlainTextEdit* Memo = CurrentMemo())
            Memo->cut();
    });
    Edit->addAction("Copy", this, [CurrentMemo] {
        if (QPlainTextEdit* Memo = CurrentMemo())
            Memo->copy();
    });
    Edit->addAction("Paste", this, [CurrentMemo] {
        if (QPlainTextEdit* Memo = CurrentMemo())
            Memo->paste();
    });
    Edit->addAction("Select All", this, [CurrentMemo] {
        if (QPlainTextEdit* Memo = CurrentMemo())
            Memo->selectAll();
    });
    Edit->addAction("Undo", this, [CurrentMemo] {
        if (QPlainTextEdit* Memo = CurrentMemo())
            Memo->undo();
    });
    Menus->addMenu("View")->addAction(mniFont);
    QMenu* Search = Menus->addMenu("Search");
    Search->addAction(mniFind);
    Search->addAction(mniFindNext);
    Search->addAction(mniReplace);
    Layout->setMenuBar(Menus);

    auto* Tools = new QToolBar(this);
    Tools->setObjectName("ToolBar1");
    Tools->addAction(acLoad);
    Tools->addAction(acSave);
    Tools->addSeparator();
    Tools->addAction(mniFind);
    Tools->addAction(mniFindNext);
    Tools->addAction(mniReplace);
    Tools->addSeparator();
    Tools->addAction(actPrior);
    Tools->addAction(actNext);
    Layout->addWidget(Tools);
    Layout->addWidget(pgcData, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    Layout->addWidget(StatusBar);
}

// Called again before each showing, because the link's read-only state can change between two
// showings while the form is kept.
void TCommonFieldEditForm::SetDataLink(TFieldDataLink* Link) {
    TFieldEditForm::SetDataLink(Link);
    acLoad->setEnabled(Link && !Link->GetReadOnly());
}

// Tests the read-only state itself too, so a direct call cannot load into a read-only field. An
// empty file name ends it without loading.
void TCommonFieldEditForm::acLoadExecute() {
    TDBViewForm* View = FSelector->CurrentViewForm();
    if (!View || !FDataLink || FDataLink->GetReadOnly())
        return;
    const std::string FileName =
        GetPrompt().AskOpenFileName({"Load", View->GetFileFilter(), "", ""});
    if (!FileName.empty())
        View->LoadFromFile(FileName);
}

// Unlike Load this also works for a read-only link, as it writes to a file and not to the field.
// The message comes last, so a save that throws does not report success.
void TCommonFieldEditForm::acSaveExecute() {
    TDBViewForm* View = FSelector->CurrentViewForm();
    if (!View)
        return;
    const std::string FileName = AskSaveFileName({"Save", View->GetFileFilter(), "", ""});
    if (FileName.empty())
        return;
    View->SaveToFile(FileName);
    GetPrompt().ShowMessage("File " + FileName + " saved.");
}

void TCommonFieldEditForm::mniFontClick() {
    if (TDBViewForm* View = FSelector->CurrentViewForm())
        View->ChooseFont();
}
