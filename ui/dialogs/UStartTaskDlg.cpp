// The "Start a task" window.
#include "ui/dialogs/UStartTaskDlg.h"

#include "ui/base/UGuardedSlots.h"

#include "platform/base/Error.h"
#include "support/UConf.h"
#include "support/UMRUListFileStore.h"
#include "support/USysInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TLinkLabel::TLinkLabel(QWidget* Parent) : QLabel(Parent) {
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}

TDropDownBox::TDropDownBox(QWidget* Parent) : QComboBox(Parent) {
    setFixedWidth(20);
}

void TDropDownBox::showPopup() {
    emit droppedDown();
}

bool ReadShowTaskListOnLaunch() {
    return StrToBoolDef(ReadConf("ShowTaskListOnLaunch"), true);
}

QWidget* TStartTaskDlg::AddEntry(const char* Name, const char* Caption, const std::string& Text,
                                 int Icon) {
    auto* Entry = new QWidget(this);
    auto* Layout = new QVBoxLayout(Entry);
    auto* Picture = new TLinkLabel(Entry);
    Picture->setObjectName(QString(Name).replace("lbl", "img"));
    Picture->setPixmap(style()->standardIcon(static_cast<QStyle::StandardPixmap>(Icon)).pixmap(48));
    Picture->setFixedSize(48, 48);
    Picture->setAlignment(Qt::AlignCenter);
    auto* Label = new TLinkLabel(Entry);
    Label->setObjectName(Name);
    Label->setText(Caption);
    Label->setStyleSheet("color: blue; font-weight: bold; text-decoration: underline;");
    Label->setAlignment(Qt::AlignCenter);
    Layout->addWidget(Picture, 0, Qt::AlignHCenter);
    Layout->addWidget(Label, 0, Qt::AlignHCenter);
    const auto Pick = Guarded([this, Text] { Choose(Text); });
    connect(Picture, &TLinkLabel::clicked, this, Pick);
    connect(Label, &TLinkLabel::clicked, this, Pick);
    return Entry;
}

QMenu* TStartTaskDlg::AddRecentMenu(const char* Name, const std::string& Keyword) {
    auto* Menu = new QMenu(this);
    Menu->setObjectName(Name);
    connect(Menu, &QMenu::triggered, this, Guarded([this, Keyword](QAction* Item) {
                // The caption is the file path as listed; no mnemonic stands in it.
                Choose(Keyword + Item->data().toString().toStdString());
            }));
    return Menu;
}

TStartTaskDlg::TStartTaskDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("StartTaskDlg");
    setWindowTitle("Start a task - Kestrova");
    setMinimumSize(817, 555);
    setStyleSheet("TStartTaskDlg { background-color: #FFFBF0; }");
    auto* Layout = new QVBoxLayout(this);

    auto* Load = new QGroupBox("Load", this);
    auto* LoadLayout = new QHBoxLayout(Load);
    LoadLayout->addWidget(
        AddEntry("lblFormLoadFile", "Load From File", "ImportFile", QStyle::SP_FileIcon));
    LoadLayout->addWidget(AddEntry("lblFormLoadFolder", "Load From Files (Folder) ", "ImportFolder",
                                   QStyle::SP_DirIcon));
    LoadLayout->addStretch();
    Layout->addWidget(Load);

    auto* Unload = new QGroupBox("Unload", this);
    auto* UnloadLayout = new QHBoxLayout(Unload);
    UnloadLayout->addWidget(AddEntry("lblFormUnloadTable", "Unload From Table", "ExportTable",
                                     QStyle::SP_FileDialogDetailedView));
    UnloadLayout->addWidget(AddEntry("lblFormUnloadQuery", "Unload From Query", "ExportQuery",
                                     QStyle::SP_FileDialogContentsView));
    UnloadLayout->addWidget(AddEntry("lblFormUnloadAll", "Unload All Tables", "ExportALL",
                                     QStyle::SP_FileDialogListView));
    UnloadLayout->addWidget(AddEntry("lblFormUnloadSimilar", "Unload Similar Tables",
                                     "ExportSimilar", QStyle::SP_FileDialogInfoView));
    Layout->addWidget(Unload);

    pmFileSessions = AddRecentMenu("pmFileSessions", "SessionFile|");
    pmFolderSessions = AddRecentMenu("pmFolderSessions", "SessionFolder|");
    pmTableSessions = AddRecentMenu("pmTableSessions", "SessionTable|");
    pmQuerySessions = AddRecentMenu("pmQuerySessions", "SessionQuery|");
    pmAllTablesSessions = AddRecentMenu("pmAllTablesSessions", "SessionAll|");
    pmSimilarTablesSessions = AddRecentMenu("pmSimilarTablesSessions", "SessionSimilar|");

    auto* Sessions = new QGroupBox("Open Saved Session", this);
    auto* SessionLayout = new QGridLayout(Sessions);
    struct TSessionEntry {
        const char* Label;
        const char* Caption;
        const char* Choice;
        const char* Box;
        QMenu* Menu;
    };
    const TSessionEntry Entries[] = {
        {"lblSessionLoadFile", "Load From File ", "SessionFile", "cbbFileSessions", pmFileSessions},
        {"lblSessionLoadFolder", "Load From Files (Folder) ", "SessionFolder", "cbbFolderSessions",
         pmFolderSessions},
        {"lblSessionUnloadTable", "Unload From Table ", "SessionTable", "cbbTableSessions",
         pmTableSessions},
        {"lblSessoinUnloadQuery", "Unload From Query ", "SessionQuery", "cbbQuerySessions",
         pmQuerySessions},
        {"lblSessionUnloadAll", "Unload All Tables ", "SessionAll", "cbbAllSessions",
         pmAllTablesSessions},
        {"lblSessionUnloadSimilar", "Unload Similar Tables ", "SessionSimilar",
         "cbbSimilarSessions", pmSimilarTablesSessions},
    };
    int Column = 0;
    for (const TSessionEntry& Entry : Entries) {
        SessionLayout->addWidget(
            AddEntry(Entry.Label, Entry.Caption, Entry.Choice, QStyle::SP_DialogOpenButton), 0,
            Column);
        auto* Box = new TDropDownBox(Sessions);
        Box->setObjectName(Entry.Box);
        QMenu* Menu = Entry.Menu;
        connect(Box, &TDropDownBox::droppedDown, this,
                Guarded([Menu] { Menu->popup(QCursor::pos()); }));
        SessionLayout->addWidget(Box, 1, Column, Qt::AlignHCenter);
        ++Column;
    }
    Layout->addWidget(Sessions);

    auto* Bottom = new QHBoxLayout;
    chkNotShow = new QCheckBox("Do not show on start", this);
    chkNotShow->setObjectName("chkNotShow");
    Bottom->addWidget(chkNotShow);
    Bottom->addStretch();
    auto* Close = new QPushButton("Close", this);
    Close->setObjectName("btnClose");
    Bottom->addWidget(Close);
    Layout->addLayout(Bottom);
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);

    FillRecentMenus();
    chkNotShow->setChecked(!ReadShowTaskListOnLaunch());
    // Connected after the box has its stored state, so only the user's clicks write.
    connect(chkNotShow, &QCheckBox::clicked, this, Guarded([this] { chkNotShowClick(); }));
    Choice.clear();
}

void TStartTaskDlg::FillRecentMenus() {
    QMenu* const Menus[] = {pmFileSessions,  pmFolderSessions,    pmTableSessions,
                            pmQuerySessions, pmAllTablesSessions, pmSimilarTablesSessions};
    for (QMenu* Menu : Menus)
        Menu->clear();
    std::vector<std::string> Lines;
    try {
        TMRUListFileStore Store(ProductDataFolder("Kestrova") + "saved_tasks.txt", 5);
        Lines = Store.Lines();
    } catch (const EInOutError&) {
        return;
    }
    const std::pair<const char*, QMenu*> ByExtension[] = {
        {".ldr", pmFileSessions},          {".ldm", pmFolderSessions},
        {".uld", pmTableSessions},         {".ulq", pmQuerySessions},
        {".uls", pmSimilarTablesSessions}, {".ula", pmAllTablesSessions}};
    for (const std::string& Line : Lines) {
        const auto Dot = Line.rfind('.');
        if (Dot == std::string::npos)
            continue;
        const std::string Extension = Line.substr(Dot);
        for (const auto& [Known, Menu] : ByExtension) {
            if (Extension != Known)
                continue;
            QAction* Item = Menu->addAction(QString::fromStdString(Line).replace("&", "&&"));
            Item->setData(QString::fromStdString(Line));
        }
    }
}

void TStartTaskDlg::Choose(const std::string& Text) {
    Choice = Text;
    accept();
}

void TStartTaskDlg::chkNotShowClick() {
    WriteConf("ShowTaskListOnLaunch", chkNotShow->isChecked() ? "0" : "-1");
}
