// The tab mechanics of the main window's page area.
#include "ui/main/UMDIPager.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/sql/USqlForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Keeps the main window's pages as tabs and guards the work in them. A mouse press on the tab bar
// passes through the event filter and sets FClickedTab, the one piece of state that the Close and
// Rename menu items act on. Closing goes through MayClose, which asks about unsaved work, while
// CloseAll asks nothing, so its caller has to call MayCloseAll first. Captions pass through
// LiteralCaption on their way in and CaptionText on their way out.
TTabRenameDlg::TTabRenameDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("TabRenameDlg");
    setWindowTitle("Rename Tab Name");
    setMinimumSize(313, 125);
    auto* Layout = new QVBoxLayout(this);
    auto* Grid = new QGridLayout;
    Grid->addWidget(new QLabel("Current Tab name: ", this), 0, 0);
    lblCurrentName = new QLabel(this);
    lblCurrentName->setObjectName("lblCurrentName");
    // Plain text keeps a tab name such as "<b>x</b>" from being drawn as markup.
    lblCurrentName->setTextFormat(Qt::PlainText);
    Grid->addWidget(lblCurrentName, 0, 1);
    Grid->addWidget(new QLabel("New Tab name: ", this), 1, 0);
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName("edtNewName");
    Grid->addWidget(edtNewName, 1, 1);
    Layout->addLayout(Grid);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    auto* Ok = new QPushButton("OK", this);
    Ok->setObjectName("OKBtn");
    Ok->setDefault(true);
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("CancelBtn");
    Buttons->addWidget(Ok);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    // RenameClick reads the Accepted flag and not the dialog's result, so both buttons set it
    // before they end the dialog.
    connect(Ok, &QPushButton::clicked, this, [this] {
        Accepted = true;
        accept();
    });
    connect(Cancel, &QPushButton::clicked, this, [this] {
        Accepted = false;
        reject();
    });
}

TMDIPager::TMDIPager(QWidget* Owner, QTabWidget* PageControl)
    : QObject(Owner), FPageControl(PageControl) {
    setObjectName("MDIPager");
    // The menu and the rename dialog are children of the owner form, which frees them; the pager
    // only keeps pointers.
    FMenu = new QMenu(Owner);
    FMenu->setObjectName("pmTabs");
    QAction* Close = FMenu->addAction("Close");
    Close->setObjectName("mniCloseTab");
    QAction* Rename = FMenu->addAction("Rename");
    Rename->setObjectName("mniRenameTab");
    connect(Close, &QAction::triggered, this, Guarded([this] { CloseClick(); }));
    connect(Rename, &QAction::triggered, this, Guarded([this] { RenameClick(); }));
    FRenameDlg = new TTabRenameDlg(Owner);
    // The press reaches this filter before the menu request that follows from it, so FClickedTab
    // is already set when the menu handler tests it.
    FPageControl->tabBar()->installEventFilter(this);
    FPageControl->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPageControl->tabBar(), &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& Point) {
                if (FClickedTab >= 0)
                    FMenu->popup(FPageControl->tabBar()->mapToGlobal(Point));
            }));
}

bool TMDIPager::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FPageControl->tabBar() && Event->type() == QEvent::MouseButtonPress)
        RunGuarded([&] { TabMouseDown(static_cast<QMouseEvent*>(Event)->position().toPoint()); });
    // The press is only watched, not consumed: the tab bar still handles it as usual.
    return QObject::eventFilter(Watched, Event);
}

static std::string Trimmed(const std::string& Text) {
    const auto First = Text.find_first_not_of(" \t");
    if (First == std::string::npos)
        return "";
    const auto Last = Text.find_last_not_of(" \t");
    // For "  Query " First is 2 and Last is 6, so 6 - 2 + 1 = 5 characters are kept. Line breaks
    // are not blanks here and stay.
    return Text.substr(First, Last - First + 1);
}

QWidget* TMDIPager::AddForm(QWidget* Form, const std::string& Caption) {
    const int Index = FPageControl->addTab(Form, LiteralCaption(Trimmed(Caption)));
    FPageControl->setCurrentIndex(Index);
    return Form;
}

std::string TMDIPager::GetCaption(int Index) const {
    return CaptionText(FPageControl->tabText(Index));
}

void TMDIPager::CloseAll() {
    // Going from the last tab down keeps the lower indexes valid while tabs are removed.
    for (int Index = FPageControl->count() - 1; Index >= 0; --Index) {
        QWidget* Page = FPageControl->widget(Index);
        FPageControl->removeTab(Index);
        // removeTab takes the page out of the tab widget without deleting it. The deletion waits
        // for the event loop, so a handler of the page that is still running can finish.
        Page->deleteLater();
    }
    FClickedTab = -1;
}

void TMDIPager::TabMouseDown(const QPoint& Point) {
    FClickedTab = FPageControl->tabBar()->tabAt(Point);
    if (FClickedTab >= 0)
        FPageControl->setCurrentIndex(FClickedTab);
}

bool TMDIPager::MayClose(int Index) {
    // Only SQL pages can hold unsaved work; a page of another class closes without a question.
    auto* Sql = qobject_cast<TSqlForm*>(FPageControl->widget(Index));
    if (!Sql)
        return true;
    // A new grid row typed and not written would go with the page, as unsaved text would.
    if (Sql->HoldsNewRow()) {
        // The page is brought to the front so the user sees what the question is about.
        FPageControl->setCurrentIndex(Index);
        switch (GetPrompt().AskYesNo("Save", "Save the new row of \"" + GetCaption(Index) + "\"?",
                                     true)) {
        case TYesNoAnswer::Yes:
            // A row that could not be written keeps the page open. After a written or a dropped
            // row the SQL text is still checked below, so one page can ask twice.
            if (!Sql->PostNewRow())
                return false;
            break;
        case TYesNoAnswer::No:
            break;
        case TYesNoAnswer::Cancel:
            return false;
        }
    }
    if (!Sql->IsSqlChanged())
        return true;
    FPageControl->setCurrentIndex(Index);
    switch (GetPrompt().AskYesNo("Save", "Save changes to \"" + GetCaption(Index) + "\"?", true)) {
    case TYesNoAnswer::Yes:
        return Sql->SaveSql();
    case TYesNoAnswer::No:
        return true;
    case TYesNoAnswer::Cancel:
        break;
    }
    return false;
}

bool TMDIPager::MayCloseAll() {
    // Nothing is closed here. If the third page is kept by Cancel, work already saved on the first
    // two stays saved and all the pages stay open.
    for (int Index = 0; Index < FPageControl->count(); ++Index)
        if (!MayClose(Index))
            return false;
    return true;
}

void TMDIPager::CloseClick() {
    // The remembered index can be out of date, so it is checked against the present count: with
    // two tabs, an index of 2 is refused.
    if (FClickedTab < 0 || FClickedTab >= FPageControl->count())
        return;
    if (!MayClose(FClickedTab))
        return;
    // Fetched before the removal, after which the same index would name the next page.
    QWidget* Page = FPageControl->widget(FClickedTab);
    FPageControl->removeTab(FClickedTab);
    Page->deleteLater();
    FClickedTab = -1;
}

void TMDIPager::RenameClick() {
    if (FClickedTab < 0 || FClickedTab >= FPageControl->count())
        return;
    const QString Current = QString::fromStdString(GetCaption(FClickedTab));
    FRenameDlg->lblCurrentName->setText(Current);
    FRenameDlg->edtNewName->setText(Current);
    // The dialog is reused, so an OK from the last time must not count when it is now closed by
    // its frame.
    FRenameDlg->Accepted = false;
    GetPrompt().ExecDialog(*FRenameDlg);
    const std::string NewName = FRenameDlg->edtNewName->text().toStdString();
    if (FRenameDlg->Accepted && !Trimmed(NewName).empty())
        FPageControl->setTabText(FClickedTab, LiteralCaption(NewName));
}
