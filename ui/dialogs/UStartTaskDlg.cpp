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
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Asks the user which task to start and answers with one text in Choice. Each entry is a picture
// over a link label; a click on either goes through Choose, which stores the text and closes the
// dialog. New tasks answer a plain word such as "ImportFile", a saved-session entry a word such as
// "SessionFile", and a recent file that word, a bar and the path. The drop-down boxes hold no
// items: they open menus that FillRecentMenus fills from the saved-task list by file extension.
// The "Do not show on start" box writes its setting at once, whichever way the dialog is closed.
TLinkLabel::TLinkLabel(QWidget* Parent) : QLabel(Parent) {
    setCursor(Qt::PointingHandCursor);
}

// Qt keeps sending mouse events to the widget that was pressed until the button is released, so
// the release can lie outside the label. Testing the position lets the user drag off the link to
// call the click off.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}

TDropDownBox::TDropDownBox(QWidget* Parent) : QComboBox(Parent) {
    setFixedWidth(20);
}

// The base method is deliberately not called, as it would open the box's own empty list. Mouse and
// keyboard both open a combo box through this method, so one signal covers both.
void TDropDownBox::showPopup() {
    emit droppedDown();
}

bool ReadShowTaskListOnLaunch() {
    return ReadConfOnOff("ShowTaskListOnLaunch");
}

namespace {

// What an entry's picture shows. File, Folder and Saved use icons of the widget style; the other
// four are painted by TaskPicture.
enum class TTaskPicture { File, Folder, Table, Query, AllTables, SimilarTables, Saved };

/// A table as a small grid with a coloured head row, its top left corner at X, Y.
void DrawTable(QPainter& Painter, int X, int Y, int Width, int Height) {
    Painter.setPen(QPen(QColor(0x30, 0x50, 0x80), 1));
    Painter.setBrush(Qt::white);
    Painter.drawRect(X, Y, Width, Height);
    // The fill starts one pixel inside and is one pixel narrower than the frame, so the outline
    // stays visible around the head row.
    Painter.fillRect(X + 1, Y + 1, Width - 1, Height / 4, QColor(0x40, 0x70, 0xB0));
    // Multiplying before dividing spreads the rounding over the rows: a height of 22 gives lines
    // at 5, 11 and 16, where steps of 22 / 4 would give 5, 10 and 15 and leave a taller last row.
    for (int Row = 1; Row < 4; ++Row)
        Painter.drawLine(X, Y + Row * Height / 4, X + Width, Y + Row * Height / 4);
    for (int Column = 1; Column < 3; ++Column)
        Painter.drawLine(X + Column * Width / 3, Y, X + Column * Width / 3, Y + Height);
}

/// The picture of a kind of task: what it reads from.
QPixmap TaskPicture(const QStyle& Style, TTaskPicture Kind) {
    // The kinds with a style icon return here; the default leads on to the painted ones.
    switch (Kind) {
    case TTaskPicture::File:
        return Style.standardIcon(QStyle::SP_FileIcon).pixmap(48);
    case TTaskPicture::Folder:
        return Style.standardIcon(QStyle::SP_DirIcon).pixmap(48);
    case TTaskPicture::Saved:
        return Style.standardIcon(QStyle::SP_DialogOpenButton).pixmap(48);
    default:
        break;
    }
    // 48 by 48 is also the fixed size AddEntry gives the picture label, so nothing is scaled or
    // cut off.
    QPixmap Picture(48, 48);
    // A new pixmap has undefined content, so it must be filled before painting; transparent lets
    // the dialog's background through.
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    switch (Kind) {
    case TTaskPicture::Table:
        DrawTable(Painter, 6, 10, 36, 28);
        break;
    case TTaskPicture::Query:
        DrawTable(Painter, 4, 6, 32, 26);
        // A lens over the table: the rows a query picks.
        Painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 3));
        // The brush is partly transparent, so the grid still shows through the lens.
        Painter.setBrush(QColor(255, 255, 255, 160));
        Painter.drawEllipse(QPoint(30, 30), 9, 9);
        // The handle starts on the rim: with centre 30 and radius 9 the rim crosses the diagonal
        // at about 30 + 6.4, that is 36.
        Painter.drawLine(36, 36, 44, 44);
        break;
    case TTaskPicture::AllTables:
        // Painted back to front. Each table lies 9 pixels lower than the one before, more than its
        // head row of 22 / 4 = 5 pixels, so all three heads stay visible.
        DrawTable(Painter, 14, 4, 30, 22);
        DrawTable(Painter, 9, 13, 30, 22);
        DrawTable(Painter, 4, 22, 30, 22);
        break;
    case TTaskPicture::SimilarTables:
        DrawTable(Painter, 14, 8, 30, 22);
        DrawTable(Painter, 4, 18, 30, 22);
        // The same columns: an equals sign.
        Painter.setPen(QPen(QColor(0x20, 0x80, 0x20), 3));
        Painter.drawLine(36, 40, 46, 40);
        Painter.drawLine(36, 45, 46, 45);
        break;
    default:
        break;
    }
    return Picture;
}

} // namespace

QWidget* TStartTaskDlg::AddEntry(const char* Name, const char* Caption, const std::string& Text,
                                 const QPixmap& Image, QWidget* Beside) {
    auto* Entry = new QWidget(this);
    auto* Layout = new QGridLayout(Entry);
    Layout->setContentsMargins(4, 4, 4, 4);
    auto* Picture = new TLinkLabel(Entry);
    // Derives the picture's object name from the label's: "lblFormLoadFile" gives
    // "imgFormLoadFile". A name without "lbl" would leave both widgets with the same name.
    Picture->setObjectName(QString(Name).replace("lbl", "img"));
    Picture->setPixmap(Image);
    Picture->setFixedSize(48, 48);
    Picture->setAlignment(Qt::AlignCenter);
    auto* Label = new TLinkLabel(Entry);
    Label->setObjectName(Name);
    // Some captions end in a blank; the underline of a link stops at its last word.
    Label->setText(QString(Caption).trimmed());
    Label->setStyleSheet("color: blue; font-weight: bold; text-decoration: underline;");
    Label->setAlignment(Qt::AlignCenter);
    Layout->addWidget(Picture, 0, 0, Qt::AlignHCenter);
    Layout->addWidget(Label, 1, 0, Qt::AlignHCenter);
    if (Beside) {
        // The box was made with the group box as parent; from here it belongs to the entry and is
        // deleted with it.
        Beside->setParent(Entry);
        Layout->addWidget(Beside, 1, 1, Qt::AlignVCenter);
    }
    // Text is captured by value, since the parameter is a reference that may be gone long before
    // the click.
    const auto Pick = Guarded([this, Text] { Choose(Text); });
    connect(Picture, &TLinkLabel::clicked, this, Pick);
    connect(Label, &TLinkLabel::clicked, this, Pick);
    return Entry;
}

QMenu* TStartTaskDlg::AddRecentMenu(const char* Name, const std::string& Keyword) {
    auto* Menu = new QMenu(this);
    Menu->setObjectName(Name);
    // Connected to the menu and not to its items, so FillRecentMenus can clear and refill it
    // without connecting again. The path comes from the item's data because its caption has
    // doubled ampersands. With the keyword "SessionFile|" and the path "/work/a.ldr" the choice is
    // "SessionFile|/work/a.ldr".
    connect(Menu, &QMenu::triggered, this, Guarded([this, Keyword](QAction* Item) {
                // The caption is the file path as listed; no mnemonic stands in it.
                Choose(Keyword + Item->data().toString().toStdString());
            }));
    return Menu;
}

TStartTaskDlg::TStartTaskDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("StartTaskDlg");
    setWindowTitle("Start a task - Kestrova");
    resize(817, 555);
    setStyleSheet("TStartTaskDlg { background-color: #FFFBF0; }");
    auto* Layout = new QVBoxLayout(this);
    const auto Picture = [this](TTaskPicture Kind) { return TaskPicture(*style(), Kind); };

    auto* Load = new QGroupBox("Load", this);
    auto* LoadLayout = new QHBoxLayout(Load);
    LoadLayout->addWidget(
        AddEntry("lblFormLoadFile", "Load From File", "ImportFile", Picture(TTaskPicture::File)));
    LoadLayout->addWidget(AddEntry("lblFormLoadFolder", "Load From Files (Folder) ", "ImportFolder",
                                   Picture(TTaskPicture::Folder)));
    LoadLayout->addStretch();
    Layout->addWidget(Load);

    auto* Unload = new QGroupBox("Unload", this);
    auto* UnloadLayout = new QHBoxLayout(Unload);
    UnloadLayout->addWidget(AddEntry("lblFormUnloadTable", "Unload From Table", "ExportTable",
                                     Picture(TTaskPicture::Table)));
    UnloadLayout->addWidget(AddEntry("lblFormUnloadQuery", "Unload From Query", "ExportQuery",
                                     Picture(TTaskPicture::Query)));
    UnloadLayout->addWidget(AddEntry("lblFormUnloadAll", "Unload All Tables", "ExportALL",
                                     Picture(TTaskPicture::AllTables)));
    UnloadLayout->addWidget(AddEntry("lblFormUnloadSimilar", "Unload Similar Tables",
                                     "ExportSimilar", Picture(TTaskPicture::SimilarTables)));
    Layout->addWidget(Unload);

    // The menus must exist before the Entries table below copies their pointers and before
    // FillRecentMenus clears them. The bar closing each keyword separates it from the path.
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
    // Two rows of three: each saved-task kind with its recent list's drop-down beside the label.
    int Index = 0;
    for (const TSessionEntry& Entry : Entries) {
        auto* Box = new TDropDownBox(Sessions);
        Box->setObjectName(Entry.Box);
        // A copy of the pointer for the lambda: Entry refers to a local array that is gone when
        // the constructor ends, while the menu lives as long as the dialog.
        QMenu* Menu = Entry.Menu;
        connect(Box, &TDropDownBox::droppedDown, this, Guarded([Menu, Box] {
                    // At the mouse when it opened the list, else (the keyboard) under the box.
                    const QPoint Mouse = QCursor::pos();
                    Menu->popup(Box->rect().contains(Box->mapFromGlobal(Mouse))
                                    ? Mouse
                                    : Box->mapToGlobal(QPoint(0, Box->height())));
                }));
        // The running index gives the cell: entry 4, "Unload All Tables", lands in row 4 / 3 = 1,
        // column 4 % 3 = 1.
        SessionLayout->addWidget(
            AddEntry(Entry.Label, Entry.Caption, Entry.Choice, Picture(TTaskPicture::Saved), Box),
            Index / 3, Index % 3);
        ++Index;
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
    // Closing this way leaves Choice empty, which is how the caller can tell that nothing was
    // picked.
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);

    FillRecentMenus();
    // The box asks the opposite of the stored setting, hence the negation here and the swapped
    // values in chkNotShowClick.
    chkNotShow->setChecked(!ReadShowTaskListOnLaunch());
    // Connected after the box has its stored state, so only the user's clicks write.
    connect(chkNotShow, &QCheckBox::clicked, this, Guarded([this] { chkNotShowClick(); }));
    Choice.clear();
}

void TStartTaskDlg::FillRecentMenus() {
    QMenu* const Menus[] = {pmFileSessions,  pmFolderSessions,    pmTableSessions,
                            pmQuerySessions, pmAllTablesSessions, pmSimilarTablesSessions};
    // Cleared before the list is read, so a failed read leaves empty menus and not the items of an
    // earlier fill.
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
        // The last dot counts, so "jobs.2.ldr" gives ".ldr". When the only dot is in a folder
        // name, as in "/a.b/task", the result ".b/task" matches no entry and the line is skipped.
        const auto Dot = Line.rfind('.');
        if (Dot == std::string::npos)
            continue;
        const std::string Extension = Line.substr(Dot);
        for (const auto& [Known, Menu] : ByExtension) {
            if (Extension != Known)
                continue;
            // Qt takes a single ampersand in a caption as a shortcut mark, so "R&D.ldr" is stored
            // as "R&&D.ldr" and shows as written. The data set next keeps the unchanged path for
            // the choice.
            QAction* Item = Menu->addAction(QString::fromStdString(Line).replace("&", "&&"));
            Item->setData(QString::fromStdString(Line));
        }
    }
}

void TStartTaskDlg::Choose(const std::string& Text) {
    // Set before accept, so that the answer is in place when the dialog reports that it has
    // finished.
    Choice = Text;
    accept();
}

void TStartTaskDlg::chkNotShowClick() {
    // The clicked signal comes after the box has changed, so isChecked is already the new state:
    // ticked writes "0", not shown at start.
    WriteConf("ShowTaskListOnLaunch", chkNotShow->isChecked() ? "0" : "-1");
}
